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

// The two message parameters exactly as ProcessLetter and ClassifyKey take them.
struct KeyEvent {
  MPARAM mp1;
  MPARAM mp2;
};

// The first parameter carries the flags in the low word, a count of 1 at bit 16 and the scan code
// in the top byte; the second carries the character in the low word and the virtual key in the
// high word.
KeyEvent MakeEvent(USHORT flags, unsigned scan, USHORT ch, USHORT vk) {
  const ULONG p1 = flags | (1u << 16) | (scan << 24);
  const ULONG p2 = ch | (static_cast<ULONG>(vk) << 16);
  return {platform::MPFROMLONG(p1), platform::MPFROMLONG(p2)};
}

// Scan code of a character on a US layout (close enough: the assembler reads scan codes
// only for keys that are not word characters).
unsigned ScanOf(unsigned char c) {
  // Rows of the letter block with the scan code of each row's first key; a letter's scan code is
  // its row start plus its column.
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const unsigned starts[] = {0x10, 0x1E, 0x2C};
  // Upper-case ASCII is lowered by adding 32, so 'A' and 'a' share a key.
  const unsigned char lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
  for (int r = 0; r < 3; ++r) {
    // The check on lower is needed because strchr also finds the terminator when searching for 0,
    // which would yield a scan code past the end of a row.
    if (const char* p = std::strchr(rows[r], lower); p != nullptr && lower != 0) {
      return starts[r] + static_cast<unsigned>(p - rows[r]);
    }
  }
  // The digits 1 to 9 map to 0x02 to 0x0A in order; 0 comes after them at 0x0B.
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

// Every character carries both KC_CHAR and KC_SCANCODE. A capital letter also gets KC_SHIFT, as if
// Shift were held, and extraFlags adds Ctrl or Alt for the {Ctrl+x} and {Alt+x} script names.
KeyEvent CharEvent(unsigned char c, USHORT extraFlags = 0) {
  USHORT flags = KC_CHAR | KC_SCANCODE | extraFlags;
  if (c >= 'A' && c <= 'Z') flags |= KC_SHIFT;
  return MakeEvent(flags, ScanOf(c), c, 0);
}

// The character defaults to 0; only backspace, Tab and Enter pass one, together with KC_CHAR.
KeyEvent VirtualEvent(unsigned scan, USHORT vk, USHORT extraFlags = 0, USHORT ch = 0) {
  return MakeEvent(KC_VIRTUALKEY | KC_SCANCODE | extraFlags, scan, ch, vk);
}

// A key as the hook library hands it over: a desktop key event (X key code, keysym,
// modifiers, composed character) through the same translation.
KeyEvent DesktopEvent(ULONG keycode, ULONG keysym, ULONG modifiers, char32_t character) {
  DesktopKey key;
  key.keycode = keycode;
  key.keysym = keysym;
  key.modifiers = modifiers;
  key.character = character;
  // Translation is done for code page 850, so a character with no byte in 850, such as the euro
  // sign below, reaches the assembler as untypeable.
  const WmCharParams wm = TranslateKey(key, platform::CP_850);
  return {platform::MPFROMLONG(wm.mp1), platform::MPFROMLONG(wm.mp2)};
}

// One desktop key as the hook delivers it, looked up by its script name.
struct NamedKey {
  const char* name;
  ULONG keycode;  // X key code (Linux key code + 8)
  ULONG keysym;
  ULONG modifiers;
  char32_t character;
};

// Keysyms given by value for the Super, Menu and Level5 entries below.
constexpr ULONG kSuper = 0xFFEB;
constexpr ULONG kMenu = 0xFF67;
constexpr ULONG kLevel5 = 0xFE11;

// Key codes repeat across entries (91 for KPDelete and KPDecimal, 108 for AltGr, ModeSwitch and
// Level5), and both key code and keysym matter: Level5 on 108 is a shift key, while the same
// keysym on 203 types nothing.
const NamedKey kNamedKeys[] = {
    {"Home", 110, XK_Home, 0, 0},
    {"End", 115, XK_End, 0, 0},
    {"PgUp", 112, XK_Prior, 0, 0},
    {"PgDn", 117, XK_Next, 0, 0},
    {"KPHome", 79, XK_KP_Home, 0, 0},
    {"KPLeft", 83, XK_KP_Left, 0, 0},
    {"KPDelete", 91, XK_KP_Delete, 0, 0},
    {"KPDecimal", 91, XK_KP_Decimal, KMOD_NUMLOCK, U'.'},
    {"GreyDel", 119, XK_Delete, 0, 0},
    {"Ctrl+Left", 113, XK_Left, KMOD_CTRL, 0},
    {"Ctrl+Right", 114, XK_Right, KMOD_CTRL, 0},
    {"Ctrl+Home", 110, XK_Home, KMOD_CTRL, 0},
    {"Ctrl+End", 115, XK_End, KMOD_CTRL, 0},
    {"Ctrl+BS", 22, XK_BackSpace, KMOD_CTRL, 0},
    {"Ctrl+Del", 119, XK_Delete, KMOD_CTRL, 0},
    {"Caps", 66, XK_Caps_Lock, 0, 0},
    {"NumLock", 77, XK_Num_Lock, 0, 0},
    {"ScrollLock", 78, XK_Scroll_Lock, 0, 0},
    {"Esc", 9, XK_Escape, 0, 0},
    {"F1", 67, XK_F1, 0, 0},
    {"F12", 96, XK_F1 + 11, 0, 0},
    {"F24", 202, XK_F24, 0, 0},
    {"Super", 133, kSuper, 0, 0},
    {"Menu", 135, kMenu, 0, 0},
    {"Insert", 118, XK_Insert, 0, 0},
    {"Pause", 127, XK_Pause, 0, 0},
    {"Print", 107, XK_Print, 0, 0},
    {"AltGr", 108, XK_ISO_Level3_Shift, 0, 0},
    {"ModeSwitch", 108, XK_Mode_switch, 0, 0},
    {"Level5", 108, kLevel5, 0, 0},
    {"Level5Virtual", 203, kLevel5, 0, 0},
    {"LeftCtrl", 37, XK_Control_L, 0, 0},
    {"LeftAlt", 64, XK_Alt_L, 0, 0},
    {"RightShift", 62, XK_Shift_R, 0, 0},
    {"Alt+Tab", 23, XK_Tab, KMOD_ALT, 0},
    {"Shift+Tab", 23, XK_ISO_Left_Tab, KMOD_SHIFT, 0},
    {"Shift+Insert", 118, XK_Insert, KMOD_SHIFT, 0},
    {"Ctrl+v", 55, 'v', KMOD_CTRL, U'\x16'},
    {"Ctrl+Alt+p", 33, 'p', KMOD_CTRL | KMOD_ALT, U'\x10'},
    {"Alt+f", 41, 'f', KMOD_ALT, U'f'},
    {"AltGr+q", 24, '@', KMOD_ALTGR, U'@'},         // German: @
    {"AltGr+e", 26, 0xE9, KMOD_ALTGR, U'\u00E9'},    // us altgr-intl: e-acute
    {"AltGr+E", 26, 0x20AC, KMOD_ALTGR, U'\u20AC'},  // German: the euro sign, not in 850
    {"KPEnter", 104, XK_KP_Enter, 0, 0},
};

// Turns a script into key events: plain characters are typed as they stand; named keys go
// in braces: {BS} {Left} {Right} {Del} (keypad) {Up} {Down} {Shift} {Ctrl} {Tab} {Enter},
// {Ctrl+x} and {Alt+x} for a character typed with a modifier, and the desktop keys of
// kNamedKeys by name.
std::vector<KeyEvent> Keys(const std::string& script) {
  std::vector<KeyEvent> out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      out.push_back(CharEvent(static_cast<unsigned char>(script[i])));
      continue;
    }
    // The name is the text between the braces. i jumps to the closing brace and the loop's ++i
    // then steps past it.
    const std::size_t end = script.find('}', i);
    const std::string name = script.substr(i + 1, end - i - 1);
    i = end;
    const NamedKey* named = nullptr;
    // Names in kNamedKeys are distinct, so at most one entry matches. The table is searched before
    // the Ctrl+ and Alt+ prefixes are tried, so {Ctrl+v} and {Alt+f} go through desktop
    // translation while {Ctrl+s} and {Alt+1} are built with CharEvent.
    for (const NamedKey& k : kNamedKeys)
      if (name == k.name) named = &k;
    if (named) {
      out.push_back(
          DesktopEvent(named->keycode, named->keysym, named->modifiers, named->character));
    } else if (name == "BS") out.push_back(VirtualEvent(SC_BACKSPACE, VK_BACKSPACE, KC_CHAR, 8));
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
  // Points at the state under test, so that an abbreviation hit can copy the word into that
  // state's ReportedWord.
  WordState* state = nullptr;
  std::set<std::string> dictionary;
  std::set<std::string> abbreviations;
  // Returned by CheckModule; 0 makes the check stop right after "M" with no report, as
  // ExcludedWindowAndDisabledVulgarity shows.
  int moduleVerdict = 1;
  std::vector<std::string> calls;
  int misspelled = 0;
  int keyprocessed = 0;

  // A hit returns 1 after filling ReportedWord; the "ty" case shows that nothing else is called
  // after such a hit.
  int CheckForAbbreviation(const char* word) override {
    calls.push_back(std::string("A(") + word + ")");
    if (abbreviations.count(word) == 0) return 0;
    std::strcpy(state->ReportedWord, word);
    return 1;
  }
  int CheckModule() override {
    calls.push_back("M");
    return moduleVerdict;
  }
  // Ctrl+Alt+P is the hot key.
  int IsHotKeyChord(MPARAM mp1) override {
    // ClassifyKey consults this: in KeyKinds, Ctrl+Alt+p is taken as a separator rather than a
    // chord.
    const ULONG p1 = platform::LONGFROMMP(mp1);
    return ((p1 >> 24) & 0xFF) == 0x19 && (p1 & KC_CTRL) && (p1 & KC_ALT) ? 1 : 0;
  }
  int CheckForVulgarity(char* word) override {
    calls.push_back(std::string("V(") + word + ")");
    // The comparison ignores case, so "Fuck" is caught as well.
    return strcasecmp(word, "fuck") == 0 ? 1 : 0;
  }
  int FindWord(const char* word) override {
    calls.push_back(std::string("F(") + word + ")");
    return dictionary.count(word) != 0 ? 1 : 0;
  }
  // UM_KEYPROCESSED is only counted, not recorded, so the call list shows lookups and reports
  // only. Any other message fails the test.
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
      // Posts are left out, so expected call strings list only the sink's lookups.
      if (c == "MISSPELLED") continue;
      if (!out.empty()) out += ' ';
      out += c;
    }
    return out;
  }
};

