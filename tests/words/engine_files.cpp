// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's files under stress: two processes changing one user-word file at once, a
// write that fails half way (a file-size limit stands in for a full disk), files reached
// through symbolic links, and dictionaries whose tree above the leaves is damaged.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/treefile.h"
#include "engine_fixture.h"

namespace words_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// A word of letters only for a number (the engine's words hold no digits).
std::string Word(char process, int n) {
  std::string w = "zq";
  w += process;
  do {
    w += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return w;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

// Two processes add words and delete every other one of their own for two seconds, each
// through its own engine on the same user-word file. Each writes down what the engine
// acknowledged; at the end every acknowledged word that was not deleted is in the file and
// every acknowledged deletion is gone from it.
TEST_F(EngineTest, TwoProcessesChangingUserWordsLoseNothing) {
  ASSERT_TRUE(WriteFile(user_, ""));
  std::vector<pid_t> children;
  for (char process : {'a', 'b'}) {
    const std::string log = dir_.File(std::string("log-") + process).string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::ofstream out(log);
      if (InitDictionary(dict_.c_str(), user_.c_str(), 0) != words::kDictOpen) ::_exit(3);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        const std::string w = Word(process, n);
        if (AddWord(w.c_str()) == words::kAdded) out << '+' << w << '\n';
        if (n % 2 == 1) {
          const std::string old = Word(process, n - 1);
          if (DeleteWord(old.c_str()) != 0) out << '-' << old << '\n';
        }
      }
      out.close();
      CloseDictionary();
      ::_exit(out ? 0 : 4);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::set<std::string> file = Lines(ReadFile(user_));
  std::size_t added = 0, deleted = 0;
  for (char process : {'a', 'b'}) {
    std::set<std::string> kept;
    std::istringstream in(ReadFile(dir_.File(std::string("log-") + process)));
    for (std::string line; std::getline(in, line);) {
      if (line[0] == '+') {
        kept.insert(line.substr(1));
        ++added;
      } else {
        kept.erase(line.substr(1));
        EXPECT_EQ(file.count(line.substr(1)), 0u) << "deleted and back: " << line;
        ++deleted;
      }
    }
    for (const auto& w : kept) EXPECT_EQ(file.count(w), 1u) << "acknowledged and lost: " << w;
  }
  EXPECT_GT(added, 20u);
  EXPECT_GT(deleted, 10u);
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
    EXPECT_EQ(e.path().filename().string().find("words.usr."), std::string::npos) << "left: " << e.path();
  }
}

// A write that fails part way (the file may grow by a few bytes only, as on a nearly full
// disk) leaves the file as it was: no fragment of the word that a later start would read as
// a word, no temporary file.
TEST_F(EngineTest, FailedWritesLeaveNoFragment) {
  const struct {
    const char* before;  // the user-word file before
    const char* add;     // a word to add, or null
    const char* remove;  // a word to delete, or null
    rlim_t limit;        // bytes a file may hold
  } rows[] = {
      {"alpha\n", "abcdefghijkl", nullptr, 9},
      {"alpha", "abcdefghijkl", nullptr, 8},  // the missing newline is taken back too
      {"alpha\nbravo\ncharlie\n", nullptr, "bravo", 5},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(WriteFile(user_, row.before));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (InitDictionary(dict_.c_str(), user_.c_str(), 0) != words::kDictOpen) ::_exit(3);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{row.limit, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
      bool ok = true;
      if (row.add) ok = AddWord(row.add) == words::kAddFailed && FindWord(row.add) == 0;
      if (row.remove) ok = DeleteWord(row.remove) == 0 && FindWord(row.remove) == 1;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.before << " status " << status;
    EXPECT_EQ(ReadFile(user_), row.before);
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
      EXPECT_EQ(e.path().filename().string().find("words.usr."), std::string::npos) << "left: " << e.path();
    }
  }
}

// Files reached through symbolic links are changed where the links point; the links stay.
TEST_F(EngineTest, LinkedFilesAreReplacedWhereTheLinksPoint) {
  const std::filesystem::path real = dir_.File("real");
  ASSERT_TRUE(std::filesystem::create_directory(real));
  ASSERT_TRUE(MakeDictionary((real / "orthovig.dct").string(), SmallList()));
  ASSERT_TRUE(WriteFile(real / "words.usr", "mine\nyours\n"));
  const std::string dict = dir_.File("linked.dct").string(), user = dir_.File("linked.usr").string();
  std::filesystem::create_symlink("real/orthovig.dct", dict);
  std::filesystem::create_symlink(real / "words.usr", user);
  ASSERT_EQ(InitDictionary(dict.c_str(), user.c_str(), 0), words::kDictOpen);
  EXPECT_EQ(AddWord("theirs"), words::kAdded);
  EXPECT_NE(DeleteWord("mine"), 0u);
  EXPECT_NE(DeleteWord("banana"), 0u);
  CloseDictionary();
  EXPECT_TRUE(std::filesystem::is_symlink(dict));
  EXPECT_TRUE(std::filesystem::is_symlink(user));
  EXPECT_EQ(ReadFile(real / "words.usr"), "yours\ntheirs\n");
  EXPECT_EQ(dictionary::CheckTreeFile((real / "orthovig.dct").string()), std::vector<std::string>{});
  ASSERT_EQ(InitDictionary((real / "orthovig.dct").c_str(), "", 0), words::kDictNoUserWords);
  EXPECT_EQ(FindWord("banana"), 0u);
  EXPECT_EQ(FindWord("apple"), 1u);
}

// A dictionary the user may not write is not changed, even in a folder the user may write.
TEST_F(EngineTest, ReadOnlyDictionaryInWritableFolderIsKept) {
  ASSERT_EQ(::chmod(dict_.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
  const std::string before = ReadFile(dict_);
  auto run = [&] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    bool ok = InitDictionary(dict_.c_str(), dir_.File("nobody.usr").c_str(), 0) == words::kDictReadOnly;
    ok = ok && DeleteWord("hello") == 0 && FindWord("hello") == 1;
    CloseDictionary();
    ::_exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0700), 0);
  EXPECT_EQ(ReadFile(dict_), before);
}

int32_t Get32(const std::string& b, std::size_t at) {
  return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
                              (static_cast<uint8_t>(b[at + 2]) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24));
}
void Put32(std::string& b, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
// Sets a header field and makes the check word agree, so that only the field is wrong.
void SetHeader(std::string& b, std::size_t at, int32_t v) {
  Put32(b, at, v);
  Put32(b, 28, static_cast<int32_t>(dictionary::TreeCheckWord(reinterpret_cast<const uint8_t*>(b.data()))));
}

// Damage to the root, the height, an inner page or the first and last leaf that the leaf
// chain alone does not show: the engine refuses such a file as damaged (status 2).
TEST_F(EngineTest, DamagedTreeShapeIsRefusedAtOpen) {
  std::vector<std::string> list;
  for (int i = 0; i < 6000; ++i) list.push_back(Word('t', i * 7919 % 6000));
  const std::string big = dir_.File("big.dct").string();
  ASSERT_TRUE(MakeDictionary(big, list));
  const std::string good = ReadFile(big);
  const int32_t p = Get32(good, 0), root = Get32(good, 4), first = Get32(good, 12);
  const int32_t height = Get32(good, 24);
  ASSERT_GE(height, 3) << "a tree of three levels, so that inner pages lie below the root";
  auto page = [&](int32_t n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(p); };
  // An inner page below the root that is neither on the leftmost nor the rightmost path.
  const int32_t middle = Get32(good, page(root) + 20 + 12 * (Get32(good, page(root) + 12) / 2) + 8);
  const int32_t leftmost_child = Get32(good, page(root));
  const int32_t second_leaf = Get32(good, page(first) + 8);
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
  } rows[] = {
      {"root is a leaf", [&](std::string& b) { SetHeader(b, 4, first); }},
      {"root is an inner page", [&](std::string& b) { SetHeader(b, 4, leftmost_child); }},
      {"height one more", [&](std::string& b) { SetHeader(b, 24, height + 1); }},
      {"height one less", [&](std::string& b) { SetHeader(b, 24, height - 1); }},
      {"first leaf is the second", [&](std::string& b) { SetHeader(b, 12, second_leaf); }},
      {"last leaf is the first", [&](std::string& b) { SetHeader(b, 16, first); }},
      {"inner page zeroed", [&](std::string& b) { std::fill_n(b.begin() + static_cast<long>(page(middle)), p, '\0'); }},
      {"inner child link moved", [&](std::string& b) { Put32(b, page(middle), Get32(b, page(middle) + 20 + 8)); }},
  };
  ASSERT_EQ(InitDictionary(big.c_str(), "", 0), words::kDictNoUserWords) << "the undamaged file opens";
  EXPECT_EQ(FindWord(Word('t', 5999).c_str()), 1u);
  for (const auto& row : rows) {
    std::string bytes = good;
    row.damage(bytes);
    ASSERT_NE(bytes, good) << row.what;
    const std::string path = dir_.File("damaged.dct").string();
    ASSERT_TRUE(WriteFile(path, bytes));
    EXPECT_EQ(InitDictionary(path.c_str(), "", 0), words::kDictDamaged) << row.what;
    EXPECT_FALSE(dictionary::CheckTreeFile(path).empty()) << row.what << ": the checker agrees";
  }
}

