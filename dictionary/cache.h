// SPDX-License-Identifier: GPL-3.0-or-later
// Page cache: one pool of equal-sized page buffers shared by every open tree file, kept in
// least-recently-used order, with pin counts and write-back of changed pages. It knows
// nothing about what a page holds; the tree layer (treefile.h) gives pages their meaning.
//
// Pins are handles: PageGet and PageNew return a move-only PinnedPage, and dropping it
// unpins. A buffer is pinned exactly when it is off the LRU chain, so reuse takes the
// first buffer of the chain (the least recently used unpinned one) and never a pinned one.
//
// A cache file's states:
//
//        CacheOpen                 PageRelease(no write-now)
//   (none) ------> CLEAN ---------------------------------> CHANGED
//                   ^  |                                       |
//                   |  +-- CacheClose --> (none)               |
//                   +---- CacheFlush / eviction writes all ----+
//                                                              |
//                                  CacheClose (flushes first) -+--> (none)
//
//   (none)  -> CLEAN   [CacheOpen]
//   CLEAN   -> CHANGED [PageRelease without write-now]
//   CHANGED -> CLEAN   [CacheFlush, or eviction writing the last changed page]
//   CLEAN   -> (none)  [CacheClose]
//   CHANGED -> (none)  [CacheClose: flushes, then empties the file's buffers]
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/fileio.h"

namespace dictionary {

// The cache's own error code, set by every operation (the `buffer` field of TreeError).
enum class CacheError : int32_t {
  kNone = 0,
  kUnknownPool = 1,   // the pool is not on the pool list
  kNoMemory = 2,      // a buffer could not be allocated
  kNoBuffer = 3,      // every buffer is pinned
  kIo = 4,            // seek, read or write failed (or open, for CacheOpen)
  kPinned = 6,        // a page of the file being closed is still pinned
  kPageSize = 7,      // the file's page size exceeds the buffer size (or is not positive)
  kUnknownFile = 8,   // the cache file is not on the cache-file list
};
const char* ToText(CacheError error);

// The code set by the last cache operation.
CacheError CacheLastError();

struct CacheFile;

struct PageBuffer {
  PageBuffer* next = nullptr;       // LRU chain, toward the most recently used end; chain only
  PageBuffer* prev = nullptr;       // LRU chain, toward the least recently used end
  PageBuffer* hash_next = nullptr;  // next buffer in the same lookup bucket (holding a page)
  int32_t pins = 0;                 // number of live PinnedPage handles; >0 means off the chain
  CacheFile* owner = nullptr;       // file whose page this is; nullptr when empty
  int32_t page = -1;                // page number in owner; -1 when empty
  int32_t page_size = 0;            // owner's page size P: the meaningful bytes of data
  bool changed = false;             // data differs from the file and must be written back
  int32_t verified = -1;            // the layer above's note that it checked data as they are
                                    // now (the tree keeps the highest page number it checked
                                    // against); -1 once the data are read, made or changed
  std::unique_ptr<uint8_t[]> data;  // buffer-size bytes, owned
};

struct PagePool {
  PageBuffer* head = nullptr;   // least recently used unpinned buffer (reused first)
  PageBuffer* tail = nullptr;   // most recently used unpinned buffer
  int32_t buffer_size = 0;      // bytes per buffer: the largest page size the pool can hold
  std::vector<std::unique_ptr<PageBuffer>> buffers;  // every buffer, pinned or not; owned
  std::vector<PageBuffer*> buckets;  // lookup by (file, page); size a power of two
};

struct CacheFile {
  std::unique_ptr<FileIo> io;  // the open file, owned
  PagePool* pool = nullptr;    // pool the file's pages live in; not owned
  int32_t page_size = 0;       // P, read from the file's first four bytes
  bool read_only = false;      // writes are skipped (and count as successful)
  std::string name;            // file name as opened
  // For a writable file that reads back its own bytes (FileIo::ReadsBackOwnBytes): the
  // verified note of each page that left its buffer, given back when the page is read again
  // (-1: none). Empty and unused for any other file.
  bool keeps_notes = false;
  std::vector<int32_t> notes;
};

// A pinned page. Move-only; destroying it (or PageUnpin) gives the pin back. The data
// stays valid while the handle holds it.
class PinnedPage {
 public:
  PinnedPage() = default;
  PinnedPage(CacheFile* file, PageBuffer* buffer) : file_(file), buffer_(buffer) {}
  ~PinnedPage() {
    if (buffer_ != nullptr) Drop();
  }
  PinnedPage(PinnedPage&& other) noexcept : file_(other.file_), buffer_(other.buffer_) {
    other.file_ = nullptr;
    other.buffer_ = nullptr;
  }
  PinnedPage& operator=(PinnedPage&& other) noexcept {
    if (this != &other) {
      if (buffer_ != nullptr) Drop();
      file_ = other.file_;
      buffer_ = other.buffer_;
      other.file_ = nullptr;
      other.buffer_ = nullptr;
    }
    return *this;
  }
  PinnedPage(const PinnedPage&) = delete;
  PinnedPage& operator=(const PinnedPage&) = delete;

