// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's user profile (user.ini): asking makes no folder; the folders an
// installation made are recorded; a profile left with no section is deleted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "installer/core/platform_profile.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

// The profile path follows XDG_CONFIG_HOME: with config "/tmp/c", UserProfilePath() is
// "/tmp/c/orthovigil/user.ini".
TEST(UserProfile, NothingIsMadeBeforeTheFirstWriteAndNothingLeftAfterTheLastDelete) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr) << "the test runner sets XDG_CONFIG_HOME";
  // Removing the configuration folder first lets the checks below see whether queries make
  // folders. It also means a write has to create both the folder and its subfolder, which is then
  // recorded.
  fs::remove_all(config);
  const fs::path folder = fs::path(config) / "orthovigil";
  PlatformUserProfile profile;
  EXPECT_EQ(PlatformUserProfile::UserProfilePath(), (folder / "user.ini").string());

  // Queries on a profile that does not exist yet give empty results and must not create anything.
  EXPECT_EQ(profile.QueryInstallationDirectory("Orthovigil"), "");
  EXPECT_TRUE(profile.QueryCreatedFolders("Orthovigil").empty());
  EXPECT_FALSE(fs::exists(config)) << "asking made the configuration folder";

  ASSERT_TRUE(profile.WriteInstallationDirectory("Orthovigil", "/opt/ov"));
  EXPECT_EQ(profile.QueryInstallationDirectory("Orthovigil"), "/opt/ov");
  // Both the configuration folder and its parent were made, and are recorded so.
  EXPECT_EQ(profile.QueryCreatedFolders("Orthovigil"),
            (std::vector<std::string>{std::string(config), folder.string()}));
  // A list with a duplicate reads back with the duplicate dropped and the order kept: {config,
  // "/x/y", "/x/y"} becomes {config, "/x/y"}.
  ASSERT_TRUE(profile.WriteCreatedFolders("Orthovigil", {std::string(config), "/x/y", "/x/y"}));
  EXPECT_EQ(profile.QueryCreatedFolders("Orthovigil"),
            (std::vector<std::string>{std::string(config), "/x/y"}));

  // The profile held only this section, so removing it deletes the whole file, and a later query
  // reads empty again.
  ASSERT_TRUE(profile.DeleteSection("Orthovigil"));
  EXPECT_FALSE(fs::exists(folder / "user.ini")) << "a profile of comments only is deleted";
  EXPECT_EQ(profile.QueryInstallationDirectory("Orthovigil"), "");
}

TEST(UserProfile, ASectionOfAnotherProductKeepsTheFile) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  fs::remove_all(config);
  PlatformUserProfile profile;
  ASSERT_TRUE(profile.WriteInstallationDirectory("Other", "/opt/other"));
  ASSERT_TRUE(profile.WriteInstallationDirectory("Orthovigil", "/opt/ov"));
  // With the section of "Other" still present, deleting one section keeps the file and the other
  // product's value.
  ASSERT_TRUE(profile.DeleteSection("Orthovigil"));
  EXPECT_TRUE(fs::exists(PlatformUserProfile::UserProfilePath()));
  EXPECT_EQ(profile.QueryInstallationDirectory("Other"), "/opt/other");
}

}  // namespace
}  // namespace installer
