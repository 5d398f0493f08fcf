// SPDX-License-Identifier: GPL-3.0-or-later
// Tree library: initialisation and pool, file records and handles, create, open, flush,
// close, find, saved positions, and the node helpers shared with insertion (treeint.h).
// The file format is described in treefile.h.
#include <algorithm>

#include "dictionary/treefile.h"
#include "dictionary/treeint.h"

namespace dictionary {
namespace internal {

// Constant-initialised, so the calls of every page step pay no guard for it.
constinit TreeLibrary g_library{};

// Returns the one library state that the helpers below use to reach handles, records, the buffer
// pool and the last error.
TreeLibrary& Lib() { return g_library; }

// Overwrites the code, context and page of the last error, and copies the cache layer's own last
// error beside them. A caller can then tell a tree failure from the cache failure under it. The
// function field is left as Begin set it.
void Fail(TreeErrorCode code, TreeContext context, int32_t page) {
  TreeError& e = Lib().error;
  e.errorcode = code;
  e.context = context;
  e.buffer = CacheLastError();
  e.page = page;
}

// Zeroes the whole page, so unused slots and key bytes read as zero. A leaf is marked by leftmost
// -1 and count 0, and an internal node gets count -1. The key area starts at the page end and is
// empty: with a page size of 512, the key start is 512.
void InitNode(uint8_t* d, int32_t page_size, bool leaf, int32_t leftmost, int32_t prev, int32_t next) {
  std::memset(d, 0, static_cast<size_t>(page_size));
  Node n{d, page_size};
  n.SetLeftmost(leaf ? -1 : leftmost);
  n.SetPrev(prev);
  n.SetNext(next);
  n.SetCount(leaf ? 0 : -1);
  n.SetKeyStart(page_size);
}

// Checks raw page bytes against the header's highest page number without building a Node. Leftmost
// sits at offset 0, prev at 4, next at 8, count at 12 and the key-area start at 16. Leftmost -1
// means a leaf. Leftmost, prev and next may be 0, but a child in a slot may not.
bool NodeSound(const uint8_t* d, int32_t page_size, int32_t highest) {
  const int32_t leftmost = Get32(d);
  if (leftmost < -1 || leftmost > highest) return false;
  const int32_t prev = Get32(d + 4), next = Get32(d + 8);
  if (prev < 0 || prev > highest || next < 0 || next > highest) return false;
  const bool leaf = leftmost == -1;
  const int32_t slot = leaf ? kLeafSlot : kInternalSlot;
  const int32_t count = Get32(d + 12);
  // The count may not exceed the number of slots that fit between the node header and the page
  // end. Only an internal node may have count -1, which is treated as zero entries.
  if (count < (leaf ? 0 : -1) || count > (page_size - kNodeHeader) / slot) return false;
  const int32_t entries = count < 0 ? 0 : count;
  const int32_t key_start = Get32(d + 16);
  // The key area must begin past the slot array and inside the page, so slots and key bytes never
  // overlap.
  if (key_start < kNodeHeader + entries * slot || key_start > page_size) return false;
  if (entries == 0) return key_start == page_size;
  // Key 0 starts the key area; every later key is packed after the one before or shares
  // its bytes; the last one ends at the page end.
  int32_t end = key_start, prev_off = -1, prev_len = -1;
  const uint8_t* s = d + kNodeHeader;
  for (int32_t i = 0; i < entries; ++i, s += slot) {
    // Each slot holds a 32-bit key offset and a 16-bit key length; an internal slot also holds a
    // 32-bit child at +8.
    const int32_t off = Get32(s), len = Get16(s + 4);
    // Testing off against page_size - len keeps off + len from being computed, so a huge offset
    // cannot overflow.
    if (len < 0 || off < key_start || off > page_size - len) return false;
    // A key either follows the previous key's bytes directly or reuses exactly the same offset and
    // length as the key before it.
    if (off != end && !(off == prev_off && len == prev_len)) return false;
    if (!leaf) {
      const int32_t child = Get32(s + 8);
      if (child < 1 || child > highest) return false;
    }
    prev_off = off;
    prev_len = len;
    end = off + len;
  }
  // Worked case: page size 512, key start 500, keys of length 5 at 500 and 7 at 505; end becomes
  // 512 and the page is sound.
  return end == page_size;
}

// Runs the same rules in the same order as NodeSound, through Node accessors, and names the first
// one broken. It returns an empty string when the page is sound.
std::string NodeProblem(const uint8_t* d, int32_t page_size, int32_t highest) {
  // The common, sound case costs one pass of NodeSound and builds no text.
  if (NodeSound(d, page_size, highest)) return "";
  Node n{const_cast<uint8_t*>(d), page_size};
  const int32_t leftmost = n.Leftmost();
  if (leftmost < -1 || leftmost > highest) return "leftmost child out of range";
  if (n.Prev() < 0 || n.Prev() > highest) return "previous link out of range";
  if (n.Next() < 0 || n.Next() > highest) return "next link out of range";
  const int32_t count = n.Count();
  const int32_t slot = n.Slot();
  if (count < (n.IsLeaf() ? 0 : -1) || count > (page_size - kNodeHeader) / slot) return "entry count out of range";
  const int32_t entries = n.Entries();
  const int32_t key_start = n.KeyStart();
  if (key_start < kNodeHeader + entries * slot || key_start > page_size) return "key-area start out of range";
  if (entries == 0) return key_start == page_size ? "" : "empty page with a key area";
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t off = n.KeyOffset(i), len = n.KeyLength(i);
    if (len < 0 || off < key_start || off > page_size - len) return "key " + std::to_string(i) + " outside the key area";
    if (i == 0) {
      if (off != key_start) return "key 0 does not start the key area";
    } else {
      const int32_t prev_off = n.KeyOffset(i - 1), prev_len = n.KeyLength(i - 1);
      const bool shared = off == prev_off && len == prev_len;
      // A key that shares the previous key's bytes passes; any other key must start where the
      // previous one ended.
      if (!shared && off != prev_off + prev_len) return "key " + std::to_string(i) + " not packed after key " + std::to_string(i - 1);
    }
    if (!n.IsLeaf() && (n.Child(i) < 1 || n.Child(i) > highest)) return "child " + std::to_string(i) + " out of range";
  }
  if (n.KeyOffset(entries - 1) + n.KeyLength(entries - 1) != page_size) return "last key does not end at the page end";
  return "";
}

// Binary search of a node's entries, where c compares the record with entry middle. On an exact
// match, index names that entry and result is 0. Otherwise index is the insertion point and result
// is 1 past every entry, else -1. With entries A C E and record D, low moves to 2, high to 1,
// giving index 2 and result -1. Record F gives index 3 and result 1.
void SearchNode(TreeCompare compare, const Record& r, const Node& n, int32_t* index, int* result) {
  const int32_t count = n.Entries();
  int32_t low = 0, high = count - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int c = CompareEntry(compare, r, n, middle);
    if (c < 0) {
      high = middle - 1;
    } else if (c > 0) {
      low = middle + 1;
    } else {
      *index = middle;
      *result = 0;
      return;
    }
  }
  // Every entry before `low` is below the record and every entry from it on above (entry
  // `low`, when there is one, has been compared already).
  *index = low;
  *result = low >= count ? 1 : -1;
}

