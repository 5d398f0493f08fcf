// SPDX-License-Identifier: GPL-3.0-or-later
// A tree library set up for one test: initialised with a given pool, a temporary folder,
// and the check at the end that no page stays pinned and the pool is sound.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/treefile.h"
#include "testing/tempdir.h"

namespace dictionary {

class TreeTest : public ::testing::Test {
 protected:
  void Init(int32_t buffers, int32_t buffer_size) {
    ASSERT_EQ(TreeInit(buffers, buffer_size), 1);
    pinned_at_start_ = TreePinnedCount();
  }
  void SetUp() override { Init(5, 512); }
  void TearDown() override {
    EXPECT_EQ(TreePinnedCount(), pinned_at_start_) << "a page stayed pinned";
    if (TreePool() != nullptr) {
      EXPECT_EQ(CheckPool(TreePool()), std::vector<std::string>{});
    }
    (void)TreeShutdown();
  }
  std::string Path(const std::string& name) const { return dir_.File(name).string(); }
  TreeHandle Create(const std::string& name, int32_t page_size = 512) {
    return TreeCreate(Path(name), nullptr, page_size);
  }
  // Finds key and data byte; returns TreeFind's result.
  static int Find(TreeHandle h, const std::string& key, uint8_t data, uint8_t* out = nullptr) {
    uint8_t d = data;
    const int result = TreeFind(h, key, &d);
    if (out != nullptr) *out = d;
    return result;
  }

  testing_support::TempDir dir_;
  int pinned_at_start_ = 0;
};

inline std::vector<std::string> NoFindings() { return {}; }

}  // namespace dictionary
