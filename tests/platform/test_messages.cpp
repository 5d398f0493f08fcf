// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the message layer: posting and getting, bounded queues, filters, cross-thread
// sends (results, mutual sends, dead targets), WM_QUIT, timers, window life cycle, window
// words, subclassing, and draining a queue from another loop through its wake callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Four consecutive user message numbers. The first test posts UM_A + i for i from 0 to 3, which
// runs through all four.
constexpr ULONG UM_A = WM_USER + 1;
constexpr ULONG UM_B = WM_USER + 2;
constexpr ULONG UM_C = WM_USER + 3;
constexpr ULONG UM_D = WM_USER + 4;

// One thread's anchor block and queue, ended with the scope.
class Session {
 public:
  // Creates the anchor block and then the queue on the calling thread. Tests pass 0 when they want
  // no particular limit, while Session(3) makes a queue that holds three posted messages.
  explicit Session(ULONG size = 0) : hab_(WinInitialize(0)), hmq_(WinCreateMsgQueue(hab_, size)) {}
  // Tears down in reverse order, queue before anchor block, and skips a handle of 0 so that a
  // failed creation is not destroyed.
  ~Session() {
    if (hmq_ != 0) (void)WinDestroyMsgQueue(hmq_);
    if (hab_ != 0) (void)WinTerminate(hab_);
  }
  // A copy would destroy the same queue and anchor block a second time.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  HAB hab() const { return hab_; }
  HMQ hmq() const { return hmq_; }

 private:
  HAB hab_;
  HMQ hmq_;
};

// A window procedure given as a function object. The object travels as WM_CREATE's control
// data and is kept in the window's 4 bytes of words (room for a whole pointer).
using Handler = std::function<MRESULT(HWND, ULONG, MPARAM, MPARAM)>;

// On WM_CREATE the handler pointer arrives as mp1 and is stored in QWL_USER before it is read
// back, so the handler sees WM_CREATE itself. A null pointer, or an empty std::function such as
// the tests' plain Handler h, sends every message to WinDefWindowProc.
MRESULT HandlerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) (void)WinSetWindowPtr(hwnd, QWL_USER, PVOIDFROMMP<void>(mp1));
  auto* handler = static_cast<Handler*>(WinQueryWindowPtr(hwnd, QWL_USER));
  return handler && *handler ? (*handler)(hwnd, msg, mp1, mp2)
                             : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Registers the class on every call, so the tests rely on re-registering the same name succeeding;
// a failed registration gives 0. The handler pointer goes in as control data, which HandlerProc
// receives as WM_CREATE's mp1. behind places the new window among its siblings, and id is what
// WinWindowFromID finds.
HWND MakeWindow(HAB hab, Handler* handler, HWND parent = HWND_OBJECT, ULONG id = 0,
                HWND behind = HWND_TOP, const char* title = nullptr) {
  if (!WinRegisterClass(hab, "TestHandler", HandlerProc, 0, 4)) return 0;
  return WinCreateWindow(parent, "TestHandler", title, 0, 0, 0, 0, 0, 0, behind, id, handler,
                         nullptr);
}

