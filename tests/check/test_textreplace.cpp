// SPDX-License-Identifier: GPL-3.0-or-later
// Replacement in the field itself: the plan without a bus (units of the toolkits, the word
// nearest the caret, where the caret goes), and the checker's choice between the field and
// keystrokes on the simulated desktop, with a field editor that stands in for the bus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hook/sim/simdesktop.h"
#include "main/check/replace.h"
#include "main/check/textreplace.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;
using namespace vighook::sim;

// This is the word-character test given to FindNearestWord. It accepts ASCII letters and any code
// point from 0xC0 up, so an accented letter such as U+00E9 belongs to a word, while digits, blanks
// and punctuation end it.
bool Letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0; }

TEST(TextReplacePlan, UnitsOfTheToolkits) {
  // Toolkit names match regardless of case; an unknown or empty name gives an empty result instead
  // of a unit kind.
  EXPECT_EQ(UnitsOfToolkit("gtk"), TextUnits::kCharacters);
  EXPECT_EQ(UnitsOfToolkit("GTK"), TextUnits::kCharacters);
  EXPECT_EQ(UnitsOfToolkit("Qt"), TextUnits::kUtf16);
  EXPECT_FALSE(UnitsOfToolkit("Gecko"));
  EXPECT_FALSE(UnitsOfToolkit(""));

  // The emoji lies outside the BMP and takes two UTF-16 units. So the length is 4 in characters
  // and 5 in UTF-16. Unit 2 falls between its halves and maps to no index. Unit 3 maps to index 2
  // ('b'), and unit 5 maps to index 4, the end.
  const std::u32string text = U"a\U0001F600b\u00E9";  // a, an emoji, b, e-acute
  EXPECT_EQ(UnitLength(text, TextUnits::kCharacters), 4);
  EXPECT_EQ(UnitLength(text, TextUnits::kUtf16), 5);
  EXPECT_EQ(IndexOfUnit(text, 2, TextUnits::kUtf16), std::u32string::npos) << "inside the emoji";
  EXPECT_EQ(IndexOfUnit(text, 3, TextUnits::kUtf16), 2u);
  EXPECT_EQ(IndexOfUnit(text, 5, TextUnits::kUtf16), 4u) << "the end";
  EXPECT_EQ(IndexOfUnit(text, 6, TextUnits::kUtf16), std::u32string::npos);
  EXPECT_EQ(IndexOfUnit(text, 3, TextUnits::kCharacters), 3u);
  EXPECT_EQ(IndexOfUnit(text, 5, TextUnits::kCharacters), std::u32string::npos);

  EXPECT_EQ(DecodeText("h\xC3\xA4user"), U"h\u00E4user");
  // The literal is split after \xFF so that the hex escape does not swallow the following 'b'.
  EXPECT_EQ(DecodeText("a\xFF" "b"), U"a\uFFFDb") << "a bad byte is one character";
  EXPECT_EQ(EncodeText(U"h\u00E4user"), "h\xC3\xA4user");
}

