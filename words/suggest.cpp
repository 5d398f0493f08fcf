// SPDX-License-Identifier: GPL-3.0-or-later
// The close-match search. Step 1 walks the letter trie keeping the rows of a banded edit
// distance (adjacent swaps count as one edit) and takes every word within the bound; step 2
// does the same on the sound-alike trie. Step 3 ranks the candidates by weighted edit cost,
// sound-alike bonus, first letter, capitals and commonness.
#include "words/suggest.h"

#include <algorithm>
#include <cstring>

#include "words/soundkey.h"

namespace words {

namespace {

constexpr int kMaxRow = static_cast<int>(kMaxWordLength) + 4;

bool IsVowelLetter(unsigned char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// Letter pairs that are neighbours on a QWERTY keyboard or spell the same sound.
struct PairTables {
  bool near[26][26] = {};
  bool sound[26][26] = {};
  PairTables() {
    const char* rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    auto link = [](bool (&t)[26][26], char a, char b) {
      t[a - 'a'][b - 'a'] = true;
      t[b - 'a'][a - 'a'] = true;
    };
    for (int r = 0; r < 3; ++r) {
      const std::size_t len = std::strlen(rows[r]);
      for (std::size_t i = 0; i + 1 < len; ++i) link(near, rows[r][i], rows[r][i + 1]);
      if (r < 2) {
        const std::size_t below = std::strlen(rows[r + 1]);
        for (std::size_t i = 0; i < len; ++i) {
          // The row below is shifted half a key to the right.
          if (i < below) link(near, rows[r][i], rows[r + 1][i]);
          if (i >= 1 && i - 1 < below) link(near, rows[r][i], rows[r + 1][i - 1]);
        }
      }
    }
    const char* sounds[] = {"ck", "cs", "sz", "kq", "iy", "gj", "fv", "sc", "xz", "dt", "mn"};
    for (const char* p : sounds) link(sound, p[0], p[1]);
  }
};

const PairTables& Pairs() {
  static const PairTables tables;
  return tables;
}

bool IsLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }

// Unit-cost edit distance with adjacent swaps, for short keys.
int KeyDistance(std::string_view a, std::string_view b) {
  const std::size_t m = a.size(), n = b.size();
  if (m > kMaxWordLength || n > kMaxWordLength) return 99;
  int d[kMaxRow][kMaxRow];
  for (std::size_t i = 0; i <= m; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= n; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= m; ++i) {
    for (std::size_t j = 1; j <= n; ++j) {
      int v = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      v = std::min(v, d[i - 1][j] + 1);
      v = std::min(v, d[i][j - 1] + 1);
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        v = std::min(v, d[i - 2][j - 2] + 1);
      }
      d[i][j] = v;
    }
  }
  return d[m][n];
}

// Whether x y is how German writes the letter u without its key: ae oe ue for ä ö ü, ss for
// ß (folded, code page 850).
bool SpelledOut(unsigned char u, unsigned char x, unsigned char y) {
  switch (u) {
    case 0x84: case 0x8E: return x == 'a' && y == 'e';  // ä Ä
    case 0x94: case 0x99: return x == 'o' && y == 'e';  // ö Ö
    case 0x81: case 0x9A: return x == 'u' && y == 'e';  // ü Ü
    case 0xE1: return x == 's' && y == 's';  // ß
    default: return false;
  }
}

// Writes typed with every ae oe ue ss turned into ä ö ü ß; false when it has none.
bool Respell(std::string_view typed, std::string& out) {
  out.clear();
  bool changed = false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    unsigned char u = 0;
    if (i + 1 < typed.size()) {
      for (unsigned char c : {0x84, 0x94, 0x81, 0xE1}) {
        if (SpelledOut(c, typed[i], typed[i + 1])) u = c;
      }
    }
    if (u != 0) {
      out.push_back(static_cast<char>(u));
      ++i;
      changed = true;
    } else {
      out.push_back(typed[i]);
    }
  }
  return changed;
}

int ClampExactness(int exactness) {
  return std::clamp(exactness, kMinExactness, kMaxExactness);
}

// Largest closeness cost (hundredths of an edit) a match may have at an exactness.
int CostBound(int exactness) { return 100 + (kMaxExactness - exactness) * 250 / 49; }

}  // namespace

// A bounded walk of one trie: rows of the edit distance between the key and the path so far.
struct Suggester::Walk {
  const WordTrie& trie;
  const unsigned char* key;
  int m;
  int k;
  const StopFn& stop;
  Suggester& owner;
  std::uint8_t rows[kMaxRow + 2][kMaxRow];
  unsigned char path[kMaxRow + 2];
  unsigned visits = 0;
  int shallowDepth = 0;

