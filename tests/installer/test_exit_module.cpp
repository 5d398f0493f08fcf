// SPDX-License-Identifier: GPL-3.0-or-later
// The exit module: loaded once by path, its entry called with the five arguments; a module
// that does not load is reported twice (module, then entry); no module counts as success.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/core/exit_module.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The sample module appends a line to zephentry.log in ZEPHENTRY_LOG_DIR for each call, and once a
// "veto" file exists there its entry returns 0. The test reads those effects to see that the
// arguments arrived.
TEST(ExitModule, EntryIsCalledWithItsArguments) {
  TempDir dir;
  const fs::path module(ZEPHRUN_SAMPLE_EXIT_MODULE);
  ::setenv("ZEPHENTRY_LOG_DIR", dir.Path().c_str(), 1);
  std::vector<std::string> reports;
  auto report = [&](const Text& t) { reports.push_back(t.Str()); };
  ExitModule exit_module;
  // Before any Load, Call returns 1 without calling anything.
  EXPECT_EQ(exit_module.Call(1, 2, EXIT_AFTER_INSTALL, "/x", 0), 1) << "none loaded: success";
  // Load takes the directory and the file name separately.
  exit_module.Load(module.parent_path().string(), module.filename().string(), report);
  ASSERT_TRUE(exit_module.HasEntry());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(exit_module.Call(1, 2, EXIT_AFTER_INSTALL, "/opt/App", 0x09), 1);
  ASSERT_TRUE(WriteFile(dir.File("veto"), ""));
  EXPECT_EQ(exit_module.Call(1, 2, EXIT_BEFORE_REMOVE, "/opt/App", 0x0F), 0);
  // One line per call. The directory and flags are written in decimal, so 0x09 shows as 9 and 0x0F
  // as 15.
  EXPECT_EQ(ReadFile(dir.File("zephentry.log")), "1 /opt/App 9\n2 /opt/App 15\n");
  ::unsetenv("ZEPHENTRY_LOG_DIR");
}

// A file that is not a shared library fails to load. Both the module and then the entry are
// reported with the full path, and HasEntry stays false.
TEST(ExitModule, ModuleThatDoesNotLoadIsReportedTwice) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("exit.so"), "not a library"));
  std::vector<std::string> reports;
  ExitModule exit_module;
  exit_module.Load(dir.Path().string(), "exit.so",
                   [&](const Text& t) { reports.push_back(t.Str()); });
  EXPECT_FALSE(exit_module.HasEntry());
  const std::string path = dir.File("exit.so").string();
  EXPECT_EQ(reports, (std::vector<std::string>{"Can not load the exit module " + path,
                                               "Can not find the entry zephentry in " + path}));
}

}  // namespace
}  // namespace installer
