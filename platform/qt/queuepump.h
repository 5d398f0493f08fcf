// SPDX-License-Identifier: GPL-3.0-or-later
// QueuePump: drives the GUI thread's message-layer queue from Qt's event loop. The queue's
// wake callback (called from any thread) schedules a drain on the GUI thread; each drain
// arms a single-shot timer for the next message-layer timer; WM_QUIT ends the event loop.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>

#include "platform/messages.h"

namespace platform {

class QueuePump : public QObject {
  Q_OBJECT

 public:
  // hab and hmq: the calling (GUI) thread's anchor block and queue, which must outlive the
  // pump. Registers the queue's wake callback and schedules a first drain, so messages
  // posted before the pump existed are handled once the event loop runs. GUI thread only.
  QueuePump(HAB hab, HMQ hmq, QObject* parent = nullptr);
  // Removes the wake callback (waiting for a call of it running on another thread).
  ~QueuePump() override;
  QueuePump(const QueuePump&) = delete;
  QueuePump& operator=(const QueuePump&) = delete;

  // Whether WM_QUIT also ends the application's event loops (QCoreApplication::exit(0)).
  // Default true; quitReceived() is emitted either way.
  void SetQuitsApplication(bool quits) { quits_application_ = quits; }

  // Handles what is pending now (the same as a scheduled drain). GUI thread only.
  void DrainNow() { Drain(); }

 signals:
  // WM_QUIT was taken from the queue.
  void quitReceived();

 private:
  void Wake();   // any thread
  void Drain();  // GUI thread

  HAB hab_;
  HMQ hmq_;
  QTimer timer_;                          // single shot: the next message-layer timer
  std::atomic<bool> drain_pending_{false};  // a queued drain call is on its way
  bool quits_application_ = true;
};

}  // namespace platform