// Polls cond until it holds or the limit passes; true when it held.
template <typename Cond>
bool WaitUntil(Cond cond, std::chrono::milliseconds limit = 5s) {
  // cond always runs at least once. After each false result the deadline is checked and the thread
  // sleeps 1 ms before trying again.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A thread with its own queue and one object window running handler, in a
// WinGetMsg/WinDispatchMsg loop until WM_QUIT; the destructor ends it.
class Worker {
 public:
  // The thread writes hmq_ and hwnd_ before set_value, and the constructor waits on the future, so
  // hwnd() and hmq() are set once the constructor returns. ready lives on the constructor's stack,
  // and the thread touches it only up to set_value. handler_ is declared before thread_, so it
  // exists before the window is made.
  explicit Worker(Handler handler) : handler_(std::move(handler)) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] {
      Session session;
      hmq_ = session.hmq();
      hwnd_ = MakeWindow(session.hab(), &handler_);
      ready.set_value();
      QMSG qmsg;
      while (WinGetMsg(session.hab(), &qmsg, 0, 0, 0)) (void)WinDispatchMsg(session.hab(), &qmsg);
    });
    ready.get_future().wait();
  }
  // WM_QUIT posted to the window ends the loop, after which the thread's Session destroys the
  // queue. The post needs hwnd_ to still exist, so a test that destroys a worker's window first
  // posts WM_QUIT to the worker's queue; otherwise join would not return.
  ~Worker() {
    (void)WinPostMsg(hwnd_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  HMQ hmq() const { return hmq_; }
  // Used to check on which thread a sent message was handled.
  std::thread::id id() const { return thread_.get_id(); }

 private:
  Handler handler_;
  HWND hwnd_ = 0;
  HMQ hmq_ = 0;
  std::thread thread_;
};

// --- posting and getting ------------------------------------------------------------------

TEST(MessageQueue, PostedMessagesArriveInOrderWithTheirWindowAndTime) {
  Session s;
  Handler h;
  const HWND w = MakeWindow(s.hab(), &h);
  ASSERT_NE(w, 0u);
  // The time is read before posting, and each message's time must be at most 5000 ms after it. The
  // unsigned difference stays small even if the clock wraps between the two reads.
  const ULONG before = WinGetCurrentTime(s.hab());
  for (ULONG i = 0; i < 4; ++i) ASSERT_TRUE(WinPostMsg(w, UM_A + i, i, 100 + i));
  ASSERT_TRUE(WinPostQueueMsg(s.hmq(), UM_B, 7, 8));
  ASSERT_TRUE(WinPostMsg(0, UM_C, 9, 0));  // to the calling thread's own queue

  QMSG q;
  for (ULONG i = 0; i < 4; ++i) {
    ASSERT_TRUE(WinGetMsg(s.hab(), &q, 0, 0, 0));
    EXPECT_EQ(q.hwnd, w);
    EXPECT_EQ(q.msg, UM_A + i);
    EXPECT_EQ(q.mp1, i);
    EXPECT_EQ(q.mp2, 100 + i);
    EXPECT_LE(q.time - before, 5000u) << "time from the message clock";
    EXPECT_EQ(WinQueryMsgTime(s.hab()), q.time);
  }
  // WinPostQueueMsg targets the queue, not a window, so its message arrives with hwnd 0, in post
  // order after the four window messages.
  ASSERT_TRUE(WinGetMsg(s.hab(), &q, 0, 0, 0));
  EXPECT_EQ(q.hwnd, 0u);
  EXPECT_EQ(q.msg, UM_B);
  ASSERT_TRUE(WinGetMsg(s.hab(), &q, 0, 0, 0));
  EXPECT_EQ(q.hwnd, 0u);
  EXPECT_EQ(q.msg, UM_C);
  // With every message taken, no QS_ bits remain.
  EXPECT_EQ(WinQueryQueuePending(s.hmq()), 0u);
}

TEST(MessageQueue, FullQueueRefusesThePostAndLosesNothingElse) {
  Session s(3);
  std::atomic<int> sendsSeen{0};
  Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg != UM_D) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    ++sendsSeen;
    return 77;
  };
  const HWND w = MakeWindow(s.hab(), &h);
  for (ULONG i = 0; i < 3; ++i) ASSERT_TRUE(WinPostMsg(w, UM_A, i, 0)) << i;
  // The fourth post fails with kQueueFull, whether it goes through a window or straight to the
  // queue. The error is read back from the anchor block.
  EXPECT_FALSE(WinPostMsg(w, UM_B, 3, 0));
  EXPECT_EQ(WinGetLastError(s.hab()), WinError::kQueueFull);
  EXPECT_FALSE(WinPostQueueMsg(s.hmq(), UM_B, 4, 0));
  EXPECT_EQ(WinGetLastError(s.hab()), WinError::kQueueFull);

  // A send from another thread does not count against the size.
  auto sent = std::async(std::launch::async, [w] { return WinSendMsg(w, UM_D, 0, 0); });
  QMSG q;
  // The filter UM_D..UM_D matches none of the three queued UM_A posts, so peeking removes nothing
  // posted. The pending send from the async thread is still handled and its sender released. The
  // loop polls until the future is ready.
  ASSERT_TRUE(WaitUntil([&] {
    (void)WinPeekMsg(s.hab(), &q, 0, UM_D, UM_D, PM_REMOVE);  // handles sends only
    return sent.wait_for(0s) == std::future_status::ready;
  }));
  EXPECT_EQ(sent.get(), 77u);
  EXPECT_EQ(sendsSeen, 1);

  // The three accepted posts are still there in order, with mp1 0, 1 and 2.
  for (ULONG i = 0; i < 3; ++i) {
    ASSERT_TRUE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, UM_A);
    EXPECT_EQ(q.mp1, i);
  }
  EXPECT_FALSE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_REMOVE)) << "the refused posts left nothing";
  // Taking the messages freed their slots, so a post succeeds again.
  EXPECT_TRUE(WinPostMsg(w, UM_B, 5, 0)) << "room again";
}

