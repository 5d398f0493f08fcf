// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary tree file: a B+-tree of entries (a variable-length key and one data byte)
// in fixed-size pages, reached only through the page cache (cache.h). This header holds
// the file format, its invariants, and the library's operations. Insertion and splitting
// live in insert.cpp, the checker in check.cpp.
//
// FORMAT DETAILS
//
// All integers are little-endian. The file is a sequence of pages of P bytes; page n starts
// at byte n * P. P is fixed at creation (default 512, at least 48) and is the file's first
// four bytes. Page 0 is the header page; every other page is a node page or a free page.
//
// Header page (page 0):
//   OFFSET  WIDTH  FIELD
//        0  int32  P, the page size
//        4  int32  root page number; 0 when the tree is empty
//        8  int32  highest page number allocated so far (the file holds this many pages
//                  after the header)
//       12  int32  first leaf page (leftmost leaf)
//       16  int32  last leaf page (rightmost leaf)
//       20  int32  head of the free-page list; 0 when empty
//       24  int32  height of the tree in levels (1: the root is a leaf; 0: empty)
//       28  uint32 check word: exclusive-or of the fourteen 16-bit little-endian words at
//                  offsets 0-27, zero-extended
//       32  P-32   zero
// A new file's header holds P and zeros in every other field, with its check word.
//
// Node page:
//   OFFSET  WIDTH  FIELD
//        0  int32  leaf: -1. Internal node: page number of the leftmost child
//        4  int32  previous page on the same level (0: none)
//        8  int32  next page on the same level (0: none)
//       12  int32  number of entries; -1 in an internal node that has not yet received
//                  its leftmost child (only ever seen while a split is under way)
//       16  int32  key-area start: offset of the lowest key byte; P when the area is empty
//
//   +--------+--------+--------+-----+---------------+------------+-------+----------+
//   | header | slot 0 | slot 1 | ... | free space    | key 0      | key 1 | ... key n |
//   +--------+--------+--------+-----+---------------+------------+-------+----------+
//   0        20       20+s    ...   slots grow up ->  <- keys grow down (key n ends at P)
//
// Leaf slot (s = 8), slot i at 20 + 8i:
//   OFFSET  WIDTH  FIELD
//        0  int32  offset of the key bytes from the start of the page
//        4  int16  key length in bytes
//        6  uint8  data byte
//        7  1      zero
// Internal slot (s = 12), slot i at 20 + 12i: the same eight bytes, then
//        8  int32  child page number
//
// Key area: key bytes without terminator, in entry order; entry 0's key lies lowest (at the
// key-area start) and the last entry's key ends at P. Neighbouring entries whose keys are
// the same bytes share one copy: their slots hold the same offset (keys that only compare
// equal, differing in the case of a letter, keep a copy each). A page is full when
// 20 + slots * s + (distinct key bytes) would exceed P.
//
// Free page: 0 at offset 0, the next free page (0 at the end of the list) at offset 4.
//
// Entry order: by key under the file's comparison function, then by data byte as an
// unsigned number. The default comparison (TreeCompareKeys): an empty key is below any other;
// otherwise the common prefix decides, ignoring the case of ASCII letters; then the shorter
// key is less; keys of equal length that agree are equal.
//
// INVARIANTS (cited by the checker's findings and by the tests)
//  (1) The header's check word matches its first 28 bytes; P >= 48.
//  (2) Every page from 1 to the highest page is reachable exactly once: from the root
//      through child links, or from the free-list head through next-free links.
//  (3) Every leaf lies at depth `height` (the root at depth 1); internal nodes above.
//  (4) Within a node, slots and key bytes fit: 20 + count * s <= key-area start <= P, and
//      every key lies inside the key area.
//  (5) The key area is packed in entry order: entry 0's key starts at the key-area start,
//      each next key starts where the previous ends or shares its offset, the last ends
//      at P. Only neighbouring keys of the same bytes share (files written before keys
//      were shared by bytes may also share keys that merely compare equal); keys of the
//      same bytes need not share (a deletion between them leaves two copies).
//  (6) Entries strictly ascend (key, data byte) within a node and along the leaf chain.
//  (7) Every entry below an internal entry's child is >= that entry, and below the next
//      entry's child is below the next entry; an internal entry equals the first entry of
//      the leftmost leaf below its child.
//  (8) Each level is chained through prev/next: the first page has prev 0, the last next
//      0, and the links agree; the leaf chain runs from the header's first leaf to its last.
//  (9) Only the root may be an empty leaf, and only in a one-level tree; no internal node
//      has count -1 or leftmost child 0.
//  (10) The slot padding byte is zero.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/cache.h"

