// SPDX-License-Identifier: GPL-3.0-or-later
// The wayland backend on a real compositor: sway headless with a user at a long-lived
// virtual keyboard, and real programs: foot (`cat > FILE`), mousepad (GTK, text-input-v3)
// and featherpad (Qt). Keys arrive through the input method's grab and still reach the
// program; a hot-key chord is taken from it; the window list names the focused program and
// window and activates another; a played queue replaces a word exactly, through the input
// method where the field offers its text and through the virtual keyboard elsewhere;
// without an input method (weston) or with another one on the seat the start fails with one
// clear message, falling back to an X display when there is one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hook/hook.h"
#include "tests/hook/hook_inbox.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "testing/swaydesktop.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

namespace {

using namespace platform;
using namespace vighook;
using testing_support::After;
using testing_support::PollUntil;
using testing_support::Process;
using testing_support::ReadFile;
using testing_support::SwayDesktop;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::XDesktop;

std::vector<MPARAM> g_asked;  // UM_ISHOTKEY first parameters

MRESULT ObjectProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_ISHOTKEY) {
    g_asked.push_back(mp1);
    return 1;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

UCHAR Char(MPARAM mp2) { return static_cast<UCHAR>(mp2 & 0xFF); }
UCHAR Scan(MPARAM mp1) { return static_cast<UCHAR>((mp1 >> 24) & 0xFF); }

QMSG Key(USHORT flags, UCHAR scan, UCHAR ch, ULONG time = 0) {
  QMSG q{};
  q.msg = WM_VIOCHAR;
  q.mp1 = flags | (ULONG{1} << 16) | (ULONG{scan} << 24);
  q.mp2 = ch | (ULONG{scan} << 8) | (flags & KC_KEYUP ? 0x00400000u : 0);
  q.time = time;
  return q;
}

// The queue of a replacement: deleteCount Backspaces, then the text (code page 850, US
// keys: scan codes matter only for keys without a character).
std::vector<QMSG> ReplaceQueue(int deleteCount, const std::string& text) {
  std::vector<QMSG> q{QMSG{}};
  for (int k = 0; k < deleteCount; ++k) {
    q.push_back(Key(KC_SCANCODE | 0x1000, 0x0E, 0x08));
    q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x1100, 0x0E, 0x08));
  }
  for (unsigned char ch : text) {
    const bool shift = ch >= 'A' && ch <= 'Z';
    if (shift) q.push_back(Key(KC_SCANCODE | KC_SHIFT | 0x1000, 0x2A, 0));
    q.push_back(Key(KC_SCANCODE, 0, ch));
    q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x100, 0, ch));
    if (shift) q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x1000, 0x2A, 0));
  }
  return q;
}

// Everything written to standard error while fn runs.
std::string StderrOf(const std::function<void()>& fn) {
  TempDir dir;
  const std::string path = dir.File("stderr").string();
  fflush(stderr);
  const int saved = dup(2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
  fn();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return ReadFile(path);
}

class WaylandHookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new SwayDesktop;
    std::string why;
    ready_ = desktop_->Start(WL_USER, "us", &why);
    if (!ready_) why_ = why;
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(ready_) << why_;
    // Chosen by itself: a Wayland display that offers the input method, no X display.
    setenv("WAYLAND_DISPLAY", desktop_->Socket().c_str(), 1);
    unsetenv("ORTHOVIGIL_HOOK");
    unsetenv("DISPLAY");
    g_asked.clear();
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "WaylandHookTestWindow", ObjectProc, 0, 0));
    object_ = WinCreateWindow(HWND_OBJECT, "WaylandHookTestWindow", nullptr, 0, 0, 0, 0, 0, 0,
                              HWND_TOP, 1002, nullptr, nullptr);
    main_ = WinCreateWindow(HWND_OBJECT, "WaylandHookTestWindow", nullptr, 0, 0, 0, 0, 0, 0,
                            HWND_TOP, 256, nullptr, nullptr);
    file_ = dir_.File("typed.txt");
  }

  void TearDown() override {
    UnLoadHookProc(hab_, 1, 1);
    for (Process* p : {&program_, &other_}) p->Stop();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  // foot titled title running `cat > file`, focused.
  void StartFoot(const std::string& title, Process* foot, const std::string& shell = {}) {
    const std::string command = shell.empty() ? "exec cat > '" + file_.string() + "'" : shell;
    ASSERT_TRUE(desktop_->StartFocused({"foot", "-a", "ovtest-foot", "-T", title, "sh", "-c",
                                        command},
                                       {}, title, foot))
        << "foot did not come up with the focus";
  }

  // Takes messages (answering sends meanwhile) into received_ until done() or ms pass.
  bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    return hook_test::PumpMessages(hab_, object_, received_, done, ms);
  }

  std::vector<QMSG> Received(ULONG msg) const { return hook_test::MessagesOf(received_, msg); }

  std::string TypedChars() const { return hook_test::TypedChars(received_); }

  bool FileHolds(const std::string& text) {
    return PollUntil([&] { return ReadFile(file_) == text; }, After(20000));
  }

  void Install(ULONG hotKeys) { ASSERT_EQ(LoadHookProc(hab_, main_, object_, hotKeys), 1u); }

  // Plays a queue and waits for its end.
  void Play(const std::vector<QMSG>& q) {
    received_.clear();
    UpdateQmsg(q.data(), static_cast<ULONG>(q.size()), 0);
    ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !Received(UM_PLAYBACKDONE).empty(); }));
  }

  DesktopWindowInfo Info(HWND hwnd) {
    DesktopWindowInfo info;
    EXPECT_TRUE(QueryDesktopWindow(hwnd, &info)) << "no facts of window " << hwnd;
    return info;
  }

  static SwayDesktop* desktop_;
  static bool ready_;
  static std::string why_;
  TempDir dir_;
  std::filesystem::path file_;
  Process program_, other_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND object_ = 0;
  HWND main_ = 0;
  std::vector<QMSG> received_;
};