// Queue order is other 0x1001, child 0x1005, parent 0x1010, other 0x2000. Each peek below returns
// the first of these that passes its filter.
TEST(MessageQueue, PeekFiltersByRangeAndWindowTreeAndCanLeaveTheMessage) {
  Session s;
  Handler h;
  const HWND parent = MakeWindow(s.hab(), &h);
  const HWND child = MakeWindow(s.hab(), &h, parent);
  const HWND other = MakeWindow(s.hab(), &h);
  ASSERT_TRUE(WinPostMsg(other, 0x1001, 0, 0));
  ASSERT_TRUE(WinPostMsg(child, 0x1005, 0, 0));
  ASSERT_TRUE(WinPostMsg(parent, 0x1010, 0, 0));
  ASSERT_TRUE(WinPostMsg(other, 0x2000, 0, 0));

  // A filter window of 0 and a range of 0 to 0 each mean no filter.
  struct Case {
    const char* what;
    HWND filter;
    ULONG first, last;
    HWND wantHwnd;  // 0: nothing passes
    ULONG wantMsg;
  };
  // With first > last the range works as an exclusion: 0x2000..0x1000 skips 0x1001, 0x1005 and
  // 0x1010, which lie between, and lets 0x2000 through. A window filter also takes its children's
  // messages, so parent finds child's 0x1005 first.
  const Case cases[] = {
      {"no filter", 0, 0, 0, other, 0x1001},
      {"range", 0, 0x1005, 0x1010, child, 0x1005},
      {"empty range", 0, 0x1011, 0x1FFF, 0, 0},
      {"first > last excludes between", 0, 0x2000, 0x1000, other, 0x2000},
      {"window with its child", parent, 0, 0, child, 0x1005},
      {"child alone", child, 0, 0, child, 0x1005},
      {"window and range", other, 0x1002, 0x2000, other, 0x2000},
      {"parent past child's number", parent, 0x1006, 0xFFFF, parent, 0x1010},
  };
  // PM_NOREMOVE keeps all four messages in every case, so the cases do not affect one another.
  for (const Case& c : cases) {
    QMSG q;
    const BOOL found = WinPeekMsg(s.hab(), &q, c.filter, c.first, c.last, PM_NOREMOVE);
    EXPECT_EQ(found != FALSE, c.wantHwnd != 0) << c.what;
    if (found && c.wantHwnd) {
      EXPECT_EQ(q.hwnd, c.wantHwnd) << c.what;
      EXPECT_EQ(q.msg, c.wantMsg) << c.what;
    }
  }

  // PM_NOREMOVE left all four; PM_REMOVE takes the filtered ones, WinGetMsg too.
  QMSG q;
  // Removing with parent as filter takes the child's message and then the parent's, and then finds
  // nothing, leaving only the two messages for other.
  ASSERT_TRUE(WinPeekMsg(s.hab(), &q, parent, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, 0x1005u);
  ASSERT_TRUE(WinPeekMsg(s.hab(), &q, parent, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, 0x1010u);
  EXPECT_FALSE(WinPeekMsg(s.hab(), &q, parent, 0, 0, PM_REMOVE));
  // WinGetMsg applies the same range: 0x1100..0xFFFF skips 0x1001 at the head and takes 0x2000.
  ASSERT_TRUE(WinGetMsg(s.hab(), &q, 0, 0x1100, 0xFFFF));
  EXPECT_EQ(q.msg, 0x2000u);
  ASSERT_TRUE(WinGetMsg(s.hab(), &q, 0, 0, 0));
  EXPECT_EQ(q.msg, 0x1001u);
}

// Posted in order: UM_A, UM_B, WM_QUIT, UM_C. WinGetMsg returns false on WM_QUIT, so the loop
// dispatches only the first two, and q still holds WM_QUIT with its window.
TEST(MessageQueue, WmQuitEndsTheGetMsgLoop) {
  Session s;
  std::vector<ULONG> dispatched;
  Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg >= WM_USER) dispatched.push_back(msg);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  const HWND w = MakeWindow(s.hab(), &h);
  for (ULONG msg : {UM_A, UM_B, WM_QUIT, UM_C}) ASSERT_TRUE(WinPostMsg(w, msg, 0, 0));
  QMSG q;
  while (WinGetMsg(s.hab(), &q, 0, 0, 0)) (void)WinDispatchMsg(s.hab(), &q);
  EXPECT_EQ(q.msg, WM_QUIT);
  EXPECT_EQ(q.hwnd, w);
  EXPECT_EQ(dispatched, (std::vector<ULONG>{UM_A, UM_B}));
  ASSERT_TRUE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, UM_C) << "messages after WM_QUIT stay queued";

  // The default procedure answers WM_CLOSE by posting WM_QUIT.
  EXPECT_EQ(WinSendMsg(w, WM_CLOSE, 0, 0), 0u);
  // WM_CLOSE was handled inside the send, so WM_QUIT is already queued and the next WinGetMsg
  // returns false at once.
  EXPECT_FALSE(WinGetMsg(s.hab(), &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_QUIT);
}

// gone is destroyed before next is made. next must get a new handle, or the checks on gone would
// reach a live window.
TEST(MessageQueue, BadHandlesAndSessionsFailWithTheirError) {
  Session s;
  Handler h;
  const HWND gone = MakeWindow(s.hab(), &h);
  ASSERT_TRUE(WinDestroyWindow(gone));
  const HWND next = MakeWindow(s.hab(), &h);
  EXPECT_NE(next, gone) << "handles are not reused at once";

  struct Case {
    const char* what;
    HWND hwnd;
  };
  // HWND_OBJECT and HWND_DESKTOP take no posts, sends, timers or destroys, even though WinIsWindow
  // reports HWND_OBJECT as a window. A failed send returns 0.
  for (const Case& c : {Case{"never made", 0x7FFFFF00}, Case{"destroyed", gone},
                        Case{"object root", HWND_OBJECT}, Case{"desktop", HWND_DESKTOP}}) {
    EXPECT_FALSE(WinPostMsg(c.hwnd, UM_A, 0, 0)) << c.what;
    EXPECT_EQ(WinGetLastError(s.hab()), WinError::kInvalidHwnd) << c.what;
    EXPECT_EQ(WinSendMsg(c.hwnd, UM_A, 0, 0), 0u) << c.what;
    EXPECT_EQ(WinStartTimer(s.hab(), c.hwnd, 1, 10), 0u) << c.what;
    EXPECT_FALSE(WinDestroyWindow(c.hwnd)) << c.what;
  }
  EXPECT_FALSE(WinIsWindow(s.hab(), gone));
  EXPECT_TRUE(WinIsWindow(s.hab(), HWND_OBJECT));

  // A thread may have only one anchor block and one queue, so a second WinInitialize or
  // WinCreateMsgQueue fails. WinInitialize returned 0, so its error is read with 0 as the anchor
  // block.
  EXPECT_EQ(WinInitialize(0), 0u);
  EXPECT_EQ(WinGetLastError(0), WinError::kAlreadyExists);
  EXPECT_EQ(WinCreateMsgQueue(s.hab(), 10), 0u);
  EXPECT_EQ(WinGetLastError(0), WinError::kAlreadyExists);
  EXPECT_EQ(WinCreateWindow(HWND_OBJECT, "NoSuchClass", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 0,
                            nullptr, nullptr),
            0u);
  EXPECT_EQ(WinGetLastError(0), WinError::kClassNotFound);
  // An empty class name is refused.
  EXPECT_FALSE(WinRegisterClass(s.hab(), "", HandlerProc, 0, 0));
  EXPECT_EQ(WinGetLastError(0), WinError::kInvalidParameter);

  // From a thread of its own: a foreign anchor block, no queue, someone else's queue.
  std::thread([&] {
    QMSG q;
    // This thread has no anchor block of its own, and s.hab() belongs to the test thread, so
    // WinGetMsg refuses it. Posting to hwnd 0 needs a queue on the calling thread.
    EXPECT_FALSE(WinGetMsg(s.hab(), &q, 0, 0, 0));
    EXPECT_EQ(WinGetLastError(0), WinError::kInvalidHab);
    EXPECT_FALSE(WinPostMsg(0, UM_A, 0, 0));
    EXPECT_EQ(WinGetLastError(0), WinError::kNoQueue);
    // With an anchor block but no queue, making a window fails with kNoQueue. Destroying the test
    // thread's queue from here fails with kWrongThread.
    const HAB hab = WinInitialize(0);
    EXPECT_EQ(MakeWindow(hab, &h), 0u);
    EXPECT_EQ(WinGetLastError(hab), WinError::kNoQueue);
    EXPECT_FALSE(WinDestroyMsgQueue(s.hmq()));
    EXPECT_EQ(WinGetLastError(hab), WinError::kWrongThread);
    EXPECT_TRUE(WinTerminate(hab));
  }).join();
  EXPECT_TRUE(WinPostMsg(next, UM_A, 0, 0)) << "the other thread changed nothing here";
}

// --- sending ------------------------------------------------------------------------------

TEST(MessageSend, CrossThreadSendRunsOnTheOwnerThreadAndReturnsItsAnswer) {
  // ranOn is atomic because the worker thread writes it and the test thread reads it.
  std::atomic<std::thread::id> ranOn;
  Worker worker([&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg != UM_A) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    ranOn = std::this_thread::get_id();
    return mp1 * 2 + mp2;
  });
  Session s;
  // The send blocks until the worker's loop runs the handler: 20 * 2 + 2 = 42.
  EXPECT_EQ(WinSendMsg(worker.hwnd(), UM_A, 20, 2), 42u);
  EXPECT_EQ(ranOn.load(), worker.id());
  // A thread with no queue at all (like a hook's) may send too.
  auto plain = std::async(std::launch::async,
                          [&] { return WinSendMsg(worker.hwnd(), UM_A, 40, 4); });
  // Expected answer 40 * 2 + 4 = 84. The bounded wait turns a hang into a failure.
  ASSERT_EQ(plain.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(plain.get(), 84u);
}

TEST(MessageSend, ThreadsSendingToEachOtherFromInsideSendsDoNotDeadlock) {
  // On UM_A both threads meet at a latch and then send UM_B to each other at once. UM_B
  // with depth d sends UM_B with d - 1 back to the other thread, so each thread is inside a
  // send while it serves the other's: the chain answers d + 1.
  std::latch bothReady(2);
  // peerOf is filled after both workers exist and is read on the worker threads. The UM_A posts
  // come only after it is set, so no handler reads a 0 peer.
  std::atomic<HWND> peerOf[2] = {0, 0};
  std::promise<MRESULT> results[2];
  auto make = [&](int me) {
    return [&, me](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
      if (msg == UM_A) {
        // The latch starts both sends together, so each thread's send is in progress while the
        // other's arrives.
        bothReady.arrive_and_wait();
        results[me].set_value(WinSendMsg(peerOf[me], UM_B, 3, 0));
        return 0;
      }
      // Depth 0 answers 1 without sending. Depth 3 gives 1 + (1 + (1 + 1)) = 4, the value each
      // result must reach.
      if (msg == UM_B) return mp1 == 0 ? 1 : 1 + WinSendMsg(peerOf[me], UM_B, mp1 - 1, 0);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    };
  };
  Worker a(make(0));
  Worker b(make(1));
  peerOf[0] = b.hwnd();
  peerOf[1] = a.hwnd();
  ASSERT_TRUE(WinPostMsg(a.hwnd(), UM_A, 0, 0));
  ASSERT_TRUE(WinPostMsg(b.hwnd(), UM_A, 0, 0));
  // A 10-second wait on each result turns a deadlock into a failure.
  for (auto& result : results) {
    auto f = result.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready) << "deadlock";
    EXPECT_EQ(f.get(), 4u);
  }
}