// Each test starts from default settings, with the sink wired to the fixture's state and a
// dictionary of three words.
class WordAssemblerTest : public ::testing::Test {
 protected:
  WordAssemblerTest() {
    SetDefaultSettings(settings);
    sink.state = &state;
    sink.dictionary = {"hello", "word", "cow"};
  }

  void Feed(const std::string& script) {
    // Every Feed continues on the same state, so words, trails and reports carry over from earlier
    // Feed calls.
    for (const KeyEvent& e : Keys(script)) ProcessLetter(state, settings, sink, e.mp1, e.mp2);
  }

  SettingsRecord settings{};
  WordState state;
  RecordingSink sink;
};

TEST_F(WordAssemblerTest, ValidCharacters) {
  // Under the default settings a word character is an ASCII letter, a byte from 0x80 to 0xA7, 0xE1
  // or the apostrophe.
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
  // Each of the 7 letters posts UM_KEYPROCESSED. The space that ends the word posts UM_MISSPELLED
  // instead, so the count stays at 7 until the next key.
  Feed("speling");
  EXPECT_EQ(sink.keyprocessed, 7);
  EXPECT_EQ(sink.misspelled, 0);
  Feed(" ");
  EXPECT_EQ(sink.misspelled, 1);
  EXPECT_EQ(sink.keyprocessed, 7) << "no UM_KEYPROCESSED for the key that reported";
  EXPECT_STREQ(state.ReportedWord, "speling");
  // After the report the word buffer is emptied and the trail starts with the separator that ended
  // the word.
  EXPECT_EQ(ReadTrail(state).state, TrailState::kKnown);
  EXPECT_EQ(std::string(ReadTrail(state).text), " ");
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
  // The settings for each case; expectedCalls uses the SinkCalls format.
  ULONG destructiveBackspace;
  ULONG apostrophe;
  USHORT minLetters;
  std::string expectedCalls;
};
// Lets gtest name a failing case by its name instead of dumping the struct.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class WordCaseTest : public WordAssemblerTest,
                     public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCaseTest, Calls) {
  const WordCase& c = GetParam();
  settings.fDestructiveBackspace = c.destructiveBackspace;
  settings.fApostrophe = c.apostrophe;
  settings.usMinLetters = c.minLetters;
  // "ty" is the only abbreviation; AbbreviationBeforeLengthAndWindow shows it is found even though
  // it is shorter than usMinLetters.
  sink.abbreviations = {"ty"};
  // The word model itself: a digit ends a word here (words with digits are skipped only
  // with the address setting, TypedTextTest).
  state.SkipAddresses = false;
  Feed(c.script);
  EXPECT_EQ(sink.SinkCalls(), c.expectedCalls) << c.script;
}