// Returns an empty PinnedPage, with the last error set, for a page outside 1..highest, a cache
// read failure or an unsound node. Page 0 is the header and is never a node. The context tells
// which step asked for the page.
PinnedPage GetNode(FileRecord* record, int32_t page, TreeContext context) {
  if (page < 1 || page > record->header.highest) {
    Fail(TreeErrorCode::kCorrupt, context, page);
    return {};
  }
  PinnedPage pinned = PageGet(record->cache, page);
  if (!pinned) {
    Fail(TreeErrorCode::kPageRead, context, page);
    return {};
  }
  // A page that no one else holds and that was found sound since the cache last read or
  // changed it, against this highest page number or a lower one, is sound still; every
  // other page is checked (and noted when sound).
  const int32_t highest = record->header.highest;
  const bool alone = pinned.Pins() == 1;
  // Verified holds the highest page number the page was last checked against. For example, a page
  // checked when highest was 40 is still sound at highest 45. If highest has dropped to 30, a
  // child link up to 40 may now be out of range, so the page is checked again.
  if (alone && pinned.Verified() >= 0 && pinned.Verified() <= highest) return pinned;
  if (!NodeSound(pinned.Data(), record->header.page_size, highest)) {
    Fail(TreeErrorCode::kCorrupt, context, page);
    return {};
  }
  // The note is written only under the same single-pin condition under which it is later trusted.
  if (alone) pinned.SetVerified(highest);
  return pinned;
}

namespace {

// Visits the current and saved positions of every handle open on the same file record. An edit
// made through one handle thus keeps the positions of all handles on that file pointing at the
// same entries.
template <typename F>
void ForEachPosition(FileRecord* record, F f) {
  for (auto& h : Lib().handles) {
    if (h->record != record) continue;
    f(h->current);
    f(h->saved);
  }
}

}  // namespace

