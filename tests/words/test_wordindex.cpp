// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the in-memory word index: exact lookup with ASCII case ignored, spellings kept,
// removal, limits.
#include "words/wordindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Adds two words, then checks three things. Find returns the same id whatever ASCII case the query
// uses. The apostrophe is part of the word. Neither dropping it nor a prefix of the word matches.
TEST(WordIndex, FindsWordsIgnoringAsciiCase) {
  words::WordIndex index;
  const auto paris = index.Add("Paris");
  // ASSERT rather than EXPECT, because the later lines use paris as an id, which means nothing if
  // Add refused the word.
  ASSERT_NE(paris, words::WordIndex::kNoWord);
  ASSERT_NE(index.Add("don't"), words::WordIndex::kNoWord);
  EXPECT_EQ(index.Find("paris"), paris);
  EXPECT_EQ(index.Find("PARIS"), paris);
  EXPECT_TRUE(index.Contains("DON'T"));
  EXPECT_FALSE(index.Contains("dont"));
  EXPECT_FALSE(index.Contains("pari"));
  EXPECT_EQ(index.Spelling(paris), "Paris") << "the index keeps the word's own spelling";
}

// The index must not fold case for bytes above ASCII: only the stored byte itself matches.
TEST(WordIndex, AccentedLettersAreNotFolded) {
  words::WordIndex index;
  ASSERT_NE(index.Add("caf\x82"), words::WordIndex::kNoWord);  // é in code page 850
  EXPECT_TRUE(index.Contains("CAF\x82"));
  EXPECT_FALSE(index.Contains("CAF\x90")) << "É is another byte; only ASCII case folds";
  EXPECT_FALSE(index.Contains("cafe"));
}