TEST(MessageSend, SendToADestroyedWindowOrAnEndedThreadReturnsZero) {
  Session s;
  {  // destroyed from another thread before the send (WM_DESTROY crosses threads too)
    std::atomic<bool> destroyed{false};
    Worker worker([&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
      if (msg == WM_DESTROY) destroyed = true;
      return msg == UM_A ? 5 : WinDefWindowProc(hwnd, msg, mp1, mp2);
    });
    // WinDestroyWindow on the test thread runs WM_DESTROY on the worker thread and returns after
    // it, so destroyed is already true.
    ASSERT_TRUE(WinDestroyWindow(worker.hwnd()));
    EXPECT_TRUE(destroyed);
    // After the destroy, a send returns 0 and sets kInvalidHwnd instead of reaching the handler's
    // answer of 5.
    EXPECT_EQ(WinSendMsg(worker.hwnd(), UM_A, 0, 0), 0u);
    EXPECT_EQ(WinGetLastError(s.hab()), WinError::kInvalidHwnd);
    (void)WinPostQueueMsg(worker.hmq(), WM_QUIT, 0, 0);  // the window cannot take it now
  }
  {  // the owner thread ended without cleaning up
    HWND hwnd = 0;
    HMQ hmq = 0;
    Handler h;
    // The thread ends without destroying its window, queue or anchor block. After join the window
    // is reported gone, and sends and posts to it or to its queue fail.
    std::thread([&] {
      const HAB hab = WinInitialize(0);
      hmq = WinCreateMsgQueue(hab, 0);
      hwnd = MakeWindow(hab, &h);
    }).join();
    ASSERT_NE(hwnd, 0u);
    EXPECT_FALSE(WinIsWindow(s.hab(), hwnd));
    EXPECT_EQ(WinSendMsg(hwnd, UM_A, 0, 0), 0u);
    EXPECT_FALSE(WinPostMsg(hwnd, UM_A, 0, 0));
    EXPECT_FALSE(WinPostQueueMsg(hmq, UM_A, 0, 0));
  }
  // A sender already blocked when the window goes away, either way.
  for (const bool endThread : {false, true}) {
    SCOPED_TRACE(endThread ? "owner thread ends" : "owner destroys the window");
    std::promise<std::pair<HWND, HMQ>> made;
    std::atomic<bool> ranProc{false};
    std::atomic<bool> senderBack{false};
    Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
      if (msg == UM_A) ranProc = true;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    };
    std::thread owner([&] {
      const HAB hab = WinInitialize(0);
      const HMQ hmq = WinCreateMsgQueue(hab, 0);
      const HWND hwnd = MakeWindow(hab, &h);
      made.set_value({hwnd, hmq});
      // Wait, without handling it, until the send is queued here.
      EXPECT_TRUE(WaitUntil([&] { return (WinQueryQueuePending(hmq) & QS_SENDMSG) != 0; }));
      if (endThread) return;  // no cleanup at all
      EXPECT_TRUE(WinDestroyWindow(hwnd));
      // The owner keeps its queue until the sender is back, so it is the destroy, not the queue's
      // end, that must release the sender.
      EXPECT_TRUE(WaitUntil([&] { return senderBack.load(); })) << "not freed by the destroy";
      (void)WinDestroyMsgQueue(hmq);
      (void)WinTerminate(hab);
    });
    const HWND target = made.get_future().get().first;
    // The send starts after the window exists and is released by the window's end without being
    // handled, so it returns 0 and ranProc stays false.
    auto sent = std::async(std::launch::async, [&] { return WinSendMsg(target, UM_A, 0, 0); });
    EXPECT_EQ(sent.wait_for(10s), std::future_status::ready) << "sender left hanging";
    // Set only after the wait, so in the destroy case the owner sees whether the sender came back
    // before the queue is destroyed.
    senderBack = true;
    owner.join();
    EXPECT_EQ(sent.get(), 0u);
    EXPECT_FALSE(ranProc);
    EXPECT_FALSE(WinIsWindow(s.hab(), target));
  }
}

