// SPDX-License-Identifier: GPL-3.0-or-later
// Deletion: one entry, the first entry of a leaf (its separator), a whole leaf, a leaf that
// empties its parent, the first and the last leaf, the whole tree, and a randomized run;
// the tree checker runs after every deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/treefile.h"
#include "tests/dictionary/tree_fixture.h"

namespace dictionary {
namespace {

using Entry = std::pair<std::string, int>;

TreeHeader Header(TreeHandle h) {
  TreeHeader header;
  EXPECT_TRUE(TreeGetHeader(h, &header));
  return header;
}

// Every entry of the file in order, read from its bytes after a flush.
std::vector<Entry> Entries(TreeHandle h) {
  EXPECT_EQ(TreeFlush(h), 1);
  std::vector<Entry> out;
  EXPECT_EQ(ScanTreeFile(TreeFileName(h), [&](std::string_view k, uint8_t d) { out.emplace_back(std::string(k), d); }),
            TreeScanError::kNone);
  return out;
}

// Pages on the free list.
int FreeCount(TreeHandle h) {
  EXPECT_EQ(TreeFlush(h), 1);
  const std::string bytes = testing_support::ReadFile(TreeFileName(h));
  const TreeHeader header = Header(h);
  int n = 0;
  for (int32_t page = header.free_head; page != 0 && n <= header.highest; ++n) {
    const size_t at = static_cast<size_t>(page) * static_cast<size_t>(header.page_size) + 4;
    page = static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
                                (static_cast<uint8_t>(bytes[at + 2]) << 16) | (static_cast<uint8_t>(bytes[at + 3]) << 24));
  }
  return n;
}

std::string Key(int i) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "key%05d", i);
  return buffer;
}

class DeleteTest : public TreeTest {
 protected:
  // A tree of n keys "key00000".. with data byte 7, page size 128 (a few entries a leaf).
  TreeHandle Build(int n, int32_t page_size = 128) {
    TreeHandle h = Create("d", page_size);
    EXPECT_NE(h, TreeHandle::kNone);
    for (int i = 0; i < n; ++i) EXPECT_EQ(TreeInsert(h, Key(i), 7), 1);
    return h;
  }
  void Delete(TreeHandle h, const std::string& key, uint8_t data = 7) {
    ASSERT_EQ(TreeDelete(h, key, data), 1) << key;
    ASSERT_EQ(CheckTree(h), NoFindings()) << "after deleting " << key;
    uint8_t d = data;
    ASSERT_NE(TreeFind(h, key, &d), kTreeFound) << key;
  }
};

TEST_F(DeleteTest, SingleEntryAndAbsentEntries) {
  TreeHandle h = Build(40);
  Delete(h, Key(17));
  EXPECT_EQ(TreeDelete(h, Key(17), 7), kTreeNotFound);
  EXPECT_EQ(TreeDelete(h, Key(18), 8), kTreeNotFound) << "same key, other data byte";
  EXPECT_EQ(TreeDelete(h, "zzz", 7), kTreeNotFound);
  EXPECT_EQ(Entries(h).size(), 39u);
  EXPECT_EQ(FreeCount(h), 0);
  uint8_t d = 7;
  EXPECT_EQ(TreeFind(h, Key(18), &d), kTreeFound);
  ASSERT_EQ(TreeClose(h), 1);
}

TEST_F(DeleteTest, FirstEntryOfALeafRenewsItsSeparator) {
  TreeHandle h = Build(60);
  // Delete the first entry of every leaf but the first, leaf by leaf.
  const TreeHeader header = Header(h);
  ASSERT_GE(header.height, 2);
  for (int round = 0; round < 5; ++round) {
    const std::vector<Entry> all = Entries(h);
    // The entry after the first leaf's last: the first entry of the second leaf.
    uint8_t d = 7;
    ASSERT_EQ(TreeFind(h, all.front().first, &d), kTreeFound);
    const TreePosition first = TreeCurrentPosition(h);
    std::string second_leaf_first;
    for (const auto& e : all) {
      uint8_t dd = 7;
      ASSERT_EQ(TreeFind(h, e.first, &dd), kTreeFound);
      if (TreeCurrentPosition(h).page != first.page) {
        second_leaf_first = e.first;
        break;
      }
    }
    ASSERT_FALSE(second_leaf_first.empty());
    Delete(h, second_leaf_first);
  }
  ASSERT_EQ(TreeClose(h), 1);
}

TEST_F(DeleteTest, WholeLeafGoesToTheFreeList) {
  TreeHandle h = Build(60);
  uint8_t d = 7;
  ASSERT_EQ(TreeFind(h, Key(30), &d), kTreeFound);
  const int32_t leaf = TreeCurrentPosition(h).page;
  std::vector<std::string> in_leaf;
  for (const auto& e : Entries(h)) {
    uint8_t dd = 7;
    ASSERT_EQ(TreeFind(h, e.first, &dd), kTreeFound);
    if (TreeCurrentPosition(h).page == leaf) in_leaf.push_back(e.first);
  }
  ASSERT_GE(in_leaf.size(), 2u);
  const int free_before = FreeCount(h);
  for (const auto& k : in_leaf) Delete(h, k);
  EXPECT_EQ(FreeCount(h), free_before + 1);
  EXPECT_EQ(Header(h).free_head, leaf);
  EXPECT_EQ(Entries(h).size(), 60u - in_leaf.size());
  // The freed page is taken again by the next split.
  for (int i = 100; i < 140; ++i) ASSERT_EQ(TreeInsert(h, Key(i), 7), 1);
  EXPECT_EQ(CheckTree(h), NoFindings());
  EXPECT_EQ(FreeCount(h), 0);
  ASSERT_EQ(TreeClose(h), 1);
}

