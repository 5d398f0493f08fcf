// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop user meets it, on a private X desktop (Xvfb, openbox in its
// default focus behaviour, which focuses new windows): the window shows without taking the
// focus from the terminal the user types in; the window manager offers no maximise button;
// the window comes back exactly where it was closed, restart after restart, and a position
// saved off every screen is brought onto the screen; Settings opened from the tray releases
// the hot key until it closes; the help window opened from Settings stays usable while
// Settings blocks only the main window; a held right button shows bubble help and no menu,
// a right click where no bubble answers opens the menu on the release.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/core/settings.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

namespace {

using testing_support::After;
using testing_support::PollUntil;
using testing_support::Process;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::XDesktop;

struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

class WindowsDesktop : public ::testing::Test {
 protected:
  XDesktop desk;
  TempDir dir;
  Process terminal;
  Process checker;
  std::string terminalWindow;

  std::vector<std::string> Env() { return desk.Env(); }

  std::string FindWindow(const std::string& name) {
    std::string out;
    if (RunProgram({"xdotool", "search", "--onlyvisible", "--name", name}, Env(), &out) != 0) {
      return {};
    }
    return out.substr(0, out.find('\n'));
  }

  std::string ActiveName() {
    std::string out;
    if (RunProgram({"xdotool", "getactivewindow", "getwindowname"}, Env(), &out) != 0) return {};
    return out.substr(0, out.find('\n'));
  }

  // The window's inside as the X server places it (root coordinates).
  Geometry WindowGeometry(const std::string& window) {
    std::string out;
    Geometry g;
    if (RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, Env(), &out) != 0) return g;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::stoi(line.substr(eq + 1));
      if (key == "X") g.x = value;
      if (key == "Y") g.y = value;
      if (key == "WIDTH") g.width = value;
      if (key == "HEIGHT") g.height = value;
    }
    return g;
  }

  std::string Property(const std::string& window, const std::string& name) {
    std::string out;
    (void)RunProgram({"xprop", "-id", window, name}, Env(), &out);
    return out;
  }

  // A visible window of the checker that the window manager does not frame: the bubble (typed
  // as a tool tip) or else a pop-up menu (this desktop has no tray). "" when there is none.
  std::string VisibleUnframed(bool bubble) {
    std::string out;
    if (RunProgram({"xdotool", "search", "--onlyvisible", "--class", "orthovig"}, Env(), &out) != 0) {
      return {};
    }
    std::istringstream ids(out);
    for (std::string id; std::getline(ids, id);) {
      std::string info;
      (void)RunProgram({"xwininfo", "-id", id}, Env(), &info);
      if (info.find("Override Redirect State: yes") == std::string::npos) continue;
      const bool tip =
          Property(id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_TOOLTIP") != std::string::npos;
      if (tip == bubble) return id;
    }
    return {};
  }
  std::string Bubble() { return VisibleUnframed(true); }
  std::string Menu() { return VisibleUnframed(false); }

  // Puts the main window where all of it is on the screen (as the user would drag it).
  bool PlaceInTheMiddle(const std::string& window) {
    return desk.Xdotool({"windowmove", "--sync", window, "300", "250"}) &&
           PollUntil([&] { return WindowGeometry(window).x >= 290; }, After(5000));
  }
  // Moves the pointer to a point of the main window (window coordinates) and then presses,
  // releases or clicks the right button there, in one connection so the button follows the
  // move. The points come from the window's layout: the Match button ends the top row at the
  // right margin (12 px), the status line is the bottom row above the bottom margin (10 px)
  // and has no bubble text.
  bool RightButtonAt(const std::string& window, int x, int y, const std::string& action) {
    return desk.Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y),
                         action, "3"});
  }
  bool RightButtonOnMatch(const std::string& window, const std::string& action) {
    const Geometry g = WindowGeometry(window);
    return RightButtonAt(window, g.width - 20, 22, action);
  }
  bool RightButtonOnStatusLine(const std::string& window, const std::string& action) {
    const Geometry g = WindowGeometry(window);
    return RightButtonAt(window, g.width / 2, g.height - 18, action);
  }

  std::string Profile() { return (dir.File("config") / "orthovigil" / "orthovig.ini").string(); }

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Start(&why)) << why;
    ASSERT_TRUE(WriteFile(dir.File("words.txt"), "I\na\ncat\nhave\n"));
    ASSERT_EQ(RunProgram({VIGADD_EXE, dir.File("words.txt").string(),
                          dir.File("orthovig.dct").string()},
                         {}),
              0);
    std::filesystem::create_directories(dir.File("config") / "orthovigil");
    std::filesystem::create_directories(dir.File("run"));
    std::filesystem::permissions(dir.File("run"), std::filesystem::perms::owner_all);
    terminalWindow = desk.StartTerminal("e2e-terminal", dir.File("typed.txt"), &terminal);
    ASSERT_FALSE(terminalWindow.empty());
  }

  // Starts the checker and waits for its window; returns the window ("" on failure).
  std::string StartChecker() {
    std::vector<std::string> env = Env();
    env.insert(env.end(), {"OV_DICT_PATH=" + dir.Path().string(),
                           "OV_USER_PATH=" + dir.Path().string(), "OV_SOUND_PATH=" VIG_SOUND_DIR,
                           "XDG_CONFIG_HOME=" + dir.File("config").string(),
                           "XDG_RUNTIME_DIR=" + dir.File("run").string(), "ORTHOVIGIL_HOOK=x11"});
    checker = Process({ORTHOVIG_EXE}, env, dir.File("orthovig.out").string());
    std::string window;
    if (!checker.Valid()) return {};
    (void)PollUntil([&] { return !(window = FindWindow("^Orthovigil$")).empty(); }, After(20000));
    // Mapped and placed by the window manager.
    (void)PollUntil([&] { return Property(window, "_NET_FRAME_EXTENTS").find("=") != std::string::npos; },
                    After(10000));
    return window;
  }

  // Closes the checker as a user does (Alt+F4 on its window: the position is saved).
  bool CloseChecker(const std::string& window) {
    if (!desk.Xdotool({"windowactivate", "--sync", window})) return false;
    if (!PollUntil([&] { return ActiveName() == "Orthovigil"; }, After(5000))) return false;
    if (!desk.Xdotool({"key", "alt+F4"})) return false;
    return checker.Wait(After(10000)) == 0;
  }

  void TearDown() override {
    checker.Stop();
    terminal.Stop();
  }
};

