// SPDX-License-Identifier: GPL-3.0-or-later
// Insertion and splitting: root growth, moves to the neighbours, free-page reuse, kept
// positions, and a randomized run checked by the tree checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <iostream>
#include <set>

#include "dictionary/treefile.h"
#include "tests/dictionary/tree_fixture.h"

namespace dictionary {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

TreeHeader Header(TreeHandle h) {
  TreeHeader header;
  EXPECT_TRUE(TreeGetHeader(h, &header));
  return header;
}

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
                               (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint8_t>(b[at + 3]) << 24));
}

TEST_F(TreeTest, FirstInsertMakesPageOneRootAndBothLeaves) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "word", 165), 1);
  const TreeHeader header = Header(h);
  EXPECT_EQ(header.root, 1);
  EXPECT_EQ(header.first_leaf, 1);
  EXPECT_EQ(header.last_leaf, 1);
  EXPECT_EQ(header.height, 1);
  EXPECT_EQ(header.highest, 1);
  ASSERT_EQ(TreeClose(h), 1);
  const std::string bytes = ReadFile(Path("d"));
  ASSERT_EQ(bytes.size(), 1024u);
  // Leaf: -1, no neighbours, one entry, key area start 508; slot: offset 508, length 4,
  // data 165, zero.
  const std::string leaf = bytes.substr(512);
  EXPECT_EQ(Le32(leaf, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(leaf, 4), 0u);
  EXPECT_EQ(Le32(leaf, 8), 0u);
  EXPECT_EQ(Le32(leaf, 12), 1u);
  EXPECT_EQ(Le32(leaf, 16), 508u);
  EXPECT_EQ(Le32(leaf, 20), 508u);
  EXPECT_EQ(leaf.substr(24, 4), std::string("\x04\x00\xA5\x00", 4));
  EXPECT_EQ(leaf.substr(508), "word");
  EXPECT_EQ(CheckTreeFile(Path("d")), NoFindings());
}

TEST_F(TreeTest, OneStemWithManyDataBytesKeepsOneCopy) {
  TreeHandle h = Create("d");
  for (int code = 0; code < 40; ++code) ASSERT_EQ(TreeInsert(h, "stem", static_cast<uint8_t>(code)), 1);
  ASSERT_EQ(TreeClose(h), 1);
  const std::string leaf = ReadFile(Path("d")).substr(512);
  EXPECT_EQ(Le32(leaf, 12), 40u);
  EXPECT_EQ(Le32(leaf, 16), 508u) << "forty entries, four key bytes";
  EXPECT_EQ(CheckTreeFile(Path("d")), NoFindings());
}

// The stems of UFO and Ufer ("UF" and "Uf") compare equal but are different bytes: each
// keeps its own copy, so neither word reads back in the other's case.
TEST_F(TreeTest, KeysThatDifferOnlyInCaseKeepTheirOwnBytes) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "UF", 7), 1);
  ASSERT_EQ(TreeInsert(h, "Uf", 9), 1);
  ASSERT_EQ(TreeInsert(h, "Uf", 12), 1);
  ASSERT_EQ(TreeClose(h), 1);
  const std::string leaf = ReadFile(Path("d")).substr(512);
  EXPECT_EQ(Le32(leaf, 12), 3u);
  EXPECT_EQ(Le32(leaf, 16), 508u) << "two copies: UF, and Uf shared by its two entries";
  EXPECT_EQ(leaf.substr(508, 4), "UFUf");
  EXPECT_EQ(CheckTreeFile(Path("d")), NoFindings());
}

TEST_F(TreeTest, DuplicateEntryFailsWith18) {
  TreeHandle h = Create("d");
  ASSERT_EQ(TreeInsert(h, "same", 4), 1);
  EXPECT_EQ(TreeInsert(h, "same", 4), -1);
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kDuplicate);
  EXPECT_EQ(TreeLastError().context, TreeContext::kInsertNode);
  EXPECT_EQ(TreeInsert(h, std::string(481, 'x'), 1), -1) << "longer than buffer size - 32";
  EXPECT_EQ(TreeLastError().errorcode, TreeErrorCode::kBadKey);
  EXPECT_EQ(TreeInsert(h, std::string(480, 'x'), 1), 1);
  EXPECT_EQ(CheckTree(h), NoFindings());
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, RootLeafOverflowGrowsANewRoot) {
  TreeHandle h = Create("d", 64);
  // 64-byte pages: 44 bytes for entries, so four 3-letter keys (11 bytes each) fill a leaf.
  for (const char* k : {"aaa", "bbb", "ccc", "ddd"}) ASSERT_EQ(TreeInsert(h, k, 1), 1);
  EXPECT_EQ(Header(h).height, 1);
  ASSERT_EQ(TreeInsert(h, "eee", 1), 1);
  const TreeHeader header = Header(h);
  EXPECT_EQ(header.height, 2);
  EXPECT_EQ(header.highest, 3) << "a new leaf and a new root";
  EXPECT_EQ(header.root, 3);
  EXPECT_EQ(header.first_leaf, 1);
  EXPECT_EQ(header.last_leaf, 2);
  ASSERT_EQ(TreeFlush(h), 1);
  const std::string root = ReadFile(Path("d")).substr(3 * 64, 64);
  EXPECT_EQ(Le32(root, 0), 1u) << "old root is the leftmost child";
  EXPECT_EQ(Le32(root, 12), 1u) << "one separator";
  EXPECT_EQ(Le32(root, 28), 2u) << "for the new leaf";
  EXPECT_EQ(CheckTree(h), NoFindings());
  for (const char* k : {"aaa", "bbb", "ccc", "ddd", "eee"}) EXPECT_EQ(Find(h, k, 1), 2) << k;
  EXPECT_EQ(TreeClose(h), 1);
}

// A leaf that overflows while its right neighbour under the same parent has room gives
// the neighbour entries instead of splitting, and the neighbour's separator is replaced.
TEST_F(TreeTest, OverflowMovesEntriesToTheRightNeighbour) {
  TreeHandle h = Create("d", 64);
  for (const char* k : {"aaa", "bbb", "ccc", "ddd", "eee"}) ASSERT_EQ(TreeInsert(h, k, 1), 1);
  // Leaves now: [aaa bbb] [ccc ddd eee] or similar; fill the left one.
  ASSERT_EQ(TreeFlush(h), 1);
  const int32_t highest_before = Header(h).highest;
  const std::string before = ReadFile(Path("d"));
  const uint32_t left_count = Le32(before, 64 + 12), right_count = Le32(before, 2 * 64 + 12);
  ASSERT_EQ(left_count + right_count, 5u);
  ASSERT_LT(right_count, 4u) << "the right leaf has room";
  // Keys below the separator go to the left leaf until it overflows.
  const char* more[] = {"aab", "aac", "aad"};
  for (uint32_t i = 0; i < 4 - left_count + 1 && i < 3; ++i) ASSERT_EQ(TreeInsert(h, more[i], 1), 1);
  EXPECT_EQ(CheckTree(h), NoFindings());
  EXPECT_EQ(Header(h).highest, highest_before) << "no split: the right neighbour took entries";
  const std::string after = ReadFile(Path("d"));
  EXPECT_GT(Le32(after, 2 * 64 + 12), right_count);
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, OverflowMovesEntriesToTheLeftNeighbour) {
  TreeHandle h = Create("d", 64);
  for (const char* k : {"aaa", "bbb", "ccc", "ddd", "eee"}) ASSERT_EQ(TreeInsert(h, k, 1), 1);
  ASSERT_EQ(TreeFlush(h), 1);
  const int32_t highest_before = Header(h).highest;
  const std::string before = ReadFile(Path("d"));
  const uint32_t left_count = Le32(before, 64 + 12);
  ASSERT_LT(left_count, 4u);
  // Fill the right (last) leaf: it has no right neighbour, so the left one takes entries.
  for (const char* k : {"fff", "ggg"}) ASSERT_EQ(TreeInsert(h, k, 1), 1);
  EXPECT_EQ(CheckTree(h), NoFindings());
  EXPECT_EQ(Header(h).highest, highest_before);
  EXPECT_GT(Le32(ReadFile(Path("d")), 64 + 12), left_count);
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, FreePageIsReusedBeforeTheFileGrows) {
  {
    TreeHandle h = Create("d", 64);
    for (const char* k : {"aaa", "bbb", "ccc"}) ASSERT_EQ(TreeInsert(h, k, 1), 1);
    ASSERT_EQ(TreeClose(h), 1);
  }
  // Append a free page 2 to the file and put it on the free list.
  std::string bytes = ReadFile(Path("d"));
  ASSERT_EQ(bytes.size(), 128u);
  bytes += std::string(64, '\0');
  bytes[8] = 2;   // highest page 2
  bytes[20] = 2;  // free-list head 2
  uint32_t word = 0;
  for (int i = 0; i < 28; i += 2) word ^= static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
  for (int i = 0; i < 4; ++i) bytes[28 + i] = static_cast<char>(word >> (8 * i));
  ASSERT_TRUE(WriteFile(Path("d"), bytes));
  ASSERT_EQ(CheckTreeFile(Path("d")), NoFindings());
  TreeHandle h = TreeOpen(Path("d"), true, nullptr);
  ASSERT_NE(h, TreeHandle::kNone);
  for (const char* k : {"ddd", "eee"}) ASSERT_EQ(TreeInsert(h, k, 1), 1);
  const TreeHeader header = Header(h);
  EXPECT_EQ(header.free_head, 0);
  EXPECT_EQ(header.last_leaf, 2) << "the split's new leaf is the free page";
  EXPECT_EQ(header.highest, 3) << "only the new root lengthened the file";
  EXPECT_EQ(CheckTree(h), NoFindings());
  EXPECT_EQ(TreeClose(h), 1);
}

