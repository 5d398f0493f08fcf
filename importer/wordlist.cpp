// SPDX-License-Identifier: GPL-3.0-or-later
// Comment filter, word reader and the code page 850 conversion tables.
#include "importer/wordlist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "dictionary/wordcode.h"

namespace importer {
namespace {

// Unicode code point of each byte 0x80-0xFF of code page 850.
constexpr std::array<uint16_t, 128> k850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 850 byte of each code point the code page has; a space for any other.
struct From850 {
  std::array<char, 256> latin{};  // code points below U+0100
  constexpr From850() {
    for (auto& c : latin) c = ' ';
    for (int i = 0; i < 0x80; ++i) latin[static_cast<size_t>(i)] = static_cast<char>(i);
    for (size_t i = 0; i < k850.size(); ++i) {
      if (k850[i] < 0x100 && latin[k850[i]] == ' ') latin[k850[i]] = static_cast<char>(0x80 + i);
    }
  }
  char To850(int32_t cp) const {
    if (cp < 0x100) return latin[static_cast<size_t>(cp)];
    for (size_t i = 0; i < k850.size(); ++i) {
      if (k850[i] == cp) return static_cast<char>(0x80 + i);
    }
    return ' ';
  }
};
constexpr From850 kFrom850{};

// The word characters (dictionary::IsWordByte) as a table.
struct WordBytes {
  std::array<bool, 256> is{};
  WordBytes() {
    for (int b = 0; b < 256; ++b) is[static_cast<size_t>(b)] = dictionary::IsWordByte(static_cast<uint8_t>(b));
  }
};
const WordBytes kWordBytes;

// Decodes one UTF-8 sequence at text[*pos]; -1 when invalid. Advances *pos.
int32_t DecodeUtf8(std::string_view text, size_t* pos) {
  const auto b0 = static_cast<uint8_t>(text[*pos]);
  int extra;
  int32_t cp;
  if (b0 < 0x80) {
    ++*pos;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  if (*pos + static_cast<size_t>(extra) >= text.size()) return -1;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<uint8_t>(text[*pos + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return -1;
  }
  *pos += static_cast<size_t>(extra) + 1;
  return cp;
}

}  // namespace

int WordReader::NextFiltered() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '\\') {
      if (pos_ < text_.size()) ++pos_;
      continue;
    }
    if (c == '/') {
      if (pos_ < text_.size() && text_[pos_] == '*') {
        ++pos_;
        ++depth_;
      }
      continue;
    }
    if (c == '*' && depth_ > 0 && pos_ < text_.size() && text_[pos_] == '/') {
      ++pos_;
      --depth_;
      continue;
    }
    if (depth_ > 0) continue;
    return static_cast<uint8_t>(c);
  }
  return -1;
}

std::string WordReader::Next() {
  std::string word;
  int c;
  do {
    c = NextFiltered();
    if (c < 0) return word;
  } while (!kWordBytes.is[static_cast<uint8_t>(c)]);
  for (;;) {
    if (word.size() < kMaxWord) word += static_cast<char>(c);
    // The filter passes word characters as they are (none of them starts or ends a comment
    // or escapes), so the run of them that follows is taken whole.
    size_t end = pos_;
    while (end < text_.size() && kWordBytes.is[static_cast<uint8_t>(text_[end])]) ++end;
    if (word.size() < kMaxWord) word.append(text_.substr(pos_, std::min(end - pos_, kMaxWord - word.size())));
    pos_ = end;
    c = NextFiltered();
    if (c < 0 || !kWordBytes.is[static_cast<uint8_t>(c)]) return word;
  }
}

bool IsUtf8WithNonAscii(std::string_view text) {
  bool non_ascii = false;
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<uint8_t>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    non_ascii = true;
    if (DecodeUtf8(text, &pos) < 0) return false;
  }
  return non_ascii;
}

void Utf8To850InPlace(std::string& text) {
  // Every character takes at least one byte in UTF-8 and exactly one in the code page, so
  // the converted text is written over the text it is read from, never ahead of it.
  const std::string_view in(text);
  size_t out = 0;
  for (size_t pos = 0; pos < in.size();) {
    // ASCII runs stay as they are.
    size_t end = pos;
    while (end < in.size() && static_cast<uint8_t>(in[end]) < 0x80) ++end;
    if (out != pos) std::memmove(text.data() + out, text.data() + pos, end - pos);
    out += end - pos;
    pos = end;
    if (pos >= in.size()) break;
    const int32_t cp = DecodeUtf8(in, &pos);
    if (cp < 0) {
      text[out++] = ' ';
      ++pos;
    } else {
      text[out++] = kFrom850.To850(cp);
    }
  }
  text.resize(out);
}

std::string Utf8To850(std::string_view text) {
  std::string out(text);
  Utf8To850InPlace(out);
  return out;
}

std::string CodePage850ToUtf8(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    const uint32_t cp = b < 0x80 ? b : k850[b - 0x80];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace importer