SwayDesktop* WaylandHookTest::desktop_ = nullptr;
bool WaylandHookTest::ready_ = false;
std::string WaylandHookTest::why_;

TEST_F(WaylandHookTest, KeysArriveThroughTheGrabAndStillReachTheProgram) {
  StartFoot("Orthovigil foot", &program_);
  Install(0);
  ASSERT_TRUE(desktop_->User("type Helo wrld, ok?\\n"));
  EXPECT_TRUE(FileHolds("Helo wrld, ok?\n")) << "got \"" << ReadFile(file_) << "\"";
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().size() >= 15; }));
  EXPECT_EQ(TypedChars(), "Helo wrld, ok?\r");
  const auto keys = Received(UM_KEYSTROKE);
  EXPECT_TRUE(keys[0].mp1 & KC_SHIFT) << "the capital H came with Shift";
  EXPECT_EQ(Scan(keys[1].mp1), 0x12) << "e: scan code of the US layout";
  const DesktopWindowInfo info = Info(QueryHwndSpell());
  EXPECT_STREQ(info.exeName, "ovtest-foot");
  EXPECT_STREQ(info.title, "Orthovigil foot");

  // A key held past the repeat delay repeats in the program, and as often in the checker.
  received_.clear();
  ASSERT_TRUE(desktop_->User("hold x 1000"));
  ASSERT_TRUE(desktop_->User("type \\n"));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('\r') != std::string::npos; }));
  const std::string line = ReadFile(file_).substr(15);
  const std::size_t seen = TypedChars().size() - 1;
  EXPECT_GT(seen, 3u) << "repeats observed";
  EXPECT_NEAR(static_cast<double>(seen), static_cast<double>(line.size() - 1), 1.0)
      << "program typed \"" << line << "\"";
}

