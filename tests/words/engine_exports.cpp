// SPDX-License-Identifier: GPL-3.0-or-later
// libwords.so through its exports: opening and its statuses, lookups, user words, close
// matches (callback and posts), stem listing.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <strings.h>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/words/engine_fixture.h"

namespace words_test {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Each status InitDictionary can give is reached in turn: a missing or unnamed dictionary, a file
// of 1024 'x' bytes that is no dictionary, no usable user-word file, and a user-word file that has
// to be created; the session then ends through EndDictionary.
TEST_F(EngineTest, OpenStatuses) {
  EXPECT_EQ(InitDictionary(dir_.File("missing.dct").c_str(), user_.c_str(), 0), words::kDictMissing);
  EXPECT_EQ(FindWord("hello"), 0u) << "a failed open leaves nothing open";
  ASSERT_TRUE(WriteFile(dir_.File("junk.dct"), std::string(1024, 'x')));
  EXPECT_EQ(InitDictionary(dir_.File("junk.dct").c_str(), user_.c_str(), 0), words::kDictDamaged);
  EXPECT_EQ(InitDictionary(nullptr, user_.c_str(), 0), words::kDictMissing);
  // No user-word file named, or one that cannot be made: open without user words.
  EXPECT_EQ(InitDictionary(dict_.c_str(), "", 1), words::kDictNoUserWords);
  // Without user words the dictionary is still open, so lookups succeed, but AddWord has nowhere
  // to write and reports kAddFailed.
  EXPECT_EQ(FindWord("hello"), 1u);
  EXPECT_EQ(AddWord("zorblat"), words::kAddFailed);
  // A user-word path under folders that do not exist cannot be created, which gives the same
  // kDictNoUserWords status as an empty name.
  EXPECT_EQ(InitDictionary(dict_.c_str(), dir_.File("no/such/folder/words.usr").c_str(), 1),
            words::kDictNoUserWords);
  // A missing user-word file is created.
  EXPECT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  // stat returning 0 shows that the open above made the user-word file on disk.
  struct stat st {};
  EXPECT_EQ(::stat(user_.c_str(), &st), 0);
  // OpenDictionary is a second opening export; with an empty third argument it reports kDictOpen
  // just as InitDictionary does.
  EXPECT_EQ(OpenDictionary(dict_.c_str(), user_.c_str(), ""), words::kDictOpen);
  EndDictionary();
  // After EndDictionary, LookUpWord reports that nothing is open (kLookUpNotOpen) rather than that
  // the word was not found.
  EXPECT_EQ(LookUpWord("hello"), words::kLookUpNotOpen);
}

TEST_F(EngineTest, LookupsIgnoreAsciiCase) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  struct Case {
    const char* word;
    long status;
  } cases[] = {{"hello", words::kLookUpDictionary}, {"HELLO", words::kLookUpDictionary},
               {"Helping", words::kLookUpDictionary}, {"they're", words::kLookUpDictionary},
               {"helo", words::kLookUpNotFound}, {"", words::kLookUpNotAWord},
               {"applied", words::kLookUpDictionary}, {"paris", words::kLookUpDictionary},
               {"two words", words::kLookUpNotAWord}, {"x1", words::kLookUpNotAWord}};
  for (const auto& c : cases) {
    EXPECT_EQ(LookUpWord(c.word), c.status) << c.word;
    // FindWord gives 1 exactly where LookUpWord's status is positive, so for this table
    // kLookUpDictionary is positive while kLookUpNotFound and kLookUpNotAWord are not.
    EXPECT_EQ(FindWord(c.word), (c.status > 0) ? 1u : 0u) << c.word;
  }
  // A run of 65 letters is refused as not a word at all, not merely reported as unknown.
  EXPECT_EQ(LookUpWord(std::string(65, 'a').c_str()), words::kLookUpNotAWord);
}

