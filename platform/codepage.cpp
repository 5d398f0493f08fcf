// SPDX-License-Identifier: GPL-3.0-or-later
// Code pages 437 and 850: byte <-> Unicode tables, and UTF-8 <-> code page text.
//
// Bytes 0x00-0x7F are ASCII; the control bytes 0x00-0x1F and 0x7F stand for the Unicode
// control characters of the same number (not the graphic symbols some fonts draw for
// them). Bytes 0x80-0xFF follow the IBM tables of the two code pages.
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace platform {
namespace {

using HighHalf = std::array<char16_t, 128>;  // Unicode of bytes 0x80..0xFF

constexpr HighHalf kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr HighHalf kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

const HighHalf* HighHalfOf(USHORT cp) {
  if (cp == CP_437) return &kCp437;
  if (cp == CP_850) return &kCp850;
  return nullptr;
}

// (Unicode, byte) pairs of a high half, sorted by Unicode, for the way back.
using Reverse = std::array<std::pair<char32_t, UCHAR>, 128>;

Reverse MakeReverse(const HighHalf& high) {
  Reverse r{};
  for (std::size_t i = 0; i < high.size(); ++i) {
    r[i] = {high[i], static_cast<UCHAR>(0x80 + i)};
  }
  std::sort(r.begin(), r.end());
  return r;
}

const Reverse* ReverseOf(USHORT cp) {
  static const Reverse r437 = MakeReverse(kCp437);
  static const Reverse r850 = MakeReverse(kCp850);
  if (cp == CP_437) return &r437;
  if (cp == CP_850) return &r850;
  return nullptr;
}

}  // namespace

bool IsSupportedCodePage(USHORT cp) { return HighHalfOf(cp) != nullptr; }

char32_t CpToUnicode(USHORT cp, UCHAR b) {
  const HighHalf* high = HighHalfOf(cp);
  if (!high) return kReplacementChar;
  return b < 0x80 ? char32_t{b} : char32_t{(*high)[b - 0x80]};
}

bool UnicodeToCp(USHORT cp, char32_t u, UCHAR* out) {
  if (u == 0x2019 || u == 0x2018 || u == 0x02BC) u = '\'';
  return UnicodeToCpExact(cp, u, out);
}

bool UnicodeToCpExact(USHORT cp, char32_t u, UCHAR* out) {
  const Reverse* reverse = ReverseOf(cp);
  if (!reverse) return false;
  if (u < 0x80) {
    if (out) *out = static_cast<UCHAR>(u);
    return true;
  }
  const auto it =
      std::lower_bound(reverse->begin(), reverse->end(), std::pair<char32_t, UCHAR>{u, 0});
  if (it == reverse->end() || it->first != u) return false;
  if (out) *out = it->second;
  return true;
}

bool IsForeignLetter(char32_t u) {
  // Everything above ASCII is a letter or mark except these ranges of punctuation, symbols,
  // spaces, controls and private use (sorted, inclusive).
  static constexpr std::pair<char32_t, char32_t> kNotLetters[] = {
      {0x0080, 0x00A9}, {0x00AB, 0x00B4}, {0x00B6, 0x00B9}, {0x00BB, 0x00BF},
      {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x037E, 0x037E}, {0x0387, 0x0387},
      {0x2000, 0x2BFF},  // general punctuation, currency, letterlike, arrows, maths, shapes
      {0x2E00, 0x2E7F},  // supplemental punctuation
      {0x3000, 0x303F},  // CJK punctuation and spaces
      {0xD800, 0xF8FF},  // surrogates, private use
      {0xFE10, 0xFE1F}, {0xFE30, 0xFE6F},  // vertical and small punctuation forms
      {0xFF00, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},  // full-width punctuation
      {0xFFF0, 0xFFFF},  // specials, the replacement character
      {0x1F000, 0x1FBFF},  // emoji, game and other symbols
      {0xE0000, 0x10FFFF},  // tags, private use
  };
  if (u < 0x80) return false;
  const auto* end = std::end(kNotLetters);
  const auto* it = std::upper_bound(std::begin(kNotLetters), end, u,
                                    [](char32_t v, const auto& r) { return v < r.first; });
  return it == std::begin(kNotLetters) || u > (it - 1)->second;
}

UCHAR UnicodeToCpWordByte(USHORT cp, char32_t u) {
  UCHAR b = ' ';
  if (UnicodeToCp(cp, u, &b)) return b;
  return IsForeignLetter(u) ? kForeignLetter : UCHAR{' '};
}

bool DecodeUtf8(std::string_view s, std::size_t* pos, char32_t* out) {
  const std::size_t i = *pos;
  if (i >= s.size()) return false;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    *out = b0;
    *pos = i + 1;
    return true;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;  // continuation byte, overlong lead C0/C1, or F5..FF
  }
  if (s.size() - i < len) return false;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *out = c;
  *pos = i + len;
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Converts utf8 into out, which may be utf8's own first byte: every character is written at
// or before the place it was read from. Returns the number of bytes written; errors in *r.
std::size_t ConvertUtf8(USHORT cp, std::string_view utf8, char* out, Unmapped policy,
                        UCHAR replacement, CpText* r) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // ASCII is the same in both code pages: runs of it are copied as they are.
    std::size_t end = pos;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
    if (end > pos) {
      if (out + n != utf8.data() + pos) std::memmove(out + n, utf8.data() + pos, end - pos);
      n += end - pos;
      pos = end;
      continue;
    }
    const std::size_t start = pos;
    char32_t c = 0;
    if (!DecodeUtf8(utf8, &pos, &c)) {
      r->error = DosError::InvalidUtf8;
      r->offset = start;
      return n;
    }
    UCHAR b = 0;
    if (UnicodeToCp(cp, c, &b)) {
      out[n++] = static_cast<char>(b);
      continue;
    }
    if (r->missing++ == 0) r->offset = start;
    switch (policy) {
      case Unmapped::Fail:
        r->error = DosError::NotInCodePage;
        return n;
      case Unmapped::Replace:
        out[n++] = static_cast<char>(replacement);
        break;
      case Unmapped::Words:
        out[n++] = static_cast<char>(IsForeignLetter(c) ? kForeignLetter : UCHAR{' '});
        break;
      case Unmapped::Skip:
        break;
    }
  }
  return n;
}

}  // namespace

CpText Utf8ToCp(USHORT cp, std::string_view utf8, Unmapped policy, UCHAR replacement) {
  CpText r;
  if (!IsSupportedCodePage(cp)) {
    r.error = DosError::InvalidParameter;
    return r;
  }
  r.text.resize(utf8.size());
  r.text.resize(ConvertUtf8(cp, utf8, r.text.data(), policy, replacement, &r));
  return r;
}

CpText Utf8ToCpInPlace(USHORT cp, std::string& text, Unmapped policy, UCHAR replacement) {
  CpText r;
  if (!IsSupportedCodePage(cp)) {
    r.error = DosError::InvalidParameter;
    return r;
  }
  text.resize(ConvertUtf8(cp, text, text.data(), policy, replacement, &r));
  return r;
}

CpText CpToUtf8(USHORT cp, std::string_view text) {
  CpText r;
  if (!IsSupportedCodePage(cp)) {
    r.error = DosError::InvalidParameter;
    return r;
  }
  r.text.reserve(text.size() * 2);
  for (char ch : text) AppendUtf8(r.text, CpToUnicode(cp, static_cast<UCHAR>(ch)));
  return r;
}

}  // namespace platform
