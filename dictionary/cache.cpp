// SPDX-License-Identifier: GPL-3.0-or-later
// Page cache: pool, LRU chain of unpinned buffers, lookup buckets, read and write-back.
// The pool and cache-file lists are process-wide; the cache is used from one thread.
#include "dictionary/cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace dictionary {
namespace {

// A pool or cache file pointer is accepted by the page calls only while it is on one of these
// lists, so one that was freed or closed is refused by a pointer comparison.
struct CacheGlobal {
  std::vector<std::unique_ptr<PagePool>> pools;  // every live pool, owned
  std::vector<std::unique_ptr<CacheFile>> files;  // every open cache file, owned
  CacheError error = CacheError::kNone;           // set by every operation
  // The pool and the file last found on their lists (forgotten when one leaves its list):
  // the page calls check their file and pool on every use, and mostly meet the same ones.
  const PagePool* known_pool = nullptr;
  // PoolFree and CacheClose clear these before erasing the entry, so the fast path never accepts a
  // pointer that has left its list.
  const CacheFile* known_file = nullptr;
};

// Constant-initialised (no guard on every use, which the page calls would pay).
CacheGlobal g_global;

CacheGlobal& Global() { return g_global; }

void SetError(CacheError error) { Global().error = error; }

// The list lookups behind PoolKnown and FileKnown, which note what they find.
[[gnu::noinline]] bool PoolListed(const PagePool* pool) {
  CacheGlobal& g = Global();
  // A linear scan over the owned pointers; a hit becomes the fast-path entry for the next check.
  const bool known = std::any_of(g.pools.begin(), g.pools.end(), [&](const auto& p) { return p.get() == pool; });
  if (known) g.known_pool = pool;
  return known;
}

[[gnu::noinline]] bool FileListed(const CacheFile* file) {
  CacheGlobal& g = Global();
  const bool known = std::any_of(g.files.begin(), g.files.end(), [&](const auto& f) { return f.get() == file; });
  if (known) g.known_file = file;
  return known;
}

inline bool PoolKnown(const PagePool* pool) {
  // Null is never known; the remembered pointer answers most checks without the scan.
  return pool != nullptr && (pool == Global().known_pool || PoolListed(pool));
}

inline bool FileKnown(const CacheFile* file) {
  return file != nullptr && (file == Global().known_file || FileListed(file));
}

// Checks a cache file and its pool and sets kUnknownFile or kUnknownPool when one is not
// on its list; sets kNone otherwise.
bool FileUsable(const CacheFile* file) {
  // The file is checked first because file->pool is read only once the file is known to be open.
  if (!FileKnown(file)) {
    SetError(CacheError::kUnknownFile);
    return false;
  }
  if (!PoolKnown(file->pool)) {
    SetError(CacheError::kUnknownPool);
    return false;
  }
  SetError(CacheError::kNone);
  return true;
}

size_t Bucket(const PagePool* pool, const CacheFile* file, int32_t page) {
  // The file address and the page number are mixed, then masked; masking needs a power-of-two
  // bucket count, which Rehash keeps, so 64 buckets keep the low 6 bits.
  const size_t h = std::hash<const void*>()(file) * 31u + static_cast<uint32_t>(page) * 2654435761u;
  return h & (pool->buckets.size() - 1);
}

void HashInsert(PagePool* pool, PageBuffer* b) {
  // Pushes onto the front of its bucket, updating the bucket head through the reference.
  PageBuffer*& head = pool->buckets[Bucket(pool, b->owner, b->page)];
  b->hash_next = head;
  head = b;
}

void HashRemove(PagePool* pool, PageBuffer* b) {
  // A buffer without an owner is in no bucket.
  if (b->owner == nullptr) return;
  PageBuffer** link = &pool->buckets[Bucket(pool, b->owner, b->page)];
  while (*link != nullptr && *link != b) link = &(*link)->hash_next;
  if (*link == b) *link = b->hash_next;
  b->hash_next = nullptr;
}

PageBuffer* HashFind(PagePool* pool, const CacheFile* file, int32_t page) {
  for (PageBuffer* b = pool->buckets[Bucket(pool, file, page)]; b != nullptr; b = b->hash_next) {
    if (b->owner == file && b->page == page) return b;
  }
  return nullptr;
}

void Rehash(PagePool* pool) {
  // The bucket count is the smallest power of two that is at least 16 and at least twice the
  // buffer count: 20 buffers give 16, 32, then 64.
  size_t size = 16;
  while (size < pool->buffers.size() * 2) size *= 2;
  pool->buckets.assign(size, nullptr);
  // Every occupied buffer is inserted again because its bucket depends on the new size.
  for (auto& b : pool->buffers) {
    b->hash_next = nullptr;
    if (b->owner != nullptr) HashInsert(pool, b.get());
  }
}

void Unlink(PagePool* pool, PageBuffer* b) {
  (b->prev ? b->prev->next : pool->head) = b->next;
  (b->next ? b->next->prev : pool->tail) = b->prev;
  b->next = b->prev = nullptr;
}

void LinkTail(PagePool* pool, PageBuffer* b) {
  b->next = nullptr;
  // The tail end is the most recently used position.
  b->prev = pool->tail;
  (pool->tail ? pool->tail->next : pool->head) = b;
  pool->tail = b;
}

void LinkHead(PagePool* pool, PageBuffer* b) {
  b->prev = nullptr;
  // New buffers enter at the head, so they are chosen before any buffer that holds a page.
  b->next = pool->head;
  (pool->head ? pool->head->prev : pool->tail) = b;
  pool->head = b;
}

void Pin(PagePool* pool, PageBuffer* b) {
  // Only the first pin takes the buffer off the chain, so pinned buffers are never chosen for
  // reuse.
  if (b->pins++ == 0) Unlink(pool, b);
}

void Unpin(PagePool* pool, PageBuffer* b) {
  // Unpinning a buffer with no pins does nothing; the last unpin puts it at the tail as the most
  // recent.
  if (b->pins > 0 && --b->pins == 0) LinkTail(pool, b);
}

// Forgets the buffer's page (it stays where it is in the chain).
void Empty(PagePool* pool, PageBuffer* b) {
  // Removal from the lookup comes first because HashRemove finds the bucket from the owner and
  // page.
  HashRemove(pool, b);
  b->owner = nullptr;
  b->page = -1;
  b->page_size = 0;
  b->changed = false;
  b->verified = -1;
}

void Assign(PagePool* pool, PageBuffer* b, CacheFile* file, int32_t page) {
  b->owner = file;
  b->page = page;
  b->page_size = file->page_size;
  b->changed = false;
  b->verified = -1;
  // Hashed only after owner and page are set, since they pick the bucket.
  HashInsert(pool, b);
}

// Writes the buffer's page to its file and clears the changed flag; false on failure (the
// flag then stays set). Read-only files skip the write.
bool WritePage(PageBuffer* b) {
  CacheFile* file = b->owner;
  if (!file->read_only) {
    // The page's offset is computed in 64 bits: page 3 of a 1024-byte file starts at 3072; page 0
    // starts at offset 0, where the page-size header lives.
    const int64_t at = static_cast<int64_t>(b->page) * file->page_size;
    if (file->io->Seek(at) != at) return false;
    if (file->io->Write(b->data.get(), file->page_size) != file->page_size) return false;
  }
  // A read-only file's buffer is marked unchanged without any write, so its altered bytes only
  // ever live in memory.
  b->changed = false;
  return true;
}

// Chooses the least recently used unpinned buffer, writing its page first when changed (a
// failed write sets kIo and moves on), and empties it. nullptr with kNoBuffer at the end.
// Keeps the verified note of a page whose buffer is about to be reused, when its file
// gives its own bytes back (the page's bytes in the file are then the buffer's).
void KeepNote(PageBuffer* b) {
  CacheFile* file = b->owner;
  // Only an unchanged page of a file that keeps notes is noted; PageGet copies the note back when
  // the page is read again.
  if (file == nullptr || !file->keeps_notes || b->page < 0 || b->changed) return;
  const auto page = static_cast<size_t>(b->page);
  try {
    // The notes grow to at least double their size, with new slots at -1: page 5 with no notes
    // gives 6 slots, then page 6 gives 12.
    if (page >= file->notes.size()) file->notes.resize(std::max(page + 1, 2 * file->notes.size()), -1);
  } catch (const std::bad_alloc&) {
    // Without room for the notes, pages are checked again when they are read.
    file->keeps_notes = false;
    file->notes.clear();
    return;
  }
  file->notes[page] = b->verified;
}

PageBuffer* ChooseBuffer(PagePool* pool) {
  // Searches from the head, so the least recently used unpinned buffer is taken first; pinned
  // buffers are off the chain and never seen.
  for (PageBuffer* b = pool->head; b != nullptr; b = b->next) {
    // A buffer whose write fails keeps its page and changed flag, and kIo stays set even when a
    // later buffer is returned.
    if (b->changed && !WritePage(b)) {
      SetError(CacheError::kIo);
      continue;
    }
    // The note is saved before Empty resets the buffer's verified value.
    KeepNote(b);
    Empty(pool, b);
    return b;
  }
  SetError(CacheError::kNoBuffer);
  return nullptr;
}

std::unique_ptr<PageBuffer> NewBuffer(int32_t buffer_size) {
  auto b = std::unique_ptr<PageBuffer>(new (std::nothrow) PageBuffer);
  if (!b) return nullptr;
  // The trailing () zero-fills the bytes; both allocations are nothrow, so a failure returns null
  // instead of throwing.
  b->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(buffer_size)]());
  if (!b->data) return nullptr;
  return b;
}

}  // namespace

