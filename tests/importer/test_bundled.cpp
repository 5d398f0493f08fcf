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
    if (stem.empty() || importer::HasForeignLetter(stem)) continue;  // vigadd skips those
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

// Known (1) or not (0) in a dictionary.
int Knows(const char* dictionary, std::string word) {
  if (TreeInit(5, 512) != 1) return -1;
  TreeHandle h = TreeOpen(dictionary, false, nullptr);
  if (h == TreeHandle::kNone) return -1;
  const uint8_t code = EncodeWord(word);
  uint8_t data = code;
  const int found = TreeFind(h, word, &data);
  (void)TreeShutdown();
  return found == kTreeFound ? 1 : 0;
}

// The chosen American list knows the common words wamerican lacked and none of the near
// misses of its larger list; the British and Canadian ones spell as their countries do.
TEST(BundledDictionary, WordsOfEachVariant) {
  struct Case {
    const char* dictionary;
    const char* word;
    int known;
  } const cases[] = {
      {BUNDLED_DICTIONARY, "installer", 1},     {BUNDLED_DICTIONARY, "runtime", 1},
      {BUNDLED_DICTIONARY, "jurisdictions", 1}, {BUNDLED_DICTIONARY, "extensible", 1},
      {BUNDLED_DICTIONARY, "reintroduce", 1},   {BUNDLED_DICTIONARY, "color", 1},
      {BUNDLED_DICTIONARY, "accidently", 0},    {BUNDLED_DICTIONARY, "surprize", 0},
      {BUNDLED_DICTIONARY, "withing", 0},       {BUNDLED_DICTIONARY, "colour", 0},
      {DICTIONARY_GB, "colour", 1},             {DICTIONARY_GB, "color", 0},
      {DICTIONARY_GB, "organise", 1},           {DICTIONARY_GB, "runtime", 1},
      {DICTIONARY_CA, "colour", 1},             {DICTIONARY_CA, "organize", 1},
      {DICTIONARY_CA, "color", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Knows(c.dictionary, c.word), c.known) << c.dictionary << " " << c.word;
  EXPECT_EQ(CheckTreeFile(DICTIONARY_GB), std::vector<std::string>{});
  EXPECT_EQ(CheckTreeFile(DICTIONARY_CA), std::vector<std::string>{});
}

}  // namespace
