// SPDX-License-Identifier: GPL-3.0-or-later
// A dictionary engine for the browser's tests: it posts the words it is given as the real
// engine does (heap copies, the mark in the high half of mp2), can hold a search at a
// chosen point until it is stopped and released, and fails the deletions it is told to.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "browser/core/engine.h"
#include "browser/core/ids.h"
#include "platform/messages.h"

namespace vigdict::testing {

class ScriptedEngine : public DictionaryEngine {
 public:
  using Word = std::pair<std::string, USHORT>;  // text, mark

  // --- what the engine does ---
  USHORT initAnswer = 0;
  std::vector<Word> words;           // posted by either search
  std::vector<Word> lateWords;       // posted after the stop has been seen (held searches)
  std::size_t holdAfter = SIZE_MAX;  // after this many words: wait for the stop, post the
                                     // late words, then wait for Release()
  std::set<std::string> failDeletes; // DeleteWord answers 0 for these
  BOOL addAnswer = 1;

  // --- what was asked ---
  std::string initDictionary, initUserWords;
  USHORT initFlag = 0;
  std::atomic<int> closes{0};
  std::atomic<int> matchCalls{0}, stemCalls{0};
  std::string lastWord;              // word or stem of the last search
  USHORT lastExactness = 0;
  std::vector<std::string> deleteCalls, addCalls;
  std::atomic<bool> holding{false};   // a search waits at the hold point
  std::atomic<bool> running{false};   // a search call is under way
  std::atomic<int> niceness{-100};    // the nice value of the last search's thread

  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

  USHORT InitDictionary(const char* dictionary, const char* userWords, USHORT flag) override {
    initDictionary = dictionary;
    initUserWords = userWords;
    initFlag = flag;
    return initAnswer;
  }
  void CloseDictionary() override { ++closes; }

  void MatchWord(MatchRequest* request) override {
    ++matchCalls;
    SetLast(request->word, static_cast<USHORT>(request->exactness));
    Post(request->window, UM_MATCHWORD, [request] {
      return __atomic_load_n(&request->stop, __ATOMIC_SEQ_CST) != 0;
    });
    (void)platform::WinPostMsg(request->window, UM_MATCHDONE, 1, 0);
  }

  void ListStemWords(HWND hwnd, const char*, const char* stem, ULONG* flag) override {
    ++stemCalls;
    SetLast(stem, 0);
    Post(hwnd, UM_STEMWORD, [flag] { return std::atomic_ref<ULONG>(*flag).load() == 0; });
  }

  BOOL AddWord(const char* word) override {
    addCalls.emplace_back(word);
    return addAnswer;
  }
  BOOL DeleteWord(const char* word) override {
    deleteCalls.emplace_back(word);
    return failDeletes.count(word) ? 0 : 1;
  }

 private:
  void SetLast(const char* word, USHORT exactness) {
    niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    std::lock_guard lock(mutex_);
    lastWord = word ? word : "(null)";
    lastExactness = exactness;
  }

  template <typename Stopped>
  void Post(HWND hwnd, ULONG msg, Stopped stopped) {
    running = true;
    for (std::size_t i = 0; i <= words.size(); ++i) {
      if (i == holdAfter) {
        Hold(hwnd, msg, stopped);
        running = false;
        return;
      }
      if (i == words.size() || stopped()) break;
      // A full queue is waited on, as long as the search may go on.
      while (!PostWord(hwnd, msg, words[i]) && !stopped()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    running = false;
  }

  void Hold(HWND hwnd, ULONG msg, const auto& stopped) {
    holding = true;
    while (!stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const Word& w : lateWords) (void)PostWord(hwnd, msg, w);  // already on their way
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return released_; });
    released_ = false;
    holding = false;
  }

  static bool PostWord(HWND hwnd, ULONG msg, const Word& w) {
    char* copy = ::strdup(w.first.c_str());
    if (platform::WinPostMsg(hwnd, msg, platform::MPFROMP(copy),
                             platform::MPFROM2SHORT(0, w.second))) {
      return true;
    }
    std::free(copy);
    return false;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace vigdict::testing