// Status 1 marks a position on an entry. Positions at or after the inserted index on that page
// move up by one: for an insert at 2, index 3 becomes 4, while index 1 stays.
void PositionsInserted(FileRecord* record, int32_t page, int32_t index) {
  ForEachPosition(record, [&](TreePosition& p) {
    if (p.status == 1 && p.page == page && p.index >= index) ++p.index;
  });
}

// Positions after the removed index move down by one. A position on the removed entry keeps its
// index and so lands on the entry that followed. Worked case: on a page of 3 entries, removing
// index 2 while a position sits at 2 leaves index 2 with count_after 2. The position moves to
// next_page index 0, or becomes beyond-end {-3, -1, -1} when there is no next page.
void PositionsRemoved(FileRecord* record, int32_t page, int32_t index, int32_t count_after, int32_t next_page) {
  ForEachPosition(record, [&](TreePosition& p) {
    if (p.status != 1 || p.page != page) return;
    if (p.index > index) --p.index;
    if (p.index >= count_after) {
      if (next_page != 0) {
        p.page = next_page;
        p.index = 0;
      } else {
        p = TreePosition{-3, -1, -1};
      }
    }
  });
}

// Entries from index `remaining` on now live on new_page, and positions there follow them. With
// remaining 4, index 6 becomes index 2 on new_page.
void PositionsMovedTail(FileRecord* record, int32_t page, int32_t remaining, int32_t new_page) {
  ForEachPosition(record, [&](TreePosition& p) {
    if (p.status == 1 && p.page == page && p.index >= remaining) {
      p.page = new_page;
      p.index -= remaining;
    }
  });
}

}  // namespace internal

using namespace internal;

namespace {

// Notes which public function is running. With clear false, as in find and insert, an earlier
// error stays visible until this call fails itself.
void Begin(TreeFunction function, bool clear) {
  TreeError& e = Lib().error;
  e.function = function;
  if (clear) {
    e.errorcode = TreeErrorCode::kNone;
    e.context = TreeContext::kNone;
    e.buffer = CacheError::kNone;
    e.page = 0;
  }
}

// A linear search for the pointer among live records, so that a handle whose record has been
// dropped is reported rather than followed.
bool RecordKnown(const FileRecord* record) {
  const auto& records = Lib().records;
  return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.get() == record; });
}

// The handle behind an id, or nullptr with kUnknownHandle / kUnknownRecord reported.
Handle* FindHandle(TreeHandle id) {
  // Handle ids come from an increasing counter, so the first id that matches is the handle.
  for (auto& h : Lib().handles) {
    if (h->id != id) continue;
    if (!RecordKnown(h->record)) {
      Fail(TreeErrorCode::kUnknownRecord, TreeContext::kCheckHandle);
      return nullptr;
    }
    return h.get();
  }
  Fail(TreeErrorCode::kUnknownHandle, TreeContext::kCheckHandle);
  return nullptr;
}

// Matches the exact name string, so two different spellings of one path make two records.
FileRecord* FindRecord(const std::string& name) {
  for (auto& r : Lib().records) {
    if (r->name == name) return r.get();
  }
  return nullptr;
}

// The record must be in the list. Erasing its unique_ptr destroys the record, so no handle may
// point at it afterwards.
void DropRecord(FileRecord* record) {
  auto& records = Lib().records;
  records.erase(std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == record; }));
}

// A null comparator falls back to TreeCompareKeys. The comparator belongs to the handle, so two
// handles on one file may order keys differently.
TreeHandle MakeHandle(FileRecord* record, TreeCompare compare) {
  auto handle = std::make_unique<Handle>();
  handle->id = static_cast<TreeHandle>(Lib().next_id++);
  handle->record = record;
  handle->compare = compare != nullptr ? compare : TreeCompareKeys;
  Lib().handles.push_back(std::move(handle));
  return Lib().handles.back()->id;
}

// The check word is computed last, over the first 28 bytes once they are written, so it covers
// exactly the seven fields before it.
void BuildHeader(uint8_t* d, const TreeHeader& h) {
  std::memset(d, 0, static_cast<size_t>(h.page_size));
  Put32(d, h.page_size);
  Put32(d + 4, h.root);
  Put32(d + 8, h.highest);
  Put32(d + 12, h.first_leaf);
  Put32(d + 16, h.last_leaf);
  Put32(d + 20, h.free_head);
  Put32(d + 24, h.height);
  Put32(d + 28, static_cast<int32_t>(TreeCheckWord(d)));
}

