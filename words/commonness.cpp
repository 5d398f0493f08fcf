// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the commonness side file into a word index.
#include "words/commonness.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/treefile.h"

namespace words {

const char* ToText(CommonnessError error) {
  switch (error) {
    case CommonnessError::kNone: return "no error";
    case CommonnessError::kUnreadable: return "commonness file cannot be read";
  }
  return "unknown error";
}

namespace {

bool HasCapital(std::string_view word) {
  for (unsigned char c : word) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

CommonnessError LoadCommonness(const std::string& path, WordIndex& index,
                               std::size_t* skipped, bool respell) {
  // The whole file at once (several MB): far quicker than reading it a byte at a time.
  std::string text;
  if (!dictionary::ReadWholeFile(path, &text)) return CommonnessError::kUnreadable;
  std::size_t bad = 0;
  // Per id: the class taken so far (kUnset: none yet) and, with respell, the spelling that
  // class came with when it differs from the index's.
  constexpr std::uint8_t kUnset = 0xFF;
  std::vector<std::uint8_t> best(index.IdLimit(), kUnset);
  std::unordered_map<std::uint32_t, std::string> spelling;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] != ' ') {
      ++bad;
      continue;
    }
    const auto cls = static_cast<std::uint8_t>(
        std::min<int>(line[0] - '0', kUnknownCommonness));
    // A word the index lacks is no fault: the lists are larger than the dictionary.
    const std::string_view word = line.substr(2);
    const std::uint32_t id = index.Find(word);
    if (id == WordIndex::kNoWord) continue;
    const bool better = best[id] == kUnset || cls < best[id] ||
                        (cls == best[id] && !HasCapital(word) &&
                         HasCapital(spelling.count(id) ? spelling[id] : index.Spelling(id)));
    if (!better) continue;
    best[id] = cls;
    index.SetCommonnessOf(id, cls);
    if (respell) {
      if (word == index.Spelling(id)) {
        spelling.erase(id);
      } else {
        spelling[id] = std::string(word);
      }
    }
  }
  for (const auto& [id, word] : spelling) (void)index.Respell(id, word);
  if (skipped != nullptr) *skipped = bad;
  return CommonnessError::kNone;
}

}  // namespace words
