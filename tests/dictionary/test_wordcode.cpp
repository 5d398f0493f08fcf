// SPDX-License-Identifier: GPL-3.0-or-later
// Word coding: the table's edge cases and a round trip over the whole English word list.
#include "dictionary/wordcode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace dictionary {
namespace {

// Letters U+00C0-U+00FF in code page 850 (0: not in the code page).
constexpr uint8_t kLatin1To850[64] = {
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// UTF-8 with ASCII and Latin-1 letters to code page 850; nothing for anything else.
std::optional<std::string> Utf8To850(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC3) && i + 1 < text.size()) {
      const auto next = static_cast<uint8_t>(text[++i]);
      if (next < 0x80 || next > 0xBF) return std::nullopt;
      const uint8_t mapped = kLatin1To850[next - 0x80];
      if (mapped == 0) return std::nullopt;
      out += static_cast<char>(mapped);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

struct Case {
  std::string word;
  std::string stem;
  int code;
};

TEST(WordCode, TableCases) {
  const Case cases[] = {
      {"nation", "n", 2},             // ation (2) before tion (27): earlier entries win
      {"DOGS", "DOG", 116},           // upper-case letter matches the lower-case ending
      {"ab\x91", "ab\x91", 165},      // 0x91 has no ending of its own
      {"ab\x99", "ab\x99", 165},      // neither has 0x99
      {"x", "", 121},                 // one letter: empty stem
      {"o'clock", "o", 0},
      {"able", "", 9},                // the whole word is an ending
      {"Table", "", 7},
      {"don't", "do", 65},
      {"caf\x82", "caf", 126},        // single-byte ending 0x82
      {"\xA5", "", 141},              // 0xA5 codes to 141, never 161
      {"\xA2", "", 157},              // 0xA2 codes to 157, never 158
      {"stra\xE1", "stra", 164},
      {"", "", 165},
      {"123", "123", 165},
  };
  for (const Case& c : cases) {
    std::string word = c.word;
    EXPECT_EQ(EncodeWord(word), c.code) << c.word;
    EXPECT_EQ(word, c.stem) << c.word;
  }
}

TEST(WordCode, DecodeAppendsTheEnding) {
  EXPECT_EQ(DecodeWord("n", 2), "nation");
  EXPECT_EQ(DecodeWord("o", 0), "o'clock");
  EXPECT_EQ(DecodeWord("ab\x91", 165), "ab\x91");
  EXPECT_EQ(DecodeWord("stra", 164), "stra\xE1");
  EXPECT_EQ(DecodeWord("x", 200), "x");
}

TEST(WordCode, WordBytes) {
  int count = 0;
  for (int b = 0; b < 256; ++b) count += IsWordByte(static_cast<uint8_t>(b)) ? 1 : 0;
  EXPECT_EQ(count, 52 + 1 + 40 + 1);
  EXPECT_TRUE(IsWordByte('\''));
  EXPECT_TRUE(IsWordByte(0xA7));
  EXPECT_FALSE(IsWordByte(0xA8));
  EXPECT_TRUE(IsWordByte(0xE1));
  EXPECT_FALSE(IsWordByte('-'));
}

// Every word of the English list codes to a stem that is a prefix of the word, and
// decodes back to the word (the ending comes back in lower case).
TEST(WordCode, RoundTripOverTheEnglishWordList) {
  std::ifstream in("/usr/share/dict/american-english");
  ASSERT_TRUE(in) << "the word list (package wamerican) is installed by scripts/setup";
  std::string line;
  int words = 0, coded = 0;
  while (std::getline(in, line)) {
    const std::optional<std::string> word = Utf8To850(line);
    ASSERT_TRUE(word) << line;
    ++words;
    std::string stem = *word;
    const uint8_t code = EncodeWord(stem);
    ASSERT_EQ(word->compare(0, stem.size(), stem), 0) << line;
    const std::string back = DecodeWord(stem, code);
    ASSERT_EQ(back.size(), word->size()) << line;
    for (size_t i = 0; i < back.size(); ++i) {
      const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
      ASSERT_EQ(fold(back[i]), fold((*word)[i])) << line;
    }
    if (code != kNoSuffix) ++coded;
  }
  EXPECT_GT(words, 100000);
  EXPECT_GT(coded, words / 2);
}

}  // namespace
}  // namespace dictionary