// Writes the header page from the record at once. 1 or -1 (kPageWrite, context 8).
int WriteHeader(FileRecord* record) {
  // Takes a buffer for page 0, whose every byte BuildHeader rewrites. Releasing it with true marks
  // it changed.
  PinnedPage page = PageNew(record->cache, 0);
  if (!page) {
    Fail(TreeErrorCode::kPageWrite, TreeContext::kWriteHeader);
    return -1;
  }
  BuildHeader(page.Data(), record->header);
  if (PageRelease(page, true) != 1) {
    Fail(TreeErrorCode::kPageWrite, TreeContext::kWriteHeader);
    return -1;
  }
  return 1;
}

// Cache pages are flushed first and the header after them. A failed flush returns before the
// header is rewritten.
int FlushRecord(FileRecord* record) {
  if (CacheFlush(record->cache) != 1) {
    Fail(TreeErrorCode::kFlushFailed, TreeContext::kFlushCache);
    return -1;
  }
  return WriteHeader(record);
}

// Closes one handle: flush, free the handle, and on the last close the cache file and the
// record. The first failure is the one reported; every step runs.
int CloseHandle(Handle* handle) {
  // The record is taken before the erase, because the erase destroys the handle.
  FileRecord* record = handle->record;
  int result = FlushRecord(record);
  auto& handles = Lib().handles;
  handles.erase(std::find_if(handles.begin(), handles.end(), [&](const auto& h) { return h.get() == handle; }));
  // open_count counts the handles on the record. The cache file and the record go only with the
  // last of them.
  if (--record->open_count <= 0) {
    // A close failure is reported only when the flush succeeded, so the first failure stays
    // visible.
    if (CacheClose(record->cache) != 1 && result == 1) {
      Fail(TreeErrorCode::kCloseFailed, TreeContext::kCloseCache);
      result = -1;
    }
    DropRecord(record);
  }
  return result;
}

// Rejects a header whose page size differs from the cache's or is below 48, or whose links point
// past highest. The root must be 0 exactly when the height is 0, so root 0 with height 2 is
// refused. A tree with a root must name both its first and its last leaf.
bool HeaderSane(const TreeHeader& h, int32_t cache_page_size) {
  auto in_range = [&](int32_t v) { return v >= 0 && v <= h.highest; };
  if (h.page_size != cache_page_size || h.page_size < 48 || h.highest < 0) return false;
  if (!in_range(h.root) || !in_range(h.first_leaf) || !in_range(h.last_leaf) || !in_range(h.free_head)) return false;
  if (h.height < 0 || h.height > kMaxHeight || (h.root == 0) != (h.height == 0)) return false;
  if (h.root != 0 && (h.first_leaf == 0 || h.last_leaf == 0)) return false;
  return true;
}

}  // namespace

int TreeCompareKeys(const uint8_t* a, int32_t a_length, const uint8_t* b, int32_t b_length) {
  return CompareKeysDefault(a, a_length, b, b_length);
}

// XORs the first 28 bytes as fourteen 16-bit words, with the low byte first. If the first two
// bytes are 0x00 and 0x02 and every other byte is zero, the word is 0x0200. A change confined to
// one word always changes the result.
uint32_t TreeCheckWord(const uint8_t* header) {
  uint32_t word = 0;
  for (int i = 0; i < 28; i += 2) word ^= static_cast<uint32_t>(header[i] | (header[i + 1] << 8));
  return word;
}

// Values outside the enumeration fall through to the generic text.
const char* ToText(TreeErrorCode code) {
  switch (code) {
    case TreeErrorCode::kNone: return "no error";
    case TreeErrorCode::kCreateFailed: return "the file could not be created";
    case TreeErrorCode::kOpenFailed: return "the file could not be opened";
    case TreeErrorCode::kNotInitialised: return "library not initialised";
    case TreeErrorCode::kInitialised: return "library already initialised, or changed pages not written at shutdown";
    case TreeErrorCode::kNoMemory: return "out of memory";
    case TreeErrorCode::kPageRead: return "a page could not be read into the cache";
    case TreeErrorCode::kPageNew: return "a fresh page could not be had from the cache";
    case TreeErrorCode::kPageWrite: return "a page could not be written or marked changed";
    case TreeErrorCode::kPageRelease: return "a page could not be released";
    case TreeErrorCode::kFlushFailed: return "flushing the file's pages failed";
    case TreeErrorCode::kCloseFailed: return "closing the cache file failed";
    case TreeErrorCode::kCheckWord: return "header check word mismatch";
    case TreeErrorCode::kPageSize: return "page size larger than the buffer size";
    case TreeErrorCode::kUnknownRecord: return "unknown file record";
    case TreeErrorCode::kUnknownHandle: return "unknown handle";
    case TreeErrorCode::kBadPosition: return "position index outside the page's entries";
    case TreeErrorCode::kBadKey: return "key length negative or too long for the page size";
    case TreeErrorCode::kDuplicate: return "the entry is already in the tree";
    case TreeErrorCode::kNoLeftmost: return "an internal node has leftmost child 0";
    case TreeErrorCode::kNoSavedPosition: return "restore without a saved position";
    case TreeErrorCode::kCorrupt: return "a page of the file is damaged";
  }
  return "unknown tree error";
}

