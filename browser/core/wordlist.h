// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the browser's list, kept in ascending order (ASCII case ignored, then byte
// order; a word equal to listed ones goes after them), each with the engine's mark, and
// the busy animation's frame order. Plain values, no toolkit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

namespace vigdict {

using platform::USHORT;

struct ListItem {
  std::string text;  // code-page text
  USHORT mark = 0;   // 0 a word of the main dictionary, else a user word
};

// Words the object window hands to the dialog in one go.
using WordBatch = std::vector<ListItem>;

// True when a sorts before b in the list.
[[nodiscard]] bool ListOrder(const std::string& a, const std::string& b);

// A run of batch words that go to one place of the list.
struct InsertRun {
  std::size_t position;  // list index the first word of the run gets
  std::size_t first;     // index into the sorted batch
  std::size_t count;     // words of the run
};

class WordList {
 public:
  std::size_t Size() const { return items_.size(); }
  const ListItem& At(std::size_t i) const { return items_[i]; }
  // Longest text listed since the list was made (emptying does not shrink it).
  std::size_t LongestText() const { return longest_; }

  // Index a new word with text would get.
  [[nodiscard]] std::size_t InsertPosition(const std::string& text) const;

  // Sorts batch (stably) and works out where its words go: the runs, in list order, with
  // positions as they will be once the earlier runs are in. Does not change the list.
  [[nodiscard]] std::vector<InsertRun> PlanInsert(WordBatch& batch) const;
  // Inserts one run of a planned batch.
  void InsertRunOf(const WordBatch& batch, const InsertRun& run);

  void Remove(std::size_t i);
  void Clear() { items_.clear(); }

 private:
  std::vector<ListItem> items_;
  std::size_t longest_ = 0;
};

// The busy animation: frames 0..kFrameCount-1 shown forward, then backward, and so on.
class FrameCycle {
 public:
  explicit FrameCycle(int frames) : frames_(frames) {}
  // Back to frame 0, going forward.
  void Reset() {
    frame_ = 0;
    forward_ = true;
  }
  // The frame to show now; then steps to the next.
  int Tick();
  int Frame() const { return frame_; }

 private:
  int frames_;
  int frame_ = 0;
  bool forward_ = true;
};

}  // namespace vigdict
