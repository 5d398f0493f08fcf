// SPDX-License-Identifier: GPL-3.0-or-later
// The hot-key hook's thread, shared by the desktop backends. The hook sends UM_ISHOTKEY and
// may wait for the checker, so a backend's own thread never calls it: it queues the chord
// keys here. The thread is detached at the end: it may be waiting in a send to the checker,
// and it touches nothing but its own queue (shared) and the sink (which lives for the whole
// process).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "hook/backend.h"

namespace vighook {

// One key of a chord, for the hot-key hook.
struct ChordEvent {
  HWND target;
  platform::DesktopKey key;
  ULONG time;
};

class ChordThread {
 public:
  explicit ChordThread(HookSink* sink) : q_(std::make_shared<Queue>()) {
    std::thread([q = q_, sink] {
      for (;;) {
        ChordEvent e;
        {
          std::unique_lock lock(q->mu);
          q->cv.wait(lock, [&] { return q->stop || !q->events.empty(); });
          if (q->stop) return;
          e = q->events.front();
          q->events.pop_front();
        }
        sink->ChordKey(e.target, e.key, e.time);
      }
    }).detach();
  }
  ~ChordThread() {
    {
      std::lock_guard lock(q_->mu);
      q_->stop = true;
    }
    q_->cv.notify_all();
  }
  ChordThread(const ChordThread&) = delete;
  ChordThread& operator=(const ChordThread&) = delete;

  void Push(const ChordEvent& e) {
    {
      std::lock_guard lock(q_->mu);
      q_->events.push_back(e);
    }
    q_->cv.notify_all();
  }

 private:
  struct Queue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<ChordEvent> events;
    bool stop = false;
  };
  std::shared_ptr<Queue> q_;
};

}  // namespace vighook
