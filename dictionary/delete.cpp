// SPDX-License-Identifier: GPL-3.0-or-later
// Deletion of one entry. The entry leaves its leaf. A leaf that empties is unlinked from the
// leaf chain (the header's first and last leaf follow) and given to the free list, and its
// reference leaves the parent; a parent left without children goes the same way, and a root
// left with one child gives way to it. When the first entry below a separator changes, the
// separator is taken out and the new one inserted as insertion inserts separators (moving or
// splitting when it is longer and does not fit), so invariant (7) holds after every deletion.
// Pages are not merged: a tree that shrinks keeps partly filled pages.
#include <cstring>
#include <vector>

#include "dictionary/treeint.h"

namespace dictionary::internal {
namespace {

// One level of the descent: the internal page and the index of the child taken (-1 for
// the leftmost child).
struct Step {
  int32_t page;
  int32_t index;
};

// Gives page back: zeroed, 0 at offset 0, the old list head at offset 4.
int FreePage(Ctx& c, int32_t page) {
  PinnedPage pinned = Get(c, page, TreeContext::kFreePage);
  if (!pinned) return -1;
  std::memset(pinned.Data(), 0, static_cast<size_t>(c.page_size));
  Put32(pinned.Data() + 4, c.record->header.free_head);
  pinned.MarkChanged();
  c.record->header.free_head = page;
  return 1;
}

// Takes page out of its level's chain; for a leaf also out of the header's first and last.
int Unlink(Ctx& c, int32_t page, bool leaf) {
  int32_t prev, next;
  {
    PinnedPage pinned = Get(c, page, TreeContext::kUnlink);
    if (!pinned) return -1;
    const Node n{pinned.Data(), c.page_size};
    prev = n.Prev();
    next = n.Next();
  }
  if (prev != 0) {
    PinnedPage p = Get(c, prev, TreeContext::kSetNext);
    if (!p) return -1;
    Node{p.Data(), c.page_size}.SetNext(next);
    p.MarkChanged();
  }
  if (next != 0) {
    PinnedPage p = Get(c, next, TreeContext::kSetPrev);
    if (!p) return -1;
    Node{p.Data(), c.page_size}.SetPrev(prev);
    p.MarkChanged();
  }
  if (leaf) {
    TreeHeader& h = c.record->header;
    if (h.first_leaf == page) h.first_leaf = next;
    if (h.last_leaf == page) h.last_leaf = prev;
  }
  return 1;
}

// Re-derives the separator above the subtree at path level `level` (the child that
// path[level] took), after the first entry below it changed: the nearest ancestor that
// took a child other than its leftmost holds that separator. The old one is dropped and the
// new one inserted; what moves or splits is refreshed upward as after an insertion.
int FixSeparator(Ctx& c, const std::vector<Step>& path, size_t level) {
  size_t a = level + 1;
  while (a-- > 0) {
    if (path[a].index >= 0) break;
  }
  if (a == static_cast<size_t>(-1)) return 1;  // the leftmost subtree: no separator above
  const int32_t node = path[a].page;
  const int32_t j = path[a].index;
  int32_t child;
  Owned old;
  {
    PinnedPage pinned = Get(c, node, TreeContext::kRefresh);
    if (!pinned) return -1;
    const Node n{pinned.Data(), c.page_size};
    if (n.IsLeaf() || j >= n.Entries()) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kRefresh, node);
      return -1;
    }
    child = n.Child(j);
    old.Assign(n.Key(j), n.KeyLength(j));
    old.data = n.Data(j);
  }
  Owned sep;
  if (Separator(c, child, &sep, TreeContext::kLeftmostLeaf) < 0) return -1;
  sep.child = child;
  if (CompareRecords(c, sep.View(), old.View()) == 0 && sep.key == old.key) return 1;
  if (DropSeparator(c, node, j, TreeContext::kRefresh) < 0) return -1;
  int s = InsertIntoNode(c, node, sep, a > 0 ? path[a - 1].page : 0, a > 0 ? path[a - 1].index : -2);
  int32_t below = node;
  for (size_t l = a; l-- > 0;) {
    if (s < 0) return -1;
    if (!Changed(s)) return 1;
    s = Refresh(c, path[l].page, path[l].index, below, l > 0 ? path[l - 1].page : 0, l > 0 ? path[l - 1].index : -2);
    below = path[l].page;
  }
  if (s < 0) return -1;
  if (Changed(s)) return GrowRoot(c);
  return 1;
}