// The longest word that is checked has 28 letters; at 29 letters the abbreviation check receives
// an empty word and nothing else is called.
const std::string k28(28, 'a');
const std::string k29(29, 'a');

// Every separator calls the abbreviation check, even on an empty word, and only words of at least
// usMinLetters go further. "teh" stops after A because 3 < 4. With destructive backspace
// "cat{BS}{BS}ow" has length 3 and is not looked up, while in overwrite mode the same keys reach
// length 4 (WordLengthFollowsBackspaceMode), so "cow" is looked up.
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
        WordCase{"HomeEndsWord", "word{Home}", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"CtrlLeftForgetsWord", "wor{Ctrl+Left}ds ", 1, 1, 2, "A(ds) M V(ds) F(ds)"},
        WordCase{"LockAndFunctionKeysKeepWord", "wo{Caps}{F1}{Esc}{Insert}{Super}rd ", 1, 1, 4,
                 "A(word) M V(word) F(word)"},
        WordCase{"AltGrKeepsWord", "wo{AltGr}rd ", 1, 1, 4, "A(word) M V(word) F(word)"},
        WordCase{"Vulgar", "Fuck ", 1, 1, 4, "A(Fuck) M V(Fuck)"},
        WordCase{"AbbreviationBeforeLengthAndWindow", "ty ", 1, 1, 4, "A(ty)"},
        WordCase{"EmptyWordAtEverySeparator", "  ", 1, 1, 4, "A() A()"}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return info.param.name; });

