// SPDX-License-Identifier: GPL-3.0-or-later
// The x11 backend on a real X server: a private Xvfb with openbox and an xterm running
// `cat > FILE`, typed into with xdotool. Keys arrive with their target window and its
// process, title and class; a hot-key chord is taken from the terminal; a played queue is
// typed into it (and not observed again), only once the user's keys are up and only while
// the terminal has the focus, exactly as chosen whatever the locks and on the layouts us,
// de, "us,de" and us altgr-intl; a burst of 1000 keys loses none; a blanking screen saver
// is no lock, a locker (i3lock) is. Every wait polls with a deadline; keys are held as
// people hold them (about 100 ms).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hook/hook.h"
#include "tests/hook/hook_inbox.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

namespace {

using namespace platform;
using namespace vighook;
using testing_support::After;
using testing_support::PollUntil;
using testing_support::Process;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::XDesktop;

constexpr char kTitle[] = "Orthovigil test terminal";

std::vector<MPARAM> g_asked;  // UM_ISHOTKEY first parameters

MRESULT ObjectProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_ISHOTKEY) {
    g_asked.push_back(mp1);
    return 1;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

UCHAR Scan(MPARAM mp1) { return static_cast<UCHAR>((mp1 >> 24) & 0xFF); }

QMSG Key(USHORT flags, UCHAR scan, UCHAR ch, ULONG time = 0) {
  QMSG q{};
  q.msg = WM_VIOCHAR;
  q.mp1 = flags | (ULONG{1} << 16) | (ULONG{scan} << 24);
  q.mp2 = ch | (ULONG{scan} << 8) | (flags & KC_KEYUP ? 0x00400000u : 0);
  q.time = time;
  return q;
}

class X11HookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new XDesktop;
    std::string why;
    ready_ = desktop_->Start(&why);
    if (!ready_) {
      why_ = why;
      return;
    }
    setenv("DISPLAY", desktop_->Display().c_str(), 1);
    setenv("ORTHOVIGIL_HOOK", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(ready_) << why_;
    g_asked.clear();
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "X11HookTestWindow", ObjectProc, 0, 0));
    object_ = WinCreateWindow(HWND_OBJECT, "X11HookTestWindow", nullptr, 0, 0, 0, 0, 0, 0,
                              HWND_TOP, 1002, nullptr, nullptr);
    main_ = WinCreateWindow(HWND_OBJECT, "X11HookTestWindow", nullptr, 0, 0, 0, 0, 0, 0,
                            HWND_TOP, 256, nullptr, nullptr);
    file_ = dir_.File("typed.txt");
    window_ = desktop_->StartTerminal(kTitle, file_, &terminal_);
    ASSERT_FALSE(window_.empty()) << "the terminal did not come up with the focus";
  }

  void TearDown() override {
    // What a test changed on the shared desktop goes back: one US layout, no saver.
    (void)testing_support::RunProgram({"setxkbmap", "-layout", "us"}, desktop_->Env());
    (void)testing_support::RunProgram({"xset", "s", "reset"}, desktop_->Env());
    UnLoadHookProc(hab_, 1, 1);
    terminal_.Stop();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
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

  // A queue that erases `erase` characters and types text (bytes of code page 850), the
  // keys `gap` ms apart.
  static std::vector<QMSG> Queue(int erase, const std::string& text, ULONG gap = 0) {
    std::vector<QMSG> q{QMSG{}};
    ULONG t = 0;
    for (int k = 0; k < erase; ++k) {
      q.push_back(Key(KC_SCANCODE | 0x1000, 0x0E, 0x08, t += gap));
      q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x1100, 0x0E, 0x08, t));
    }
    for (unsigned char ch : text) {
      q.push_back(Key(KC_SCANCODE, 0, ch, t += gap));
      q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x100, 0, ch, t));
    }
    return q;
  }

  // Starts playing q into target (0: the last typing window).
  void StartPlayback(const std::vector<QMSG>& q, HWND target = 0) {
    received_.clear();
    UpdateQmsg(q.data(), static_cast<ULONG>(q.size()), 0);
    if (target) SetPlaybackTarget(target);
    ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  }

  // How the playback ended (UM_PLAYBACKDONE's mp1); ~0 when it did not end in time.
  ULONG PlaybackEnd() {
    if (!PumpUntil([&] { return !Received(UM_PLAYBACKDONE).empty(); })) return ~0u;
    return static_cast<ULONG>(Received(UM_PLAYBACKDONE)[0].mp1);
  }

  // Types keys one by one with xdotool (`key`, so that the locks act as on a keyboard).
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"key", "--delay", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_TRUE(desktop_->Xdotool(args));
  }

  // Switches the layout with setxkbmap, and waits until the hook's keyboard has it: the
  // key of scan code `scan` types `expected` at `level`.
  void SetLayout(const std::vector<std::string>& args, UCHAR scan, int level,
                 char32_t expected) {
    std::vector<std::string> argv{"setxkbmap"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(testing_support::RunProgram(argv, desktop_->Env()), 0);
    char32_t c = 0;
    ASSERT_TRUE(PollUntil(
        [&] { return QueryDesktopKeyChar(scan, level, &c) && c == expected; }, After(20000)))
        << "the key of scan code " << int(scan) << " types U+" << std::hex << ULONG(c);
  }

  static XDesktop* desktop_;
  static bool ready_;
  static std::string why_;
  TempDir dir_;
  std::filesystem::path file_;
  Process terminal_;
  std::string window_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND object_ = 0;
  HWND main_ = 0;
  std::vector<QMSG> received_;
};

