// SPDX-License-Identifier: GPL-3.0-or-later
// The close-match search: words of a WordIndex close to a misspelled word, best first, each
// with a 16-bit score (higher is closer). Candidates come from a bounded walk of the letter
// trie and of the sound-alike trie; a weighted edit cost, the sound-alike keys and the words'
// commonness rank them.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "words/language.h"
#include "words/wordindex.h"

namespace words {

// Exactness bounds: 50 admits the most distant matches, 99 the closest only.
inline constexpr int kMinExactness = 50;
inline constexpr int kMaxExactness = 99;
inline constexpr int kDefaultExactness = 75;

// Highest score a match can have; scores are positive and fit a signed 16-bit value.
inline constexpr std::uint16_t kBestScore = 30000;

// Costs in hundredths of one plain edit, and the ranking terms. The defaults are tuned on
// lists of real misspellings.
struct SuggestWeights {
  int substitute = 100;        // one letter for another
  int substituteVowel = 85;    // a vowel for another vowel
  int substituteNear = 100;    // a letter for its neighbour on the keyboard
  int substituteSound = 75;    // letters that spell one sound (c/k, s/z, i/y, ...)
  int substituteAccent = 10;   // a letter for its accented form
  int insert = 45;             // a letter the typed word lacks
  int insertDouble = 45;       // the missing second letter of a doubled letter
  int insertApostrophe = 90;   // a missing apostrophe
  int insertVowel = 45;        // a missing vowel
  int insertTail = 65;         // a letter missing after the end of the typed word
  int remove = 85;             // a letter too many in the typed word
  int removeDouble = 75;       // a letter typed twice that the word has once
  int removeApostrophe = 30;
  int removeVowel = 85;        // a vowel too many
  int transpose = 55;          // two neighbouring letters swapped
  int soundSame = 60;          // bonus: the sound-alike keys agree
  int soundNear = 40;          // bonus: the keys differ in one place
  int firstLetter = 45;        // the first letter differs
  int capital = 15;            // a capitalised word for a word typed in lower case
  int possessive = 40;         // a word ending in 's for a typed word without apostrophe
  int narrowDepth = 3;         // trie levels searched with one edit less
  int unitEdit = 0;            // per plain edit (every edit counted 1, swaps too)
  int longWord = 8;            // typed words this long with nothing near get a wider search
                               // (three edits); 0: never
  int longWordBound = 40;      // what the wider search's bound grows by per letter from there
  int spelledOut = 20;         // ae, oe, ue, ss for ä, ö, ü, ß (or back) where the language
                               // allows it
  int nearOwnLayout = 70;      // a letter for its neighbour on the language's own keyboard,
                               // for languages other than English
  std::array<int, 8> commonness = {0, 10, 35, 30, 73, 65, 37, 60};
};

// The weights for a dictionary's language: the defaults above for English; for the other
// languages, tuned on typing errors (bench/langs), a cheaper swap, first letter and double
// letter, and a dearer capital.
SuggestWeights WeightsFor(const LanguageRules& language);

// One match: the word's id in the index and its score.
struct Match {
  std::uint32_t id;
  std::uint16_t score;
};

// Returns true when the search should end (polled often, from the searching thread).
using StopFn = std::function<bool()>;
// Receives one match: the word's spelling (valid during the call) and its score.
using ReportFn = std::function<void(std::string_view word, std::uint16_t score)>;

// Searches one index. Holds scratch memory, so one Suggester serves one thread at a time;
// the index must not change while a search runs.
class Suggester {
 public:
  // language: the dictionary's (LanguageFor); English when not given.
  explicit Suggester(const WordIndex& index, const SuggestWeights& weights = {},
                     const LanguageRules& language = LanguageFor("en"));

  // Finds the matches of word at the given exactness (clamped to 50..99), best first.
  // Stricter exactness gives a subset of the matches of a looser one. An empty word, a word
  // longer than kMaxWordLength or a word with no match gives an empty list; so does a stop
  // requested before the search ended. The list stays valid until the next call.
  const std::vector<Match>& Find(std::string_view word, int exactness, const StopFn& stop = {});

  // Runs Find and reports its matches in order through report, polling stop before each.
  // Returns the number reported. A caller that stops after N matches holds the best N.
  std::size_t Run(std::string_view word, int exactness, const StopFn& stop,
                  const ReportFn& report);

  // Work done by the last Find: trie nodes visited and candidates ranked.
  struct Stats {
    std::size_t nodes = 0;
    std::size_t candidates = 0;
  };
  const Stats& LastStats() const { return stats_; }

  // Weighted edit cost between two folded words, in hundredths of an edit. Once the cost
  // is sure to exceed limit, returns some value above limit.
  int EditCost(std::string_view typed, std::string_view word, int limit = 1 << 20) const;

 private:
  struct Walk;
  void Collect(const WordTrie& trie, std::string_view key, int maxEdits, const StopFn& stop);
  void Consider(std::uint32_t id);

  const WordIndex& index_;
  SuggestWeights w_;
  std::array<std::uint8_t, 256> letterClass_;     // byte -> 0..25 base letter, 26 other
  std::array<std::array<std::int16_t, 27>, 27> substitute_;  // cost by letter class
  const LanguageRules& language_;
  std::array<std::bitset<256>, 256> near_{};  // byte pairs next to each other on the
                                              // language's keyboard (not used for English)
  std::vector<std::uint32_t> seen_;       // per id: search number that last took it
  std::uint32_t searchNumber_ = 0;
  std::vector<std::uint32_t> candidates_;
  std::vector<Match> matches_;
  bool stopped_ = false;
  Stats stats_;
};

}  // namespace words