// --- timers -------------------------------------------------------------------------------

TEST(MessageTimer, TicksWithItsIdUntilStoppedAndRestartsFromNow) {
  Session s;
  Handler h;
  const HWND w = MakeWindow(s.hab(), &h);
  // A guard timer ends any wait that would otherwise hang.
  constexpr ULONG kGuard = 99;
  // The guard ticks every 5000 ms, so WinGetMsg filtered to WM_TIMER always returns. nextTimer
  // treats a guard tick as failure, so a missing tick fails the test instead of hanging it.
  ASSERT_EQ(WinStartTimer(s.hab(), w, kGuard, 5000), kGuard);
  auto nextTimer = [&](QMSG* q) {
    return WinGetMsg(s.hab(), q, w, WM_TIMER, WM_TIMER) && LONGFROMMP(q->mp1) != kGuard;
  };

  // Timer 7 ticks every 10 ms, and each of the three ticks carries its id in mp1.
  ASSERT_EQ(WinStartTimer(s.hab(), w, 7, 10), 7u);
  QMSG q;
  for (int tick = 0; tick < 3; ++tick) {
    ASSERT_TRUE(nextTimer(&q)) << "tick " << tick;
    EXPECT_EQ(q.hwnd, w);
    EXPECT_EQ(q.msg, WM_TIMER);
    EXPECT_EQ(LONGFROMMP(q.mp1), 7u);
  }
  EXPECT_TRUE(WinStopTimer(s.hab(), w, 7));
  // Stopping an already stopped timer fails.
  EXPECT_FALSE(WinStopTimer(s.hab(), w, 7));
  // Timer 8 runs at six times timer 7's period; no tick of 7 may come before it.
  ASSERT_EQ(WinStartTimer(s.hab(), w, 8, 60), 8u);
  // Timer 8's first tick is due 60 ms after its start, so any tick of 7 still queued or still
  // firing would come first.
  ASSERT_TRUE(nextTimer(&q));
  EXPECT_EQ(LONGFROMMP(q.mp1), 8u) << "a stopped timer ticked";
  EXPECT_TRUE(WinStopTimer(s.hab(), w, 8));

  // Restarting an hour-long timer with a short period counts from now.
  ASSERT_EQ(WinStartTimer(s.hab(), w, 9, 3600 * 1000), 9u);
  // If the restart kept the hour-long schedule, the next tick would be the guard's and nextTimer
  // would fail.
  ASSERT_EQ(WinStartTimer(s.hab(), w, 9, 10), 9u);
  ASSERT_TRUE(nextTimer(&q));
  EXPECT_EQ(LONGFROMMP(q.mp1), 9u);

  // A window-less timer gets its id from the layer.
  const ULONG id = WinStartTimer(s.hab(), 0, 0, 10);
  // With window 0 and id 0 the layer chooses the id, 0x8000 or above. The tick then arrives with
  // hwnd 0 and that id in mp1.
  EXPECT_GE(id, 0x8000u);
  EXPECT_TRUE(WaitUntil([&] { return WinPeekMsg(s.hab(), &q, 0, WM_TIMER, WM_TIMER, PM_REMOVE) &&
                                     q.hwnd == 0 && LONGFROMMP(q.mp1) == id; }));
  EXPECT_TRUE(WinStopTimer(s.hab(), 0, id));

  // A window timer needs an id other than 0.
  EXPECT_EQ(WinStartTimer(s.hab(), w, 0, 10), 0u);
  EXPECT_EQ(WinGetLastError(s.hab()), WinError::kInvalidParameter);
  ASSERT_TRUE(WinDestroyWindow(w));
  EXPECT_FALSE(WinStopTimer(s.hab(), w, 9)) << "the window's timers died with it";
}

TEST(MessageTimer, MissedTicksMergeIntoOneAfterPostedMessages) {
  Session s;
  Handler h;
  const HWND w = MakeWindow(s.hab(), &h);
  // With a 100 ms period, the 350 ms sleep lets three ticks fall due without being taken.
  ASSERT_EQ(WinStartTimer(s.hab(), w, 3, 100), 3u);
  std::this_thread::sleep_for(350ms);  // let three periods pass untaken
  ASSERT_TRUE(WinPostMsg(w, UM_A, 0, 0));
  // Pending shows exactly the posted message and the timer, with no send bits.
  EXPECT_EQ(WinQueryQueuePending(s.hmq()), QS_POSTMSG | QS_TIMER);
  QMSG q;
  ASSERT_TRUE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(q.msg, UM_A) << "posted messages come before timers";
  ASSERT_TRUE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, UM_A);
  ASSERT_TRUE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.msg, WM_TIMER);
  EXPECT_FALSE(WinPeekMsg(s.hab(), &q, 0, 0, 0, PM_REMOVE)) << "one WM_TIMER for missed ticks";
}

// --- windows ------------------------------------------------------------------------------

