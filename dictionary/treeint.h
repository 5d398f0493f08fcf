// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the tree library: the process-wide library state, file records, handles, node
// page accessors and the helpers that tree.cpp and insert.cpp share. Not for callers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/cache.h"
#include "dictionary/treefile.h"

namespace dictionary::internal {

inline int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void Put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
inline int16_t Get16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline void Put16(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

inline constexpr int32_t kNodeHeader = 20;
inline constexpr int32_t kLeafSlot = 8;
inline constexpr int32_t kInternalSlot = 12;
inline constexpr int32_t kMaxHeight = 64;

// A node page in a pinned buffer. Accessors do no checking: NodeSane has been run on the
// page (or the page was built here) before they are used.
struct Node {
  uint8_t* d;
  int32_t p;  // page size

  int32_t Leftmost() const { return Get32(d); }
  int32_t Prev() const { return Get32(d + 4); }
  int32_t Next() const { return Get32(d + 8); }
  int32_t Count() const { return Get32(d + 12); }
  int32_t KeyStart() const { return Get32(d + 16); }
  void SetLeftmost(int32_t v) const { Put32(d, v); }
  void SetPrev(int32_t v) const { Put32(d + 4, v); }
  void SetNext(int32_t v) const { Put32(d + 8, v); }
  void SetCount(int32_t v) const { Put32(d + 12, v); }
  void SetKeyStart(int32_t v) const { Put32(d + 16, v); }
  bool IsLeaf() const { return Leftmost() == -1; }
  int32_t Slot() const { return IsLeaf() ? kLeafSlot : kInternalSlot; }
  // Entries that hold keys: the count, with -1 read as 0.
  int32_t Entries() const { return Count() < 0 ? 0 : Count(); }
  uint8_t* SlotAt(int32_t i) const { return d + kNodeHeader + i * Slot(); }
  int32_t KeyOffset(int32_t i) const { return Get32(SlotAt(i)); }
  int32_t KeyLength(int32_t i) const { return Get16(SlotAt(i) + 4); }
  uint8_t Data(int32_t i) const { return SlotAt(i)[6]; }
  int32_t Child(int32_t i) const { return Get32(SlotAt(i) + 8); }
  const uint8_t* Key(int32_t i) const { return d + KeyOffset(i); }
  // Bytes of entries i..j: slots plus the key bytes they occupy, shared bytes once.
  int32_t Bytes(int32_t i, int32_t j) const {
    if (j < i) return 0;
    return (j - i + 1) * Slot() + KeyOffset(j) + KeyLength(j) - KeyOffset(i);
  }
};

// TreeCompareKeys, inline for the searches that use the default comparison. Bytes equal
// as they are need no folding, so the common prefix is skipped first.
// Lower-case letters for 'A'..'Z', every other byte as it is.
struct FoldTable {
  uint8_t to[256];
  constexpr FoldTable() : to() {
    for (int i = 0; i < 256; ++i) to[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
};
inline constexpr FoldTable kFold{};

inline int CompareKeysDefault(const uint8_t* a, int32_t a_length, const uint8_t* b, int32_t b_length) {
  if (a_length == 0 || b_length == 0) return (a_length == 0 ? 0 : 1) - (b_length == 0 ? 0 : 1);
  const int32_t n = a_length < b_length ? a_length : b_length;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  for (; i < n; ++i) {
    const uint8_t x = kFold.to[a[i]], y = kFold.to[b[i]];
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
  }
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// Compares with the given comparison, calling the default one inline.
inline int CompareKeys(TreeCompare compare, const uint8_t* a, int32_t a_length, const uint8_t* b, int32_t b_length) {
  return compare == TreeCompareKeys ? CompareKeysDefault(a, a_length, b, b_length) : compare(a, a_length, b, b_length);
}

// Makes an empty leaf (leftmost -1) or internal page (leftmost child, count -1).
void InitNode(uint8_t* d, int32_t page_size, bool leaf, int32_t leftmost, int32_t prev, int32_t next);

// Checks a node page against invariants (4), (5) as far as they need no comparison, (9)'s
// leftmost rule and the sane ranges of its fields; the empty string when sound, else why not.
std::string NodeProblem(const uint8_t* d, int32_t page_size, int32_t highest);
// NodeProblem(d, page_size, highest).empty(), without building a reason: the check made on
// every page pinned.
bool NodeSound(const uint8_t* d, int32_t page_size, int32_t highest);

struct FileRecord {
  TreeHeader header;           // header fields 0-24, ahead of the file until a flush
  uint64_t changes = 0;        // insertions and deletions begun on the file so far
  int32_t open_count = 0;      // handles on this record
  CacheFile* cache = nullptr;  // the open cache file; owned by the cache's list
  std::string name;            // file name, compared exactly
};

// One step of a descent: an internal page and the index of the child taken from it (-1:
// the leftmost child).
struct DescentStep {
  int32_t page;
  int32_t index;
};

// The descent of a handle's last find that succeeded, which an insertion of the same entry
// that comes next (no insertion or deletion on the file in between) takes instead of
// descending again: the pages on it were found sound and unchanged since, and the same
// search gives the same steps.
struct FoundPath {
  bool valid = false;               // false until a find succeeds
  uint64_t changes = 0;             // the file's change count (FileRecord) at the find
  std::vector<uint8_t> key;         // the key and data byte looked up
  uint8_t data = 0;
  std::vector<DescentStep> steps;   // internal pages from the root down
  int32_t leaf = 0;                 // the leaf page the descent reached
  int32_t leaf_index = 0;           // and SearchNode's index and result in it
  int leaf_result = 1;
};

struct Handle {
  TreeHandle id = TreeHandle::kNone;    // the caller's name for it; never reused
  FileRecord* record = nullptr;         // not owned
  TreeCompare compare = nullptr;        // never nullptr
  TreePosition current;                 // starts at -2 (not yet positioned)
  TreePosition saved{-1, -1, -1};       // status -1 until a save
  FoundPath last_find;                  // the last successful find's descent
};

struct TreeLibrary {
  bool initialised = false;
  PagePool* pool = nullptr;                           // owned through the cache's pool list
  int32_t buffer_size = 0;                            // 0 when uninitialised
  int32_t buffer_count = 0;
  std::vector<std::unique_ptr<FileRecord>> records;   // open file records, owned
  std::vector<std::unique_ptr<Handle>> handles;       // open handles, owned
  int32_t next_id = 1;                                // next handle id
  TreeError error;
};
TreeLibrary& Lib();

// Sets errorcode and context (and the cache's code) unless an error is already being
// reported by this call (first failure wins where the caller asks for it).
void Fail(TreeErrorCode code, TreeContext context, int32_t page = 0);

// One entry to insert: key, data byte and, in an internal node, its child.
struct Record {
  const uint8_t* key;
  int32_t length;
  uint8_t data;
  int32_t child;
};

// Compares (key, data) with entry i of node: negative, 0, positive.
inline int CompareEntry(TreeCompare compare, const Record& r, const Node& n, int32_t i) {
  const int c = CompareKeys(compare, r.key, r.length, n.Key(i), n.KeyLength(i));
  if (c != 0) return c;
  return static_cast<int>(r.data) - static_cast<int>(n.Data(i));
}

// Binary search of a node for the record: *index and the result -1, 0 or 1 as the design
// gives it (1: beyond every entry, also for an empty node).
void SearchNode(TreeCompare compare, const Record& r, const Node& n, int32_t* index, int* result);

// Pins node page `page`, checking its number against the header and its contents with
// NodeSound (skipped for a page the cache still holds as it was when last found sound; see
// PinnedPage::Verified). Empty on failure, with kPageRead or kCorrupt reported under context.
PinnedPage GetNode(FileRecord* record, int32_t page, TreeContext context);

// Position bookkeeping for every handle on the record (current and saved).
void PositionsInserted(FileRecord* record, int32_t page, int32_t index);
void PositionsRemoved(FileRecord* record, int32_t page, int32_t index, int32_t count_after, int32_t next_page);
void PositionsMovedTail(FileRecord* record, int32_t page, int32_t remaining, int32_t new_page);

// Insertion (insert.cpp): inserts the record into the file's tree. 1 or -1.
int InsertEntry(Handle* handle, const uint8_t* key, int32_t length, uint8_t data);

// Deletion (delete.cpp): removes the entry from the file's tree. 1, kTreeNotFound or -1.
int DeleteEntry(Handle* handle, const uint8_t* key, int32_t length, uint8_t data);

// The steps insert.cpp and delete.cpp share.

// Results of changing one node: the record went in; the node split; entries moved to a
// neighbour (the parent then lacks separators); moved and the record went in.
inline constexpr int kInserted = 1;
inline constexpr int kSplit = 2;
inline constexpr int kMoved = 4;
inline constexpr int kMovedInserted = 5;
inline bool Changed(int status) { return status == kSplit || status == kMoved || status == kMovedInserted; }

// A record whose key bytes it owns (keys taken from pages that will change). The bytes
// live in a string, whose own buffer holds a word of up to 15 bytes without allocating.
struct Owned {
  std::string key;
  uint8_t data = 0;
  int32_t child = 0;
  void Assign(const uint8_t* bytes, int32_t length) { key.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)); }
  Record View() const {
    return Record{reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()), data, child};
  }
};

// One change under way on a file.
struct Ctx {
  Handle* handle;
  FileRecord* record;
  TreeCompare compare;
  int32_t page_size;
};

// Pins a node page held nowhere else in this change (kCorrupt when pinned twice), for
// changing it: the page's note of having been found sound is dropped.
PinnedPage Get(Ctx& c, int32_t page, TreeContext context);
// Removes entry k and its key bytes unless a neighbour shares them. No bookkeeping.
void RemoveAt(const Node& n, int32_t k);
// RemoveAt in a leaf, with the handles' positions kept on their entries.
void LeafRemove(Ctx& c, const Node& n, int32_t page, int32_t k);
// The separator of a page: the first entry of the leftmost leaf below it. 1 or -1.
int Separator(Ctx& c, int32_t page, Owned* out, TreeContext context);
int CompareRecords(Ctx& c, const Record& a, const Record& b);
// The next page on the level of page (0: none); *ok false on failure.
int32_t NextOf(Ctx& c, int32_t page, bool* ok);
// The index of child in parent: -1 leftmost, -2 not there.
int32_t IndexInParent(Ctx& c, int32_t parent, int32_t child, bool* ok);
// Removes entry index of an internal parent. 1 or -1.
int DropSeparator(Ctx& c, int32_t parent, int32_t index, TreeContext context);
// Inserts rec into node page, whose parent (0: none) holds it at parent_index (-1 leftmost,
// -2 not known), moving entries to neighbours or splitting. kInserted, kSplit, kMoved,
// kMovedInserted or -1.
// A leaf's search result known beforehand (FoundPath) may be passed as `known`.
struct Searched {
  int32_t index;
  int result;
};
int InsertIntoNode(Ctx& c, int32_t page, Owned rec, int32_t parent, int32_t parent_index,
                   const Searched* known = nullptr);
// After the child at index j of parent changed (kSplit, kMoved, kMovedInserted): inserts the
// separators the parent lacks. The parent's status or -1.
int Refresh(Ctx& c, int32_t parent, int32_t j, int32_t child, int32_t grandparent, int32_t parent_index);
// Puts a new root above the current one while its level has more than one page. 1 or -1.
int GrowRoot(Ctx& c);

}  // namespace dictionary::internal
