// SPDX-License-Identifier: GPL-3.0-or-later
// Insertion and page splitting: descending to the leaf, making room by moving entries to
// the neighbours under the same parent, splitting by bytes, page allocation, re-deriving the
// separators a parent lacks, growing the root, and keeping open positions on their entries.
// At most three pages are pinned at any moment, so the smallest pool (4 buffers) suffices.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "dictionary/treeint.h"

namespace dictionary::internal {
// Pins a node page that no one else in this change holds (a page reached twice means the
// links loop, which is damage, not something to write through). The page has been found
// sound (GetNode), and every edit made here keeps it so: entries go in and out whole, with
// the key area packed, and links and children name pages of the file (whose highest page
// number only grows). So pages are marked edited (MarkEdited), keeping the note, and are
// not checked again on their next pin; the checker and the fuzz targets hold the edits to
// that.
PinnedPage Get(Ctx& c, int32_t page, TreeContext context) {
  PinnedPage pinned = GetNode(c.record, page, context);
  if (pinned && pinned.Pins() != 1) {
    Fail(TreeErrorCode::kCorrupt, context, page);
    return {};
  }
  return pinned;
}

// Whether r's key may share entry i's copy: only byte for byte the same. Keys that merely
// compare equal ("UF" and "Uf", the stems of UFO and Ufer) keep copies of their own, or one
// of the two words would read back in the other's case.
bool KeyEquals(Ctx&, const Record& r, const Node& n, int32_t i) {
  return r.length == n.KeyLength(i) &&
         (r.length == 0 || std::memcmp(r.key, n.Key(i), static_cast<size_t>(r.length)) == 0);
}

bool SlotsShare(const Node& n, int32_t i, int32_t j) {
  return n.KeyOffset(i) == n.KeyOffset(j) && n.KeyLength(i) == n.KeyLength(j);
}

Record EntryRecord(const Node& n, int32_t i) {
  return Record{n.Key(i), n.KeyLength(i), n.Data(i), n.IsLeaf() ? 0 : n.Child(i)};
}

// The entry whose key bytes r would share at index k of n (a key equal to a neighbour's
// shares its bytes): k - 1, k, or -1 for none.
inline int32_t SharedNeighbour(Ctx& c, const Node& n, int32_t k, const Record& r) {
  if (k > 0 && KeyEquals(c, r, n, k - 1)) return k - 1;
  if (k < n.Entries() && KeyEquals(c, r, n, k)) return k;
  return -1;
}

// Whether r fits in n, its key bytes shared or not. An empty leaf and an internal node of
// count -1 always take it.
inline bool Fits(Ctx& c, const Node& n, const Record& r, bool shared) {
  if (n.IsLeaf() ? n.Count() == 0 : n.Count() == -1) return true;
  const int32_t need = n.Slot() + (shared ? 0 : r.length);
  return c.page_size - kNodeHeader - n.Bytes(0, n.Entries() - 1) >= need;
}

// Whether r fits in n at index k.
bool FitsAt(Ctx& c, const Node& n, int32_t k, const Record& r) {
  return Fits(c, n, r, SharedNeighbour(c, n, k, r) >= 0);
}

// Puts r at index k (an internal node of count -1 takes r's child as its leftmost child).
// False when it does not fit; the page is then unchanged. No position bookkeeping.
bool InsertAt(Ctx& c, const Node& n, int32_t k, const Record& r) {
  if (!n.IsLeaf() && n.Count() == -1) {
    n.SetLeftmost(r.child);
    n.SetCount(0);
    return true;
  }
  const int32_t count = n.Entries();
  if (k < 0 || k > count) return false;
  const int32_t shared = SharedNeighbour(c, n, k, r);
  if (!Fits(c, n, r, shared >= 0)) return false;
  const int32_t slot = n.Slot();
  int32_t offset;
  if (shared >= 0) {
    offset = n.KeyOffset(shared);
  } else {
    const int32_t at = k < count ? n.KeyOffset(k) : c.page_size;
    const int32_t start = n.KeyStart();
    std::memmove(n.d + start - r.length, n.d + start, static_cast<size_t>(at - start));
    // The keys before k moved down by the new key's length (slots read and written through
    // one pointer: stores through bytes may alias every field of the node).
    uint8_t* s = n.d + kNodeHeader;
    for (int32_t i = 0; i < k; ++i, s += slot) Put32(s, Get32(s) - r.length);
    offset = at - r.length;
    if (r.length > 0) std::memcpy(n.d + offset, r.key, static_cast<size_t>(r.length));
    n.SetKeyStart(start - r.length);
  }
  uint8_t* s = n.d + kNodeHeader + k * slot;
  std::memmove(s + slot, s, static_cast<size_t>((count - k) * slot));
  std::memset(s, 0, static_cast<size_t>(slot));
  Put32(s, offset);
  Put16(s + 4, static_cast<int16_t>(r.length));
  s[6] = r.data;
  if (slot == kInternalSlot) Put32(s + 8, r.child);
  n.SetCount(count + 1);
  return true;
}

// Removes entry k, and its key bytes unless a neighbour shares them. No bookkeeping.
void RemoveAt(const Node& n, int32_t k) {
  const int32_t count = n.Entries();
  const int32_t offset = n.KeyOffset(k), length = n.KeyLength(k);
  const bool shared = (k > 0 && SlotsShare(n, k, k - 1)) || (k + 1 < count && SlotsShare(n, k, k + 1));
  const int32_t slot = n.Slot();
  if (!shared && length > 0) {
    const int32_t start = n.KeyStart();
    std::memmove(n.d + start + length, n.d + start, static_cast<size_t>(offset - start));
    std::memset(n.d + start, 0, static_cast<size_t>(length));
    uint8_t* s = n.d + kNodeHeader;
    for (int32_t i = 0; i < k; ++i, s += slot) Put32(s, Get32(s) + length);
    n.SetKeyStart(start + length);
  }
  uint8_t* s = n.d + kNodeHeader + k * slot;
  std::memmove(s, s + slot, static_cast<size_t>((count - k - 1) * slot));
  std::memset(n.d + kNodeHeader + (count - 1) * slot, 0, static_cast<size_t>(slot));
  n.SetCount(count - 1);
}

// Leaf insertion and removal with the handles' positions kept on their entries.
bool LeafInsert(Ctx& c, const Node& n, int32_t page, int32_t k, const Record& r) {
  if (!InsertAt(c, n, k, r)) return false;
  if (n.IsLeaf()) PositionsInserted(c.record, page, k);
  return true;
}
void LeafRemove(Ctx& c, const Node& n, int32_t page, int32_t k) {
  RemoveAt(n, k);
  if (n.IsLeaf()) PositionsRemoved(c.record, page, k, n.Count(), n.Next());
}

// The separator of a page: the first entry of the leftmost leaf below it.
int Separator(Ctx& c, int32_t page, Owned* out, TreeContext context) {
  for (int32_t step = 0; step <= kMaxHeight; ++step) {
    PinnedPage pinned = GetNode(c.record, page, context);
    if (!pinned) return -1;
    const Node n{pinned.Data(), c.page_size};
    if (n.IsLeaf()) {
      if (n.Count() == 0) {
        Fail(TreeErrorCode::kCorrupt, context, page);
        return -1;
      }
      out->Assign(n.Key(0), n.KeyLength(0));
      out->data = n.Data(0);
      return 1;
    }
    if (n.Leftmost() == 0) {
      Fail(TreeErrorCode::kNoLeftmost, context, page);
      return -1;
    }
    page = n.Leftmost();
  }
  Fail(TreeErrorCode::kCorrupt, context, page);
  return -1;
}

int CompareRecords(Ctx& c, const Record& a, const Record& b) {
  const int k = CompareKeys(c.compare, a.key, a.length, b.key, b.length);
  return k != 0 ? k : static_cast<int>(a.data) - static_cast<int>(b.data);
}

// Reads one link field of a page: its next page or its leftmost child.
int32_t NextOf(Ctx& c, int32_t page, bool* ok) {
  PinnedPage pinned = GetNode(c.record, page, TreeContext::kReadNext);
  if (!pinned) {
    *ok = false;
    return 0;
  }
  return Node{pinned.Data(), c.page_size}.Next();
}

// The pages of one level from `from` along next links, up to (not including) `stop` or the
// end of the level, into *pages. `before` is the page left of `from`, which the walk must not
// come back to either. A page met twice means the links loop: kCorrupt, before anything has
// been changed, so damaged links never make an insertion split and allocate page after page.
int WalkLevel(Ctx& c, int32_t before, int32_t from, int32_t stop, std::vector<int32_t>* pages, TreeContext context) {
  // A walk is mostly a page or two long: the pages met are looked up in the list itself,
  // and a set is made only for a long walk.
  constexpr size_t kShortWalk = 16;
  std::unordered_set<int32_t> seen;
  pages->clear();
  bool ok = true;
  for (int32_t page = from; page != 0 && page != stop;) {
    bool met = page == before;
    if (pages->size() < kShortWalk) {
      for (const int32_t p : *pages) met = met || p == page;
    } else {
      if (seen.empty()) seen.insert(pages->begin(), pages->end());
      met = met || !seen.insert(page).second;
    }
    if (met) {
      Fail(TreeErrorCode::kCorrupt, context, page);
      return -1;
    }
    pages->push_back(page);
    page = NextOf(c, page, &ok);
    if (!ok) return -1;
  }
  return 1;
}

// The index of child page in parent: -1 for the leftmost child, -2 when it is not there.
int32_t IndexInParent(Ctx& c, int32_t parent, int32_t child, bool* ok) {
  if (parent == 0) return -2;
  PinnedPage pinned = GetNode(c.record, parent, TreeContext::kRefresh);
  if (!pinned) {
    *ok = false;
    return -2;
  }
  const Node n{pinned.Data(), c.page_size};
  if (n.Leftmost() == child) return -1;
  for (int32_t i = 0; i < n.Entries(); ++i) {
    if (n.Child(i) == child) return i;
  }
  return -2;
}

// Takes a page for a node: the head of the free list, or a new page at the end of the
// file (written at once so the file grows). The page comes back pinned.
int32_t AllocatePage(Ctx& c, PinnedPage* out) {
  TreeHeader& h = c.record->header;
  if (h.free_head != 0) {
    const int32_t page = h.free_head;
    if (page < 1 || page > h.highest) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kAllocPage, page);
      return -1;
    }
    PinnedPage pinned = PageGet(c.record->cache, page);
    if (!pinned) {
      Fail(TreeErrorCode::kPageRead, TreeContext::kAllocPage, page);
      return -1;
    }
    const int32_t next = Get32(pinned.Data() + 4);
    if (pinned.Pins() != 1 || Get32(pinned.Data()) != 0 || next < 0 || next > h.highest || next == page) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kAllocPage, page);
      return -1;
    }
    h.free_head = next;
    *out = std::move(pinned);
    return page;
  }
  if (h.highest >= INT32_MAX / c.page_size - 1) {
    Fail(TreeErrorCode::kCorrupt, TreeContext::kAllocPage, 0);
    return -1;
  }
  const int32_t page = h.highest + 1;
  PinnedPage fresh = PageNew(c.record->cache, page);
  if (!fresh) {
    Fail(TreeErrorCode::kPageNew, TreeContext::kAllocPage, page);
    return -1;
  }
  if (PageRelease(fresh, true) != 1) {
    Fail(TreeErrorCode::kPageWrite, TreeContext::kAllocPage, page);
    return -1;
  }
  h.highest = page;
  *out = PageGet(c.record->cache, page);
  if (!*out) {
    Fail(TreeErrorCode::kPageRead, TreeContext::kAllocPage, page);
    return -1;
  }
  return page;
}