  explicit operator bool() const { return buffer_ != nullptr; }
  uint8_t* Data() const { return buffer_->data.get(); }
  int32_t Number() const { return buffer_->page; }
  CacheFile* File() const { return file_; }
  // Marks the page changed, so it is written back before its buffer is reused (and drops
  // the verified note).
  void MarkChanged() const {
    buffer_->changed = true;
    buffer_->verified = -1;
  }
  // Marks the page changed by an edit that keeps it as sound as the note says (the tree's
  // own edits, each of which leaves a node page well formed), so the note stays.
  void MarkEdited() const { buffer_->changed = true; }
  // Live pins on this buffer, this handle's included.
  int32_t Pins() const { return buffer_->pins; }
  // The layer above's note about the data (PageBuffer::verified), and setting it. The cache
  // resets it to -1 whenever it reads or makes the page and whenever the page is marked
  // changed (not edited) or released (PageRelease), so a note can only describe the data
  // as they are.
  int32_t Verified() const { return buffer_->verified; }
  void SetVerified(int32_t note) const { buffer_->verified = note; }

 private:
  friend int PageRelease(PinnedPage& page, bool write_now);
  friend int PageUnpin(PinnedPage& page);
  void Drop();
  CacheFile* file_ = nullptr;
  PageBuffer* buffer_ = nullptr;
};

// Makes a pool of count zero-filled buffers of buffer_size bytes. Returns the pool (owned
// by the process's pool list until PoolFree), or nullptr with kNoMemory, in which case
// nothing stays allocated.
[[nodiscard]] PagePool* PoolCreate(int32_t buffer_size, int32_t count);
// Adds count buffers at the reuse end; returns the number added (stops at kNoMemory).
[[nodiscard]] int PoolAddBuffers(PagePool* pool, int32_t count);
// Removes up to count unpinned buffers (writing changed pages first); returns the number
// removed.
[[nodiscard]] int PoolRemoveBuffers(PagePool* pool, int32_t count);
// Writes every changed buffer and frees the pool; 1, or -1 (kIo) when a write failed.
// Everything is freed either way.
[[nodiscard]] int PoolFree(PagePool* pool);
// Number of buffers in the pool, and of those pinned.
int PoolBufferCount(const PagePool* pool);
int PinnedCount(const PagePool* pool);

// Opens name for reading and writing (read_write true) or reading only, and reads its page
// size from the first four bytes. Returns the cache file (owned by the cache-file list until
// CacheClose), or nullptr with kIo (open or read failed) or kPageSize.
[[nodiscard]] CacheFile* CacheOpen(const std::string& name, bool read_write, PagePool* pool);
// Flushes, empties the file's buffers and closes it. 1; -1 when the flush failed (kIo) or a
// page was still pinned (kPinned). The cache file is gone either way.
[[nodiscard]] int CacheClose(CacheFile* file);
// Writes every changed page of the file. 1, or -1 (kIo) when a write failed.
[[nodiscard]] int CacheFlush(CacheFile* file);

// Pins page number of the file, reading it when it is not cached. Empty on failure:
// kNoBuffer (every buffer pinned) or kIo (seek or read failed, page past the end).
[[nodiscard]] PinnedPage PageGet(CacheFile* file, int32_t number);
// Pins a zero-filled buffer for a page that does not yet exist in the file; never reads.
// Empty on failure (kNoBuffer).
[[nodiscard]] PinnedPage PageNew(CacheFile* file, int32_t number);
// Unpins the page; with write_now, writes it at once, else marks it changed. 1, or -1 (kIo)
// when the write failed (the page then stays changed). The handle is empty afterwards.
[[nodiscard]] int PageRelease(PinnedPage& page, bool write_now);
// Unpins the page without marking it changed. 1. The handle is empty afterwards.
int PageUnpin(PinnedPage& page);

// Checks the pool's own invariants and returns one line per fault found (empty: sound):
// pinned buffers are off the chain and unpinned ones on it, chain links are mutual, head and
// tail end the chain, the chain and pinned counts add up to the buffer count, and every
// buffer holding a page is found by lookup.
std::vector<std::string> CheckPool(const PagePool* pool);

}  // namespace dictionary
