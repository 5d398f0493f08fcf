// SPDX-License-Identifier: GPL-3.0-or-later
// Word replacement: the keyboard table from the desktop's keyboard map (and its three
// failures), and the playback queue (records, Shift, timing, limits).
#include <gtest/gtest.h>

#include <cstring>

#include "hook/sim/simdesktop.h"
#include "main/check/replace.h"
#include "platform/keys.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;

ULONG Scan(const QMSG& q) { return (q.mp1 >> 24) & 0xFF; }
bool Up(const QMSG& q) { return (q.mp1 & platform::KC_KEYUP) != 0; }

// A keyboard of a few keys: a, w, o, 1/!, 2/@, space, and e-acute on scan 0x1A.
bool SmallKeyboard(UCHAR scan, int level, char32_t* u) {
  switch (scan) {
    case 0x1E: *u = level ? U'A' : U'a'; break;
    case 0x11: *u = level ? U'W' : U'w'; break;
    case 0x18: *u = level ? U'O' : U'o'; break;
    case 0x02: *u = level ? U'!' : U'1'; break;
    case 0x03: *u = level ? U'@' : U'2'; break;
    case 0x39: *u = U' '; break;
    case 0x1A: *u = level ? U'\u00C9' : U'\u00E9'; break;
    case 0x1C: *u = U'\r'; break;
    default: *u = 0;
  }
  return true;
}

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BuildKeyboardTableFrom(h_.checker, SmallKeyboard), 0); }
  const KeyboardTable& Table() { return h_.checker.keyboardTable; }
  Harness h_;
};

TEST_F(ReplaceTest, KeyboardTableHoldsWhatEachKeyTypes) {
  const KeyboardEntry* a = FindKey(Table(), 'a');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->scanCode, 0x1E);
  EXPECT_EQ(a->shift, 0u);
  EXPECT_EQ(FindKey(Table(), 'A'), a) << "capitals through their small letter";
  for (int i = 0; i <= Table().last; ++i)
    EXPECT_FALSE(Table().entries[i].character >= 'A' && Table().entries[i].character <= 'Z');
  const KeyboardEntry* bang = FindKey(Table(), '!');
  ASSERT_NE(bang, nullptr);
  EXPECT_EQ(bang->scanCode, 0x02);
  EXPECT_EQ(bang->shift, kShiftFlag);
  EXPECT_EQ(FindKey(Table(), '1')->shift, 0u);
  EXPECT_EQ(FindKey(Table(), ' ')->scanCode, 0x39);
  const KeyboardEntry* e = FindKey(Table(), 0x82);  // e-acute in code page 850
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->scanCode, 0x1A);
  EXPECT_NE(FindKey(Table(), 0x90), nullptr) << "capital E-acute is a word character with Shift";
  EXPECT_EQ(FindKey(Table(), '\r'), nullptr) << "Enter types no text of a word";
  EXPECT_EQ(h_.trace.front(), "codepage is 850 \n");

  h_.checker.setup.codePage = platform::CP_437;
  ASSERT_EQ(BuildKeyboardTableFrom(h_.checker, SmallKeyboard), 0);
  EXPECT_EQ(FindKey(Table(), 0x82)->scanCode, 0x1A) << "e-acute is 0x82 in 437 too";
}

TEST_F(ReplaceTest, KeyboardTableFailures) {
  EXPECT_EQ(BuildKeyboardTableFrom(h_.checker, [](UCHAR, int, char32_t*) { return false; }),
            kKeyboardNotOpened);
  EXPECT_EQ(BuildKeyboardTableFrom(h_.checker,
                                   [](UCHAR scan, int, char32_t* u) {
                                     *u = 'x';
                                     return scan != 50;
                                   }),
            kKeyboardNoTranslation);
  h_.checker.setup.codePage = 1252;
  EXPECT_EQ(BuildKeyboardTableFrom(h_.checker, SmallKeyboard), kKeyboardNoCodePage);
  EXPECT_STREQ(KeyboardTableErrorText(1), "Unable to open keyboard");
  EXPECT_STREQ(KeyboardTableErrorText(2), "DosDevIOCTL error getting codepage");
  EXPECT_STREQ(KeyboardTableErrorText(3), "DosDevIOCTL error getting scancode");
}

TEST_F(ReplaceTest, KeyboardTableOfTheDesktop) {
  // The simulated desktop has a US keyboard.
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  EXPECT_EQ(FindKey(Table(), 'p')->scanCode, 0x19);
  EXPECT_EQ(FindKey(Table(), '"')->shift, kShiftFlag);
  EXPECT_EQ(FindKey(Table(), '\'')->shift, 0u);
  EXPECT_EQ(FindKey(Table(), '\t')->scanCode, 0x0F);
  EXPECT_LE(Table().last + 1, 196);
}