// Makes the new right neighbour of the pinned node and links it in.
int32_t NewRightPage(Ctx& c, const Node& n, PinnedPage& node, int32_t page, PinnedPage* out) {
  const int32_t fresh = AllocatePage(c, out);
  if (fresh < 0) return -1;
  const int32_t old_next = n.Next();
  InitNode(out->Data(), c.page_size, n.IsLeaf(), n.Leftmost(), page, old_next);
  out->MarkChanged();
  if (old_next != 0) {
    PinnedPage next = Get(c, old_next, TreeContext::kSetPrev);
    if (!next) return -1;
    Node{next.Data(), c.page_size}.SetPrev(fresh);
    next.MarkEdited();
  } else if (n.IsLeaf()) {
    c.record->header.last_leaf = fresh;
  }
  n.SetNext(fresh);
  node.MarkEdited();
  return fresh;
}

// Moves the last t entries of n into the empty new page nn, keeping their order; in an
// internal node the first moved entry's child becomes nn's leftmost child.
int MoveTail(Ctx& c, const Node& n, int32_t page, const Node& nn, int32_t new_page, int32_t t) {
  const int32_t count = n.Entries();
  const int32_t remaining = count - t;
  if (t <= 0) return 1;
  const int32_t last_entry = n.IsLeaf() ? remaining : remaining + 1;
  if (!n.IsLeaf()) nn.SetCount(0);
  for (int32_t i = count - 1; i >= last_entry; --i) {
    if (!InsertAt(c, nn, 0, EntryRecord(n, i))) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kMoveToNewPage, new_page);
      return -1;
    }
    RemoveAt(n, i);
  }
  if (n.IsLeaf()) {
    PositionsMovedTail(c.record, page, remaining, new_page);
  } else {
    nn.SetLeftmost(n.Child(remaining));
    RemoveAt(n, remaining);
  }
  return 1;
}

