// SPDX-License-Identifier: GPL-3.0-or-later
// Line breaking of bubble-help texts (bubblelines.h).
#include "help/bubblelines.h"

namespace vigbbhlp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> BreakBubbleLines(std::string_view text, int width,
                                          const std::function<int(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view rest = text.substr(pos, end - pos);
    if (rest.empty()) {  // an empty line between two line feeds
      lines.emplace_back();
      pos = end + 1;
      continue;
    }
    // The longest run of whole words that fits.
    std::size_t take = 0;
    std::size_t i = 0;
    while (i <= rest.size()) {
      if (i == rest.size() || IsBlank(rest[i])) {
        std::size_t word_end = i;
        while (word_end > 0 && IsBlank(rest[word_end - 1])) --word_end;
        if (word_end > 0 && measure(rest.substr(0, word_end)) <= width) {
          take = word_end;
        } else if (word_end > 0) {
          break;
        }
      }
      ++i;
    }
    std::size_t consumed = take;
    if (take == 0) {
      // Not even the first word fits: as many characters as fit, at least one.
      std::size_t n = 1;
      while (n < rest.size() && !IsBlank(rest[n]) && measure(rest.substr(0, n + 1)) <= width) ++n;
      take = n;
      consumed = n;
    }
    lines.emplace_back(rest.substr(0, take));
    pos += consumed;
    if (pos == end && end < text.size()) ++pos;  // the line feed
  }
  return lines;
}

}  // namespace vigbbhlp
