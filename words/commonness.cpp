// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the commonness side file into a word index.
#include "words/commonness.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace words {

const char* ToText(CommonnessError error) {
  switch (error) {
    case CommonnessError::kNone: return "no error";
    case CommonnessError::kUnreadable: return "commonness file cannot be read";
  }
  return "unknown error";
}

CommonnessError LoadCommonness(const std::string& path, WordIndex& index,
                               std::size_t* skipped) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return CommonnessError::kUnreadable;
  std::size_t bad = 0;
  std::string line;
  int c;
  bool done = false;
  while (!done) {
    line.clear();
    while ((c = std::fgetc(file.get())) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF) {
      if (std::ferror(file.get())) return CommonnessError::kUnreadable;
      done = true;
      if (line.empty()) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] != ' ') {
      ++bad;
      continue;
    }
    const auto cls = static_cast<std::uint8_t>(
        std::min<int>(line[0] - '0', kUnknownCommonness));
    // A word the index lacks is no fault: the lists are larger than the dictionary.
    (void)index.SetCommonness(std::string_view(line).substr(2), cls);
  }
  if (skipped != nullptr) *skipped = bad;
  return CommonnessError::kNone;
}

}  // namespace words