TEST_F(WindowsDesktop, ShowsWithoutTakingTheFocusAndWithoutAMaximiseButton) {
  const std::string window = StartChecker();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("orthovig.out"));
  // openbox focuses new windows unless they ask not to be: the terminal keeps the focus.
  EXPECT_FALSE(PollUntil([&] { return desk.ActiveWindow() != terminalWindow; }, After(1500)))
      << ActiveName();
  ASSERT_TRUE(desk.Xdotool({"type", "--delay", "20", "typed on"}));
  ASSERT_TRUE(desk.Xdotool({"key", "Return"}));
  EXPECT_TRUE(PollUntil([&] { return ReadFile(dir.File("typed.txt")) == "typed on\n"; }, After(5000)))
      << ReadFile(dir.File("typed.txt"));
  const std::string actions = Property(window, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
}

TEST_F(WindowsDesktop, TheWindowComesBackWhereItWasClosedAfterThreeRestarts) {
  std::string window = StartChecker();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("orthovig.out"));
  // The user moves the window somewhere in the middle, then closes it.
  ASSERT_TRUE(desk.Xdotool({"windowmove", "--sync", window, "300", "250"}));
  Geometry placed;
  ASSERT_TRUE(PollUntil([&] { return (placed = WindowGeometry(window)).x >= 290; }, After(5000)))
      << placed;
  ASSERT_TRUE(CloseChecker(window));
  ASSERT_TRUE(std::filesystem::exists(Profile()));
  for (int restart = 1; restart <= 3; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    window = StartChecker();
    ASSERT_FALSE(window.empty());
    Geometry now;
    EXPECT_TRUE(PollUntil([&] { return (now = WindowGeometry(window)) == placed; }, After(5000)))
        << now << " instead of " << placed;
    ASSERT_TRUE(CloseChecker(window));
  }
}