TEST_F(EngineTest, UserWordsAreWrittenThroughAndSurviveReopening) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  EXPECT_EQ(AddWord("Orthovigil"), words::kAdded);
  EXPECT_EQ(ReadFile(user_), "Orthovigil\n") << "on disk when AddWord returns";
  // The check for a known word ignores case: 'orthovigil' finds the 'Orthovigil' just added, and
  // 'hello' is found in the dictionary, so both return kAddKnown.
  EXPECT_EQ(AddWord("orthovigil"), words::kAddKnown);
  EXPECT_EQ(AddWord("hello"), words::kAddKnown);
  EXPECT_EQ(AddWord("two words"), words::kAddFailed);
  EXPECT_EQ(AddWord("line\nbreak"), words::kAddFailed);
  EXPECT_EQ(LookUpWord("ORTHOVIGIL"), words::kLookUpUserWord);
  EXPECT_EQ(AddWord("zyx"), words::kAdded);
  CloseDictionary();
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  EXPECT_EQ(FindWord("orthovigil"), 1u);
  // Closing and reopening rereads the user-word file, so the word is still there; deletion ignores
  // case and rewrites the file down to the one remaining word.
  EXPECT_EQ(DeleteWord("ORTHOVIGIL"), 1u);
  EXPECT_EQ(FindWord("orthovigil"), 0u);
  EXPECT_EQ(ReadFile(user_), "zyx\n");
  // A second deletion of the same word finds nothing and returns 0.
  EXPECT_EQ(DeleteWord("orthovigil"), 0u);
}

TEST_F(EngineTest, DamagedUserLinesAreSkippedAndKept) {
  // The file starts with a CRLF line, then a line with a space and a 70-character line, neither a
  // valid word, and ends with 'fine' and no newline.
  ASSERT_TRUE(WriteFile(user_, "good\r\nbad word\n" + std::string(70, 'x') + "\nfine"));
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  EXPECT_EQ(FindWord("good"), 1u);
  EXPECT_EQ(FindWord("fine"), 1u);
  EXPECT_EQ(AddWord("more"), words::kAdded);
  EXPECT_EQ(ReadFile(user_), "good\r\nbad word\n" + std::string(70, 'x') + "\nfine\nmore\n")
      << "a last line without newline gets one before the next word";
  EXPECT_EQ(DeleteWord("good"), 1u);
  // Deleting 'good' drops its whole line, carriage return included, while the lines that are not
  // words are written back unchanged.
  EXPECT_EQ(ReadFile(user_), "bad word\n" + std::string(70, 'x') + "\nfine\nmore\n")
      << "damaged lines stay in the file";
}

// Files the user may read but not write (as root the check runs as user nobody).
TEST_F(EngineTest, ReadOnlyFilesAreReadAndNeverChanged) {
  ASSERT_TRUE(WriteFile(user_, "mine\n"));
  ASSERT_EQ(::chmod(user_.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dict_.c_str(), 0444), 0);
  // With the files and their folder all unwritable, the engine can neither change a file in place
  // nor make a new file beside it.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
  const std::string dictionary_before = ReadFile(dict_);
  auto run = [&] {
    // The lambda runs in EXPECT_EXIT's child process and reports through its exit code; as root
    // the permission bits would not bind, so the child switches to uid 65534 first and exits with
    // 3 if that fails.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    bool ok = InitDictionary(dict_.c_str(), user_.c_str(), 0) == words::kDictUserWordsReadOnly;
    ok = ok && FindWord("mine") == 1 && FindWord("hello") == 1;
    ok = ok && AddWord("yours") == words::kAddFailed && FindWord("yours") == 0;
    ok = ok && DeleteWord("mine") == 0 && DeleteWord("hello") == 0 && FindWord("hello") == 1;
    // Without the user-word file: the dictionary alone is read-only.
    ok = ok && InitDictionary(dict_.c_str(), "", 0) == words::kDictNoUserWords;
    CloseDictionary();
    ::_exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  // The folder gets its write bit back before the contents are compared, so the fixture can clean
  // up afterwards.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(user_), "mine\n");
  EXPECT_EQ(ReadFile(dict_), dictionary_before);
}

// Only the dictionary and its folder are read-only here, while the user-word file goes to a
// separate writable folder. The open therefore reports kDictReadOnly: user words can be added and
// deleted, but dictionary words cannot be deleted.
TEST_F(EngineTest, ReadOnlyDictionaryIsReportedAndKept) {
  const std::filesystem::path home = dir_.File("home");
  ASSERT_TRUE(std::filesystem::create_directory(home));
  ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dict_.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
  auto run = [&] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    // The user-word file is made in a folder of its own; the dictionary cannot be changed.
    bool ok = InitDictionary(dict_.c_str(), (home / "words.usr").c_str(), 0) == words::kDictReadOnly;
    ok = ok && AddWord("zorblat") == words::kAdded && DeleteWord("zorblat") == 1;
    ok = ok && DeleteWord("hello") == 0 && FindWord("hello") == 1;
    // A user-word file in the read-only folder cannot be created, so this open falls back to
    // kDictNoUserWords.
    ok = ok && InitDictionary(dict_.c_str(), dir_.File("elsewhere.usr").c_str(), 0) == words::kDictNoUserWords;
    CloseDictionary();
    ::_exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
}

std::vector<std::pair<std::string, unsigned>> g_matches;
// Records each match with its score in g_matches, then frees the word the engine handed over.
platform::ULONG Collect(char* word, platform::USHORT score) {
  g_matches.emplace_back(word, score);
  FreeWord(word);
  return 1;
}

TEST_F(EngineTest, MatchesComeBestFirstThroughTheCallback) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  // The added user word gives the search a user word as well as dictionary words to choose from.
  ASSERT_EQ(AddWord("helloworld"), words::kAdded);
  g_matches.clear();
  char word[] = "helo";
  words::MatchRequest request{word, 0, 75, 0, 0, &Collect};
  const auto n = MatchWord(&request);
  // MatchWord returns how many matches it delivered, and that number equals the number of
  // callbacks.
  ASSERT_EQ(n, g_matches.size());
  ASSERT_FALSE(g_matches.empty());
  EXPECT_EQ(g_matches[0].first, "hello");
  for (size_t i = 1; i < g_matches.size(); ++i) {
    EXPECT_GE(g_matches[i - 1].second, g_matches[i].second) << "best first";
  }
  // Case: the dictionary's spelling.
  g_matches.clear();
  char paris[] = "PARIS";
  // The request is reused with an all-capitals word; the match comes back in the case the
  // dictionary stores.
  request.word = paris;
  (void)MatchWord(&request);
  ASSERT_FALSE(g_matches.empty());
  EXPECT_TRUE(g_matches[0].first == "paris" || g_matches[0].first == "Paris");
}

