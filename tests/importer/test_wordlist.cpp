// SPDX-License-Identifier: GPL-3.0-or-later
// Word-list reading: the comment filter, the word reader and the UTF-8 conversion.
#include "importer/wordlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace importer {
namespace {

// Collects the reader's words in order and drops the empty strings that Next can return, so each
// expected list below holds only real words.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  WordReader reader(text);
  while (!reader.AtEnd()) {
    std::string w = reader.Next();
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

TEST(WordReader, Cases) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> words;
  } rows[] = {
      {"nested comments", "alpha /* beta /* gamma */ delta */ epsilon", {"alpha", "epsilon"}},
      {"backslash drops the next character", "\\xy", {"y"}},
      {"backslash inside a comment", "/* a \\*/ b */ c", {"c"}},
      {"lone slash dropped", "and/or", {"andor"}},
      {"digits and punctuation separate", "one2two,three-four", {"one", "two", "three", "four"}},
      {"apostrophe stays", "don't o'clock 'tis", {"don't", "o'clock", "'tis"}},
      {"code-page letters are word bytes", "caf\x82 stra\xE1", {"caf\x82", "stra\xE1"}},
      {"unclosed comment runs to the end", "a /* b c", {"a"}},
      {"close outside a comment passes", "a */ b", {"a", "b"}},
      {"empty", "", {}},
      {"word at the very end", "x y", {"x", "y"}},
  };
  for (const auto& row : rows) EXPECT_EQ(Words(row.text), row.words) << row.what;
}

// 300 q's then " next" yields exactly two words: the first is cut to 255 letters, the 45 q's past
// the limit are not reported as a word of their own, and reading resumes at "next".
TEST(WordReader, LongWordKeepsItsFirst255Letters) {
  const std::string text = std::string(300, 'q') + " next";
  const std::vector<std::string> words = Words(text);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], std::string(255, 'q'));
  EXPECT_EQ(words[1], "next");
}

// A lone high byte such as 0x82 is not valid UTF-8, so the check is false and a code-page file
// passes through unconverted.
TEST(Utf8, ConversionToCodePage850) {
  EXPECT_FALSE(IsUtf8WithNonAscii("plain ascii"));
  EXPECT_FALSE(IsUtf8WithNonAscii("caf\x82"));  // a code-page file stays as it is
  EXPECT_TRUE(IsUtf8WithNonAscii("caf\xC3\xA9"));
  EXPECT_EQ(Utf8To850("caf\xC3\xA9 \xC3\x85ngstr\xC3\xB6m"), "caf\x82 \x8Fngstr\x94m");
  // The euro sign is not in the code page: it becomes a space and ends the word.
  EXPECT_EQ(Utf8To850("ab\xE2\x82\xAC" "cd"), "ab cd");
  EXPECT_EQ(CodePage850ToUtf8("caf\x82"), "caf\xC3\xA9");
  // Round trip over all 128 high bytes: each code-page byte goes to UTF-8 and back to itself, so
  // the two directions agree on every byte 0x80 to 0xFF.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8To850(CodePage850ToUtf8(byte)), byte) << b;
  }
}

}  // namespace
}  // namespace importer
