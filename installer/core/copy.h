// SPDX-License-Identifier: GPL-3.0-or-later
// The file work of an installation without threads or windows: creating the installation
// directory's parents and the directory tree, and copying (and for an archive unpacking and
// checking) one script entry by update mode. The worker thread (copy_worker.h) calls
// CopyEntry for each request; tests call it directly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "installer/core/archive.h"
#include "installer/core/script.h"
#include "installer/core/text.h"
#include "platform/types.h"

namespace installer {

// How an existing target file is treated.
enum class UpdateMode {
  kAllFiles = 0,   // "all files": always replaced
  kOlderOnly = 1,  // "older files only": replaced when the source is newer; a missing
                   // target is copied
  kKeepExisting = 2,  // "keep existing": an existing target stays unchanged
};

// Creates every missing folder of path, parents first. [out] failed: the first folder that
// could not be made (also a path part that exists and is not a folder). Returns false then.
// Any thread.
[[nodiscard]] bool CreateDirectoryPath(const std::filesystem::path& path, std::string& failed);

// Creates the installation directory's parents and then, in pre-order, the expanded
// directory of the root entry and of every directory entry below it. Returns an empty text,
// or the Error text ("Can not create directory `%s'") naming the folder that failed; the
// folders made before it stay. Main thread (the design's order) or any other.
Text CreateInstallDirectories(const InstallScript& script, std::string_view directory);

// Copies source to target as one step: the bytes go to a temporary file beside the target,
// which takes the source's permission bits (without set-id bits) and modification time and
// then replaces the target by rename, so a running program keeps its old file and a failed
// copy leaves the old target whole. A target that is a link is replaced, never followed.
// Returns false on any failure (the temporary file is removed). Any thread.
[[nodiscard]] bool CopyFileReplacing(const std::filesystem::path& source,
                                     const std::filesystem::path& target);

// One copy request: what the worker needs, copied at the time of the request so that the
// dialog may change its own values meanwhile.
struct CopyRequest {
  const ScriptEntry* entry = nullptr;  // into the script, which outlives the worker
  std::string source_directory;        // ends with "/"
  std::string install_directory;       // replaces the directory macro
  UpdateMode mode = UpdateMode::kAllFiles;
  unsigned run = 0;                    // the copy run this request belongs to
  platform::HWND reply_to = 0;         // gets UM_FILEDONE or UM_COPYFAILED
};

// The outcome of one entry: ok, or the Error text.
struct CopyResult {
  bool ok = true;
  Text error;  // empty when ok
};

// Copies one file or archive entry: target = expanded entry directory + "/" + name, source
// = source directory + name. A missing source, a failed copy ("all files", "older files
// only", and "keep existing" when the target was missing), a refused or failed archive, or
// a file the archive should have yielded and did not, give the Error text of the case. An
// archive is unpacked into its directory (members replace files of the same name), its
// children are checked, then it is deleted. Any thread.
CopyResult CopyEntry(const InstallScript& script, const CopyRequest& request,
                     const ArchiveEngine& engine);

}  // namespace installer