// The reference stays valid, but its contents are replaced by the next call that begins with
// clearing or fails.
const TreeError& TreeLastError() { return Lib().error; }

// A buffer count of 0 becomes 5, and 1 to 3 or any negative count becomes 4. A buffer size below
// 32 becomes 512. The buffer size caps the page size TreeCreate accepts. A second call fails
// without touching the existing pool.
int TreeInit(int32_t buffers, int32_t buffer_size) {
  Begin(TreeFunction::kInit, false);
  TreeLibrary& lib = Lib();
  if (lib.initialised) {
    Fail(TreeErrorCode::kInitialised, TreeContext::kBuffers);
    return -1;
  }
  if (buffers == 0) buffers = 5;
  if (buffers < 4) buffers = 4;
  if (buffer_size < 32) buffer_size = 512;
  lib.pool = PoolCreate(buffer_size, buffers);
  if (lib.pool == nullptr) {
    Fail(TreeErrorCode::kNoMemory, TreeContext::kBuffers);
    return -1;
  }
  lib.initialised = true;
  lib.buffer_size = buffer_size;
  lib.buffer_count = buffers;
  return 1;
}

int TreeShutdown() {
  Begin(TreeFunction::kShutdown, true);
  TreeLibrary& lib = Lib();
  if (!lib.initialised) {
    Fail(TreeErrorCode::kNotInitialised, TreeContext::kShutdown);
    return -1;
  }
  int result = 1;
  // The loop ends because CloseHandle erases its handle even when a step fails. The error snapshot
  // lets a later failure be undone so that the first one stays reported.
  while (!lib.handles.empty()) {
    const TreeError before = lib.error;
    if (CloseHandle(lib.handles.front().get()) != 1) {
      if (result == 1) {
        result = -1;
      } else {
        lib.error = before;  // the first failure stays reported
      }
    }
  }
  // A failure to free the pool is reported as kInitialised, with the free-pool context. The state
  // is reset even on failure, so TreeInit can run again.
  if (PoolFree(lib.pool) != 1 && result == 1) {
    Fail(TreeErrorCode::kInitialised, TreeContext::kFreePool);
    result = -1;
  }
  lib.pool = nullptr;
  lib.initialised = false;
  lib.buffer_size = 0;
  lib.buffer_count = 0;
  return result;
}

int TreeClose(TreeHandle id) {
  Begin(TreeFunction::kClose, true);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  return CloseHandle(handle);
}

// A page size of 0 becomes 512, and one below 48 becomes 48. It must fit in one buffer. The four
// page-size bytes are written to the file directly before CacheOpen opens it, and then an empty
// header is built through the cache.
TreeHandle TreeCreate(const std::string& name, TreeCompare compare, int32_t page_size) {
  Begin(TreeFunction::kCreate, true);
  TreeLibrary& lib = Lib();
  if (page_size == 0) page_size = 512;
  if (page_size < 48) page_size = 48;
  if (page_size > lib.buffer_size) {
    Fail(TreeErrorCode::kPageSize, TreeContext::kBuildHeader);
    return TreeHandle::kNone;
  }
  // A name that a handle still uses is never truncated under it.
  if (FindRecord(name) != nullptr) {
    Fail(TreeErrorCode::kCreateFailed, TreeContext::kCreate);
    return TreeHandle::kNone;
  }
  {
    // The inner scope closes the plain file before the cache opens the same name.
    std::unique_ptr<FileIo> file = FileOpen(name, FileMode::kCreate);
    uint8_t size[4];
    Put32(size, page_size);
    if (!file || file->Seek(0) != 0 || file->Write(size, 4) != 4 || !file->Close()) {
      Fail(TreeErrorCode::kCreateFailed, TreeContext::kCreate);
      return TreeHandle::kNone;
    }
  }
  CacheFile* cache = CacheOpen(name, true, lib.pool);
  if (cache == nullptr) {
    Fail(TreeErrorCode::kOpenFailed, TreeContext::kCreate);
    return TreeHandle::kNone;
  }
  auto record = std::make_unique<FileRecord>();
  record->name = name;
  record->cache = cache;
  record->header.page_size = page_size;
  {
    // On these failures the cache is closed, and no record or handle is made.
    PinnedPage header = PageNew(cache, 0);
    if (!header) {
      Fail(TreeErrorCode::kPageNew, TreeContext::kBuildHeader);
      (void)CacheClose(cache);
      return TreeHandle::kNone;
    }
    BuildHeader(header.Data(), record->header);
    if (PageRelease(header, true) != 1) {
      Fail(TreeErrorCode::kPageWrite, TreeContext::kWriteHeader);
      (void)CacheClose(cache);
      return TreeHandle::kNone;
    }
  }
  // The library's record list owns the record; the handle only points at it.
  record->open_count = 1;
  lib.records.push_back(std::move(record));
  return MakeHandle(lib.records.back().get(), compare);
}

