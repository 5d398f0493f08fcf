// SPDX-License-Identifier: GPL-3.0-or-later
// What the close-match search knows of a dictionary's language: the letter keys of the
// language's usual keyboard (their neighbours are likely slips of the finger), whether the
// English sound-alike step applies, and whether German's spelled-out umlauts and sharp s
// (ae for ä, ss for ß) are cheap. Plain data, code page 850 bytes.
#pragma once

#include <array>
#include <string_view>

namespace words {

struct LanguageRules {
  std::string_view code;                 // "en", "de", ...: the dictionary's language
  std::array<std::string_view, 4> rows;  // unshifted letter keys, top row first (code page
                                         // 850; a blank is a key that types no letter)
  bool soundAlike;                       // the English sound-alike trie and bonus apply
  bool spelledOut;                       // ae oe ue ss stand for ä ö ü ß at a small cost
};

// The rules for a language code ("de", "fr", "es", "it", "nl", "sv", "da", "no", "en"; a
// region such as "de_CH" or "en-GB" counts as its language). Unknown codes get English.
const LanguageRules& LanguageFor(std::string_view code) noexcept;

// The language of a dictionary file, from its name: a file named for a language code
// ("de.dct", "fr.dct", "en_GB.dct") is in that language; any other (the bundled
// "orthovig.dct") is English.
const LanguageRules& LanguageOfDictionary(std::string_view path) noexcept;

}  // namespace words
