// SPDX-License-Identifier: GPL-3.0-or-later
// vigcheck: word splitting, list mode, the ispell pipe protocol, options, UTF-8 at the
// edges, and the program's exit statuses.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/words/engine_fixture.h"
#include "testing/textcases.h"
#include "words/vigcheck/vigcheck.h"

namespace words_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

TEST(VigcheckWords, SplitTable) {
  struct Case {
    std::string line;
    std::vector<std::pair<size_t, std::string>> words;
  } cases[] = {
      {"", {}},
      {"hello, world!", {{0, "hello"}, {7, "world"}}},
      {"'quoted' they're 'tis", {{1, "quoted"}, {9, "they're"}, {18, "tis"}}},
      {"abc123def x", {{10, "x"}}},  // a run with digits is no word to check
      {"see https://a.org/b x@y.z C:\\dir a/b ok", {{0, "see"}, {37, "ok"}}},
      {std::string("\0uvre ok", 8), {{6, "ok"}}},  // a letter the code page lacks: skipped whole
      {"caf\x82 na\x8bve", {{0, "caf\x82"}, {5, "na\x8bve"}}},  // code page 850 bytes
      {"''' -- ...", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<size_t, std::string>> got;
    for (const auto& w : vigcheck::SplitWords(c.line)) got.emplace_back(w.offset, w.text);
    EXPECT_EQ(got, c.words) << c.line;
  }
}

TEST(VigcheckOptions, ParseTable) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"-a"}, true},         {{"-d", "x.dct", "-p", "u"}, true}, {{"-dx.dct"}, true},
      {{"-l", "3"}, true},    {{"-l", "0"}, false},               {{"-l", "x"}, false},
      {{"-e", "49"}, false},  {{"-e", "99"}, true},               {{"-c", "437"}, true},
      {{"-c", "1252"}, false}, {{"-q"}, false},                   {{"-d"}, false},
      {{"-a", "file"}, false}, {{"--", "-a"}, true},              {{"-n", "0"}, true},
  };
  for (const auto& c : cases) {
    vigcheck::Options o;
    std::string error;
    EXPECT_EQ(vigcheck::ParseArguments(c.args, &o, &error), c.ok) << c.args[0] << " " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

class VigcheckTest : public EngineTest {
 protected:
  int Check(vigcheck::Options o, const std::string& input) {
    if (o.dictionary.empty()) o.dictionary = dict_;
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return vigcheck::Run(o, "", in, out_, err_);
  }
  std::ostringstream out_, err_;
};

TEST_F(VigcheckTest, ListModePrintsMisspelledWordsInUtf8) {
  vigcheck::Options o;
  EXPECT_EQ(Check(o, "Hello wrold, the apple\nspeling is hard\n"), vigcheck::kExitMisspelled);
  EXPECT_EQ(out_.str(), "wrold\nspeling\nis\nhard\n");
  EXPECT_EQ(Check(o, "hello HELLO Hello apples\n"), vigcheck::kExitClean);
  EXPECT_EQ(out_.str(), "");
  // UTF-8 in and out: é is a word character of the code page, € is not (it splits).
  EXPECT_EQ(Check(o, "caf\xc3\xa9 hel\xe2\x82\xaclo\n"), vigcheck::kExitMisspelled);
  EXPECT_EQ(out_.str(), "caf\xc3\xa9\nhel\nlo\n");
  // Minimum length: shorter words are not checked.
  o.minLength = 5;
  EXPECT_EQ(Check(o, "xyz abcd wrold\n"), vigcheck::kExitMisspelled);
  EXPECT_EQ(out_.str(), "wrold\n");
  // Invalid UTF-8 is reported and counts as an error; the rest is still checked.
  o.minLength = 1;
  EXPECT_EQ(Check(o, "wrold \xff hello\n"), vigcheck::kExitError);
  EXPECT_EQ(out_.str(), "wrold\n");
  EXPECT_NE(err_.str().find("line 1: invalid UTF-8"), std::string::npos);
}

TEST_F(VigcheckTest, PipeModeSpeaksTheIspellProtocol) {
  vigcheck::Options o;
  o.pipe = true;
  o.userWords = user_;
  o.maxSuggestions = 3;
  const std::string input =
      "hello wrold\n"   // * then & with offset 6
      "*zorblat\n"      // add to the user-word file
      "@quux\n"         // accept for this run
      "zorblat quux\n"  // both known now
      "!\n"             // terse: no * lines
      "Helo qqqqqqqqqqqq\n"
      "%\n"
      "^*apple\n"       // ^ escapes a line that starts with a command character
      "\n";
  EXPECT_EQ(Check(o, input), vigcheck::kExitClean);
  std::istringstream lines(out_.str());
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("@(#) International Ispell Version 3.1.20 (but really Orthovigil vigcheck ", 0), 0u);
  const std::vector<std::string> rest(got.begin() + 1, got.end());
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "*", "& wrold 2 6: world, word", "",
                      "*", "*", "",
                      "& Helo 3 0: Hello, Hell, Help", "# qqqqqqqqqqqq 5", "",
                      "*", "",
                      ""}));
  EXPECT_EQ(ReadFile(user_), "zorblat\n");
  EXPECT_EQ(ReadFile(user_).find("quux"), std::string::npos);
}