  void Start() {
    for (int j = 0; j <= m; ++j) rows[0][j] = static_cast<std::uint8_t>(std::min(j, k + 1));
    if (m + 1 < kMaxRow) rows[0][m + 1] = static_cast<std::uint8_t>(k + 1);

    Descend(WordTrie::Root(), 0);
  }

  void Descend(std::uint32_t node, int depth) {
    const int i = depth + 1;
    if (i > m + k || i > kMaxRow) return;
    const std::uint8_t* prev = rows[depth];
    const std::uint8_t* prev2 = depth > 0 ? rows[depth - 1] : nullptr;
    std::uint8_t* row = rows[i];
    const int cap = k + 1;
    const int lo = std::max(1, i - k);
    const int hi = std::min(m, i + k);
    // Two edits within the first letters let in a great many prefixes and almost never
    // lead to the word meant, so the first levels allow one edit less.
    const int limit = (i <= shallowDepth && k > 1) ? k - 1 : k;
    for (std::uint32_t c = trie.At(node).child; c != WordTrie::kNone; c = trie.At(c).sibling) {
      if (owner.stopped_) return;
      if ((++visits & 1023) == 0 && stop && stop()) {
        owner.stopped_ = true;
        return;
      }
      const WordTrie::Node& n = trie.At(c);
      const unsigned char ch = n.ch;
      path[i] = ch;
      // Only the band lo..hi can stay within k; the cells next to it hold the cap so that
      // the next row reads them as out of reach.
      row[0] = static_cast<std::uint8_t>(std::min(i, cap));
      if (lo > 1) row[lo - 1] = static_cast<std::uint8_t>(cap);
      int best = lo == 1 ? row[0] : cap;
      for (int j = lo; j <= hi; ++j) {
        int v = prev[j - 1] + (key[j - 1] == ch ? 0 : 1);
        v = std::min(v, prev[j] + 1);
        v = std::min(v, row[j - 1] + 1);
        if (prev2 != nullptr && j > 1 && key[j - 2] == ch && key[j - 1] == path[i - 1]) {
          v = std::min(v, prev2[j - 2] + 1);
        }
        v = std::min(v, cap);
        row[j] = static_cast<std::uint8_t>(v);
        best = std::min(best, v);
      }
      if (hi < m) row[hi + 1] = static_cast<std::uint8_t>(cap);
      if (hi == m && row[m] <= k) {
        for (std::uint32_t id = n.head; id != WordTrie::kNone; id = trie.Next(id)) {
          owner.Consider(id);
        }
      }
      if (best <= limit) Descend(c, i);
    }
  }
};

SuggestWeights WeightsFor(const LanguageRules& language) {
  SuggestWeights w;
  if (language.code == "en") return w;
  w.firstLetter = 30;
  w.transpose = 45;
  w.capital = 30;
  w.removeDouble = 60;
  w.insertDouble = 35;
  return w;
}

Suggester::Suggester(const WordIndex& index, const SuggestWeights& weights,
                     const LanguageRules& language)
    : index_(index), w_(weights), language_(language) {
  // Neighbours on the language's own keyboard, byte by byte, since its accented letters
  // have keys of their own (ö beside l on a German keyboard says nothing about o and l).
  if (language_.code != "en") {
    const auto& rows = language_.rows;
    auto link = [this](unsigned char a, unsigned char b) {
      if (a == ' ' || b == ' ') return;
      near_[a][b] = true;
      near_[b][a] = true;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string_view row = rows[r];
      for (std::size_t i = 0; i + 1 < row.size(); ++i) link(row[i], row[i + 1]);
      if (r + 1 < rows.size()) {
        const std::string_view below = rows[r + 1];
        for (std::size_t i = 0; i < row.size(); ++i) {
          // The row below is shifted half a key to the right.
          if (i < below.size()) link(row[i], below[i]);
          if (i >= 1 && i - 1 < below.size()) link(row[i], below[i - 1]);
        }
      }
    }
  }
  for (int c = 0; c < 256; ++c) {
    const unsigned char b = BaseLetter(static_cast<unsigned char>(c));
    letterClass_[c] = IsLetter(b) ? static_cast<std::uint8_t>(b - 'a') : 26;
  }
  const PairTables& pairs = Pairs();
  for (int x = 0; x < 27; ++x) {
    for (int y = 0; y < 27; ++y) {
      int sub = w_.substitute;
      if (x == y) {
        sub = 0;  // same base letter: only the accent differs
      } else if (x < 26 && y < 26) {
        const char a = static_cast<char>('a' + x), b = static_cast<char>('a' + y);
        if (IsVowelLetter(a) && IsVowelLetter(b)) sub = std::min(sub, w_.substituteVowel);
        if (pairs.near[x][y]) sub = std::min(sub, w_.substituteNear);
        if (pairs.sound[x][y]) sub = std::min(sub, w_.substituteSound);
      }
      substitute_[x][y] = static_cast<std::int16_t>(sub);
    }
  }
}

