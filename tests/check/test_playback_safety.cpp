// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps a replacement from typing where it must not, on the checker's side: the
// status line after a playback the hook did not (fully) play, the keyboard table's extra
// characters (AltGr levels, spare key codes) and its refresh when the layout changes, a lock
// forgetting the word, and the main window woken by a key only when a report waits for one.
// Simulated desktop.
#include <gtest/gtest.h>

#include <cstring>

#include "hook/sim/simdesktop.h"
#include "main/check/replace.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;
using namespace vighook::sim;

// Keys a and q, with '@' on q at the AltGr level (as on a German keyboard).
bool AltGrKeyboard(UCHAR scan, int level, char32_t* u) {
  switch (scan) {
    case 0x1E: *u = level == 0 ? U'a' : level == 1 ? U'A' : 0; break;
    case 0x10: *u = level == 0 ? U'q' : level == 1 ? U'Q' : level == 2 ? U'@' : 0; break;
    default: *u = 0;
  }
  return true;
}

class PlaybackSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimReset();
    editor_ = SimCreateWindow({"editor", 4242, "Notes - Editor", "EditorFrame", 0});
  }
  void TearDown() override { h_.Stop(); }

  // Types text, waits until the checking thread has handled each of its keys, and takes
  // what it posted meanwhile (posted before the count goes up, so in the queue by then).
  void Type(const std::string& text) {
    const ULONG before = h_.checker.keysProcessed.load();
    ASSERT_TRUE(SimType(text));
    ASSERT_TRUE(h_.PumpUntil([&] { return h_.checker.keysProcessed.load() >= before + text.size(); }));
    QMSG q;
    ASSERT_TRUE(h_.PumpUntil(
        [&] { return !platform::WinPeekMsg(h_.hab, &q, 0, 0, 0, platform::PM_NOREMOVE); }));
  }

  Harness h_;
  HWND editor_ = 0;
};

TEST_F(PlaybackSafetyTest, ExtraCharactersAreBeyondTheDesignedTable) {
  ASSERT_EQ(BuildKeyboardTableFrom(h_.checker, AltGrKeyboard,
                                   [](char32_t u) { return u == U'\u00E9'; }),
            0);
  const KeyboardTable& t = h_.checker.keyboardTable;
  const KeyboardEntry* at = FindKey(t, '@');
  ASSERT_NE(at, nullptr) << "AltGr level";
  EXPECT_EQ(at->scanCode, 0x10);
  const KeyboardEntry* e = FindKey(t, 0x82);  // e-acute of code page 850: no key has it
  ASSERT_NE(e, nullptr) << "typed through a spare key code";
  EXPECT_EQ(e->scanCode, 0);
  EXPECT_EQ(FindKey(t, 0x84), nullptr) << "a-umlaut: the desktop cannot type it";
  for (int i = 0; i <= t.last; ++i)
    EXPECT_TRUE(t.entries[i].character != '@' && t.entries[i].character != 0x82)
        << "the hot-key page sees only the keys' levels 0 and 1";
  EXPECT_EQ(t.serial, 0u) << "a table not made from the desktop is never refreshed";

  // A queue with them: the extra characters are typed by character, without Shift.
  PlaybackQueue q;
  ASSERT_EQ(BuildPlayback(t, 1, "a@\x82", true, q, nullptr), PlayResult::kPlayed);
  EXPECT_EQ(q.count, 1u + 2 + 6);
}

TEST_F(PlaybackSafetyTest, TableOfTheDesktopIsBuiltAgainWhenTheLayoutChanged) {
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  EXPECT_NE(h_.checker.keyboardTable.serial, 0u);
  const int last = h_.checker.keyboardTable.last;
  h_.checker.keyboardTable.last = -1;  // as if the layout had typed nothing before
  h_.checker.keyboardTable.serial += 1;
  Type("hello wrold ");
  const ULONG done = h_.checker.playbacksDone.load();
  EXPECT_EQ(PlayWord(h_.checker, "world"), PlayResult::kPlayed);
  EXPECT_EQ(h_.checker.keyboardTable.last, last) << "built again from the desktop";
  EXPECT_TRUE(h_.PumpUntil([&] { return h_.checker.playbacksDone.load() > done; }));
}

// The target window closed before its replacement was typed: nothing is typed anywhere, and
// the status line says why.
TEST_F(PlaybackSafetyTest, WindowGoneBeforeThePlaybackTypesNothing) {
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  Type("hello wrold ");
  const HWND other = SimCreateWindow({"term", 77, "Shell", "Term", 0});
  ASSERT_TRUE(SimDestroyWindow(editor_));
  ASSERT_TRUE(SimSetFocus(other));
  const ULONG done = h_.checker.playbacksDone.load();
  EXPECT_EQ(PlayWord(h_.checker, "world"), PlayResult::kPlayed);
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.checker.playbacksDone.load() > done; }));
  EXPECT_EQ(SimWindowText(other), "");
  EXPECT_EQ(h_.StatusText(), PlaybackEndText(vighook::PLAYBACK_NOFOCUS));
  EXPECT_TRUE(SimInstalled(SimHook::kInput)) << "the hooks are back";
  for (ULONG reason : {vighook::PLAYBACK_KEYSHELD, vighook::PLAYBACK_FOCUSMOVED})
    EXPECT_STRNE(PlaybackEndText(reason), "");
  EXPECT_STREQ(PlaybackEndText(vighook::PLAYBACK_DONE), "");
}

// With notifyEveryKey false (the program's setting) the main window hears of a key that
// reports nothing only when it is the first after a report.
TEST_F(PlaybackSafetyTest, MainWindowWokenOnlyWhenAReportWaitsForAKey) {
  h_.checker.setup.notifyEveryKey = false;
  ASSERT_TRUE(h_.Start());
  Type("hello world ");
  EXPECT_EQ(h_.Count(UM_KEYPROCESSED), 0u);
  Type("wrold ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u);
  Type("the cow ");
  EXPECT_EQ(h_.Count(UM_KEYPROCESSED), 1u) << "one, for the key after the report";
  EXPECT_EQ(h_.checker.keysProcessed.load(), 26u);
}

}  // namespace