TEST_F(WaylandHookTest, HotKeyChordIsTakenFromTheProgram) {
  StartFoot("Orthovigil foot", &program_);
  const HotKeyChord chords[] = {{0x19, KC_ALT}, {0x26, KC_ALT}};
  EXPECT_EQ(SetHotKeyChords(chords, 2), 0u);
  Install(1);
  ASSERT_TRUE(desktop_->User("type ab"));
  ASSERT_TRUE(desktop_->User("key ctrl+alt+p"));
  ASSERT_TRUE(PumpUntil([&] { return !Received(UM_HOTKEY).empty(); }));
  const auto hotkeys = Received(UM_HOTKEY);
  ASSERT_EQ(hotkeys.size(), 1u);
  EXPECT_EQ(hotkeys[0].hwnd, main_);
  EXPECT_EQ(Scan(hotkeys[0].mp1), 0x19);
  EXPECT_TRUE(hotkeys[0].mp1 & KC_KEYUP);
  ASSERT_FALSE(g_asked.empty());
  ASSERT_TRUE(desktop_->User("type cd\\n"));
  EXPECT_TRUE(FileHolds("abcd\n")) << "got \"" << ReadFile(file_) << "\"";

  // Released: the chord reaches the terminal again (cat gets its control code).
  UnLoadHookProc(hab_, 0, 1);
  ASSERT_TRUE(desktop_->User("key ctrl+alt+p"));
  ASSERT_TRUE(desktop_->User("type \\n"));
  EXPECT_TRUE(PollUntil([&] { return ReadFile(file_).size() > 6; }, After(20000)))
      << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(WaylandHookTest, FocusAndTitleFollowTheWindowList) {
  // The first window renames itself from what is typed into it.
  StartFoot("First window", &program_,
            "read name; printf '\\033]2;%s\\007' \"$name\"; exec cat > '" + file_.string() + "'");
  Install(0);
  ASSERT_TRUE(PollUntil([] { return QueryDesktopFocus() != 0; }, After(20000)));
  const HWND first = QueryDesktopFocus();
  EXPECT_STREQ(Info(first).title, "First window");
  ASSERT_TRUE(desktop_->User("type Renamed window\\n"));
  EXPECT_TRUE(PollUntil([&] { return std::string(Info(first).title) == "Renamed window"; },
                        After(20000)))
      << "title " << Info(first).title;

  TempDir other;
  ASSERT_TRUE(desktop_->StartFocused({"foot", "-a", "ovtest-other", "-T", "Second window", "sh",
                                      "-c", "exec cat > '" + other.File("t").string() + "'"},
                                     {}, "Second window", &other_));
  ASSERT_TRUE(PollUntil([&] { return QueryDesktopFocus() != first && QueryDesktopFocus(); },
                        After(20000)));
  const HWND second = QueryDesktopFocus();
  EXPECT_STREQ(Info(second).exeName, "ovtest-other");
  EXPECT_STREQ(Info(second).title, "Second window");

  // Activation through the window list gives the first window the focus back.
  ASSERT_TRUE(SetDesktopFocus(first));
  EXPECT_TRUE(PollUntil([&] { return QueryDesktopFocus() == first; }, After(20000)));
  EXPECT_EQ(desktop_->FocusedTitle(), "Renamed window");
  ASSERT_TRUE(desktop_->User("type x\\n"));
  EXPECT_TRUE(FileHolds("x\n")) << "typed into the first window";

  // A closed window leaves the registry and the focus.
  other_.Stop();
  EXPECT_TRUE(PollUntil([&] { return !QueryDesktopWindow(second, nullptr) ||
                                     QueryDesktopFocus() != second; },
                        After(20000)));
  DesktopWindowInfo gone;
  EXPECT_TRUE(PollUntil([&] { return !QueryDesktopWindow(second, &gone); }, After(20000)));
}

TEST_F(WaylandHookTest, PlaybackReplacesTheWordInATerminal) {
  StartFoot("Orthovigil foot", &program_);
  Install(0);
  ASSERT_TRUE(desktop_->User("type I hvae a cat"));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().size() >= 12; }));
  Play(ReplaceQueue(10, "have a cat"));
  EXPECT_EQ(Received(UM_PLAYBACKDONE)[0].hwnd, object_);
  ASSERT_TRUE(desktop_->User("type \\n"));
  EXPECT_TRUE(FileHolds("I have a cat\n")) << "got \"" << ReadFile(file_) << "\"";
  // The played keys were not observed: the Enter typed afterwards is the first.
  ASSERT_TRUE(PumpUntil([&] { return !TypedChars().empty(); }));
  EXPECT_EQ(TypedChars(), "\r");

  // A character on no key of the layout (foot offers no text to the input method): nothing
  // is typed at all, rather than half a replacement.
  ASSERT_TRUE(desktop_->User("type cafe"));
  Play(ReplaceQueue(4, "caf\x82"));  // é in code page 850
  ASSERT_TRUE(desktop_->User("type \\n"));
  EXPECT_TRUE(FileHolds("I have a cat\ncafe\n")) << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(WaylandHookTest, PlaybackReplacesExactlyInAGtkEditorThroughTheInputMethod) {
  ASSERT_TRUE(WriteFile(file_, ""));
  ASSERT_TRUE(desktop_->StartFocused({"mousepad", "--disable-server", file_.string()},
                                     {"GDK_BACKEND=wayland"}, "typed.txt", &program_))
      << "mousepad did not come up with the focus";
  Install(0);
  ASSERT_TRUE(desktop_->User("type First line stays.\\nUn cafe noir"));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().size() >= 29; }));
  // "cafe noir" becomes "café noir": é is on no key of the US layout, so only the input
  // method can type it.
  Play(ReplaceQueue(9, "caf\x82 noir"));
  ASSERT_TRUE(desktop_->User("key ctrl+s"));
  EXPECT_TRUE(FileHolds("First line stays.\nUn caf\xc3\xa9 noir"))
      << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(WaylandHookTest, PlaybackReplacesTheWordInAQtEditor) {
  ASSERT_TRUE(WriteFile(file_, ""));
  ASSERT_TRUE(desktop_->StartFocused({"featherpad", file_.string()},
                                     {"QT_QPA_PLATFORM=wayland"}, "typed.txt", &program_))
      << "featherpad did not come up with the focus";
  Install(0);
  ASSERT_TRUE(desktop_->User("type My freind has a cat."));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().size() >= 20; }));
  Play(ReplaceQueue(17, "friend has a cat."));
  ASSERT_TRUE(desktop_->User("key ctrl+s"));
  EXPECT_TRUE(FileHolds("My friend has a cat.\n")) << "featherpad ends the file with a line end; got \"" << ReadFile(file_) << "\"";
}

