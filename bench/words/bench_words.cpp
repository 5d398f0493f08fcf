// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the dictionary engine's core: suggestion accuracy (top 1/3/5/10, no
// suggestion) and speed on misspelling corpora, exact lookups per second on about 1 MB of
// English text, index memory and peak resident memory. Words come from a UTF-8 word list
// converted to code page 850 here.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/englishtext.h"
#include "words/commonness.h"
#include "words/suggest.h"
#include "words/wordindex.h"

namespace {

using Clock = std::chrono::steady_clock;

// Code page 850 bytes for the Unicode code points U+00A0..U+00FF (0 where 850 has none).
constexpr unsigned char kLatin1To850[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// UTF-8 to code page 850; false when a character has no 850 form.
bool ToCp850(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c & 0xE0) == 0xC0 && i + 1 < in.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
      ++i;
      if (cp < 0xA0 || cp > 0xFF || kLatin1To850[cp - 0xA0] == 0) return false;
      out.push_back(static_cast<char>(kLatin1To850[cp - 0xA0]));
    } else {
      return false;
    }
  }
  return true;
}

struct Pair {
  std::string typo;
  std::string right;
};

std::vector<Pair> ReadPairs(const std::string& path) {
  std::vector<Pair> pairs;
  std::ifstream in(path);
  std::string line, a, b;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (ToCp850(line.substr(0, tab), a) && ToCp850(line.substr(tab + 1), b)) {
      pairs.push_back({a, b});
    }
  }
  return pairs;
}