TEST_F(WordAssemblerTest, WordLengthFollowsBackspaceMode) {
  // With destructive backspace: c, a and t give length 3, the two backspaces bring it to 1, and
  // "o" gives 2.
  Feed("cat{BS}{BS}o");
  EXPECT_EQ(state.WordLength, 2);
  EXPECT_EQ(state.WordCursor, 2);

  WordState other;
  settings.fDestructiveBackspace = 0;
  // The sink is repointed so that an abbreviation hit would write into the second state.
  sink.state = &other;
  // Without destructive backspace the backspaces leave the length at 3 and "o" keeps it at 3, but
  // one more letter raises it to 4 although only "cow" lies before the cursor.
  for (const KeyEvent& e : Keys("cat{BS}{BS}o")) ProcessLetter(other, settings, sink, e.mp1, e.mp2);
  EXPECT_EQ(other.WordLength, 3);
  for (const KeyEvent& e : Keys("w")) ProcessLetter(other, settings, sink, e.mp1, e.mp2);
  EXPECT_EQ(other.WordLength, 4);
}

TEST_F(WordAssemblerTest, ExcludedWindowAndDisabledVulgarity) {
  // With the window excluded the chain stops after the module check and no misspelling is posted.
  sink.moduleVerdict = 0;
  Feed("speling ");
  EXPECT_EQ(sink.SinkCalls(), "A(speling) M");
  EXPECT_EQ(sink.misspelled, 0);

  sink.calls.clear();
  sink.moduleVerdict = 1;
  // With vulgarity warnings off the V step is skipped and "Fuck", which is not in the dictionary,
  // is reported as misspelled.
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
  // Every byte after the 7 letters must be zero, not just the one at the terminator.
  for (int i = 7; i < kReportedWordSize; ++i) EXPECT_EQ(state.ReportedWord[i], 0) << i;
}

// How each key is taken: the keys as the hook library hands them over.
struct KindCase {
  const char* key;
  KeyKind kind;
};

// Each key is classified on its own from the hook's translation. Keys sharing a code split by
// keysym: KPDelete versus KPDecimal. A chord depends on the key: Alt+f is a chord, Alt+Tab types
// nothing. AltGr+e gives a letter, while AltGr+q ('@') and AltGr+E (not in 850) give separators.
TEST_F(WordAssemblerTest, KeyKinds) {
  const KindCase cases[] = {
      {"a", KeyKind::kLetter},           {"'", KeyKind::kLetter},
      {" ", KeyKind::kSeparator},        {".", KeyKind::kSeparator},
      {"{Enter}", KeyKind::kSeparator},  {"{Tab}", KeyKind::kSeparator},
      {"{KPEnter}", KeyKind::kSeparator}, {"{Shift+Tab}", KeyKind::kSeparator},
      {"{KPDecimal}", KeyKind::kSeparator}, {"{GreyDel}", KeyKind::kSeparator},
      {"{LeftCtrl}", KeyKind::kSeparator}, {"{LeftAlt}", KeyKind::kSeparator},
      {"{BS}", KeyKind::kBackspace},     {"{Left}", KeyKind::kLeft},
      {"{KPLeft}", KeyKind::kLeft},      {"{Right}", KeyKind::kRight},
      {"{Del}", KeyKind::kKeypadDelete}, {"{KPDelete}", KeyKind::kKeypadDelete},
      {"{Up}", KeyKind::kForget},        {"{Down}", KeyKind::kForget},
      {"{Home}", KeyKind::kMoveAway},    {"{End}", KeyKind::kMoveAway},
      {"{PgUp}", KeyKind::kMoveAway},    {"{PgDn}", KeyKind::kMoveAway},
      {"{KPHome}", KeyKind::kMoveAway},  {"{Ctrl+Left}", KeyKind::kForget},
      {"{Ctrl+Right}", KeyKind::kForget}, {"{Ctrl+Home}", KeyKind::kMoveAway},
      {"{Ctrl+End}", KeyKind::kMoveAway}, {"{Ctrl+BS}", KeyKind::kForget},
      {"{Ctrl+Del}", KeyKind::kForget},
      {"{Shift}", KeyKind::kShiftKey},   {"{RightShift}", KeyKind::kShiftKey},
      {"{AltGr}", KeyKind::kShiftKey},   {"{ModeSwitch}", KeyKind::kShiftKey},
      {"{Level5}", KeyKind::kShiftKey},
      {"{Level5Virtual}", KeyKind::kTypesNothing}, {"{Caps}", KeyKind::kTypesNothing},
      {"{NumLock}", KeyKind::kTypesNothing}, {"{ScrollLock}", KeyKind::kTypesNothing},
      {"{Esc}", KeyKind::kTypesNothing}, {"{F1}", KeyKind::kTypesNothing},
      {"{F12}", KeyKind::kTypesNothing}, {"{F24}", KeyKind::kTypesNothing},
      {"{Super}", KeyKind::kTypesNothing}, {"{Menu}", KeyKind::kTypesNothing},
      {"{Insert}", KeyKind::kTypesNothing}, {"{Pause}", KeyKind::kTypesNothing},
      {"{Print}", KeyKind::kTypesNothing}, {"{Alt+Tab}", KeyKind::kTypesNothing},
      {"{Ctrl+v}", KeyKind::kChord},     {"{Ctrl+s}", KeyKind::kChord},
      {"{Alt+f}", KeyKind::kChord},      {"{Shift+Insert}", KeyKind::kChord},
      {"{Ctrl+Alt+p}", KeyKind::kSeparator},  // the hot key: ends the word, edits nothing
      {"{AltGr+q}", KeyKind::kSeparator}, {"{AltGr+e}", KeyKind::kLetter},
      {"{AltGr+E}", KeyKind::kSeparator},
  };
  for (const KindCase& c : cases) {
    const std::vector<KeyEvent> events = Keys(c.key);
    // Each name must produce exactly one event; the ASSERT stops the test before events[0] is read
    // if it does not.
    ASSERT_EQ(events.size(), 1u) << c.key;
    EXPECT_EQ(ClassifyKey(events[0].mp1, events[0].mp2, settings, sink), c.kind) << c.key;
  }
}