TEST(MessageWindow, CreateAndDestroyReachTheProcedureAndKeepTheTree) {
  Session s;
  std::vector<std::pair<HWND, ULONG>> events;
  int ctlData = 0;
  // Records creations, destructions and text changes in order. WinIsWindow must hold for the
  // window inside WM_CREATE and WM_DESTROY.
  Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_CREATE || msg == WM_DESTROY) {
      events.emplace_back(hwnd, msg);
      EXPECT_TRUE(WinIsWindow(0, hwnd)) << "valid inside WM_CREATE and WM_DESTROY";
    }
    if (msg == WM_SETWINDOWPARAMS) events.emplace_back(hwnd, msg);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  // Checks WM_CREATE's parameters for the parent only: mp1 is the control data, here the handler
  // pointer, and mp2 is the CREATESTRUCT with id, class, text and parent. It then passes on to h
  // so the event is recorded.
  Handler checkCreate = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == WM_CREATE) {
      const auto* cs = PVOIDFROMMP<const CREATESTRUCT>(mp2);
      EXPECT_EQ(PVOIDFROMMP<Handler>(mp1), &checkCreate);
      EXPECT_EQ(cs->id, 10u);
      EXPECT_STREQ(cs->pszClass, "TestHandler");
      EXPECT_STREQ(cs->pszText, "Parent");
      EXPECT_EQ(cs->hwndParent, HWND_OBJECT);
      ++ctlData;
    }
    return h(hwnd, msg, mp1, mp2);
  };
  const HWND parent = MakeWindow(s.hab(), &checkCreate, HWND_OBJECT, 10, HWND_TOP, "Parent");
  ASSERT_NE(parent, 0u);
  EXPECT_EQ(ctlData, 1);
  // c1 goes to the top by default, c2 to the bottom and c0 to the top, so from top to bottom the
  // order is c0, c1, c2, which the QW_ queries below check.
  const HWND c1 = MakeWindow(s.hab(), &h, parent, 1);
  const HWND c2 = MakeWindow(s.hab(), &h, parent, 2, HWND_BOTTOM);
  const HWND c0 = MakeWindow(s.hab(), &h, parent, 0, HWND_TOP);
  const HWND grandchild = MakeWindow(s.hab(), &h, c1, 5);
  EXPECT_EQ(events, (std::vector<std::pair<HWND, ULONG>>{
                        {parent, WM_CREATE}, {c1, WM_CREATE}, {c2, WM_CREATE},
                        {c0, WM_CREATE}, {grandchild, WM_CREATE}}));

  EXPECT_EQ(WinWindowFromID(HWND_OBJECT, 10), parent);
  EXPECT_EQ(WinWindowFromID(parent, 2), c2);
  EXPECT_EQ(WinWindowFromID(parent, 5), 0u) << "children only, not grandchildren";
  EXPECT_EQ(WinQueryWindow(c1, QW_PARENT), parent);
  EXPECT_EQ(WinQueryWindow(parent, QW_PARENT), HWND_OBJECT);
  EXPECT_EQ(WinQueryWindow(parent, QW_TOP), c0);
  EXPECT_EQ(WinQueryWindow(parent, QW_BOTTOM), c2);
  EXPECT_EQ(WinQueryWindow(c0, QW_NEXT), c1);
  EXPECT_EQ(WinQueryWindow(c1, QW_PREV), c0);
  EXPECT_EQ(WinQueryWindow(c2, QW_NEXT), 0u);
  // No owner was given, so QW_OWNER gives 0.
  EXPECT_EQ(WinQueryWindow(c1, QW_OWNER), 0u);
  EXPECT_EQ(WinQueryAnchorBlock(c1), s.hab());

  char buffer[8];
  // The buffer of 8 takes 7 characters and the terminator, and the return is the count copied, 7.
  EXPECT_EQ(WinQueryClassName(c1, sizeof buffer, buffer), 7);
  EXPECT_STREQ(buffer, "TestHan") << "cut to the buffer and terminated";
  events.clear();
  // Setting the text sends WM_SETWINDOWPARAMS to the window's procedure exactly once.
  ASSERT_TRUE(WinSetWindowText(c1, "status text"));
  EXPECT_EQ(events, (std::vector<std::pair<HWND, ULONG>>{{c1, WM_SETWINDOWPARAMS}}));
  EXPECT_EQ(WinQueryWindowTextLength(c1), 11);
  char text[32];
  EXPECT_EQ(WinQueryWindowText(c1, sizeof text, text), 11);
  EXPECT_STREQ(text, "status text");

  events.clear();
  // Destruction runs the parent first, then its children top to bottom, each child's own children
  // before the next sibling, so grandchild comes between c1 and c2.
  ASSERT_TRUE(WinDestroyWindow(parent));
  EXPECT_EQ(events, (std::vector<std::pair<HWND, ULONG>>{{parent, WM_DESTROY},
                                                        {c0, WM_DESTROY},
                                                        {c1, WM_DESTROY},
                                                        {grandchild, WM_DESTROY},
                                                        {c2, WM_DESTROY}}));
  for (HWND gone : {parent, c0, c1, c2, grandchild}) EXPECT_FALSE(WinIsWindow(0, gone));
  EXPECT_EQ(WinWindowFromID(HWND_OBJECT, 10), 0u);

  // Returning TRUE from WM_CREATE refuses the creation, so WinCreateWindow gives 0 and sets
  // kCreateRefused.
  Handler refuse = [](HWND, ULONG msg, MPARAM, MPARAM) -> MRESULT { return msg == WM_CREATE; };
  EXPECT_EQ(MakeWindow(s.hab(), &refuse), 0u);
  EXPECT_EQ(WinGetLastError(s.hab()), WinError::kCreateRefused);
}