// A name already open shares its record: the open count rises, and read_write is not consulted for
// it. The comparator is chosen per handle.
TreeHandle TreeOpen(const std::string& name, bool read_write, TreeCompare compare) {
  Begin(TreeFunction::kOpen, true);
  TreeLibrary& lib = Lib();
  if (!lib.initialised) {
    Fail(TreeErrorCode::kNotInitialised, TreeContext::kOpen);
    return TreeHandle::kNone;
  }
  if (FileRecord* record = FindRecord(name)) {
    ++record->open_count;
    return MakeHandle(record, compare);
  }
  CacheFile* cache = CacheOpen(name, read_write, lib.pool);
  if (cache == nullptr) {
    // The cache's page-size error is kept as the tree's kPageSize; every other open failure
    // becomes kOpenFailed.
    Fail(CacheLastError() == CacheError::kPageSize ? TreeErrorCode::kPageSize : TreeErrorCode::kOpenFailed,
         TreeContext::kOpen);
    return TreeHandle::kNone;
  }
  auto record = std::make_unique<FileRecord>();
  record->name = name;
  record->cache = cache;
  {
    PinnedPage header = PageGet(cache, 0);
    if (!header) {
      Fail(TreeErrorCode::kPageRead, TreeContext::kReadHeader);
      (void)CacheClose(cache);
      return TreeHandle::kNone;
    }
    const uint8_t* d = header.Data();
    // The check word is tested before any header field is trusted.
    if (TreeCheckWord(d) != static_cast<uint32_t>(Get32(d + 28))) {
      Fail(TreeErrorCode::kCheckWord, TreeContext::kReadHeader);
      // The pin on page 0 is dropped before the cache is closed.
      header = PinnedPage();
      (void)CacheClose(cache);
      return TreeHandle::kNone;
    }
    TreeHeader& h = record->header;
    h.page_size = Get32(d);
    h.root = Get32(d + 4);
    h.highest = Get32(d + 8);
    h.first_leaf = Get32(d + 12);
    h.last_leaf = Get32(d + 16);
    h.free_head = Get32(d + 20);
    h.height = Get32(d + 24);
    if (!HeaderSane(h, cache->page_size)) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kReadHeader, 0);
      header = PinnedPage();
      (void)CacheClose(cache);
      return TreeHandle::kNone;
    }
  }
  record->open_count = 1;
  lib.records.push_back(std::move(record));
  return MakeHandle(lib.records.back().get(), compare);
}

int TreeFlush(TreeHandle id) {
  Begin(TreeFunction::kFlush, true);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  return FlushRecord(handle->record);
}

