// SPDX-License-Identifier: GPL-3.0-or-later
// Word assembler: scripted key sequences against a recording sink, and a long random key
// sequence that must keep the word state inside its buffers.
#include "main/core/wordassembler.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/keys.h"
#include "testing/textcases.h"

namespace orthovig {
namespace {

using namespace platform;

struct KeyEvent {
  MPARAM mp1;
  MPARAM mp2;
};

KeyEvent MakeEvent(USHORT flags, unsigned scan, USHORT ch, USHORT vk) {
  const ULONG p1 = flags | (1u << 16) | (scan << 24);
  const ULONG p2 = ch | (static_cast<ULONG>(vk) << 16);
  return {platform::MPFROMLONG(p1), platform::MPFROMLONG(p2)};
}

// Scan code of a character on a US layout (close enough: the assembler reads scan codes
// only for keys that are not word characters).
unsigned ScanOf(unsigned char c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const unsigned starts[] = {0x10, 0x1E, 0x2C};
  const unsigned char lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
  for (int r = 0; r < 3; ++r) {
    if (const char* p = std::strchr(rows[r], lower); p != nullptr && lower != 0) {
      return starts[r] + static_cast<unsigned>(p - rows[r]);
    }
  }
  if (c >= '1' && c <= '9') return 0x02 + (c - '1');
  switch (c) {
    case '0': return 0x0B;
    case '-': return 0x0C;
    case ' ': return SC_SPACE;
    case '\'': return 0x28;
    case ',': return 0x33;
    case '.': return 0x34;
    default: return 0x1A;  // some key of the letter block
  }
}

KeyEvent CharEvent(unsigned char c, USHORT extraFlags = 0) {
  USHORT flags = KC_CHAR | KC_SCANCODE | extraFlags;
  if (c >= 'A' && c <= 'Z') flags |= KC_SHIFT;
  return MakeEvent(flags, ScanOf(c), c, 0);
}

KeyEvent VirtualEvent(unsigned scan, USHORT vk, USHORT extraFlags = 0, USHORT ch = 0) {
  return MakeEvent(KC_VIRTUALKEY | KC_SCANCODE | extraFlags, scan, ch, vk);
}

// Turns a script into key events: plain characters are typed as they stand; named keys go
// in braces: {BS} {Left} {Right} {Del} (keypad) {Up} {Down} {Shift} {Ctrl} {Tab} {Enter},
// {Ctrl+x} and {Alt+x} for a character typed with a modifier.
std::vector<KeyEvent> Keys(const std::string& script) {
  std::vector<KeyEvent> out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      out.push_back(CharEvent(static_cast<unsigned char>(script[i])));
      continue;
    }
    const std::size_t end = script.find('}', i);
    const std::string name = script.substr(i + 1, end - i - 1);
    i = end;
    if (name == "BS") out.push_back(VirtualEvent(SC_BACKSPACE, VK_BACKSPACE, KC_CHAR, 8));
    else if (name == "Left") out.push_back(VirtualEvent(SC_LEFT, VK_LEFT));
    else if (name == "Right") out.push_back(VirtualEvent(SC_RIGHT, VK_RIGHT));
    else if (name == "Del") out.push_back(VirtualEvent(SC_KP_DELETE, VK_DELETE));
    else if (name == "Up") out.push_back(VirtualEvent(SC_UP, VK_UP));
    else if (name == "Down") out.push_back(VirtualEvent(SC_DOWN, VK_DOWN));
    else if (name == "Shift") out.push_back(VirtualEvent(SC_LEFT_SHIFT, VK_SHIFT, KC_SHIFT));
    else if (name == "Ctrl") out.push_back(VirtualEvent(SC_LEFT_CTRL, VK_CTRL, KC_CTRL));
    else if (name == "Tab") out.push_back(VirtualEvent(SC_TAB, VK_TAB, KC_CHAR, 9));
    else if (name == "Enter") out.push_back(VirtualEvent(SC_ENTER, VK_NEWLINE, KC_CHAR, 13));
    else if (name.rfind("Ctrl+", 0) == 0) out.push_back(CharEvent(name[5], KC_CTRL));
    else if (name.rfind("Alt+", 0) == 0) out.push_back(CharEvent(name[4], KC_ALT));
    else ADD_FAILURE() << "unknown key name {" << name << "}";
  }
  return out;
}