// The trail after a whole script: what follows the last reported word ("speling" or
// "wrold" unless said otherwise), as far as the keys tell.
struct TrailCase {
  const char* name;
  std::string script;
  TrailState state;
  std::string text;  // kKnown: the bytes after the word
  std::string word;  // the word the trail follows, when it matters ("" not looked at)
};
void PrintTo(const TrailCase& c, std::ostream* os) { *os << c.name; }

class TrailTest : public WordAssemblerTest, public ::testing::WithParamInterface<TrailCase> {};

TEST_P(TrailTest, AfterScript) {
  const TrailCase& c = GetParam();
  Feed(c.script);
  const Trail t = ReadTrail(state);
  EXPECT_EQ(t.state, c.state) << c.script;
  if (c.state == TrailState::kKnown) {
    // Only the first length bytes of the trail text are compared.
    EXPECT_EQ(std::string(t.text, static_cast<std::size_t>(t.length)), c.text) << c.script;
  }
  // An empty expected word means the trail's word is not checked.
  if (!c.word.empty()) {
    EXPECT_STREQ(t.word, c.word.c_str());
  }
}

// Backspace takes bytes off the trail (" abc" minus two is " a") until the trail is empty; one
// more goes into the word and makes the position unknown. A new report restarts the trail after
// the new word. Enter and Tab fix the state at kLineEnd whatever follows, 70 further bytes give
// kTooLong, and cursor moves, pastes and command chords make the position unknown.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TrailTest,
    ::testing::Values(
        TrailCase{"NothingReported", "abc def", TrailState::kUnknown, "", ""},
        TrailCase{"SeparatorOnly", "speling ", TrailState::kKnown, " ", ""},
        TrailCase{"WordsAfter", "I hvae a cat", TrailState::kKnown, " a cat", "hvae"},
        TrailCase{"PunctuationAfter", "speling, ok.", TrailState::kKnown, ", ok.", ""},
        TrailCase{"LaterUnknownWordsKeepGoing", "speling teh x", TrailState::kKnown, " teh x", ""},
        TrailCase{"NextReportStartsAnew", "speling ab wrold ok", TrailState::kKnown, " ok",
                  "wrold"},
        TrailCase{"BackspaceTakesBack", "speling abc{BS}{BS}", TrailState::kKnown, " a", ""},
        TrailCase{"BackspaceToTheWord", "speling ab{BS}{BS}{BS}", TrailState::kKnown, "", ""},
        TrailCase{"BackspaceIntoTheWord", "speling {BS}{BS}", TrailState::kUnknown, "", ""},
        TrailCase{"BackspaceThenRetype", "speling a{BS}the", TrailState::kKnown, " the", ""},
        TrailCase{"CapsLockTypesNothing", "Halo wrold {Caps}abc{Caps}", TrailState::kKnown,
                  " abc", "wrold"},
        TrailCase{"NonTypingKeys",
                  "speling {NumLock}{ScrollLock}{Esc}{F1}{F24}{Super}{Menu}{Insert}{Pause}"
                  "{Print}a",
                  TrailState::kKnown, " a", ""},
        TrailCase{"AltGrIsAShift", "Halo wrold a{AltGr}{AltGr+q}b", TrailState::kKnown, " a@b",
                  "wrold"},
        TrailCase{"Level5IsAShift", "speling a{Level5}b", TrailState::kKnown, " ab", ""},
        TrailCase{"ShiftIsNothing", "speling {Shift}A{RightShift}", TrailState::kKnown, " A", ""},
        TrailCase{"CtrlAloneTypesNothing", "speling{LeftCtrl}", TrailState::kKnown, "", ""},
        TrailCase{"HotKeyKeeps", "speling a{LeftCtrl}{LeftAlt}{Ctrl+Alt+p}", TrailState::kKnown,
                  " a", ""},
        TrailCase{"AltTabKeeps", "speling a{LeftAlt}{Alt+Tab}", TrailState::kKnown, " a", ""},
        TrailCase{"GreyDeleteKeeps", "speling a{GreyDel}b", TrailState::kKnown, " ab", ""},
        TrailCase{"KeypadDeleteKeeps", "speling a{Del}b", TrailState::kKnown, " ab", ""},
        TrailCase{"KeypadDecimalTypes", "speling {KPDecimal}", TrailState::kKnown, " .", ""},
        TrailCase{"Enter", "speling a{Enter}", TrailState::kLineEnd, "", ""},
        TrailCase{"EnterEndsTheWord", "speling{Enter}", TrailState::kLineEnd, "", ""},
        TrailCase{"KeypadEnter", "speling {KPEnter}", TrailState::kLineEnd, "", ""},
        TrailCase{"Tab", "speling{Tab}", TrailState::kLineEnd, "", ""},
        TrailCase{"LineEndStaysAfterTyping", "speling{Enter}ok so", TrailState::kLineEnd, "", ""},
        TrailCase{"NotInCodePage", "speling {AltGr+E}", TrailState::kNotTypeable, "", ""},
        TrailCase{"TooMuch", "speling " + std::string(70, 'x'), TrailState::kTooLong, "", ""},
        TrailCase{"Home", "speling a{Home}", TrailState::kUnknown, "", ""},
        TrailCase{"WordBeforeHomeIsCheckedButNotReplaceable", "a wrold{Home}",
                  TrailState::kUnknown, "", ""},
        TrailCase{"End", "speling a{End}", TrailState::kUnknown, "", ""},
        TrailCase{"PageUp", "speling a{PgUp}", TrailState::kUnknown, "", ""},
        TrailCase{"PageDown", "speling a{PgDn}", TrailState::kUnknown, "", ""},
        TrailCase{"Left", "speling ab{Left}", TrailState::kUnknown, "", ""},
        TrailCase{"KeypadLeft", "speling ab{KPLeft}", TrailState::kUnknown, "", ""},
        TrailCase{"Right", "speling ab{Right}", TrailState::kUnknown, "", ""},
        TrailCase{"Up", "speling {Up}a", TrailState::kUnknown, "", ""},
        TrailCase{"Down", "speling {Down}a", TrailState::kUnknown, "", ""},
        TrailCase{"CtrlLeft", "speling a{Ctrl+Left}", TrailState::kUnknown, "", ""},
        TrailCase{"CtrlRight", "speling a{Ctrl+Right}", TrailState::kUnknown, "", ""},
        TrailCase{"CtrlHome", "speling a{Ctrl+Home}", TrailState::kUnknown, "", ""},
        TrailCase{"CtrlEnd", "speling a{Ctrl+End}", TrailState::kUnknown, "", ""},
        TrailCase{"CtrlBackspace", "speling ab{Ctrl+BS}", TrailState::kUnknown, "", ""},
        TrailCase{"CtrlDelete", "speling ab{Ctrl+Del}", TrailState::kUnknown, "", ""},
        TrailCase{"Paste", "speling a{Ctrl+v}", TrailState::kUnknown, "", ""},
        TrailCase{"ShiftInsertPastes", "speling a{Shift+Insert}", TrailState::kUnknown, "", ""},
        TrailCase{"ReportByChordIsUnknown", "speling{Ctrl+s}", TrailState::kUnknown, "", ""},
        TrailCase{"AltLetterIsACommand", "speling a{Alt+f}", TrailState::kUnknown, "", ""}),
    [](const ::testing::TestParamInfo<TrailCase>& info) { return info.param.name; });