TEST(MessageWindow, DestroyingTheQueueDestroysTheThreadsWindows) {
  std::vector<ULONG> seen;
  HWND hwnd = 0;
  Handler h = [&](HWND w, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    seen.push_back(msg);
    return WinDefWindowProc(w, msg, mp1, mp2);
  };
  std::thread([&] {
    const HAB hab = WinInitialize(0);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    hwnd = MakeWindow(hab, &h);
    // Destroying the queue destroys the window the thread made, so the handler sees WM_DESTROY
    // right after WM_CREATE and nothing else.
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    EXPECT_FALSE(WinPostMsg(0, UM_A, 0, 0)) << "no queue any more";
    EXPECT_TRUE(WinTerminate(hab));
  }).join();
  EXPECT_EQ(seen, (std::vector<ULONG>{WM_CREATE, WM_DESTROY}));
  EXPECT_FALSE(WinIsWindow(0, hwnd));
}

MRESULT WordsProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST(MessageWindow, WindowWordsKeepPointersInFourByteWords) {
  Session s;
  ASSERT_TRUE(WinRegisterClass(s.hab(), "Words", WordsProc, 0, 8));  // two 4-byte words
  const HWND w = WinCreateWindow(HWND_OBJECT, "Words", "", 0x80, 0, 0, 0, 0, 0, HWND_TOP, 1002,
                                 nullptr, nullptr);
  ASSERT_NE(w, 0u);
  int object = 0;
  ASSERT_TRUE(WinSetWindowPtr(w, 0, &object));
  ASSERT_TRUE(WinSetWindowULong(w, 4, 0xA1B2C3D4));
  // The pointer occupies word 0 yet reads back whole, and word 1 at index 4 keeps its value.
  EXPECT_EQ(WinQueryWindowPtr(w, 0), &object) << "a whole pointer in word 0";
  EXPECT_EQ(WinQueryWindowULong(w, 4), 0xA1B2C3D4u) << "word 1 untouched by the pointer";
  // USHORT reads split a ULONG low half first: index 4 gives 0xC3D4 and index 6 gives 0xA1B2.
  // Writing 0x1234 at 6 then gives 0x1234C3D4.
  EXPECT_EQ(WinQueryWindowUShort(w, 4), 0xC3D4);
  EXPECT_EQ(WinQueryWindowUShort(w, 6), 0xA1B2);
  ASSERT_TRUE(WinSetWindowUShort(w, 6, 0x1234));
  EXPECT_EQ(WinQueryWindowULong(w, 4), 0x1234C3D4u);

  struct Bad {
    const char* what;
    LONG index;
  };
  // With 8 bytes of words the last ULONG starts at 4, so 8 is past the end; 2 is not a multiple of
  // 4; -7 is a negative index the layer does not accept. A failed pointer query gives nullptr.
  for (const Bad& bad : {Bad{"past the words", 8}, Bad{"misaligned", 2}, Bad{"reserved", -7}}) {
    EXPECT_FALSE(WinSetWindowULong(w, bad.index, 1)) << bad.what;
    EXPECT_EQ(WinGetLastError(s.hab()), WinError::kInvalidParameter) << bad.what;
    EXPECT_EQ(WinQueryWindowPtr(w, bad.index), nullptr) << bad.what;
  }

  // Negative QW indexes reach the window's own data: style 0x80 and id 1002 from creation, and the
  // owning queue. Changing the id changes what WinWindowFromID finds.
  EXPECT_EQ(WinQueryWindowULong(w, QWL_STYLE), 0x80u);
  EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 1002);
  EXPECT_EQ(WinQueryWindowULong(w, QWL_HMQ), s.hmq());
  EXPECT_FALSE(WinSetWindowULong(w, QWL_HMQ, 1)) << "read only";
  ASSERT_TRUE(WinSetWindowUShort(w, QWS_ID, 7));
  EXPECT_EQ(WinWindowFromID(HWND_OBJECT, 7), w);
}

// Subclassing: each procedure handles its own message and passes on the rest.
PFNWP gBelowFirst = nullptr;
// Each holds the procedure that WinSubclassWindow returned for the subclass above it. That
// subclass calls it for every message it does not answer itself.
PFNWP gBelowSecond = nullptr;

MRESULT BaseProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case UM_A: return 1;
    case UM_B: return 2;
    case UM_C: return 3;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
MRESULT FirstSubProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Answers UM_B with 20 and passes every other message down, first to BaseProc.
  return msg == UM_B ? 20 : gBelowFirst(hwnd, msg, mp1, mp2);
}
MRESULT SecondSubProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_C) return 30;
  // UM_A is passed down and its answer changed, so BaseProc's 1 becomes 101.
  const MRESULT below = gBelowSecond(hwnd, msg, mp1, mp2);
  return msg == UM_A ? 100 + below : below;
}

TEST(MessageWindow, SubclassingChainsProceduresNewestFirst) {
  Session s;
  ASSERT_TRUE(WinRegisterClass(s.hab(), "Base", BaseProc, 0, 0));
  const HWND w = WinCreateWindow(HWND_OBJECT, "Base", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 0,
                                 nullptr, nullptr);
  gBelowFirst = WinSubclassWindow(w, FirstSubProc);
  EXPECT_EQ(gBelowFirst, &BaseProc);
  struct Case {
    ULONG msg;
    MRESULT once, twice;
  };
  // once is the result with FirstSubProc over BaseProc, and twice with SecondSubProc over both:
  // UM_A gives 1 then 101, UM_B 20 both times, UM_C 3 then 30.
  const Case cases[] = {{UM_A, 1, 101}, {UM_B, 20, 20}, {UM_C, 3, 30}};
  for (const Case& c : cases) EXPECT_EQ(WinSendMsg(w, c.msg, 0, 0), c.once) << c.msg;
  gBelowSecond = WinSubclassWindow(w, SecondSubProc);
  EXPECT_EQ(gBelowSecond, &FirstSubProc);
  for (const Case& c : cases) {
    EXPECT_EQ(WinSendMsg(w, c.msg, 0, 0), c.twice) << c.msg;
    ASSERT_TRUE(WinPostMsg(w, c.msg, 0, 0));
    QMSG q;
    ASSERT_TRUE(WinGetMsg(s.hab(), &q, 0, 0, 0));
    // WinDispatchMsg returns the procedure's result, so a posted message goes through the same
    // chain.
    EXPECT_EQ(WinDispatchMsg(s.hab(), &q), c.twice) << "dispatch uses the chain too";
  }
  // An unknown window or a null procedure makes WinSubclassWindow return nullptr.
  EXPECT_EQ(WinSubclassWindow(0x7FFFFF00, SecondSubProc), nullptr);
  EXPECT_EQ(WinSubclassWindow(w, nullptr), nullptr);
}

