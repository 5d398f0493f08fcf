// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs with which the dictionary fuzz target once found a fault (tests/dictionary/fuzz/),
// run through the same exercise: open the bytes as a dictionary, find and insert words,
// close. Each must now end in error codes only, and the checker must say what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dictionary/treefile.h"
#include "testing/dictexercise.h"
#include "testing/tempdir.h"

namespace {

struct Case {
  const char* file;     // in tests/dictionary/fuzz/
  const char* finding;  // text in one of the checker's findings ("" for a sound file)
  const char* fault;    // what went wrong before the fix
};

const Case kCases[] = {
    {"check-highest-overflow.dct", "highest page 2147483647",
     "the checker overflowed adding 1 to a highest page number of 2^31-1"},
    {"refresh-leaf-chain-loop.dct", "reached twice",
     "a loop in the leaf chain kept the separator refresh going, splitting and allocating, for "
     "about ten million page reads and writes"},
    {"refresh-leaf-chain-loop-2.dct", "reached twice",
     "with the refresh bounded by the page count, a loop in the leaf chain still split and "
     "allocated a page for every page of the loop, on every insert"},
};

TEST(FuzzRegressions, EachInputEndsInErrorCodesOnly) {
  const std::filesystem::path folder = FUZZ_REGRESSIONS;
  std::set<std::string> listed;
  for (const Case& c : kCases) {
    listed.insert(c.file);
    const std::string bytes = testing_support::ReadFile(folder / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const std::vector<std::string> findings = dictionary::CheckTreeBytes(bytes);
    if (*c.finding == '\0') {
      EXPECT_EQ(findings, std::vector<std::string>{}) << c.file;
    } else {
      const bool named = std::any_of(findings.begin(), findings.end(),
                                     [&](const std::string& f) { return f.find(c.finding) != std::string::npos; });
      EXPECT_TRUE(named) << c.file << ": no finding names \"" << c.finding << "\"";
    }
    EXPECT_EQ(testing_support::ExerciseDictionaryBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << c.file << " (" << c.fault << ")";
  }
  // Every input kept in the folder is in the table.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " is not in the table";
  }
}

}  // namespace
