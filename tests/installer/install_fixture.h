// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the installer tests (GoogleTest and QtTest alike: they report by result): a
// script from its text, ZIP archives made with zip (and member names patched afterwards),
// file times.
#pragma once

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

// The script of text; an empty script (no root) when the text or the records are faulty.
inline InstallScript LoadText(const std::string& text) {
  RecordTable records;
  int line = 0;
  InstallScript script;
  if (ParseScriptText(text, records, line) != ScriptTextError::kOk ||
      InstallScript::Load(records, script) != ScriptError::kOk) {
    return InstallScript();
  }
  return script;
}

// Zips paths (relative to folder) into archive with the zip program. False on failure.
[[nodiscard]] inline bool Zip(const std::filesystem::path& archive,
                              const std::filesystem::path& folder,
                              const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {"zip", "-q", "-X", archive.string()};
  argv.insert(argv.end(), paths.begin(), paths.end());
  ProgramOptions options;
  options.working_directory = folder.string();
  int exit_code = -1;
  return RunProgram(argv, options, exit_code, nullptr) == ProcessError::kOk && exit_code == 0;
}

// Replaces a member name by another of the same length in both headers of the archive.
// False unless the name stood there exactly twice.
[[nodiscard]] inline bool PatchName(const std::filesystem::path& archive,
                                    const std::string& from, const std::string& to) {
  if (from.size() != to.size()) return false;
  std::string bytes = testing_support::ReadFile(archive);
  int count = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
    bytes.replace(at, from.size(), to);
    ++count;
  }
  return count == 2 && testing_support::WriteFile(archive, bytes);
}

// Sets a file's access and modification time (seconds since the epoch).
[[nodiscard]] inline bool SetTime(const std::filesystem::path& file, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

inline long ModTime(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_mtim.tv_sec) : -1;
}

}  // namespace installer::fixture
