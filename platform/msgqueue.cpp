// SPDX-License-Identifier: GPL-3.0-or-later
// Anchor blocks, message queues, posting, the cross-thread send protocol (drawn at
// WinSendMsg in messages.h), getting and peeking with filters, timers, and the
// non-blocking drain used by another event loop.
#include <algorithm>
#include <optional>

#include "platform/msgstate.h"

namespace platform {

using namespace msg;

namespace {

constexpr ULONG kDefaultQueueSize = 1000;
constexpr ULONG kFirstQueueTimer = 0x8000;  // ids of window-less timers: 0x8000..0xFFFF

bool RangePasses(ULONG msg, ULONG first, ULONG last) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return msg >= first && msg <= last;
  return msg <= last || msg >= first;
}

struct Filter {
  HWND hwnd;
  ULONG first;
  ULONG last;
  bool Passes(State& s, HWND target, ULONG msg) const {
    return RangePasses(msg, first, last) && (hwnd == 0 || s.InTree(target, hwnd));
  }
};

void Reschedule(Timer& t, Clock::time_point now) {
  t.due += t.period;
  if (t.due <= now) t.due = now + t.period;  // missed ticks merge into one
}

QMSG TimerMessage(const Timer& t, Clock::time_point now) {
  return QMSG{t.hwnd, WM_TIMER, MPFROMLONG(t.id), 0, ClockMs(now), {0, 0}, 0};
}

// The due timer that passes the filter and fell due first, or null.
Timer* DueTimerLocked(State& s, Queue& q, const Filter& f, Clock::time_point now) {
  Timer* best = nullptr;
  for (Timer& t : q.timers)
    if (t.due <= now && f.Passes(s, t.hwnd, WM_TIMER) && (!best || t.due < best->due))
      best = &t;
  return best;
}

// Takes (or with remove false, copies) the next message passing the filter: posted
// messages first, then the earliest due timer.
bool TakeLocked(State& s, Queue& q, const Filter& f, bool remove, QMSG* out) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!f.Passes(s, it->hwnd, it->msg)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  const Clock::time_point now = Clock::now();
  if (Timer* t = DueTimerLocked(s, q, f, now)) {
    *out = TimerMessage(*t, now);
    if (remove) Reschedule(*t, now);
    return true;
  }
  return false;
}

std::optional<Clock::time_point> NextDueLocked(State& s, Queue& q, const Filter& f) {
  std::optional<Clock::time_point> next;
  for (const Timer& t : q.timers)
    if (f.Passes(s, t.hwnd, WM_TIMER) && (!next || t.due < *next)) next = t.due;
  return next;
}

// Calls a procedure with the lock released; the lock is held again afterwards, also when
// the procedure throws.
MRESULT CallUnlocked(Lock& lk, PFNWP proc, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  lk.unlock();
  struct Relock {
    Lock& lk;
    ~Relock() { lk.lock(); }
  } relock{lk};
  return proc(hwnd, msg, mp1, mp2);
}

// Runs the oldest send queued for q (the calling thread's own queue). Returns false when
// there is none. lk is locked on entry and on return.
bool ServeOneSend(Lock& lk, const std::shared_ptr<Queue>& q) {
  if (q->sent.empty()) return false;
  SendRecord* rec = q->sent.front();
  q->sent.pop_front();
  const Window* w = Global().FindWindow(rec->hwnd);
  if (!w || w->queue != q) {  // cannot happen while invariant (3) holds; answer 0
    rec->failed = true;
    rec->done = true;
    rec->waiter->notify_all();
    return true;
  }
  struct Finish {  // completes the record even if the procedure throws
    SendRecord* rec;
    MRESULT result = 0;
    ~Finish() {
      rec->result = result;
      rec->done = true;
      rec->waiter->notify_all();  // under the lock: the sender cannot leave before
    }
  } finish{rec};
  finish.result = CallUnlocked(lk, w->proc, rec->hwnd, rec->msg, rec->mp1, rec->mp2);
  return true;
}