TEST_F(EngineTest, StopFlagEndsTheSearch) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  // A captureless lambda cannot capture the request, so the callback reaches it through this
  // static pointer. Setting stop after the first match ends the search, and MatchWord reports 1.
  static words::MatchRequest* current = nullptr;
  g_matches.clear();
  char word[] = "hel";
  words::MatchRequest request{word, 0, 50, 0, 0,
                              [](char* w, platform::USHORT s) -> platform::ULONG {
                                g_matches.emplace_back(w, s);
                                FreeWord(w);
                                current->stop = 1;
                                return 1;
                              }};
  current = &request;
  EXPECT_EQ(MatchWord(&request), 1u);
  EXPECT_EQ(g_matches.size(), 1u);
}

TEST_F(EngineTest, MatchesArePostedWithScoreAndMarkThenDone) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  ASSERT_EQ(AddWord("speling"), words::kAdded);
  const platform::HWND w = Window();
  ASSERT_NE(w, 0u);
  char word[] = "spelingg";
  // With a window and no callback, matches are posted rather than called back: n UM_MATCHWORD
  // messages, then one UM_MATCHDONE, so Drain sees n + 1 messages.
  words::MatchRequest request{word, w, 75, 0, 0, nullptr};
  const auto n = MatchWord(&request);
  const auto posted = Drain();
  ASSERT_EQ(posted.size(), n + 1);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(posted.back().msg, words::UM_MATCHDONE);
  // A search that found matches posts UM_MATCHDONE with a nonzero mp1; one that found nothing
  // posts mp1 0, as checked below.
  EXPECT_NE(posted.back().mp1, 0u);
  bool saw_user = false, saw_main = false;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(posted[i].msg, words::UM_MATCHWORD);
    const auto mark = platform::SHORT2FROMMP(posted[i].mp2);
    if (posted[i].word == "speling") {
      EXPECT_EQ(mark, words::kMarkUserWord);
      saw_user = true;
    }
    if (posted[i].word == "spelling") {
      EXPECT_EQ(mark, words::kMarkDictionary);
      saw_main = true;
    }
    if (i > 0) {
      // mp2's first short carries the score and its second the mark; scores never rise from one
      // message to the next.
      EXPECT_GE(platform::SHORT1FROMMP(posted[i - 1].mp2), platform::SHORT1FROMMP(posted[i].mp2));
    }
  }
  EXPECT_TRUE(saw_user && saw_main);
  // Nothing found: done with mp1 0.
  char none[] = "qqqqqqqqqq";
  request.word = none;
  EXPECT_EQ(MatchWord(&request), 0u);
  const auto done = Drain();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].msg, words::UM_MATCHDONE);
  EXPECT_EQ(done[0].mp1, 0u);
}

