// SPDX-License-Identifier: GPL-3.0-or-later
// The English text the benchmarks read: about 1 MB of the licence texts Debian ships,
// repeated (the peers are given the same).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench_common {

inline std::string EnglishText() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
  }
  if (all.empty()) all = "the quick brown fox jumps over the lazy dog ";
  std::string text;
  while (text.size() < 1'000'000) text += all;
  text.resize(1'000'000);
  return text;
}

}  // namespace bench_common
