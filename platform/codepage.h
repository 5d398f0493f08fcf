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
// when the code page has no such character, or is unknown. Any thread.
bool UnicodeToCp(USHORT cp, char32_t u, UCHAR* out);

// What a conversion does with a character that the code page lacks.
enum class Unmapped {
  Fail,     // stop with DosError::NotInCodePage
  Replace,  // write the replacement byte instead
  Skip,     // leave it out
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

// Code page text to UTF-8; every byte converts. Fails only for an unknown code page.
[[nodiscard]] CpText CpToUtf8(USHORT cp, std::string_view text);

// Decodes one UTF-8 character of s at *pos into *out and moves *pos past it. Returns false
// (nothing moved) for an invalid or truncated sequence, or at the end. Any thread.
bool DecodeUtf8(std::string_view s, std::size_t* pos, char32_t* out);

// Appends c as UTF-8 (U+FFFD for a surrogate or a value above U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
