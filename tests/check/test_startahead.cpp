// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary opened and the keyboard table built ahead of the main window: the checking
// thread and UM_STARTCHECKER take the results, and whatever nobody took is undone.
#include "main/check/startahead.h"

#include <gtest/gtest.h>

#include "hook/sim/simdesktop.h"
#include "main/check/replace.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;

bool BackendRuns() {
  char32_t c = 0;
  return vighook::QueryDesktopKeyChar(0x1E, 0, &c) != 0;
}

// The engine pointer is handed to the checker before Begin, so Start uses the object that already
// holds the open done ahead. Opens stay at 1 from Wait through Start, and the single close comes
// from the checking thread.
TEST(StartAhead, TheCheckingThreadAndTheWindowTakeWhatWasDoneAhead) {
  vighook::sim::SimReset();
  Harness h;
  {
    StartAhead ahead(h.checker, h.dictionary);
    // Without this, Start would have no link to the open done ahead; the test expects the checking
    // thread to take it instead of opening a second time.
    h.checker.setup.dictionary = &ahead.Engine();
    ahead.Begin();
    // Wait blocks until the work begun ahead is finished, so the open count and the backend state
    // checked next are settled.
    ahead.Wait();
    EXPECT_EQ(h.dictionary.opens, 1) << "opened before the checking thread starts";
    EXPECT_TRUE(BackendRuns()) << "the backend started for the keyboard table";

    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.dictionary.opens, 1) << "the checking thread took the open, not a second one";
    EXPECT_EQ(ahead.KeyboardTable(), kKeyboardOk);
    const KeyboardEntry* a = FindKey(h.checker.keyboardTable, 'a');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->scanCode, 0x1E);
    h.Stop();
    EXPECT_EQ(h.dictionary.closes, 1) << "closed once, by the checking thread";
  }
  // The StartAhead destructor adds no close here, because the checking thread took the open and
  // closed it itself.
  EXPECT_EQ(h.dictionary.closes, 1) << "nothing more closed at the end";
}

TEST(StartAhead, WhatNobodyTookIsUndone) {
  // The test expects a close for answers 0 and 3 and none for 1, 2 and 98 once the object is
  // destroyed with nothing taken.
  struct Case {
    USHORT code;  // the engine's answer to the open ahead
    int closes;   // CloseDictionary calls once the object is gone
  };
  for (const Case c : {Case{0, 1}, Case{3, 1}, Case{1, 0}, Case{2, 0}, Case{98, 0}}) {
    SCOPED_TRACE(c.code);
    vighook::sim::SimReset();
    Harness h;
    h.dictionary.initCode = c.code;
    {
      StartAhead ahead(h.checker, h.dictionary);
      ahead.Begin();
      ahead.Wait();
      EXPECT_TRUE(BackendRuns());
    }  // the program ended before its checking thread (a start-up failure)
    // Exactly one open happens for every code; whether the destructor undoes it depends only on
    // the engine's answer.
    EXPECT_EQ(h.dictionary.opens, 1);
    EXPECT_EQ(h.dictionary.closes, c.closes);
    EXPECT_FALSE(BackendRuns()) << "the backend started for an untaken table is stopped";
  }
}

// The engine closes an open done ahead before it opens with other arguments. With flag 1 the
// counts become opens 2 and closes 1. A later call with flag 0 finds nothing ahead left, so it
// opens a third time.
TEST(StartAhead, OtherFilesAreOpenedAfterTheOpenAheadIsClosed) {
  vighook::sim::SimReset();
  Harness h;
  StartAhead ahead(h.checker, h.dictionary);
  ahead.Begin();
  char dict[kDictionaryPathSize] = {}, user[kUserWordsPathSize] = {};
  ASSERT_EQ(FindWordsPaths(dict, user), 0);
  EXPECT_EQ(ahead.Engine().InitDictionary(dict, user, 1), 0) << "another flag";
  EXPECT_EQ(h.dictionary.opens, 2);
  EXPECT_EQ(h.dictionary.closes, 1) << "the open ahead was closed first";
  EXPECT_EQ(ahead.Engine().InitDictionary(dict, user, 0), 0);
  EXPECT_EQ(h.dictionary.opens, 3) << "the open ahead is gone: the engine opens";
  EXPECT_EQ(ahead.KeyboardTable(), kKeyboardOk);
}

TEST(StartAhead, NoDictionaryFoundOpensNothingAhead) {
  vighook::sim::SimReset();
  Harness h;
  // 300 characters overflow the path buffers, so no words path is found and Begin opens nothing;
  // the checking thread still reports the failure as code 1.
  setenv("OV_DICT_PATH", std::string(300, 'd').c_str(), 1);  // does not fit: not found
  {
    StartAhead ahead(h.checker, h.dictionary);
    ahead.Begin();
    ahead.Wait();
    EXPECT_EQ(h.dictionary.opens, 0);
    EXPECT_EQ(GetWordsPath(h.checker), 1) << "the checking thread reports it as before";
    EXPECT_EQ(ahead.KeyboardTable(), kKeyboardOk);
  }
  EXPECT_EQ(h.dictionary.closes, 0);
  EXPECT_TRUE(BackendRuns()) << "a table that was taken leaves the backend to the program";
  // The table was taken through KeyboardTable, so the destructor leaves the backend running and
  // the test releases the hooks itself.
  ReleaseHooks(h.checker, 1);
}

TEST(StartAhead, WithoutBeginTheTableIsBuiltWhenAsked) {
  vighook::sim::SimReset();
  Harness h;
  StartAhead ahead(h.checker, h.dictionary);
  // Without Begin nothing was built ahead, so the backend is not yet running; KeyboardTable builds
  // the table on demand.
  EXPECT_FALSE(BackendRuns());
  EXPECT_EQ(ahead.KeyboardTable(), kKeyboardOk);
  EXPECT_NE(FindKey(h.checker.keyboardTable, 'a'), nullptr);
  ReleaseHooks(h.checker, 1);
}

}  // namespace
