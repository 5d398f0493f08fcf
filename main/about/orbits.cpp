// SPDX-License-Identifier: GPL-3.0-or-later
// The orbit display (orbits.h). The thread draws on an image of its own and hands a copy
// to the control at most every kPublishMs and at each clear; the control only shows it.
// Because the control keeps the picture, an expose needs no redraw; a new size clears.
#include "main/about/orbits.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <future>

namespace orthovig::about {

namespace {

constexpr auto kPublishMs = std::chrono::milliseconds(40);

constexpr QRgb kPalette[kOrbitColours] = {
    qRgb(255, 255, 255), qRgb(0, 0, 255),   qRgb(255, 0, 0),     qRgb(255, 0, 255),
    qRgb(0, 255, 0),     qRgb(0, 255, 255), qRgb(255, 255, 0),   qRgb(0, 0, 0),
    qRgb(128, 128, 128), qRgb(0, 0, 128),   qRgb(128, 0, 0),     qRgb(128, 0, 128),
    qRgb(0, 128, 0),     qRgb(0, 128, 128), qRgb(128, 128, 0),   qRgb(204, 204, 204)};

// The calling thread at idle priority: the idle scheduling class, else the lowest nice
// value of the thread.
void LowerToIdle() {
  sched_param param{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
  }
}

}  // namespace

QRgb OrbitColour(int index) { return kPalette[((index % kOrbitColours) + kOrbitColours) % kOrbitColours]; }

Orbits::Orbits(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

Orbits::~Orbits() {
  if (thread_.joinable()) {
    quit_ = true;  // also when the post finds the queue full
    abort_ = true;
    Post(UM_ORBITQUIT);
    thread_.join();
  }
}

bool Orbits::Start() {
  if (thread_.joinable()) return true;
  width_ = width();
  height_ = height();
  row_ = 0;
  map_ = kOrbitFirstMap;
  std::promise<platform::HMQ> ready;
  std::future<platform::HMQ> queue = ready.get_future();
  try {
    thread_ = std::thread([this, &ready] {
      LowerToIdle();
      const platform::HAB hab = platform::WinInitialize(0);
      const platform::HMQ hmq = hab != 0 ? platform::WinCreateMsgQueue(hab, 0) : 0;
      // The queue is known before Start returns, so no post of the window is lost.
      hmq_ = hmq;
      ready.set_value(hmq);
      if (hmq == 0) {
        if (hab != 0) platform::WinTerminate(hab);
        return;
      }
      OrbitDrawingThread(hab);
      hmq_ = 0;
      platform::WinDestroyMsgQueue(hmq);
      platform::WinTerminate(hab);
    });
  } catch (...) {
    return false;
  }
  if (queue.get() == 0) {
    thread_.join();
    return false;
  }
  return true;
}

void Orbits::Post(platform::ULONG msg) {
  const platform::HMQ hmq = hmq_.load();
  if (hmq != 0) platform::WinPostQueueMsg(hmq, msg, 0, 0);
}

void Orbits::Publish(const QImage& image) {
  {
    std::lock_guard lock(picture_mutex_);
    picture_ = image.copy();
  }
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage Orbits::Picture() const {
  std::lock_guard lock(picture_mutex_);
  return picture_.copy();
}

void Orbits::OrbitDrawingThread(platform::HAB hab) {
  OrbitComputer computer(width_, height_);
  QImage image;
  auto clear = [&] {
    computer.SetSize(width_, height_);
    image = QImage(std::max(1, computer.Width()), std::max(1, computer.Height()),
                   QImage::Format_RGB32);
    image.fill(Qt::black);
    Publish(image);
  };
  clear();
  auto last_publish = std::chrono::steady_clock::now();
  const OrbitPlot plot = [&](int column, int row, int colour) {
    // Row 0 is the bottom row.
    image.setPixel(column, image.height() - 1 - row, OrbitColour(colour));
  };
  platform::ULONG last = 0;
  for (;;) {
    if (last == UM_ORBITCLEAR) {
      clear();
    } else if (computer.CanDraw()) {
      int row = row_.load();
      if (row < 0 || row > computer.Height() - 1) row = 0;
      computer.DrawRow(map_.load(), row, plot, &abort_);
      // The window may have reset the row meanwhile (a double-click): keep its 0.
      int expected = row;
      row_.compare_exchange_strong(expected, row + 1 > computer.Height() - 1 ? 0 : row + 1);
      abort_ = false;
      ++rows_drawn_;
      const auto now = std::chrono::steady_clock::now();
      if (now - last_publish >= kPublishMs) {
        Publish(image);
        last_publish = now;
      }
    } else {
      // Too small to draw: wait for the next message instead of spinning.
      platform::QMSG q{};
      last = platform::WinGetMsg(hab, &q, 0, 0, 0) ? q.msg : UM_ORBITQUIT;
      if (last == UM_ORBITQUIT) break;
      continue;
    }
    platform::QMSG q{};
    last = platform::WinPeekMsg(hab, &q, 0, 0, 0, platform::PM_REMOVE) ? q.msg : 0;
    if (last == UM_ORBITQUIT || quit_.load()) break;
  }
}

void Orbits::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage picture = Picture();
  if (picture.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  p.fillRect(rect(), Qt::black);
  p.drawImage(0, 0, picture);
}

void Orbits::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  width_ = width();
  height_ = height();
  if (thread_.joinable()) {
    Post(UM_ORBITCLEAR);
    abort_ = true;
  }
}

void Orbits::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (!thread_.joinable()) return;
  row_ = 0;
  map_ = NextOrbitMap(map_.load());
  abort_ = true;
  Post(UM_ORBITCLEAR);
  update();
}

}  // namespace orthovig::about
