// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's string type (heap text with an optional maximum length) and the message
// formatter that fills "%s" and "%d" in the texts of the installer's string table.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace installer {

// Heap text that never grows beyond its maximum length: assigning or appending more keeps
// the first MaxLength() bytes. Bytes are code-page text; zero bytes are kept as they are.
class Text {
 public:
  static constexpr std::size_t kNoLimit = std::string::npos;

  Text() = default;
  Text(std::string_view text, std::size_t max_length = kNoLimit);  // NOLINT: implicit on purpose

  Text& Assign(std::string_view text);
  Text& Append(std::string_view text);
  Text& Append(char c) { return Append(std::string_view(&c, 1)); }

  const std::string& Str() const { return text_; }
  const char* CStr() const { return text_.c_str(); }
  std::size_t Length() const { return text_.size(); }
  bool Empty() const { return text_.empty(); }
  std::size_t MaxLength() const { return max_length_; }
  bool EndsWith(char c) const { return !text_.empty() && text_.back() == c; }

  friend bool operator==(const Text& a, const Text& b) { return a.text_ == b.text_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.text_ == b; }

 private:
  std::string text_;                  // the bytes, at most max_length_ of them
  std::size_t max_length_ = kNoLimit;  // kNoLimit: unbounded
};

// One argument of FormatText: a text for "%s" or an integer for "%d".
using FormatArg = std::variant<std::string_view, long long>;

// Builds a message from a pattern: each "%s" takes the next argument as text and each "%d"
// the next argument as a decimal integer (an integer given for "%s" and a text given for
// "%d" are written as they are); "%" followed by any other character, or at the very end,
// is dropped together with that character. A placeholder with no argument left gives
// nothing. Any thread may call.
Text FormatText(std::string_view pattern, std::initializer_list<FormatArg> args);

}  // namespace installer