TEST(TextReplacePlan, TheWholeWordNearestTheCaret) {
  struct Case {
    const char32_t* text;
    size_t caret;
    const char32_t* word;
    size_t trail;
    long start;  // -1: not found
    const char* why;
  };
  // A match must have a non-letter or the text's edge on both sides. A match inside the trail
  // before the caret is taken first. Otherwise the nearest match wins by distance from the caret
  // to its closer edge. In "teh  teh" with caret 4, both matches are at distance 1, and the tie
  // goes to the one before.
  const Case cases[] = {
      {U"I hvae a cat", 7, U"hvae", 2, 2, "caret after the word and its trail"},
      {U"I hvae a cat", 12, U"hvae", 0, 2, "the word not the last in the line"},
      {U"I hvae a cat", 0, U"hvae", 0, 2, "caret at the line's start (Home)"},
      {U"I hvae a cat", 4, U"hvae", 0, 2, "caret inside the word"},
      {U"hvaes hvae", 10, U"hvae", 0, 6, "a longer word holding it is no whole word"},
      {U"shvae", 5, U"hvae", 0, -1, "letters before it"},
      {U"I have a cat", 12, U"hvae", 0, -1, "the word is gone"},
      {U"teh a teh b teh", 9, U"teh", 0, 6, "nearest of three"},
      {U"teh ab teh", 6, U"teh", 0, 7, "the one after the caret is nearer"},
      {U"teh  teh", 4, U"teh", 0, 0, "equal distance: the one before the caret"},
      {U"teh ab teh", 6, U"teh", 6, 0, "within the trail first, though the other is nearer"},
      {U"\u00E9teh teh", 8, U"teh", 0, 5, "an accented letter is a word character"},
      {U"Teh teh", 7, U"Teh", 0, 0, "case is kept: an exact match"},
      {U"", 0, U"teh", 0, -1, "empty field"},
  };
  for (const Case& c : cases) {
    const auto found = FindNearestWord(c.text, c.caret, c.word, c.trail, Letter);
    if (c.start < 0) {
      EXPECT_FALSE(found) << c.why;
    } else {
      ASSERT_TRUE(found) << c.why;
      EXPECT_EQ(found->start, static_cast<size_t>(c.start)) << c.why;
      // The match spans exactly the word's length; this also shows the case is kept, since "Teh"
      // matches only "Teh".
      EXPECT_EQ(found->end, found->start + std::u32string(c.word).size()) << c.why;
    }
  }
}

// With caret 20 after the 4-unit word [10, 14), a 5-unit replacement shifts the caret by +1 to 21.
// A caret inside the word keeps its offset, capped at start + new length: 13 with length 2 becomes
// 12.
TEST(TextReplacePlan, TheCaretStaysWhereTheUserLeftIt) {
  // The word at [10, 14) becomes 5 units long.
  EXPECT_EQ(CaretAfterReplace(20, 10, 14, 5), 21) << "after the word: moved by the change";
  EXPECT_EQ(CaretAfterReplace(14, 10, 14, 5), 15) << "right after the word";
  EXPECT_EQ(CaretAfterReplace(3, 10, 14, 5), 3) << "before the word: kept";
  EXPECT_EQ(CaretAfterReplace(10, 10, 14, 5), 10) << "at its start";
  EXPECT_EQ(CaretAfterReplace(12, 10, 14, 5), 12) << "inside: the same place in the new word";
  EXPECT_EQ(CaretAfterReplace(13, 10, 14, 2), 12) << "inside a shorter word: at most its end";
}

// The checker on the simulated desktop with a field editor in place of the bus.
class ReplaceInFieldTest : public ::testing::Test {
 protected:
  // This records one call to the field editor, with the arguments the checker passed.
  struct Asked {
    HWND target;
    std::string word, newWord;
    LONG trail;
  };
  void SetUp() override {
    SimReset();
    editor_ = SimCreateWindow({"editor", 4242, "Notes - Editor", "EditorFrame", 0});
    h_.checker.setup.replaceInField = [this](HWND target, const char* word, const char* newWord,
                                             LONG trail, std::string* why) {
      asked_.push_back({target, word, newWord, trail});
      if (outcome_ == FieldOutcome::kReplaced) {
        std::string text = SimWindowText(target);
        const size_t at = text.rfind(word);
        if (at != std::string::npos) text.replace(at, std::strlen(word), newWord);
        (void)SimSetWindowText(target, text);
      }
      if (outcome_ == FieldOutcome::kGone) *why = kWordGoneText;
      return outcome_;
    };
    ASSERT_TRUE(h_.Start());
    // Replacement needs the checking thread running and a keyboard table, so every test starts
    // from both.
    ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  }
  void TearDown() override { h_.Stop(); }

  void Type(const std::string& text) {
    // Each typed key is answered by exactly one of the two messages. Taking the count before
    // typing keeps earlier answers out of the wait.
    const size_t before = h_.Count(UM_KEYPROCESSED) + h_.Count(UM_MISSPELLED);
    ASSERT_TRUE(SimType(text));
    ASSERT_TRUE(h_.PumpUntil(
        [&] { return h_.Count(UM_KEYPROCESSED) + h_.Count(UM_MISSPELLED) >= before + text.size(); }));
  }
  // Replace as the main window asks for it, and waits until the checking thread has
  // answered (a playback done, the status line set, or the field editor asked).
  void Replace(const char* newWord) {
    // The snapshots make each of the three signs count only if it appeared after this request. A
    // field answer of kUnavailable does not end the wait, because the checker then falls back to
    // keystrokes.
    const size_t asked = asked_.size();
    const ULONG played = h_.checker.playbacksDone.load();
    ASSERT_TRUE(RequestReplace(h_.checker, newWord));
    ASSERT_TRUE(h_.PumpUntil([&] {
      return h_.checker.playbacksDone.load() > played ||
             (asked_.size() > asked && outcome_ != FieldOutcome::kUnavailable) ||
             !h_.StatusText().empty();
    }));
  }

