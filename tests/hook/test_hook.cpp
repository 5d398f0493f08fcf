// SPDX-License-Identifier: GPL-3.0-or-later
// The hook library on the simulated desktop: the input, hot-key, lockup and playback hooks,
// LoadHookProc's installation rules (any failed hook is a failure), the privacy of a
// locked desktop, the registry's answers, and the simulated desktop's text buffers. The
// test thread owns the object and main windows, so the hot-key hook's UM_ISHOTKEY is
// answered directly and posted messages wait in the test thread's queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hook/hook.h"
#include "hook/sim/simdesktop.h"
#include "platform/keys.h"
#include "platform/messages.h"

namespace {

using namespace platform;
using namespace vighook;
using namespace vighook::sim;

// What the object window was sent, and its answer to UM_ISHOTKEY.
std::vector<MPARAM> g_isHotkeyAsked;
MRESULT g_isHotkeyAnswer = 1;

MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_ISHOTKEY) {
    g_isHotkeyAsked.push_back(mp1);
    return g_isHotkeyAnswer;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

USHORT Flags(MPARAM mp1) { return static_cast<USHORT>(mp1 & 0xFFFF); }
UCHAR Scan(MPARAM mp1) { return static_cast<UCHAR>((mp1 >> 24) & 0xFF); }
UCHAR Char(MPARAM mp2) { return static_cast<UCHAR>(mp2 & 0xFF); }

QMSG Record(ULONG msg, ULONG mp1, ULONG mp2, ULONG time = 0) {
  QMSG q{};
  q.msg = msg;
  q.mp1 = mp1;
  q.mp2 = mp2;
  q.time = time;
  return q;
}

// Playback records in the layout of word replacement's templates.
QMSG CharDown(char c, UCHAR scan, ULONG time = 0) {
  return Record(WM_VIOCHAR, 0x00010004u | (ULONG{scan} << 24),
                static_cast<UCHAR>(c) | (ULONG{scan} << 8), time);
}
QMSG CharUp(char c, UCHAR scan, ULONG time = 0) {
  return Record(WM_VIOCHAR, 0x00010144u | (ULONG{scan} << 24),
                0x00400000u | static_cast<UCHAR>(c) | (ULONG{scan} << 8), time);
}
QMSG ShiftDown() { return Record(WM_VIOCHAR, 0x3601100C, 0x00070000); }
QMSG ShiftUp() { return Record(WM_VIOCHAR, 0x36011044, 0x00470000); }
QMSG BackspaceDown(ULONG time = 0) { return Record(WM_VIOCHAR, 0x0E011004, 0x00000E08, time); }
QMSG BackspaceUp(ULONG time = 0) { return Record(WM_VIOCHAR, 0x0E011144, 0x00400E08, time); }

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORTHOVIGIL_HOOK", "sim", 1);
    SimReset();
    g_isHotkeyAsked.clear();
    g_isHotkeyAnswer = 1;
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "HookTestWindow", RecordingProc, 0, 0));
    object_ = WinCreateWindow(HWND_OBJECT, "HookTestWindow", nullptr, 0, 0, 0, 0, 0, 0,
                              HWND_TOP, 1002, nullptr, nullptr);
    main_ = WinCreateWindow(HWND_OBJECT, "HookTestWindow", nullptr, 0, 0, 0, 0, 0, 0,
                            HWND_TOP, 256, nullptr, nullptr);
    ASSERT_NE(object_, 0u);
    ASSERT_NE(main_, 0u);
    editor_ = SimCreateWindow({"editor", 4242, "Draft - Editor", "Edit", 0});
    ASSERT_NE(editor_, 0u);
  }

  void TearDown() override {
    UnLoadHookProc(hab_, 1, 1);
    SimReset();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  // Every message waiting in the test thread's queue, removed.
  std::vector<QMSG> Drain() {
    std::vector<QMSG> out;
    QMSG q;
    while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) out.push_back(q);
    return out;
  }

  std::vector<QMSG> Only(const std::vector<QMSG>& all, ULONG msg) {
    std::vector<QMSG> out;
    for (const QMSG& q : all)
      if (q.msg == msg) out.push_back(q);
    return out;
  }

  // Waits (deadline 5 s, by a timer of the message layer) for msg to reach the queue; the
  // messages taken meanwhile are kept in *taken when given.
  bool WaitFor(ULONG msg, std::vector<QMSG>* taken = nullptr) {
    (void)WinStartTimer(hab_, object_, 77, 5000);
    QMSG q;
    bool found = false;
    while (WinGetMsg(hab_, &q, 0, 0, 0)) {
      if (q.msg == WM_TIMER && q.hwnd == object_ && q.mp1 == 77) break;
      if (taken) taken->push_back(q);
      if (q.msg == msg) {
        found = true;
        break;
      }
    }
    WinStopTimer(hab_, object_, 77);
    return found;
  }

  void Install(ULONG hotKeys = 1) { ASSERT_EQ(LoadHookProc(hab_, main_, object_, hotKeys), 1u); }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND object_ = 0;
  HWND main_ = 0;
  HWND editor_ = 0;
};