// swaylock on sway 1.7 holds the input inhibitor (the compositor has no session-lock
// protocol) and shows on a layer surface: no window of the list has the focus while it runs.
TEST_F(WaylandHookTest, NothingTypedIntoALockerIsObserved) {
  StartFoot("Orthovigil foot", &program_);
  Install(0);
  ASSERT_TRUE(desktop_->User("type ab"));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars() == "ab"; }));
  Process locker({"swaylock", "--color", "000000"}, desktop_->Env());
  ASSERT_TRUE(PollUntil([] { return QueryDesktopFocus() == 0; }, After(20000)))
      << "the locker did not take the focus";
  ASSERT_TRUE(desktop_->User("type secret\\n"));
  EXPECT_NE(QueryDesktopLocked(), 0);
  EXPECT_NE(QueryHwndLockup(), 0u);
  locker.Stop();
  // The lock ends when a window is active again. sway usually gives the focus back by
  // itself; when it does not, the user clicks the window, as people do after unlocking.
  if (!PollUntil([] { return QueryDesktopLocked() == 0; }, After(3000))) {
    (void)desktop_->SwayMsg({"[title=\"Orthovigil foot\"]", "focus"});
  }
  ASSERT_TRUE(PollUntil([] { return QueryDesktopLocked() == 0; }, After(20000)));
  ASSERT_TRUE(desktop_->User("type cd\\n"));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('\r') != std::string::npos; }));
  EXPECT_EQ(TypedChars(), "abcd\r") << "nothing typed at the locker was observed";
  EXPECT_TRUE(FileHolds("abcd\n")) << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(WaylandHookTest, SecondInputMethodOnTheSeatIsAClearError) {
  const std::string answers = dir_.File("im.answers").string();
  Process im({WL_USER, "--input-method", answers}, desktop_->Env());
  ASSERT_TRUE(PollUntil([&] { return ReadFile(answers) == "ready\n"; }, After(20000)));
  setenv("ORTHOVIGIL_HOOK", "wayland", 1);
  std::string said = StderrOf([&] { EXPECT_EQ(LoadHookProc(hab_, main_, object_, 0), 0u); });
  EXPECT_NE(said.find("another input method"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The grab's keymap decides: on a German keyboard y and z swap, ü and ß are keys of their
// own, @ is AltGr+Q; keys decode to the same characters the program gets, and a played ß
// and @ take their German keys.
TEST(WaylandHookLayouts, GermanKeyboardDecodesAndPlaysItsOwnKeys) {
  SwayDesktop desktop;
  std::string why;
  ASSERT_TRUE(desktop.Start(WL_USER, "de", &why)) << why;
  setenv("WAYLAND_DISPLAY", desktop.Socket().c_str(), 1);
  unsetenv("ORTHOVIGIL_HOOK");
  unsetenv("DISPLAY");
  TempDir dir;
  const std::filesystem::path file = dir.File("typed.txt");
  Process foot;
  ASSERT_TRUE(desktop.StartFocused({"foot", "-T", "Deutsch", "sh", "-c",
                                    "exec cat > '" + file.string() + "'"},
                                   {}, "Deutsch", &foot));
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_TRUE(WinRegisterClass(hab, "WaylandLayoutWindow", ObjectProc, 0, 0));
  const HWND object = WinCreateWindow(HWND_OBJECT, "WaylandLayoutWindow", nullptr, 0, 0, 0, 0,
                                      0, 0, HWND_TOP, 1, nullptr, nullptr);
  ASSERT_EQ(LoadHookProc(hab, object, object, 0), 1u);
  SetHookCodePage(850);
  ASSERT_TRUE(desktop.User("type Grüße zy a@b gross"));
  std::string seen;
  QMSG q;
  (void)WinStartTimer(hab, object, 1, 10);
  const auto deadline = After(20000);
  while (seen.size() < 18 && std::chrono::steady_clock::now() < deadline &&
         WinGetMsg(hab, &q, 0, 0, 0))
    if (q.msg == UM_KEYSTROKE && (q.mp1 & KC_CHAR)) seen += static_cast<char>(Char(q.mp2));
  EXPECT_EQ(seen, "Gr\x81\xE1" "e zy a@b gross") << "code page 850";

  // "gross" becomes "groß" by keys (foot reports no text to the input method).
  std::vector<QMSG> queue{QMSG{}};
  for (int k = 0; k < 2; ++k) {
    queue.push_back(Key(KC_SCANCODE | 0x1000, 0x0E, 0x08));
    queue.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x1100, 0x0E, 0x08));
  }
  queue.push_back(Key(KC_SCANCODE, 0, 0xE1));  // ß in code page 850
  queue.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x100, 0, 0xE1));
  queue.push_back(Key(KC_SCANCODE, 0, '@'));
  queue.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x100, 0, '@'));
  UpdateQmsg(queue.data(), static_cast<ULONG>(queue.size()), 0);
  ASSERT_EQ(LoadMsgInputHook(hab), 1u);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < deadline && WinGetMsg(hab, &q, 0, 0, 0))
    done = q.msg == UM_PLAYBACKDONE;
  ASSERT_TRUE(done);
  ASSERT_TRUE(desktop.User("type \\n"));
  EXPECT_TRUE(PollUntil([&] { return ReadFile(file) == "Grüße zy a@b groß@\n"; }, After(20000)))
      << "got \"" << ReadFile(file) << "\"";
  UnLoadHookProc(hab, 1, 1);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

