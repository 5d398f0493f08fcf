// SPDX-License-Identifier: GPL-3.0-or-later
// Mount points as drives: the mounts table, the split of a directory onto its drive.
#include <gtest/gtest.h>

#include "installer/core/drives.h"

namespace installer {
namespace {

// Expected: proc, tmpfs and sysfs lines and the malformed "garbage" line are dropped, the repeated
// /home appears once, the \040 escape becomes a space, and "/" comes first even when the table is
// empty.
TEST(Drives, MountsTableGivesRealFileSystemsInOrder) {
  const char* const kMounts =
      "overlay / overlay rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev tmpfs rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "garbage\n";
  std::vector<std::string> drives = ParseMountPoints(kMounts);
  EXPECT_EQ(drives, (std::vector<std::string>{"/", "/home", "/media/usb stick"}));
  EXPECT_EQ(ParseMountPoints(""), std::vector<std::string>{"/"});
  // MountPoints() reads the live system, so only non-emptiness can be checked here.
  EXPECT_FALSE(MountPoints().empty());
}

// The longest mount point that is a whole-component prefix wins: "/homework/x" falls to "/" rather
// than "/home", and the rest never starts with a slash.
TEST(Drives, DirectorySplitsOntoTheLongestMountPoint) {
  const std::vector<std::string> drives = {"/", "/home", "/home/u/data"};
  struct Case {
    const char* directory;
    bool found;
    std::size_t index;
    const char* rest;
  } cases[] = {
      {"/home/u/ORTHOVIG", true, 1, "u/ORTHOVIG"},
      {"/home/u/data/x", true, 2, "x"},
      {"/homework/x", true, 0, "homework/x"},
      {"/home", true, 1, ""},
      {"/", true, 0, ""},
      {"relative/x", false, 9, "unchanged"},
      {"", false, 9, "unchanged"},
  };
  // index 9 and rest "unchanged" are sentinels, so a failed split must leave both outputs
  // untouched.
  for (const Case& c : cases) {
    std::size_t index = 9;
    std::string rest = "unchanged";
    EXPECT_EQ(SplitOnDrive(drives, c.directory, index, rest), c.found) << c.directory;
    EXPECT_EQ(index, c.index) << c.directory;
    EXPECT_EQ(rest, c.rest) << c.directory;
  }
  // JoinDrive puts exactly one slash between drive and rest, and an empty rest gives the drive
  // alone.
  EXPECT_EQ(JoinDrive("/", "ORTHOVIG"), "/ORTHOVIG");
  EXPECT_EQ(JoinDrive("/home", "/u/ORTHOVIG"), "/home/u/ORTHOVIG");
  EXPECT_EQ(JoinDrive("/home", ""), "/home");
}

}  // namespace
}  // namespace installer