// ---- the input hook -----------------------------------------------------------------------

TEST_F(HookTest, InputHookForwardsOnlyKeyDownCharactersTakenWithRemoval) {
  Install();
  struct Case {
    const char* what;
    ULONG msg;
    ULONG fs;
    USHORT flags;
    bool forwarded;
  } cases[] = {
      {"key down, removed", WM_CHAR, PM_REMOVE, KC_CHAR | KC_SCANCODE, true},
      {"looked at without removal", WM_CHAR, PM_NOREMOVE, KC_CHAR | KC_SCANCODE, false},
      {"other removal option", WM_CHAR, 2, KC_CHAR | KC_SCANCODE, false},
      {"key release", WM_CHAR, PM_REMOVE, KC_CHAR | KC_SCANCODE | KC_KEYUP, false},
      {"virtual key release", WM_CHAR, PM_REMOVE, KC_VIRTUALKEY | KC_KEYUP, false},
      {"not a character message", WM_VIOCHAR, PM_REMOVE, KC_CHAR | KC_SCANCODE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drain();
    QMSG q = Record(c.msg, c.flags | 0x1E010000u, 0x61);
    q.hwnd = 0xD0001234;
    const HWND before = QueryHwndSpell();
    EXPECT_EQ(OrthovigilHookProc(hab_, &q, c.fs), 0u) << "the input hook never consumes";
    const auto posted = Only(Drain(), UM_KEYSTROKE);
    if (c.forwarded) {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].hwnd, object_);
      EXPECT_EQ(posted[0].mp1, q.mp1);
      EXPECT_EQ(posted[0].mp2, q.mp2);
      EXPECT_EQ(QueryHwndSpell(), 0xD0001234u);
    } else {
      EXPECT_TRUE(posted.empty());
      EXPECT_EQ(QueryHwndSpell(), before);
    }
  }
}

TEST_F(HookTest, TypedKeysReachTheObjectWindowWithTheirTarget) {
  Install();
  ASSERT_TRUE(SimType("Hi"));
  const auto keys = Only(Drain(), UM_KEYSTROKE);
  // Shift down, H down, i down: releases are never forwarded.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(Flags(keys[0].mp1) & KC_VIRTUALKEY);
  EXPECT_EQ(keys[0].mp2 >> 16, VK_SHIFT);
  EXPECT_EQ(Char(keys[1].mp2), 'H');
  EXPECT_EQ(Scan(keys[1].mp1), 0x23);
  EXPECT_TRUE(Flags(keys[1].mp1) & KC_SHIFT);
  EXPECT_EQ(Char(keys[2].mp2), 'i');
  EXPECT_FALSE(Flags(keys[2].mp1) & KC_SHIFT);
  EXPECT_EQ(QueryHwndSpell(), editor_);
  EXPECT_EQ(SimWindowText(editor_), "Hi");

  const HWND mail = SimCreateWindow({"mailer", 77, "Inbox", "Mail", 0});
  ASSERT_TRUE(SimSetFocus(mail));
  ASSERT_TRUE(SimType("x"));
  EXPECT_EQ(QueryHwndSpell(), mail);
  EXPECT_EQ(SimWindowText(mail), "x");
  EXPECT_EQ(SimWindowText(editor_), "Hi");
}

TEST_F(HookTest, ReleasedInputHookForwardsNothingAndClicksAreReported) {
  Install();
  SimClick(1);
  auto clicks = Only(Drain(), UM_BUTTONCLICK);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].hwnd, object_);
  EXPECT_EQ(clicks[0].mp1, 1u);

  UnLoadHookProc(hab_, 0, 1);
  ASSERT_TRUE(SimType("abc"));
  SimClick(1);
  const auto after = Drain();
  EXPECT_TRUE(Only(after, UM_KEYSTROKE).empty());
  EXPECT_TRUE(Only(after, UM_BUTTONCLICK).empty());
  EXPECT_EQ(SimWindowText(editor_), "abc") << "the window gets its keys all the same";
}

