// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the dictionary and the user-word file (see paths.h).
#include "browser/core/paths.h"

#include <sys/stat.h>

#include "browser/core/ids.h"

namespace vigdict {
namespace {

// Only a regular file counts, so a folder named orthovig.dct is passed over; a failed stat
// (missing file, no permission) also counts as not found.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(std::string_view folder, const std::string& name) {
  std::string path(folder);
  // The separator is added only when missing: "dict" and "dict/" both give "dict/orthovig.dct",
  // and an empty folder gives "/orthovig.dct".
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

// No lookup, an unset variable and an empty value all come out null, so DPATH="" is treated like
// no DPATH.
const char* Value(const EnvironmentLookup& env, const char* name) {
  const char* value = env ? env(name) : nullptr;
  return value && *value ? value : nullptr;
}

}  // namespace

std::string SearchPath(std::string_view list, const std::string& name,
                       const std::string& current) {
  std::string candidate = Join(current, name);
  if (IsRegularFile(candidate)) return candidate;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(":;");
    const std::string_view folder = list.substr(0, end);
    // On the last entry find_first_of gives npos, so the rest becomes empty and the loop ends;
    // "a::b;" yields the folders a and b.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (folder.empty()) continue;
    candidate = Join(folder, name);
    if (IsRegularFile(candidate)) return candidate;
  }
  return {};
}

DictionaryPaths FindDictionaryPaths(const EnvironmentLookup& env, const std::string& current) {
  DictionaryPaths paths;
  const char* dpath = Value(env, "DPATH");
  if (const char* folder = Value(env, "OV_DICT_PATH")) {
    // The path is taken without checking that the file exists, so found is true even when the
    // named folder has no dictionary.
    paths.dictionary = Join(folder, kDictionaryFile);
  } else {
    paths.dictionary = SearchPath(dpath ? dpath : "", kDictionaryFile, current);
  }
  if (paths.dictionary.empty()) return paths;
  paths.found = true;
  if (const char* folder = Value(env, "OV_USER_PATH")) {
    paths.userWords = Join(folder, kUserWordsFile);
  } else {
    paths.userWords = SearchPath(dpath ? dpath : "", kUserWordsFile, current);
    // Unlike the dictionary, a user-word file that is found nowhere is no failure: it falls back
    // to words.usr in the current folder.
    if (paths.userWords.empty()) paths.userWords = Join(current, kUserWordsFile);
  }
  return paths;
}

}  // namespace vigdict
