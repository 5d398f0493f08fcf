// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary the build made from the English word list: sound, and holding every word.
#include <gtest/gtest.h>

#include <fstream>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "importer/wordlist.h"

namespace {

using namespace dictionary;

TEST(BundledDictionary, IsSoundAndHoldsEveryWordOfTheList) {
  EXPECT_EQ(CheckTreeFile(BUNDLED_DICTIONARY), std::vector<std::string>{});
  std::ifstream in(WORD_LIST, std::ios::binary);
  ASSERT_TRUE(in);
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text = importer::IsUtf8WithNonAscii(utf8) ? importer::Utf8To850(utf8) : utf8;
  ASSERT_EQ(TreeInit(5, 512), 1);
  TreeHandle h = TreeOpen(BUNDLED_DICTIONARY, false, nullptr);
  ASSERT_NE(h, TreeHandle::kNone);
  importer::WordReader reader(text);
  int words = 0;
  while (!reader.AtEnd()) {
    std::string stem = reader.Next();
    if (stem.empty()) continue;
    const std::string word = stem;
    const uint8_t code = EncodeWord(stem);
    uint8_t data = code;
    ASSERT_EQ(TreeFind(h, stem, &data), kTreeFound) << word;
    ++words;
  }
  EXPECT_GT(words, 100000);
  EXPECT_EQ(TreePinnedCount(), 0);
  EXPECT_EQ(TreeShutdown(), 1);
}

}  // namespace