TEST_F(WindowsDesktop, APositionOffEveryScreenIsBroughtOntoTheScreen) {
  // A first run saves the window's real size; then the position is moved to a second
  // monitor that is gone.
  std::string first = StartChecker();
  ASSERT_FALSE(first.empty()) << ReadFile(dir.File("orthovig.out"));
  ASSERT_TRUE(CloseChecker(first));
  orthovig::Settings settings;
  ASSERT_EQ(orthovig::GetProfileInfo(0, settings, Profile().c_str()), orthovig::SettingsError::Ok);
  orthovig::SWP away = settings.Record.swpMain;
  ASSERT_GT(away.cx, 0);
  away.x = 5000;
  away.y = -3000;
  ASSERT_EQ(orthovig::WriteProfileInfo(0, settings, away, Profile().c_str()),
            orthovig::SettingsError::Ok);
  const std::string window = StartChecker();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("orthovig.out"));
  Geometry g;
  EXPECT_TRUE(PollUntil([&] {
    g = WindowGeometry(window);
    return g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= 1024 && g.y + g.height <= 768;
  }, After(5000))) << g;
  EXPECT_GE(g.x, 0) << g;
  EXPECT_GE(g.y, 0) << g;
  EXPECT_LE(g.x + g.width, 1024) << g;
  EXPECT_LE(g.y + g.height, 768) << g;
}

TEST_F(WindowsDesktop, SettingsFromTheTrayReleaseTheHotKeyUntilTheyClose) {
  Process tray({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                "--width", "64", "--height", "32", "--SetDockType", "true"},
               Env());
  ASSERT_TRUE(tray.Valid());
  ASSERT_TRUE(PollUntil([&] { return !FindWindow("^panel$").empty(); }, After(10000)));
  const std::string window = StartChecker();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("orthovig.out"));
  // The hooks are in once the hot key brings the window up from the terminal.
  const auto hotKeyBringsItUp = [&](int ms) {
    return PollUntil([&] {
      (void)desk.Xdotool({"key", "ctrl+alt+p"});
      return PollUntil([&] { return ActiveName() == "Orthovigil"; }, After(300));
    }, After(ms));
  };
  ASSERT_TRUE(hotKeyBringsItUp(10000)) << ActiveName();
  // Settings from the tray icon's menu (right button, then its mnemonic). The icon is the
  // checker's small window in the tray's panel.
  Geometry icon;
  ASSERT_TRUE(PollUntil([&] {
    std::string out;
    if (RunProgram({"xdotool", "search", "--onlyvisible", "--class", "orthovig"}, Env(), &out) != 0) {
      return false;
    }
    std::istringstream ids(out);
    for (std::string id; std::getline(ids, id);) {
      const Geometry g = WindowGeometry(id);
      if (g.width > 0 && g.width <= 48 && g.height <= 48) icon = g;
    }
    return icon.width > 0;
  }, After(10000)));
  ASSERT_TRUE(desk.Xdotool({"mousemove", std::to_string(icon.x + icon.width / 2),
                            std::to_string(icon.y + icon.height / 2), "click", "3"}));
  ASSERT_TRUE(PollUntil([&] {
    if (!FindWindow("^Settings$").empty()) return true;
    (void)desk.Xdotool({"key", "s"});
    return false;
  }, After(10000)));
  ASSERT_TRUE(PollUntil([&] { return ActiveName() == "Settings"; }, After(5000))) << ActiveName();
  // Back in the terminal the hot key does nothing while Settings is open.
  ASSERT_TRUE(desk.Xdotool({"windowactivate", "--sync", terminalWindow}));
  ASSERT_TRUE(desk.Xdotool({"key", "ctrl+alt+p"}));
  EXPECT_FALSE(PollUntil([&] { return desk.ActiveWindow() != terminalWindow; }, After(1000)))
      << ActiveName();
  // Settings closed: the hooks are back.
  ASSERT_TRUE(desk.Xdotool({"windowactivate", "--sync", FindWindow("^Settings$")}));
  ASSERT_TRUE(desk.Xdotool({"key", "alt+F4"}));  // closed: as Cancel
  ASSERT_TRUE(PollUntil([&] { return FindWindow("^Settings$").empty(); }, After(5000)));
  ASSERT_TRUE(desk.Xdotool({"windowactivate", "--sync", terminalWindow}));
  EXPECT_TRUE(hotKeyBringsItUp(5000)) << ActiveName();
}