// Fixed split of a corpus: a quarter of the pairs (by a hash of the misspelling) is held out.
bool HeldOut(const std::string& typo) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : typo) h = (h ^ c) * 16777619u;
  return (h >> 7) % 4 == 0;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (words::FoldByte(static_cast<unsigned char>(a[i])) !=
        words::FoldByte(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Options {
  std::string dict = "/usr/share/dict/american-english";
  std::string classes;
  std::vector<std::string> corpora;
  int exactness = words::kDefaultExactness;
  int misses = 0;
  bool lookups = true;
  bool verbose = false;
  bool tuningOnly = false;
  bool split = false;  // every corpus split into tuning and held-out parts, as cspell is
  std::string language = "en";
  std::vector<std::string> sets;  // --set assignments, applied over the language's weights
  words::SuggestWeights weights;
};

bool SetWeight(words::SuggestWeights& w, const std::string& assignment) {
  const auto eq = assignment.find('=');
  if (eq == std::string::npos) return false;
  const std::string name = assignment.substr(0, eq);
  const int value = std::atoi(assignment.c_str() + eq + 1);
  std::map<std::string, int*> fields = {
      {"substitute", &w.substitute},       {"substituteVowel", &w.substituteVowel},
      {"substituteNear", &w.substituteNear}, {"substituteSound", &w.substituteSound},
      {"substituteAccent", &w.substituteAccent}, {"insert", &w.insert},
      {"insertDouble", &w.insertDouble},   {"insertApostrophe", &w.insertApostrophe},
      {"remove", &w.remove},               {"removeDouble", &w.removeDouble},
      {"removeApostrophe", &w.removeApostrophe}, {"transpose", &w.transpose},
      {"soundSame", &w.soundSame},         {"soundNear", &w.soundNear},
      {"firstLetter", &w.firstLetter},     {"capital", &w.capital},
      {"narrowDepth", &w.narrowDepth},     {"insertVowel", &w.insertVowel},
      {"insertTail", &w.insertTail},       {"removeVowel", &w.removeVowel},
      {"spelledOut", &w.spelledOut},       {"nearOwnLayout", &w.nearOwnLayout},
      {"possessive", &w.possessive},       {"unitEdit", &w.unitEdit},
      {"longWord", &w.longWord},           {"longWordBound", &w.longWordBound},
  };
  for (std::size_t i = 0; i < w.commonness.size(); ++i) {
    fields["c" + std::to_string(i)] = &w.commonness[i];
  }
  const auto it = fields.find(name);
  if (it == fields.end()) return false;
  *it->second = value;
  return true;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void RunCorpus(const std::string& name, const std::vector<Pair>& pairs, words::Suggester& s,
               const words::WordIndex& index, const Options& opt) {
  int hits[4] = {0, 0, 0, 0};
  const int ranks[4] = {1, 3, 5, 10};
  int none = 0;
  int shown = 0;
  double nodes = 0, candidates = 0;
  const auto start = Clock::now();
  for (const Pair& p : pairs) {
    const auto& found = s.Find(p.typo, opt.exactness);
    nodes += static_cast<double>(s.LastStats().nodes);
    candidates += static_cast<double>(s.LastStats().candidates);
    if (found.empty()) ++none;
    int at = -1;
    for (std::size_t i = 0; i < found.size() && i < 10; ++i) {
      if (SameIgnoringCase(index.Spelling(found[i].id), p.right)) {
        at = static_cast<int>(i);
        break;
      }
    }
    for (int r = 0; r < 4; ++r) {
      if (at >= 0 && at < ranks[r]) ++hits[r];
    }
    if (at != 0 && shown < opt.misses) {
      ++shown;
      std::printf("  miss %-18s want %-16s at %2d:", p.typo.c_str(), p.right.c_str(), at);
      for (std::size_t i = 0; i < found.size() && i < 4; ++i) {
        std::printf(" %.*s(%u)", static_cast<int>(index.Spelling(found[i].id).size()),
                    index.Spelling(found[i].id).data(), found[i].score);
      }
      std::printf("\n");
    }
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  const double n = static_cast<double>(pairs.size());
  std::printf("| %-24s | %6zu | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %4.1f %% | %8.0f |\n",
              name.c_str(), pairs.size(), 100.0 * hits[0] / n, 100.0 * hits[1] / n,
              100.0 * hits[2] / n, 100.0 * hits[3] / n, 100.0 * none / n, n / secs);
  if (opt.verbose) {
    std::printf("  per search: %.0f trie nodes, %.0f candidates\n", nodes / n, candidates / n);
  }
}

using bench_common::EnglishText;

bool IsWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'' ||
         (c >= 0x80 && c <= 0xA7) || c == 0xE1;
}

void RunLookups(const words::WordIndex& index) {
  const std::string text = EnglishText();
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t b = i;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i > b) tokens.push_back(std::string_view(text).substr(b, i - b));
  }
  std::size_t found = 0;
  const int passes = 10;
  const auto start = Clock::now();
  for (int p = 0; p < passes; ++p) {
    for (std::string_view t : tokens) found += index.Contains(t) ? 1 : 0;
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("lookups: %zu words of 1 MB text, %.1f %% known, %.2f million lookups/s\n",
              tokens.size(), 100.0 * static_cast<double>(found) / passes / tokens.size(),
              static_cast<double>(tokens.size()) * passes / secs / 1e6);
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_words [--dict FILE] [--lang CODE] [--classes FILE] [--exactness N] [--misses N]\n"
               "                   [--no-lookups] [--set NAME=VALUE]... CORPUS.tsv...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--dict" && (v = next())) {
      opt.dict = v;
    } else if (a == "--classes" && (v = next())) {
      opt.classes = v;
    } else if (a == "--exactness" && (v = next())) {
      opt.exactness = std::atoi(v);
    } else if (a == "--misses" && (v = next())) {
      opt.misses = std::atoi(v);
    } else if (a == "--tuning-only") {
      opt.tuningOnly = true;
    } else if (a == "--split") {
      opt.split = true;
    } else if (a == "--lang" && (v = next())) {
      opt.language = v;
    } else if (a == "--verbose") {
      opt.verbose = true;
    } else if (a == "--no-lookups") {
      opt.lookups = false;
    } else if (a == "--set" && (v = next())) {
      opt.sets.push_back(v);
      if (!SetWeight(opt.weights, v)) {
        std::fprintf(stderr, "bench_words: unknown weight %s\n", v);
        return 2;
      }
    } else if (!a.empty() && a[0] != '-') {
      opt.corpora.push_back(a);
    } else {
      return Usage();
    }
  }

  const long rssBefore = PeakRssKb();
  const auto start = Clock::now();
  words::WordIndex index;
  {
    std::ifstream in(opt.dict);
    if (!in) {
      std::fprintf(stderr, "bench_words: cannot read %s\n", opt.dict.c_str());
      return 1;
    }
    std::string line, word;
    while (std::getline(in, line)) {
      if (ToCp850(line, word)) (void)index.Add(word);
    }
  }
  index.Compact();
  if (!opt.classes.empty()) {
    std::size_t skipped = 0;
    const words::CommonnessError e = words::LoadCommonness(opt.classes, index, &skipped);
    if (e != words::CommonnessError::kNone) {
      std::fprintf(stderr, "bench_words: %s: %s\n", opt.classes.c_str(), words::ToText(e));
      return 1;
    }
  }
  const double loadSecs = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("index: %zu words, %zu letter nodes, %zu sound nodes, %.1f MB, built in %.0f ms\n",
              index.Count(), index.Letters().NodeCount(), index.Sounds().NodeCount(),
              static_cast<double>(index.MemoryBytes()) / 1e6, loadSecs * 1000);

  const words::LanguageRules& language = words::LanguageFor(opt.language);
  opt.weights = words::WeightsFor(language);
  for (const std::string& set : opt.sets) (void)SetWeight(opt.weights, set);
  words::Suggester suggester(index, opt.weights, language);
  std::printf("| %-24s | %6s | %7s | %7s | %7s | %7s | %6s | %8s |\n", "corpus", "pairs",
              "top-1", "top-3", "top-5", "top-10", "none", "sugg/s");
  std::printf("|--------------------------|--------|---------|---------|---------|---------|--------|----------|\n");
  for (const std::string& path : opt.corpora) {
    std::vector<Pair> pairs = ReadPairs(path);
    std::string name = std::filesystem::path(path).stem().string();
    if (opt.split || name.find("cspell") != std::string::npos) {
      std::vector<Pair> tune, held;
      for (auto& p : pairs) (HeldOut(p.typo) ? held : tune).push_back(p);
      RunCorpus(name + " (tuning 3/4)", tune, suggester, index, opt);
      if (!opt.tuningOnly) RunCorpus(name + " (held out 1/4)", held, suggester, index, opt);
    } else {
      RunCorpus(name, pairs, suggester, index, opt);
    }
  }
  if (opt.lookups) RunLookups(index);
  std::printf("peak resident memory: %.1f MB (%.1f MB before the index)\n",
              static_cast<double>(PeakRssKb()) / 1024, static_cast<double>(rssBefore) / 1024);
  return 0;
}
