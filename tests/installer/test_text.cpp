// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's text type (maximum length) and its message formatter.
#include <gtest/gtest.h>

#include "installer/core/text.h"

namespace installer {
namespace {

// %s and %d take the arguments in order, and a missing argument prints nothing. An unknown
// specifier such as %x is dropped along with its letter, a trailing % vanishes, and "%%s" yields
// "s".
TEST(FormatText, Placeholders) {
  struct Case {
    const char* pattern;
    Text result;
  } cases[] = {
      {"Can not copy file %s to %s", FormatText("Can not copy file %s to %s", {"/a", "/b"})},
      {"%d of %d", FormatText("%d of %d", {3LL, -27LL})},
      {"100%", FormatText("100%", {})},
      {"50%x done", FormatText("50%x done", {"unused"})},
      {"%s and %s", FormatText("%s and %s", {"one"})},
      {"%%s", FormatText("%%s", {"x"})},
  };
  const char* expected[] = {"Can not copy file /a to /b", "3 of -27", "100", "50 done",
                            "one and ", "s"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, expected[i]) << cases[i].pattern;
  }
}

// A maximum length truncates at construction and after each Assign or Append, keeping the first
// characters. With a limit of 4, "xy" + "z" + "123" gives "xyz1"; without a limit, a Text holds
// 1000 characters.
TEST(Text, MaximumLengthKeepsTheStart) {
  Text text("abcdef", 4);
  EXPECT_EQ(text, "abcd");
  text.Assign("xy").Append("z").Append("123");
  EXPECT_EQ(text, "xyz1");
  Text open;
  open.Append(std::string(1000, 'a'));
  EXPECT_EQ(open.Length(), 1000u);
  EXPECT_TRUE(Text("dir/").EndsWith('/'));
}

}  // namespace
}  // namespace installer