  Harness h_;
  HWND editor_ = 0;
  FieldOutcome outcome_ = FieldOutcome::kReplaced;
  std::vector<Asked> asked_;
};

TEST_F(ReplaceInFieldTest, TheFieldIsEditedAndNoKeyIsPlayed) {
  Type("I hvae a cat");
  ASSERT_STREQ(h_.checker.word.ReportedWord, "hvae");
  Replace("have");
  EXPECT_EQ(SimWindowText(editor_), "I have a cat");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].target, editor_);
  EXPECT_EQ(asked_[0].word, "hvae");
  EXPECT_EQ(asked_[0].newWord, "have");
  // A positive trail means the keys typed after the word were known when the field was asked.
  EXPECT_GT(asked_[0].trail, 0) << "the keys typed after it are known";
  EXPECT_TRUE(SimPlayedRecords().empty()) << "no keystroke was played";
  // After an edit in the field, keystrokes can no longer know the distance to the word, so the
  // trail becomes unknown.
  EXPECT_EQ(ReadTrail(h_.checker.word).state, TrailState::kUnknown)
      << "keystrokes no longer know the distance";
  EXPECT_EQ(h_.checker.TargetWindow.load(), editor_);
}

TEST_F(ReplaceInFieldTest, AWordGoneChangesNothingAndSaysSo) {
  outcome_ = FieldOutcome::kGone;
  Type("say helo ");
  Replace("hello");
  EXPECT_EQ(h_.StatusText(), kWordGoneText);
  EXPECT_EQ(SimWindowText(editor_), "say helo ");
  EXPECT_TRUE(SimPlayedRecords().empty()) << "no keystrokes either: they would miss the word";
}

TEST_F(ReplaceInFieldTest, KeystrokesWhereTheFieldCannotBeEditedOrTheSettingIsOff) {
  for (const bool settingOn : {true, false}) {
    SCOPED_TRACE(settingOn ? "field unavailable" : "setting off");
    outcome_ = FieldOutcome::kUnavailable;
    // With the setting on, the field editor is asked once, answers kUnavailable, and keystrokes
    // follow. With it off, the editor is never asked. Both paths must yield the same text.
    h_.settings.fReplaceInField = settingOn ? 1 : 0;
    asked_.clear();
    (void)SimSetWindowText(editor_, "");
    Type("say helo ");
    Replace("hello");
    ASSERT_TRUE(h_.PumpUntil([&] {
      // The wait also requires the playback to be over and the input hook back in place, so the
      // next loop pass starts typing with the key hook installed.
      return SimWindowText(editor_) == "say hello " && !SimPlaybackRunning() &&
             SimInstalled(SimHook::kInput);
    })) << SimWindowText(editor_);
    EXPECT_EQ(asked_.size(), settingOn ? 1u : 0u);
  }
}

TEST_F(ReplaceInFieldTest, AbbreviationsAreExpandedInTheField) {
  SetList(h_.settings.Abbreviations, {"btw"});
  SetList(h_.settings.ExpandsTo, {"by the way"});
  h_.settings.AbbreviationsOn = 1;
  Type("I said btw ");
  ASSERT_TRUE(h_.PumpUntil([&] { return !asked_.empty(); }));
  EXPECT_EQ(SimWindowText(editor_), "I said by the way ") << "the separator stays";
  EXPECT_EQ(asked_[0].word, "btw");
  // The trail of 1 is the blank typed after "btw", which stays in the field after the expansion.
  EXPECT_EQ(asked_[0].trail, 1);
  EXPECT_TRUE(SimPlayedRecords().empty());
}

}  // namespace