// ---- the hot-key hook -----------------------------------------------------------------------

TEST_F(HookTest, HotKeyHookAsksOnlyForCtrlShiftAndCtrlAltCharacterChords) {
  Install();
  struct Case {
    const char* what;
    ULONG keysym;
    ULONG mods;
    bool asked;
  } cases[] = {
      {"Ctrl+P alone", 'p', KMOD_CTRL, false},
      {"Alt+P without Ctrl", 'p', KMOD_ALT, false},
      {"Ctrl+Alt+F1 is a virtual key", XK_F1, KMOD_CTRL | KMOD_ALT, false},
      {"plain P", 'p', 0, false},
      {"Ctrl+Alt+P", 'p', KMOD_CTRL | KMOD_ALT, true},
      {"Ctrl+Shift+P", 'p', KMOD_CTRL | KMOD_SHIFT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_isHotkeyAsked.clear();
    g_isHotkeyAnswer = 0;
    Drain();
    ASSERT_TRUE(SimPress(c.keysym, c.mods));
    if (c.asked) {
      ASSERT_EQ(g_isHotkeyAsked.size(), 2u) << "asked for the key-down and the key-up";
      EXPECT_EQ(Scan(g_isHotkeyAsked[0]), 0x19);
      EXPECT_FALSE(Flags(g_isHotkeyAsked[0]) & KC_KEYUP);
      EXPECT_TRUE(Flags(g_isHotkeyAsked[1]) & KC_KEYUP);
    } else {
      EXPECT_TRUE(g_isHotkeyAsked.empty());
    }
    EXPECT_TRUE(Only(Drain(), UM_HOTKEY).empty()) << "the object window said no";
  }
}

TEST_F(HookTest, AcceptedChordIsSwallowedAndItsReleasePostsHotKey) {
  Install();
  ASSERT_TRUE(SimType("ab"));
  Drain();
  g_isHotkeyAnswer = 1;
  ASSERT_TRUE(SimPress('p', KMOD_CTRL | KMOD_ALT));
  const auto all = Drain();
  const auto hotkeys = Only(all, UM_HOTKEY);
  ASSERT_EQ(hotkeys.size(), 1u) << "one post, for the release only";
  EXPECT_EQ(hotkeys[0].hwnd, main_);
  EXPECT_EQ(Scan(hotkeys[0].mp1), 0x19);
  EXPECT_TRUE(Flags(hotkeys[0].mp1) & KC_KEYUP);
  EXPECT_TRUE(Flags(hotkeys[0].mp1) & KC_CTRL);
  EXPECT_EQ(hotkeys[0].mp2, editor_) << "the last typing window";
  EXPECT_EQ(SimWindowText(editor_), "ab") << "neither key-down nor key-up reached the window";

  // Without the hot-key hook the chord goes its way unasked.
  UnLoadHookProc(hab_, 0, 1);
  Install(0);
  g_isHotkeyAsked.clear();
  ASSERT_TRUE(SimPress('p', KMOD_CTRL | KMOD_ALT));
  EXPECT_TRUE(g_isHotkeyAsked.empty());
  EXPECT_TRUE(Only(Drain(), UM_HOTKEY).empty());
}

// ---- installation ---------------------------------------------------------------------------

TEST_F(HookTest, SecondLoadHookProcInstallsNothingButRefreshes) {
  Install();
  EXPECT_EQ(SimInstallCount(SimHook::kInput), 1u);
  EXPECT_EQ(SimInstallCount(SimHook::kHotKey), 1u);
  EXPECT_EQ(SimInstallCount(SimHook::kLockup), 1u);
  SimSetLocked(true);
  ASSERT_NE(QueryHwndLockup(), 0u);

  EXPECT_EQ(LoadHookProc(hab_, main_, object_, 1), 1u);
  EXPECT_EQ(SimInstallCount(SimHook::kInput), 1u);
  EXPECT_EQ(SimInstallCount(SimHook::kHotKey), 1u);
  EXPECT_EQ(SimInstallCount(SimHook::kLockup), 1u);
  EXPECT_EQ(QueryHwndLockup(), 0u) << "LoadHookProc clears the lockup marker";

  // Released and installed again: the lockup hook stays installed throughout.
  UnLoadHookProc(hab_, 0, 1);
  EXPECT_FALSE(SimInstalled(SimHook::kInput));
  EXPECT_FALSE(SimInstalled(SimHook::kHotKey));
  EXPECT_TRUE(SimInstalled(SimHook::kLockup));
  Install();
  EXPECT_EQ(SimInstallCount(SimHook::kInput), 2u);
  EXPECT_EQ(SimInstallCount(SimHook::kLockup), 1u);

  // A release without the hot-key flag leaves the hot-key hook, as the caller asked.
  UnLoadHookProc(hab_, 0, 0);
  EXPECT_TRUE(SimInstalled(SimHook::kHotKey));
}

TEST_F(HookTest, AnyHookThatCannotBeInstalledIsAFailure) {
  for (SimHook failing : {SimHook::kStart, SimHook::kInput, SimHook::kHotKey, SimHook::kLockup}) {
    SCOPED_TRACE(static_cast<int>(failing));
    UnLoadHookProc(hab_, 1, 1);
    SimReset();
    SimFailInstall(failing, true);
    EXPECT_EQ(LoadHookProc(hab_, main_, object_, 1), 0u);
    EXPECT_FALSE(SimInstalled(SimHook::kInput)) << "nothing half-installed stays";
    EXPECT_FALSE(SimInstalled(SimHook::kHotKey));
    SimFailInstall(failing, false);
    EXPECT_EQ(LoadHookProc(hab_, main_, object_, 1), 1u);
  }
  // Without the hot-key flag a refusing hot-key hook does not matter.
  UnLoadHookProc(hab_, 1, 1);
  SimFailInstall(SimHook::kHotKey, true);
  EXPECT_EQ(LoadHookProc(hab_, main_, object_, 0), 1u);
}

TEST_F(HookTest, UnknownBackendIsAFailure) {
  setenv("ORTHOVIGIL_HOOK", "nonesuch", 1);
  EXPECT_EQ(LoadHookProc(hab_, main_, object_, 1), 0u);
}

// ---- the lock -------------------------------------------------------------------------------

TEST_F(HookTest, NothingTypedAtALockedDesktopIsForwarded) {
  Install();
  EXPECT_EQ(QueryHwndLockup(), 0u);
  SimSetLocked(true);
  EXPECT_NE(QueryHwndLockup(), 0u);
  EXPECT_TRUE(QueryDesktopLocked());
  g_isHotkeyAsked.clear();
  ASSERT_TRUE(SimType("secret"));
  ASSERT_TRUE(SimPress('p', KMOD_CTRL | KMOD_ALT));
  SimClick(1);
  auto all = Drain();
  ASSERT_EQ(Only(all, UM_LOCKCHANGED).size(), 1u) << "the lock is told to the object window";
  EXPECT_EQ(Only(all, UM_LOCKCHANGED)[0].mp1, 1u);
  EXPECT_TRUE(Only(all, UM_KEYSTROKE).empty());
  EXPECT_TRUE(Only(all, UM_BUTTONCLICK).empty());
  EXPECT_TRUE(Only(all, UM_HOTKEY).empty());
  EXPECT_TRUE(g_isHotkeyAsked.empty());
  EXPECT_EQ(SimWindowText(editor_), "") << "the keys went to the lock screen";
  // Even a direct call of the input hook forwards nothing while locked.
  QMSG q = Record(WM_CHAR, 0x1E010005, 0x61);
  OrthovigilHookProc(hab_, &q, PM_REMOVE);
  EXPECT_TRUE(Only(Drain(), UM_KEYSTROKE).empty());

  SimSetLocked(false);
  EXPECT_FALSE(QueryDesktopLocked());
  EXPECT_EQ(QueryHwndLockup(), 0u) << "the unlock clears the marker";
  const auto unlocked = Only(Drain(), UM_LOCKCHANGED);
  ASSERT_EQ(unlocked.size(), 1u);
  EXPECT_EQ(unlocked[0].mp1, 0u);
  ASSERT_TRUE(SimType("ok"));
  EXPECT_EQ(Only(Drain(), UM_KEYSTROKE).size(), 2u);
  EXPECT_EQ(SimWindowText(editor_), "ok");
}

// ---- playback -------------------------------------------------------------------------------

TEST_F(HookTest, ThreeRecordsArePlayedAsZeroZeroOneTwoThenTheHookReleasesItself) {
  Install();
  const QMSG records[3] = {QMSG{}, CharDown('a', 0x1E), CharUp('a', 0x1E)};
  UpdateQmsg(records, 3, 0);
  SetPlaybackTarget(editor_);
  ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  ASSERT_TRUE(WaitFor(UM_PLAYBACKDONE));
  const auto played = SimPlayedRecords();
  ASSERT_EQ(played.size(), 4u);
  EXPECT_EQ(played[0].msg, 0u);
  EXPECT_EQ(played[1].msg, 0u);
  EXPECT_EQ(played[2].mp1, records[1].mp1);
  EXPECT_EQ(played[3].mp1, records[2].mp1);
  EXPECT_EQ(SimWindowText(editor_), "a");
  EXPECT_FALSE(SimInstalled(SimHook::kPlayback)) << "released itself";
  EXPECT_EQ(SimInstallCount(SimHook::kPlayback), 1u);
}

TEST_F(HookTest, PlaybackReplacesAWordInTheFocusedWindow) {
  Install();
  ASSERT_TRUE(SimType("hello wrold "));
  std::vector<QMSG> q{QMSG{}};
  for (ULONG k = 0; k < 6; ++k) {  // slow Backspace: down at k+1, up at k+2
    q.push_back(BackspaceDown(k + 1));
    q.push_back(BackspaceUp(k + 2));
  }
  q.push_back(ShiftDown());
  q.push_back(CharDown('W', 0x11));
  q.push_back(CharUp('W', 0x11));
  q.push_back(ShiftUp());
  for (char c : std::string("orld")) {
    const UCHAR scan = c == 'o' ? 0x18 : c == 'r' ? 0x13 : c == 'l' ? 0x26 : 0x20;
    q.push_back(CharDown(c, scan));
    q.push_back(CharUp(c, scan));
  }
  UnLoadHookProc(hab_, 0, 1);  // as the checker does before a playback
  UpdateQmsg(q.data(), static_cast<ULONG>(q.size()), 0);
  ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  ASSERT_TRUE(WaitFor(UM_PLAYBACKDONE));
  EXPECT_EQ(SimWindowText(editor_), "hello World");
  EXPECT_EQ(SimPlayedRecords().size(), q.size() + 1);
}

TEST_F(HookTest, RecordTimesAreWaitedFor) {
  Install();
  const QMSG records[4] = {QMSG{}, CharDown('x', 0x2D, 0), CharUp('x', 0x2D, 0),
                           CharDown('y', 0x15, 60)};
  UpdateQmsg(records, 4, 0);
  SetPlaybackTarget(editor_);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  ASSERT_TRUE(WaitFor(UM_PLAYBACKDONE));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(60)) << "the last record waits its 60 ms";
  EXPECT_EQ(SimWindowText(editor_), "xy");
}

