// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's and the match dialog's decisions, fed plain values.
#include <gtest/gtest.h>

#include "main/core/windowrules.h"

namespace orthovig {
namespace {

// HasLogOption looks only from argv[1] on and matches the whole option in any letter case, so
// "/logs" and a bare "log" are both rejected.
TEST(WindowRules, LogOptionInAnyCaseAfterTheProgramName) {
  const char* plain[] = {"orthovig", "/log"};
  const char* caps[] = {"orthovig", "/LOG"};
  const char* mixed[] = {"orthovig", "-x", "/Log"};
  const char* none[] = {"/log"};  // the program name itself is not an option
  const char* other[] = {"orthovig", "/logs", "log"};
  EXPECT_TRUE(HasLogOption(2, plain));
  EXPECT_TRUE(HasLogOption(2, caps));
  EXPECT_TRUE(HasLogOption(3, mixed));
  EXPECT_FALSE(HasLogOption(1, none));
  EXPECT_FALSE(HasLogOption(3, other));
}

// The word is cut to 49 characters before the suffix is added: a 60-letter word comes back as 49
// letters plus " added to dictionary".
TEST(WindowRules, AddStatusTexts) {
  EXPECT_EQ(AddedStatusText("hvae", true), "hvae added to dictionary");
  EXPECT_EQ(AddedStatusText("hvae", false), "hvae not added to dictionary");
  const std::string longWord(60, 'x');
  EXPECT_EQ(AddedStatusText(longWord, true), std::string(49, 'x') + " added to dictionary");
}

// Colours 1 to 14 step up by one and 15 wraps to 1; 0, which is outside the cycle, also goes to 1.
TEST(WindowRules, BackgroundCycleWrapsFrom15To1) {
  EXPECT_EQ(NextBackgroundColor(1), 2);
  EXPECT_EQ(NextBackgroundColor(14), 15);
  EXPECT_EQ(NextBackgroundColor(15), 1);
  EXPECT_EQ(NextBackgroundColor(0), 1);
}

// A flag of 1 selects the ON text and 0 the OFF text.
TEST(WindowRules, MenuTexts) {
  EXPECT_STREQ(AbbreviationsMenuText(1), "Abbreviations ON!");
  EXPECT_STREQ(AbbreviationsMenuText(0), "Abbreviations OFF!");
  EXPECT_STREQ(HotkeysMenuText(1), "Hotkeys ON!");
  EXPECT_STREQ(HotkeysMenuText(0), "Hotkeys OFF!");
}

// Packs a character message's first parameter: flags in the low 16 bits, a count of 1 in bits 16
// to 23 and the scan code in the top byte.
ULONG Chord(ULONG scan, ULONG flags) { return (scan << 24) | (1u << 16) | flags; }

// The cases show that table entry 0 drives Switch To and entry 1 drives Switch Back, each matched
// on scan code and its table flags. Switch Back still accepts the key with Ctrl added, but rejects
// a release (0x40 set) and a Ctrl+Shift chord.
TEST(WindowRules, SwitchBackAndSwitchToChords) {
  Settings s;
  s.Record.fHotKeys = 1;
  s.HotKeysOn = 1;
  s.HotKeyTable[0] = {0x19, 0x20};  // Ctrl+Alt+P
  s.HotKeyTable[1] = {0x26, 0x20};  // Ctrl+Alt+L
  // One key message and the verdicts expected from the two checks.
  struct Case {
    ULONG mp1;
    bool back;
    bool to;
  } cases[] = {
      {Chord(0x26, 0x0030 | 0x0004), true, false},  // Ctrl+Alt+L
      {Chord(0x26, 0x0020), true, false},           // Alt+L: Ctrl is not tested
      {Chord(0x26, 0x0070), false, false},          // its release
      {Chord(0x26, 0x0018), false, false},          // Ctrl+Shift+L: wrong modifier
      {Chord(0x19, 0x0030), false, true},           // Ctrl+Alt+P
      {Chord(0x19, 0x0008), false, false},          // Ctrl+Shift+P
  };
  for (const Case& c : cases) {
    // The message parameter is printed in hex so that a failure names the chord.
    EXPECT_EQ(IsSwitchBackKey(s, c.mp1), c.back) << std::hex << c.mp1;
    EXPECT_EQ(IsSwitchToChord(s, c.mp1), c.to) << std::hex << c.mp1;
  }
  s.HotKeysOn = 0;  // "Hotkeys OFF!": Switch To does nothing, Switch Back still works
  EXPECT_FALSE(IsSwitchToChord(s, Chord(0x19, 0x30)));
  EXPECT_TRUE(IsSwitchBackKey(s, Chord(0x26, 0x30)));
  // Switch Back depends on Record.fHotKeys alone: clearing it stops the chord even though it
  // worked with HotKeysOn at 0.
  s.Record.fHotKeys = 0;
  EXPECT_FALSE(IsSwitchBackKey(s, Chord(0x26, 0x30)));
  s.Record.fHotKeys = 1;
  s.HotKeysOn = 1;
  s.HotKeyTable[0].usScanCode = 0;  // unbound: never matches, not even scan code 0
  s.HotKeyTable[1].usScanCode = 0;
  // A scan code of 0 in the table marks an unbound entry, so a message whose scan code is also 0
  // must still not match.
  EXPECT_FALSE(IsSwitchToChord(s, Chord(0, 0x30)));
  EXPECT_FALSE(IsSwitchBackKey(s, Chord(0, 0x30)));
}

TEST(WindowRules, OpeningExactness) {
  // Values below 50 become 75, 50 to 99 pass through unchanged, and anything above 99 is clamped
  // to 99.
  EXPECT_EQ(OpeningExactness(0), 75);
  EXPECT_EQ(OpeningExactness(49), 75);
  EXPECT_EQ(OpeningExactness(50), 50);
  EXPECT_EQ(OpeningExactness(99), 99);
  EXPECT_EQ(OpeningExactness(250), 99);
}

// Insert returns the position the word lands at. Trace: ten goes to 0; thirty-a goes to 0 ahead of
// ten; twenty goes to 1, between 30 and 10; thirty-b goes to 1, after the equal score of thirty-a
// rather than before it.
TEST(WindowRules, MatchesAreOrderedByScoreWithTiesInArrivalOrder) {
  MatchList list;
  EXPECT_EQ(list.Insert("ten", 10), 0);
  EXPECT_EQ(list.Insert("thirty-a", 30), 0);
  EXPECT_EQ(list.Insert("twenty", 20), 1);
  EXPECT_EQ(list.Insert("thirty-b", 30), 1);
  ASSERT_EQ(list.Count(), 4);
  const char* expected[] = {"thirty-a", "thirty-b", "twenty", "ten"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Word(i), expected[i]) << i;
  EXPECT_EQ(list.Score(3), 10);
  // MatchInsertIndex works on a bare list of scores: an empty list gives 0, and -2 goes after -1
  // because the comparison is signed.
  EXPECT_EQ(MatchInsertIndex({}, 5), 0);
  EXPECT_EQ(MatchInsertIndex({-1}, -2), 1);  // scores are signed
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Only the first letter's capital is carried over: "TEH" gives "The", not "THE". An empty typed
// word or a candidate that does not begin with a letter leaves the candidate unchanged.
TEST(WindowRules, ReplacementTakesTheCapitalOfTheMatchedWord) {
  EXPECT_EQ(ReplacementFor("Teh", "the", 850), "The");
  EXPECT_EQ(ReplacementFor("teh", "the", 850), "the");
  EXPECT_EQ(ReplacementFor("TEH", "the", 850), "The");
  EXPECT_EQ(ReplacementFor("", "the", 850), "the");
  EXPECT_EQ(ReplacementFor("Teh", "'tis", 850), "'tis");
  // code page 850: 0x90 is E acute (upper), 0x82 e acute (lower)
  EXPECT_EQ(ReplacementFor("\x90t", "\x82t\x82", 850), "\x90t\x82");
  // The result is limited to 48 characters: a 60-letter candidate comes back as "A" followed by 47
  // letters.
  EXPECT_EQ(ReplacementFor("Xy", std::string(60, 'a'), 850), "A" + std::string(47, 'a'));
}

}  // namespace
}  // namespace orthovig