XDesktop* X11HookTest::desktop_ = nullptr;
bool X11HookTest::ready_ = false;
std::string X11HookTest::why_;

TEST_F(X11HookTest, TypedKeysArriveWithTheirWindowProcessAndTitle) {
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "hello"}));
  ASSERT_TRUE(desktop_->Xdotool({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 6; }))
      << "got " << Received(UM_KEYSTROKE).size() << " keystrokes";
  const auto keys = Received(UM_KEYSTROKE);
  ASSERT_EQ(keys.size(), 6u) << "key releases are not forwarded";
  EXPECT_EQ(TypedChars(), "hello\r");
  EXPECT_EQ(Scan(keys[0].mp1), 0x23) << "h";
  EXPECT_EQ(keys[5].mp2 >> 16, VK_NEWLINE);
  for (const QMSG& k : keys) EXPECT_EQ(k.hwnd, object_);

  const HWND target = QueryHwndSpell();
  ASSERT_NE(target, 0u);
  DesktopWindowInfo info;
  ASSERT_TRUE(QueryDesktopWindow(target, &info));
  EXPECT_STREQ(info.exeName, "xterm");
  EXPECT_STREQ(info.title, kTitle);
  EXPECT_STREQ(info.className, "XTerm");
  EXPECT_EQ(info.pid, static_cast<ULONG>(terminal_.Pid()));
  EXPECT_EQ(QueryDesktopFocus(), target);
  EXPECT_TRUE(FileHolds("hello\n"));

  // The same window keeps its handle; a changed title is seen.
  ASSERT_TRUE(desktop_->Xdotool({"set_window", "--name", "Renamed", window_}));
  EXPECT_TRUE(PollUntil(
      [&] { return QueryDesktopWindow(target, &info) && std::string(info.title) == "Renamed"; },
      After(20000)));
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "x"}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 7; }));
  EXPECT_EQ(QueryHwndSpell(), target);
}

