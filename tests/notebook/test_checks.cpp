// SPDX-License-Identifier: GPL-3.0-or-later
// The page rules: number fields (seconds never 0), list limits, case folding of code-page
// text, abbreviation refusals, hot-key choices and chord texts, the WAV check's version.
#include "main/notebook/core/checks.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "main/notebook/core/hotkeys.h"

namespace orthovig::notebook {
namespace {

// Exercises the notebook's page rules by calling the functions of checks.h and hotkeys.h directly
// with literal input. The rules covered are number fields bounded per field, list page kinds and
// size limits, code-page case folding, abbreviation add checks, hot-key choices with chord texts,
// and the WAV check's version gate. Only the running-program test reads the live system; the other
// tests depend on no shared state or call order.
TEST(NumberFields, LeadingDigitsWithinTheFieldsRange) {
  struct Case {
    NumberField field;
    const char* text;
    // A value of -1 marks a text the field refuses; any other value is what the field stores.
    int stored;  // -1: refused
  };
  // An empty or zero text is judged per field: the float seconds field refuses "" and "0", while
  // beep frequency stores "" as 0. "3x" keeps its leading 3 but "x3" has no leading digits, and
  // 65535 fits where 65536 does not.
  const Case cases[] = {
      {kFloatSecondsField, "7", 7},       {kFloatSecondsField, "", -1},
      {kFloatSecondsField, "0", -1},      {kFloatSecondsField, "00", -1},
      {kFloatSecondsField, "99", 99},     {kResetSecondsField, "3x", 3},
      {kResetSecondsField, "x3", -1},     {kBeep1FreqField, "", 0},
      {kBeep1FreqField, "65535", 65535},  {kBeep1FreqField, "65536", -1},
      {kBeep1FreqField, "99999", -1},     {kBeep2DurationField, "9999", 9999},
      {kBeepPauseField, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field.id) + " '" + c.text + "'");
    const auto value = CheckNumberField(c.field, c.text);
    if (c.stored < 0) {
      EXPECT_FALSE(value.has_value());
    } else {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.stored);
    }
  }
  // Nine digits come back as 999999, so LeadingNumber caps the value at that number.
  EXPECT_EQ(LeadingNumber("123456789"), 999999u);
  EXPECT_EQ(NumberFieldMessage(kFloatSecondsField), "Enter a number of seconds from 1 to 99.");
}

TEST(Lists, PageKindFollowsProcedureAndTabText) {
  // The flag picks the excluded (true) or included (false) lists, and the tab text picks programs
  // or window titles, giving four pages.
  EXPECT_EQ(ListPageOf(true, "~Programs").list, &Settings::ExcludedExes);
  EXPECT_TRUE(ListPageOf(true, "~Programs").exeNames);
  EXPECT_STREQ(ListPageOf(true, "~Programs").listLabel, "Excluded programs");
  EXPECT_EQ(ListPageOf(true, "~Window Titles").list, &Settings::ExcludedTitles);
  EXPECT_FALSE(ListPageOf(true, "~Window Titles").exeNames);
  EXPECT_STREQ(ListPageOf(true, "~Window Titles").entryLabel, "Window Title to Exclude");
  EXPECT_EQ(ListPageOf(false, "~Programs").list, &Settings::IncludedExes);
  EXPECT_STREQ(ListPageOf(false, "~Programs").entryLabel, kProgramEntryLabel);
  EXPECT_EQ(ListPageOf(false, "~Window Titles").list, &Settings::IncludedTitles);
  EXPECT_STREQ(ListPageOf(false, "~Window Titles").listLabel, "Included Window Titles");
}

TEST(Lists, RunningProgramsHoldThisTestByTheNameTheCheckerCompares) {
  const std::vector<std::string> names = RunningProgramNames();
  const std::string self =
      std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // binary_search assumes sorted names, and adjacent_find then finds no equal neighbours, so each
  // name appears once.
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), self)) << self;
  EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());  // each once
  // Names are bare file names, matching the file name taken from /proc/self/exe.
  for (const std::string& name : names) EXPECT_EQ(name.find('/'), std::string::npos) << name;
}

TEST(Lists, FiftyEntriesAndSeventyNineCharacters) {
  std::string text = "notepad";
  EXPECT_EQ(CheckListAdd(0, &text), ListAdd::kAdded);
  EXPECT_EQ(CheckListAdd(49, &text), ListAdd::kAdded);
  // A list of 49 entries still takes one more; at 50 the list is full and the text is left
  // untouched.
  EXPECT_EQ(CheckListAdd(50, &text), ListAdd::kFull);
  EXPECT_EQ(text, "notepad");
  std::string exact(79, 'a');
  EXPECT_EQ(CheckListAdd(0, &exact), ListAdd::kAdded);
  std::string eighty = std::string(79, 'a') + "b";
  // An 80-character text is reported as kCut and shortened in place to 79 characters.
  EXPECT_EQ(CheckListAdd(0, &eighty), ListAdd::kCut);
  EXPECT_EQ(eighty, std::string(79, 'a'));
  std::string empty;
  EXPECT_EQ(CheckListAdd(0, &empty), ListAdd::kAdded);  // an empty item is allowed
}