// Without a wlroots compositor: weston offers no input method. The checker says so once and
// checks the X11 programs (an Xvfb stands in for XWayland).
TEST(WaylandHookErrors, NoInputMethodFallsBackToX11) {
  TempDir dir;
  const std::filesystem::path runtime = dir.File("run");
  std::filesystem::create_directory(runtime);
  chmod(runtime.c_str(), 0700);
  Process weston({"weston", "--backend=headless-backend.so", "--socket=ovtest-weston",
                  "--idle-time=0"},
                 {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=", "DISPLAY="});
  const std::string socket = (runtime / "ovtest-weston").string();
  ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(socket); }, After(20000)))
      << "weston did not start";
  XDesktop x;
  std::string why;
  ASSERT_TRUE(x.Start(&why)) << why;
  setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
  unsetenv("ORTHOVIGIL_HOOK");
  unsetenv("DISPLAY");

  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_TRUE(WinRegisterClass(hab, "WaylandErrorWindow", ObjectProc, 0, 0));
  const HWND object = WinCreateWindow(HWND_OBJECT, "WaylandErrorWindow", nullptr, 0, 0, 0, 0, 0,
                                      0, HWND_TOP, 1, nullptr, nullptr);
  // No X display either: nothing to check.
  std::string said = StderrOf([&] { EXPECT_EQ(LoadHookProc(hab, object, object, 0), 0u); });
  EXPECT_NE(said.find("offers no input method"), std::string::npos) << said;
  EXPECT_NE(said.find("no X11 (XWayland) display"), std::string::npos) << said;

  // With one: the x11 backend runs, and the reason is not said again.
  setenv("DISPLAY", x.Display().c_str(), 1);
  said = StderrOf([&] { EXPECT_EQ(LoadHookProc(hab, object, object, 0), 1u); });
  EXPECT_EQ(said, "");
  UnLoadHookProc(hab, 1, 1);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace
