// SPDX-License-Identifier: GPL-3.0-or-later
// Tree library: file bytes, create and open, find, positions, handles and error reports, and
// the format check made on the pages pinned.
#include "dictionary/treefile.h"

#include <gtest/gtest.h>

#include <random>

#include "dictionary/treeint.h"
#include "testing/faultyfile.h"
#include "testing/tempdir.h"
#include "tests/dictionary/tree_fixture.h"

namespace dictionary {
namespace {

using testing_support::FaultyFileScope;
using testing_support::ReadFile;
using testing_support::WriteFile;

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
                               (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint8_t>(b[at + 3]) << 24));
}

TEST_F(TreeTest, NewFileIsOnePageOfSizeZerosAndCheckWord) {
  const struct {
    int32_t asked, page_size;
  } rows[] = {{0, 512}, {100, 100}, {20, 48}, {-5, 48}};
  for (const auto& row : rows) {
    TreeHandle h = Create("new" + std::to_string(row.asked), row.asked);
    ASSERT_NE(h, TreeHandle::kNone) << row.asked;
    const std::string bytes = ReadFile(Path("new" + std::to_string(row.asked)));
    ASSERT_EQ(bytes.size(), static_cast<size_t>(row.page_size));
    EXPECT_EQ(Le32(bytes, 0), static_cast<uint32_t>(row.page_size));
    for (size_t i = 4; i < 28; ++i) EXPECT_EQ(bytes[i], 0) << i;
    // The check word of P and zeros is P's low 16 bits xor its high 16 bits.
    EXPECT_EQ(Le32(bytes, 28), static_cast<uint32_t>(row.page_size & 0xFFFF));
    for (size_t i = 32; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(TreeClose(h), 1);
    EXPECT_EQ(ReadFile(Path("new" + std::to_string(row.asked))), bytes) << "closing an empty tree changes nothing";
  }
}

TEST_F(TreeTest, FindOnEmptyTreeAndBeyondTheLastEntry) {
  TreeHandle h = Create("d", 48);
  ASSERT_NE(h, TreeHandle::kNone);
  EXPECT_EQ(Find(h, "any", 1), -3);
  EXPECT_EQ(TreeCurrentPosition(h).status, -3);
  EXPECT_EQ(TreeCurrentPosition(h).page, -1);
  // Small pages: a few keys make several leaves.
  for (const char* k : {"apple", "banana", "cherry", "damson", "elder", "fig", "grape"}) {
    ASSERT_EQ(TreeInsert(h, k, 165), 1) << k;
  }
  TreeHeader header;
  ASSERT_TRUE(TreeGetHeader(h, &header));
  ASSERT_GT(header.height, 1);
  EXPECT_EQ(Find(h, "zzz", 0), -3) << "beyond the last entry of the last leaf";
  // Beyond the last entry of a leaf that is not the last: positioned on entry 0 of the next.
  const TreePosition first_leaf_end = [&] {
    uint8_t d = 0;
    EXPECT_EQ(TreeFind(h, "apple", &d), 3);  // data 0 below 165: lands on apple itself
    return TreeCurrentPosition(h);
  }();
  EXPECT_EQ(first_leaf_end.page, header.first_leaf);
  uint8_t data = 0;
  EXPECT_EQ(TreeFind(h, "apple", &data), 3);
  EXPECT_EQ(data, 165) << "the data byte under the position comes back";
  EXPECT_EQ(Find(h, "apple", 165), 2);
  EXPECT_EQ(Find(h, "APPLE", 165), 2) << "keys compare without regard to ASCII case";
  EXPECT_EQ(CheckTree(h), NoFindings());
  // Walk every leaf boundary: a key just above a leaf's last entry finds the next leaf.
  for (const char* k : {"apple", "banana", "cherry", "damson", "elder", "fig"}) {
    uint8_t d = 200;
    const int r = TreeFind(h, k, &d);
    EXPECT_EQ(r, 3) << k;
    EXPECT_EQ(TreeCurrentPosition(h).status, 1);
  }
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, StemUnderAnotherDataByteIsNotFoundButPositioned) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "walk", 84), 1);   // walked
  ASSERT_EQ(TreeInsert(h, "walk", 116), 1);  // walks
  uint8_t d = 100;
  EXPECT_EQ(TreeFind(h, "walk", &d), 3);
  EXPECT_EQ(d, 116);
  const TreePosition p = TreeCurrentPosition(h);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.index, 1);
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, CaseOnlyDifferenceIsOneEntry) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "Table", 9), 1);
  EXPECT_EQ(TreeInsert(h, "table", 9), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kDuplicate);
  EXPECT_EQ(TreeLastError().function, TreeFunction::kInsert);
  EXPECT_EQ(TreeInsert(h, "TABLE", 10), 1) << "another data byte is another entry";
  EXPECT_EQ(CheckTree(h), NoFindings());
  // The second spelling keeps bytes of its own: sharing the first's would read it back as
  // "Table" with the other entry's ending.
  const std::string bytes = ReadFile(Path("d"));
  EXPECT_EQ(bytes.substr(2 * 512 - 10, 10), "TableTABLE");
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, EmptyKeyIsValidAndSortsFirst) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "a", 0), 1);
  ASSERT_EQ(TreeInsert(h, "", 9), 1);  // "able"
  uint8_t d = 0;
  EXPECT_EQ(TreeFind(h, "", &d), 3);
  EXPECT_EQ(d, 9);
  EXPECT_EQ(TreeCurrentPosition(h).index, 0);
  EXPECT_EQ(Find(h, "", 9), 2);
  EXPECT_EQ(CheckTree(h), NoFindings());
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, OpenErrors) {
  {
    TreeHandle h = Create("good");
    ASSERT_EQ(TreeInsert(h, "word", 1), 1);
    ASSERT_EQ(TreeClose(h), 1);
  }
  std::string bytes = ReadFile(Path("good"));
  std::string bad_check = bytes;
  bad_check[29] ^= 1;
  ASSERT_TRUE(WriteFile(Path("badcheck"), bad_check));
  // A header whose check word matches but whose root lies past the highest page.
  std::string bad_root = bytes;
  bad_root[4] = 9;
  bad_root[28] ^= 9 ^ 1;  // root was 1
  ASSERT_TRUE(WriteFile(Path("badroot"), bad_root));
  std::string big(1024, '\0');
  big[1] = 4;  // P = 1024
  big[29] = 4;
  ASSERT_TRUE(WriteFile(Path("big"), big));
  ASSERT_TRUE(WriteFile(Path("short"), "\x00\x02"));
  const struct {
    const char* name;
    TreeErrorCode code;
    TreeContext context;
  } rows[] = {
      {"badcheck", TreeErrorCode::kCheckWord, TreeContext::kReadHeader},
      {"badroot", TreeErrorCode::kCorrupt, TreeContext::kReadHeader},
      {"big", TreeErrorCode::kPageSize, TreeContext::kOpen},
      {"missing", TreeErrorCode::kOpenFailed, TreeContext::kOpen},
      {"short", TreeErrorCode::kOpenFailed, TreeContext::kOpen},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TreeOpen(Path(row.name), true, nullptr), TreeHandle::kNone) << row.name;
    EXPECT_EQ(TreeLastError().errorcode, row.code) << row.name;
    EXPECT_EQ(TreeLastError().context, row.context) << row.name;
    EXPECT_EQ(TreeLastError().function, TreeFunction::kOpen) << row.name;
  }
  EXPECT_EQ(ReadFile(Path("badcheck")), bad_check) << "a refused file is left alone";
}

TEST_F(TreeTest, PageSizeAboveTheBufferSize) {
  EXPECT_EQ(TreeCreate(Path("big"), nullptr, 1024), TreeHandle::kNone);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kPageSize);
  EXPECT_EQ(TreeLastError().context, TreeContext::kBuildHeader);
  ASSERT_EQ(TreeShutdown(), 1);
  Init(5, 2048);
  TreeHandle h = TreeCreate(Path("big"), nullptr, 1024);
  ASSERT_NE(h, TreeHandle::kNone);
  ASSERT_EQ(TreeClose(h), 1);
  ASSERT_EQ(TreeShutdown(), 1);
  Init(5, 512);
  EXPECT_EQ(TreeOpen(Path("big"), true, nullptr), TreeHandle::kNone);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kPageSize);
}

TEST_F(TreeTest, UninitialisedLibrary) {
  ASSERT_EQ(TreeShutdown(), 1);
  EXPECT_EQ(TreeCreate(Path("x"), nullptr, 512), TreeHandle::kNone);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kPageSize) << "buffer size 0 refuses every page size";
  EXPECT_EQ(TreeOpen(Path("x"), true, nullptr), TreeHandle::kNone);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kNotInitialised);
  EXPECT_EQ(TreeShutdown(), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kNotInitialised);
  Init(0, 0);
  EXPECT_EQ(TreeBufferCount(), 5);
  EXPECT_EQ(TreeBufferSize(), 512);
  EXPECT_EQ(TreeInit(5, 512), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kInitialised);
  ASSERT_EQ(TreeShutdown(), 1);
  Init(1, 16);
  EXPECT_EQ(TreeBufferCount(), 4);
  EXPECT_EQ(TreeBufferSize(), 512);
  EXPECT_EQ(TreeAddBuffers(6), 6);
  EXPECT_EQ(TreeRemoveBuffers(100), 6) << "never fewer than 4";
  EXPECT_EQ(TreeBufferCount(), 4);
}

TEST_F(TreeTest, TwoHandlesShareOneFileRecord) {
  TreeHandle a = Create("d");
  ASSERT_EQ(TreeInsert(a, "shared", 3), 1);
  TreeHandle b = TreeOpen(Path("d"), true, nullptr);
  ASSERT_NE(b, TreeHandle::kNone);
  EXPECT_EQ(Find(b, "shared", 3), 2) << "the second handle sees the first one's unflushed insert";
  EXPECT_EQ(TreeCreate(Path("d"), nullptr, 512), TreeHandle::kNone) << "an open file is never truncated";
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kCreateFailed);
  EXPECT_EQ(TreeClose(a), 1);
  EXPECT_EQ(Find(b, "shared", 3), 2) << "closing one handle leaves the file open";
  EXPECT_EQ(TreeClose(a), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kUnknownHandle);
  EXPECT_EQ(TreeLastError().context, TreeContext::kCheckHandle);
  EXPECT_EQ(TreeLastError().function, TreeFunction::kClose);
  EXPECT_EQ(TreeClose(b), 1);
  EXPECT_EQ(CheckTreeFile(Path("d")), NoFindings());
}

TEST_F(TreeTest, SaveAndRestorePositions) {
  TreeHandle h = Create("d");
  uint8_t d = 0;
  EXPECT_EQ(TreeRestorePosition(h, &d), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kNoSavedPosition);
  EXPECT_EQ(TreeLastError().context, TreeContext::kRestore);
  EXPECT_EQ(TreeSavePosition(h), 1);
  EXPECT_EQ(TreeRestorePosition(h, &d), -2) << "a new handle is not yet positioned";
  ASSERT_EQ(TreeInsert(h, "b", 7), 1);
  ASSERT_EQ(Find(h, "b", 7), 2);
  ASSERT_EQ(TreeSavePosition(h), 1);
  ASSERT_EQ(Find(h, "zz", 0), -3);
  d = 0;
  EXPECT_EQ(TreeRestorePosition(h, &d), 1);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, ShutdownClosesHandlesLeftOpenAndFlushes) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "kept", 1), 1);
  ASSERT_EQ(TreeShutdown(), 1);
  Init(5, 512);
  TreeHandle again = TreeOpen(Path("d"), false, nullptr);
  ASSERT_NE(again, TreeHandle::kNone);
  EXPECT_EQ(Find(again, "kept", 1), 2);
  EXPECT_EQ(CheckTreeFile(Path("d")), NoFindings());
}

// Failures of the file below the cache reach the error report with the design's codes.
TEST_F(TreeTest, FileFaultsBecomeTreeErrors) {
  FaultyFileScope faults;
  {
    faults.Arm(0, 1, 0, false);  // the create's first write (the page size)
    EXPECT_EQ(TreeCreate(Path("a"), nullptr, 512), TreeHandle::kNone);
    EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kCreateFailed);
  }
  {
    faults.Arm(0, 2, 0, false);  // the header page
    EXPECT_EQ(TreeCreate(Path("b"), nullptr, 512), TreeHandle::kNone);
    EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kPageWrite);
    EXPECT_EQ(TreeLastError().buffer, CacheError::kIo);
  }
  faults.Arm(0, 0, 0, false);
  TreeHandle h = TreeCreate(Path("c"), nullptr, 512);
  ASSERT_NE(h, TreeHandle::kNone);
  ASSERT_EQ(TreeInsert(h, "x", 1), 1);
  faults.Arm(0, 1, 0, true);
  EXPECT_EQ(TreeFlush(h), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kFlushFailed);
  EXPECT_EQ(TreeLastError().context, TreeContext::kFlushCache);
  EXPECT_EQ(TreeClose(h), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kFlushFailed) << "the first failure is reported";
  EXPECT_EQ(TreeLastError().function, TreeFunction::kClose);
  faults.Arm(0, 0, 0, false);
  // Reading the header fails: error 6.
  {
    TreeHandle w = TreeCreate(Path("d"), nullptr, 512);
    ASSERT_EQ(TreeClose(w), 1);
  }
  faults.Arm(2, 0, 0, false);  // read 1 is the page size, read 2 page 0
  EXPECT_EQ(TreeOpen(Path("d"), true, nullptr), TreeHandle::kNone);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kPageRead);
  EXPECT_EQ(TreeLastError().context, TreeContext::kReadHeader);
}

// Words enough for several levels of 64-byte pages.
std::vector<std::string> ManyWords(int count) {
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) {
    std::string w;
    for (int n = i * 7919 % 100003 + 1; n > 0; n /= 5) w += static_cast<char>('a' + n % 5 * 5);
    words.push_back(w);
  }
  return words;
}

// The quick check made on every page pinned agrees with the check that gives reasons, on
// sound pages of every kind and on those pages with fields and bytes damaged.
TEST_F(TreeTest, QuickNodeCheckAgreesWithTheReasonedOne) {
  TreeHandle h = Create("d", 64);
  ASSERT_NE(h, TreeHandle::kNone);
  for (const std::string& w : ManyWords(400)) {
    uint8_t d = 1;
    if (TreeFind(h, w, &d) != kTreeFound) {
      ASSERT_EQ(TreeInsert(h, w, 1), 1);
    }
  }
  TreeHeader header;
  ASSERT_TRUE(TreeGetHeader(h, &header));
  ASSERT_GE(header.height, 3);
  ASSERT_EQ(TreeClose(h), 1);
  const std::string bytes = ReadFile(dir_.File("d"));
  std::mt19937 random(7);
  int sound = 0, unsound = 0;
  const int32_t values[] = {-2, -1, 0, 1, 20, 28, 63, 64, 65, header.highest, header.highest + 1, 0x7FFFFFFF};
  for (size_t page = 1; page * 64 < bytes.size(); ++page) {
    for (int round = 0; round < 60; ++round) {
      std::string p = bytes.substr(page * 64, 64);
      auto* d = reinterpret_cast<uint8_t*>(p.data());
      const int changes = round == 0 ? 0 : 1 + static_cast<int>(random() % 3);
      for (int c = 0; c < changes; ++c) {
        if (random() % 2 == 0) {
          internal::Put32(d + random() % 61, values[random() % std::size(values)]);
        } else {
          d[random() % 64] = static_cast<uint8_t>(random());
        }
      }
      for (const int32_t highest : {header.highest, 2, 1000}) {
        const bool quick = internal::NodeSound(d, 64, highest);
        ASSERT_EQ(quick, internal::NodeProblem(d, 64, highest).empty())
            << "page " << page << " round " << round << ": " << internal::NodeProblem(d, 64, highest);
        ++(quick ? sound : unsound);
      }
    }
  }
  EXPECT_GT(sound, 100);
  EXPECT_GT(unsound, 100);
}