// Puts the record into a node that has room for it (after a split): an internal node of
// count -1 takes it as leftmost child; a record below the leftmost child's separator makes
// its child the new leftmost child. -1 when it does not fit after all (damage).
int InsertWithRoom(Ctx& c, const Node& n, int32_t page, Owned rec) {
  if (!n.IsLeaf() && n.Count() == -1) {
    n.SetLeftmost(rec.child);
    n.SetCount(0);
    return 1;
  }
  int32_t k;
  int result;
  SearchNode(c.compare, rec.View(), n, &k, &result);
  if (result == 0) {
    Fail(TreeErrorCode::kDuplicate, TreeContext::kInsertNode, page);
    return -1;
  }
  if (!n.IsLeaf() && k == 0) {
    Owned sep;
    if (Separator(c, n.Leftmost(), &sep, TreeContext::kLeftmostToEntry) < 0) return -1;
    const int order = CompareRecords(c, rec.View(), sep.View());
    if (order == 0) {
      Fail(TreeErrorCode::kDuplicate, TreeContext::kLeftmostToEntry, page);
      return -1;
    }
    if (order < 0) {
      if (!FitsAt(c, n, 0, sep.View())) {
        Fail(TreeErrorCode::kCorrupt, TreeContext::kLeftmostToEntry, page);
        return -1;
      }
      sep.child = n.Leftmost();
      n.SetLeftmost(rec.child);
      rec = std::move(sep);
    }
  }
  if (!LeafInsert(c, n, page, k, rec.View())) {
    Fail(TreeErrorCode::kCorrupt, TreeContext::kInsertNode, page);
    return -1;
  }
  return 1;
}

