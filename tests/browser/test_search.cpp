// SPDX-License-Identifier: GPL-3.0-or-later
// The object window and the search thread against a scripted engine, with a plain window
// standing in for the dialog: words reach the dialog in order, a stopped search reports
// what was listed and none of its later words, every word is freed (the sanitizer build
// checks), and two searches follow each other cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "browser/core/search.h"
#include "scripted_engine.h"

using namespace vigdict;
using namespace platform;
using vigdict::testing::ScriptedEngine;

namespace {

// What the stand-in dialog received.
struct Received {
  std::vector<ListItem> words;
  std::vector<ULONG> begun, over, ended;
  std::vector<std::size_t> countAtOver;
};
Received g_received;

MRESULT FakeDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case UM_LISTWORDS: {
      auto* batch = PVOIDFROMMP<WordBatch>(mp1);
      for (ListItem& item : *batch) g_received.words.push_back(std::move(item));
      batch->clear();
      return 0;
    }
    case UM_SEARCHBEGUN: g_received.begun.push_back(LONGFROMMP(mp1)); return 0;
    case UM_SEARCHOVER:
      g_received.over.push_back(LONGFROMMP(mp1));
      g_received.countAtOver.push_back(g_received.words.size());
      return 0;
    case UM_THREADENDED: g_received.ended.push_back(LONGFROMMP(mp1)); return 0;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received = {};
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, kDialogQueueSize);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "FakeDialog", FakeDialogProc, 0, 4));
    dialog_ = WinCreateWindow(HWND_OBJECT, "FakeDialog", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP,
                              ID_DICTDLG, nullptr, nullptr);
    ASSERT_NE(dialog_, 0u);
    object_ = objectThread_.Start(dialog_);
    ASSERT_NE(object_, 0u);
  }

  void TearDown() override {
    for (auto& s : searches_) {
      RequestStop(*s);
      engine_.Release();
      if (s->thread.joinable()) s->thread.join();
    }
    WinDestroyWindow(dialog_);
    objectThread_.Quit();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  // Runs the stand-in dialog's queue until done() holds; false after 10 seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QMSG qmsg{};
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      while (WinPeekMsg(hab_, &qmsg, 0, 0, 0, PM_REMOVE)) (void)WinDispatchMsg(hab_, &qmsg);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  Search& StartSearch(int mode, const char* word) {
    auto search = std::make_unique<Search>();
    search->number = static_cast<ULONG>(searches_.size() + 1);
    search->mode = mode;
    search->block.hwndObject = object_;
    std::snprintf(search->block.szStem, sizeof search->block.szStem, "%s", word);
    search->block.fRunning = 1;
    search->request.word = ::strdup(word);
    search->request.window = object_;
    EXPECT_TRUE(WinPostMsg(object_, UM_BEGINSEARCH, search->number, 0));
    EXPECT_TRUE(StartSearchThread(engine_, *search, dialog_));
    searches_.push_back(std::move(search));
    return *searches_.back();
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const ListItem& item : g_received.words) texts.push_back(item.text);
    return texts;
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND dialog_ = 0;
  HWND object_ = 0;
  ObjectWindowThread objectThread_;
  ScriptedEngine engine_;
  std::vector<std::unique_ptr<Search>> searches_;
};

}  // namespace

TEST_F(SearchTest, ASearchThatEndsByItselfDeliversEveryWordThenTheEnd) {
  for (int i = 0; i < 2000; ++i) engine_.words.push_back({"w" + std::to_string(i), USHORT(i % 2)});
  for (int mode : {kModeSimilarity, kModeStem}) {
    g_received = {};
    Search& search = StartSearch(mode, "w");
    ASSERT_TRUE(PumpUntil([&] { return !g_received.ended.empty(); }));
    ASSERT_EQ(g_received.words.size(), 2000u) << "mode " << mode;
    EXPECT_EQ(g_received.words[1999].text, "w1999");
    EXPECT_EQ(g_received.words[1].mark, 1);
    EXPECT_EQ(g_received.begun, std::vector<ULONG>{search.number});
    EXPECT_EQ(g_received.over, std::vector<ULONG>{search.number});
    EXPECT_EQ(g_received.countAtOver, std::vector<std::size_t>{2000});
    EXPECT_EQ(g_received.ended, std::vector<ULONG>{search.number});
    EXPECT_EQ(engine_.niceness, 19) << "the search runs at the lowest normal priority";
    search.thread.join();
  }
  EXPECT_EQ(engine_.matchCalls, 1);
  EXPECT_EQ(engine_.stemCalls, 1);
}