const char* ToText(CacheError error) {
  switch (error) {
    case CacheError::kNone: return "no error";
    case CacheError::kUnknownPool: return "unknown page pool";
    case CacheError::kNoMemory: return "out of memory";
    case CacheError::kNoBuffer: return "every page buffer is pinned";
    case CacheError::kIo: return "seek, read or write failed";
    case CacheError::kPinned: return "a page of the file being closed is still pinned";
    case CacheError::kPageSize: return "the file's page size exceeds the buffer size";
    case CacheError::kUnknownFile: return "unknown cache file";
  }
  // Reached only by a value outside the enumerators.
  return "unknown cache error";
}

CacheError CacheLastError() { return Global().error; }

void PinnedPage::Drop() {
  if (buffer_ == nullptr) return;
  // A handle outliving its file's close or its pool's free only forgets its pin.
  if (FileKnown(file_) && PoolKnown(file_->pool) && buffer_->owner == file_) {
    Unpin(file_->pool, buffer_);
  }
  file_ = nullptr;
  buffer_ = nullptr;
}

PagePool* PoolCreate(int32_t buffer_size, int32_t count) {
  SetError(CacheError::kNone);
  auto pool = std::unique_ptr<PagePool>(new (std::nothrow) PagePool);
  // A non-positive buffer size is reported as kNoMemory; on every failure the partly built pool is
  // destroyed by its unique_ptr and never listed.
  if (!pool || buffer_size <= 0) {
    SetError(CacheError::kNoMemory);
    return nullptr;
  }
  pool->buffer_size = buffer_size;
  for (int32_t i = 0; i < count; ++i) {
    auto b = NewBuffer(buffer_size);
    if (!b) {
      SetError(CacheError::kNoMemory);
      return nullptr;
    }
    LinkHead(pool.get(), b.get());
    pool->buffers.push_back(std::move(b));
  }
  // A count of 0 leaves a pool with no buffers and 16 buckets.
  Rehash(pool.get());
  Global().pools.push_back(std::move(pool));
  return Global().pools.back().get();
}