// Splits the pinned, full node for a record that belongs at index k, choosing the split
// point so that both pages carry about the same number of bytes.
int Split(Ctx& c, PinnedPage& node, const Node& n, int32_t page, int32_t k, const Owned& rec) {
  const Record r = rec.View();
  const int32_t count = n.Entries();
  const int32_t slot = n.Slot();
  const int32_t internal = n.IsLeaf() ? 0 : 1;
  const int32_t limit = c.page_size - kNodeHeader;
  int32_t left = n.Bytes(0, k - 1);
  int32_t right = n.Bytes(k + internal, count - 1);
  PinnedPage fresh;
  if (right >= left) {
    int32_t left2 = left + slot + ((k > 0 && KeyEquals(c, r, n, k - 1)) ? 0 : r.length);
    if (left2 < limit) {
      int32_t i = k;
      while (left2 < right && i < count) {
        const bool shared = i == k ? KeyEquals(c, r, n, i) : SlotsShare(n, i, i - 1);
        const int32_t h = slot + (shared ? 0 : n.KeyLength(i));
        if (left2 + h >= limit) break;
        if (std::abs(right - left2 - h) >= std::abs(right - left2)) break;
        right = n.Bytes(i + 1 + internal, count - 1);
        ++i;
        left2 += h;
      }
      const int32_t new_page = NewRightPage(c, n, node, page, &fresh);
      if (new_page < 0) return -1;
      const Node nn{fresh.Data(), c.page_size};
      if (MoveTail(c, n, page, nn, new_page, count - i) < 0) return -1;
      if (!LeafInsert(c, n, page, k, r)) {
        Fail(TreeErrorCode::kCorrupt, TreeContext::kInsertNode, page);
        return -1;
      }
      return kSplit;
    }
  }
  const int32_t w = internal ? 0 : ((k < count && KeyEquals(c, r, n, k)) ? 8 : r.length + 8);
  int32_t right2 = n.Bytes(k, count - 1) + w;
  if (!internal && right2 > limit) {
    // A long key that fits on neither side of a two-way split at k: the entries from k on
    // go to a new page, and the record goes left, to the front of that page, or alone into
    // a second new page between the two.
    const int32_t new_page = NewRightPage(c, n, node, page, &fresh);
    if (new_page < 0) return -1;
    const Node nn{fresh.Data(), c.page_size};
    if (MoveTail(c, n, page, nn, new_page, count - k) < 0) return -1;
    if (LeafInsert(c, n, page, k, r)) return kSplit;
    if (LeafInsert(c, nn, new_page, 0, r)) return kSplit;
    fresh = PinnedPage();
    PinnedPage middle;
    const int32_t middle_page = NewRightPage(c, n, node, page, &middle);
    if (middle_page < 0) return -1;
    if (!LeafInsert(c, Node{middle.Data(), c.page_size}, middle_page, 0, r)) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kInsertNode, middle_page);
      return -1;
    }
    return kSplit;
  }
  int32_t m = k;
  while (right2 < left && m > 1) {
    int32_t h;
    if (!internal) {
      const bool shared = m == k ? KeyEquals(c, r, n, m - 1) : SlotsShare(n, m - 1, m);
      h = 8 + (shared ? 0 : n.KeyLength(m - 1));
    } else if (m == k) {
      const bool shared = k < count && KeyEquals(c, r, n, k);
      h = 12 + (shared ? 0 : r.length);
    } else {
      const bool shared = (m + 1 == k) ? KeyEquals(c, r, n, m) : (m + 1 < count && SlotsShare(n, m, m + 1));
      h = 12 + (shared ? 0 : n.KeyLength(m));
    }
    if (right2 + h >= limit) break;
    if (std::abs(left - right2 - h) >= std::abs(left - right2)) break;
    left = n.Bytes(0, m - 2);
    --m;
    right2 += h;
  }
  const int32_t new_page = NewRightPage(c, n, node, page, &fresh);
  if (new_page < 0) return -1;
  const Node nn{fresh.Data(), c.page_size};
  if (MoveTail(c, n, page, nn, new_page, count - m) < 0) return -1;
  if (InsertWithRoom(c, nn, new_page, Owned(rec)) < 0) return -1;
  fresh.MarkEdited();
  return kSplit;
}