TEST_F(WordAssemblerTest, AccentsTypedWithAltGrStayInTheWord) {
  // us altgr-intl: AltGr+e types e-acute; the AltGr key itself ends nothing.
  Feed("r{AltGr}{AltGr+e}sum{AltGr}{AltGr+e} ");
  EXPECT_EQ(sink.SinkCalls(), "A(r\x82sum\x82) M V(r\x82sum\x82) F(r\x82sum\x82)");
}

// The one decision of replacement, from a trail.
struct PlanCase {
  const char* name;
  TrailState state;
  std::string trailWord;
  std::string trailText;
  std::string word;  // the word to replace
  PlanVerdict verdict;
  int deleteCount;
  std::string text;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, Decision) {
  const PlanCase& c = GetParam();
  Trail t;
  t.state = c.state;
  // The word and trail are written into the Trail by hand, so the plan is tested apart from the
  // assembler.
  std::memcpy(t.word, c.trailWord.data(), c.trailWord.size());
  std::memcpy(t.text, c.trailText.data(), c.trailText.size());
  t.length = static_cast<int>(c.trailText.size());
  // When the replacement is safe, the word and its trail are deleted and retyped: "hvae" (4) plus
  // " a cat" (6) gives deleteCount 10 and the text "have a cat".
  const ReplacementPlan plan = PlanReplacement(t, c.word.c_str(), "have");
  EXPECT_EQ(plan.verdict, c.verdict);
  if (c.verdict == PlanVerdict::kSafe) {
    EXPECT_EQ(plan.deleteCount, c.deleteCount);
    EXPECT_EQ(plan.text, c.text);
  } else {
    // Every refusal verdict must have a non-empty message to show.
    EXPECT_NE(std::string(PlanRefusalText(c.verdict)), "");
  }
}

