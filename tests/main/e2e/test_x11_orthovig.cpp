// SPDX-License-Identifier: GPL-3.0-or-later
// The checker end to end on a private X desktop (Xvfb, openbox) with a terminal running
// `cat > FILE`: orthovig starts with a small dictionary; "I hvae a cat" is typed into the
// terminal; Ctrl+Alt+P puts the focus in the word field; Enter opens the match dialog,
// whose best match is "have"; Enter on it replaces the word in the terminal and types
// again what followed it, so the line reads "I have a cat". Then a word is added with the
// Add button (Alt+A) and lands in the user's word file. The terminal's screen is followed
// through its log file (what the terminal echoes), so every wait polls something.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

class OrthovigDesktop : public ::testing::Test {
 protected:
  XDesktop desk;
  TempDir dir;
  Process terminal;
  Process checker;
  std::string terminalWindow;

  std::vector<std::string> Env(const std::vector<std::string>& more = {}) {
    std::vector<std::string> env = desk.Env();
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }

  // The window id of the first window whose name matches (regular expression), "" if none.
  std::string FindWindow(const std::string& name) {
    std::string out;
    if (RunProgram({"xdotool", "search", "--name", name}, Env(), &out) != 0) return {};
    return out.substr(0, out.find('\n'));
  }

  std::string ActiveName() {
    std::string out;
    if (RunProgram({"xdotool", "getactivewindow", "getwindowname"}, Env(), &out) != 0) return {};
    return out.substr(0, out.find('\n'));
  }

  std::string TerminalLog() { return ReadFile(dir.File("terminal.log")); }

  // Presses key until the active window's name is expected: a key pressed before the window
  // could act on it (a scan not listed yet) is pressed again after a wait of up to 5 s.
  bool PressUntilActive(const std::string& key, const std::string& expected) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!desk.Xdotool({"key", key})) return false;
      if (PollUntil([&] { return ActiveName() == expected; }, After(5000))) return true;
    }
    return false;
  }

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(desk.Start(&why)) << why;
    // A small dictionary: the words of the test and a few neighbours of "hvae".
    ASSERT_TRUE(WriteFile(dir.File("words.txt"), "I\na\ncat\nhave\nhive\nhove\nhaven\nblah\n"));
    ASSERT_EQ(RunProgram({VIGADD_EXE, dir.File("words.txt").string(),
                          dir.File("orthovig.dct").string()},
                         {}),
              0);
    std::filesystem::create_directories(dir.File("config"));
    std::filesystem::create_directories(dir.File("run"));
    std::filesystem::permissions(dir.File("run"), std::filesystem::perms::owner_all);
    terminal = Process({"xterm", "-T", "e2e-terminal", "-l", "-lf",
                        dir.File("terminal.log").string(), "-e", "sh", "-c",
                        "cat > " + dir.File("typed.txt").string()},
                       Env());
    ASSERT_TRUE(terminal.Valid());
    ASSERT_TRUE(PollUntil([&] { return !(terminalWindow = FindWindow("^e2e-terminal$")).empty(); },
                          After(20000)));
    checker = Process({ORTHOVIG_EXE},
                      Env({"OV_DICT_PATH=" + dir.Path().string(),
                           "OV_USER_PATH=" + dir.Path().string(),
                           "OV_SOUND_PATH=" VIG_SOUND_DIR,
                           "XDG_CONFIG_HOME=" + dir.File("config").string(),
                           "XDG_RUNTIME_DIR=" + dir.File("run").string(),
                           "ORTHOVIGIL_HOOK=x11"}),
                      dir.File("orthovig.out").string());
    ASSERT_TRUE(checker.Valid());
    ASSERT_TRUE(PollUntil([&] { return !FindWindow("^Orthovigil$").empty(); }, After(20000)))
        << ReadFile(dir.File("orthovig.out"));
  }

  void TearDown() override {
    checker.Stop();
    terminal.Stop();
  }
};

TEST_F(OrthovigDesktop, MisspellingIsReplacedFromTheMatchDialogAndAWordIsAdded) {
  // The window is up before the hooks are in. They are in once the hot key, pressed in a
  // terminal of no importance, brings up the checker's window: only then is typing checked.
  Process probe({"xterm", "-T", "e2e-probe", "-e", "sh", "-c", "cat > /dev/null"}, Env());
  ASSERT_TRUE(probe.Valid());
  std::string probeWindow;
  ASSERT_TRUE(PollUntil([&] { return !(probeWindow = FindWindow("^e2e-probe$")).empty(); },
                        After(20000)));
  ASSERT_TRUE(desk.Xdotool({"windowactivate", "--sync", probeWindow}));
  ASSERT_TRUE(PressUntilActive("ctrl+alt+p", "Orthovigil")) << ActiveName();
  probe.Stop();

  // The checker's window may take the focus as it is mapped: activate the terminal until it
  // keeps it.
  bool terminalActive = false;
  for (int attempt = 0; attempt < 10 && !terminalActive; ++attempt) {
    (void)desk.Xdotool({"windowactivate", "--sync", terminalWindow});
    terminalActive =
        PollUntil([&] { return desk.ActiveWindow() == terminalWindow; }, After(1000)) &&
        !PollUntil([&] { return desk.ActiveWindow() != terminalWindow; }, After(300));
  }
  ASSERT_TRUE(terminalActive) << ActiveName();
  ASSERT_TRUE(desk.Xdotool({"type", "--delay", "30", "I hvae a cat"}));
  ASSERT_TRUE(PollUntil([&] { return TerminalLog().find("I hvae a cat") != std::string::npos; },
                        After(5000)));

  // The hot key brings up the word field with "hvae"; Enter is Match.
  ASSERT_TRUE(PressUntilActive("ctrl+alt+p", "Orthovigil")) << ActiveName();
  ASSERT_TRUE(PressUntilActive("Return", "Orthovigil Match Listing")) << ActiveName();
  // Enter on the best match (once the scan has listed it) replaces and returns the focus.
  ASSERT_TRUE(PressUntilActive("Return", "e2e-terminal")) << ActiveName();
  ASSERT_TRUE(PollUntil(
      [&] {
        const std::string log = TerminalLog();
        return log.size() >= 10 && log.compare(log.size() - 10, 10, "have a cat") == 0;
      },
      After(10000)))
      << TerminalLog();
  ASSERT_TRUE(desk.Xdotool({"key", "Return"}));
  ASSERT_TRUE(PollUntil([&] { return ReadFile(dir.File("typed.txt")) == "I have a cat\n"; },
                        After(5000)))
      << ReadFile(dir.File("typed.txt"));

  // A new word goes to the user's word file with Add.
  ASSERT_TRUE(desk.Xdotool({"type", "--delay", "30", "blah zqxv "}));
  ASSERT_TRUE(PollUntil([&] { return TerminalLog().find("blah zqxv ") != std::string::npos; },
                        After(5000)));
  ASSERT_TRUE(PressUntilActive("ctrl+alt+p", "Orthovigil")) << ActiveName();
  ASSERT_TRUE(desk.Xdotool({"key", "alt+a"}));
  ASSERT_TRUE(PollUntil(
      [&] { return ReadFile(dir.File("words.usr")).find("zqxv") != std::string::npos; },
      After(5000)));
  // Switch Back returns to the terminal.
  ASSERT_TRUE(PressUntilActive("ctrl+alt+l", "e2e-terminal")) << ActiveName();
}

}  // namespace
