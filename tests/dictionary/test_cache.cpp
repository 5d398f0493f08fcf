// SPDX-License-Identifier: GPL-3.0-or-later
// Page cache: pins, LRU reuse, write-back, read-only files and the error codes, with the
// pool checker run after every case.
#include "dictionary/cache.h"

#include <gtest/gtest.h>

#include "testing/faultyfile.h"
#include "testing/tempdir.h"

namespace dictionary {
namespace {

using testing_support::FaultyFileScope;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int32_t kP = 64;

// A file of `pages` pages of P bytes: page n is filled with the byte n, except the first
// four bytes of page 0, which hold P.
std::string PagesFile(int pages, int32_t page_size = kP) {
  std::string bytes;
  for (int n = 0; n < pages; ++n) bytes += std::string(static_cast<size_t>(page_size), static_cast<char>(n));
  bytes[0] = static_cast<char>(page_size & 0xFF);
  bytes[1] = static_cast<char>(page_size >> 8);
  bytes[2] = bytes[3] = 0;
  return bytes;
}

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFile(path_, PagesFile(10)));
    pool_ = PoolCreate(128, 4);
    ASSERT_NE(pool_, nullptr);
    file_ = CacheOpen(path_.string(), true, pool_);
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(CheckPool(pool_), std::vector<std::string>{});
    EXPECT_EQ(PinnedCount(pool_), 0);
    if (file_ != nullptr) (void)CacheClose(file_);
    EXPECT_EQ(PoolFree(pool_), 1);
  }
  // Pins and unpins pages in this order, which leaves them least recently used first.
  void Touch(std::initializer_list<int32_t> pages) {
    for (int32_t n : pages) {
      PinnedPage p = PageGet(file_, n);
      ASSERT_TRUE(p) << n;
    }
  }

  TempDir dir_;
  std::filesystem::path path_ = dir_.File("pages.bin");
  PagePool* pool_ = nullptr;
  CacheFile* file_ = nullptr;
};

TEST_F(CacheTest, GetReadsThePageAndPinsIt) {
  EXPECT_EQ(file_->page_size, kP);
  PinnedPage p = PageGet(file_, 3);
  ASSERT_TRUE(p);
  EXPECT_EQ(p.Data()[0], 3);
  EXPECT_EQ(p.Data()[kP - 1], 3);
  EXPECT_EQ(PinnedCount(pool_), 1);
  PinnedPage again = PageGet(file_, 3);  // the same buffer, pinned twice
  EXPECT_EQ(again.Data(), p.Data());
  EXPECT_EQ(PinnedCount(pool_), 1);
  EXPECT_EQ(CheckPool(pool_), std::vector<std::string>{});
}

TEST_F(CacheTest, EveryBufferPinnedFailsWithError3AndChangesNothing) {
  PinnedPage a = PageGet(file_, 1), b = PageGet(file_, 2), c = PageGet(file_, 3), d = PageGet(file_, 4);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_FALSE(PageGet(file_, 5));
  EXPECT_EQ(CacheLastError(), CacheError::kNoBuffer);
  EXPECT_FALSE(PageNew(file_, 11));
  EXPECT_EQ(CacheLastError(), CacheError::kNoBuffer);
  EXPECT_EQ(a.Data()[0], 1);
  EXPECT_EQ(d.Data()[0], 4);
  PinnedPage again = PageGet(file_, 2);  // a cached page is still there
  ASSERT_TRUE(again);
  EXPECT_EQ(CheckPool(pool_), std::vector<std::string>{});
}

TEST_F(CacheTest, PagePastTheEndFailsWithError4) {
  EXPECT_FALSE(PageGet(file_, 10));
  EXPECT_EQ(CacheLastError(), CacheError::kIo);
  EXPECT_FALSE(PageGet(file_, -1));
  EXPECT_EQ(CacheLastError(), CacheError::kIo);
}

TEST_F(CacheTest, ChangedPageStaysInMemoryUntilReuseOrFlush) {
  PinnedPage p = PageGet(file_, 2);
  p.Data()[5] = 'X';
  ASSERT_EQ(PageRelease(p, false), 1);
  EXPECT_FALSE(p);
  EXPECT_EQ(ReadFile(path_)[2 * kP + 5], 2) << "not yet written";
  ASSERT_EQ(CacheFlush(file_), 1);
  EXPECT_EQ(ReadFile(path_)[2 * kP + 5], 'X');
}

TEST_F(CacheTest, ReuseTakesTheLeastRecentlyUsedAndWritesItBack) {
  {
    PinnedPage p = PageGet(file_, 1);
    p.Data()[0] = 'A';
    ASSERT_EQ(PageRelease(p, false), 1);
  }
  Touch({2, 3, 4});  // page 1 is now the least recently used
  Touch({5});        // reuses page 1's buffer, writing it first
  EXPECT_EQ(ReadFile(path_)[kP], 'A');
  Touch({2});  // page 2 was still cached: no read
  PinnedPage p1 = PageGet(file_, 1);
  EXPECT_EQ(p1.Data()[0], 'A');
}