TEST_F(EngineTest, StemListingIsOrderedAndMarked) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  ASSERT_EQ(AddWord("Helmet"), words::kAdded);
  const platform::HWND w = Window();
  volatile platform::ULONG running = 1;
  // With a session open, the listing uses the open dictionary even though a path is passed. 'HEL'
  // matches regardless of case: five dictionary words plus the user word 'Helmet' make six.
  EXPECT_EQ(ListStemWords(w, "ignored", "HEL", &running), 6u);
  std::vector<std::string> words;
  std::vector<unsigned> marks;
  for (const auto& p : Drain()) {
    EXPECT_EQ(p.msg, words::UM_STEMWORD);
    words.push_back(p.word);
    marks.push_back(platform::SHORT2FROMMP(p.mp2));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"hell", "hello", "Helmet", "help", "helped", "helping"}));
  // Mark 1 tags the user word and 0 the dictionary words; the order ignores case, which puts
  // 'Helmet' between 'hello' and 'help'.
  EXPECT_EQ(marks, (std::vector<unsigned>{0, 0, 1, 0, 0, 0}));
  running = 0;
  // A cleared running flag stops the listing before any word is posted. A null flag is accepted,
  // and a stem that no word starts with lists 0.
  EXPECT_EQ(ListStemWords(w, "", "", &running), 0u) << "a cleared running flag lists nothing";
  EXPECT_EQ(ListStemWords(w, "", "zz", nullptr), 0u);
}

TEST_F(EngineTest, AFullQueueIsWaitedOnAndAGoneReceiverEndsTheListing) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  // A receiver whose queue holds two messages, taking them as they come.
  hab_ = platform::WinInitialize(0);
  // A queue of two messages makes the listing thread wait whenever two posted words are still
  // unread.
  hmq_ = platform::WinCreateMsgQueue(hab_, 2);
  (void)platform::WinRegisterClass(hab_, "SmallQueueWindow", &platform::WinDefWindowProc, 0, 0);
  window_ = platform::WinCreateWindow(platform::HWND_OBJECT, "SmallQueueWindow", nullptr, 0, 0, 0, 0, 0, 0,
                                      platform::HWND_TOP, 1, nullptr, nullptr);
  ASSERT_NE(window_, 0u);
  platform::ULONG posted = 0;
  // The listing runs on its own thread with an empty stem, so every word is listed; this thread
  // takes each message, copies the word and frees the posted buffer.
  std::thread lister([&] { posted = ListStemWords(window_, "", "", nullptr); });
  std::vector<std::string> got;
  while (got.size() < SmallList().size() - 1) {  // "paris" and "Paris" are one word
    platform::QMSG q{};
    // WinGetMsg returning 0 ends the loop early instead of waiting forever.
    if (platform::WinGetMsg(hab_, &q, 0, 0, 0) == 0) break;
    got.push_back(platform::PVOIDFROMMP<char>(q.mp1));
    std::free(platform::PVOIDFROMMP<char>(q.mp1));
  }
  lister.join();
  EXPECT_EQ(posted, got.size());
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  // A window that is gone: nothing is posted (and nothing leaks).
  EXPECT_EQ(ListStemWords(0xDEAD, "", "hel", nullptr), 0u);
  char word[] = "helo";
  words::MatchRequest request{word, 0xDEAD, 75, 0, 0, nullptr};
  // A match request posting to a window that does not exist likewise reports 0 matches.
  EXPECT_EQ(MatchWord(&request), 0u);
}

TEST_F(EngineTest, StemListingWithoutSessionReadsTheNamedFile) {
  const platform::HWND w = Window();
  // With no dictionary open, the path argument names the file to read: four of its words start
  // with 'app'.
  EXPECT_EQ(ListStemWords(w, dict_.c_str(), "app", nullptr), 4u);
  EXPECT_EQ(Drain().size(), 4u);
}

TEST_F(EngineTest, FunctionTablesNameTheExports) {
  const words::FunctionTable* tables[] = {&WordsFunctionTable1, &WordsFunctionTable11, &WordsFunctionTable14};
  for (const auto* t : tables) {
    ASSERT_NE(t->entries, nullptr);
    // Each table's entries end at a null address; the count of entries before it must equal the
    // table's count field.
    unsigned n = 0;
    while (t->entries[n].address != nullptr) ++n;
    EXPECT_EQ(n, t->count) << t->module_name;
  }
  EXPECT_EQ(WordsFunctionTable14.entries[2].address, reinterpret_cast<const void*>(&FindWord));
}

}  // namespace
}  // namespace words_test