TEST_F(HookTest, AnOverlongQueueIsCutAtTwoHundredRecords) {
  Install();
  std::vector<QMSG> q(250, CharDown('z', 0x2C));
  q[0] = QMSG{};
  UpdateQmsg(q.data(), static_cast<ULONG>(q.size()), 0);
  SetPlaybackTarget(editor_);
  ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  ASSERT_TRUE(WaitFor(UM_PLAYBACKDONE));
  EXPECT_EQ(SimPlayedRecords().size(), 201u);
  EXPECT_EQ(SimWindowText(editor_), std::string(199, 'z'));
}

// The playback types only into its target while it has the focus: another window focused
// gets nothing, and the end says why.
TEST_F(HookTest, PlaybackTypesOnlyIntoItsFocusedTarget) {
  Install();
  const HWND other = SimCreateWindow({"term", 77, "Shell", "Term", 0});
  ASSERT_TRUE(SimSetFocus(other));
  const QMSG records[3] = {QMSG{}, CharDown('a', 0x1E), CharUp('a', 0x1E)};
  UpdateQmsg(records, 3, 0);
  SetPlaybackTarget(editor_);
  ASSERT_EQ(LoadMsgInputHook(hab_), 1u);
  std::vector<QMSG> taken;
  ASSERT_TRUE(WaitFor(UM_PLAYBACKDONE, &taken));
  const auto done = Only(taken, UM_PLAYBACKDONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].mp1, PLAYBACK_NOFOCUS);
  EXPECT_EQ(SimWindowText(other), "");
  EXPECT_EQ(SimWindowText(editor_), "");
  EXPECT_FALSE(SimInstalled(SimHook::kPlayback)) << "released itself";
}

