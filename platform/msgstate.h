// SPDX-License-Identifier: GPL-3.0-or-later
// Internal records of the message layer (not for callers outside platform/): the one
// registry of anchor blocks, queues, classes and windows, guarded by one mutex, and the
// per-thread session. The public contract is in messages.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/messages.h"

namespace platform::msg {

using Clock = std::chrono::steady_clock;
using Lock = std::unique_lock<std::mutex>;

// Invariants, all under State::mu:
// (1) a handle (HAB, HMQ, HWND) is in at most one of habs, queues, windows; values come
//     from one counter, so a stale handle of one kind never names a live one of another.
// (2) every live window's queue is alive and in queues; its parent is HWND_DESKTOP,
//     HWND_OBJECT or a live window whose children list holds it exactly once.
// (3) a SendRecord is in at most one queue's sent list, and only while not done; its sender
//     is blocked in WinSendMsg until done is set.
// (4) a queue that is not alive has no posted messages, sends or timers, and no window.

// One cross-thread WinSendMsg in flight. Lives on the sender's stack.
struct SendRecord {
  HWND hwnd;                          // target window
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  MRESULT result = 0;                 // the procedure's answer; 0 when it failed
  bool done = false;                  // set once, by the owner thread or a destroyer
  bool failed = false;                // done without reaching the procedure
  std::condition_variable* waiter;    // notified when done (the sender's queue cv or its own)
};

struct Timer {
  HWND hwnd;               // window, or 0 for a timer of the queue itself
  ULONG id;                // never 0
  Clock::duration period;  // >= 0
  Clock::time_point due;   // a WM_TIMER is pending when due <= now
};

// A wake callback with the count of its calls running now (changed under the lock).
struct Wake {
  std::function<void()> fn;
  int calls = 0;
};

struct Queue {
  HMQ hmq;
  HAB hab;                         // anchor block of the owner thread
  std::thread::id thread;          // owner thread
  std::size_t size;                // most posted messages held
  bool alive = true;               // false once destroyed (see invariant 4)
  std::deque<QMSG> posted;         // in posting order
  std::deque<SendRecord*> sent;    // queued sends from other threads, in order
  std::vector<Timer> timers;
  ULONG nextQueueTimer = 0x8000;   // next id tried for a window-less timer
  std::condition_variable cv;      // the owner waits here (WinGetMsg, WinSendMsg)
  std::shared_ptr<Wake> wake;      // wake callback or null
  std::condition_variable wakeIdle;  // notified whenever a wake call ends
};

struct WindowClass {
  PFNWP proc;
  ULONG style;
  ULONG cbWindowData;  // bytes of 4-byte window words as the class declares them
};

struct Window {
  HWND hwnd;
  std::shared_ptr<Queue> queue;  // owner thread's queue
  HWND parent;                   // HWND_DESKTOP, HWND_OBJECT or a window
  HWND owner;                    // 0, a pseudo-window or a window (not checked later)
  ULONG id;
  ULONG style;
  PFNWP proc;                    // current procedure (after subclassing)
  std::string className;
  std::string text;
  ULONG cbWindowData;            // declared size of the words in bytes
  std::vector<MPARAM> words;     // one pointer-sized slot per declared 4-byte word
  std::vector<HWND> children;    // z-order, top first
  bool destroying = false;       // WM_DESTROY has been sent or is being sent
};

struct State {
  std::mutex mu;
  std::unordered_set<HAB> habs;
  std::unordered_map<HMQ, std::shared_ptr<Queue>> queues;
  std::unordered_map<std::string, WindowClass> classes;
  std::unordered_map<HWND, Window> windows;
  std::vector<HWND> desktopChildren;  // top-level windows under HWND_DESKTOP, top first
  std::vector<HWND> objectChildren;   // object windows, top first
  ULONG lastHandle = 0;

  // A fresh handle (invariant 1). Skips 0, the pseudo-windows and every live handle.
  ULONG NewHandle();
  // The live window, or null.
  Window* FindWindow(HWND hwnd);
  // The children list of a pseudo-window or live window, or null.
  std::vector<HWND>* Children(HWND parent);
  // True when hwnd is filter or one of its descendants.
  bool InTree(HWND hwnd, HWND filter);
};

// The registry. Never destroyed, so threads ending during process exit can still use it.
State& Global();

// The calling thread's session. Its destructor, run when the thread ends, cleans up what
// the thread left (EndThread in msgqueue.cpp).
struct ThreadState {
  HAB hab = 0;
  std::shared_ptr<Queue> queue;          // null until WinCreateMsgQueue
  ULONG lastMsgTime = 0;                 // QMSG::time of the last message taken
  WinError lastError = WinError::kNone;
  const Queue* inWakeOf = nullptr;       // queue whose wake callback runs on this thread
  ~ThreadState();
};
ThreadState& Self();

// Records an error for WinGetLastError.
void Fail(WinError error);

// Milliseconds of the message clock at t (wrapping 32-bit).
ULONG ClockMs(Clock::time_point t);

// Wakes the owner of q (condition variable and wake callback), leaving lk unlocked. The
// callback runs outside the lock (lk must be locked on entry).
void WakeAndUnlock(Lock& lk, const std::shared_ptr<Queue>& q);

// Waits until no call of the wake callback old (already taken out of q) is running, except
// one running on the waiting thread (whose ThreadState::inWakeOf is given). lk is locked.
void WaitForWakeCalls(Lock& lk, Queue& q, const std::shared_ptr<Wake>& old,
                      const Queue* inWakeOf);

// Ends every queued send for hwnd (0: for any window) in q with the answer 0.
void FailSendsLocked(Queue& q, HWND hwnd);

// Removes a window and its subtree from the registry without messages: timers stopped,
// queued sends to them answered 0.
void EraseWindowLocked(State& s, HWND hwnd);

}  // namespace platform::msg
