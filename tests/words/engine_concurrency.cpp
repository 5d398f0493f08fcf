// SPDX-License-Identifier: GPL-3.0-or-later
// The engine from several threads: a running scan (here held inside its callback) never
// holds up lookups, additions, deletions or a reopening; and a mixed load of all of them
// keeps every answer right (run it under ThreadSanitizer: cmake -DVIG_TSAN=ON).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/words/engine_fixture.h"

namespace words_test {
namespace {

// A dictionary big enough that a loose scan does real work: the small list plus made-up
// words of five to eight letters.
std::vector<std::string> BigList() {
  std::vector<std::string> list = SmallList();
  unsigned x = 12345;
  for (int i = 0; i < 20000; ++i) {
    std::string w(5 + i % 4, 'a');
    for (auto& c : w) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>('a' + (x >> 16) % 26);
    }
    list.push_back(w);
  }
  return list;
}

std::mutex g_mutex;
std::condition_variable g_cv;
bool g_in_callback = false;
bool g_release = false;

platform::ULONG HoldingCallback(char* word, platform::USHORT) {
  FreeWord(word);
  std::unique_lock lock(g_mutex);
  g_in_callback = true;
  g_cv.notify_all();
  g_cv.wait(lock, [] { return g_release; });
  return 1;
}

TEST_F(EngineTest, AHeldScanBlocksNothing) {
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  char word[] = "helo";
  words::MatchRequest request{word, 0, 75, 0, 0, &HoldingCallback};
  std::thread scan([&] { (void)MatchWord(&request); });
  {
    std::unique_lock lock(g_mutex);
    g_cv.wait(lock, [] { return g_in_callback; });
  }
  // While the scan sits in its callback, everything else completes.
  auto others = std::async(std::launch::async, [&] {
    bool ok = FindWord("hello") == 1 && LookUpWord("helo") == words::kLookUpNotFound;
    ok = ok && AddWord("helo") == words::kAdded && FindWord("helo") == 1;
    ok = ok && DeleteWord("helo") == 1 && FindWord("helo") == 0;
    ok = ok && DeleteWord("yellow") == 1 && FindWord("yellow") == 0;
    ok = ok && InitDictionary(dict_.c_str(), user_.c_str(), 0) == words::kDictOpen;
    CloseDictionary();
    ok = ok && FindWord("hello") == 0;
    return ok;
  });
  const bool done = others.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  {
    std::lock_guard lock(g_mutex);
    request.stop = 1;
    g_release = true;
  }
  g_cv.notify_all();
  scan.join();
  ASSERT_TRUE(done) << "an operation waited for the running scan";
  EXPECT_TRUE(others.get());
}

TEST_F(EngineTest, MixedLoadFromManyThreads) {
  ASSERT_TRUE(MakeDictionary(dict_, BigList(), 512));
  ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<long> lookups{0}, scans{0};
  std::vector<std::thread> threads;
  // Lookups of words that stay: always found.
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        if (FindWord("hello") != 1 || FindWord("Banana") != 1 || FindWord("qzqzqzq") != 0) ++wrong;
        ++lookups;
      }
    });
  }
  // Scans with a callback, stopped after a few matches.
  threads.emplace_back([&] {
    static thread_local int seen = 0;
    char word[] = "spelingg";
    while (!stop.load()) {
      seen = 0;
      words::MatchRequest r{word, 0, 60, 0, 0, [](char* w, platform::USHORT) -> platform::ULONG {
                              FreeWord(w);
                              ++seen;
                              return 1;
                            }};
      (void)MatchWord(&r);
      if (seen == 0) ++wrong;
      ++scans;
    }
  });
  // Stem listings to a window of the listing thread, which then takes the words.
  std::atomic<long> listed{0};
  threads.emplace_back([&] {
    const platform::HAB hab = platform::WinInitialize(0);
    const platform::HMQ hmq = platform::WinCreateMsgQueue(hab, 0);
    (void)platform::WinRegisterClass(hab, "ListingWindow", &platform::WinDefWindowProc, 0, 0);
    const platform::HWND w = platform::WinCreateWindow(platform::HWND_OBJECT, "ListingWindow", nullptr, 0, 0, 0,
                                                       0, 0, 0, platform::HWND_TOP, 1, nullptr, nullptr);
    volatile platform::ULONG running = 1;
    while (!stop.load()) {
      const auto n = ListStemWords(w, "", "ap", &running);
      platform::QMSG q{};
      long got = 0;
      while (platform::WinPeekMsg(hab, &q, 0, 0, 0, platform::PM_REMOVE)) {
        std::free(platform::PVOIDFROMMP<char>(q.mp1));
        ++got;
      }
      if (n == 0 || got != static_cast<long>(n)) ++wrong;
      ++listed;
    }
    (void)platform::WinDestroyWindow(w);
    (void)platform::WinDestroyMsgQueue(hmq);
    (void)platform::WinTerminate(hab);
  });
  // User words coming and going.
  for (int round = 0; round < 60; ++round) {
    const std::string w = "zquux" + std::string(1, static_cast<char>('a' + round % 26)) +
                          std::string(1, static_cast<char>('a' + round / 26));
    EXPECT_EQ(AddWord(w.c_str()), words::kAdded);
    EXPECT_EQ(FindWord(w.c_str()), 1u);
    EXPECT_EQ(DeleteWord(w.c_str()), 1u);
  }
  // Wait for every thread to have done some work, then stop.
  while (scans.load() < 5 || lookups.load() < 1000 || listed.load() < 5) std::this_thread::yield();
  stop.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The matches of word (spelling and score, best first) through the callback.