// Removes the emptied page that path[level] took as its child (level = path.size() - 1 for
// the leaf's parent), and every ancestor that this leaves without children.
int RemoveChild(Ctx& c, std::vector<Step>& path, size_t level, int32_t page, bool leaf) {
  for (;;) {
    if (Unlink(c, page, leaf) < 0 || FreePage(c, page) < 0) return -1;
    const int32_t parent = path[level].page;
    const int32_t j = path[level].index;
    bool parent_empty = false;
    bool first_changed = false;
    {
      PinnedPage pinned = Get(c, parent, TreeContext::kRefresh);
      if (!pinned) return -1;
      const Node n{pinned.Data(), c.page_size};
      if (j >= 0) {
        if (j >= n.Entries() || n.Child(j) != page) {
          Fail(TreeErrorCode::kCorrupt, TreeContext::kRefresh, parent);
          return -1;
        }
        RemoveAt(n, j);
      } else if (n.Entries() > 0) {
        // The first child's subtree takes the leftmost place; its separator goes.
        n.SetLeftmost(n.Child(0));
        RemoveAt(n, 0);
        first_changed = true;
      } else {
        parent_empty = true;
      }
      pinned.MarkChanged();
    }
    if (!parent_empty) {
      path.resize(level + 1);
      // Below path[level] now: the parent's new leftmost subtree starts the parent's range.
      return first_changed && level > 0 ? FixSeparator(c, path, level - 1) : 1;
    }
    if (level == 0) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kRefresh, parent);  // root without child
      return -1;
    }
    page = parent;
    leaf = false;
    --level;
  }
}

// While the root is an internal node with only its leftmost child, that child becomes the
// root.
int CollapseRoot(Ctx& c) {
  TreeHeader& h = c.record->header;
  while (h.height > 1) {
    int32_t only;
    {
      PinnedPage pinned = Get(c, h.root, TreeContext::kAddRoot);
      if (!pinned) return -1;
      const Node n{pinned.Data(), c.page_size};
      if (n.IsLeaf() || n.Entries() > 0) return 1;
      only = n.Leftmost();
    }
    if (FreePage(c, h.root) < 0) return -1;
    h.root = only;
    --h.height;
  }
  return 1;
}

}  // namespace

int DeleteEntry(Handle* handle, const uint8_t* key, int32_t length, uint8_t data) {
  Ctx c{handle, handle->record, handle->compare, handle->record->header.page_size};
  ++c.record->changes;
  TreeHeader& h = c.record->header;
  if (h.root == 0) return kTreeNotFound;
  const Record rec{key, length, data, 0};
  std::vector<Step> path;
  int32_t page = h.root;
  for (int32_t depth = 1;; ++depth) {
    PinnedPage pinned = Get(c, page, TreeContext::kFindDescend);
    if (!pinned) return -1;
    const Node n{pinned.Data(), c.page_size};
    if (n.IsLeaf() != (depth == h.height) || depth > h.height) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kFindDescend, page);
      return -1;
    }
    if (n.IsLeaf()) break;
    int32_t index;
    int result;
    SearchNode(c.compare, rec, n, &index, &result);
    const int32_t j = result == 0 ? index : index - 1;
    const int32_t child = j == -1 ? n.Leftmost() : n.Child(j);
    if (child == 0) {
      Fail(TreeErrorCode::kNoLeftmost, TreeContext::kFindDescend, page);
      return -1;
    }
    path.push_back({page, j});
    page = child;
  }
  bool empties = false;
  int32_t k;
  {
    PinnedPage pinned = Get(c, page, TreeContext::kDeleteEntry);
    if (!pinned) return -1;
    const Node n{pinned.Data(), c.page_size};
    int result;
    SearchNode(c.compare, rec, n, &k, &result);
    if (result != 0) return kTreeNotFound;
    // The last entry of the only leaf stays an empty root leaf; any other leaf that
    // empties goes.
    empties = n.Entries() == 1 && !(h.first_leaf == page && h.last_leaf == page);
    LeafRemove(c, n, page, k);
    pinned.MarkChanged();
  }
  if (path.empty()) return 1;
  if (empties) {
    if (RemoveChild(c, path, path.size() - 1, page, true) < 0) return -1;
  } else if (k == 0 && FixSeparator(c, path, path.size() - 1) < 0) {
    return -1;
  }
  return CollapseRoot(c) < 0 ? -1 : 1;
}

}  // namespace dictionary::internal
