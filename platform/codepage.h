// SPDX-License-Identifier: GPL-3.0-or-later
// Code pages of the system's text (850 by default, 437 by setting): one byte per
// character, converted to and from Unicode only at the edges (key events, widgets, UTF-8
// files, window titles). Tables and rules are in codepage.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/doserror.h"
#include "platform/types.h"

namespace platform {

inline constexpr USHORT CP_437 = 437;  // United States
inline constexpr USHORT CP_850 = 850;  // Multilingual (Latin-1): the default
inline constexpr char32_t kReplacementChar = 0xFFFD;

// True for the code pages this layer knows: 437 and 850.
bool IsSupportedCodePage(USHORT cp);

// Unicode character of byte b in code page cp; U+FFFD for an unknown code page. Every
// byte of a known code page has a character. Any thread.
char32_t CpToUnicode(USHORT cp, UCHAR b);

// Byte of character u in code page cp into *out (may be null: only a test). Returns false
// when the code page has no such character, or is unknown. The typographic apostrophes
// U+2019, U+2018 and U+02BC (what editors, web pages and some layouts type) give the
// apostrophe 0x27, so that "don’t" is one word wherever text enters the system. Any
// thread.
bool UnicodeToCp(USHORT cp, char32_t u, UCHAR* out);
// The same without that reading: only the code page's own characters. For the keyboard
// table, which must know the key that types the ASCII apostrophe itself.
bool UnicodeToCpExact(USHORT cp, char32_t u, UCHAR* out);

// True for a character that the code pages lack and that stands inside a word: a letter or
// combining mark of a script other than those of 437 and 850 (Œ, ł, Greek,
// Cyrillic, CJK, ...). Dashes, quotation marks, symbols and other punctuation are not.
bool IsForeignLetter(char32_t u);

// Stand-in byte for a foreign letter in code-page text that is to be split into words
// (Unmapped::Words): it belongs to the word it stands in, and such a word is skipped whole,
// never checked or added in pieces. 0x00: no text that is split into words holds it.
inline constexpr UCHAR kForeignLetter = 0x00;

// Byte of u in code-page text that is to be split into words: its byte in the code page
// (apostrophes read as above); else kForeignLetter for a foreign letter; else a space, so
// that a missing dash or quotation mark separates words. Any thread.
UCHAR UnicodeToCpWordByte(USHORT cp, char32_t u);

// What a conversion does with a character that the code page lacks.
enum class Unmapped {
  Fail,     // stop with DosError::NotInCodePage
  Replace,  // write the replacement byte instead
  Skip,     // leave it out
  Words,    // UnicodeToCpWordByte: kForeignLetter for a foreign letter, else a space
};

// Result of a text conversion.
struct CpText {
  std::string text;                             // the converted text; complete only without error
  DosError error = DosError::None;              // None, InvalidParameter (unknown code page),
                                                // InvalidUtf8, NotInCodePage (policy Fail)
  std::size_t offset = std::string_view::npos;  // input offset of the invalid UTF-8, or
                                                // of the first missing character; npos if none
  std::size_t missing = 0;                      // characters missing from the code page
};

// UTF-8 text to code page text. Invalid UTF-8 (bad or truncated sequences, overlong
// forms, surrogates, values above U+10FFFF) is always an error, never guessed at.
// Characters that the code page lacks follow policy, and are counted in missing either
// way. Any thread.
[[nodiscard]] CpText Utf8ToCp(USHORT cp, std::string_view utf8, Unmapped policy = Unmapped::Fail,
                              UCHAR replacement = '?');

// The same conversion done where the text lies (code-page text is never longer than its
// UTF-8): on return text holds the converted text, complete only without error; the
// result's text is empty. Any thread.
[[nodiscard]] CpText Utf8ToCpInPlace(USHORT cp, std::string& text, Unmapped policy = Unmapped::Fail,
                                     UCHAR replacement = '?');

// Code page text to UTF-8; every byte converts. Fails only for an unknown code page.
[[nodiscard]] CpText CpToUtf8(USHORT cp, std::string_view text);

// Decodes one UTF-8 character of s at *pos into *out and moves *pos past it. Returns false
// (nothing moved) for an invalid or truncated sequence, or at the end. Any thread.
bool DecodeUtf8(std::string_view s, std::size_t* pos, char32_t* out);

// Appends c as UTF-8 (U+FFFD for a surrogate or a value above U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
