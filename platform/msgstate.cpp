// SPDX-License-Identifier: GPL-3.0-or-later
// The message layer's registry: handle allocation, window lookup, the per-thread session,
// error texts, the message clock, and the helpers shared by queues and windows.
#include "platform/msgstate.h"

#include <algorithm>

namespace platform {

const char* ToText(WinError error) {
  switch (error) {
    case WinError::kNone: return "no error";
    case WinError::kInvalidHab: return "invalid anchor block";
    case WinError::kInvalidHmq: return "invalid message queue";
    case WinError::kInvalidHwnd: return "invalid window handle";
    case WinError::kInvalidParameter: return "invalid parameter";
    case WinError::kAlreadyExists: return "the thread has one already";
    case WinError::kNoQueue: return "the thread has no message queue";
    case WinError::kQueueFull: return "message queue full";
    case WinError::kClassNotFound: return "window class not registered";
    case WinError::kCreateRefused: return "window procedure refused WM_CREATE";
    case WinError::kWrongThread: return "call made on the wrong thread";
  }
  return "unknown error";
}

namespace msg {

namespace {
// Handles start above the small numbers, which stay free for pseudo-windows.
constexpr ULONG kFirstHandle = 0x00010000;
}  // namespace

State& Global() {
  static State* const state = new State;  // deliberately never freed
  return *state;
}

ThreadState& Self() {
  thread_local ThreadState self;
  return self;
}

void Fail(WinError error) { Self().lastError = error; }

ULONG ClockMs(Clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
  return static_cast<ULONG>(ms.count());
}

ULONG State::NewHandle() {
  for (;;) {
    lastHandle = lastHandle < kFirstHandle || lastHandle == 0xFFFFFFFFu ? kFirstHandle
                                                                         : lastHandle + 1;
    if (!habs.contains(lastHandle) && !queues.contains(lastHandle) &&
        !windows.contains(lastHandle))
      return lastHandle;
  }
}

Window* State::FindWindow(HWND hwnd) {
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : &it->second;
}

std::vector<HWND>* State::Children(HWND parent) {
  if (parent == HWND_DESKTOP) return &desktopChildren;
  if (parent == HWND_OBJECT) return &objectChildren;
  Window* w = FindWindow(parent);
  return w ? &w->children : nullptr;
}

bool State::InTree(HWND hwnd, HWND filter) {
  // Parent chains are finite: a window's parent always existed before it (invariant 2).
  while (hwnd != 0) {
    if (hwnd == filter) return true;
    const Window* w = FindWindow(hwnd);
    if (!w) return false;
    hwnd = w->parent;
  }
  return false;
}

void WakeAndUnlock(Lock& lk, const std::shared_ptr<Queue>& q) {
  q->cv.notify_all();
  if (!q->wake) {
    lk.unlock();
    return;
  }
  std::shared_ptr<Wake> wake = q->wake;
  std::shared_ptr<Queue> keep = q;  // the call may outlive the caller's reference
  ++wake->calls;
  lk.unlock();
  ThreadState& self = Self();
  struct Done {  // ends the call even if the callback throws
    Wake& wake;
    Queue& q;
    ThreadState& self;
    const Queue* outer;
    ~Done() {
      self.inWakeOf = outer;
      Lock relock(Global().mu);
      --wake.calls;
      q.wakeIdle.notify_all();
    }
  } done{*wake, *keep, self, self.inWakeOf};
  self.inWakeOf = keep.get();
  wake->fn();
}

void WaitForWakeCalls(Lock& lk, Queue& q, const std::shared_ptr<Wake>& old,
                      const Queue* inWakeOf) {
  if (!old) return;
  const int own = inWakeOf == &q ? 1 : 0;  // a call running on the waiting thread itself
  q.wakeIdle.wait(lk, [&] { return old->calls <= own; });
}

void FailSendsLocked(Queue& q, HWND hwnd) {
  auto failing = [hwnd](SendRecord* rec) { return hwnd == 0 || rec->hwnd == hwnd; };
  for (SendRecord* rec : q.sent) {
    if (!failing(rec)) continue;
    rec->result = 0;
    rec->failed = true;
    rec->done = true;
    rec->waiter->notify_all();
  }
  std::erase_if(q.sent, failing);
}

void EraseWindowLocked(State& s, HWND hwnd) {
  Window* w = s.FindWindow(hwnd);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) EraseWindowLocked(s, child);  // erasing others keeps w valid
  if (std::vector<HWND>* siblings = s.Children(w->parent)) std::erase(*siblings, hwnd);
  Queue& q = *w->queue;
  std::erase_if(q.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
  FailSendsLocked(q, hwnd);
  s.windows.erase(hwnd);
}

}  // namespace msg
}  // namespace platform
