// SPDX-License-Identifier: GPL-3.0-or-later
// Where the platform layer keeps its files: the configuration folder of profiles, the
// private run-time folder of named objects, and the file name of a named object.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// Creates every missing folder of path with mode 0700. Returns false when one cannot be
// made or the path is not a folder. Any thread.
bool MakePrivateFolders(const std::string& path);

// $XDG_CONFIG_HOME/orthovigil (~/.config/orthovigil when unset or relative), created 0700
// when missing. Empty when it cannot be made. Any thread.
std::string ConfigFolder();

// The folder of the lock and semaphore files: $XDG_RUNTIME_DIR/orthovigil when that
// variable holds an absolute path, else "orthovigil-UID" in the temporary folder ($TMPDIR,
// else /tmp). Created 0700 when missing. An existing folder is used only when it is a real
// folder (no symbolic link) owned by this user and closed to others; otherwise, or when it
// cannot be made, the result is empty. Any thread.
std::string RuntimeFolder();

// Maps an object name of the form PREFIX REST (for example "/SEM32/ORTHOVIGIL/X.SEM" with
// prefix "SEM32") to a path in the run-time folder: TAG-MAPPED, where MAPPED is REST with
//   - letters upper-cased (names are not case-sensitive),
//   - '/' and '\' as '_',
//   - A-Z, 0-9, '.' and '-' as they are,
//   - every other byte (also '_') as %HH,
// so the file name never contains a '/' and never leaves the folder. The prefix is matched
// without regard to case, with '/' or '\' around it. Returns 0, ERROR_INVALID_NAME (name
// null, without the prefix, with nothing after it, or too long) or ERROR_PATH_NOT_FOUND
// (no usable run-time folder). Any thread.
[[nodiscard]] ULONG NamedObjectPath(const char* name, std::string_view prefix, std::string_view tag,
                                    std::string* path);

}  // namespace platform