TEST_F(ReplaceTest, FiveLetterWordAndSpaceReplacedByFourLetters) {
  PlaybackQueue q;
  UCHAR missing = 0;
  ASSERT_EQ(BuildPlayback(Table(), 1 + 5, "wow", false, q, &missing), PlayResult::kPlayed);
  ASSERT_EQ(BuildPlayback(Table(), 1 + 5, "woow", false, q, &missing), PlayResult::kPlayed);
  ASSERT_EQ(q.count, 21u);
  const QMSG zero{};
  EXPECT_EQ(std::memcmp(&q.records[0], &zero, sizeof zero), 0) << "record 0 is all zero";
  for (ULONG k = 0; k < 6; ++k) {
    const QMSG& down = q.records[1 + 2 * k];
    const QMSG& up = q.records[2 + 2 * k];
    EXPECT_EQ(down.mp1, 0x0E011004u);
    EXPECT_EQ(up.mp1, 0x0E011144u);
    EXPECT_EQ(down.time, k + 1) << "slow Backspace timing";
    EXPECT_EQ(up.time, k + 2);
  }
  // w: scan 0x11 put into the character templates.
  EXPECT_EQ(q.records[13].mp1, 0x11010004u);
  EXPECT_EQ(q.records[13].mp2, 0x00001177u);
  EXPECT_EQ(q.records[14].mp1, 0x11010144u);
  EXPECT_EQ(q.records[14].mp2, 0x00401177u);
  EXPECT_EQ(q.records[14].hwnd, 0x0003FA08u) << "template fields kept";
  for (ULONG i = 13; i < 21; ++i) EXPECT_EQ(q.records[i].time, 0u);

  ASSERT_EQ(BuildPlayback(Table(), 6, "woow", true, q, &missing), PlayResult::kPlayed);
  for (ULONG i = 0; i < q.count; ++i) EXPECT_EQ(q.records[i].time, 0u) << "fast Backspace";
}

TEST_F(ReplaceTest, CapitalsAndShiftedPunctuationAreTypedWithShift) {
  PlaybackQueue q;
  UCHAR missing = 0;
  ASSERT_EQ(BuildPlayback(Table(), 1, "Wa!", true, q, &missing), PlayResult::kPlayed);
  ASSERT_EQ(q.count, 1u + 2 + 4 + 2 + 4);
  const ULONG expect[][2] = {{0x0E, 0}, {0x0E, 1}, {0x36, 0}, {0x11, 0}, {0x11, 1}, {0x36, 1},
                             {0x1E, 0}, {0x1E, 1}, {0x36, 0}, {0x02, 0}, {0x02, 1}, {0x36, 1}};
  for (ULONG i = 0; i < 12; ++i) {
    EXPECT_EQ(Scan(q.records[i + 1]), expect[i][0]) << i;
    EXPECT_EQ(Up(q.records[i + 1]), expect[i][1] != 0) << i;
  }
  EXPECT_EQ(q.records[4].mp2 & 0xFF, static_cast<ULONG>('W')) << "typed in its own case";
  EXPECT_EQ(q.records[10].mp2 & 0xFF, static_cast<ULONG>('!'));
}

TEST_F(ReplaceTest, LimitsOfTheQueue) {
  PlaybackQueue q;
  UCHAR missing = 0;
  EXPECT_EQ(BuildPlayback(Table(), 0, "wow", false, q, &missing), PlayResult::kPositionUnknown);
  EXPECT_EQ(BuildPlayback(Table(), -3, "wow", false, q, &missing), PlayResult::kPositionUnknown);
  // 99 pairs fill 199 records with record 0: one more key does not fit.
  ASSERT_EQ(BuildPlayback(Table(), 99, "", false, q, &missing), PlayResult::kPlayed);
  EXPECT_EQ(q.count, 199u);
  EXPECT_EQ(BuildPlayback(Table(), 99, "a", false, q, &missing), PlayResult::kTooLong);
  EXPECT_EQ(q.count, 0u) << "nothing is left to play";
  EXPECT_EQ(BuildPlayback(Table(), 100, "", false, q, &missing), PlayResult::kTooLong);
  ASSERT_EQ(BuildPlayback(Table(), 1, std::string(49, 'a').c_str(), false, q, &missing),
            PlayResult::kPlayed);
  EXPECT_EQ(q.count, 1u + 2 + 98);
  EXPECT_EQ(BuildPlayback(Table(), 1, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                          false, q, &missing),
            PlayResult::kTooLong);
  EXPECT_EQ(BuildPlayback(Table(), 1, "w?w", false, q, &missing), PlayResult::kKeyMissing);
  EXPECT_EQ(missing, '?');
}

}  // namespace