TEST_F(CacheTest, WriteNowWritesAtOnce) {
  PinnedPage p = PageNew(file_, 10);
  ASSERT_TRUE(p);
  EXPECT_EQ(p.Data()[0], 0);
  p.Data()[0] = 'N';
  ASSERT_EQ(PageRelease(p, true), 1);
  EXPECT_EQ(ReadFile(path_).size(), 11u * kP);
  EXPECT_EQ(ReadFile(path_)[10 * kP], 'N');
}

TEST_F(CacheTest, ClosingWithAPinnedPageFailsWithError6) {
  PinnedPage p = PageGet(file_, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(CacheClose(file_), -1);
  EXPECT_EQ(CacheLastError(), CacheError::kPinned);
  file_ = nullptr;
  p = PinnedPage();  // the stale handle only forgets its pin
  EXPECT_EQ(PinnedCount(pool_), 0);
}

TEST_F(CacheTest, UnknownFileIsError8) {
  CacheFile* closed = file_;
  ASSERT_EQ(CacheClose(file_), 1);
  file_ = nullptr;
  EXPECT_FALSE(PageGet(closed, 1));
  EXPECT_EQ(CacheLastError(), CacheError::kUnknownFile);
  EXPECT_EQ(CacheFlush(closed), -1);
  EXPECT_EQ(CacheLastError(), CacheError::kUnknownFile);
}

TEST_F(CacheTest, AddAndRemoveBuffers) {
  EXPECT_EQ(PoolAddBuffers(pool_, 3), 3);
  EXPECT_EQ(PoolBufferCount(pool_), 7);
  PinnedPage a = PageGet(file_, 1), b = PageGet(file_, 2);
  EXPECT_EQ(PoolRemoveBuffers(pool_, 10), 5) << "pinned buffers stay";
  EXPECT_EQ(PoolBufferCount(pool_), 2);
  EXPECT_EQ(a.Data()[0], 1);
  EXPECT_EQ(CheckPool(pool_), std::vector<std::string>{});
  a = PinnedPage();
  b = PinnedPage();
  EXPECT_EQ(PoolAddBuffers(pool_, 2), 2);
}

TEST(Cache, PageSizeAboveTheBufferSizeIsError7) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("big"), PagesFile(2, 1024)));
  PagePool* pool = PoolCreate(512, 4);
  EXPECT_EQ(CacheOpen(dir.File("big").string(), true, pool), nullptr);
  EXPECT_EQ(CacheLastError(), CacheError::kPageSize);
  EXPECT_EQ(CacheOpen(dir.File("missing").string(), true, pool), nullptr);
  EXPECT_EQ(CacheLastError(), CacheError::kIo);
  EXPECT_EQ(PoolFree(pool), 1);
}

TEST(Cache, ReadOnlyWriteNowSucceedsAndLeavesTheFile) {
  TempDir dir;
  const std::string bytes = PagesFile(3);
  ASSERT_TRUE(WriteFile(dir.File("ro"), bytes));
  PagePool* pool = PoolCreate(128, 4);
  CacheFile* file = CacheOpen(dir.File("ro").string(), false, pool);
  ASSERT_NE(file, nullptr);
  PinnedPage p = PageGet(file, 1);
  p.Data()[0] = 'Z';
  EXPECT_EQ(PageRelease(p, true), 1);
  PinnedPage q = PageGet(file, 2);
  q.Data()[0] = 'Z';
  EXPECT_EQ(PageRelease(q, false), 1);
  EXPECT_EQ(CacheClose(file), 1);
  EXPECT_EQ(ReadFile(dir.File("ro")), bytes);
  EXPECT_EQ(PoolFree(pool), 1);
}

// A page's verified note outlives its buffer only on a writable file that reads back its own
// bytes (the in-memory image): it comes back when the page is read again, as it was when the
// buffer was reused (kept through MarkEdited, dropped by MarkChanged). A file on disk, which
// another process may write, and a read-only image, whose changed pages are never written
// back, give no note back.
TEST(Cache, NotesOutliveTheBufferOnlyOnAWritableImage) {
  struct Row {
    const char* what;
    bool image;
    bool read_write;
    int32_t kept_note;     // of the page left edited
    int32_t changed_note;  // of the page left changed
  };
  const Row rows[] = {
      {"writable image", true, true, 7, -1},
      {"read-only image", true, false, -1, -1},
      {"file on disk", false, true, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("notes"), PagesFile(10)));
    const FileOpener previous = SetFileOpener(row.image ? FileOpener(ImageFileOpen) : FileOpener());
    PagePool* pool = PoolCreate(128, 4);
    CacheFile* file = CacheOpen(dir.File("notes").string(), row.read_write, pool);
    ASSERT_NE(file, nullptr);
    for (const int32_t page : {1, 2}) {
      PinnedPage p = PageGet(file, page);
      ASSERT_TRUE(p);
      p.SetVerified(7);
      p.Data()[9] = 'E';
      if (page == 1) p.MarkEdited();
      if (page == 2) p.MarkChanged();
    }
    {
      PinnedPage p = PageGet(file, 2);  // changed: its note went with the mark
      EXPECT_EQ(p.Verified(), -1);
      p.SetVerified(7);
      p.MarkChanged();
    }
    for (const int32_t page : {3, 4, 5, 6}) {  // pages 1 and 2 leave their buffers
      ASSERT_TRUE(PageGet(file, page));
    }
    PinnedPage edited = PageGet(file, 1);
    EXPECT_EQ(edited.Verified(), row.kept_note);
    EXPECT_EQ(edited.Data()[9], row.read_write ? 'E' : 1) << "the bytes the note is about";
    PinnedPage changed = PageGet(file, 2);
    EXPECT_EQ(changed.Verified(), row.changed_note);
    edited = PinnedPage();
    changed = PinnedPage();
    EXPECT_EQ(CacheClose(file), 1);
    EXPECT_EQ(PoolFree(pool), 1);
    (void)SetFileOpener(previous);
  }
}

