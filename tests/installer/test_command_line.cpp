// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's command line: -d joined or separate, case kept, made absolute.
#include <gtest/gtest.h>

#include "installer/core/command_line.h"

namespace installer {
namespace {

TEST(CommandLine, DirectoryOptionTable) {
  struct Case {
    std::vector<std::string> args;
    const char* preset;
  } cases[] = {
      {{"-d", "/Opt/OrthoVig"}, "/Opt/OrthoVig"},
      {{"-d/Opt/OrthoVig/"}, "/Opt/OrthoVig"},
      {{"-d", "Apps/../Vig"}, "/home/ann/Vig"},
      {{"other", "-d", "/a", "-x"}, "/a"},
      {{"-d"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PresetDirectory(c.args, "/home/ann"), c.preset)
        << (c.args.empty() ? "" : c.args.front());
  }
}

}  // namespace
}  // namespace installer
