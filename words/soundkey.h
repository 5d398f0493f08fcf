// SPDX-License-Identifier: GPL-3.0-or-later
// Sound-alike keys for English words: a word's consonant skeleton after the usual spelling
// variants of one sound are brought together (ph/f, c/k/s, tion/sh, silent letters), so that
// "fonetik" and "phonetic" share a key. Also the base letter of each accented code page letter.
#pragma once

#include <string>
#include <string_view>

namespace words {

// The unaccented ASCII lower-case letter for an accented letter of code page 850 (or 437),
// the folded byte for anything else.
unsigned char BaseLetter(unsigned char c) noexcept;

// Writes the sound-alike key of word (code page bytes, any case) into key. The key is empty
// when the word has no letters.
void SoundKey(std::string_view word, std::string& key);

}  // namespace words
