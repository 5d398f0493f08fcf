// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a word list: the comment filter and word reader of vigadd, and the conversion of
// UTF-8 word lists to code page 850 (and of words back to UTF-8 for messages).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace importer {

// Longest word kept; further word characters are read and dropped.
inline constexpr size_t kMaxWord = 255;

// Takes words from a text in memory. Characters pass a comment filter first: a backslash
// is dropped with the character after it (inside comments too); "/*" and "*/" open and
// close nesting comments whose contents are dropped; any other slash is dropped.
class WordReader {
 public:
  explicit WordReader(std::string_view text) : text_(text) {}
  // The next word: word characters up to the first other character (which is consumed
  // too), at most kMaxWord kept. Empty at the end of the text.
  std::string Next();
  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  int NextFiltered();  // the next character past the filter, or -1 at the end
  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;  // comment nesting
};

// True when text is valid UTF-8 and holds at least one non-ASCII character: such a list is
// converted; any other text is taken as code-page bytes already.
bool IsUtf8WithNonAscii(std::string_view text);

// UTF-8 to code page 850 (platform::Utf8ToCp, Unmapped::Words). The typographic apostrophes
// read as the apostrophe; a letter the code page lacks (Œ, ł, Greek ...) becomes
// platform::kForeignLetter, which the word reader keeps in its word, so such a word is
// skipped whole (HasForeignLetter) and never added in pieces; any other missing character (a
// dash, a quotation mark) becomes a space and ends the word. Input must be valid UTF-8.
std::string Utf8To850(std::string_view text);
// The same, converting the text where it stands (no second copy of a large list).
void Utf8To850InPlace(std::string& text);

// True when a word holds the stand-in of a letter code page 850 lacks.
bool HasForeignLetter(std::string_view word);

// Code page 850 to UTF-8 (for echoing words of a converted list).
std::string CodePage850ToUtf8(std::string_view text);

}  // namespace importer