TEST_F(TreeTest, PositionsFollowTheirEntries) {
  TreeHandle h = Create("d", 64);
  TreeHandle other = TreeOpen(Path("d"), true, nullptr);
  ASSERT_EQ(TreeInsert(h, "mmm", 1), 1);
  ASSERT_EQ(TreeInsert(h, "nnn", 1), 1);
  ASSERT_EQ(Find(other, "nnn", 1), 2);
  ASSERT_EQ(TreeSavePosition(other), 1);
  ASSERT_EQ(Find(other, "mmm", 1), 2);
  // Inserts in front of both positions, then enough to split and move entries.
  for (const char* k : {"aaa", "bbb", "ccc", "ddd", "eee", "fff", "ggg", "hhh"}) {
    ASSERT_EQ(TreeInsert(h, k, 1), 1);
    const TreePosition p = TreeCurrentPosition(other);
    ASSERT_EQ(p.status, 1);
    uint8_t d = 0;
    ASSERT_EQ(TreeSavePosition(h), 1);  // h's own position is not what we test
    // Read the entry under other's current position by restoring a save of it.
    const TreePosition saved = TreeSavedPosition(other);
    ASSERT_EQ(saved.status, 1);
    ASSERT_EQ(TreeSavePosition(other), 1);
    ASSERT_EQ(TreeRestorePosition(other, &d), 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(CheckTree(h), NoFindings()) << k;
  }
  // The position still names "mmm": a find of the entry just below it lands there.
  const TreePosition p = TreeCurrentPosition(other);
  uint8_t d = 1;
  ASSERT_EQ(TreeFind(other, "mmm", &d), 2);
  EXPECT_EQ(TreeCurrentPosition(other).page, p.page);
  EXPECT_EQ(TreeCurrentPosition(other).index, p.index);
  EXPECT_EQ(TreeClose(other), 1);
  EXPECT_EQ(TreeClose(h), 1);
}

// Random words with shared stems and varied data bytes, over several page sizes and pools;
// the checker runs at intervals and every word is found at the end.
TEST_F(TreeTest, RandomizedInsertsKeepEveryInvariant) {
  struct Run {
    int32_t page_size, buffers, words;
  } runs[] = {{48, 4, 3000}, {64, 4, 5000}, {128, 5, 8000}, {512, 5, 50000}, {512, 40, 20000}};
  std::mt19937 random(getenv("VIG_SEED") ? static_cast<unsigned>(std::atoi(getenv("VIG_SEED"))) : 12345u);
  for (const Run& run : runs) {
    ASSERT_EQ(TreeShutdown(), 1);
    Init(run.buffers, 512);
    const std::string name = "r" + std::to_string(run.page_size) + "_" + std::to_string(run.buffers);
    TreeHandle h = Create(name, run.page_size);
    ASSERT_NE(h, TreeHandle::kNone);
    const int32_t max_key = std::min(run.page_size - 32, 24);
    std::vector<std::string> stems;
    std::set<std::pair<std::string, uint8_t>> inserted;
    std::uniform_int_distribution<int> letter(0, 25), len(0, max_key), coin(0, 9);
    for (int i = 0; i < run.words; ++i) {
      std::string key;
      if (!stems.empty() && coin(random) < 4) {
        key = stems[static_cast<size_t>(random() % stems.size())];
        if (coin(random) < 3 && !key.empty()) key[0] = static_cast<char>(key[0] ^ 0x20);  // case variant
      } else {
        const int n = len(random) % (coin(random) < 8 ? 9 : max_key + 1);
        for (int j = 0; j < n; ++j) key += static_cast<char>('a' + letter(random));
        stems.push_back(key);
      }
      const auto data = static_cast<uint8_t>(random() % 166);
      std::string folded = key;
      for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const bool fresh = inserted.insert({folded, data}).second;
      const char* dump_at = getenv("VIG_DUMP_AT");
      const bool dump = dump_at != nullptr && std::atoi(dump_at) == i && run.page_size == 64;
      if (dump) {
        ASSERT_EQ(TreeFlush(h), 1);
        std::cerr << "BEFORE inserting '" << key << "'/" << int(data) << "\n" << DumpTreeBytes(ReadFile(Path(name)));
      }
      const int r = TreeInsert(h, key, data);
      if (dump) {
        ASSERT_EQ(TreeFlush(h), 1);
        std::cerr << "AFTER\n" << DumpTreeBytes(ReadFile(Path(name)));
      }
      ASSERT_EQ(r, fresh ? 1 : -1) << run.page_size << " word " << i << " '" << key << "' "
                                   << ToText(TreeLastError().errorcode) << " context "
                                   << static_cast<int>(TreeLastError().context);
      ASSERT_EQ(TreePinnedCount(), pinned_at_start_);
      if (i % (run.words / 10) == 0 || (run.page_size == 48 && i < 300) || getenv("VIG_CHECK_ALL")) {
        ASSERT_EQ(CheckTree(h), NoFindings()) << run.page_size << " after word " << i;
      }
    }
    ASSERT_EQ(CheckTree(h), NoFindings()) << run.page_size;
    for (const auto& [key, data] : inserted) {
      ASSERT_EQ(Find(h, key, data), 2) << run.page_size << " '" << key << "' " << int(data);
    }
    ASSERT_EQ(TreeClose(h), 1);
  }
}

// An insertion right after a find of the same entry takes the find's descent; the file
// must come out byte for byte as without the finds, also when another handle inserts or
// deletes between the find and the insertion (the descent is then stale and not taken).
TEST_F(TreeTest, InsertAfterFindGivesTheBytesOfAPlainInsert) {
  std::mt19937 random(11);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n) w += static_cast<char>('a' + random() % 6);
    words.push_back(w);
  }
  enum Mode { kPlain, kFindFirst, kFindThenOtherHandle };
  auto build = [&](const std::string& name, Mode mode) {
    TreeHandle h = Create(name, 64);
    TreeHandle other = TreeOpen(Path(name), true, nullptr);
    EXPECT_NE(other, TreeHandle::kNone);
    for (size_t i = 0; i < words.size(); ++i) {
      const uint8_t data = static_cast<uint8_t>(i % 3);
      if (mode != kPlain) {
        uint8_t d = data;
        (void)TreeFind(h, words[i], &d);
      }
      if (mode == kFindThenOtherHandle && i % 4 == 0) {
        const std::string& earlier = words[random() % (i + 1)];
        if (i % 8 == 0) {
          (void)TreeDelete(other, earlier, 0);
        } else {
          (void)TreeInsert(other, earlier + "q", 2);
        }
      }
      const int rc = TreeInsert(h, words[i], data);
      EXPECT_TRUE(rc == 1 || TreeLastError().errorcode == TreeErrorCode::kDuplicate) << words[i];
      if (mode == kFindThenOtherHandle && i % 4 == 0) {
        uint8_t d = data;
        EXPECT_EQ(TreeFind(h, words[i], &d), kTreeFound) << words[i];
      }
    }
    EXPECT_EQ(CheckTree(h), NoFindings());
    EXPECT_EQ(TreeClose(other), 1);
    EXPECT_EQ(TreeClose(h), 1);
    return ReadFile(dir_.File(name));
  };
  const std::string plain = build("plain", kPlain);
  EXPECT_GT(plain.size(), 200u * 64u);
  EXPECT_TRUE(build("find", kFindFirst) == plain);
  (void)build("mixed", kFindThenOtherHandle);  // checked and every word found inside
}

}  // namespace
}  // namespace dictionary
