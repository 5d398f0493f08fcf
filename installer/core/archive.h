// SPDX-License-Identifier: GPL-3.0-or-later
// ZIP archives of the install script: the member list is checked before anything is
// unpacked (no absolute path, no ".." component, no symbolic link), then the archive is
// unpacked by the unzip program, run with an argument vector (never a shell), replacing
// existing files without asking, its output not shown. The central directory is read here
// (ZIP and ZIP64 end records); unzip's own listing must agree with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

enum class ArchiveError {
  kOk = 0,
  kCannotOpen,     // the archive cannot be opened or read
  kNotAnArchive,   // no readable central directory (also: split archives)
  kUnsafeMember,   // a member with an absolute path, a ".." component or a link
  kListFailed,     // unzip could not list the archive, or its list disagrees
  kCannotStart,    // the unzip program could not be started
  kUnpackFailed,   // unzip ended with a result other than 0
};
const char* ToText(ArchiveError error);

// One member as the central directory records it.
struct ZipMember {
  std::string name;                      // stored name bytes
  std::uint8_t host = 0;                 // system that made it (3: Unix)
  std::uint32_t external_attributes = 0; // the high 16 bits hold Unix mode bits
  bool IsLink() const;                   // mode says symbolic link
};

// A name unzip would write inside the target folder: not empty, no zero byte, not absolute
// ("/", "\" or a drive letter first), no ".." component ("/" and "\" both separate).
bool IsSafeMemberName(std::string_view name);

// Reads the members of the central directory of the file open on fd.
// Returns kOk, kCannotOpen or kNotAnArchive. Any thread may call.
[[nodiscard]] ArchiveError ReadZipMembers(int fd, std::vector<ZipMember>& members);

// Checks and unpacks archives with one unzip program.
class ArchiveEngine {
 public:
  // unzip_program: the program's path or a name searched on PATH.
  explicit ArchiveEngine(std::string unzip_program = "unzip")
      : unzip_(std::move(unzip_program)) {}

  // Checks the member list of archive. [out] offending: the first refused member name (for
  // kUnsafeMember). Returns kOk, kCannotOpen, kNotAnArchive, kUnsafeMember, kListFailed or
  // kCannotStart. Worker thread or any other.
  [[nodiscard]] ArchiveError Check(const std::filesystem::path& archive,
                                   std::string* offending = nullptr) const;

  // Checks archive and, when it passes, unpacks every member into target (which must
  // exist), replacing files of the same name. unzip reads the very file that was checked.
  // Returns kOk, the errors of Check, or kUnpackFailed. Worker thread or any other.
  [[nodiscard]] ArchiveError Unpack(const std::filesystem::path& archive,
                                    const std::filesystem::path& target,
                                    std::string* offending = nullptr) const;

 private:
  ArchiveError CheckOpen(int fd, std::string* offending) const;

  std::string unzip_;  // program to run
};

}  // namespace installer