TEST_F(HookTest, PlaybackNeedsARunningBackend) {
  const QMSG records[1] = {QMSG{}};
  UpdateQmsg(records, 1, 0);
  EXPECT_EQ(LoadMsgInputHook(hab_), 0u);
}

// ---- registry and keyboard ------------------------------------------------------------------

TEST_F(HookTest, RegistryAnswersForDesktopWindows) {
  const HWND pw = SimCreateWindow({"pinentry.bin", 9, "Password – Café", "#6", ES_UNREADABLE});
  DesktopWindowInfo info;
  ASSERT_TRUE(QueryDesktopWindow(pw, &info));
  EXPECT_EQ(info.pid, 9u);
  EXPECT_STREQ(info.exeName, "pinentry.bin") << "the backend's name, as given";
  EXPECT_STREQ(info.className, "#6");
  EXPECT_EQ(info.style & ES_UNREADABLE, ES_UNREADABLE);
  // The title in code page 850: the dash is not in it, é is 0x82.
  EXPECT_STREQ(info.title, "Password ? Caf\x82");
  SetHookCodePage(437);
  ASSERT_TRUE(QueryDesktopWindow(pw, &info));
  EXPECT_STREQ(info.title, "Password ? Caf\x82");
  SetHookCodePage(850);

  ASSERT_TRUE(SimSetTitle(pw, "Other"));
  ASSERT_TRUE(QueryDesktopWindow(pw, &info));
  EXPECT_STREQ(info.title, "Other");
  EXPECT_GE(pw, kFirstDesktopHandle);
  EXPECT_LE(pw, kLastDesktopHandle);

  ASSERT_TRUE(SimDestroyWindow(pw));
  EXPECT_FALSE(QueryDesktopWindow(pw, &info));
  EXPECT_EQ(info.pid, 0u);
  EXPECT_FALSE(QueryDesktopWindow(0, &info));
}

