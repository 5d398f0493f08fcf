// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys: which chords are hot keys, "Switch to Orthovigil" and "Switch Back".
#include <gtest/gtest.h>

#include "main/check/hotkeys.h"
#include "platform/keys.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;
using platform::KC_ALT;
using platform::KC_CHAR;
using platform::KC_CTRL;
using platform::KC_KEYUP;
using platform::KC_SCANCODE;
using platform::KC_SHIFT;

MPARAM Chord(USHORT flags, UCHAR scan) { return flags | (ULONG{1} << 16) | (ULONG{scan} << 24); }

TEST(HotKeys, WhichChordsAreHotKeys) {
  Settings s;
  DefaultSettings(s);
  struct Case {
    const char* name;
    HotKey table0, table1;
    USHORT flags;
    UCHAR scan;
    int expected;
  } cases[] = {
      {"Ctrl+Alt+P", {0x19, KC_ALT}, {0x26, KC_ALT}, KC_CTRL | KC_ALT | KC_SCANCODE, 0x19, 1},
      {"Ctrl+Alt+L", {0x19, KC_ALT}, {0x26, KC_ALT}, KC_CTRL | KC_ALT, 0x26, 1},
      {"its release", {0x19, KC_ALT}, {0x26, KC_ALT}, KC_CTRL | KC_ALT | KC_KEYUP, 0x19, 1},
      {"Ctrl+Shift+P with Alt chords", {0x19, KC_ALT}, {0x26, KC_ALT}, KC_CTRL | KC_SHIFT, 0x19,
       0},
      {"Ctrl+Alt+Q", {0x19, KC_ALT}, {0x26, KC_ALT}, KC_CTRL | KC_ALT, 0x10, 0},
      {"Shift chord", {0x19, KC_SHIFT}, {0x26, KC_ALT}, KC_CTRL | KC_SHIFT, 0x19, 1},
      {"Alt no longer the chord", {0x19, KC_SHIFT}, {0x26, KC_SHIFT}, KC_CTRL | KC_ALT, 0x19, 0},
      {"unbound never matches", {0, KC_ALT}, {0, KC_ALT}, KC_CTRL | KC_ALT, 0x00, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.HotKeyTable[0] = c.table0;
    s.HotKeyTable[1] = c.table1;
    std::vector<std::string> lines;
    EXPECT_EQ(IsHotkey(s, Chord(c.flags, c.scan), [&](const char* l) { lines.push_back(l); }),
              c.expected);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "short 1  " + std::to_string(c.flags) + " \n");
    if (c.scan) {
      EXPECT_EQ(lines[1], std::string("Char 4   ") + static_cast<char>(c.scan) + " \n");
    }
  }
  s.HotKeysOn = 0;
  s.HotKeyTable[0] = {0x19, KC_ALT};
  EXPECT_EQ(IsHotkey(s, Chord(KC_CTRL | KC_ALT, 0x19), [](const char*) {}), 1)
      << "taken even when the hot keys are switched off";
}

TEST(HotKeys, SwitchBackInTheMainWindow) {
  Settings s;
  DefaultSettings(s);
  EXPECT_EQ(IsSwitchBack(s, Chord(KC_CTRL | KC_ALT | KC_CHAR, 0x26)), 1);
  EXPECT_EQ(IsSwitchBack(s, Chord(KC_ALT, 0x26)), 1) << "Alt+L there too: Ctrl is not tested";
  EXPECT_EQ(IsSwitchBack(s, Chord(KC_ALT | KC_KEYUP, 0x26)), 0);
  EXPECT_EQ(IsSwitchBack(s, Chord(KC_CTRL, 0x26)), 0);
  EXPECT_EQ(IsSwitchBack(s, Chord(KC_ALT, 0x19)), 0);
  s.Record.fHotKeys = 0;
  EXPECT_EQ(IsSwitchBack(s, Chord(KC_ALT, 0x26)), 0);
}

TEST(HotKeys, SwitchToOrthovigil) {
  Harness h;
  ULONG mainActive = 0;
  int raised = 0;
  int restored = 0;
  SWP where{};
  HotkeyWindow window;
  window.mainActive = &mainActive;
  window.raiseAndFocusWordField = [&] { ++raised; };
  window.restoreAndActivate = [&](const SWP& pos) {
    ++restored;
    where = pos;
  };
  const SWP restoredPos{0, 100, 200, 30, 40, 0, 0, 0, 0};
  const MPARAM released = Chord(KC_CTRL | KC_ALT | KC_KEYUP, 0x19);

  // Function 1's chord, or the hot keys switched off: nothing happens.
  EXPECT_EQ(CheckForHotkey(h.checker, Chord(KC_CTRL | KC_ALT | KC_KEYUP, 0x26), 0xD0000005,
                           h.main, 0, restoredPos, window),
            0);
  h.settings.HotKeysOn = 0;
  EXPECT_EQ(CheckForHotkey(h.checker, released, 0xD0000005, h.main, 0, restoredPos, window), 0);
  EXPECT_EQ(mainActive, 0u);
  h.settings.HotKeysOn = 1;

  // One waiting notification is dropped, the next stays.
  platform::WinPostMsg(h.main, UM_KEYPROCESSED, 0, 0);
  platform::WinPostMsg(h.main, UM_MISSPELLED, 0, 0);
  EXPECT_EQ(CheckForHotkey(h.checker, released, 0xD0000005, h.main, 0, restoredPos, window), 1);
  EXPECT_EQ(mainActive, 1u);
  EXPECT_EQ(h.checker.TargetWindow.load(), 0xD0000005u);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(restored, 0);
  QMSG q;
  ASSERT_TRUE(platform::WinPeekMsg(h.hab, &q, 0, 0, 0, platform::PM_REMOVE));
  EXPECT_EQ(q.msg, UM_MISSPELLED);
  EXPECT_FALSE(platform::WinPeekMsg(h.hab, &q, 0, 0, 0, platform::PM_REMOVE));

  EXPECT_EQ(CheckForHotkey(h.checker, released, 0xD0000006, h.main, 1, restoredPos, window), 1);
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(where.x, 40);
  EXPECT_EQ(where.y, 30);
}

}  // namespace