thread_local std::vector<std::pair<std::string, platform::USHORT>>* t_matches = nullptr;
std::vector<std::pair<std::string, platform::USHORT>> Matches(const char* word, platform::USHORT exactness) {
  std::vector<std::pair<std::string, platform::USHORT>> out;
  t_matches = &out;
  std::string w(word);
  words::MatchRequest r{w.data(), 0, static_cast<platform::SHORT>(exactness), 0, 0, [](char* m, platform::USHORT score) -> platform::ULONG {
                          t_matches->emplace_back(m, score);
                          FreeWord(m);
                          return 1;
                        }};
  (void)MatchWord(&r);
  t_matches = nullptr;
  return out;
}

// The search's parts are made after the open returns, while lookups already run: a search
// or a listing started at once waits for them and finds what one started later finds, and
// lookups meanwhile are right.
TEST_F(EngineTest, ASearchRightAfterOpeningFindsWhatALaterOneFinds) {
  ASSERT_TRUE(MakeDictionary(dict_, BigList(), 512));
  // The commonness side file beside it (read after the open too): classes, and a spelling.
  {
    std::ofstream side(dir_.File("commonness.txt"));
    side << "0 hello\n0 help\n3 hell\n6 fellow\n0 yellow\n0 PARIS\n0 apply\n";
  }
  const std::vector<std::pair<const char*, platform::USHORT>> asks = {{"Pariss", 75},
      {"helo", 75}, {"spelingg", 60}, {"aple", 90}, {"recieve", 50}, {"Yelow", 75}};
  using Result = std::vector<std::vector<std::pair<std::string, platform::USHORT>>>;
  auto search_all = [&] {
    Result r;
    for (const auto& [w, e] : asks) r.push_back(Matches(w, e));
    return r;
  };
  auto list = [&] {
    volatile platform::ULONG running = 1;
    const auto n = ListStemWords(Window(), "", "he", &running);
    std::vector<std::string> words;
    for (const Posted& p : Drain()) words.push_back(p.word);
    EXPECT_EQ(words.size(), n);
    return words;
  };
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(InitDictionary(dict_.c_str(), user_.c_str(), 0), words::kDictOpen);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread lookups([&] {
      do {
        if (FindWord("hello") != 1 || FindWord("YELLOW") != 1 || FindWord("helo") != 0) ++wrong;
      } while (!done.load());
    });
    auto early = std::async(std::launch::async, search_all);
    const std::vector<std::string> early_list = list();
    const Result first = early.get();
    done.store(true);
    lookups.join();
    EXPECT_EQ(wrong.load(), 0);
    const Result later = search_all();
    EXPECT_EQ(first, later);
    EXPECT_FALSE(later[0].empty());
    EXPECT_EQ(early_list, list());
    EXPECT_NE(std::find(early_list.begin(), early_list.end(), "hello"), early_list.end());
    ASSERT_FALSE(first[0].empty());
    EXPECT_EQ(first[0][0].first, "PARIS") << "the side file's spelling";
    if (round == 1) CloseDictionary();  // closing, and opening again, while nothing waits
  }
}

}  // namespace
}  // namespace words_test