// A page is taken on trust only as long as the cache holds it as it was when last checked:
// damage made in the cache (marked changed or released), damage made by a holder of
// another pin, and damage read in from the file after the page left the cache are all
// found by the next find.
TEST_F(TreeTest, PagesChangedSinceTheirCheckAreCheckedAgain) {
  TreeHandle h = Create("d", 512);
  ASSERT_NE(h, TreeHandle::kNone);
  const std::vector<std::string> words = ManyWords(3000);
  for (const std::string& w : words) {
    uint8_t d = 1;
    if (TreeFind(h, w, &d) != kTreeFound) {
      ASSERT_EQ(TreeInsert(h, w, 1), 1);
    }
  }
  CacheFile* cache = internal::Lib().records.front()->cache;
  const std::string word = words[1234];
  auto leaf_of_word = [&] {
    EXPECT_EQ(Find(h, word, 1), kTreeFound);
    return TreeCurrentPosition(h).page;
  };
  auto damage = [](const PinnedPage& p) { internal::Put32(p.Data() + 16, 0); };  // key-area start
  auto expect_corrupt = [&](int32_t page) {
    EXPECT_EQ(Find(h, word, 1), -1);
    EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kCorrupt);
    EXPECT_EQ(TreeLastError().page, page);
  };
  std::vector<uint8_t> sound(512);
  auto mend = [&](int32_t page) {
    PinnedPage p = PageGet(cache, page);
    ASSERT_TRUE(p);
    std::memcpy(p.Data(), sound.data(), sound.size());
    ASSERT_EQ(PageRelease(p, false), 1);
    EXPECT_EQ(Find(h, word, 1), kTreeFound);
  };

  int32_t leaf = leaf_of_word();  // checked and noted as sound
  {
    PinnedPage p = PageGet(cache, leaf);
    ASSERT_TRUE(p);
    std::memcpy(sound.data(), p.Data(), sound.size());
    damage(p);
    p.MarkChanged();
  }
  expect_corrupt(leaf);
  mend(leaf);
  {
    PinnedPage p = PageGet(cache, leaf);
    ASSERT_TRUE(p);
    damage(p);
    ASSERT_EQ(PageRelease(p, false), 1);
  }
  expect_corrupt(leaf);
  mend(leaf);
  {
    PinnedPage p = PageGet(cache, leaf);  // held across the find, changed without a mark
    ASSERT_TRUE(p);
    damage(p);
    expect_corrupt(leaf);
    std::memcpy(p.Data(), sound.data(), sound.size());
  }
  EXPECT_EQ(Find(h, word, 1), kTreeFound);

  // Damaged in the file while the page is out of the cache.
  ASSERT_EQ(TreeFlush(h), 1);
  for (const std::string& w : {words[1], words[2000], words[2999], words[500], words[2500], words[10]}) {
    EXPECT_EQ(Find(h, w, 1), kTreeFound);  // other pages take the buffers
  }
  {
    auto file = PosixFileOpen(Path("d"), FileMode::kReadWrite);
    ASSERT_TRUE(file);
    uint8_t zero[4] = {0, 0, 0, 0};
    ASSERT_EQ(file->Seek(int64_t{leaf} * 512 + 16), int64_t{leaf} * 512 + 16);
    ASSERT_EQ(file->Write(zero, 4), 4);
    ASSERT_TRUE(file->Close());
  }
  expect_corrupt(leaf);
}

}  // namespace
}  // namespace dictionary