TEST_F(SearchTest, AStoppedSearchReportsWhatWasListedAndDropsItsLaterWords) {
  engine_.words = {{"a", 0}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 0}, {"never", 0}};
  engine_.holdAfter = 5;
  engine_.lateWords = {{"late1", 0}, {"late2", 1}, {"late3", 0}};
  Search& search = StartSearch(kModeStem, "");
  ASSERT_TRUE(PumpUntil([&] { return g_received.words.size() == 5 && engine_.holding; }));

  // The dialog's Stop: the object window hears of it first, the engine right after, so the
  // engine's late words queue up behind WM_SEM1 or arrive after it was handled.
  ASSERT_TRUE(WinPostMsg(object_, WM_SEM1, search.number, 0));
  RequestStop(search);
  ASSERT_TRUE(PumpUntil([&] { return !g_received.over.empty(); }));
  EXPECT_EQ(g_received.countAtOver, std::vector<std::size_t>{5});
  EXPECT_TRUE(g_received.ended.empty()) << "the engine is still held";

  engine_.Release();
  ASSERT_TRUE(PumpUntil([&] { return !g_received.ended.empty(); }));
  search.thread.join();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(g_received.over.size(), 1u) << "no second end for the stopped search";

  // The next search lists its own words only.
  engine_.holdAfter = SIZE_MAX;
  engine_.words = {{"x", 0}, {"y", 1}};
  g_received.words.clear();
  Search& next = StartSearch(kModeSimilarity, "q");
  ASSERT_TRUE(PumpUntil([&] { return g_received.ended.size() == 2; }));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(g_received.over.back(), next.number);
  EXPECT_EQ(g_received.countAtOver.back(), 2u);
}

TEST_F(SearchTest, WordsQueuedBehindTheStopAreFreedNotListed) {
  // The stand-in dialog does not run while the engine posts, so the object window blocks
  // on its first hand-over and the rest of the words queue up; the Stop then finds words
  // waiting behind it.
  for (int i = 0; i < 300; ++i) engine_.words.push_back({"q" + std::to_string(i), 0});
  engine_.holdAfter = 300;
  engine_.lateWords = {{"late", 0}};
  Search& search = StartSearch(kModeStem, "q");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!engine_.holding && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(engine_.holding);
  ASSERT_TRUE(WinPostMsg(object_, WM_SEM1, search.number, 0));
  RequestStop(search);
  engine_.Release();
  ASSERT_TRUE(PumpUntil([&] { return !g_received.ended.empty(); }));
  search.thread.join();
  ASSERT_EQ(g_received.countAtOver.size(), 1u);
  EXPECT_EQ(g_received.countAtOver[0], g_received.words.size());
  EXPECT_EQ(g_received.words.size(), 300u) << "words posted before the stop are listed";
  for (const ListItem& item : g_received.words) EXPECT_NE(item.text, "late");
}

TEST_F(SearchTest, ObjectWindowFreesWordsStillQueuedWhenItQuits) {
  engine_.words = {{"a", 0}, {"b", 0}};
  engine_.holdAfter = 2;
  engine_.lateWords = {{"c", 0}, {"d", 0}};
  Search& search = StartSearch(kModeStem, "");
  ASSERT_TRUE(PumpUntil([&] { return engine_.holding.load(); }));
  WinDestroyWindow(dialog_);  // the dialog is gone: hand-overs fail at once
  RequestStop(search);
  engine_.Release();
  search.thread.join();
  objectThread_.Quit();  // the sanitizer build reports any word left unfreed
  EXPECT_EQ(objectThread_.Window(), 0u);
}