TEST_F(WindowsDesktop, HelpFromSettingsStaysUsableWhileSettingsBlocksTheMainWindow) {
  const std::string window = StartChecker();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("orthovig.out"));
  ASSERT_TRUE(PlaceInTheMiddle(window));
  // Settings from the main window's own menu (right click on the status line, its mnemonic).
  ASSERT_TRUE(RightButtonOnStatusLine(window, "click"));
  ASSERT_TRUE(PollUntil([&] { return !Menu().empty(); }, After(5000)));
  ASSERT_TRUE(desk.Xdotool({"key", "s"}));
  std::string settings;
  ASSERT_TRUE(PollUntil([&] { return !(settings = FindWindow("^Settings$")).empty(); }, After(10000)));
  ASSERT_TRUE(PollUntil([&] {
    (void)desk.Xdotool({"windowactivate", settings});
    return ActiveName() == "Settings";
  }, After(5000))) << ActiveName();
  // F1 in Settings: the help window comes up.
  ASSERT_TRUE(desk.Xdotool({"key", "F1"}));
  std::string help;
  ASSERT_TRUE(PollUntil([&] { return !(help = FindWindow("^Help for Orthovigil$")).empty(); },
                        After(10000)));
  // The help window can be activated and takes keys: its Close (Alt+L) hides it.
  ASSERT_TRUE(PollUntil([&] {
    (void)desk.Xdotool({"windowactivate", help});
    return ActiveName() == "Help for Orthovigil";
  }, After(5000))) << ActiveName();
  ASSERT_TRUE(desk.Xdotool({"key", "alt+l"}));
  EXPECT_TRUE(PollUntil([&] { return FindWindow("^Help for Orthovigil$").empty(); }, After(5000)))
      << "the help window did not take its Close key";
  // Settings is still open, and the main window does not react to the mouse meanwhile.
  EXPECT_FALSE(FindWindow("^Settings$").empty());
  ASSERT_TRUE(RightButtonOnStatusLine(window, "click"));
  EXPECT_FALSE(PollUntil([&] { return !Menu().empty(); }, After(1000)))
      << "the main window took a click while Settings was open";
  // Settings closed (as Cancel): the main window answers again.
  ASSERT_TRUE(PollUntil([&] {
    (void)desk.Xdotool({"windowactivate", settings});
    return ActiveName() == "Settings";
  }, After(5000))) << ActiveName();
  ASSERT_TRUE(desk.Xdotool({"key", "alt+F4"}));
  ASSERT_TRUE(PollUntil([&] { return FindWindow("^Settings$").empty(); }, After(5000)));
  ASSERT_TRUE(RightButtonOnStatusLine(window, "click"));
  EXPECT_TRUE(PollUntil([&] { return !Menu().empty(); }, After(5000)));
}

TEST_F(WindowsDesktop, AHeldRightButtonShowsBubbleHelpAndNoMenu) {
  const std::string window = StartChecker();
  ASSERT_FALSE(window.empty()) << ReadFile(dir.File("orthovig.out"));
  ASSERT_TRUE(PlaceInTheMiddle(window));
  // Held over Match: the bubble shows, and no menu while the button is down.
  ASSERT_TRUE(RightButtonOnMatch(window, "mousedown"));
  std::string bubble;
  EXPECT_TRUE(PollUntil([&] { return !(bubble = Bubble()).empty(); }, After(5000)));
  EXPECT_FALSE(PollUntil([&] { return !Menu().empty(); }, After(1000)))
      << "a menu opened over the bubble";
  if (!bubble.empty()) {
    const Geometry b = WindowGeometry(bubble);
    EXPECT_EQ(b.width, 174) << b;
    EXPECT_EQ(b.height, 71) << b;
  }
  // Released after a bubble: the bubble goes, and no menu comes.
  ASSERT_TRUE(desk.Xdotool({"mouseup", "3"}));
  EXPECT_TRUE(PollUntil([&] { return Bubble().empty(); }, After(5000)));
  EXPECT_FALSE(PollUntil([&] { return !Menu().empty(); }, After(1000)))
      << "a menu opened on the release after a bubble";
  // A right click on the status line (no bubble text): the menu on the release, no bubble.
  ASSERT_TRUE(RightButtonOnStatusLine(window, "mousedown"));
  EXPECT_FALSE(PollUntil([&] { return !Menu().empty() || !Bubble().empty(); }, After(1000)))
      << "menu " << Menu() << " bubble " << Bubble() << " while the button was down";
  ASSERT_TRUE(desk.Xdotool({"mouseup", "3"}));
  EXPECT_TRUE(PollUntil([&] { return !Menu().empty(); }, After(5000)));
  EXPECT_TRUE(Bubble().empty());
}

}  // namespace
