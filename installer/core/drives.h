// SPDX-License-Identifier: GPL-3.0-or-later
// "Drives" of the directory dialog: the mount points of real file systems, and the split of
// an installation directory into a drive and the directory on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The mount points listed in a mounts table (the format of /proc/self/mounts: device,
// mount point with \ooo escapes, type, ...), without kernel file systems and without the
// folders below /proc, /sys, /dev and /run; sorted, each once, "/" always first.
std::vector<std::string> ParseMountPoints(std::string_view mounts);

// ParseMountPoints of /proc/self/mounts ("/" alone when it cannot be read). Any thread.
std::vector<std::string> MountPoints();

// The drive of an absolute directory: the index of the longest mount point that contains
// it, and [out] rest: the directory below that mount point without a leading "/". Returns
// false (index and rest unchanged) for a relative directory or no matching drive.
bool SplitOnDrive(const std::vector<std::string>& drives, std::string_view directory,
                  std::size_t& index, std::string& rest);

// drive + "/" + rest, with one leading "/" of rest dropped and no doubled "/" after "/".
std::string JoinDrive(std::string_view drive, std::string_view rest);

}  // namespace installer