// Runs the sends queued now (not those arriving meanwhile).
void ServeQueuedSends(Lock& lk, const std::shared_ptr<Queue>& q) {
  for (std::size_t n = q->sent.size(); n > 0 && ServeOneSend(lk, q); --n) {
  }
}

// The calling thread's queue when hab is its anchor block; records the error otherwise.
std::shared_ptr<Queue> OwnQueue(HAB hab) {
  ThreadState& self = Self();
  if (hab == 0 || hab != self.hab) {
    Fail(WinError::kInvalidHab);
    return nullptr;
  }
  if (!self.queue) Fail(WinError::kNoQueue);
  return self.queue;
}

BOOL PostLocked(Lock& lk, const std::shared_ptr<Queue>& q, HWND hwnd, ULONG msg,
                MPARAM mp1, MPARAM mp2) {
  if (q->posted.size() >= q->size) {
    Fail(WinError::kQueueFull);
    return FALSE;
  }
  q->posted.push_back(QMSG{hwnd, msg, mp1, mp2, ClockMs(Clock::now()), {0, 0}, 0});
  WakeAndUnlock(lk, q);
  return TRUE;
}

// Takes a queue out of service without messages to its windows (invariant 4): windows
// erased, posted messages and timers dropped, senders answered 0. Returns after any wake
// call of it running on another thread has ended.
void CloseQueueLocked(Lock& lk, State& s, const std::shared_ptr<Queue>& q,
                      const Queue* inWakeOf) {
  std::vector<HWND> own;
  for (const auto& [hwnd, w] : s.windows)
    if (w.queue == q) own.push_back(hwnd);
  for (HWND hwnd : own) EraseWindowLocked(s, hwnd);
  q->alive = false;
  FailSendsLocked(*q, 0);
  q->posted.clear();
  q->timers.clear();
  s.queues.erase(q->hmq);
  std::shared_ptr<Wake> old = std::move(q->wake);
  q->wake.reset();
  WaitForWakeCalls(lk, *q, old, inWakeOf);
}

}  // namespace

namespace msg {

ThreadState::~ThreadState() {
  // The thread ends: nothing may run on it any more, so no WM_DESTROY (invariant 4).
  if (!queue && hab == 0) return;
  State& s = Global();
  Lock lk(s.mu);
  if (queue) CloseQueueLocked(lk, s, queue, inWakeOf);
  if (hab != 0) s.habs.erase(hab);
}

}  // namespace msg

// --- anchor blocks and queues ---------------------------------------------------------

HAB WinInitialize(ULONG /*options*/) {
  ThreadState& self = Self();
  if (self.hab != 0) {
    Fail(WinError::kAlreadyExists);
    return 0;
  }
  State& s = Global();
  Lock lk(s.mu);
  self.hab = s.NewHandle();
  s.habs.insert(self.hab);
  return self.hab;
}

BOOL WinTerminate(HAB hab) {
  ThreadState& self = Self();
  if (hab == 0 || hab != self.hab) {
    Fail(WinError::kInvalidHab);
    return FALSE;
  }
  if (self.queue) (void)WinDestroyMsgQueue(self.queue->hmq);
  State& s = Global();
  Lock lk(s.mu);
  s.habs.erase(hab);
  self.hab = 0;
  return TRUE;
}

WinError WinGetLastError(HAB /*hab*/) {
  ThreadState& self = Self();
  WinError error = self.lastError;
  self.lastError = WinError::kNone;
  return error;
}

