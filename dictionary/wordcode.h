// SPDX-License-Identifier: GPL-3.0-or-later
// Word coding: a word is stored as a stem (the tree key) and a one-byte suffix code (the
// entry's data byte) naming one of 165 fixed endings. Encoding cuts the first ending of
// the table that the word ends with; decoding appends the code's ending to the stem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dictionary {

// Number of endings in the suffix table; also the code that means "no ending removed".
inline constexpr int kSuffixCount = 165;
inline constexpr uint8_t kNoSuffix = 165;

// True for the bytes that belong to a word: ASCII letters, the apostrophe, 0x80-0xA7 and
// 0xE1 (the accented letters and the sharp s of code pages 437 and 850).
bool IsWordByte(uint8_t byte);

// The ending of a suffix code: empty for kNoSuffix and for codes above it.
std::string_view SuffixText(int code);

// Codes a word. word (in/out): code-page text; on return it holds the stem, i.e. the word
// cut where the ending began (the stem keeps the word's case, and may be empty).
// Returns the suffix code, 0-164, or kNoSuffix when no ending matched. Any thread.
[[nodiscard]] uint8_t EncodeWord(std::string& word);

// The word a (stem, code) pair spells: the stem followed by the code's ending. Any thread.
std::string DecodeWord(std::string_view stem, int code);

}  // namespace dictionary