// *data is both the data part of the sought entry and the output. The result is kTreeFound on an
// exact key and data match, kTreeNotFound with the position on the next entry above, or
// kTreeBeyondEnd past the last entry. The path taken is kept in last_find with the record's change
// count at that time.
int TreeFind(TreeHandle id, const uint8_t* key, int16_t key_length, uint8_t* data) {
  Begin(TreeFunction::kFind, false);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  if (key_length < 0) {
    Fail(TreeErrorCode::kBadKey, TreeContext::kFindDescend);
    return -1;
  }
  FileRecord* record = handle->record;
  const TreeHeader& h = record->header;
  if (h.root == 0) {
    handle->current = TreePosition{-3, -1, -1};
    return kTreeBeyondEnd;
  }
  const Record r{key, key_length, *data, 0};
  FoundPath& path = handle->last_find;
  path.valid = false;
  path.steps.clear();
  int32_t page = h.root;
  PinnedPage pinned;  // the page the descent is on; the entry is read from the leaf it ends on
  for (int32_t depth = 1;; ++depth) {
    // The previous pin is dropped before the next page is pinned, so the descent holds one page at
    // a time.
    pinned = PinnedPage();
    pinned = GetNode(record, page, TreeContext::kFindDescend);
    if (!pinned) return -1;
    const Node n{pinned.Data(), h.page_size};
    // Leaves must lie exactly at the header's height; a leaf found earlier, or an internal node at
    // that depth, is damage.
    if (n.IsLeaf() != (depth == h.height) || depth > h.height) {
      Fail(TreeErrorCode::kCorrupt, TreeContext::kFindDescend, page);
      return -1;
    }
    int32_t index;
    int result;
    SearchNode(handle->compare, r, n, &index, &result);
    if (!n.IsLeaf()) {
      // Follows the matching separator, or else the last one below the record, with -1 meaning the
      // leftmost child. With separators K and P, record M gives index 1 and result -1, so
      // Child(0). Record A gives the leftmost child, and record Z gives Child(1).
      const int32_t j = result == 0 ? index : index - 1;
      const int32_t child = j == -1 ? n.Leftmost() : n.Child(j);
      if (child == 0) {
        Fail(TreeErrorCode::kNoLeftmost, TreeContext::kFindDescend, page);
        return -1;
      }
      path.steps.push_back({page, j});
      page = child;
      continue;
    }
    path.leaf = page;
    path.leaf_index = index;
    path.leaf_result = result;
    // Result 1 means the record is above every entry on this leaf, so the next entry is the first
    // one of the following leaf.
    if (result == 1) {
      if (n.Next() == 0) {
        handle->current = TreePosition{-3, -1, -1};
        return kTreeBeyondEnd;
      }
      handle->current = TreePosition{1, n.Next(), 0};
    } else {
      handle->current = TreePosition{1, page, index};
    }
    break;
  }
  // Another page is pinned only when the position moved on to the next leaf.
  if (handle->current.page != page) {
    pinned = PinnedPage();
    pinned = GetNode(record, handle->current.page, TreeContext::kReadData);
    if (!pinned) return -1;
  }
  const Node n{pinned.Data(), h.page_size};
  const int32_t index = handle->current.index;
  // Rejects a position past the entries, such as index 0 on an empty next leaf.
  if (!n.IsLeaf() || index >= n.Entries()) {
    Fail(TreeErrorCode::kBadPosition, TreeContext::kReadData, handle->current.page);
    return -1;
  }
  const bool same_key = CompareKeys(handle->compare, key, key_length, n.Key(index), n.KeyLength(index)) == 0;
  const bool found = same_key && n.Data(index) == *data;
  path.valid = true;
  path.changes = record->changes;
  path.key.assign(key, key + key_length);
  path.data = r.data;
  *data = n.Data(index);
  return found ? kTreeFound : kTreeNotFound;
}

// Keys longer than INT16_MAX are searched by their first 32767 bytes only.
int TreeFind(TreeHandle handle, std::string_view key, uint8_t* data) {
  return TreeFind(handle, reinterpret_cast<const uint8_t*>(key.data()),
                  static_cast<int16_t>(std::min<size_t>(key.size(), INT16_MAX)), data);
}

int TreeInsert(TreeHandle id, const uint8_t* key, int16_t key_length, uint8_t data) {
  Begin(TreeFunction::kInsert, false);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  // With a page size of 512 and buffers of 1024, keys up to 480 bytes are accepted.
  const int32_t limit = std::min(Lib().buffer_size, handle->record->header.page_size) - 32;
  if (key_length < 0 || key_length > limit) {
    Fail(TreeErrorCode::kBadKey, TreeContext::kInsertNode);
    return -1;
  }
  return InsertEntry(handle, key, key_length, data);
}

// This overload refuses long keys rather than clipping them. It calls Begin itself because the
// other overload, which would call it, is never reached.
int TreeInsert(TreeHandle handle, std::string_view key, uint8_t data) {
  if (key.size() > INT16_MAX) {
    Begin(TreeFunction::kInsert, false);
    Fail(TreeErrorCode::kBadKey, TreeContext::kInsertNode);
    return -1;
  }
  return TreeInsert(handle, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int16_t>(key.size()), data);
}

int TreeDelete(TreeHandle id, const uint8_t* key, int16_t key_length, uint8_t data) {
  Begin(TreeFunction::kDelete, true);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  if (key_length < 0) {
    Fail(TreeErrorCode::kBadKey, TreeContext::kDeleteEntry);
    return -1;
  }
  return DeleteEntry(handle, key, key_length, data);
}

