// SPDX-License-Identifier: GPL-3.0-or-later
// The sorted word list and the animation's frame order (see wordlist.h).
#include "browser/core/wordlist.h"

#include <algorithm>

namespace vigdict {
namespace {

// Only ASCII A to Z are folded; every other byte, including those above 127, compares by its raw
// value.
unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

// Letters compare without case first, then the shorter word comes first, then raw bytes break
// ties: "Apple" < "apple" < "apples" < "Banana".
bool ListOrder(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // same letters: upper case first, so the order is total
}

// upper_bound places a word after any identical word already in the list.
std::size_t WordList::InsertPosition(const std::string& text) const {
  const auto it = std::upper_bound(
      items_.begin(), items_.end(), text,
      [](const std::string& t, const ListItem& item) { return ListOrder(t, item.text); });
  return static_cast<std::size_t>(it - items_.begin());
}

// The batch is sorted in place, so each run's first indexes the sorted batch, and the runs must be
// applied in the order returned. Each position adds the words of earlier runs: list [b, d] and
// batch [a, c, e] give runs at 0, 2 and 4, which yield [a, b, c, d, e].
std::vector<InsertRun> WordList::PlanInsert(WordBatch& batch) const {
  std::stable_sort(batch.begin(), batch.end(), [](const ListItem& a, const ListItem& b) {
    return ListOrder(a.text, b.text);
  });
  std::vector<InsertRun> runs;
  std::size_t inserted = 0;  // words of earlier runs, which shift later positions
  for (std::size_t i = 0; i < batch.size();) {
    const std::size_t at = InsertPosition(batch[i].text);
    std::size_t j = i + 1;
    while (j < batch.size() && InsertPosition(batch[j].text) == at) ++j;
    runs.push_back({at + inserted, i, j - i});
    inserted += j - i;
    i = j;
  }
  return runs;
}

// longest_ only grows here; Remove never lowers it.
void WordList::InsertRunOf(const WordBatch& batch, const InsertRun& run) {
  const auto from = batch.begin() + static_cast<std::ptrdiff_t>(run.first);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(run.position), from,
                from + static_cast<std::ptrdiff_t>(run.count));
  for (std::size_t k = 0; k < run.count; ++k) {
    longest_ = std::max(longest_, batch[run.first + k].text.size());
  }
}

void WordList::Remove(std::size_t i) {
  if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

// The frame returned is the one before the step, and the steps bounce between the ends: with 3
// frames, starting at 0 going forward, it gives 0, 1, 2, 1, 0, 1.
int FrameCycle::Tick() {
  const int shown = frame_;
  if (frames_ <= 1) return shown;
  if (forward_ && frame_ == frames_ - 1) forward_ = false;
  if (!forward_ && frame_ == 0) forward_ = true;
  frame_ += forward_ ? 1 : -1;
  return shown;
}

}  // namespace vigdict