// Records every call as a short text: A(word) M V(word) F(word) and the posts as
// MISSPELLED / KEYPROCESSED.
struct RecordingSink : WordSink {
  WordState* state = nullptr;
  std::set<std::string> dictionary;
  std::set<std::string> abbreviations;
  int moduleVerdict = 1;
  std::vector<std::string> calls;
  int misspelled = 0;
  int keyprocessed = 0;

  int CheckForAbbreviation(const char* word) override {
    calls.push_back(std::string("A(") + word + ")");
    if (abbreviations.count(word) == 0) return 0;
    std::strcpy(state->ReportedWord, word);
    state->TrailCount = 1;
    return 1;
  }
  int CheckModule() override {
    calls.push_back("M");
    return moduleVerdict;
  }
  int CheckForVulgarity(char* word) override {
    calls.push_back(std::string("V(") + word + ")");
    return strcasecmp(word, "fuck") == 0 ? 1 : 0;
  }
  int FindWord(const char* word) override {
    calls.push_back(std::string("F(") + word + ")");
    return dictionary.count(word) != 0 ? 1 : 0;
  }
  void PostToMainWindow(ULONG message) override {
    if (message == UM_MISSPELLED) {
      ++misspelled;
      calls.push_back("MISSPELLED");
    } else if (message == UM_KEYPROCESSED) {
      ++keyprocessed;
    } else {
      ADD_FAILURE() << "unexpected message " << message;
    }
  }

  // The calls without the posts, joined by spaces.
  std::string SinkCalls() const {
    std::string out;
    for (const auto& c : calls) {
      if (c == "MISSPELLED") continue;
      if (!out.empty()) out += ' ';
      out += c;
    }
    return out;
  }
};

class WordAssemblerTest : public ::testing::Test {
 protected:
  WordAssemblerTest() {
    SetDefaultSettings(settings);
    sink.state = &state;
    sink.dictionary = {"hello", "word", "cow"};
  }

  void Feed(const std::string& script) {
    for (const KeyEvent& e : Keys(script)) ProcessLetter(state, settings, sink, e.mp1, e.mp2);
  }

  SettingsRecord settings{};
  WordState state;
  RecordingSink sink;
};

TEST_F(WordAssemblerTest, ValidCharacters) {
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= 0x80 && c <= 0xA7) || c == 0xE1 || c == '\'';
    EXPECT_EQ(IsValidChar(static_cast<UCHAR>(c), settings), expected ? 1 : 0) << c;
  }
  settings.fApostrophe = 0;
  EXPECT_EQ(IsValidChar('\'', settings), 0);
  settings.fApostrophe = 2;  // only exactly 1 counts
  EXPECT_EQ(IsValidChar('\'', settings), 0);
}

TEST_F(WordAssemblerTest, MisspelledWordIsReportedOnce) {
  Feed("speling");
  EXPECT_EQ(sink.keyprocessed, 7);
  EXPECT_EQ(sink.misspelled, 0);
  Feed(" ");
  EXPECT_EQ(sink.misspelled, 1);
  EXPECT_EQ(sink.keyprocessed, 7) << "no UM_KEYPROCESSED for the key that reported";
  EXPECT_STREQ(state.ReportedWord, "speling");
  EXPECT_EQ(state.TrailCount.load(), 1);
  EXPECT_EQ(state.WordCursor, 0);
  EXPECT_EQ(state.WordLength, 0);
  for (char b : state.WordBuffer) EXPECT_EQ(b, 0);
  Feed("x");
  EXPECT_EQ(sink.keyprocessed, 8);
}