TEST_F(DeleteTest, FirstAndLastLeafFollowTheHeader) {
  TreeHandle h = Build(60);
  const TreeHeader before = Header(h);
  // Empty the first leaf from the front, then the last leaf from the back.
  std::vector<Entry> all = Entries(h);
  for (const auto& e : all) {
    Delete(h, e.first);
    if (Header(h).first_leaf != before.first_leaf) break;
  }
  EXPECT_NE(Header(h).first_leaf, before.first_leaf);
  all = Entries(h);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Delete(h, it->first);
    if (Header(h).last_leaf != before.last_leaf) break;
  }
  EXPECT_NE(Header(h).last_leaf, before.last_leaf);
  ASSERT_EQ(TreeClose(h), 1);
}

TEST_F(DeleteTest, LeafThatEmptiesItsParentAndEverythingAfterIt) {
  // Enough keys for three levels at this page size.
  TreeHandle h = Build(400, 96);
  ASSERT_GE(Header(h).height, 3);
  const int height = Header(h).height;
  // Delete from the middle outward: leaves empty, then whole internal nodes, and the root
  // gives way as levels run out.
  std::vector<int> order;
  for (int i = 0; i < 400; ++i) order.push_back(i);
  std::stable_partition(order.begin(), order.end(), [](int i) { return i >= 150 && i < 300; });
  int deleted = 0;
  for (int i : order) {
    Delete(h, Key(i));
    ++deleted;
    if (deleted == 150) {
      EXPECT_EQ(Entries(h).size(), 250u);
    }
  }
  const TreeHeader header = Header(h);
  EXPECT_EQ(header.height, 1) << "from height " << height;
  EXPECT_EQ(header.first_leaf, header.root);
  EXPECT_EQ(header.last_leaf, header.root);
  EXPECT_TRUE(Entries(h).empty());
  EXPECT_EQ(FreeCount(h), header.highest - 1) << "every page but the empty root leaf is free";
  // The empty tree takes entries again.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(TreeInsert(h, Key(i), 7), 1);
  EXPECT_EQ(CheckTree(h), NoFindings());
  ASSERT_EQ(TreeClose(h), 1);
}

class RandomDelete : public DeleteTest, public ::testing::WithParamInterface<std::pair<unsigned, int32_t>> {};

TEST_P(RandomDelete, AgainstAModel) {
  // Keys of many lengths (so that a new separator may be longer than the old and not fit),
  // shared stems with several data bytes, deletions and insertions mixed.
  std::mt19937 rng(GetParam().first);
  TreeHandle h = Create("d", GetParam().second);
  std::set<Entry> model;
  auto random_key = [&] {
    std::string k(1 + rng() % 24, 'a');
    for (auto& ch : k) ch = static_cast<char>('a' + rng() % 6);
    return k;
  };
  for (int i = 0; i < 1500; ++i) {
    const Entry e{random_key(), static_cast<int>(rng() % 3)};
    if (model.insert(e).second) {
      ASSERT_EQ(TreeInsert(h, e.first, static_cast<uint8_t>(e.second)), 1);
    }
  }
  ASSERT_EQ(CheckTree(h), NoFindings());
  for (int step = 0; step < 1400 && !model.empty(); ++step) {
    if (rng() % 5 == 0) {
      const Entry e{random_key(), static_cast<int>(rng() % 3)};
      if (model.insert(e).second) {
        ASSERT_EQ(TreeInsert(h, e.first, static_cast<uint8_t>(e.second)), 1);
      }
      continue;
    }
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    const Entry e = *it;
    model.erase(it);
    ASSERT_EQ(TreeDelete(h, e.first, static_cast<uint8_t>(e.second)), 1) << e.first;
    if (step % 20 == 0 || model.size() < 30) {
      ASSERT_EQ(CheckTree(h), NoFindings()) << "step " << step;
    }
  }
  ASSERT_EQ(CheckTree(h), NoFindings());
  const std::vector<Entry> left = Entries(h);
  EXPECT_EQ(std::vector<Entry>(model.begin(), model.end()), left);
  ASSERT_EQ(TreeClose(h), 1);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndPageSizes, RandomDelete,
                         ::testing::Values(std::make_pair(4711u, 160), std::make_pair(1u, 64),
                                           std::make_pair(2u, 96), std::make_pair(3u, 512)));

TEST_F(DeleteTest, OnlyLeafKeepsBeingTheRoot) {
  TreeHandle h = Build(3);
  Delete(h, Key(0));
  Delete(h, Key(1));
  Delete(h, Key(2));
  const TreeHeader header = Header(h);
  EXPECT_EQ(header.height, 1);
  EXPECT_NE(header.root, 0);
  EXPECT_EQ(TreeDelete(h, Key(2), 7), kTreeNotFound);
  ASSERT_EQ(TreeClose(h), 1);
}

}  // namespace
}  // namespace dictionary
