// SPDX-License-Identifier: GPL-3.0-or-later
// Where the browser finds the dictionary and the user-word file: OV_DICT_PATH and
// OV_USER_PATH name their folders; without them the files are searched for in the current
// folder and then along DPATH.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vigdict {

// Reads an environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

struct DictionaryPaths {
  bool found = false;      // false: no dictionary (the other fields are empty)
  std::string dictionary;  // the dictionary file
  std::string userWords;   // the user-word file (may not exist)
};

// Searches name in the folder current and then in each folder of list (separated by ':'
// or ';'; empty entries are skipped). Returns the path of the first regular file found
// (folder + "/" + name), or empty. Any thread.
[[nodiscard]] std::string SearchPath(std::string_view list, const std::string& name,
                                     const std::string& current);

// The dictionary: $OV_DICT_PATH/orthovig.dct, else orthovig.dct searched as SearchPath does
// along $DPATH. The user-word file, only when the dictionary was found: $OV_USER_PATH/
// words.usr, else words.usr searched the same way, else words.usr in the current folder.
// A variable set to the empty text counts as not set. Any thread.
[[nodiscard]] DictionaryPaths FindDictionaryPaths(const EnvironmentLookup& env,
                                                  const std::string& current);

}  // namespace vigdict
