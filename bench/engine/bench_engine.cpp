// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary engine through its exports: the time to open the bundled dictionary (until
// lookups work, and until the first search is answered),
// FindWord lookups per second on about 1 MB of English text (one thread, and four threads
// at once), MatchWord suggestions per second on misspellings, and resident memory.
// Usage: bench_engine DICTIONARY [PAIRS.tsv...]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/englishtext.h"
#include "dictionary/wordcode.h"
#include "dictionary/words.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

using bench_common::EnglishText;

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !dictionary::IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t b = i;
    while (i < text.size() && dictionary::IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i > b) out.push_back(text.substr(b, i - b));
  }
  return out;
}

std::size_t g_count = 0;
platform::ULONG Count(char* word, platform::USHORT) {
  FreeWord(word);
  ++g_count;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_engine DICTIONARY [PAIRS.tsv...]\n");
    return 2;
  }
  const long before = ResidentKb();
  auto start = Clock::now();
  const auto status = InitDictionary(argv[1], "", 0);
  const double open_secs = Seconds(start);
  if (status != words::kDictNoUserWords && status != words::kDictOpen) {
    std::fprintf(stderr, "bench_engine: %s: InitDictionary returned %u\n", argv[1], status);
    return 1;
  }
  std::printf("open: %.0f ms; resident %.1f MB after opening (%.1f MB before)\n", open_secs * 1000,
              ResidentKb() / 1024.0, before / 1024.0);
  {
    // The first search waits for the side file and the search's parts, made after the open.
    char first[] = "helo";
    words::MatchRequest r{first, 0, words::kExactnessDefault, 0, 0, &Count};
    (void)MatchWord(&r);
    std::printf("open until the first search is answered: %.0f ms\n", Seconds(start) * 1000);
    g_count = 0;
  }

  const std::vector<std::string> tokens = Tokens(EnglishText());
  std::size_t found = 0;
  const int passes = 10;
  start = Clock::now();
  for (int p = 0; p < passes; ++p) {
    for (const auto& t : tokens) found += FindWord(t.c_str());
  }
  double secs = Seconds(start);
  std::printf("FindWord: %zu words of 1 MB text, %.1f %% known, %.2f million lookups/s (one thread)\n",
              tokens.size(), 100.0 * static_cast<double>(found) / passes / static_cast<double>(tokens.size()),
              static_cast<double>(tokens.size()) * passes / secs / 1e6);
  {
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> threads;
    start = Clock::now();
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        std::size_t n = 0;
        for (int p = 0; p < passes; ++p) {
          for (const auto& w : tokens) n += FindWord(w.c_str()) + 1;
        }
        total += n;
      });
    }
    for (auto& t : threads) t.join();
    secs = Seconds(start);
    std::printf("FindWord: %.2f million lookups/s (four threads together)\n",
                static_cast<double>(tokens.size()) * passes * 4 / secs / 1e6);
  }

  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a]);
    std::vector<std::string> typos;
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.find('\t');
      if (tab != std::string::npos) typos.push_back(line.substr(0, tab));
    }
    g_count = 0;
    start = Clock::now();
    for (auto& t : typos) {
      words::MatchRequest r{t.data(), 0, words::kExactnessDefault, 0, 0, &Count};
      (void)MatchWord(&r);
    }
    secs = Seconds(start);
    std::printf("MatchWord: %s, %zu words, %.0f searches/s, %.1f matches each (exactness 75)\n",
                std::filesystem::path(argv[a]).filename().c_str(), typos.size(), typos.size() / secs,
                static_cast<double>(g_count) / typos.size());
  }
  std::printf("peak resident memory: %.1f MB\n", PeakKb() / 1024.0);
  CloseDictionary();
  return 0;
}