int PoolAddBuffers(PagePool* pool, int32_t count) {
  if (!PoolKnown(pool)) {
    SetError(CacheError::kUnknownPool);
    return 0;
  }
  SetError(CacheError::kNone);
  int added = 0;
  // Returns how many were added; buffers made before an allocation failure stay in the pool, with
  // kNoMemory set.
  for (; added < count; ++added) {
    auto b = NewBuffer(pool->buffer_size);
    if (!b) {
      SetError(CacheError::kNoMemory);
      break;
    }
    LinkHead(pool, b.get());
    pool->buffers.push_back(std::move(b));
  }
  Rehash(pool);
  return added;
}

int PoolRemoveBuffers(PagePool* pool, int32_t count) {
  if (!PoolKnown(pool)) {
    SetError(CacheError::kUnknownPool);
    return 0;
  }
  SetError(CacheError::kNone);
  int removed = 0;
  for (; removed < count; ++removed) {
    // ChooseBuffer writes back and empties each buffer taken, so only unpinned buffers go, least
    // recent first; the loop ends early with kNoBuffer when none is left.
    PageBuffer* b = ChooseBuffer(pool);
    if (b == nullptr) break;
    Unlink(pool, b);
    auto& all = pool->buffers;
    // Erasing the owning pointer destroys the buffer after it is unlinked from the chain.
    all.erase(std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == b; }));
  }
  return removed;
}

