// SPDX-License-Identifier: GPL-3.0-or-later
// Comment filter, word reader and the conversion of UTF-8 lists to code page 850.
#include "importer/wordlist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "dictionary/wordcode.h"
#include "platform/codepage.h"

namespace importer {
namespace {

// The word characters (dictionary::IsWordByte) and the stand-in of a letter the code page
// lacks, as a table.
struct WordBytes {
  std::array<bool, 256> is{};
  WordBytes() {
    for (int b = 0; b < 256; ++b) is[static_cast<size_t>(b)] = dictionary::IsWordByte(static_cast<uint8_t>(b));
    is[platform::kForeignLetter] = true;
  }
};
const WordBytes kWordBytes;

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
    char32_t c = 0;
    if (!platform::DecodeUtf8(text, &pos, &c)) return false;
  }
  return non_ascii;
}

bool HasForeignLetter(std::string_view word) {
  return word.find(static_cast<char>(platform::kForeignLetter)) != std::string_view::npos;
}

void Utf8To850InPlace(std::string& text) {
  // Invalid UTF-8 never comes here (IsUtf8WithNonAscii); should it, the text is cut there.
  (void)platform::Utf8ToCpInPlace(platform::CP_850, text, platform::Unmapped::Words);
}

std::string Utf8To850(std::string_view text) {
  std::string out(text);
  Utf8To850InPlace(out);
  return out;
}

std::string CodePage850ToUtf8(std::string_view text) { return platform::CpToUtf8(platform::CP_850, text).text; }

}  // namespace importer