std::vector<std::pair<std::string, unsigned>> g_found;
platform::ULONG Collect(char* word, platform::USHORT score) {
  g_found.emplace_back(word, score);
  FreeWord(word);
  return 1;
}
std::vector<std::pair<std::string, unsigned>> Matches(const char* typed) {
  g_found.clear();
  std::string word = typed;
  words::MatchRequest request{word.data(), 0, 75, 0, 0, &Collect};
  (void)MatchWord(&request);
  return g_found;
}

// The search's parts are made by the first search and written beside the dictionary; later
// opens read them from there and search alike. An index file that does not fit the
// dictionary (changed since, or damaged) is not used; a session that only looks words up
// makes none.
TEST_F(EngineTest, IndexFileIsMadeOnceAndUsedOnlyWhenItFits) {
  const std::string index = dict_ + ".vigidx";
  ASSERT_EQ(InitDictionary(dict_.c_str(), "", 0), words::kDictNoUserWords);
  EXPECT_EQ(FindWord("hello"), 1u);
  CloseDictionary();
  EXPECT_FALSE(std::filesystem::exists(index)) << "lookups alone make no index file";

  ASSERT_EQ(InitDictionary(dict_.c_str(), "", 0), words::kDictNoUserWords);
  const auto built = Matches("helo");
  ASSERT_FALSE(built.empty());
  CloseDictionary();
  ASSERT_TRUE(std::filesystem::exists(index));
  const std::string made = ReadFile(index);

  // Read back: the same answers, and the file is not written again.
  const auto before = std::filesystem::last_write_time(index);
  ASSERT_EQ(InitDictionary(dict_.c_str(), "", 0), words::kDictNoUserWords);
  EXPECT_EQ(Matches("helo"), built);
  const auto receive = Matches("recieve");
  ASSERT_FALSE(receive.empty());
  EXPECT_EQ(receive[0].first, "receive");
  EXPECT_EQ(FindWord("Banana"), 1u);
  EXPECT_EQ(FindWord("bananas"), 0u);
  CloseDictionary();
  EXPECT_EQ(std::filesystem::last_write_time(index), before);

  // Damaged in its body, or cut short: ignored, and made again by the next search.
  for (std::size_t at : {made.size() / 2, made.size() - 1}) {
    std::string damaged = made;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
    ASSERT_TRUE(WriteFile(index, damaged));
    ASSERT_EQ(InitDictionary(dict_.c_str(), "", 0), words::kDictNoUserWords);
    EXPECT_EQ(Matches("helo"), built) << at;
    CloseDictionary();
    EXPECT_EQ(ReadFile(index), made) << "made again";
  }
  ASSERT_TRUE(WriteFile(index, made.substr(0, made.size() / 3)));
  ASSERT_EQ(InitDictionary(dict_.c_str(), "", 0), words::kDictNoUserWords);
  EXPECT_EQ(Matches("helo"), built);
  CloseDictionary();

  // Another dictionary of the same name: its own words, never the old index's.
  ASSERT_TRUE(MakeDictionary(dict_, {"zebra", "zebu", "hullo"}));
  ASSERT_EQ(InitDictionary(dict_.c_str(), "", 0), words::kDictNoUserWords);
  EXPECT_EQ(FindWord("hello"), 0u);
  EXPECT_EQ(FindWord("zebu"), 1u);
  const auto other = Matches("helo");
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(other[0].first, "hullo");
  CloseDictionary();
  EXPECT_NE(ReadFile(index), made);
}

// A dictionary in a folder the user may not write: the index file goes to the cache folder.
TEST_F(EngineTest, IndexFileGoesToTheCacheFolderWhenTheDictionaryFolderIsReadOnly) {
  const std::filesystem::path cache = dir_.File("cache");
  ASSERT_TRUE(std::filesystem::create_directory(cache));
  ASSERT_EQ(::chmod(cache.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  auto run = [&] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    bool ok = InitDictionary(dict_.c_str(), "", 0) == words::kDictNoUserWords;
    const auto first = Matches("helo");
    CloseDictionary();
    ok = ok && !first.empty() && std::filesystem::exists(cache / "orthovigil");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(cache / "orthovigil")) files += e.path().extension() == ".vigidx";
    ok = ok && files == 1 && !std::filesystem::exists(dict_ + ".vigidx");
    ok = ok && InitDictionary(dict_.c_str(), "", 0) == words::kDictNoUserWords && Matches("helo") == first;
    CloseDictionary();
    ::_exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0700), 0);
}

}  // namespace
}  // namespace words_test