// The chosen word must equal the trail's word byte for byte, so a different letter case is
// refused, and an empty word is refused even when the trail's word is also empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTest,
    ::testing::Values(
        PlanCase{"TrailTypedAgain", TrailState::kKnown, "hvae", " a cat", "hvae", PlanVerdict::kSafe,
                 10, "have a cat"},
        PlanCase{"NothingAfter", TrailState::kKnown, "hvae", "", "hvae", PlanVerdict::kSafe, 4,
                 "have"},
        PlanCase{"Unknown", TrailState::kUnknown, "", "", "hvae", PlanVerdict::kPositionUnknown, 0, ""},
        PlanCase{"AnotherWordChosen", TrailState::kKnown, "hvae", " ", "teh",
                 PlanVerdict::kOtherWord, 0, ""},
        PlanCase{"CaseMatters", TrailState::kKnown, "hvae", " ", "Hvae", PlanVerdict::kOtherWord, 0, ""},
        PlanCase{"EmptyWord", TrailState::kKnown, "", " ", "", PlanVerdict::kOtherWord, 0, ""},
        PlanCase{"LineEnd", TrailState::kLineEnd, "hvae", "", "hvae", PlanVerdict::kLineEnd, 0, ""},
        PlanCase{"NotTypeable", TrailState::kNotTypeable, "hvae", "", "hvae",
                 PlanVerdict::kNotTypeable, 0, ""},
        PlanCase{"TooMuch", TrailState::kTooLong, "hvae", "", "hvae", PlanVerdict::kTooLong, 0, ""}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });
TEST_F(WordAssemblerTest, RightMovesOnlyInsideWord) {
  // At the start of a word Right does nothing and the cursor stays at 0.
  Feed("{Right}");
  EXPECT_EQ(state.WordCursor, 0) << "Right at the start does nothing";
  Feed("abc{Left}{Left}");
  EXPECT_EQ(state.AppendMode, 0u);
  Feed("{Right}");
  EXPECT_EQ(state.WordCursor, 2);
  EXPECT_EQ(state.AppendMode, 1u) << "WordLength 3 >= WordCursor 2";
  // Right can move past the last letter: with length 3 the cursor reaches 4 and AppendMode drops
  // back to 0.
  Feed("{Right}{Right}");
  EXPECT_EQ(state.WordCursor, 4);
  EXPECT_EQ(state.AppendMode, 0u) << "WordLength 3 < WordCursor 4";
}

TEST_F(WordAssemblerTest, CursorPastEndResetsNextEvent) {
  // 28 letters, back one, then Right twice puts the cursor at 29: the next event resets.
  Feed(std::string(28, 'a') + "{Left}{Right}{Right}");
  EXPECT_EQ(state.WordCursor, 29);
  // The out-of-range cursor makes the next event start a fresh word, so "b" leaves cursor and
  // length at 1.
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
  // After two deletes the buffer holds 27 letters while WordLength counts 26.
  EXPECT_EQ(state.WordLength, 26);
  EXPECT_EQ(state.WordCursor, 29);
  // The cursor at 29 makes this Delete reset the word to empty.
  Feed("{Del}");
  EXPECT_EQ(state.WordLength, 0);
  EXPECT_EQ(state.WordCursor, 0);
}

TEST_F(WordAssemblerTest, ClearWordKeepsTrailAndReport) {
  Feed("speling abc");
  // ClearWord empties only the word: the trail " abc" and the reported "speling" are kept.
  ClearWord(state);
  EXPECT_EQ(state.WordCursor, 0);
  EXPECT_EQ(state.WordLength, 0);
  for (char b : state.WordBuffer) EXPECT_EQ(b, 0);
  EXPECT_EQ(std::string(ReadTrail(state).text), " abc");
  EXPECT_STREQ(state.ReportedWord, "speling");
}