TEST_F(X11HookTest, HotKeyChordNeverReachesTheTerminal) {
  const HotKeyChord chords[] = {{0x19, KC_ALT}, {0x26, KC_ALT}};
  EXPECT_EQ(SetHotKeyChords(chords, 2), 0u);
  Install(1);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "ab"}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 2; }));
  ASSERT_TRUE(desktop_->Xdotool({"key", "ctrl+alt+p"}));
  ASSERT_TRUE(PumpUntil([&] { return !Received(UM_HOTKEY).empty(); }));
  const auto hotkeys = Received(UM_HOTKEY);
  ASSERT_EQ(hotkeys.size(), 1u);
  EXPECT_EQ(hotkeys[0].hwnd, main_);
  EXPECT_EQ(Scan(hotkeys[0].mp1), 0x19);
  EXPECT_TRUE(hotkeys[0].mp1 & KC_KEYUP);
  EXPECT_EQ(hotkeys[0].mp2, QueryHwndSpell()) << "the last typing window";
  ASSERT_FALSE(g_asked.empty());
  EXPECT_EQ(Scan(g_asked[0]), 0x19);

  // With CapsLock on the chord is still taken.
  ASSERT_TRUE(desktop_->Xdotool({"key", "Caps_Lock", "ctrl+alt+p", "Caps_Lock"}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_HOTKEY).size() >= 2; }));

  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "cd"}));
  ASSERT_TRUE(desktop_->Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("abcd\n")) << "got \"" << ReadFile(file_) << "\"";

  // Released: the chord goes to the terminal again (xterm types it as Meta+^P).
  UnLoadHookProc(hab_, 0, 1);
  ASSERT_TRUE(desktop_->Xdotool({"key", "ctrl+alt+p", "Return"}));
  EXPECT_TRUE(PollUntil(
      [&] {
        const std::string text = ReadFile(file_);
        return text.size() > 6 && text.starts_with("abcd\n") && text.ends_with("\n");
      },
      After(20000)))
      << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(X11HookTest, PlayedQueueArrivesInTheTerminalAndIsNotObserved) {
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "hello wrold "}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 12; }));

  std::vector<QMSG> q{QMSG{}};
  for (ULONG k = 0; k < 6; ++k) {  // slow Backspace timing
    q.push_back(Key(KC_SCANCODE | 0x1000, 0x0E, 0x08, k + 1));
    q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x1100, 0x0E, 0x08, k + 2));
  }
  auto typed = [&](UCHAR ch, UCHAR scan, bool shift) {
    if (shift) q.push_back(Key(KC_SCANCODE | KC_SHIFT | 0x1000, 0x36, 0));
    q.push_back(Key(KC_SCANCODE, scan, ch));
    q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x100, scan, ch));
    if (shift) q.push_back(Key(KC_SCANCODE | KC_KEYUP | 0x1000, 0x36, 0));
  };
  typed('w', 0x11, false);  // first, while the user's Shift would still be down
  typed('O', 0x18, true);
  typed('r', 0x13, false);
  typed('l', 0x26, false);
  typed('d', 0x20, false);
  typed('!', 0x02, true);
  typed(0x82, 0x00, false);  // é of code page 850: no key of the US layout types it
  typed(0x0D, 0x1C, false);  // Enter, so that cat writes the line

  // The input hook stays installed here (the checker releases it first): the backend
  // itself must keep the played keys from being observed. A Shift held by the user must not
  // turn the played "w" into "W": the playback waits until it is released (held ~100 ms).
  const std::string holderOut = (dir_.Path() / "holder.out").string();
  Process holder({KEY_HOLDER, "50"}, desktop_->Env(), holderOut);  // left Shift
  ASSERT_TRUE(PollUntil([&] { return ReadFile(holderOut) == "held\n"; }, After(20000)));
  StartPlayback(q);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the user's hold
  holder.Stop();
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  EXPECT_EQ(Received(UM_PLAYBACKDONE)[0].hwnd, object_);
  EXPECT_TRUE(FileHolds("hello wOrld!\xc3\xa9\n")) << "got \"" << ReadFile(file_) << "\"";

  // A key typed afterwards is the first character observed: none of the played keys were
  // (the Shift released above may be seen, it types no character).
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "Z"}));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('Z') != std::string::npos; }));
  EXPECT_EQ(TypedChars(), "Z");
}