void Suggester::Consider(std::uint32_t id) {
  if (seen_.size() <= id) seen_.resize(index_.IdLimit() + 1, 0);
  if (seen_[id] == searchNumber_) return;
  seen_[id] = searchNumber_;
  candidates_.push_back(id);
}

void Suggester::Collect(const WordTrie& trie, std::string_view key, int maxEdits,
                        const StopFn& stop) {
  if (key.empty() || key.size() > kMaxWordLength) return;
  Walk walk{trie, reinterpret_cast<const unsigned char*>(key.data()),
            static_cast<int>(key.size()), maxEdits, stop, *this, {}, {}, 0, w_.narrowDepth};
  walk.Start();
  stats_.nodes += walk.visits;
}

int Suggester::EditCost(std::string_view typed, std::string_view word, int limit) const {
  const std::size_t m = typed.size(), n = word.size();
  if (m > kMaxWordLength || n > kMaxWordLength) return 1 << 20;
  const auto* q = reinterpret_cast<const unsigned char*>(typed.data());
  const auto* t = reinterpret_cast<const unsigned char*>(word.data());
  // Removing a typed letter: cheap for the second of a doubled letter and for apostrophes.
  int removeCost[kMaxRow];
  int insertCost[kMaxRow];
  int tailCost[kMaxRow];  // letters added after the whole typed word
  for (std::size_t i = 1; i <= m; ++i) {
    removeCost[i] = q[i - 1] == '\'' ? w_.removeApostrophe
                    : (i >= 2 && q[i - 1] == q[i - 2]) ? w_.removeDouble
                    : IsVowelLetter(q[i - 1])            ? w_.removeVowel
                                                       : w_.remove;
  }
  for (std::size_t j = 1; j <= n; ++j) {
    insertCost[j] = t[j - 1] == '\'' ? w_.insertApostrophe
                    : (j >= 2 && t[j - 1] == t[j - 2]) ? w_.insertDouble
                    : IsVowelLetter(t[j - 1])            ? w_.insertVowel
                                                       : w_.insert;
    tailCost[j] = t[j - 1] == '\'' ? w_.insertApostrophe : w_.insertTail;
  }
  int d[kMaxRow][kMaxRow];
  d[0][0] = 0;
  for (std::size_t j = 1; j <= n; ++j) d[0][j] = d[0][j - 1] + insertCost[j];
  for (std::size_t i = 1; i <= m; ++i) {
    const unsigned char a = q[i - 1];
    const auto& subRow = substitute_[letterClass_[a]];
    const int rc = removeCost[i];
    const int* ic = i == m ? tailCost : insertCost;
    d[i][0] = d[i - 1][0] + rc;
    int best = d[i][0];
    for (std::size_t j = 1; j <= n; ++j) {
      const unsigned char b = t[j - 1];
      int sub = 0;
      if (a != b) {
        sub = subRow[letterClass_[b]];
        if (sub == 0) {
          sub = w_.substituteAccent;  // same base letter, other accent
        } else if (near_[a][b]) {
          sub = std::min(sub, w_.nearOwnLayout);
        }
      }
      int v = d[i - 1][j - 1] + sub;
      v = std::min(v, d[i - 1][j] + rc);
      v = std::min(v, d[i][j - 1] + ic[j]);
      if (i > 1 && j > 1 && a == t[j - 2] && q[i - 2] == b && a != b) {
        v = std::min(v, d[i - 2][j - 2] + w_.transpose);
      }
      if (language_.spelledOut) {
        // Two typed letters for one of the word (Strasse, Aepfel), or one for two.
        if (i > 1 && SpelledOut(b, q[i - 2], a)) v = std::min(v, d[i - 2][j - 1] + w_.spelledOut);
        if (j > 1 && SpelledOut(a, t[j - 2], b)) v = std::min(v, d[i - 1][j - 2] + w_.spelledOut);
      }
      d[i][j] = v;
      best = std::min(best, v);
    }
    // A swap reaches back two rows, so stop only when two rows in turn are beyond the limit.
    if (best > limit && i > 1) {
      int before = d[i - 1][0];
      for (std::size_t j = 1; j <= n; ++j) before = std::min(before, d[i - 1][j]);
      if (before > limit) return limit + 1;
    }
  }
  return d[m][n];
}

