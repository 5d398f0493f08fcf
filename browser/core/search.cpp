// SPDX-License-Identifier: GPL-3.0-or-later
// The object window and the search thread (see search.h).
#include "browser/core/search.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

namespace vigdict {

using namespace platform;

namespace {

constexpr std::size_t kBatchWords = 1024;  // words handed over at most in one send
constexpr ULONG kFlushTimer = 1;           // hands over what was collected ...
constexpr ULONG kFlushPeriodMs = 40;       // ... this long after its first word came

// What the object window keeps; its window words point here.
struct ObjectState {
  HWND hwnd = 0;        // the object window
  HWND hwndDialog = 0;
  ULONG search = 0;  // number of the current (or last) search
  enum class Phase {
    kIdle,        // no search: words are dropped
    kListing,     // words of `search` are collected
    kDiscarding,  // search stopped: its words are dropped until its thread's end
  } phase = Phase::kIdle;
  WordBatch batch;   // words not yet handed to the dialog
};

ObjectState* StateOf(HWND hwnd) { return static_cast<ObjectState*>(WinQueryWindowPtr(hwnd, QWL_USER)); }

bool IsWordMessage(ULONG msg) { return msg == UM_STEMWORD || msg == UM_MATCHWORD; }

// Takes over the word of a word message.
std::unique_ptr<char, decltype(&std::free)> WordOf(MPARAM mp1) {
  return {PVOIDFROMMP<char>(mp1), &std::free};
}

void Flush(ObjectState& state) {
  if (state.batch.empty()) return;
  (void)WinStopTimer(WinQueryAnchorBlock(state.hwnd), state.hwnd, kFlushTimer);
  (void)WinSendMsg(state.hwndDialog, UM_LISTWORDS, MPFROMP(&state.batch),
                   MPFROMLONG(state.search));
  state.batch.clear();
}

// The search is over for the list: what is collected goes to the dialog, which then
// counts its list.
void Finish(ObjectState& state) {
  Flush(state);
  (void)PostSurely(state.hwndDialog, UM_SEARCHOVER, MPFROMLONG(state.search), 0);
}

void ThreadEnded(ObjectState& state, ULONG search) {
  if (search == state.search && state.phase != ObjectState::Phase::kListing) {
    state.phase = ObjectState::Phase::kIdle;
  }
  (void)PostSurely(state.hwndDialog, UM_THREADENDED, MPFROMLONG(search), 0);
}

// WM_SEM1: every message waiting in the queue goes; words are freed, the thread's end is
// still reported, anything else is handled as usual.
void Stopped(HWND hwnd, ObjectState& state) {
  const HAB hab = WinQueryAnchorBlock(hwnd);
  std::vector<QMSG> others;
  bool quit = false;
  bool ended = false;
  QMSG qmsg{};
  while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
    if (qmsg.msg == WM_QUIT) {
      quit = true;
    } else if (IsWordMessage(qmsg.msg)) {
      (void)WordOf(qmsg.mp1);
    } else if (qmsg.msg == UM_SEARCHTHREADEND && LONGFROMMP(qmsg.mp1) == state.search) {
      ended = true;
    } else if (qmsg.msg == UM_ENDSEARCH && LONGFROMMP(qmsg.mp1) == state.search) {
      // the search had ended by itself just before the Stop
    } else {
      others.push_back(qmsg);
    }
  }
  Finish(state);
  state.phase = ObjectState::Phase::kDiscarding;
  if (ended) ThreadEnded(state, state.search);
  for (const QMSG& other : others) (void)WinDispatchMsg(hab, &other);
  if (quit) (void)WinPostQueueMsg(static_cast<HMQ>(WinQueryWindowULong(hwnd, QWL_HMQ)), WM_QUIT, 0, 0);
}

void LowerThreadPriority() {
  // The lowest priority of the normal class: nice 19 for this thread alone.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

void SearchThreadMain(DictionaryEngine* engine, Search* search, HWND hwndDialog) {
  LowerThreadPriority();
  (void)PostSurely(hwndDialog, UM_SEARCHBEGUN, MPFROMLONG(search->number), 0);
  const HWND hwndObject = search->block.hwndObject;
  if (search->mode == kModeStem) {
    engine->ListStemWords(hwndObject, search->block.szDictionary, search->block.szStem,
                          &search->block.fRunning);
  } else {
    engine->MatchWord(&search->request);
    std::free(search->request.word);
    search->request.word = nullptr;
  }
  if (std::atomic_ref<ULONG>(search->block.fRunning).load() == 1) {
    (void)PostSurely(hwndObject, UM_ENDSEARCH, MPFROMLONG(search->number), 0);
  }
  (void)PostSurely(hwndObject, UM_SEARCHTHREADEND, MPFROMLONG(search->number), 0);
}

}  // namespace

bool PostSurely(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  for (;;) {
    if (WinPostMsg(hwnd, msg, mp1, mp2)) return true;
    if (!WinIsWindow(0, hwnd)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the queue is full
  }
}

void RequestStop(Search& search) {
  std::atomic_ref<ULONG>(search.block.fRunning).store(0);
  __atomic_store_n(&search.request.stop, 1u, __ATOMIC_SEQ_CST);
}

bool StartSearchThread(DictionaryEngine& engine, Search& search, HWND hwndDialog) {
  try {
    search.thread = std::thread(SearchThreadMain, &engine, &search, hwndDialog);
    return true;
  } catch (const std::system_error&) {
    std::free(search.request.word);
    search.request.word = nullptr;
    return false;
  }
}

MRESULT ObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ObjectState* state = StateOf(hwnd);
  if (!state) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  using Phase = ObjectState::Phase;
  switch (msg) {
    case UM_STEMWORD:
    case UM_MATCHWORD: {
      auto word = WordOf(mp1);
      if (state->phase != Phase::kListing || !word) return 0;
      state->batch.push_back({std::string(word.get()), SHORT2FROMMP(mp2)});
      // Words are handed over in batches: a full one at once, else a little later, so a
      // long listing costs few hand-overs and a short one shows without delay.
      if (state->batch.size() >= kBatchWords) {
        Flush(*state);
      } else if (state->batch.size() == 1) {
        (void)WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, kFlushTimer, kFlushPeriodMs);
      }
      return 0;
    }
    case WM_TIMER:
      if (LONGFROMMP(mp1) == kFlushTimer) {
        if (state->phase == Phase::kListing) Flush(*state);
        (void)WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, kFlushTimer);
      }
      return 0;
    case UM_BEGINSEARCH:
      state->search = LONGFROMMP(mp1);
      state->phase = Phase::kListing;
      state->batch.clear();
      return 0;
    case UM_ENDSEARCH:
      if (state->phase == Phase::kListing && LONGFROMMP(mp1) == state->search) {
        Finish(*state);
        state->phase = Phase::kIdle;
      }
      return 0;
    case WM_SEM1:
      if (state->phase == Phase::kListing && LONGFROMMP(mp1) == state->search) {
        Stopped(hwnd, *state);
      }
      return 0;
    case UM_SEARCHTHREADEND:
      ThreadEnded(*state, LONGFROMMP(mp1));
      return 0;
    case UM_MATCHDONE:
      return 0;  // the search thread reports the end itself
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

HWND ObjectWindowThread::Start(HWND hwndDialog) {
  if (thread_.joinable()) return hwnd_;
  std::promise<HWND> made;
  std::future<HWND> window = made.get_future();
  try {
    thread_ = std::thread([this, hwndDialog, &made] {
      const HAB hab = WinInitialize(0);
      const HMQ hmq = hab ? WinCreateMsgQueue(hab, kObjectQueueSize) : 0;
      ObjectState state;
      state.hwndDialog = hwndDialog;
      HWND hwnd = 0;
      if (hmq && WinRegisterClass(hab, kObjectClass, ObjectWndProc, 0, 4)) {
        hwnd = WinCreateWindow(HWND_OBJECT, kObjectClass, nullptr, 0, 0, 0, 0, 0, HWND_OBJECT,
                               HWND_TOP, ID_OBJECTWINDOW, nullptr, nullptr);
      }
      state.hwnd = hwnd;
      if (hwnd) WinSetWindowPtr(hwnd, QWL_USER, &state);
      made.set_value(hwnd);
      if (hwnd) {
        QMSG qmsg{};
        while (WinGetMsg(hab, &qmsg, 0, 0, 0)) (void)WinDispatchMsg(hab, &qmsg);
        // Words still queued are freed; the queue goes with the window.
        while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
          if (IsWordMessage(qmsg.msg)) (void)WordOf(qmsg.mp1);
        }
        WinSetWindowPtr(hwnd, QWL_USER, nullptr);
      }
      if (hmq) WinDestroyMsgQueue(hmq);
      if (hab) WinTerminate(hab);
    });
  } catch (const std::system_error&) {
    return 0;
  }
  hwnd_ = window.get();
  if (hwnd_ == 0) thread_.join();
  return hwnd_;
}

void ObjectWindowThread::Quit() {
  if (!thread_.joinable()) return;
  (void)PostSurely(hwnd_, WM_QUIT, 0, 0);
  thread_.join();
  hwnd_ = 0;
}

}  // namespace vigdict