// --- draining from another loop -------------------------------------------------------------

TEST(MessageDrain, WakeCallbackAndNonBlockingDrainServeAnotherLoop) {
  Session s;
  std::mutex mu;
  std::vector<std::thread::id> wakers;  // threads the callback ran on
  // The callback runs on whichever thread posted or sent, not on this one, so wakers is guarded by
  // mu.
  ASSERT_TRUE(WinSetQueueWakeup(s.hmq(), [&] {
    std::lock_guard lock(mu);
    wakers.push_back(std::this_thread::get_id());
  }));
  auto wakes = [&] {
    std::lock_guard lock(mu);
    return wakers.size();
  };
  std::vector<std::pair<ULONG, MPARAM>> handled;
  // While a drain handles UM_D, the handler posts UM_C; UM_B answers mp1 + 1.
  Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (msg == UM_D) (void)WinPostMsg(hwnd, UM_C, 0, 0);  // arrives during a drain
    if (msg >= WM_USER || msg == WM_TIMER) handled.emplace_back(msg, mp1);
    return msg == UM_B ? mp1 + 1 : WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  const HWND w = MakeWindow(s.hab(), &h);
  BOOL quit = TRUE;
  // With nothing pending and no timer, the drain returns -1 and sets quit to FALSE.
  EXPECT_EQ(WinDrainMsgQueue(s.hab(), &quit), -1) << "nothing pending, no timer";
  EXPECT_FALSE(quit);

  // A post from another thread wakes the loop from that thread; the drain handles it.
  std::thread::id poster;
  std::thread([&] {
    poster = std::this_thread::get_id();
    EXPECT_TRUE(WinPostMsg(w, UM_A, 1, 0));
  }).join();
  // The callback ran on the posting thread during its post, so after join exactly one wake is
  // recorded.
  ASSERT_EQ(wakes(), 1u);
  EXPECT_EQ(wakers[0], poster);
  EXPECT_TRUE(handled.empty()) << "nothing runs before the drain";
  EXPECT_EQ(WinDrainMsgQueue(s.hab(), &quit), -1);
  EXPECT_EQ(handled, (std::vector<std::pair<ULONG, MPARAM>>{{UM_A, 1}}));

  // A send from another thread wakes it too and is answered by the drain.
  auto sent = std::async(std::launch::async, [&] { return WinSendMsg(w, UM_B, 41, 0); });
  // The send's wake happens on the async thread at an unknown moment, so it is polled for.
  ASSERT_TRUE(WaitUntil([&] { return wakes() == 2; }));
  (void)WinDrainMsgQueue(s.hab(), &quit);
  ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(sent.get(), 42u);

  // A timer: the drain says how long to wait, the loop waits that long and drains again.
  ASSERT_EQ(WinStartTimer(s.hab(), w, 5, 50), 5u);
  // Starting a timer wakes the loop as well.
  EXPECT_EQ(wakes(), 3u);
  handled.clear();
  // The positive result is how long to wait before the timer is due, here at most its 50 ms
  // period.
  const LONG first = WinDrainMsgQueue(s.hab(), &quit);
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 50);
  ASSERT_TRUE(WaitUntil([&] {
    const LONG ms = WinDrainMsgQueue(s.hab(), &quit);
    // Sleeps for the returned time only while the tick has not yet been handled.
    if (handled.empty() && ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return !handled.empty();
  }));
  EXPECT_EQ(handled.front(), (std::pair<ULONG, MPARAM>{WM_TIMER, 5}));
  ASSERT_TRUE(WinStopTimer(s.hab(), w, 5));

  // A message posted during a drain waits for the next one; WM_QUIT stops a drain.
  handled.clear();
  ASSERT_TRUE(WinPostMsg(w, UM_D, 0, 0));
  // UM_C was posted while the drain handled UM_D, so it waits for the next drain; the return of 0
  // says something is pending.
  EXPECT_EQ(WinDrainMsgQueue(s.hab(), &quit), 0) << "UM_C is pending";
  EXPECT_EQ(handled, (std::vector<std::pair<ULONG, MPARAM>>{{UM_D, 0}}));
  // The queue now holds UM_C, WM_QUIT, UM_A in that order. The drain handles UM_C, stops at
  // WM_QUIT with quit TRUE and leaves UM_A for the next drain, which sets quit back to FALSE.
  ASSERT_TRUE(WinPostMsg(w, WM_QUIT, 0, 0));
  ASSERT_TRUE(WinPostMsg(w, UM_A, 0, 0));
  (void)WinDrainMsgQueue(s.hab(), &quit);
  EXPECT_TRUE(quit);
  EXPECT_EQ(handled, (std::vector<std::pair<ULONG, MPARAM>>{{UM_D, 0}, {UM_C, 0}}));
  EXPECT_EQ(WinDrainMsgQueue(s.hab(), &quit), -1);
  EXPECT_FALSE(quit);
  EXPECT_EQ(handled, (std::vector<std::pair<ULONG, MPARAM>>{{UM_D, 0}, {UM_C, 0}, {UM_A, 0}}));

  // Without the callback nothing is called.
  ASSERT_TRUE(WinSetQueueWakeup(s.hmq(), nullptr));
  const std::size_t before = wakes();
  ASSERT_TRUE(WinPostMsg(w, UM_A, 0, 0));
  EXPECT_EQ(wakes(), before);
}

}  // namespace
}  // namespace platform