int PoolFree(PagePool* pool) {
  if (!PoolKnown(pool)) {
    SetError(CacheError::kUnknownPool);
    return -1;
  }
  SetError(CacheError::kNone);
  int result = 1;
  for (auto& b : pool->buffers) {
    // Changed pages of files still open are written; a failure does not stop the loop but makes
    // the result -1 with kIo, and the pool is removed either way.
    if (b->changed && b->owner != nullptr && FileKnown(b->owner) && !WritePage(b.get())) {
      SetError(CacheError::kIo);
      result = -1;
    }
  }
  Global().known_pool = nullptr;
  auto& pools = Global().pools;
  pools.erase(std::find_if(pools.begin(), pools.end(), [&](const auto& p) { return p.get() == pool; }));
  return result;
}

int PoolBufferCount(const PagePool* pool) {
  // An unknown pool gives 0 and leaves the last error as it was.
  return PoolKnown(pool) ? static_cast<int>(pool->buffers.size()) : 0;
}

int PinnedCount(const PagePool* pool) {
  if (!PoolKnown(pool)) return 0;
  return static_cast<int>(std::count_if(pool->buffers.begin(), pool->buffers.end(),
                                        [](const auto& b) { return b->pins > 0; }));
}

CacheFile* CacheOpen(const std::string& name, bool read_write, PagePool* pool) {
  if (!PoolKnown(pool)) {
    SetError(CacheError::kUnknownPool);
    return nullptr;
  }
  SetError(CacheError::kNone);
  auto file = std::make_unique<CacheFile>();
  file->io = FileOpen(name, read_write ? FileMode::kReadWrite : FileMode::kReadOnly);
  if (!file->io) {
    SetError(CacheError::kIo);
    return nullptr;
  }
  uint8_t size[4];
  // The first 4 bytes of the file give its page size.
  if (file->io->Seek(0) != 0 || file->io->Read(size, 4) != 4) {
    SetError(CacheError::kIo);
    (void)file->io->Close();
    return nullptr;
  }
  // Read little-endian: bytes 00 04 00 00 give 1024.
  const int32_t page_size = static_cast<int32_t>(static_cast<uint32_t>(size[0]) | (size[1] << 8) |
                                                 (size[2] << 16) | (static_cast<uint32_t>(size[3]) << 24));
  // The page size must be positive, which also refuses a set top bit, and must fit in one pool
  // buffer.
  if (page_size <= 0 || page_size > pool->buffer_size) {
    SetError(CacheError::kPageSize);
    (void)file->io->Close();
    return nullptr;
  }
  file->page_size = page_size;
  file->pool = pool;
  file->read_only = !read_write;
  file->name = name;
  // Notes are kept only for read-write files whose I/O object reports that it reads back its own
  // bytes.
  file->keeps_notes = read_write && file->io->ReadsBackOwnBytes();
  // The file is listed only after every check has passed; on an earlier return its unique_ptr
  // destroys it.
  Global().files.push_back(std::move(file));
  return Global().files.back().get();
}