// What the end-of-word tests are called with, for whole scripts.
struct WordCase {
  std::string name;
  std::string script;
  ULONG destructiveBackspace;
  ULONG apostrophe;
  USHORT minLetters;
  std::string expectedCalls;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class WordCaseTest : public WordAssemblerTest,
                     public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCaseTest, Calls) {
  const WordCase& c = GetParam();
  settings.fDestructiveBackspace = c.destructiveBackspace;
  settings.fApostrophe = c.apostrophe;
  settings.usMinLetters = c.minLetters;
  sink.abbreviations = {"ty"};
  // The word model itself: a digit ends a word here (words with digits are skipped only
  // with the address setting, TypedTextTest).
  state.SkipAddresses = false;
  Feed(c.script);
  EXPECT_EQ(sink.SinkCalls(), c.expectedCalls) << c.script;
}

const std::string k28(28, 'a');
const std::string k29(29, 'a');

INSTANTIATE_TEST_SUITE_P(
    Scripts, WordCaseTest,
    ::testing::Values(
        WordCase{"Misspelled", "speling ", 1, 1, 4, "A(speling) M V(speling) F(speling)"},
        WordCase{"Known", "hello.", 1, 1, 4, "A(hello) M V(hello) F(hello)"},
        WordCase{"TooShort", "teh ", 1, 1, 4, "A(teh)"},
        WordCase{"CatToCowDestructive", "cat{BS}{BS}ow ", 1, 1, 4, "A(cow)"},
        WordCase{"CatToCowOverwrite", "cat{BS}{BS}ow ", 0, 1, 4, "A(cow) M V(cow) F(cow)"},
        WordCase{"ApostropheInWord", "don't ", 1, 1, 2, "A(don't) M V(don't) F(don't)"},
        WordCase{"ApostropheSeparates", "don't ", 1, 0, 2, "A(don) M V(don) F(don) A(t)"},
        WordCase{"ShiftAloneKeepsWord", "hel{Shift}lo ", 1, 1, 4, "A(hello) M V(hello) F(hello)"},
        WordCase{"CtrlAloneSplits", "hel{Ctrl}lo ", 1, 1, 2,
                 "A(hel) M V(hel) F(hel) A(lo) M V(lo) F(lo)"},
        WordCase{"CtrlKeyEndsWord", "word{Ctrl+s}", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"AltKeyEndsWord", "word{Alt+1}", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"TabEndsWord", "word{Tab}", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"EnterEndsWord", "word{Enter}", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"DigitEndsWord", "word2", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"AccentedLetters", "gr\x81n\xE1 ", 1, 1, 4,
                 "A(gr\x81n\xE1) M V(gr\x81n\xE1) F(gr\x81n\xE1)"},
        WordCase{"TwentyEightLettersChecked", k28 + " ", 1, 1, 4,
                 "A(" + k28 + ") M V(" + k28 + ") F(" + k28 + ")"},
        WordCase{"TwentyNineLettersDropped", k29 + " ", 1, 1, 4, "A()"},
        WordCase{"LeftAtStartResets", "ab{Left}{Left}{Left}cdef ", 1, 1, 4,
                 "A(cdef) M V(cdef) F(cdef)"},
        WordCase{"BackspaceAtStartResets", "{BS}word ", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"LeftThenOverwrite", "wxrd{Left}{Left}{Left}o{Right}{Right} ", 0, 1, 4,
                 "A(word) M V(word) F(word)"},
        WordCase{"KeypadDelete", "abcd{Left}{Left}{Del}x ", 1, 1, 4,
                 "A(abdx) M V(abdx) F(abdx)"},
        WordCase{"UpForgetsWord", "wor{Up}ds ", 1, 1, 2, "A(ds) M V(ds) F(ds)"},
        WordCase{"DownForgetsWord", "wor{Down}ds ", 1, 1, 2, "A(ds) M V(ds) F(ds)"},
        WordCase{"Vulgar", "Fuck ", 1, 1, 4, "A(Fuck) M V(Fuck)"},
        WordCase{"AbbreviationBeforeLengthAndWindow", "ty ", 1, 1, 4, "A(ty)"},
        WordCase{"EmptyWordAtEverySeparator", "  ", 1, 1, 4, "A() A()"}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return info.param.name; });

