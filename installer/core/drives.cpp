// SPDX-License-Identifier: GPL-3.0-or-later
// Mount points as drives (see drives.h).
#include "installer/core/drives.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace installer {

namespace {

// Octal escapes of the mounts table (\040 for a blank).
std::string Unescape(std::string_view field) {
  // Each backslash followed by three octal digits becomes one byte, so "\040" gives 0*64 + 4*8 + 0
  // = 32, a blank; any other backslash is copied as it stands.
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Mounts of these types are left out of the drives even when their mount point lies outside /proc,
// /sys, /dev and /run.
bool IsKernelType(const std::string& type) {
  static const std::set<std::string> kKernel = {
      "proc",     "sysfs",     "devtmpfs",    "devpts",      "cgroup",   "cgroup2",
      "securityfs", "pstore",  "debugfs",     "tracefs",     "mqueue",   "hugetlbfs",
      "configfs", "fusectl",   "bpf",         "autofs",      "binfmt_misc", "rpc_pipefs",
      "nsfs",     "efivarfs",  "selinuxfs",   "fuse.gvfsd-fuse", "fuse.portal"};
  return kKernel.count(type) != 0;
}

// A match must end at a "/" or at the end of path, so "/proc/1" is below "/proc" but "/procfs" is
// not.
bool IsBelow(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
          path[folder.size()] == '/');
}

}  // namespace

std::vector<std::string> ParseMountPoints(std::string_view mounts) {
  std::set<std::string> points;
  std::istringstream lines{std::string(mounts)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    // Lines with fewer than three fields are skipped.
    if (!(fields >> device >> point >> type)) continue;
    point = Unescape(point);
    if (point.empty() || point.front() != '/' || IsKernelType(type)) continue;
    if (IsBelow(point, "/proc") || IsBelow(point, "/sys") || IsBelow(point, "/dev") ||
        IsBelow(point, "/run")) {
      continue;
    }
    // The set sorts and drops duplicate mount points; "/" is kept out of it so that it can be put
    // first below, whether or not the table lists it.
    if (point != "/") points.insert(point);
  }
  std::vector<std::string> drives{"/"};
  drives.insert(drives.end(), points.begin(), points.end());
  return drives;
}

std::vector<std::string> MountPoints() {
  // When the file cannot be read, the text stays empty and ParseMountPoints returns just "/".
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  return ParseMountPoints(text.str());
}

bool SplitOnDrive(const std::vector<std::string>& drives, std::string_view directory,
                  std::size_t& index, std::string& rest) {
  if (directory.empty() || directory.front() != '/') return false;
  std::size_t best = drives.size();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const std::string& drive = drives[i];
    // "/" contains every absolute directory; the longest match wins, so with drives {"/", "/home"}
    // the directory "/home/x/y" gives index 1 and rest "x/y".
    const bool contains = drive == "/" || IsBelow(directory, drive);
    if (contains && (best == drives.size() || drive.size() > drives[best].size())) best = i;
  }
  if (best == drives.size()) return false;
  index = best;
  // For "/", nothing is cut; the loop below strips the leading slashes, so "/opt/a" gives rest
  // "opt/a".
  std::string_view below = directory.substr(drives[best] == "/" ? 0 : drives[best].size());
  while (!below.empty() && below.front() == '/') below.remove_prefix(1);
  rest = std::string(below);
  return true;
}

std::string JoinDrive(std::string_view drive, std::string_view rest) {
  // JoinDrive("/", "opt") and JoinDrive("/home", "/x") give "/opt" and "/home/x"; an empty rest
  // returns the drive alone.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string joined(drive);
  if (rest.empty()) return joined;
  if (joined.empty() || joined.back() != '/') joined += '/';
  return joined + std::string(rest);
}

}  // namespace installer