// Removes entry index of an internal parent (a separator that no longer holds).
int DropSeparator(Ctx& c, int32_t parent, int32_t index, TreeContext context) {
  PinnedPage pinned = Get(c, parent, context);
  if (!pinned) return -1;
  const Node pn{pinned.Data(), c.page_size};
  if (pn.IsLeaf() || index < 0 || index >= pn.Entries()) {
    Fail(TreeErrorCode::kCorrupt, context, parent);
    return -1;
  }
  RemoveAt(pn, index);
  pinned.MarkEdited();
  return 1;
}

// Moves entries from the end of n (down to index k) to the front of its right neighbour
// while they fit, trying the record in n after each move. 0 nothing moved, 4 moved, 5 the
// record went in (in n or at the front of the neighbour), -1 failure.
int MoveRight(Ctx& c, PinnedPage& node, const Node& n, int32_t page, int32_t right, int32_t k, const Owned& rec) {
  constexpr TreeContext kContext = TreeContext::kMoveRight;
  PinnedPage pinned = Get(c, right, kContext);
  if (!pinned) return -1;
  const Node rn{pinned.Data(), c.page_size};
  if (rn.IsLeaf() != n.IsLeaf() || (!rn.IsLeaf() && (rn.Count() < 0 || rn.Leftmost() == 0))) {
    Fail(TreeErrorCode::kCorrupt, kContext, right);
    return -1;
  }
  const Record r = rec.View();
  int moves = 0;
  while (n.Entries() - 1 >= k) {
    const int32_t last = n.Entries() - 1;
    if (n.IsLeaf()) {
      const Record e = EntryRecord(n, last);
      if (!FitsAt(c, rn, 0, e)) break;
      (void)LeafInsert(c, rn, right, 0, e);
      LeafRemove(c, n, page, last);
    } else {
      Owned sep;
      if (Separator(c, rn.Leftmost(), &sep, kContext) < 0) return -1;
      sep.child = rn.Leftmost();
      if (!FitsAt(c, rn, 0, sep.View())) break;
      (void)InsertAt(c, rn, 0, sep.View());
      rn.SetLeftmost(n.Child(last));
      RemoveAt(n, last);
    }
    ++moves;
    node.MarkEdited();
    pinned.MarkEdited();
    if (FitsAt(c, n, k, r)) {
      (void)LeafInsert(c, n, page, k, r);
      return kMovedInserted;
    }
  }
  if (n.Entries() - 1 < k) {
    if (n.IsLeaf()) {
      if (FitsAt(c, rn, 0, r)) {
        (void)LeafInsert(c, rn, right, 0, r);
        pinned.MarkEdited();
        return kMovedInserted;
      }
    } else {
      Owned sep;
      if (Separator(c, rn.Leftmost(), &sep, kContext) < 0) return -1;
      sep.child = rn.Leftmost();
      if (FitsAt(c, rn, 0, sep.View())) {
        (void)InsertAt(c, rn, 0, sep.View());
        rn.SetLeftmost(r.child);
        pinned.MarkEdited();
        return kMovedInserted;
      }
    }
  }
  return moves > 0 ? kMoved : 0;
}