// A long random key sequence: the state never leaves its buffers and every event posts
// exactly one notification. Run under the sanitizer build as well.
TEST(WordAssemblerRandom, StateStaysInBounds) {
  // A fixed seed makes every run type the same sequence, so a failing event number can be
  // reproduced.
  std::mt19937 rng(20240611);
  const std::vector<KeyEvent> named = Keys(
      "{BS}{Left}{Right}{Del}{Up}{Down}{Shift}{Ctrl}{Home}{Caps}{AltGr}{Ctrl+v}{GreyDel}{F1}");
  const std::vector<KeyEvent> separators = Keys(" .,1{Tab}{Enter}{Ctrl+s}{Alt+x}");
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABZ'\x80\x99\xA7\xE1";

  // Each sink answer is random, so all branches of the check chain are reached; each lookup also
  // checks that the word passed is at most kWordBufferSize - 2 bytes long.
  struct RandomSink : WordSink {
    std::mt19937* rng;
    WordState* state;
    int posts = 0;
    int misspelled = 0;
    // True about once in oneIn calls.
    bool Coin(int oneIn) { return (*rng)() % oneIn == 0; }
    void Check(const char* word) {
      EXPECT_LE(strnlen(word, kWordBufferSize), static_cast<std::size_t>(kWordBufferSize - 2));
    }
    int CheckForAbbreviation(const char* word) override {
      Check(word);
      if (!Coin(50)) return 0;
      std::strcpy(state->ReportedWord, word);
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
  // The four rounds cover both backspace modes, the apostrophe on and off, and minimum lengths
  // from 2 to 5.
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
      // About 55% of events are word characters, 30% editing and other named keys, and 15%
      // separators.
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
      // Exactly one post per event, either UM_KEYPROCESSED or UM_MISSPELLED.
      ASSERT_EQ(sink.posts, postsBefore + 1) << "event " << i;
      ASSERT_GE(state.WordCursor, -1) << "event " << i;
      ASSERT_LE(state.WordCursor, kWordBufferSize - 1) << "event " << i;
      ASSERT_GE(state.WordLength, -kWordBufferSize) << "event " << i;
      ASSERT_LE(state.WordLength, 2 * kWordBufferSize) << "event " << i;
      // The last byte of the word buffer must stay zero after every event, so the word is always
      // terminated inside the buffer.
      ASSERT_EQ(state.WordBuffer[kWordBufferSize - 1], 0) << "event " << i;
      ASSERT_LT(strnlen(state.ReportedWord, kReportedWordSize),
                static_cast<std::size_t>(kWordBufferSize))
          << "event " << i;
    }
    reports += sink.misspelled;
  }
  // At least one misspelling must be posted, so the report path was taken at least once.
  EXPECT_GT(reports, 0) << "the sequence should reach reported words";
}

// Text as people write it, typed key by key through the hook's key translation: the words
// looked up are those vigcheck checks in the same text (testing/textcases.h).
class TypedTextTest : public WordAssemblerTest {
 protected:
  TypedTextTest() {
    // Two-letter words are looked up, and with the vulgarity step off the call list has no V
    // entries.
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
      // Latin-1 code points are used directly as keysyms; any other code point gets 0x01000000
      // added, which is X11's Unicode keysym form.
      key.keysym = u < 0x100 ? static_cast<ULONG>(u) : 0x01000000u | static_cast<ULONG>(u);
      // X key codes are scan codes plus 8; characters outside ASCII all use a key of the letter
      // block.
      key.keycode = (u < 0x80 ? ScanOf(static_cast<unsigned char>(u)) : 0x1A) + 8;
      key.character = u;
      if (u >= 'A' && u <= 'Z') key.modifiers = KMOD_SHIFT;
      const WmCharParams wm = TranslateKey(key, CP_850);
      ProcessLetter(state, settings, sink, MPFROMLONG(wm.mp1), MPFROMLONG(wm.mp2));
    }
    std::vector<std::string> found;
    for (const auto& c : sink.calls) {
      // Strips "F(" and ")" and converts the word from code page 850 to UTF-8, so it can be
      // compared with the UTF-8 expectations.
      if (c.rfind("F(", 0) == 0) found.push_back(CpToUtf8(CP_850, c.substr(2, c.size() - 3)).text);
    }
    return found;
  }
};

TEST_F(TypedTextTest, EdgeCasesLookUpTheWordsVigcheckChecks) {
  // c.what is printed so that a failing edge case names itself.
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
  // Down forgets the address, so "wrod" after it is checked again.
  Feed("http://a{Down}wrod ");
  EXPECT_EQ(sink.SinkCalls(), "A(wrod) M F(wrod)");
}

TEST_F(TypedTextTest, SkippingCanBeSwitchedOff) {
  state.SkipAddresses = false;
  // With skipping off the digit ends "mp3" at "mp"; with it on, the address and the word with a
  // digit are both skipped.
  EXPECT_EQ(Type("www.gnu.org mp3"), (std::vector<std::string>{"www", "gnu", "org", "mp"}));
  state.SkipAddresses = true;
  EXPECT_EQ(Type("www.gnu.org mp3"), std::vector<std::string>{});
}

}  // namespace
}  // namespace orthovig