TEST_F(HookTest, FocusAndKeyboardQueriesNeedTheBackend) {
  char32_t c = 0;
  EXPECT_FALSE(QueryDesktopKeyChar(0x1E, 0, &c));
  EXPECT_EQ(QueryDesktopFocus(), 0u);
  Install();
  struct Case {
    UCHAR scan;
    int level;
    char32_t expected;
  } cases[] = {{0x1E, 0, U'a'}, {0x1E, 1, U'A'}, {0x02, 1, U'!'}, {0x28, 1, U'"'},
               {0x39, 0, U' '}, {0x0F, 0, U'\t'}, {0x3B, 0, 0}};
  for (const Case& k : cases) {
    ASSERT_TRUE(QueryDesktopKeyChar(k.scan, k.level, &c));
    EXPECT_EQ(c, k.expected) << "scan " << int(k.scan) << " level " << k.level;
  }
  const HWND other = SimCreateWindow({"b", 2, "B", "B", 0});
  EXPECT_EQ(QueryDesktopFocus(), editor_);
  EXPECT_TRUE(SetDesktopFocus(other));
  EXPECT_EQ(QueryDesktopFocus(), other);
  EXPECT_FALSE(SetDesktopFocus(0xD7777777));
}

// ---- the simulated desktop's text buffers -----------------------------------------------------

TEST_F(HookTest, WindowTextAppliesEditingKeys) {
  struct Step {
    const char* typed;     // text to type, or null
    ULONG keysym;          // else this key
    const char* expected;  // text afterwards
    ULONG cursor;
  } steps[] = {
      {"abc", 0, "abc", 3},           {nullptr, XK_Left, "abc", 2},
      {nullptr, XK_Left, "abc", 1},   {nullptr, XK_BackSpace, "bc", 0},
      {nullptr, XK_BackSpace, "bc", 0}, {nullptr, XK_Delete, "c", 0},
      {"X", 0, "Xc", 1},              {nullptr, XK_End, "Xc", 2},
      {nullptr, XK_Delete, "Xc", 2},  {nullptr, XK_Home, "Xc", 0},
      {nullptr, XK_Right, "Xc", 1},   {"\n\t!", 0, "X\n\t!c", 4},
      {"é", 0, "X\n\t!éc", 5},
  };
  for (const Step& s : steps) {
    if (s.typed) {
      ASSERT_TRUE(SimType(s.typed));
    } else {
      ASSERT_TRUE(SimPress(s.keysym));
    }
    EXPECT_EQ(SimWindowText(editor_), s.expected);
    EXPECT_EQ(SimWindowCursor(editor_), s.cursor);
  }
  EXPECT_FALSE(SimType("\xff")) << "invalid UTF-8 types nothing";
  ASSERT_TRUE(SimPress('s', KMOD_CTRL));
  EXPECT_EQ(SimWindowText(editor_), "X\n\t!éc") << "a shortcut types nothing";
}

}  // namespace
