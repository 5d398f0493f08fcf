// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the tree library on the bundled dictionary: TreeFind lookups per second
// over every word of the word list it was made from, with the importer's pool (5 buffers
// of 512 bytes) and with a pool that holds the whole file, in list order and shuffled; and
// the inserts of the whole list into a new file with the importer's pool (the library's
// share of a vigadd run). Words are read and coded as vigadd reads and codes them.
// Usage: bench_dictionary [Google Benchmark options] [DICTIONARY [WORD_LIST]]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "importer/wordlist.h"

namespace {

using namespace dictionary;

std::string g_dictionary = BUNDLED_DICTIONARY;
std::string g_list = WORD_LIST;

struct Coded {
  std::string stem;
  uint8_t code;
};

// The words of the list as vigadd takes them: converted from UTF-8, read past the comment
// filter, coded; duplicates (as the tree sees them) dropped, so every word is found.
const std::vector<Coded>& Words() {
  static const std::vector<Coded> words = [] {
    std::ifstream in(g_list, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (importer::IsUtf8WithNonAscii(text)) text = importer::Utf8To850(text);
    std::vector<Coded> out;
    importer::WordReader reader(text);
    while (!reader.AtEnd()) {
      std::string word = reader.Next();
      if (word.empty()) continue;
      const uint8_t code = EncodeWord(word);
      out.push_back({word, code});
    }
    return out;
  }();
  return words;
}

std::vector<Coded> Shuffled() {
  std::vector<Coded> words = Words();
  std::shuffle(words.begin(), words.end(), std::mt19937(42));
  return words;
}

int32_t FilePages() {
  std::error_code ec;
  const auto size = std::filesystem::file_size(g_dictionary, ec);
  return ec ? 0 : static_cast<int32_t>(size / 512);
}

// Args: buffers (0: as many as the file has pages, plus the 4 the tree needs), shuffled.
void BM_TreeFind(benchmark::State& state) {
  const int32_t buffers = state.range(0) == 0 ? FilePages() + 4 : static_cast<int32_t>(state.range(0));
  const std::vector<Coded> words = state.range(1) ? Shuffled() : Words();
  if (words.empty() || TreeInit(buffers, 512) != 1) {
    state.SkipWithError("no words, or the tree library could not be initialised");
    return;
  }
  const TreeHandle h = TreeOpen(g_dictionary, false, nullptr);
  if (h == TreeHandle::kNone) {
    (void)TreeShutdown();
    state.SkipWithError(("cannot open " + g_dictionary).c_str());
    return;
  }
  int64_t missing = 0;
  for (auto _ : state) {
    for (const Coded& w : words) {
      uint8_t data = w.code;
      if (TreeFind(h, w.stem, &data) != kTreeFound) ++missing;
    }
  }
  (void)TreeShutdown();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
  state.counters["words"] = static_cast<double>(words.size());
  state.counters["buffers"] = buffers;
  state.counters["missing"] = static_cast<double>(missing);
}
BENCHMARK(BM_TreeFind)
    ->ArgNames({"buffers", "shuffled"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// Inserts every word (in list order, looked up first as vigadd does) into a new file, then
// closes it. Args: buffers (5: the importer's pool; 0: enough for the whole file); image
// (1: the file held in memory while open, as vigadd holds its working copy).
void BM_TreeInsertAll(benchmark::State& state) {
  const int32_t buffers = state.range(0) == 0 ? FilePages() + 4 : static_cast<int32_t>(state.range(0));
  const FileOpener previous = SetFileOpener(state.range(1) != 0 ? FileOpener(ImageFileOpen) : FileOpener());
  const std::vector<Coded>& words = Words();
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("bench_dictionary_" + std::to_string(::getpid()) + ".dct")).string();
  for (auto _ : state) {
    if (TreeInit(buffers, 512) != 1) {
      state.SkipWithError("the tree library could not be initialised");
      break;
    }
    const TreeHandle h = TreeCreate(file, nullptr, 512);
    if (h == TreeHandle::kNone) {
      (void)TreeShutdown();
      state.SkipWithError("cannot create the file");
      break;
    }
    for (const Coded& w : words) {
      uint8_t data = w.code;
      const int found = TreeFind(h, w.stem, &data);
      if (found == kTreeNotFound || found == kTreeBeyondEnd) (void)TreeInsert(h, w.stem, w.code);
    }
    (void)TreeClose(h);
    (void)TreeShutdown();
  }
  SetFileOpener(previous);
  std::error_code ec;
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
  std::filesystem::remove(file, ec);
  state.counters["buffers"] = buffers;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_TreeInsertAll)
    ->ArgNames({"buffers", "image"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_dictionary = argv[1];
  if (argc > 2) g_list = argv[2];
  if (argc > 3) {
    std::fprintf(stderr, "usage: bench_dictionary [benchmark options] [DICTIONARY [WORD_LIST]]\n");
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
