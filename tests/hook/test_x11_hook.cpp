// SPDX-License-Identifier: GPL-3.0-or-later
// The x11 backend on a real X server: a private Xvfb with openbox and an xterm running
// `cat > FILE`, typed into with xdotool. Keys arrive with their target window and its
// process, title and class; a hot-key chord is taken from the terminal; a played queue is
// typed into it (and not observed again); a burst of 1000 keys loses none; the screen saver
// counts as a lock. Every wait polls with a deadline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hook/hook.h"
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
    UnLoadHookProc(hab_, 1, 1);
    terminal_.Stop();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  // Takes messages (answering sends meanwhile) into received_ until done() or ms pass.
  bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    const auto deadline = After(ms);
    (void)WinStartTimer(hab_, object_, 78, 10);
    QMSG q;
    bool ok = done();
    while (!ok && std::chrono::steady_clock::now() < deadline && WinGetMsg(hab_, &q, 0, 0, 0)) {
      if (!(q.msg == WM_TIMER && q.mp1 == 78)) received_.push_back(q);
      ok = done();
    }
    WinStopTimer(hab_, object_, 78);
    return ok;
  }

  std::vector<QMSG> Received(ULONG msg) const {
    std::vector<QMSG> out;
    for (const QMSG& q : received_)
      if (q.msg == msg) out.push_back(q);
    return out;
  }

  std::string TypedChars() const {
    std::string s;
    for (const QMSG& q : Received(UM_KEYSTROKE))
      if (q.mp1 & KC_CHAR) s += static_cast<char>(Char(q.mp2));
    return s;
  }

  bool FileHolds(const std::string& text) {
    return PollUntil([&] { return ReadFile(file_) == text; }, After(20000));
  }

  void Install(ULONG hotKeys) { ASSERT_EQ(LoadHookProc(hab_, main_, object_, hotKeys), 1u); }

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
  // turn the played "w" into "W".
  const std::string holderOut = (dir_.Path() / "holder.out").string();
  Process holder({KEY_HOLDER, "50"}, desktop_->Env(), holderOut);  // left Shift
  ASSERT_TRUE(PollUntil([&] { return ReadFile(holderOut) == "held\n"; }, After(20000)));
  received_.clear();
  UpdateQmsg(q.data(), static_cast<ULONG>(q.size()), 0);
  ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  ASSERT_TRUE(PumpUntil([&] { return !Received(UM_PLAYBACKDONE).empty(); }));
  EXPECT_EQ(Received(UM_PLAYBACKDONE)[0].hwnd, object_);
  EXPECT_TRUE(FileHolds("hello wOrld!\xc3\xa9\n")) << "got \"" << ReadFile(file_) << "\"";
  holder.Stop();

  // A key typed afterwards is the first character observed: none of the played keys were
  // (the Shift released above may be seen, it types no character).
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "Z"}));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('Z') != std::string::npos; }));
  EXPECT_EQ(TypedChars(), "Z");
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

TEST_F(X11HookTest, ScreenSaverCountsAsALock) {
  Install(0);
  EXPECT_FALSE(QueryDesktopLocked());
  ASSERT_EQ(testing_support::RunProgram({"xset", "s", "activate"}, desktop_->Env()), 0);
  EXPECT_TRUE(PollUntil([] { return QueryDesktopLocked() != 0; }, After(20000)));
  EXPECT_NE(QueryHwndLockup(), 0u);
  ASSERT_EQ(testing_support::RunProgram({"xset", "s", "reset"}, desktop_->Env()), 0);
  EXPECT_TRUE(PollUntil([] { return QueryDesktopLocked() == 0; }, After(20000)));
  EXPECT_NE(QueryHwndLockup(), 0u) << "the marker stays until reset";
  ResetHwndLockup();
  EXPECT_EQ(QueryHwndLockup(), 0u);
}

TEST_F(X11HookTest, NothingTypedIntoALockerIsForwarded) {
  Install(0);
  const std::string lockerOut = (dir_.Path() / "locker.out").string();
  Process locker({FAKE_LOCKER}, desktop_->Env(), lockerOut);
  ASSERT_TRUE(PollUntil([&] { return ReadFile(lockerOut) == "locked\n"; }, After(20000)));
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "secret"}));
  EXPECT_TRUE(PollUntil([] { return QueryDesktopLocked() != 0; }, After(20000)));
  EXPECT_NE(QueryHwndLockup(), 0u);
  locker.Stop();
  EXPECT_TRUE(PollUntil([] { return QueryDesktopLocked() == 0; }, After(20000)));

  // The first key observed after the lock is the one typed after it.
  ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "0", "Z"}));
  ASSERT_TRUE(PumpUntil([&] { return TypedChars().find('Z') != std::string::npos; }));
  EXPECT_EQ(TypedChars(), "Z");
  ASSERT_TRUE(desktop_->Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("Z\n")) << "the terminal never got the password either";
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
