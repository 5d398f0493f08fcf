// SPDX-License-Identifier: GPL-3.0-or-later
// QueuePump: posts and sends from other threads reach the window procedure on the GUI
// thread, message-layer timers fire through Qt's loop, WM_QUIT ends the event loop.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/qt/queuepump.h"

using namespace platform;

namespace {

constexpr ULONG UM_PING = WM_USER + 1;
constexpr ULONG UM_ASK = WM_USER + 2;

struct Seen {
  std::atomic<int> pings{0};
  std::atomic<int> timers{0};
  std::atomic<bool> wrong_thread{false};
  std::thread::id gui;
};
Seen g_seen;

MRESULT PumpTestWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (std::this_thread::get_id() != g_seen.gui) g_seen.wrong_thread = true;
  switch (msg) {
    case UM_PING: ++g_seen.pings; return 0;
    case UM_ASK: return mp1 + 1;
    case WM_TIMER: ++g_seen.timers; return 0;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

class QueuePumpTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    g_seen.gui = std::this_thread::get_id();
    hab_ = WinInitialize(0);
    QVERIFY(hab_ != 0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    QVERIFY(hmq_ != 0);
    QVERIFY(WinRegisterClass(hab_, "PumpTest", PumpTestWndProc, 0, 4));
  }

  void init() {
    g_seen.pings = 0;
    g_seen.timers = 0;
    g_seen.wrong_thread = false;
    hwnd_ = WinCreateWindow(HWND_OBJECT, "PumpTest", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1,
                            nullptr, nullptr);
    QVERIFY(hwnd_ != 0);
  }

  void cleanup() { WinDestroyWindow(hwnd_); }

  void cleanupTestCase() {
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  // Posts from several threads all arrive, on the GUI thread, including one made before the
  // pump existed.
  void PostsFromOtherThreadsReachTheGuiThread() {
    QVERIFY(WinPostMsg(hwnd_, UM_PING, 0, 0));
    QueuePump pump(hab_, hmq_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([this] {
        for (int i = 0; i < 200; ++i) (void)WinPostMsg(hwnd_, UM_PING, 0, 0);
      });
    }
    for (std::thread& t : threads) t.join();
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.pings.load(), 601, 5000);
    QVERIFY(!g_seen.wrong_thread);
  }

  // A thread sending to a GUI window gets the procedure's answer while Qt's loop runs.
  void SendFromAnotherThreadIsAnswered() {
    QueuePump pump(hab_, hmq_);
    std::atomic<MRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
      answer = WinSendMsg(hwnd_, UM_ASK, 41, 0);
      done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    sender.join();
    QCOMPARE(answer.load(), MRESULT{42});
    QVERIFY(!g_seen.wrong_thread);
  }

  // A message-layer timer keeps firing through the pump's QTimer, and stops when stopped.
  void TimerFires() {
    QueuePump pump(hab_, hmq_);
    QVERIFY(WinStartTimer(hab_, hwnd_, 7, 20) == 7);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.timers.load() >= 3, 5000);
    QVERIFY(WinStopTimer(hab_, hwnd_, 7));
    const int seen = g_seen.timers.load();
    QTest::qWait(100);  // the absence of ticks cannot be polled for
    QCOMPARE(g_seen.timers.load(), seen);
  }

  // WM_QUIT from another thread ends the running event loop through quitReceived; what
  // was posted behind it is still handled when the pump does not end the application.
  void QuitEndsTheLoop() {
    QueuePump pump(hab_, hmq_);
    pump.SetQuitsApplication(false);
    QEventLoop loop;
    connect(&pump, &QueuePump::quitReceived, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    bool timed_out = false;
    connect(&guard, &QTimer::timeout, &loop, [&] {
      timed_out = true;
      loop.quit();
    });
    guard.start(5000);
    std::thread poster([this] {
      (void)WinPostMsg(hwnd_, WM_QUIT, 0, 0);
      (void)WinPostMsg(hwnd_, UM_PING, 0, 0);
    });
    loop.exec();
    poster.join();
    QVERIFY(!timed_out);
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.pings.load(), 1, 5000);
  }

  // By default WM_QUIT ends the application's event loops.
  void QuitEndsTheApplicationLoop() {
    QueuePump pump(hab_, hmq_);
    QTimer guard;
    guard.setSingleShot(true);
    bool timed_out = false;
    connect(&guard, &QTimer::timeout, [&] {
      timed_out = true;
      QCoreApplication::exit(1);
    });
    guard.start(5000);
    QTimer::singleShot(0, [this] { (void)WinPostMsg(hwnd_, WM_CLOSE, 0, 0); });
    const int code = QCoreApplication::exec();
    QVERIFY(!timed_out);
    QCOMPARE(code, 0);
  }

 private:
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND hwnd_ = 0;
};

QTEST_GUILESS_MAIN(QueuePumpTest)
#include "test_queuepump.moc"
