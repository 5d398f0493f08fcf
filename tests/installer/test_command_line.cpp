// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's command line: -d joined or separate, case kept, made absolute.
#include <gtest/gtest.h>

#include "installer/core/command_line.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

// Each row gives the arguments and the directory PresetDirectory should pick. It covers -d with
// its value as the next argument or joined to it, a trailing slash dropped, case kept, and a
// relative value resolved against the second argument with ".." collapsed. It also covers -d found
// among other arguments, and -d without a value or no arguments at all, both of which give an
// empty string.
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
    // The failure message names the first argument so that a failing row can be told apart.
    EXPECT_EQ(PresetDirectory(c.args, "/home/ann"), c.preset)
        << (c.args.empty() ? "" : c.args.front());
  }
}

// CheckArguments returns an empty string when it accepts every argument, otherwise one line naming
// the offending argument followed by the usage. -platform and -reverse pass, an extra word after a
// valid -d is refused, and -platform, like -d, must have a value.
TEST(CommandLine, UnknownArgumentsAreRefusedInOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, ""},
      {{"-d", "/a"}, ""},
      {{"-d/a", "-platform", "xcb", "-reverse"}, ""},
      {{"-x"}, "zephrun: unknown argument '-x' (usage: zephrun [-d DIRECTORY])"},
      {{"-d", "/a", "install"}, "zephrun: unknown argument 'install' (usage: zephrun [-d DIRECTORY])"},
      {{"-d"}, "zephrun: -d needs a value (usage: zephrun [-d DIRECTORY])"},
      {{"-platform"}, "zephrun: -platform needs a value (usage: zephrun [-d DIRECTORY])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckArguments(c.args), c.error) << (c.args.empty() ? "" : c.args.back());
  }
}

// The first path is returned when it holds the named marker file. A different marker name, a
// folder without the marker, or an empty path all fall back to the second path.
TEST(CommandLine, TheDiskIsBesideTheProgramWhenItsMarkerIsThere) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.File("disk1"));
  ASSERT_TRUE(testing_support::WriteFile(dir.File("disk1") / "LABEL", "disk 1\n"));
  const std::string disk = dir.File("disk1").string();
  EXPECT_EQ(DiskFolder(disk, "/home/ann", "LABEL"), disk);
  EXPECT_EQ(DiskFolder(disk, "/home/ann", "OTHER"), "/home/ann");
  EXPECT_EQ(DiskFolder("/usr/bin", "/home/ann", "LABEL"), "/home/ann");
  EXPECT_EQ(DiskFolder("", "/home/ann", "LABEL"), "/home/ann");
}

}  // namespace
}  // namespace installer
