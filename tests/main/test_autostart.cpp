// SPDX-License-Identifier: GPL-3.0-or-later
// Start at login: the entry as the desktop validator and the session read it, written and
// removed; an entry of the user's own is never touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "main/core/autostart.h"
#include "testing/tempdir.h"

namespace orthovig {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The entry runs the program through env with each variable ahead of the program path, quoting
// only the words that hold a space: here the dictionary folder and the program path are quoted,
// while DPATH=/a:/b stays bare.
TEST(Autostart, EntryStartsTheProgramAsItWasStartedAndValidates) {
  TempDir dir;
  const std::string text =
      AutostartEntry("/opt/My Apps/orthovig", "/opt/My Apps",
                     {{"OV_DICT_PATH", "/opt/My Apps"}, {"DPATH", "/a:/b"}});
  EXPECT_NE(text.find("Exec=env \"OV_DICT_PATH=/opt/My Apps\" DPATH=/a:/b \"/opt/My Apps/orthovig\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Path=/opt/My Apps\n"), std::string::npos);
  ASSERT_TRUE(WriteFile(dir.File("orthovigil.desktop"), text));
  // The validator's standard output and errors both go to out.txt, and the paths are single-quoted
  // because a temporary folder path may hold spaces.
  const std::string command = "desktop-file-validate '" + dir.File("orthovigil.desktop").string() +
                              "' > '" + dir.File("out.txt").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(dir.File("out.txt"));
  // The test asks for a zero exit status and also for no "error" in the validator's output.
  EXPECT_EQ(ReadFile(dir.File("out.txt")).find("error"), std::string::npos)
      << ReadFile(dir.File("out.txt"));
  // With no variables and an empty working folder, Exec names the program alone, with no env in
  // front.
  EXPECT_EQ(AutostartEntry("/bin/orthovig", "", {}).find("Exec=/bin/orthovig\n") != std::string::npos,
            true);
}

TEST(Autostart, OnWritesTheEntryOffRemovesItAndTheUsersOwnStays) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr) << "the test runner sets XDG_CONFIG_HOME";
  // Starting with no autostart folder means the first check finds no entry and SetAutostart has to
  // create the folder itself.
  fs::remove_all(fs::path(config) / "autostart");
  const fs::path file = fs::path(config) / "autostart" / "orthovigil.desktop";
  EXPECT_EQ(AutostartFile(), file.string());
  EXPECT_FALSE(AutostartEnabled());

  // SetAutostart returns "" on success and a non-empty message when it refuses or fails.
  EXPECT_EQ(SetAutostart(true), "");
  EXPECT_TRUE(AutostartEnabled());
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("Exec="), std::string::npos) << text;
  EXPECT_EQ(SetAutostart(false), "");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(SetAutostart(false), "") << "off twice is no error";

  // A file at the same path that the program did not write counts as not enabled; both switching
  // on and switching off then return a message and leave its bytes as they were.
  ASSERT_TRUE(WriteFile(file, "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n"));
  EXPECT_FALSE(AutostartEnabled());
  EXPECT_NE(SetAutostart(true), "");
  EXPECT_NE(SetAutostart(false), "");
  EXPECT_EQ(ReadFile(file), "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n");
}

}  // namespace
}  // namespace orthovig