namespace words_test {
namespace {

// Reads every word straight from the tree file through ScanTreeFile, decoding each key with its
// second value, and fails the test on any scan error.
std::vector<std::string> FileWords(const std::string& path) {
  std::vector<std::string> out;
  EXPECT_EQ(dictionary::ScanTreeFile(path, [&](std::string_view k, uint8_t d) { out.push_back(dictionary::DecodeWord(k, d)); }),
            dictionary::TreeScanError::kNone);
  return out;
}

TEST_F(EngineTest, DeletingDictionaryWordsKeepsTheFileSound) {
  // Page size 128: a few entries a leaf, so that deletions empty leaves.
  ASSERT_TRUE(MakeDictionary(dict_, SmallList(), 128));
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  // The word count on disk before deleting, so the eight deletions can be checked as exactly eight
  // fewer words.
  const size_t before = FileWords(dict_).size();
  for (const char* w : {"HELLO", "apple", "apples", "they're", "yellow", "range", "word", "words"}) {
    ASSERT_EQ(DeleteWord(w), 1u) << w;
    EXPECT_EQ(FindWord(w), 0u) << w;
    // An empty list from CheckTreeFile means it found nothing wrong, even after deletions have
    // emptied whole leaves.
    EXPECT_EQ(dictionary::CheckTreeFile(dict_), std::vector<std::string>{}) << "after " << w;
  }
  // 'hello' went with the deletion of 'HELLO' above, which shows that deletion ignores case.
  EXPECT_EQ(DeleteWord("hello"), 0u) << "already gone";
  EXPECT_EQ(DeleteWord("nosuchword"), 0u);
  EXPECT_EQ(FileWords(dict_).size(), before - 8);
  EXPECT_EQ(FindWord("help"), 1u);
  // A word in both files leaves the user-word file first.
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  ASSERT_TRUE(testing_support::WriteFile(user_, "spell\n"));
  // The file is written between two opens so that this open reads 'spell' from it. The deletion
  // then removes only the user copy, and the dictionary's copy remains.
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  EXPECT_EQ(DeleteWord("spell"), 1u);
  EXPECT_EQ(ReadFile(user_), "");
  EXPECT_EQ(LookUpWord("spell"), words::kLookUpDictionary);
  // Deleted from the file: gone after reopening, and no copy left beside it.
  CloseDictionary();
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  EXPECT_EQ(FindWord("yellow"), 0u);
  // Every file except the index file is counted; any copy left over from rewriting the dictionary
  // would push the count above two.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
    if (e.path().extension() != ".vigidx") ++files;
  }
  EXPECT_EQ(files, 2u) << "the dictionary and the user-word file only (beside the index file)";
  // Every deleted word can be added back as a user word.
  EXPECT_EQ(AddWord("yellow"), words::kAdded);
}

// A process that deletes words is killed at random moments: the dictionary is always the
// old file or the new one, and sound.
TEST_F(EngineTest, KilledDeletionLeavesOldOrNewFile) {
  ASSERT_TRUE(MakeDictionary(dict_, SmallList(), 128));
  const std::vector<std::string> original = FileWords(dict_);
  std::mt19937 rng(99);
  const std::vector<std::string> order = {"apple", "banana", "hello", "help", "yellow", "their", "world", "the"};
  for (int round = 0; round < 12; ++round) {
    ASSERT_TRUE(MakeDictionary(dict_, SmallList(), 128));
    // The child opens with no user-word file, which gives kDictNoUserWords, and deletes the words
    // in order. The parent kills it after a random 0 to 20 ms.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (InitDictionary(dict_.c_str(), nullptr, 0) != words::kDictNoUserWords) ::_exit(2);
      for (const auto& w : order) (void)DeleteWord(w.c_str());
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(rng() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Wherever the kill fell, the file passes the tree check.
    ASSERT_EQ(dictionary::CheckTreeFile(dict_), std::vector<std::string>{}) << "round " << round;
    // The words left are the original minus the first n of the order, for some n.
    const std::vector<std::string> left = FileWords(dict_);
    bool matches_a_prefix = false;
    // For each n from 0 to 8, the expected list is the original minus the first n words of order.
    // The file must equal one of these lists: for example, n = 3 means apple, banana and hello are
    // gone and nothing else.
    for (size_t n = 0; n <= order.size() && !matches_a_prefix; ++n) {
      std::vector<std::string> expect;
      for (const auto& w : original) {
        // std::find returning the end of the first n words means w is not one of the deleted
        // words, so it is expected to remain.
        if (std::find(order.begin(), order.begin() + static_cast<long>(n), w) == order.begin() + static_cast<long>(n)) {
          expect.push_back(w);
        }
      }
      matches_a_prefix = expect == left;
    }
    EXPECT_TRUE(matches_a_prefix) << "round " << round << ": " << left.size() << " words";
  }
}

}  // namespace
}  // namespace words_test
