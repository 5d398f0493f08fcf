// SPDX-License-Identifier: GPL-3.0-or-later
// Working copies of a dictionary file: a change is made on a copy beside the file
// ("<name><mark><pid>"), which is checked, synced and renamed over the file, and the
// folder synced; a run killed at any moment leaves the old file or the new one, and at most
// a stale copy, which the next run removes. The importer and the engine's deletion share
// these steps.
#pragma once

#include <string>
#include <string_view>

namespace dictionary {

// The folder a path names its file in ("." for a bare name).
std::string FolderOf(const std::string& path);

// The file that a replacement of path must land on: path with every symbolic link on its
// last component followed (relative targets taken from the link's own folder), so that a
// rename replaces the linked file and the link stays. path itself when it is no link, does
// not exist, or the links go round more than 40 times.
std::string ReplaceTarget(const std::string& path);

// True when this process may replace target by rename: the file itself, when it exists, is
// writable, and so is its folder. A file the user may not write is never replaced, even in a
// folder the user may write. errno tells why not.
bool MayReplace(const std::string& target);

// The working copy's name for this process: path + mark + pid.
std::string WorkingCopyName(const std::string& path, std::string_view mark);

// Copies from to to, with from's permission bits; false on any failure.
bool CopyFile(const std::string& from, const std::string& to);

// fsyncs a file, or a folder; false on failure.
bool SyncPath(const std::string& path, bool folder);

// Removes the working copies of path (path + mark + digits) whose process is gone.
void RemoveStaleCopies(const std::string& path, std::string_view mark);

}  // namespace dictionary
