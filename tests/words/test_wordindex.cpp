// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the in-memory word index: exact lookup with ASCII case ignored, spellings kept,
// removal, limits.
#include "words/wordindex.h"

#include <gtest/gtest.h>

namespace {

TEST(WordIndex, FindsWordsIgnoringAsciiCase) {
  words::WordIndex index;
  const auto paris = index.Add("Paris");
  ASSERT_NE(paris, words::WordIndex::kNoWord);
  ASSERT_NE(index.Add("don't"), words::WordIndex::kNoWord);
  EXPECT_EQ(index.Find("paris"), paris);
  EXPECT_EQ(index.Find("PARIS"), paris);
  EXPECT_TRUE(index.Contains("DON'T"));
  EXPECT_FALSE(index.Contains("dont"));
  EXPECT_FALSE(index.Contains("pari"));
  EXPECT_EQ(index.Spelling(paris), "Paris") << "the index keeps the word's own spelling";
}

TEST(WordIndex, AccentedLettersAreNotFolded) {
  words::WordIndex index;
  ASSERT_NE(index.Add("caf\x82"), words::WordIndex::kNoWord);  // é in code page 850
  EXPECT_TRUE(index.Contains("CAF\x82"));
  EXPECT_FALSE(index.Contains("CAF\x90")) << "É is another byte; only ASCII case folds";
  EXPECT_FALSE(index.Contains("cafe"));
}

TEST(WordIndex, OneEntryPerFoldedWordPreferringLowerCase) {
  words::WordIndex index;
  const auto first = index.Add("Polish", 5);
  const auto second = index.Add("polish", 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(index.Count(), 1u);
  EXPECT_EQ(index.Spelling(first), "polish");
  EXPECT_EQ(index.Commonness(first), 2);
  EXPECT_EQ(index.Add("POLISH", 6), first);
  EXPECT_EQ(index.Spelling(first), "polish");
  EXPECT_EQ(index.Commonness(first), 2);
}

TEST(WordIndex, RemoveAndAddAgain) {
  words::WordIndex index;
  for (const char* w : {"alpha", "beta", "gamma"}) ASSERT_NE(index.Add(w), words::WordIndex::kNoWord);
  EXPECT_TRUE(index.Remove("BETA"));
  EXPECT_FALSE(index.Remove("beta"));
  EXPECT_FALSE(index.Contains("beta"));
  EXPECT_TRUE(index.Contains("gamma")) << "a removed slot must not cut the probe chain";
  EXPECT_EQ(index.Count(), 2u);
  const auto again = index.Add("Beta");
  EXPECT_EQ(index.Find("beta"), again);
  EXPECT_EQ(index.Count(), 3u);
}

TEST(WordIndex, GrowsPastManyWords) {
  words::WordIndex index;
  std::string w;
  for (int i = 0; i < 20000; ++i) {
    w = "w" + std::to_string(i * 7919);
    ASSERT_NE(index.Add(w), words::WordIndex::kNoWord);
  }
  for (int i = 0; i < 20000; ++i) {
    w = "W" + std::to_string(i * 7919);
    ASSERT_TRUE(index.Contains(w)) << w;
  }
  EXPECT_FALSE(index.Contains("w1"));
}

TEST(WordIndex, EmptyAndOverLongWords) {
  words::WordIndex index;
  const std::string longest(words::kMaxWordLength, 'a');
  const std::string tooLong(words::kMaxWordLength + 1, 'a');
  EXPECT_EQ(index.Add(""), words::WordIndex::kNoWord);
  EXPECT_EQ(index.Add(tooLong), words::WordIndex::kNoWord);
  EXPECT_NE(index.Add(longest), words::WordIndex::kNoWord);
  EXPECT_TRUE(index.Contains(longest));
  EXPECT_FALSE(index.Contains(""));
  EXPECT_FALSE(index.Contains(tooLong));
  EXPECT_FALSE(index.Remove(""));
}

}  // namespace