// Moves entries from the front of n (up to index *k) to the end of its left neighbour
// while they fit, lowering *k and trying the record in n after each move. Results as
// MoveRight; a leaf record that still does not fit may go to the end of the neighbour.
int MoveLeft(Ctx& c, PinnedPage& node, const Node& n, int32_t page, int32_t left, int32_t* k, const Owned& rec) {
  constexpr TreeContext kContext = TreeContext::kMoveLeft;
  PinnedPage pinned = Get(c, left, kContext);
  if (!pinned) return -1;
  const Node ln{pinned.Data(), c.page_size};
  if (ln.IsLeaf() != n.IsLeaf() || (!ln.IsLeaf() && ln.Count() < 0)) {
    Fail(TreeErrorCode::kCorrupt, kContext, left);
    return -1;
  }
  const Record r = rec.View();
  int moves = 0;
  while (*k > 0) {
    if (n.IsLeaf()) {
      const Record e = EntryRecord(n, 0);
      if (!FitsAt(c, ln, ln.Entries(), e)) break;
      (void)LeafInsert(c, ln, left, ln.Entries(), e);
      LeafRemove(c, n, page, 0);
    } else {
      if (n.Leftmost() == 0) {
        Fail(TreeErrorCode::kNoLeftmost, kContext, page);
        return -1;
      }
      Owned sep;
      if (Separator(c, n.Leftmost(), &sep, kContext) < 0) return -1;
      sep.child = n.Leftmost();
      if (!FitsAt(c, ln, ln.Entries(), sep.View())) break;
      (void)InsertAt(c, ln, ln.Entries(), sep.View());
      n.SetLeftmost(n.Child(0));
      RemoveAt(n, 0);
    }
    --*k;
    ++moves;
    node.MarkEdited();
    pinned.MarkEdited();
    if (FitsAt(c, n, *k, r)) {
      (void)LeafInsert(c, n, page, *k, r);
      return kMovedInserted;
    }
  }
  // An internal record at index 0 belongs after the node's leftmost child, so only a leaf
  // record can go to the end of the left neighbour.
  if (*k == 0 && n.IsLeaf() && FitsAt(c, ln, ln.Entries(), r)) {
    (void)LeafInsert(c, ln, left, ln.Entries(), r);
    pinned.MarkEdited();
    return kMovedInserted;
  }
  return moves > 0 ? kMoved : 0;
}

// Inserts the record into node page, whose parent (0: none) holds it at parent_index (-1:
// leftmost child; -2: not known). Returns 1, 2, 4, 5 or -1.
int InsertIntoNode(Ctx& c, int32_t page, Owned rec, int32_t parent, int32_t parent_index, const Searched* known) {
  constexpr TreeContext kContext = TreeContext::kInsertNode;
  PinnedPage node = Get(c, page, kContext);
  if (!node) return -1;
  const Node n{node.Data(), c.page_size};
  if (!n.IsLeaf() && n.Count() == -1) {
    n.SetLeftmost(rec.child);
    n.SetCount(0);
    node.MarkEdited();
    return kInserted;
  }
  int32_t k;
  int result;
  if (known != nullptr && n.IsLeaf() && known->index <= n.Entries()) {
    k = known->index;
    result = known->result;
  } else {
    SearchNode(c.compare, rec.View(), n, &k, &result);
  }
  if (result == 0) {
    Fail(TreeErrorCode::kDuplicate, kContext, page);
    return -1;
  }
  if (!n.IsLeaf() && k == 0) {
    if (n.Leftmost() == 0) {
      Fail(TreeErrorCode::kNoLeftmost, kContext, page);
      return -1;
    }
    Owned sep;
    if (Separator(c, n.Leftmost(), &sep, TreeContext::kLeftmostToEntry) < 0) return -1;
    const int order = CompareRecords(c, rec.View(), sep.View());
    if (order == 0) {
      Fail(TreeErrorCode::kDuplicate, kContext, page);
      return -1;
    }
    if (order < 0) {
      // The record's child becomes the leftmost child; the old one is inserted as entry 0
      // under its separator.
      sep.child = n.Leftmost();
      n.SetLeftmost(rec.child);
      node.MarkEdited();
      rec = std::move(sep);
    }
  }
  if (FitsAt(c, n, k, rec.View())) {
    (void)LeafInsert(c, n, page, k, rec.View());
    node.MarkEdited();
    return kInserted;
  }
  int status = 0;
  bool moved = false;
  if (parent != 0 && parent_index >= -1) {
    int32_t right = 0, left = 0;
    {
      PinnedPage pinned = Get(c, parent, kContext);
      if (!pinned) return -1;
      const Node pn{pinned.Data(), c.page_size};
      if (pn.IsLeaf()) {
        Fail(TreeErrorCode::kCorrupt, kContext, parent);
        return -1;
      }
      // A neighbour counts only when it is the node's sibling on the level and its
      // separator stands next to the node's own in this parent: after earlier moves the
      // parent may lack a separator until it is refreshed.
      const bool own_place = parent_index == -1 ? pn.Leftmost() == page
                                                : (parent_index < pn.Entries() && pn.Child(parent_index) == page);
      if (own_place && parent_index < pn.Entries() - 1 && pn.Child(parent_index + 1) == n.Next()) {
        right = n.Next();
      }
      if (own_place && parent_index >= 0) {
        const int32_t before = parent_index == 0 ? pn.Leftmost() : pn.Child(parent_index - 1);
        if (before == n.Prev()) left = before;
      }
    }
    if (right == page || left == page || (left != 0 && left == right)) {
      Fail(TreeErrorCode::kCorrupt, kContext, parent);
      return -1;
    }
    if (right != 0) {
      status = MoveRight(c, node, n, page, right, k, rec);
      if (status < 0) return -1;
      if (status == kMoved || status == kMovedInserted) {
        moved = true;
        if (DropSeparator(c, parent, parent_index + 1, TreeContext::kMoveRight) < 0) return -1;
      }
    }
    if (status != kMovedInserted && left != 0) {
      const int moved_left = MoveLeft(c, node, n, page, left, &k, rec);
      if (moved_left < 0) return -1;
      if (moved_left == kMoved || moved_left == kMovedInserted) {
        moved = true;
        status = moved_left;
        if (DropSeparator(c, parent, parent_index, TreeContext::kMoveLeft) < 0) return -1;
      }
    }
  }
  if (status == kMovedInserted) return kMovedInserted;
  SearchNode(c.compare, rec.View(), n, &k, &result);
  if (FitsAt(c, n, k, rec.View())) {
    (void)LeafInsert(c, n, page, k, rec.View());
    node.MarkEdited();
    return moved ? kMoved : kInserted;
  }
  if (Split(c, node, n, page, k, rec) < 0) return -1;
  node.MarkEdited();
  return kSplit;
}