int CacheFlush(CacheFile* file) {
  if (!FileUsable(file)) return -1;
  int result = 1;
  for (auto& b : file->pool->buffers) {
    // Every changed page of the file is tried even after one fails.
    if (b->owner == file && b->changed && !WritePage(b.get())) {
      SetError(CacheError::kIo);
      result = -1;
    }
  }
  return result;
}

int CacheClose(CacheFile* file) {
  if (!FileUsable(file)) return -1;
  PagePool* pool = file->pool;
  // Changed pages are written before the buffers are emptied below.
  int result = CacheFlush(file);
  const CacheError flush_error = CacheLastError();
  for (auto& b : pool->buffers) {
    if (b->owner != file) continue;
    // A pinned page is reported only when nothing failed before it, so an earlier error is not
    // replaced by kPinned.
    if (b->pins > 0 && result == 1) {
      SetError(CacheError::kPinned);
      result = -1;
    }
    if (b->pins > 0) {
      // The pin's handle forgets it (PinnedPage::Drop checks the owner).
      b->pins = 0;
      LinkTail(pool, b.get());
    }
    // Each buffer of the file is emptied, which also clears its changed flag.
    Empty(pool, b.get());
  }
  // A failed close counts only when nothing failed before it.
  if (!file->io->Close() && result == 1) {
    SetError(CacheError::kIo);
    result = -1;
  }
  // When the flush failed, its error is the one CacheLastError reports.
  if (result == -1 && flush_error != CacheError::kNone) SetError(flush_error);
  Global().known_file = nullptr;
  auto& files = Global().files;
  files.erase(std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.get() == file; }));
  return result;
}

PinnedPage PageGet(CacheFile* file, int32_t number) {
  if (!FileUsable(file)) return {};
  PagePool* pool = file->pool;
  // A page already in a buffer is pinned without any I/O.
  PageBuffer* b = HashFind(pool, file, number);
  if (b == nullptr) {
    // A page missing from the buffers with a negative number is refused with kIo.
    if (number < 0) {
      SetError(CacheError::kIo);
      return {};
    }
    b = ChooseBuffer(pool);
    if (b == nullptr) return {};
    const int64_t at = static_cast<int64_t>(number) * file->page_size;
    // After a failed read the chosen buffer is already emptied; it stays on the chain with no page
    // and no lookup entry.
    if (file->io->Seek(at) != at || file->io->Read(b->data.get(), file->page_size) != file->page_size) {
      SetError(CacheError::kIo);
      return {};
    }
    Assign(pool, b, file, number);
    // The note saved by KeepNote, if any, comes back with the page.
    if (file->keeps_notes && static_cast<size_t>(number) < file->notes.size()) {
      b->verified = file->notes[static_cast<size_t>(number)];
    }
    SetError(CacheError::kNone);
  }
  // The handle holds this pin until PageRelease, PageUnpin or Drop gives it up.
  Pin(pool, b);
  return PinnedPage(file, b);
}

PinnedPage PageNew(CacheFile* file, int32_t number) {
  if (!FileUsable(file)) return {};
  PagePool* pool = file->pool;
  // A stale copy of the page (say from an allocation whose write failed) is superseded.
  PageBuffer* b = HashFind(pool, file, number);
  // A pinned copy of the page cannot be replaced, so the call fails with kNoBuffer.
  if (b != nullptr && b->pins > 0) {
    SetError(CacheError::kNoBuffer);
    return {};
  }
  if (file->keeps_notes && static_cast<size_t>(number) < file->notes.size()) {
    // The page gets new contents, so its saved note is dropped.
    file->notes[static_cast<size_t>(number)] = -1;
  }
  if (b != nullptr) {
    // An unpinned copy is emptied and reused where it stands; the Pin below takes it off the
    // chain.
    Empty(pool, b);
  } else {
    b = ChooseBuffer(pool);
    if (b == nullptr) return {};
  }
  // The whole buffer is zeroed, not only the file's page size.
  std::memset(b->data.get(), 0, static_cast<size_t>(pool->buffer_size));
  Assign(pool, b, file, number);
  SetError(CacheError::kNone);
  Pin(pool, b);
  return PinnedPage(file, b);
}