namespace dictionary {

// Key comparison: negative, zero or positive as a is below, equal to or above b.
using TreeCompare = int (*)(const uint8_t* a, int32_t a_length, const uint8_t* b, int32_t b_length);

// The default comparison (see Entry order above).
int TreeCompareKeys(const uint8_t* a, int32_t a_length, const uint8_t* b, int32_t b_length);

enum class TreeErrorCode : int32_t {
  kNone = 0,
  kCreateFailed = 1,      // the file could not be created
  kOpenFailed = 2,        // the file could not be opened
  kNotInitialised = 3,    // library not initialised
  kInitialised = 4,       // already initialised; or changed pages not written at shutdown
  kNoMemory = 5,
  kPageRead = 6,          // a page could not be read into the cache
  kPageNew = 7,           // a fresh page could not be had from the cache
  kPageWrite = 8,         // a page could not be written or marked changed
  kPageRelease = 9,       // a page could not be released
  kFlushFailed = 10,      // flushing the file's pages failed
  kCloseFailed = 11,      // closing the cache file failed
  kCheckWord = 12,        // header check word mismatch
  kPageSize = 13,         // page size larger than the buffer size
  kUnknownRecord = 14,    // unknown file record
  kUnknownHandle = 15,    // unknown handle
  kBadPosition = 16,      // position index outside the page's entries
  kBadKey = 17,           // key length negative or above P - 32
  kDuplicate = 18,        // the entry (key and data byte) is already in the tree
  kNoLeftmost = 20,       // an internal node has leftmost child 0
  kNoSavedPosition = 22,  // restore without a saved position
  kCorrupt = 30,          // a page's contents contradict the format; `page` names it
};
const char* ToText(TreeErrorCode code);

enum class TreeFunction : int32_t {
  kNone = 0,
  kInit = 1,
  kShutdown = 2,
  kClose = 3,
  kCreate = 4,
  kFlush = 5,
  kOpen = 6,
  kInsert = 14,
  kDelete = 16,
  kFind = 18,
  kSavePosition = 19,
  kRestorePosition = 20,
  kBufferCount = 21,
  kBufferSize = 22,
  kAddBuffers = 23,
  kRemoveBuffers = 24,
};

// The step at which an operation failed.
enum class TreeContext : int32_t {
  kNone = 0,
  kCreate = 1,
  kOpen = 2,
  kShutdown = 3,
  kBuffers = 4,          // init, adding or removing buffers
  kFreePool = 5,         // freeing the pool at shutdown
  kAllocRecord = 6,
  kReadHeader = 7,
  kWriteHeader = 8,
  kBuildHeader = 9,      // building the header page; create's size check
  kCheckHandle = 10,
  kAllocHandle = 11,
  kFreeHandle = 12,
  kReadData = 13,        // reading the data byte at the position
  kCloseCache = 18,
  kCompareAtPosition = 19,
  kFindDescend = 20,
  kInsertNode = 21,
  kInsertEmpty = 22,
  kAllocPage = 23,
  kReadLeftmost = 24,
  kMoveRight = 28,
  kMoveLeft = 29,
  kChooseChild = 30,
  kLeftmostLeaf = 31,
  kSetNext = 32,
  kSetPrev = 33,
  kMoveToNewPage = 34,
  kLeftmostToEntry = 36,
  kAddRoot = 38,
  kReadNext = 39,
  kReadCount = 41,
  kRefresh = 42,
  kFlushCache = 49,
  kRestore = 50,
  kDeleteEntry = 51,      // removing the entry from its leaf
  kFreePage = 52,         // giving a page to the free list
  kUnlink = 53,           // taking a page out of its level's chain
};

// The error report: one per process, set by every operation (see each operation).
struct TreeError {
  TreeErrorCode errorcode = TreeErrorCode::kNone;  // what went wrong
  TreeFunction function = TreeFunction::kNone;     // the operation the caller invoked
  TreeContext context = TreeContext::kNone;        // the step that failed
  CacheError buffer = CacheError::kNone;           // the cache's own code at the failure
  int32_t page = 0;                                // the page of a kCorrupt report; else 0
};
const TreeError& TreeLastError();

// A handle from TreeCreate or TreeOpen; kNone stands for "no handle".
enum class TreeHandle : int32_t { kNone = 0 };

// Results of TreeFind (and position statuses).
inline constexpr int kTreeFound = 2;
inline constexpr int kTreeNotFound = 3;
inline constexpr int kTreeBeyondEnd = -3;

// All operations: single thread per process. 1 on success and -1 on failure unless said
// otherwise; a failure leaves errorcode, function and context in TreeLastError(). The
// operations marked * clear errorcode and context on entry.

// Makes the page pool: buffers (0 -> 5; below 4 -> 4) of buffer_size bytes (0 or below 32
// -> 512). -1: kInitialised (already initialised) or kNoMemory.
[[nodiscard]] int TreeInit(int32_t buffers, int32_t buffer_size);
// * Closes every open handle, writes back and frees the pool. -1: kNotInitialised, the
// first close failure, or kInitialised (changed pages could not be written, context 5).
[[nodiscard]] int TreeShutdown();
// * Flushes and frees the handle; the last close of a file closes it. -1: kUnknownHandle,
// kUnknownRecord, kFlushFailed, kPageWrite (header), kCloseFailed.
[[nodiscard]] int TreeClose(TreeHandle handle);
// * Creates (truncates) name as an empty tree with page size page_size (0 -> 512; below
// 48 -> 48) and opens it read-write. compare nullptr: TreeCompareKeys. Returns the handle,
// or kNone: kPageSize (above the buffer size, always when uninitialised), kCreateFailed
// (also when the name is open through another handle), kOpenFailed, kPageNew, kPageWrite.
[[nodiscard]] TreeHandle TreeCreate(const std::string& name, TreeCompare compare, int32_t page_size);
// * Writes back the file's changed pages, then the header page. -1: kFlushFailed,
// kPageWrite.
[[nodiscard]] int TreeFlush(TreeHandle handle);
// * Opens an existing tree file, read-write or read-only; a name already open shares its
// record. Returns the handle, or kNone: kNotInitialised, kPageSize, kOpenFailed, kPageRead,
// kCheckWord, kCorrupt (header fields out of range).
[[nodiscard]] TreeHandle TreeOpen(const std::string& name, bool read_write, TreeCompare compare);
// Inserts (key, data). 1, or -1: kDuplicate, kBadKey, kCorrupt, page errors.
[[nodiscard]] int TreeInsert(TreeHandle handle, const uint8_t* key, int16_t key_length, uint8_t data);
[[nodiscard]] int TreeInsert(TreeHandle handle, std::string_view key, uint8_t data);
// Deletes (key, data): 1; kTreeNotFound (3) when the tree holds no such entry; -1: kBadKey,
// kCorrupt, page errors. A leaf that empties goes to the free list (unless it is the only
// leaf, which stays as an empty root), and so does a parent left without children; the root
// gives way to its only child. Positions on the deleted entry move to the entry after it.
// The file is changed in place: callers that must survive a crash work on a copy.
[[nodiscard]] int TreeDelete(TreeHandle handle, const uint8_t* key, int16_t key_length, uint8_t data);
[[nodiscard]] int TreeDelete(TreeHandle handle, std::string_view key, uint8_t data);
// Positions the handle on the first entry at or after (key, *data) and writes that entry's
// data byte to *data. kTreeFound (2) when its key equals key and its data byte the given
// one, kTreeNotFound (3) otherwise, kTreeBeyondEnd (-3) when there is no such entry, -1 on
// failure.
[[nodiscard]] int TreeFind(TreeHandle handle, const uint8_t* key, int16_t key_length, uint8_t* data);
[[nodiscard]] int TreeFind(TreeHandle handle, std::string_view key, uint8_t* data);
// Copies the current position into the saved position.
[[nodiscard]] int TreeSavePosition(TreeHandle handle);
// Makes the saved position current and returns its status (1 positioned, -2 never
// positioned, -3 beyond the end); with status 1 also writes the entry's data byte to *data.
// -1: kNoSavedPosition, kBadPosition, kPageRead.
[[nodiscard]] int TreeRestorePosition(TreeHandle handle, uint8_t* data);
int TreeBufferCount();
int TreeBufferSize();
// Returns the number of buffers added (fewer when memory runs out).
int TreeAddBuffers(int32_t count);
// Returns the number of buffers removed; never leaves fewer than 4.
int TreeRemoveBuffers(int32_t count);

// Beyond the design's operations, for tests, tools and the checker:

// A handle's position: status 1 on (page, index); -2 never positioned; -3 beyond the end.
struct TreePosition {
  int32_t status = -2;
  int32_t page = -1;
  int32_t index = -1;
};
TreePosition TreeCurrentPosition(TreeHandle handle);
TreePosition TreeSavedPosition(TreeHandle handle);

// The header fields as the file record holds them (ahead of the file until a flush).
struct TreeHeader {
  int32_t page_size = 0;
  int32_t root = 0;
  int32_t highest = 0;
  int32_t first_leaf = 0;
  int32_t last_leaf = 0;
  int32_t free_head = 0;
  int32_t height = 0;
};
// False when the handle is unknown.
bool TreeGetHeader(TreeHandle handle, TreeHeader* header);
// The file name behind a handle (empty when unknown).
std::string TreeFileName(TreeHandle handle);
// Buffers of the library's pool that are pinned right now (0 when uninitialised).
int TreePinnedCount();
// The library's pool (nullptr when uninitialised), for CheckPool.
const PagePool* TreePool();

// The check word of a header page: exclusive-or of the 16-bit words at offsets 0-27.
uint32_t TreeCheckWord(const uint8_t* header);

// Checker (check.cpp). Reads the file as it is on disk and returns one line per broken
// invariant, "page N: ... (k)" with k the invariant's number; at most max_findings lines.
// Never aborts; an unreadable file is a finding.
std::vector<std::string> CheckTreeFile(const std::string& name, TreeCompare compare = nullptr,
                                       size_t max_findings = 50);
std::vector<std::string> CheckTreeBytes(std::string_view bytes, TreeCompare compare = nullptr,
                                        size_t max_findings = 50);
// Flushes the handle's file (TreeFlush) and checks it. A failed flush is a finding.
std::vector<std::string> CheckTree(TreeHandle handle, size_t max_findings = 50);

// Reading every entry in order (scan.cpp), without the library: for loaders that want the
// whole file at once. The callback sees each (key, data byte) in entry order; a scan that
// finds damage stops there, after the entries before it. Any thread (no shared state).
enum class TreeScanError {
  kNone = 0,
  kUnreadable,  // the file cannot be opened or read
  kDamaged,     // not a tree file, or its header or leaf chain contradicts the format
};
using TreeEntryFn = std::function<void(std::string_view key, uint8_t data)>;
// Reads the whole file at name into *out (one read of its size for a regular file). False
// when it cannot be opened or read (*out unchanged).
[[nodiscard]] bool ReadWholeFile(const std::string& name, std::string* out);
[[nodiscard]] TreeScanError ScanTreeFile(const std::string& name, const TreeEntryFn& entry);
[[nodiscard]] TreeScanError ScanTreeBytes(std::string_view bytes, const TreeEntryFn& entry);

}  // namespace dictionary

namespace dictionary {
// One line per page (links, entries as key/data->child), for debugging and tools.
std::string DumpTreeBytes(std::string_view bytes);
}  // namespace dictionary