// The text cases the word assembler types too: every word checked, none in the dictionary.
TEST_F(VigcheckTest, TextEdgeCasesCheckTheWordsTheAssemblerLooksUp) {
  vigcheck::Options o;
  o.dictionary = dir_.File("none-known.dct").string();
  ASSERT_TRUE(MakeDictionary(o.dictionary, {"zzzz"}));
  o.minLength = 2;
  for (const auto& c : testing_support::TextEdgeCases()) {
    std::string expected;
    for (const auto& w : c.checked) expected += w + "\n";
    Check(o, c.text + "\n");
    EXPECT_EQ(out_.str(), expected) << c.what;
  }
}

// The typographic apostrophe no longer splits words or hides errors, in both modes; a word
// with a letter the code page lacks is skipped whole.
TEST_F(VigcheckTest, TypographicApostrophesAndForeignLetters) {
  vigcheck::Options o;
  o.dictionary = dir_.File("contractions.dct").string();
  ASSERT_TRUE(MakeDictionary(o.dictionary, {"I've", "you've", "they'll", "isn't", "O'Brien", "would've", "does"}));
  EXPECT_EQ(Check(o, "I\u2019ve you\u2019ve they\u2019ll isn\u2019t O\u2019Brien would\u2019ve\n"), vigcheck::kExitClean);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(Check(o, "does\u2019nt \u0152uvre \u0141\u00F3d\u017A \u03BB\u03CC\u03B3\u03BF\u03C2\n"), vigcheck::kExitMisspelled);
  EXPECT_EQ(out_.str(), "does'nt\n");
  o.pipe = true;
  o.maxSuggestions = 0;
  EXPECT_EQ(Check(o, "does\u2019nt isn\u2019t \u0152uvre www.x.org\n"), vigcheck::kExitClean);
  EXPECT_NE(out_.str().find("\n# does'nt 0\n*\n\n"), std::string::npos) << out_.str();
}

TEST_F(VigcheckTest, DictionaryErrors) {
  vigcheck::Options o;
  o.dictionary = dir_.File("none.dct").string();
  EXPECT_EQ(Check(o, "x\n"), vigcheck::kExitError);
  EXPECT_NE(err_.str().find("dictionary missing or unreadable"), std::string::npos);
  ASSERT_TRUE(WriteFile(dir_.File("bad.dct"), "not a dictionary at all, not at all"));
  o.dictionary = dir_.File("bad.dct").string();
  EXPECT_EQ(Check(o, "x\n"), vigcheck::kExitError);
  EXPECT_NE(err_.str().find("not a dictionary, or damaged"), std::string::npos);
}

// The program itself: exit statuses and files.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VigcheckTest, ProgramExitStatuses) {
  const std::string program = VIGCHECK_PROGRAM;
  const std::string d = " -d '" + dict_ + "'";
  ASSERT_TRUE(WriteFile(dir_.File("good.txt"), "hello world\n"));
  ASSERT_TRUE(WriteFile(dir_.File("bad.txt"), "hello wrold\n"));
  EXPECT_EQ(Shell(program + d + " '" + dir_.File("good.txt").string() + "' >/dev/null"), 0);
  EXPECT_EQ(Shell(program + d + " '" + dir_.File("bad.txt").string() + "' >/dev/null"), 1);
  EXPECT_EQ(Shell(program + d + " '" + dir_.File("missing.txt").string() + "' 2>/dev/null"), 2);
  EXPECT_EQ(Shell(program + " -z 2>/dev/null"), 2);
  EXPECT_EQ(Shell("echo wrold | " + program + d + " -a >/dev/null"), 0);
  EXPECT_EQ(Shell("cd '" + dir_.Path().string() + "' && OV_DICT_PATH= DPATH= " + program +
                  " -d '" + dir_.File("none.dct").string() + "' </dev/null 2>/dev/null"),
            2);
  EXPECT_EQ(Shell(program + " --help >/dev/null"), 0);
}

}  // namespace
}  // namespace words_test