const std::vector<Match>& Suggester::Find(std::string_view word, int exactness,
                                          const StopFn& stop) {
  matches_.clear();
  candidates_.clear();
  stopped_ = false;
  stats_ = {};
  std::string typed;
  if (!FoldWord(word, typed)) return matches_;
  exactness = ClampExactness(exactness);
  if (++searchNumber_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    searchNumber_ = 1;
  }

  const int maxEdits = exactness >= 90 ? 1 : 2;
  Collect(index_.Letters(), typed, maxEdits, stop);
  // German typed without its keys: the walk allows few edits in a word's first letters, so
  // "Aepfel" would never reach "Äpfel"; walk once more with the letters put back.
  if (language_.spelledOut && !stopped_) {
    std::string respelled;
    if (Respell(typed, respelled)) Collect(index_.Letters(), respelled, maxEdits, stop);
  }
  std::string typedKey;
  SoundKey(typed, typedKey);
  // The sound-alike keys spell English sounds; other languages rank by edits alone.
  const bool soundAlike = language_.soundAlike;
  if (!stopped_ && soundAlike) {
    Collect(index_.Sounds(), typedKey, typedKey.size() <= 3 ? 0 : 1, stop);
  }
  if (stopped_) {
    candidates_.clear();
    return matches_;
  }

  stats_.candidates = candidates_.size();
  const int bound = CostBound(exactness);
  const int loosest = CostBound(kMinExactness);
  const bool typedLower = std::none_of(word.begin(), word.end(),
                                       [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool typedApostrophe = typed.find('\'') != std::string::npos;
  struct Ranked {
    int cost;
    std::uint8_t commonness;
    std::uint32_t id;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(candidates_.size());
  std::string folded;
  // Ranks the candidates within limit; returns whether any came within the loosest bound.
  auto rank = [&](int limit) {
    bool near = false;
    for (std::uint32_t id : candidates_) {
      const std::string_view spelling = index_.Spelling(id);
      FoldWord(spelling, folded);
      const int reach = std::max(limit, loosest);
      int cost = EditCost(typed, folded, reach + w_.soundSame);
      if (cost > reach + w_.soundSame) continue;
      if (soundAlike) {
        const std::string_view key = index_.SoundKeyOf(id);
        if (key == typedKey) {
          cost -= w_.soundSame;
        } else if (KeyDistance(key, typedKey) == 1) {
          cost -= w_.soundNear;
        }
      }
      if (cost <= loosest) near = true;
      if (cost > limit) continue;
      if (BaseLetter(static_cast<unsigned char>(folded[0])) !=
          BaseLetter(static_cast<unsigned char>(typed[0]))) {
        cost += w_.firstLetter;
      }
      if (typedLower && spelling[0] >= 'A' && spelling[0] <= 'Z') cost += w_.capital;
      if (!typedApostrophe && folded.size() >= 2 && folded[folded.size() - 2] == '\'' &&
          folded.back() == 's') {
        cost += w_.possessive;
      }
      const std::uint8_t common = std::min<std::uint8_t>(index_.Commonness(id), 7);
      cost += w_.commonness[common];
      if (w_.unitEdit != 0) cost += w_.unitEdit * KeyDistance(typed, folded);
      ranked.push_back({cost, common, id});
    }
    return near;
  };
  const bool near = rank(bound);
  // A long word with nothing near even at the loosest exactness: search once more with one
  // edit more and a bound that grows with the length. The condition does not depend on the
  // exactness, so a stricter search still gives a subset of a looser one.
  const int extra = static_cast<int>(typed.size()) - w_.longWord;
  if (!near && w_.longWord > 0 && extra >= 0 && exactness < 90) {
    candidates_.clear();
    ranked.clear();
    Collect(index_.Letters(), typed, 3, stop);
    if (stopped_) {
      candidates_.clear();
      return matches_;
    }
    stats_.candidates += candidates_.size();
    (void)rank(bound + (extra + 1) * w_.longWordBound);
  }
  std::sort(ranked.begin(), ranked.end(), [this](const Ranked& a, const Ranked& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    if (a.commonness != b.commonness) return a.commonness < b.commonness;
    return index_.Spelling(a.id) < index_.Spelling(b.id);
  });
  matches_.reserve(ranked.size());
  for (const Ranked& r : ranked) {
    const int score = std::clamp(static_cast<int>(kBestScore) - 2000 - 10 * r.cost, 1,
                                 static_cast<int>(kBestScore));
    matches_.push_back({r.id, static_cast<std::uint16_t>(score)});
  }
  return matches_;
}

std::size_t Suggester::Run(std::string_view word, int exactness, const StopFn& stop,
                           const ReportFn& report) {
  const std::vector<Match>& found = Find(word, exactness, stop);
  std::size_t reported = 0;
  for (const Match& match : found) {
    if (stop && stop()) break;
    report(index_.Spelling(match.id), match.score);
    ++reported;
  }
  return reported;
}

}  // namespace words
