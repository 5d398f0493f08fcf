// SPDX-License-Identifier: GPL-3.0-or-later
// Orbits: the orbit display. Start() (the dialog's double-click) starts a drawing thread at
// idle priority that scans the region row by row and plots orbits (orbitmath.h) on its
// own image, which the control shows; a double-click on the control switches to the next
// map and starts over; destroying the control ends the thread and waits for it.
//
//   hidden --Start--> drawing --double-click--> drawing (next map, row 0, cleared)
//   drawing --resize--> drawing (cleared, current row)      drawing --destroy--> ended
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <thread>

#include "main/about/orbitmath.h"
#include "platform/messages.h"

namespace orthovig::about {

// Messages of the drawing thread's queue.
inline constexpr platform::ULONG UM_ORBITQUIT = platform::WM_USER + 1;
inline constexpr platform::ULONG UM_ORBITCLEAR = platform::WM_USER + 2;

// The 16 colours the dots cycle through (index 0 white, 7 black, as the classic palette).
QRgb OrbitColour(int index);

class Orbits : public QWidget {
  Q_OBJECT
 public:
  explicit Orbits(QWidget* parent = nullptr);
  ~Orbits() override;  // ends the drawing thread and waits for it

  // Starts the display (once; later calls do nothing). Returns false when the thread or
  // its queue could not be made. GUI thread.
  bool Start();
  bool Running() const { return thread_.joinable(); }
  int Map() const { return map_.load(); }
  // Rows drawn since the start (for the tests).
  long RowsDrawn() const { return rows_drawn_.load(); }
  // A copy of the picture as last published by the thread.
  QImage Picture() const;

  QSize sizeHint() const override { return {320, 240}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The thread's loop: hab is its anchor block, its queue exists.
  void OrbitDrawingThread(platform::HAB hab);
  void Post(platform::ULONG msg);
  void Publish(const QImage& image);

  std::thread thread_;
  std::atomic<platform::HMQ> hmq_{0};     // the thread's queue, once made
  std::atomic<bool> abort_{false};        // abandon the current row
  std::atomic<bool> quit_{false};         // end the thread (with UM_ORBITQUIT)
  std::atomic<int> map_{kOrbitFirstMap};  // set by the window, read by the thread
  std::atomic<int> row_{0};               // next row; the window resets it to 0
  std::atomic<int> width_{0};             // the window's size, read at each clear
  std::atomic<int> height_{0};
  std::atomic<long> rows_drawn_{0};
  mutable std::mutex picture_mutex_;
  QImage picture_;                        // guarded by picture_mutex_
};

}  // namespace orthovig::about
