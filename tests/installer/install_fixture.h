// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the installer tests: a script from its text, ZIP archives made with zip (and
// member names patched afterwards), file times.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer/core/process.h"
#include "installer/core/records.h"
#include "installer/core/script.h"
#include "testing/tempdir.h"

namespace installer::fixture {

inline InstallScript LoadText(const std::string& text) {
  RecordTable records;
  int line = 0;
  EXPECT_EQ(ParseScriptText(text, records, line), ScriptTextError::kOk) << "line " << line;
  InstallScript script;
  EXPECT_EQ(InstallScript::Load(records, script), ScriptError::kOk);
  return script;
}

// Zips paths (relative to folder) into archive with the zip program.
inline void Zip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {"zip", "-q", "-X", archive.string()};
  argv.insert(argv.end(), paths.begin(), paths.end());
  ProgramOptions options;
  options.working_directory = folder.string();
  int exit_code = -1;
  ASSERT_EQ(RunProgram(argv, options, exit_code, nullptr), ProcessError::kOk);
  ASSERT_EQ(exit_code, 0) << "zip failed for " << archive;
}

// Replaces a member name by another of the same length in both headers of the archive.
inline void PatchName(const std::filesystem::path& archive, const std::string& from,
                      const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  std::string bytes = testing_support::ReadFile(archive);
  int count = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
    bytes.replace(at, from.size(), to);
    ++count;
  }
  ASSERT_EQ(count, 2) << "the name stands in the local and the central header";
  ASSERT_TRUE(testing_support::WriteFile(archive, bytes));
}

// Sets a file's modification time (seconds since the epoch).
inline void SetTime(const std::filesystem::path& file, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

inline long ModTime(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_mtim.tv_sec) : -1;
}

}  // namespace installer::fixture