TEST_F(WordAssemblerTest, WordLengthFollowsBackspaceMode) {
  Feed("cat{BS}{BS}o");
  EXPECT_EQ(state.WordLength, 2);
  EXPECT_EQ(state.WordCursor, 2);

  WordState other;
  settings.fDestructiveBackspace = 0;
  sink.state = &other;
  for (const KeyEvent& e : Keys("cat{BS}{BS}o")) ProcessLetter(other, settings, sink, e.mp1, e.mp2);
  EXPECT_EQ(other.WordLength, 3);
  for (const KeyEvent& e : Keys("w")) ProcessLetter(other, settings, sink, e.mp1, e.mp2);
  EXPECT_EQ(other.WordLength, 4);
}

TEST_F(WordAssemblerTest, ExcludedWindowAndDisabledVulgarity) {
  sink.moduleVerdict = 0;
  Feed("speling ");
  EXPECT_EQ(sink.SinkCalls(), "A(speling) M");
  EXPECT_EQ(sink.misspelled, 0);

  sink.calls.clear();
  sink.moduleVerdict = 1;
  settings.fVulgarityWarning = 0;
  Feed("Fuck ");
  EXPECT_EQ(sink.SinkCalls(), "A(Fuck) M F(Fuck)");
  EXPECT_EQ(sink.misspelled, 1);
}

TEST_F(WordAssemblerTest, ReportedWordHoldsOnlyTheWord) {
  // Stale letters after the cursor must not follow the word into ReportedWord.
  Feed("spelingxyz{Left}{Left}{Left} ");
  ASSERT_EQ(sink.misspelled, 1);
  EXPECT_STREQ(state.ReportedWord, "speling");
  for (int i = 7; i < kReportedWordSize; ++i) EXPECT_EQ(state.ReportedWord[i], 0) << i;
}

// TrailCount after each key of a script; a fresh state starts at 0.
struct TrailCase {
  const char* name;
  const char* script;
  std::vector<LONG> expected;
};
void PrintTo(const TrailCase& c, std::ostream* os) { *os << c.name; }

class TrailCountTest : public WordAssemblerTest,
                       public ::testing::WithParamInterface<TrailCase> {};