HMQ WinCreateMsgQueue(HAB hab, ULONG size) {
  ThreadState& self = Self();
  if (hab == 0 || hab != self.hab) {
    Fail(WinError::kInvalidHab);
    return 0;
  }
  if (self.queue) {
    Fail(WinError::kAlreadyExists);
    return 0;
  }
  auto q = std::make_shared<Queue>();
  q->hab = hab;
  q->thread = std::this_thread::get_id();
  q->size = size != 0 ? size : kDefaultQueueSize;
  State& s = Global();
  Lock lk(s.mu);
  q->hmq = s.NewHandle();
  s.queues.emplace(q->hmq, q);
  self.queue = q;
  return q->hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  ThreadState& self = Self();
  State& s = Global();
  Lock lk(s.mu);
  auto it = s.queues.find(hmq);
  if (it == s.queues.end()) {
    Fail(WinError::kInvalidHmq);
    return FALSE;
  }
  std::shared_ptr<Queue> q = it->second;
  if (q->thread != std::this_thread::get_id()) {
    Fail(WinError::kWrongThread);
    return FALSE;
  }
  // Destroy the thread's windows properly, each top window of the thread with its subtree.
  // A window in the middle of WM_DESTROY is left to the silent sweep below.
  for (;;) {
    HWND root = 0;
    for (const auto& [hwnd, w] : s.windows) {
      if (w.queue != q || w.destroying) continue;
      const Window* parent = s.FindWindow(w.parent);
      if (!parent || parent->queue != q) {
        root = hwnd;
        break;
      }
    }
    if (root == 0) break;
    lk.unlock();
    (void)WinDestroyWindow(root);
    lk.lock();
  }
  CloseQueueLocked(lk, s, q, self.inWakeOf);
  self.queue.reset();
  return TRUE;
}

BOOL WinCancelShutdown(HMQ hmq, BOOL /*cancel*/) {
  State& s = Global();
  Lock lk(s.mu);
  if (!s.queues.contains(hmq)) {
    Fail(WinError::kInvalidHmq);
    return FALSE;
  }
  return TRUE;
}

ULONG WinGetCurrentTime(HAB /*hab*/) { return ClockMs(Clock::now()); }

ULONG WinQueryMsgTime(HAB /*hab*/) { return Self().lastMsgTime; }

ULONG WinQueryQueuePending(HMQ hmq) {
  State& s = Global();
  Lock lk(s.mu);
  auto it = s.queues.find(hmq);
  if (it == s.queues.end()) return 0;
  const Queue& q = *it->second;
  const Clock::time_point now = Clock::now();
  ULONG flags = 0;
  if (!q.posted.empty()) flags |= QS_POSTMSG;
  if (!q.sent.empty()) flags |= QS_SENDMSG;
  if (std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.due <= now; }))
    flags |= QS_TIMER;
  return flags;
}

// --- posting, sending, getting --------------------------------------------------------

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  State& s = Global();
  Lock lk(s.mu);
  std::shared_ptr<Queue> q;
  if (hwnd == 0) {
    q = Self().queue;
    if (!q) {
      Fail(WinError::kNoQueue);
      return FALSE;
    }
  } else {
    const Window* w = s.FindWindow(hwnd);
    if (!w) {
      Fail(WinError::kInvalidHwnd);
      return FALSE;
    }
    q = w->queue;
  }
  return PostLocked(lk, q, hwnd, msg, mp1, mp2);
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  State& s = Global();
  Lock lk(s.mu);
  auto it = s.queues.find(hmq);
  if (it == s.queues.end()) {
    Fail(WinError::kInvalidHmq);
    return FALSE;
  }
  return PostLocked(lk, it->second, 0, msg, mp1, mp2);
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  State& s = Global();
  Lock lk(s.mu);
  const Window* w = s.FindWindow(hwnd);
  if (!w) {
    Fail(WinError::kInvalidHwnd);
    return 0;
  }
  std::shared_ptr<Queue> target = w->queue;
  if (target->thread == std::this_thread::get_id()) {
    PFNWP proc = w->proc;
    lk.unlock();
    return proc(hwnd, msg, mp1, mp2);
  }
  // Another thread's window: queue the record and wait, serving sends to this thread.
  std::shared_ptr<Queue> own = Self().queue;  // kept alive while waiting on its cv
  std::condition_variable ownCv;              // for a thread without a queue
  SendRecord rec{hwnd, msg, mp1, mp2, 0, false, false, own ? &own->cv : &ownCv};
  target->sent.push_back(&rec);
  WakeAndUnlock(lk, target);
  lk.lock();
  while (!rec.done) {
    if (own && ServeOneSend(lk, own)) continue;
    rec.waiter->wait(lk);
  }
  if (rec.failed) Fail(WinError::kInvalidHwnd);
  return rec.result;
}

BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND hwndFilter, ULONG first, ULONG last) {
  if (!qmsg) {
    Fail(WinError::kInvalidParameter);
    return FALSE;
  }
  *qmsg = QMSG{};
  std::shared_ptr<Queue> q = OwnQueue(hab);
  if (!q) return FALSE;
  const Filter filter{hwndFilter, first, last};
  State& s = Global();
  Lock lk(s.mu);
  for (;;) {
    if (!q->alive) return FALSE;  // a procedure run meanwhile destroyed the queue
    if (ServeOneSend(lk, q)) continue;
    if (TakeLocked(s, *q, filter, true, qmsg)) break;
    if (std::optional<Clock::time_point> due = NextDueLocked(s, *q, filter))
      q->cv.wait_until(lk, *due);
    else
      q->cv.wait(lk);
  }
  Self().lastMsgTime = qmsg->time;
  return qmsg->msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND hwndFilter, ULONG first, ULONG last,
                ULONG options) {
  if (!qmsg) {
    Fail(WinError::kInvalidParameter);
    return FALSE;
  }
  *qmsg = QMSG{};
  std::shared_ptr<Queue> q = OwnQueue(hab);
  if (!q) return FALSE;
  State& s = Global();
  Lock lk(s.mu);
  ServeQueuedSends(lk, q);
  if (!q->alive ||
      !TakeLocked(s, *q, Filter{hwndFilter, first, last}, (options & PM_REMOVE) != 0, qmsg))
    return FALSE;
  Self().lastMsgTime = qmsg->time;
  return TRUE;
}

MRESULT WinDispatchMsg(HAB /*hab*/, const QMSG* qmsg) {
  if (!qmsg || qmsg->hwnd == 0) return 0;
  State& s = Global();
  Lock lk(s.mu);
  const Window* w = s.FindWindow(qmsg->hwnd);
  if (!w) return 0;
  PFNWP proc = w->proc;
  lk.unlock();
  return proc(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

// --- timers ---------------------------------------------------------------------------

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG periodMs) {
  State& s = Global();
  Lock lk(s.mu);
  if (!s.habs.contains(hab)) {
    Fail(WinError::kInvalidHab);
    return 0;
  }
  std::shared_ptr<Queue> q;
  if (hwnd == 0) {
    q = Self().queue;
    if (!q) {
      Fail(WinError::kNoQueue);
      return 0;
    }
    id = 0;  // the layer picks a free id of the queue
    for (ULONG tries = 0; tries <= 0xFFFF - kFirstQueueTimer && id == 0; ++tries) {
      ULONG candidate = q->nextQueueTimer;
      q->nextQueueTimer = candidate == 0xFFFF ? kFirstQueueTimer : candidate + 1;
      if (std::none_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) {
            return t.hwnd == 0 && t.id == candidate;
          }))
        id = candidate;
    }
    if (id == 0) {
      Fail(WinError::kInvalidParameter);
      return 0;
    }
  } else {
    const Window* w = s.FindWindow(hwnd);
    if (!w) {
      Fail(WinError::kInvalidHwnd);
      return 0;
    }
    if (id == 0) {
      Fail(WinError::kInvalidParameter);
      return 0;
    }
    q = w->queue;
  }
  const Clock::duration period = std::chrono::milliseconds(periodMs);
  const Clock::time_point due = Clock::now() + period;
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it != q->timers.end()) {
    it->period = period;
    it->due = due;
  } else {
    q->timers.push_back(Timer{hwnd, id, period, due});
  }
  WakeAndUnlock(lk, q);  // a waiting WinGetMsg recomputes its deadline
  return id;
}

BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id) {
  State& s = Global();
  Lock lk(s.mu);
  if (!s.habs.contains(hab)) {
    Fail(WinError::kInvalidHab);
    return FALSE;
  }
  std::shared_ptr<Queue> q;
  if (hwnd == 0) {
    q = Self().queue;
  } else if (const Window* w = s.FindWindow(hwnd)) {
    q = w->queue;
  }
  if (!q || std::erase_if(q->timers, [&](const Timer& t) {
              return t.hwnd == hwnd && t.id == id;
            }) == 0) {
    Fail(WinError::kInvalidParameter);
    return FALSE;
  }
  return TRUE;
}

// --- driving a queue from another event loop ------------------------------------------

BOOL WinSetQueueWakeup(HMQ hmq, std::function<void()> wake) {
  State& s = Global();
  Lock lk(s.mu);
  auto it = s.queues.find(hmq);
  if (it == s.queues.end()) {
    Fail(WinError::kInvalidHmq);
    return FALSE;
  }
  std::shared_ptr<Queue> q = it->second;
  std::shared_ptr<Wake> old = std::move(q->wake);
  q->wake = wake ? std::make_shared<Wake>(Wake{std::move(wake), 0}) : nullptr;
  WaitForWakeCalls(lk, *q, old, Self().inWakeOf);
  lk.unlock();  // the old callback (and what it holds) is freed outside the lock
  return TRUE;
}

LONG WinDrainMsgQueue(HAB hab, BOOL* quit) {
  if (quit) *quit = FALSE;
  std::shared_ptr<Queue> q = OwnQueue(hab);
  if (!q) return -1;
  ThreadState& self = Self();
  State& s = Global();
  Lock lk(s.mu);
  auto dispatch = [&](const QMSG& m) {
    self.lastMsgTime = m.time;
    const Window* w = m.hwnd != 0 ? s.FindWindow(m.hwnd) : nullptr;
    if (w) (void)CallUnlocked(lk, w->proc, m.hwnd, m.msg, m.mp1, m.mp2);
  };
  ServeQueuedSends(lk, q);
  // Posted messages present now; a procedure may take some itself (a nested loop).
  for (std::size_t n = q->posted.size(); n > 0 && q->alive && !q->posted.empty(); --n) {
    QMSG m = q->posted.front();
    q->posted.pop_front();
    if (m.msg == WM_QUIT) {
      self.lastMsgTime = m.time;
      if (quit) *quit = TRUE;
      return 0;
    }
    dispatch(m);
    ServeQueuedSends(lk, q);
  }
  // Timers due now, each once.
  const Clock::time_point start = Clock::now();
  std::vector<std::pair<HWND, ULONG>> due;
  for (const Timer& t : q->timers)
    if (t.due <= start) due.emplace_back(t.hwnd, t.id);
  for (const auto& [hwnd, id] : due) {
    if (!q->alive) break;
    auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) {
      return t.hwnd == hwnd && t.id == id && t.due <= start;
    });
    if (it == q->timers.end()) continue;  // stopped or restarted meanwhile
    const Clock::time_point now = Clock::now();
    const QMSG m = TimerMessage(*it, now);
    Reschedule(*it, now);
    dispatch(m);
    ServeQueuedSends(lk, q);
  }
  if (!q->alive) return -1;
  if (!q->posted.empty() || !q->sent.empty()) return 0;
  std::optional<Clock::time_point> next = NextDueLocked(s, *q, Filter{0, 0, 0});
  if (!next) return -1;
  const auto wait = *next - Clock::now();
  if (wait <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<LONG>(std::min<decltype(ms)>(ms, 0x7FFFFFFF));
}

}  // namespace platform