int TreeDelete(TreeHandle handle, std::string_view key, uint8_t data) {
  if (key.size() > INT16_MAX) {
    Begin(TreeFunction::kDelete, true);
    Fail(TreeErrorCode::kBadKey, TreeContext::kDeleteEntry);
    return -1;
  }
  return TreeDelete(handle, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int16_t>(key.size()), data);
}

// The saved position is adjusted by the same insert, delete and split updates as the current one.
int TreeSavePosition(TreeHandle id) {
  Begin(TreeFunction::kSavePosition, false);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  handle->saved = handle->current;
  return 1;
}

// A saved status of -1 is refused. Status 1 is checked against the page and re-reads the data. Any
// other status, such as beyond-end -3, is restored and returned without reading a page.
int TreeRestorePosition(TreeHandle id, uint8_t* data) {
  Begin(TreeFunction::kRestorePosition, false);
  Handle* handle = FindHandle(id);
  if (handle == nullptr) return -1;
  if (handle->saved.status == -1) {
    Fail(TreeErrorCode::kNoSavedPosition, TreeContext::kRestore);
    return -1;
  }
  handle->current = handle->saved;
  if (handle->current.status == 1) {
    PinnedPage pinned = GetNode(handle->record, handle->current.page, TreeContext::kReadData);
    if (!pinned) return -1;
    const Node n{pinned.Data(), handle->record->header.page_size};
    if (!n.IsLeaf() || handle->current.index < 0 || handle->current.index >= n.Entries()) {
      Fail(TreeErrorCode::kBadPosition, TreeContext::kReadData, handle->current.page);
      return -1;
    }
    *data = n.Data(handle->current.index);
  }
  return handle->current.status;
}

int TreeBufferCount() {
  Begin(TreeFunction::kBufferCount, false);
  return Lib().buffer_count;
}

int TreeBufferSize() {
  Begin(TreeFunction::kBufferSize, false);
  return Lib().buffer_size;
}

// Returns the number of buffers actually added. A partial add still counts the buffers gained but
// reports kNoMemory.
int TreeAddBuffers(int32_t count) {
  Begin(TreeFunction::kAddBuffers, false);
  TreeLibrary& lib = Lib();
  if (!lib.initialised) {
    Fail(TreeErrorCode::kNotInitialised, TreeContext::kBuffers);
    return 0;
  }
  if (count <= 0) return 0;
  const int added = PoolAddBuffers(lib.pool, count);
  lib.buffer_count += added;
  if (added < count) Fail(TreeErrorCode::kNoMemory, TreeContext::kBuffers);
  return added;
}

// At least four buffers always remain: with 6 buffers, asking for 5 removes at most 2.
int TreeRemoveBuffers(int32_t count) {
  Begin(TreeFunction::kRemoveBuffers, false);
  TreeLibrary& lib = Lib();
  if (!lib.initialised) {
    Fail(TreeErrorCode::kNotInitialised, TreeContext::kBuffers);
    return 0;
  }
  count = std::min(count, lib.buffer_count - 4);
  if (count <= 0) return 0;
  const int removed = PoolRemoveBuffers(lib.pool, count);
  lib.buffer_count -= removed;
  return removed;
}

// This lookup and the ones below bypass FindHandle and Begin, so they leave the last error alone.
// An unknown id yields a default position.
TreePosition TreeCurrentPosition(TreeHandle id) {
  for (auto& h : Lib().handles) {
    if (h->id == id) return h->current;
  }
  return {};
}

TreePosition TreeSavedPosition(TreeHandle id) {
  for (auto& h : Lib().handles) {
    if (h->id == id) return h->saved;
  }
  return {};
}

// Copies the record's in-memory header, which FlushRecord writes to page 0.
bool TreeGetHeader(TreeHandle id, TreeHeader* header) {
  for (auto& h : Lib().handles) {
    if (h->id == id && RecordKnown(h->record)) {
      *header = h->record->header;
      return true;
    }
  }
  return false;
}

std::string TreeFileName(TreeHandle id) {
  for (auto& h : Lib().handles) {
    if (h->id == id && RecordKnown(h->record)) return h->record->name;
  }
  return {};
}

// Reports 0 when the library is not initialised, without asking the pool.
int TreePinnedCount() { return Lib().initialised ? PinnedCount(Lib().pool) : 0; }

const PagePool* TreePool() { return Lib().initialised ? Lib().pool : nullptr; }

}  // namespace dictionary
