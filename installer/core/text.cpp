// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's string type and message formatter (see text.h).
#include "installer/core/text.h"

namespace installer {

Text::Text(std::string_view text, std::size_t max_length) : max_length_(max_length) {
  Assign(text);
}

// Keeps only the first max_length_ bytes; with kNoLimit the substring takes the whole text.
Text& Text::Assign(std::string_view text) {
  text_.assign(text.substr(0, max_length_));
  return *this;
}

Text& Text::Append(std::string_view text) {
  // The room left is the limit minus the current length. For example, with limit 5, "abc" held and
  // "defg" appended, "de" is kept.
  std::size_t room = max_length_ == kNoLimit ? text.size() : max_length_ - text_.size();
  text_.append(text.substr(0, room));
  return *this;
}

namespace {

void AppendArg(Text& out, const FormatArg& arg) {
  if (const auto* text = std::get_if<std::string_view>(&arg)) {
    out.Append(*text);
  } else {
    out.Append(std::to_string(std::get<long long>(arg)));
  }
}

}  // namespace

Text FormatText(std::string_view pattern, std::initializer_list<FormatArg> args) {
  Text out;
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out.Append(pattern[i]);
      continue;
    }
    // A '%' followed by any other character, or a placeholder with no argument left, uses up both
    // characters and writes nothing, so "%%" yields nothing.
    if (i + 1 >= pattern.size()) break;  // a lone "%" at the end is dropped
    char kind = pattern[++i];
    if ((kind == 's' || kind == 'd') && next != args.end()) AppendArg(out, *next++);
  }
  return out;
}

}  // namespace installer