// Adding a word already present in another case returns the existing id instead of making a second
// entry. A lower-case spelling replaces a capitalised one, together with its commonness.
TEST(WordIndex, OneEntryPerFoldedWordPreferringLowerCase) {
  words::WordIndex index;
  const auto first = index.Add("Polish", 5);
  const auto second = index.Add("polish", 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(index.Count(), 1u);
  EXPECT_EQ(index.Spelling(first), "polish");
  EXPECT_EQ(index.Commonness(first), 2);
  // The upper-case "POLISH" with commonness 6 changes neither spelling nor commonness, because the
  // kept spelling is already lower case.
  EXPECT_EQ(index.Add("POLISH", 6), first);
  EXPECT_EQ(index.Spelling(first), "polish");
  EXPECT_EQ(index.Commonness(first), 2);
}

TEST(WordIndex, RemoveAndAddAgain) {
  words::WordIndex index;
  for (const char* w : {"alpha", "beta", "gamma"}) ASSERT_NE(index.Add(w), words::WordIndex::kNoWord);
  // Remove matches ignoring ASCII case, as Find does, and a second Remove of the same word returns
  // false.
  EXPECT_TRUE(index.Remove("BETA"));
  EXPECT_FALSE(index.Remove("beta"));
  EXPECT_FALSE(index.Contains("beta"));
  EXPECT_TRUE(index.Contains("gamma")) << "a removed slot must not cut the probe chain";
  EXPECT_EQ(index.Count(), 2u);
  // The test only requires that Find returns the id Add gives now, not that it equals the id
  // "beta" had before removal.
  const auto again = index.Add("Beta");
  EXPECT_EQ(index.Find("beta"), again);
  EXPECT_EQ(index.Count(), 3u);
}

// 20000 words make the index grow many times. Each word is then looked up with an upper-case "W"
// to check that case folding still holds after growing.
TEST(WordIndex, GrowsPastManyWords) {
  words::WordIndex index;
  std::string w;
  for (int i = 0; i < 20000; ++i) {
    // i = 0, 1, 2 give "w0", "w7919", "w15838".
    w = "w" + std::to_string(i * 7919);
    ASSERT_NE(index.Add(w), words::WordIndex::kNoWord);
  }
  for (int i = 0; i < 20000; ++i) {
    w = "W" + std::to_string(i * 7919);
    ASSERT_TRUE(index.Contains(w)) << w;
  }
  // Every added number is a multiple of 7919, so "w1" was never added.
  EXPECT_FALSE(index.Contains("w1"));
}

// Add refuses an empty word and one longer than kMaxWordLength with kNoWord. Neither is ever
// contained, and Remove of the empty word returns false. A word of exactly kMaxWordLength is
// accepted.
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

namespace {

// Every node of both tries, and every word's chain link and sound-alike key, the same.
void ExpectSameSearchParts(const words::WordIndex& a, const words::WordIndex& b) {
  // Comparing IdLimit first lets the id loops below run over one range in both indexes.
  ASSERT_EQ(a.IdLimit(), b.IdLimit());
  // trie takes each of the two member functions in turn, so the same comparison runs for the
  // letter trie and the sound trie.
  for (const auto trie : {&words::WordIndex::Letters, &words::WordIndex::Sounds}) {
    const words::WordTrie& x = (a.*trie)();
    const words::WordTrie& y = (b.*trie)();
    ASSERT_EQ(x.NodeCount(), y.NodeCount());
    for (std::uint32_t n = 0; n < x.NodeCount(); ++n) {
      // Fields are compared node by node at the same index, so the two tries must hold their nodes
      // in the same order, not just in the same shape.
      ASSERT_EQ(x.At(n).ch, y.At(n).ch) << n;
      ASSERT_EQ(x.At(n).child, y.At(n).child) << n;
      ASSERT_EQ(x.At(n).sibling, y.At(n).sibling) << n;
      ASSERT_EQ(x.At(n).head, y.At(n).head) << n;
    }
    for (std::uint32_t id = 0; id < a.IdLimit(); ++id) ASSERT_EQ(x.Next(id), y.Next(id)) << id;
  }
  for (std::uint32_t id = 0; id < a.IdLimit(); ++id) {
    EXPECT_EQ(a.SoundKeyOf(id), b.SoundKeyOf(id)) << id;
    EXPECT_EQ(a.Spelling(id), b.Spelling(id)) << id;
    EXPECT_EQ(a.Commonness(id), b.Commonness(id)) << id;
  }
}

// One index is built with Add, which fills the tries at once. The other is built with AddForLookup
// and a later BuildSearchParts. Both must match node for node, and still match after the same
// Remove and Add on each.
TEST(WordIndex, SearchPartsMadeLaterAreThoseAddMakes) {
  // Duplicates in other cases, a lower-case spelling arriving after a capitalised one,
  // accented bytes, an apostrophe, words sharing prefixes and sound-alike keys.
  std::vector<std::string> list = {"Paris", "paris", "apple", "Apples", "apply", "knight",
                                   "night", "nite", "don't", "caf\x82", "CAF\x82", "phone",
                                   "fone", "x", "Xylophone", "xylophone"};
  // A fixed seed makes every run generate the same 3000 extra words.
  unsigned r = 7;
  for (int i = 0; i < 3000; ++i) {
    // Lengths cycle from 3 to 8, since i % 6 adds 0 to 5.
    std::string w(3 + i % 6, 'a');
    for (auto& c : w) {
      r = r * 1103515245u + 12345u;
      // About one letter in seven is upper case, when (r >> 20) % 7 is zero, so case folding is
      // exercised in the generated words too.
      c = static_cast<char>((r >> 20) % 7 == 0 ? 'A' + (r >> 8) % 26 : 'a' + (r >> 8) % 26);
    }
    list.push_back(w);
  }
  words::WordIndex eager;
  words::WordIndex deferred;
  deferred.Reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Commonness values cycle 0 to 7, so the rule that keeps a lower-case spelling's commonness is
    // compared as well.
    const auto cls = static_cast<std::uint8_t>(i % 8);
    const auto id = eager.Add(list[i], cls);
    // Both indexes must hand out the same id for each word, because ExpectSameSearchParts compares
    // them by id.
    ASSERT_EQ(deferred.AddForLookup(list[i], cls), id);
    ASSERT_EQ(deferred.Find(list[i]), id) << "lookups work before the search's parts";
  }
  // eager is compacted first; the test expects its compacted tries to equal what BuildSearchParts
  // makes.
  eager.Compact();
  EXPECT_EQ(deferred.Letters().NodeCount(), 1u) << "nothing in the tries yet";
  deferred.BuildSearchParts();
  ExpectSameSearchParts(eager, deferred);
  // Both go on alike afterwards.
  EXPECT_TRUE(eager.Remove("apple"));
  EXPECT_TRUE(deferred.Remove("apple"));
  eager.Add("zebra");
  deferred.Add("zebra");
  ExpectSameSearchParts(eager, deferred);
}

}  // namespace