// An abbreviation expanded while the space bar that ended it is still held: the played
// spaces are all typed (a press of a key that is down already would be swallowed).
TEST_F(X11HookTest, HeldSpaceBarLosesNoPlayedSpace) {
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "tst"}));
  ASSERT_TRUE(desktop_->Xdotool({"keydown", "space"}));
  // The playback goes to the window of the last key seen: that of this terminal.
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 4; }));
  StartPlayback(Queue(4, "one two three four "));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a normal hold
  ASSERT_TRUE(desktop_->Xdotool({"keyup", "space"}));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("one two three four \n")) << "got \"" << ReadFile(file_) << "\"";
}

// A key held longer than the playback may wait (the key would repeat into the window
// unseen): nothing is played, and the end says why.
TEST_F(X11HookTest, KeyHeldTooLongPlaysNothing) {
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "hello wrold "}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 12; }));
  const std::string holderOut = (dir_.Path() / "holder.out").string();
  Process holder({KEY_HOLDER, "37"}, desktop_->Env(), holderOut);  // left Ctrl
  ASSERT_TRUE(PollUntil([&] { return ReadFile(holderOut) == "held\n"; }, After(20000)));
  StartPlayback(Queue(6, "world "));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_KEYSHELD);
  holder.Stop();
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("hello wrold \n")) << "got \"" << ReadFile(file_) << "\"";
}

// The target closed, or another window has the focus: nothing goes anywhere.
TEST_F(X11HookTest, PlaybackTypesOnlyIntoItsTarget) {
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "hello wrold "}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 12; }));
  const HWND first = QueryHwndSpell();
  const auto otherFile = dir_.File("other.txt");
  Process other;
  const std::string otherWindow = desktop_->StartTerminal("Other terminal", otherFile, &other);
  ASSERT_FALSE(otherWindow.empty());

  // Refused activation: the first terminal never got the focus back.
  StartPlayback(Queue(6, "world "), first);
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_NOFOCUS);

  // The focus moves away while a slow queue plays: the rest is not typed into the other
  // window.
  ASSERT_TRUE(desktop_->Xdotool({"windowactivate", "--sync", window_}));
  StartPlayback(Queue(0, std::string(40, 'x'), 25), first);
  ASSERT_TRUE(desktop_->Xdotool({"windowactivate", otherWindow}));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_FOCUSMOVED);
  ASSERT_TRUE(desktop_->Xdotool({"windowactivate", "--sync", otherWindow}));
  Keys({"Return"});
  EXPECT_TRUE(PollUntil([&] { return ReadFile(otherFile) == "\n"; }, After(20000)))
      << "got \"" << ReadFile(otherFile) << "\"";

  // The target closed: nothing is typed into the window that has the focus now.
  terminal_.Stop();
  StartPlayback(Queue(6, "world "), first);
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_NOFOCUS);
  Keys({"Return"});
  EXPECT_TRUE(PollUntil([&] { return ReadFile(otherFile) == "\n\n"; }, After(20000)))
      << "got \"" << ReadFile(otherFile) << "\"";
}

// With Caps Lock and Num Lock on, the chosen text is typed exactly, also when the user
// typed on the keyboard device itself (the first played key then switches the core
// keyboard over to XTEST's).
TEST_F(X11HookTest, LocksDoNotChangeThePlayedText) {
  Install(0);
  // Caps_Lock, Num_Lock, w r o g n, space (key codes of the Xvfb keyboard).
  const std::string typistOut = (dir_.Path() / "typist.out").string();
  Process typist({DEVICE_TYPIST, "66", "77", "25", "27", "32", "42", "57", "65"},
                 desktop_->Env(), typistOut);
  ASSERT_TRUE(PollUntil([&] { return ReadFile(typistOut) == "typed\n"; }, After(20000)));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 8; }));
  EXPECT_EQ(TypedChars().substr(TypedChars().size() - 6), "WROGN ");
  StartPlayback(Queue(6, "wrong Right 42 "));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  Keys({"Caps_Lock", "Num_Lock", "Return"});
  EXPECT_TRUE(FileHolds("wrong Right 42 \n")) << "got \"" << ReadFile(file_) << "\"";
}

