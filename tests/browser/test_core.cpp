// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's plain logic: finding the dictionary and the user-word file, the list's
// order and batch insertion, the busy animation's frame order.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "browser/core/paths.h"
#include "browser/core/wordlist.h"
#include "testing/tempdir.h"

using namespace vigdict;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Wraps a copy of the map as the environment lookup the path finder expects, moving the map into
// the lambda so the returned pointers stay valid while the lookup lives; a name missing from the
// map gives nullptr, as an unset variable would.
EnvironmentLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

}  // namespace

// Folder "b" holds the only dictionary file and "a" the only user-word file, so each case shows
// which folder the search settled on; "cwd" starts empty and gets a dictionary only at the end.
TEST(Paths, FoundAsTheVariablesAndTheSearchSay) {
  TempDir tmp;
  const std::string cwd = (tmp.Path() / "cwd").string();
  const std::string a = (tmp.Path() / "a").string();
  const std::string b = (tmp.Path() / "b").string();
  for (const auto& dir : {cwd, a, b}) std::filesystem::create_directories(dir);
  ASSERT_TRUE(WriteFile(b + "/orthovig.dct", "x"));
  ASSERT_TRUE(WriteFile(a + "/words.usr", "x"));
  // A folder in "a" has the dictionary's file name, so in the DPATH case the search must skip it
  // and take b's file even though "a" is listed first.
  std::filesystem::create_directories(a + "/orthovig.dct");  // a folder is no dictionary

  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool found;
    std::string dictionary, userWords;
  } cases[] = {
      {"variables name the folders, whether the files exist or not",
       {{"OV_DICT_PATH", "/opt/d"}, {"OV_USER_PATH", "/opt/u/"}, {"DPATH", a + ":" + b}},
       true, "/opt/d/orthovig.dct", "/opt/u/words.usr"},
      {"DPATH searched in order, separated by ':' or ';', empty entries skipped",
       {{"DPATH", ":" + a + ";" + b}}, true, b + "/orthovig.dct", a + "/words.usr"},
      {"no user-word file anywhere: words.usr in the current folder",
       {{"DPATH", b}}, true, b + "/orthovig.dct", cwd + "/words.usr"},
      {"no dictionary: nothing found, no user-word file looked for",
       {{"DPATH", a}, {"OV_USER_PATH", "/opt/u"}}, false, "", ""},
      {"an empty variable counts as not set",
       {{"OV_DICT_PATH", ""}, {"DPATH", b}}, true, b + "/orthovig.dct", cwd + "/words.usr"},
  };
  for (const Case& c : cases) {
    const DictionaryPaths paths = FindDictionaryPaths(Env(c.env), cwd);
    EXPECT_EQ(paths.found, c.found) << c.what;
    EXPECT_EQ(paths.dictionary, c.dictionary) << c.what;
    EXPECT_EQ(paths.userWords, c.userWords) << c.what;
  }

  // The current folder comes first.
  ASSERT_TRUE(WriteFile(cwd + "/orthovig.dct", "x"));
  // With a dictionary now in cwd and DPATH pointing at "b", cwd's file wins, so the current folder
  // is searched before DPATH.
  EXPECT_EQ(FindDictionaryPaths(Env({{"DPATH", b}}), cwd).dictionary, cwd + "/orthovig.dct");
}

TEST(WordList, AscendingWithCaseIgnoredAndEqualWordsAfterListedOnes) {
  WordList list;
  // Two batches go through PlanInsert and InsertRunOf, and the list is then checked whole. "Apple"
  // lands before "apple" as in its batch, and the second batch's equal "apple" goes after both.
  // The empty text sorts first and the text with a byte above 0x7F last, after every ASCII word.
  WordBatch first = {{"pear", 0}, {"Apple", 0}, {"apple", 1}, {"\x84pfel", 0}, {"", 0}};
  for (const InsertRun& run : list.PlanInsert(first)) list.InsertRunOf(first, run);
  WordBatch second = {{"banana", 1}, {"apple", 0}, {"zebra", 0}, {"pea", 0}};
  for (const InsertRun& run : list.PlanInsert(second)) list.InsertRunOf(second, run);

  const std::vector<std::pair<std::string, USHORT>> expected = {
      {"", 0},     {"Apple", 0}, {"apple", 1}, {"apple", 0}, {"banana", 1},
      {"pea", 0},  {"pear", 0},  {"zebra", 0}, {"\x84pfel", 0}};
  ASSERT_EQ(list.Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.At(i).text, expected[i].first) << i;
    EXPECT_EQ(list.At(i).mark, expected[i].second) << i;
  }
  // The longest text is "banana" at 6 bytes.
  EXPECT_EQ(list.LongestText(), 6u);
  list.Remove(0);
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
  // Clear empties the list but keeps the widest length seen.
  EXPECT_EQ(list.LongestText(), 6u) << "the longest text so far stays";
}

// "a" and "b" are already listed and "c" to "e" all sort after them, so the plan is a single run
// at position 2 (the list's end) with count 3.
TEST(WordList, WordsArrivingInOrderGoInAsOneRun) {
  WordList list;
  WordBatch batch = {{"a", 0}, {"b", 0}};
  for (const InsertRun& run : list.PlanInsert(batch)) list.InsertRunOf(batch, run);
  WordBatch more = {{"c", 0}, {"d", 0}, {"e", 0}};
  const auto runs = list.PlanInsert(more);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].position, 2u);
  EXPECT_EQ(runs[0].count, 3u);
}

TEST(FrameCycle, ForwardToTheLastFrameThenBackAndSoOn) {
  // With 11 frames, 24 ticks show 0 up to 10 (11 ticks), 9 back down to 0 (10 ticks), then 1, 2,
  // 3; the end frames are not repeated at the turns.
  FrameCycle cycle(11);
  std::vector<int> shown;
  for (int i = 0; i < 24; ++i) shown.push_back(cycle.Tick());
  const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9,
                                     8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3};
  EXPECT_EQ(shown, expected);
  // Reset brings the cycle back to frame 0 going forward, whatever direction it had.
  cycle.Reset();
  EXPECT_EQ(cycle.Tick(), 0);
  EXPECT_EQ(cycle.Tick(), 1);
}
