// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the starting corpus of the dictionary fuzz target: sound dictionary files of
// several page sizes and heights (empty, one leaf, two and three levels, one stem with many
// codes), so the fuzzer begins from real trees and mutates them.
// Usage: fuzz_dictionary_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"

int main(int argc, char** argv) {
  using namespace dictionary;
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_dictionary_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (TreeInit(8, 512) != 1) {
    std::fprintf(stderr, "fuzz_dictionary_seeds: the tree library could not be initialised\n");
    return 1;
  }
  std::mt19937 random(11);
  const int page_sizes[] = {48, 64, 100, 128, 256, 512};
  const int word_counts[] = {0, 1, 12, 60, 300};
  int made = 0;
  for (const int page_size : page_sizes) {
    for (const int words : word_counts) {
      // Small pages with many words make files too big to be useful seeds.
      if (static_cast<long>(words) * 600 / page_size > 2000) continue;
      const std::string name = (folder / ("p" + std::to_string(page_size) + "-w" + std::to_string(words) + ".dct")).string();
      const TreeHandle h = TreeCreate(name, nullptr, page_size);
      if (h == TreeHandle::kNone) {
        std::fprintf(stderr, "fuzz_dictionary_seeds: cannot create %s\n", name.c_str());
        return 1;
      }
      for (int i = 0; i < words; ++i) {
        std::string word = i % 7 == 0 ? "re" : "";
        for (int j = 0, n = 1 + static_cast<int>(random() % 7); j < n; ++j) word += static_cast<char>('a' + random() % 12);
        const uint8_t code = EncodeWord(word);
        (void)TreeInsert(h, word, code);  // duplicates are refused, which is fine here
      }
      // One stem with many codes: shared key bytes.
      if (words >= 12) {
        for (int code = 0; code < 40; ++code) (void)TreeInsert(h, "stem", static_cast<uint8_t>(code));
      }
      if (TreeClose(h) != 1 || !CheckTreeFile(name).empty()) {
        std::fprintf(stderr, "fuzz_dictionary_seeds: %s is not sound\n", name.c_str());
        return 1;
      }
      ++made;
    }
  }
  (void)TreeShutdown();
  std::printf("%d seed dictionaries in %s\n", made, folder.string().c_str());
  return 0;
}