// The keyboard follows the live layout: German (AltGr for @, é through a spare key code),
// "us,de" with the group switched, and us altgr-intl (é with AltGr).
TEST_F(X11HookTest, PlaybackFollowsTheLiveLayout) {
  Install(0);
  const ULONG serial = QueryDesktopKeymapSerial();
  SetLayout({"-layout", "de"}, 0x15, 0, U'z');
  EXPECT_NE(QueryDesktopKeymapSerial(), serial);
  char32_t c = 0;
  EXPECT_TRUE(QueryDesktopKeyChar(0x10, 2, &c));
  EXPECT_EQ(c, U'@') << "AltGr+Q";
  EXPECT_TRUE(QueryDesktopCanType(U'\u00E9')) << "no key has it: a spare key code";
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "x"}));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('x') != std::string::npos; }));
  StartPlayback(Queue(1, "Caf\x82 \xE1 \x84 a@b "));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("Caf\xc3\xa9 \xc3\x9f \xc3\xa4 a@b \n")) << "got \"" << ReadFile(file_) << "\"";

  SetLayout({"-layout", "us,de"}, 0x15, 0, U'y');
  ASSERT_EQ(testing_support::RunProgram({GROUP_LOCK, "1"}, desktop_->Env()), 0);
  EXPECT_TRUE(PollUntil([&] { return QueryDesktopKeyChar(0x27, 0, &c) && c == U'\u00F6'; },
                        After(20000)))
      << "the second group's \u00F6";
  StartPlayback(Queue(0, "\x84\xE1y "));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  ASSERT_EQ(testing_support::RunProgram({GROUP_LOCK, "0"}, desktop_->Env()), 0);
  EXPECT_TRUE(PollUntil([&] { return QueryDesktopKeyChar(0x27, 0, &c) && c == U';'; },
                        After(20000)));
  StartPlayback(Queue(0, "\x84y"));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("Caf\xc3\xa9 \xc3\x9f \xc3\xa4 a@b \n\xc3\xa4\xc3\x9fy \xc3\xa4y\n"))
      << "got \"" << ReadFile(file_) << "\"";

  SetLayout({"-layout", "us", "-variant", "altgr-intl"}, 0x12, 2, U'\u00E9');
  StartPlayback(Queue(0, "r\x82sum\x82"));
  EXPECT_EQ(PlaybackEnd(), PLAYBACK_DONE);
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("Caf\xc3\xa9 \xc3\x9f \xc3\xa4 a@b \n\xc3\xa4\xc3\x9fy \xc3\xa4y\nr\xc3\xa9sum\xc3\xa9\n"))
      << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(X11HookTest, BurstOfAThousandKeysLosesNone) {
  Install(0);
  std::string text;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  while (text.size() < 1000) text += alphabet[text.size() % alphabet.size()];
  Process typist = desktop_->XdotoolAsync({"type", "--delay", "0", text});
  ASSERT_TRUE(typist.Valid());
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 1000; }, 60000))
      << "got " << Received(UM_KEYSTROKE).size();
  EXPECT_EQ(TypedChars(), text);
  EXPECT_EQ(typist.Wait(After(20000)), 0);
  ASSERT_TRUE(desktop_->Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds(text + "\n"));
}

