// SPDX-License-Identifier: GPL-3.0-or-later
// QueuePump (see queuepump.h): queued drain calls coalesced by a flag, a single-shot
// QTimer for the message layer's timers.
#include "platform/qt/queuepump.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

QueuePump::QueuePump(HAB hab, HMQ hmq, QObject* parent)
    : QObject(parent), hab_(hab), hmq_(hmq) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &QueuePump::Drain);
  (void)WinSetQueueWakeup(hmq_, [this] { Wake(); });
  Wake();
}

QueuePump::~QueuePump() { (void)WinSetQueueWakeup(hmq_, {}); }

void QueuePump::Wake() {
  // One queued call at a time: the drain clears the flag before it looks at the queue, so
  // an arrival after that schedules the next call.
  if (drain_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(this, &QueuePump::Drain, Qt::QueuedConnection);
}

void QueuePump::Drain() {
  drain_pending_.store(false);
  BOOL quit = FALSE;
  const LONG next_ms = WinDrainMsgQueue(hab_, &quit);
  if (quit) {
    emit quitReceived();
    if (quits_application_) {
      QCoreApplication::exit(0);
    } else {
      timer_.start(0);  // what was queued behind WM_QUIT
    }
    return;
  }
  if (next_ms < 0) {
    timer_.stop();
  } else {
    timer_.start(next_ms);  // 0: more is pending already, drain again after other events
  }
}

}  // namespace platform