TEST(CodePage, LowerCaseOfAsciiAndAccentedLetters) {
  EXPECT_EQ(CpToLower(850, "NotePad.EXE"), "notepad.exe");
  // 850: 0x90 É -> 0x82 é, 0x8E Ä -> 0x84 ä, 0xB7 À -> 0x85 à; 0x9E × stays.
  EXPECT_EQ(CpToLower(850, static_cast<UCHAR>(0x90)), 0x82);
  EXPECT_EQ(CpToLower(850, static_cast<UCHAR>(0x8E)), 0x84);
  EXPECT_EQ(CpToLower(850, static_cast<UCHAR>(0xB7)), 0x85);
  EXPECT_EQ(CpToLower(850, static_cast<UCHAR>(0x9E)), 0x9E);
  // 437 has É and Ä as well, but no À.
  EXPECT_EQ(CpToLower(437, static_cast<UCHAR>(0x90)), 0x82);
  // Case is folded through the code page, and texts of different length never compare equal.
  EXPECT_TRUE(CpEqualsIgnoringCase(850, "TEH", "teh"));
  EXPECT_FALSE(CpEqualsIgnoringCase(850, "teh", "the"));
  EXPECT_FALSE(CpEqualsIgnoringCase(850, "teh", "tehs"));
}

TEST(Abbreviations, RefusalsAndReplacement) {
  std::vector<std::string> current = {"teh", "adn"};
  int existing = 0;
  std::string abbrev = "  teh  ";
  // The abbreviation is stripped in place before the comparison, and existing receives the index
  // of the clashing entry: 0 for "teh", and 1 for "ADN" once its case is folded.
  EXPECT_EQ(CheckAbbrevAdd(850, current, &abbrev, "the", &existing), AbbrevAdd::kExists);
  EXPECT_EQ(abbrev, "teh");
  EXPECT_EQ(existing, 0);
  abbrev = "TEH";
  EXPECT_EQ(CheckAbbrevAdd(850, current, &abbrev, "the", &existing), AbbrevAdd::kExists);
  abbrev = "ADN";
  EXPECT_EQ(CheckAbbrevAdd(850, current, &abbrev, "and", &existing), AbbrevAdd::kExists);
  EXPECT_EQ(existing, 1);
  abbrev = "   ";
  // An all-space abbreviation and an empty replacement both give kEmpty.
  EXPECT_EQ(CheckAbbrevAdd(850, current, &abbrev, "x", &existing), AbbrevAdd::kEmpty);
  abbrev = "btw";
  EXPECT_EQ(CheckAbbrevAdd(850, current, &abbrev, "", &existing), AbbrevAdd::kEmpty);
  abbrev = "\tbtw\n";
  EXPECT_EQ(CheckAbbrevAdd(850, current, &abbrev, "  by the way ", &existing), AbbrevAdd::kAdd);
  EXPECT_EQ(abbrev, "btw");
  // With kAdd no entry matched, so existing is -1.
  EXPECT_EQ(existing, -1);

  std::vector<std::string> full(50, "x");
  abbrev = "";  // whatever the fields hold
  // At 50 abbreviations kTooMany wins over the empty fields, so the count is checked first.
  EXPECT_EQ(CheckAbbrevAdd(850, full, &abbrev, "", &existing), AbbrevAdd::kTooMany);
  EXPECT_EQ(StripSpace(" \t a b \r\n"), "a b");
}

TEST(HotKeys, ChoicesChordsAndScanCodes) {
  const std::vector<NotebookKey> keyboard = {
      {'q', 0x10, 0}, {'Q', 0x10, 9}, {'p', 0x19, 0}, {'l', 0x26, 0}, {'\t', 0x0F, 0},
      {'!', 0x02, 9}, {'1', 0x02, 0}, {'/', 0x35, 0}, {'/', 0x5C, 0}, {'x', 0x2D, 0},
  };
  const std::vector<UCHAR> choices = HotKeyChoices(keyboard);
  // Only unshifted printable characters are offered, sorted and listed once each; '/' appears
  // twice in the keyboard but once here.
  EXPECT_EQ(std::string(choices.begin(), choices.end()), "/1lpqx");  // no Tab, no shifted
  EXPECT_EQ(ChordText({0x19, KC_ALT}, keyboard), "Ctrl+Alt+p");
  EXPECT_EQ(ChordText({0x26, KC_ALT}, keyboard), "Ctrl+Alt+l");
  EXPECT_EQ(ChordText({0x2D, KC_SHIFT}, keyboard), "Ctrl+Shift+x");
  EXPECT_EQ(ChordText({0, KC_ALT}, keyboard), "Nothing");
  // A scan code with no keyboard entry is shown as its decimal number, so 0x44 becomes #68, while
  // scan code 0 reads Nothing.
  EXPECT_EQ(ChordText({0x44, KC_ALT}, keyboard), "Ctrl+Alt+#68");
  EXPECT_EQ(ScanCodeOfChar(keyboard, '/'), 0x35);  // the first entry
  EXPECT_EQ(ScanCodeOfChar(keyboard, 'z'), 0);
  // Scan code 0x10 gives 'q', even though 'Q' shares it.
  EXPECT_EQ(CharOfScanCode(keyboard, 0x10), 'q');
}

TEST(WavCheck, VersionsFrom2030Check) {
  EXPECT_TRUE(WavCheckSupported(kSystemVersionMajor, kSystemVersionMinor));
  EXPECT_TRUE(WavCheckSupported(20, 30));
  // Version 21.0 passes although its minor number is below 30, so the major number is compared
  // first.
  EXPECT_TRUE(WavCheckSupported(21, 0));
  EXPECT_FALSE(WavCheckSupported(20, 10));
  EXPECT_FALSE(WavCheckSupported(20, 29));
}

}  // namespace
}  // namespace orthovig::notebook