int PageRelease(PinnedPage& page, bool write_now) {
  // An empty handle counts as success.
  if (!page) return 1;
  CacheFile* file = page.file_;
  PageBuffer* b = page.buffer_;
  // The handle is cleared first, so it cannot release the page again even when the release fails.
  page.file_ = nullptr;
  page.buffer_ = nullptr;
  // Fails when the file is no longer open or the buffer now holds another page.
  if (!FileUsable(file) || b->owner != file) return -1;
  Unpin(file->pool, b);
  // The contents may have changed, so the buffer's verified value is dropped.
  b->verified = -1;
  if (write_now) {
    if (!WritePage(b)) {
      // After a failed write the page is marked changed, so a later flush, close or reuse tries it
      // again.
      b->changed = true;
      SetError(CacheError::kIo);
      return -1;
    }
  } else {
    // The deferred write happens at reuse, flush, close or pool free.
    b->changed = true;
  }
  return 1;
}

int PageUnpin(PinnedPage& page) {
  if (!page) return 1;
  CacheFile* file = page.file_;
  PageBuffer* b = page.buffer_;
  page.file_ = nullptr;
  page.buffer_ = nullptr;
  if (!FileUsable(file) || b->owner != file) return -1;
  // The changed flag and verified value are left as they were.
  Unpin(file->pool, b);
  return 1;
}

std::vector<std::string> CheckPool(const PagePool* pool) {
  // An empty result means no problem was found.
  std::vector<std::string> findings;
  if (!PoolKnown(pool)) return {"pool: not on the pool list"};
  size_t on_chain = 0;
  const PageBuffer* prev = nullptr;
  for (const PageBuffer* b = pool->head; b != nullptr; b = b->next) {
    // The walk is bounded by the buffer count, so a looping chain is reported instead of followed.
    if (++on_chain > pool->buffers.size()) {
      findings.push_back("chain: longer than the buffer count (a loop)");
      break;
    }
    if (b->prev != prev) findings.push_back("chain: prev link does not match the buffer before");
    if (b->pins != 0) findings.push_back("chain: a pinned buffer is on the chain");
    prev = b;
  }
  if (pool->tail != prev) findings.push_back("chain: tail is not the last buffer of the chain");
  size_t pinned = 0;
  for (const auto& b : pool->buffers) {
    if (b->pins < 0) findings.push_back("buffer: negative pin count");
    if (b->pins > 0) {
      ++pinned;
      if (b->next != nullptr || b->prev != nullptr) findings.push_back("buffer: pinned but linked");
    }
    // A buffer has no owner exactly when its page number is -1.
    if ((b->owner == nullptr) != (b->page == -1)) {
      findings.push_back("buffer: owner and page number disagree about being empty");
    }
    if (b->owner == nullptr && b->changed) findings.push_back("buffer: empty but changed");
    // HashFind only reads, so casting away const is only for the call; when two buffers hold the
    // same page, the lookup finds only the first.
    if (b->owner != nullptr && HashFind(const_cast<PagePool*>(pool), b->owner, b->page) != b.get()) {
      findings.push_back("buffer: page " + std::to_string(b->page) + " not found by lookup (or held twice)");
    }
  }
  // Every buffer must be either on the chain or pinned, never both.
  if (on_chain + pinned != pool->buffers.size()) {
    findings.push_back("counts: " + std::to_string(on_chain) + " on the chain + " +
                       std::to_string(pinned) + " pinned != " + std::to_string(pool->buffers.size()) +
                       " buffers");
  }
  return findings;
}

}  // namespace dictionary