// Failures of the file under the cache: each row fails one operation and says what the
// cache must report and whether the page is readable right after.
TEST(Cache, FaultyFileErrors) {
  struct Row {
    const char* what;
    int64_t fail_read, fail_write, fail_seek;
    bool persistent;
  };
  const Row rows[] = {
      {"read fails once", 1, 0, 0, false},
      {"seek fails once", 0, 0, 1, false},
      {"reads fail from the first on", 1, 0, 0, true},
  };
  for (const Row& row : rows) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File("f"), PagesFile(4)));
    PagePool* pool = PoolCreate(128, 4);
    CacheFile* file = CacheOpen(dir.File("f").string(), true, pool);
    ASSERT_NE(file, nullptr);
    FaultyFileScope faults;  // files opened from here on: none; so reopen through it
    ASSERT_EQ(CacheClose(file), 1);
    file = CacheOpen(dir.File("f").string(), true, pool);
    ASSERT_NE(file, nullptr);
    faults.Arm(row.fail_read, row.fail_write, row.fail_seek, row.persistent);
    EXPECT_FALSE(PageGet(file, 1)) << row.what;
    EXPECT_EQ(CacheLastError(), CacheError::kIo) << row.what;
    EXPECT_EQ(CheckPool(pool), std::vector<std::string>{}) << row.what << ": the buffer is left empty";
    PinnedPage again = PageGet(file, 1);
    EXPECT_EQ(static_cast<bool>(again), !row.persistent) << row.what;
    again = PinnedPage();
    EXPECT_EQ(CacheClose(file), 1);
    EXPECT_EQ(PoolFree(pool), 1);
  }
}

// A write that fails while a buffer is being reused leaves that page changed in its buffer
// and takes the next unpinned buffer; the flush at the end writes it.
TEST(Cache, FailedWriteDuringReuseKeepsThePageChanged) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("f"), PagesFile(8)));
  FaultyFileScope faults;
  PagePool* pool = PoolCreate(128, 4);
  CacheFile* file = CacheOpen(dir.File("f").string(), true, pool);
  ASSERT_NE(file, nullptr);
  {
    PinnedPage p = PageGet(file, 1);
    p.Data()[0] = 'C';
    ASSERT_EQ(PageRelease(p, false), 1);
  }
  for (int32_t n : {2, 3, 4}) ASSERT_TRUE(PageGet(file, n));
  faults.Arm(0, 1, 0, false);
  PinnedPage p5 = PageGet(file, 5);
  ASSERT_TRUE(p5);
  EXPECT_EQ(faults.Plan().failures, 1);
  p5 = PinnedPage();
  EXPECT_EQ(ReadFile(dir.File("f"))[8 * 0 + kP], 1) << "page 1 not written yet";
  EXPECT_EQ(CacheFlush(file), 1);
  EXPECT_EQ(ReadFile(dir.File("f"))[kP], 'C');
  faults.Arm(0, 1, 0, true);
  {
    PinnedPage p = PageGet(file, 2);
    ASSERT_EQ(PageRelease(p, false), 1);
  }
  EXPECT_EQ(CacheFlush(file), -1);
  EXPECT_EQ(CacheLastError(), CacheError::kIo);
  EXPECT_EQ(CacheClose(file), -1);
  EXPECT_EQ(CheckPool(pool), std::vector<std::string>{});
  EXPECT_EQ(PoolFree(pool), 1);
}

TEST(Cache, UnknownPoolIsError1) {
  PagePool* pool = PoolCreate(128, 4);
  ASSERT_EQ(PoolFree(pool), 1);
  EXPECT_EQ(PoolAddBuffers(pool, 1), 0);
  EXPECT_EQ(CacheLastError(), CacheError::kUnknownPool);
  EXPECT_EQ(CacheOpen("x", true, pool), nullptr);
  EXPECT_EQ(CacheLastError(), CacheError::kUnknownPool);
}

}  // namespace
}  // namespace dictionary
