// SPDX-License-Identifier: GPL-3.0-or-later
// Line breaking of bubble-help texts, measured in characters (one unit each).
#include <gtest/gtest.h>

#include "help/bubblelines.h"

namespace vigbbhlp {
namespace {

int Chars(std::string_view s) { return static_cast<int>(s.size()); }

TEST(BubbleLines, Cases) {
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {}},
      {"   ", 10, {}},
      {"Starts another match", 30, {"Starts another match"}},
      // Broken after the last blank that fits; blanks at the break dropped.
      {"Shows the matches with the best match first", 20,
       {"Shows the matches", "with the best match", "first"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"exactly ten", 10, {"exactly", "ten"}},
      {"a  b", 1, {"a", "b"}},
      // A word longer than a line is cut where it stops fitting.
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},
      // Not even one character fits: one a line, never stuck.
      {"abc", 0, {"a", "b", "c"}},
      // A line feed breaks the line; an empty line stays.
      {"one\ntwo", 20, {"one", "two"}},
      {"one\n\ntwo", 20, {"one", "", "two"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BreakBubbleLines(c.text, c.width, Chars), c.lines) << '"' << c.text << '"';
  }
}

TEST(BubbleLines, LongestTextKeepsEveryWord) {
  const std::string text(127, 'x');
  const auto lines = BreakBubbleLines(text, 30, Chars);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(static_cast<int>(l.size()), 30);
    joined += l;
  }
  EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace vigbbhlp