TEST_P(TrailCountTest, AfterEachKey) {
  const TrailCase& c = GetParam();
  const std::vector<KeyEvent> events = Keys(c.script);
  ASSERT_EQ(events.size(), c.expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    ProcessLetter(state, settings, sink, events[i].mp1, events[i].mp2);
    EXPECT_EQ(state.TrailCount.load(), c.expected[i]) << "after key " << i << " of " << c.script;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TrailCountTest,
    ::testing::Values(
        TrailCase{"UnknownStaysZero", "abc d", {0, 0, 0, 0, 0}},
        TrailCase{"CountsAfterReport", "speling ab.", {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        TrailCase{"BackspaceBelowZeroAndBack", "{BS}ab", {-1, 0, 0}},
        TrailCase{"LeftBelowZeroAndBack", "{Left}ab", {-1, 0, 0}},
        TrailCase{"CtrlWordEndDoesNotCount", "speling ab{Ctrl+s}c{Ctrl+s}",
                  {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 4, 4}},
        TrailCase{"CursorKeys", "speling ab{Left}{BS}c{Right}{Del}",
                  {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 2, 1, 1, 2, 2}},
        TrailCase{"UpAfterReport", "speling {Up}a", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        TrailCase{"DownAfterReport", "speling {Down}a", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        TrailCase{"ReportByCtrlKeySetsOne", "speling{Ctrl+s}", {0, 0, 0, 0, 0, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<TrailCase>& info) { return info.param.name; });

TEST_F(WordAssemblerTest, RightMovesOnlyInsideWord) {
  Feed("{Right}");
  EXPECT_EQ(state.WordCursor, 0) << "Right at the start does nothing";
  Feed("abc{Left}{Left}");
  EXPECT_EQ(state.AppendMode, 0u);
  Feed("{Right}");
  EXPECT_EQ(state.WordCursor, 2);
  EXPECT_EQ(state.AppendMode, 1u) << "WordLength 3 >= WordCursor 2";
  Feed("{Right}{Right}");
  EXPECT_EQ(state.WordCursor, 4);
  EXPECT_EQ(state.AppendMode, 0u) << "WordLength 3 < WordCursor 4";
}

TEST_F(WordAssemblerTest, CursorPastEndResetsNextEvent) {
  // 28 letters, back one, then Right twice puts the cursor at 29: the next event resets.
  Feed(std::string(28, 'a') + "{Left}{Right}{Right}");
  EXPECT_EQ(state.WordCursor, 29);
  Feed("b");
  EXPECT_EQ(state.WordCursor, 1);
  EXPECT_EQ(state.WordLength, 1);
  Feed(" ");
  // The word is the one letter before the cursor.
  EXPECT_EQ(sink.SinkCalls(), "A(b)");
}

TEST_F(WordAssemblerTest, KeypadDeleteStaysInsideBuffer) {
  // Delete at the last letters: the bytes move toward the start, the tail becomes zero,
  // and the cursor moves on to 29, which the next event repairs.
  Feed(std::string(28, 'a') + "{Left}{Del}{Del}");
  for (int i = 0; i < kWordBufferSize; ++i) {
    EXPECT_EQ(state.WordBuffer[i], i < 27 ? 'a' : 0) << i;
  }
  EXPECT_EQ(state.WordLength, 26);
  EXPECT_EQ(state.WordCursor, 29);
  Feed("{Del}");
  EXPECT_EQ(state.WordLength, 0);
  EXPECT_EQ(state.WordCursor, 0);
}

TEST_F(WordAssemblerTest, ClearWordKeepsTrailAndReport) {
  Feed("speling abc");
  ClearWord(state);
  EXPECT_EQ(state.WordCursor, 0);
  EXPECT_EQ(state.WordLength, 0);
  for (char b : state.WordBuffer) EXPECT_EQ(b, 0);
  EXPECT_EQ(state.TrailCount.load(), 4);
  EXPECT_STREQ(state.ReportedWord, "speling");
}

// A long random key sequence: the state never leaves its buffers and every event posts
// exactly one notification. Run under the sanitizer build as well.
TEST(WordAssemblerRandom, StateStaysInBounds) {
  std::mt19937 rng(20240611);
  const std::vector<KeyEvent> named = Keys("{BS}{Left}{Right}{Del}{Up}{Down}{Shift}{Ctrl}");
  const std::vector<KeyEvent> separators = Keys(" .,1{Tab}{Enter}{Ctrl+s}{Alt+x}");
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABZ'\x80\x99\xA7\xE1";

  struct RandomSink : WordSink {
    std::mt19937* rng;
    WordState* state;
    int posts = 0;
    int misspelled = 0;
    bool Coin(int oneIn) { return (*rng)() % oneIn == 0; }
    void Check(const char* word) {
      EXPECT_LE(strnlen(word, kWordBufferSize), static_cast<std::size_t>(kWordBufferSize - 2));
    }
    int CheckForAbbreviation(const char* word) override {
      Check(word);
      if (!Coin(50)) return 0;
      std::strcpy(state->ReportedWord, word);
      state->TrailCount = 1;
      return 1;
    }
    int CheckModule() override { return Coin(10) ? 0 : 1; }
    int CheckForVulgarity(char* word) override {
      Check(word);
      return Coin(20) ? 1 : 0;
    }
    int FindWord(const char* word) override {
      Check(word);
      return Coin(3) ? 0 : 1;
    }
    void PostToMainWindow(ULONG message) override {
      ++posts;
      misspelled += message == UM_MISSPELLED;
    }
  };

  long reports = 0;
  for (int round = 0; round < 4; ++round) {
    SettingsRecord settings{};
    SetDefaultSettings(settings);
    settings.fDestructiveBackspace = round & 1;
    settings.fApostrophe = (round >> 1) & 1;
    settings.usMinLetters = static_cast<USHORT>(2 + round);
    WordState state;
    RandomSink sink;
    sink.rng = &rng;
    sink.state = &state;
    for (int i = 0; i < 25000; ++i) {
      const unsigned pick = rng() % 100;
      KeyEvent e;
      if (pick < 55) {
        e = CharEvent(static_cast<unsigned char>(letters[rng() % letters.size()]));
      } else if (pick < 85) {
        e = named[rng() % named.size()];
      } else {
        e = separators[rng() % separators.size()];
      }
      const int postsBefore = sink.posts;
      ProcessLetter(state, settings, sink, e.mp1, e.mp2);
      ASSERT_EQ(sink.posts, postsBefore + 1) << "event " << i;
      ASSERT_GE(state.WordCursor, -1) << "event " << i;
      ASSERT_LE(state.WordCursor, kWordBufferSize - 1) << "event " << i;
      ASSERT_GE(state.WordLength, -kWordBufferSize) << "event " << i;
      ASSERT_LE(state.WordLength, 2 * kWordBufferSize) << "event " << i;
      ASSERT_EQ(state.WordBuffer[kWordBufferSize - 1], 0) << "event " << i;
      ASSERT_LT(strnlen(state.ReportedWord, kReportedWordSize),
                static_cast<std::size_t>(kWordBufferSize))
          << "event " << i;
    }
    reports += sink.misspelled;
  }
  EXPECT_GT(reports, 0) << "the sequence should reach reported words";
}

// Text as people write it, typed key by key through the hook's key translation: the words
// looked up are those vigcheck checks in the same text (testing/textcases.h).
class TypedTextTest : public WordAssemblerTest {
 protected:
  TypedTextTest() {
    settings.usMinLetters = 2;
    settings.fVulgarityWarning = 0;
  }
  // Types utf8 and a final space; returns the words looked up, in UTF-8.
  std::vector<std::string> Type(const std::string& utf8) {
    sink.calls.clear();
    std::size_t pos = 0;
    const std::string text = utf8 + " ";
    while (pos < text.size()) {
      char32_t u = 0;
      if (!DecodeUtf8(text, &pos, &u)) {
        ADD_FAILURE() << "invalid UTF-8 in " << utf8;
        break;
      }
      DesktopKey key;
      key.keysym = u < 0x100 ? static_cast<ULONG>(u) : 0x01000000u | static_cast<ULONG>(u);
      key.keycode = (u < 0x80 ? ScanOf(static_cast<unsigned char>(u)) : 0x1A) + 8;
      key.character = u;
      if (u >= 'A' && u <= 'Z') key.modifiers = KMOD_SHIFT;
      const WmCharParams wm = TranslateKey(key, CP_850);
      ProcessLetter(state, settings, sink, MPFROMLONG(wm.mp1), MPFROMLONG(wm.mp2));
    }
    std::vector<std::string> found;
    for (const auto& c : sink.calls) {
      if (c.rfind("F(", 0) == 0) found.push_back(CpToUtf8(CP_850, c.substr(2, c.size() - 3)).text);
    }
    return found;
  }
};

TEST_F(TypedTextTest, EdgeCasesLookUpTheWordsVigcheckChecks) {
  for (const auto& c : testing_support::TextEdgeCases()) {
    EXPECT_EQ(Type(c.text), c.checked) << c.what;
  }
}

TEST_F(TypedTextTest, AddressIsRememberedUntilABlank) {
  // Backspace and the cursor keys edit inside the address; it stays one.
  Feed("www.exampel{BS}{BS}le{Left}{Right}.com nxt ");
  EXPECT_EQ(sink.SinkCalls(), "A(nxt) M F(nxt)");
  // Up and Down (a new line) forget it: the next word is checked.
  sink.calls.clear();
  Feed("http://a{Down}wrod ");
  EXPECT_EQ(sink.SinkCalls(), "A(wrod) M F(wrod)");
}

TEST_F(TypedTextTest, SkippingCanBeSwitchedOff) {
  state.SkipAddresses = false;
  EXPECT_EQ(Type("www.gnu.org mp3"), (std::vector<std::string>{"www", "gnu", "org", "mp"}));
  state.SkipAddresses = true;
  EXPECT_EQ(Type("www.gnu.org mp3"), std::vector<std::string>{});
}

}  // namespace
}  // namespace orthovig