// A blanking screen saver is no lock: the key that wakes it is typed and observed, and no
// window is left unchecked for it.
TEST_F(X11HookTest, BlankingScreenSaverIsNoLock) {
  Install(0);
  ASSERT_EQ(testing_support::RunProgram({"xset", "s", "activate"}, desktop_->Env()), 0);
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "quite"}));
  ASSERT_TRUE(PumpUntil([&] { return Received(UM_KEYSTROKE).size() >= 5; }));
  EXPECT_EQ(TypedChars(), "quite") << "the waking key stays in the word";
  EXPECT_FALSE(QueryDesktopLocked());
  EXPECT_EQ(QueryHwndLockup(), 0u);
  EXPECT_TRUE(Received(UM_LOCKCHANGED).empty());
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("quite\n")) << "got \"" << ReadFile(file_) << "\"";
}

// A locker (a stand-in, and i3lock): nothing typed at it is forwarded; the lock and the
// unlock are told to the object window, and the marker is gone after the unlock.
TEST_F(X11HookTest, NothingTypedIntoALockerIsForwarded) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{FAKE_LOCKER}, std::vector<std::string>{"i3lock", "-n"}}) {
    SCOPED_TRACE(argv[0]);
    Install(0);
    received_.clear();
    const std::string lockerOut = (dir_.Path() / "locker.out").string();
    Process locker(argv, desktop_->Env(), lockerOut);
    ASSERT_TRUE(locker.Valid());
    // Ready: the stand-in says so; i3lock grabs the keyboard before it shows its window.
    ASSERT_TRUE(PollUntil(
        [&] {
          return argv[0] == FAKE_LOCKER
                     ? ReadFile(lockerOut) == "locked\n"
                     : testing_support::RunProgram({"xdotool", "search", "--class", "i3lock"},
                                                   desktop_->Env()) == 0;
        },
        After(20000)));
    ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "secret"}));
    EXPECT_TRUE(PollUntil([] { return QueryDesktopLocked() != 0; }, After(20000)));
    EXPECT_NE(QueryHwndLockup(), 0u);
    locker.Stop();
    EXPECT_TRUE(PollUntil([] { return QueryDesktopLocked() == 0; }, After(20000)));
    EXPECT_EQ(QueryHwndLockup(), 0u) << "cleared on unlock";
    ASSERT_TRUE(PumpUntil([&] { return Received(UM_LOCKCHANGED).size() >= 2; }));
    EXPECT_EQ(Received(UM_LOCKCHANGED)[0].mp1, 1u);
    EXPECT_EQ(Received(UM_LOCKCHANGED)[1].mp1, 0u);

    // The first key observed after the lock is the one typed after it.
    ASSERT_TRUE(desktop_->Xdotool({"windowactivate", "--sync", window_}));
    ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "Z"}));
    ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('Z') != std::string::npos; }));
    EXPECT_EQ(TypedChars(), "Z");
    UnLoadHookProc(hab_, 0, 0);
  }
  Keys({"Return"});
  EXPECT_TRUE(FileHolds("ZZ\n")) << "the terminal never got the password either";
}

TEST_F(X11HookTest, ButtonPressesAreReported) {
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"mousemove", "--window", window_, "20", "20", "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !Received(UM_BUTTONCLICK).empty(); }));
  EXPECT_EQ(Received(UM_BUTTONCLICK)[0].mp1, 1u);
  EXPECT_EQ(Received(UM_BUTTONCLICK)[0].hwnd, object_);
  UnLoadHookProc(hab_, 0, 0);
  received_.clear();
  ASSERT_TRUE(desktop_->Xdotool({"click", "3"}));
  Install(0);
  ASSERT_TRUE(desktop_->Xdotool({"click", "2"}));
  ASSERT_TRUE(PumpUntil([&] { return !Received(UM_BUTTONCLICK).empty(); }));
  ASSERT_EQ(Received(UM_BUTTONCLICK).size(), 1u) << "the click made while released is not seen";
  EXPECT_EQ(Received(UM_BUTTONCLICK)[0].mp1, 2u);
}

}  // namespace
