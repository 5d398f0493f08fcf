// SPDX-License-Identifier: GPL-3.0-or-later
// Word coding: the suffix table and the encoder and decoder over it.
#include "dictionary/wordcode.h"

#include <array>
#include <vector>

namespace dictionary {
namespace {

// Code = position in this table; the first ending that a word ends with wins, so the
// order (longer endings before their own tails) is part of the file format.
constexpr std::array<std::string_view, kSuffixCount> kSuffixes = {
    // 0
    "'clock",
    // 1-8
    "ating", "ation", "cally", "ement", "ility", "ional", "table", "tions",
    // 9-29
    "able", "ally", "ance", "ated", "ates", "ator", "ding", "ence", "ents", "ings", "ions",
    "ious", "lity", "ment", "ring", "sive", "tain", "ting", "tion", "tive", "ture",
    // 30-33
    "'er", "'ll", "'re", "'ve",
    // 34-78
    "ace", "ack", "age", "ain", "and", "ant", "ard", "ary", "ate", "ble", "ect", "ent", "ers",
    "ery", "ess", "est", "ful", "ght", "ial", "ice", "ide", "ine", "ing", "ion", "ish", "ist",
    "ite", "ity", "ive", "ize", "lly", "n't", "nce", "nds", "nts", "one", "ons", "ore", "ous",
    "red", "ted", "ter", "tic", "tor", "ure",
    // 79-81
    "'d", "'m", "'s",
    // 82-96
    "al", "ce", "ed", "er", "es", "le", "ly", "ns", "nt", "on", "re", "rs", "ry", "te", "ts",
    // 97
    "'",
    // 98-123
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
    "s", "t", "u", "v", "w", "x", "y", "z",
    // 124-140
    "\x80", "\x81", "\x82", "\x83", "\x84", "\x85", "\x86", "\x87", "\x88", "\x89", "\x8A",
    "\x8B", "\x8C", "\x8D", "\x8E", "\x8F", "\x90",
    // 141
    "\xA5",
    // 142-148 (0x91 has no entry of its own)
    "\x92", "\x93", "\x94", "\x95", "\x96", "\x97", "\x98",
    // 149-156 (nor has 0x99)
    "\x9A", "\x9B", "\x9C", "\x9D", "\x9E", "\x9F", "\xA0", "\xA1",
    // 157, 158 (0xA2 twice: 158 never comes out of encoding)
    "\xA2", "\xA2",
    // 159-163 (0xA5 again at 161: never comes out either)
    "\xA3", "\xA4", "\xA5", "\xA6", "\xA7",
    // 164
    "\xE1",
};

uint8_t FoldAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

bool EndsWith(std::string_view word, std::string_view ending) {
  if (word.size() < ending.size()) return false;
  const size_t start = word.size() - ending.size();
  for (size_t i = 0; i < ending.size(); ++i) {
    if (FoldAscii(static_cast<uint8_t>(word[start + i])) != static_cast<uint8_t>(ending[i])) {
      return false;
    }
  }
  return true;
}

// The codes of the endings that end in each byte, in table order: a word can only end with
// the endings listed under its own last byte (folded), and the first of those that it ends
// with is the first in the whole table.
struct EndingsByLastByte {
  std::array<std::vector<uint8_t>, 256> codes;
  EndingsByLastByte() {
    for (size_t code = 0; code < kSuffixes.size(); ++code) {
      codes[static_cast<uint8_t>(kSuffixes[code].back())].push_back(static_cast<uint8_t>(code));
    }
  }
};

const EndingsByLastByte& Endings() {
  static const EndingsByLastByte endings;
  return endings;
}

}  // namespace

bool IsWordByte(uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '\'' ||
         (byte >= 0x80 && byte <= 0xA7) || byte == 0xE1;
}

std::string_view SuffixText(int code) {
  if (code < 0 || code >= kSuffixCount) return {};
  return kSuffixes[static_cast<size_t>(code)];
}

uint8_t EncodeWord(std::string& word) {
  if (word.empty()) return kNoSuffix;
  for (const uint8_t code : Endings().codes[FoldAscii(static_cast<uint8_t>(word.back()))]) {
    if (EndsWith(word, kSuffixes[code])) {
      word.resize(word.size() - kSuffixes[code].size());
      return static_cast<uint8_t>(code);
    }
  }
  return kNoSuffix;
}

std::string DecodeWord(std::string_view stem, int code) {
  std::string word(stem);
  word += SuffixText(code);
  return word;
}

}  // namespace dictionary