// After the child at parent index j of parent returned 2, 4 or 5: inserts into the parent
// the separators of the pages that lack one, from the child's left neighbour's next page up
// to the page that still has its separator. Returns the parent's status or -1.
int Refresh(Ctx& c, int32_t parent, int32_t j, int32_t child, int32_t grandparent, int32_t parent_index) {
  constexpr TreeContext kContext = TreeContext::kRefresh;
  bool ok = true;
  int32_t a, p;
  {
    PinnedPage pinned = Get(c, parent, kContext);
    if (!pinned) return -1;
    const Node pn{pinned.Data(), c.page_size};
    if (j == -1) {
      a = child;
    } else if (j == 0) {
      a = pn.Leftmost();
    } else if (j - 1 < pn.Entries()) {
      a = pn.Child(j - 1);
    } else {
      Fail(TreeErrorCode::kCorrupt, kContext, parent);
      return -1;
    }
    p = j == -1 ? 0 : j;
  }
  int32_t q = NextOf(c, a, &ok);
  if (!ok) return -1;
  int32_t stop;
  {
    int32_t parent_next;
    int32_t count;
    int32_t child_p = 0;
    {
      PinnedPage pinned = Get(c, parent, kContext);
      if (!pinned) return -1;
      const Node pn{pinned.Data(), c.page_size};
      count = pn.Entries();
      parent_next = pn.Next();
      if (p < count) child_p = pn.Child(p);
      if (p < count && q != 0 && q == child_p) {
        pinned = PinnedPage();
        q = NextOf(c, q, &ok);
        if (!ok) return -1;
        ++p;
        pinned = Get(c, parent, kContext);
        if (!pinned) return -1;
        const Node again{pinned.Data(), c.page_size};
        child_p = p < count ? again.Child(p) : 0;
      }
    }
    if (p < count) {
      stop = child_p;
    } else if (parent_next != 0) {
      PinnedPage pinned = Get(c, parent_next, TreeContext::kReadLeftmost);
      if (!pinned) return -1;
      stop = Node{pinned.Data(), c.page_size}.Leftmost();
    } else {
      stop = 0;
    }
  }
  int status = kInserted;
  int32_t current = parent;
  int32_t current_index = parent_index;
  // The pages lie on the child's level, whose links do not change while their separators go
  // into the parent.
  std::vector<int32_t> pages;
  if (WalkLevel(c, a, q, stop, &pages, kContext) < 0) return -1;
  for (const int32_t page : pages) {
    Owned sep;
    if (Separator(c, page, &sep, TreeContext::kLeftmostLeaf) < 0) return -1;
    sep.child = page;
    const int s = InsertIntoNode(c, current, sep, grandparent, current_index);
    if (s < 0) return -1;
    if (Changed(s)) {
      status = s;
      int32_t beyond_next = 0;
      {
        PinnedPage pinned = Get(c, current, kContext);
        if (!pinned) return -1;
        const Node pn{pinned.Data(), c.page_size};
        int32_t index;
        int result;
        SearchNode(c.compare, sep.View(), pn, &index, &result);
        if (index >= pn.Entries()) beyond_next = pn.Next();
      }
      if (beyond_next != 0) current = beyond_next;
      // The parent's own place in the grandparent may have moved or gone.
      current_index = IndexInParent(c, grandparent, current, &ok);
      if (!ok) return -1;
    }
  }
  return status;
}

// Puts a new root above the current one and fills it with the separators of the old root's
// level, again while that level has more than one page.
int GrowRoot(Ctx& c) {
  constexpr TreeContext kContext = TreeContext::kAddRoot;
  TreeHeader& h = c.record->header;
  bool ok = true;
  for (int32_t rounds = 0;; ++rounds) {
    if (h.height >= kMaxHeight || rounds > kMaxHeight) {
      Fail(TreeErrorCode::kCorrupt, kContext, h.root);
      return -1;
    }
    const int32_t old_root = h.root;
    // The pages right of the old root, whose links do not change while the new level fills.
    const int32_t first = NextOf(c, old_root, &ok);
    if (!ok) return -1;
    std::vector<int32_t> pages;
    if (WalkLevel(c, old_root, first, 0, &pages, kContext) < 0) return -1;
    int32_t root;
    {
      PinnedPage pinned;
      root = AllocatePage(c, &pinned);
      if (root < 0) return -1;
      InitNode(pinned.Data(), c.page_size, false, old_root, 0, 0);
      Node{pinned.Data(), c.page_size}.SetCount(0);
      pinned.MarkEdited();
    }
    h.root = root;
    ++h.height;
    int32_t fill = root;
    for (const int32_t page : pages) {
      Owned sep;
      if (Separator(c, page, &sep, TreeContext::kLeftmostLeaf) < 0) return -1;
      sep.child = page;
      const int s = InsertIntoNode(c, fill, std::move(sep), 0, -2);
      if (s < 0) return -1;
      if (s == kSplit) {
        fill = NextOf(c, fill, &ok);
        if (!ok) return -1;
        if (fill == 0) {
          Fail(TreeErrorCode::kCorrupt, kContext, h.root);
          return -1;
        }
      }
    }
    if (fill == root) return 1;
  }
}

int InsertEntry(Handle* handle, const uint8_t* key, int32_t length, uint8_t data) {
  Ctx c{handle, handle->record, handle->compare, handle->record->header.page_size};
  TreeHeader& h = c.record->header;
  const FoundPath& found = handle->last_find;
  const bool found_before = found.valid && found.changes == c.record->changes && found.data == data &&
                            found.key.size() == static_cast<size_t>(length) &&
                            (length == 0 || std::memcmp(found.key.data(), key, static_cast<size_t>(length)) == 0);
  ++c.record->changes;
  Owned rec;
  rec.Assign(key, length);
  rec.data = data;
  if (h.root == 0) {
    int32_t page;
    {
      PinnedPage pinned;
      page = AllocatePage(c, &pinned);
      if (page < 0) return -1;
      InitNode(pinned.Data(), c.page_size, true, -1, 0, 0);
      pinned.MarkEdited();
    }
    h.root = h.first_leaf = h.last_leaf = page;
    h.height = 1;
    const int s = InsertIntoNode(c, page, std::move(rec), 0, -2);
    if (s < 0) {
      if (TreeLastError().context == TreeContext::kInsertNode) Fail(TreeLastError().errorcode, TreeContext::kInsertEmpty, page);
      return -1;
    }
    return 1;
  }
  // The internal pages from the root down (a sound header's height is at most kMaxHeight).
  std::array<DescentStep, kMaxHeight> path;
  size_t levels = 0;
  int32_t page = h.root;
  Searched leaf_search{};
  const Searched* known = nullptr;
  if (found_before) {
    levels = std::min(found.steps.size(), path.size());
    std::copy_n(found.steps.begin(), levels, path.begin());
    page = found.leaf;
    // The leaf is as the find saw it, so its search result holds too.
    leaf_search = Searched{found.leaf_index, found.leaf_result};
    known = &leaf_search;
  }
  for (int32_t depth = 1; !found_before; ++depth) {
    PinnedPage pinned = Get(c, page, TreeContext::kChooseChild);
    if (!pinned) return -1;
    const Node n{pinned.Data(), c.page_size};
    if (n.IsLeaf() != (depth == h.height) || depth > h.height || depth > kMaxHeight) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kChooseChild, page);
      return -1;
    }
    if (n.IsLeaf()) break;
    int32_t index;
    int result;
    SearchNode(c.compare, rec.View(), n, &index, &result);
    const int32_t j = result == 0 ? index : index - 1;
    const int32_t child = j == -1 ? n.Leftmost() : n.Child(j);
    if (child == 0) {
      Fail(TreeErrorCode::kNoLeftmost, TreeContext::kInsertNode, page);
      return -1;
    }
    path[levels++] = {page, j};
    page = child;
  }
  int s = InsertIntoNode(c, page, std::move(rec), levels == 0 ? 0 : path[levels - 1].page,
                         levels == 0 ? -2 : path[levels - 1].index, known);
  int32_t child = page;
  for (size_t level = levels; level-- > 0;) {
    if (s < 0) return -1;
    if (!Changed(s)) return 1;
    const int32_t grandparent = level > 0 ? path[level - 1].page : 0;
    const int32_t parent_index = level > 0 ? path[level - 1].index : -2;
    s = Refresh(c, path[level].page, path[level].index, child, grandparent, parent_index);
    child = path[level].page;
  }
  if (s < 0) return -1;
  if (Changed(s)) return GrowRoot(c);
  return 1;
}

}  // namespace dictionary::internal
