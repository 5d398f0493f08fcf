// SPDX-License-Identifier: GPL-3.0-or-later
// Message layer: anchor blocks, one bounded message queue per thread, window classes and
// windows with 32-bit handles, posted and sent messages, timers, and the hooks that let
// another event loop (the GUI's) drain a queue. The internal records live in msgstate.h;
// queues, sends and timers in msgqueue.cpp; classes and windows in msgwindow.cpp.
#pragma once

#include <functional>

#include "platform/types.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Messages, handles and constants
// ---------------------------------------------------------------------------------------

inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;           // sent by WinCreateWindow
inline constexpr ULONG WM_DESTROY = 0x0002;          // sent by WinDestroyWindow
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000A;  // from WinSetWindowText: text changed
inline constexpr ULONG WM_TIMER = 0x0024;            // mp1 = timer id
inline constexpr ULONG WM_CLOSE = 0x0029;            // WinDefWindowProc posts WM_QUIT
inline constexpr ULONG WM_QUIT = 0x002A;             // WinGetMsg returns FALSE on it

// Pseudo-windows. HWND_DESKTOP and HWND_OBJECT are the roots of the two window trees;
// HWND_TOP and HWND_BOTTOM place a new window among its siblings.
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// WinPeekMsg options.
inline constexpr ULONG PM_NOREMOVE = 0x0000;
inline constexpr ULONG PM_REMOVE = 0x0001;

// WinQueryWindow relations.
inline constexpr LONG QW_NEXT = 0;    // next sibling (lower in the z-order)
inline constexpr LONG QW_PREV = 1;    // previous sibling
inline constexpr LONG QW_TOP = 2;     // topmost child
inline constexpr LONG QW_BOTTOM = 3;  // bottommost child
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;

// Reserved window-word indexes (a non-negative index is a byte offset into the class's
// window words).
inline constexpr LONG QWL_USER = 0;
inline constexpr LONG QWS_ID = -1;     // USHORT: the window's identifier
inline constexpr LONG QWL_STYLE = -2;  // ULONG: the window's style
inline constexpr LONG QWL_HMQ = -4;    // ULONG, read only: the queue the window belongs to

// WinQueryQueuePending flags.
inline constexpr ULONG QS_TIMER = 0x0008;    // a timer is due
inline constexpr ULONG QS_POSTMSG = 0x0020;  // a posted message waits
inline constexpr ULONG QS_SENDMSG = 0x0400;  // another thread waits for a sent message

// Window procedure. Runs on the thread that created the window.
using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct POINTL {
  LONG x;  // desktop coordinates
  LONG y;
};

// One queue message, as WinGetMsg and WinPeekMsg hand it out.
struct QMSG {
  HWND hwnd;       // target window; 0 for a message posted to the queue itself
  ULONG msg;       // message number
  MPARAM mp1;      // first parameter
  MPARAM mp2;      // second parameter
  ULONG time;      // milliseconds of the monotonic message clock at posting (timers: at
                   // retrieval); wraps after 49.7 days
  POINTL ptl;      // pointer position when the message was made; 0,0 when not known
  ULONG reserved;  // 0
};

// Second parameter of WM_CREATE: the arguments of WinCreateWindow. Valid during the call.
struct CREATESTRUCT {
  void* pPresParams;      // as passed
  void* pCtlData;         // as passed (also the first parameter of WM_CREATE)
  ULONG id;               // window identifier
  HWND hwndInsertBehind;  // as passed
  HWND hwndOwner;         // owner, 0 when none
  LONG cy;                // size and position as passed; not otherwise kept
  LONG cx;
  LONG y;
  LONG x;
  ULONG flStyle;          // window style
  const char* pszText;    // title, never null ("" when none was given)
  const char* pszClass;   // class name
  HWND hwndParent;        // HWND_DESKTOP, HWND_OBJECT or a window
};

// Errors of this layer, reported per thread by WinGetLastError.
enum class WinError : ULONG {
  kNone = 0,
  kInvalidHab,        // not the calling thread's anchor block, or none
  kInvalidHmq,        // no such queue, or it belongs to another thread
  kInvalidHwnd,       // no such window (or a pseudo-window where a real one is needed)
  kInvalidParameter,  // null pointer, empty name, zero timer id, bad index, ...
  kAlreadyExists,     // a second anchor block or queue on one thread
  kNoQueue,           // the calling thread has no message queue
  kQueueFull,         // a post to a queue holding its full number of messages
  kClassNotFound,     // WinCreateWindow with an unregistered class
  kCreateRefused,     // the window procedure refused WM_CREATE
  kWrongThread,       // the call must be made by the queue's own thread
};

// Short English text of an error code, for diagnostics. Never null.
const char* ToText(WinError error);

// ---------------------------------------------------------------------------------------
// Anchor blocks and queues
// ---------------------------------------------------------------------------------------

// Starts the calling thread's session with this layer. options is unused (0).
// Returns the anchor block, or 0 when the thread has one already (kAlreadyExists).
// Any thread.
[[nodiscard]] HAB WinInitialize(ULONG options);

// Ends the calling thread's session. A queue still present is destroyed as by
// WinDestroyMsgQueue. Returns FALSE when hab is not the calling thread's (kInvalidHab).
// A thread that ends without calling it is cleaned up as it ends: its queue is destroyed
// without WM_DESTROY to its windows, which become invalid; blocked senders return 0.
BOOL WinTerminate(HAB hab);

// Returns the calling thread's last error and resets it to kNone. hab is not checked.
[[nodiscard]] WinError WinGetLastError(HAB hab);

// Creates the calling thread's message queue, holding at most size posted messages
// (0: the default of 1000). Sent messages and timers do not count against the size.
// Returns the queue, or 0: kInvalidHab, kAlreadyExists (one queue per thread).
// The queue's owner is the calling thread.
[[nodiscard]] HMQ WinCreateMsgQueue(HAB hab, ULONG size);

// Destroys a queue; only its own thread may call (kWrongThread). Every window of the
// thread is destroyed first (WM_DESTROY as by WinDestroyWindow); then its posted messages
// and timers are dropped and every thread blocked in WinSendMsg to it returns 0. Returns
// after any wake callback of the queue that was running has returned. FALSE: kInvalidHmq.
BOOL WinDestroyMsgQueue(HMQ hmq);

// Accepted for compatibility: this platform sends no shutdown to queues. Any thread.
// Returns FALSE for an unknown queue.
BOOL WinCancelShutdown(HMQ hmq, BOOL cancel);

// Milliseconds of the monotonic message clock now (the clock of QMSG::time). Any thread.
[[nodiscard]] ULONG WinGetCurrentTime(HAB hab);

// Time of the last message the calling thread took with WinGetMsg or WinPeekMsg (0 when
// none yet).
[[nodiscard]] ULONG WinQueryMsgTime(HAB hab);

// What waits in a queue now: QS_POSTMSG, QS_SENDMSG and QS_TIMER bits (0 for an unknown
// queue). Handles nothing. Any thread.
[[nodiscard]] ULONG WinQueryQueuePending(HMQ hmq);

// ---------------------------------------------------------------------------------------
// Classes and windows
// ---------------------------------------------------------------------------------------

// Registers (or re-registers: windows made before keep their procedure) a window class
// for the whole process. cbWindowData is the size of each window's words in bytes, as the
// class declares it for 4-byte words; see WinSetWindowPtr for how pointers fit in.
// FALSE: kInvalidHab (hab is no live anchor block), kInvalidParameter (empty name, null
// procedure). Any thread with an anchor block.
BOOL WinRegisterClass(HAB hab, const char* className, PFNWP proc, ULONG classStyle,
                      ULONG cbWindowData);

// Creates a window of a registered class belonging to the calling thread, which must have
// a queue (kNoQueue). parent: HWND_DESKTOP, HWND_OBJECT (an object window: never shown,
// only receives messages) or a window. owner: 0, HWND_DESKTOP, HWND_OBJECT or a window.
// behind: HWND_TOP (or 0), HWND_BOTTOM, or a sibling to place the window after. title may
// be null. WM_CREATE is sent synchronously before the call returns, with mp1 = ctlData and
// mp2 = a CREATESTRUCT; a non-zero answer refuses the window, which is then destroyed.
// Returns the new handle (never reused while the 32-bit handle space has unused values
// ahead), or 0: kClassNotFound, kInvalidHwnd (parent, owner or behind), kCreateRefused.
[[nodiscard]] HWND WinCreateWindow(HWND parent, const char* className, const char* title,
                                   ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
                                   HWND behind, ULONG id, void* ctlData, void* presParams);

// Destroys a window and its children: WM_DESTROY goes to the window and then to each child
// (a send, so from another thread the call waits for the owner thread; an ended owner thread
// is skipped). During WM_DESTROY the window is still valid. Afterwards its handle is
// invalid, its timers stopped, and senders blocked on it return 0; messages already posted
// to it stay queued and WinDispatchMsg ignores them. Returns FALSE for an unknown window
// (kInvalidHwnd); TRUE when it is being destroyed already. Any thread.
BOOL WinDestroyWindow(HWND hwnd);

// TRUE when hwnd is a live window or HWND_DESKTOP / HWND_OBJECT. hab is not checked.
[[nodiscard]] BOOL WinIsWindow(HAB hab, HWND hwnd);

// The first child of parent (HWND_DESKTOP, HWND_OBJECT or a window), in z-order from the
// top, with identifier id; 0 when none.
[[nodiscard]] HWND WinWindowFromID(HWND parent, ULONG id);

// A related window: QW_PARENT, QW_OWNER, QW_NEXT, QW_PREV, QW_TOP, QW_BOTTOM. Returns 0
// when there is none or hwnd is unknown. Top-level windows have parent HWND_DESKTOP or
// HWND_OBJECT.
[[nodiscard]] HWND WinQueryWindow(HWND hwnd, LONG relation);

// The anchor block of the thread the window belongs to (0 for an unknown window).
[[nodiscard]] HAB WinQueryAnchorBlock(HWND hwnd);

// Stores the window's text (null: empty) and tells the window procedure with
// WM_SETWINDOWPARAMS (mp1 = mp2 = 0: "the text changed; WinQueryWindowText reads it"), so a
// procedure can mirror it, e.g. into a widget. On the window's own thread the message is a
// direct call, before this returns; from another thread it is posted (dropped if the queue
// is full; the text is stored all the same): a worker setting a text must never wait for
// the GUI thread, which may be waiting for that worker to end. WinQueryWindowText reads the
// stored text without a message. FALSE: kInvalidHwnd. Any thread.
BOOL WinSetWindowText(HWND hwnd, const char* text);

// Copies the window's text into buffer (size bytes including the terminating zero), cut
// to fit and always terminated when size > 0. Returns the number of characters copied
// (0 for an unknown window or a null buffer).
LONG WinQueryWindowText(HWND hwnd, LONG size, char* buffer);

// Length of the window's text (0 for an unknown window).
[[nodiscard]] LONG WinQueryWindowTextLength(HWND hwnd);

// Copies the window's class name like WinQueryWindowText.
LONG WinQueryClassName(HWND hwnd, LONG size, char* buffer);

// Window words. A non-negative index is a byte offset into the class's window words, read
// as the class declared them for 32-bit words: ULONG and pointer values at multiples of 4,
// USHORT values at multiples of 2, within cbWindowData. Each 4-byte word has room for a
// whole pointer, so a layout made for 4-byte pointers (a pointer at offset 0 of 4 bytes of
// window words) stays valid with 8-byte pointers; the ULONG and USHORT halves of one 4-byte
// word share it as they would on a 32-bit machine. Reserved indexes: QWS_ID (USHORT),
// QWL_STYLE (ULONG), QWL_HMQ (ULONG, read only). Setters return FALSE (kInvalidHwnd,
// kInvalidParameter); getters return 0 on failure. Any thread.
BOOL WinSetWindowPtr(HWND hwnd, LONG index, void* value);
[[nodiscard]] void* WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value);
[[nodiscard]] ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT value);
[[nodiscard]] USHORT WinQueryWindowUShort(HWND hwnd, LONG index);

// Replaces the window's procedure; messages from now on go to newProc, which passes what
// it does not handle to the returned old procedure. Returns 0 for an unknown window or a
// null newProc. Any thread; the procedure still runs on the window's own thread.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP newProc);

// Default processing: WM_CLOSE posts WM_QUIT to the window; every message answers 0.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---------------------------------------------------------------------------------------
// Posting, sending, getting
// ---------------------------------------------------------------------------------------

// Appends a message for hwnd to its thread's queue. hwnd 0 posts to the calling thread's
// own queue (QMSG::hwnd 0). Returns FALSE, leaving the queue as it was, when the queue
// holds its full number of messages (kQueueFull) or the window is unknown or a pseudo-
// window (kInvalidHwnd; kNoQueue for hwnd 0 without a queue). Any thread; never blocks
// beyond the layer's lock; calls the queue's wake callback.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Like WinPostMsg, with QMSG::hwnd 0, to the queue hmq (kInvalidHmq when unknown).
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);

// Calls hwnd's procedure and returns its answer.
// - Same thread: a direct call.
// - Another thread: the message is handed to the owner thread, which runs the procedure
//   the next time it is inside WinGetMsg, WinPeekMsg, WinDrainMsgQueue or its own
//   WinSendMsg; the caller blocks until then. While blocked it runs messages sent to its
//   own windows, so threads sending to each other do not deadlock. Posted messages are not
//   taken meanwhile. A calling thread without a queue just waits.
// - Unknown window, or the window is destroyed or its thread ends before the answer:
//   returns 0 at once (kInvalidHwnd).
// Any thread. The protocol:
//
//   sender S                          layer (one mutex)             owner R of hwnd
//   --------                          -----------------             ---------------
//   WinSendMsg(hwnd, m) --- rec{m, Queued} -> R.sent -------+
//     wake R (cv + R's wake callback)                        |
//   loop until rec Done:                                     +--> R in GetMsg/PeekMsg/
//     S.sent not empty? run one (S's procs) <-- sends to S       Drain/its own SendMsg:
//     else wait on S.cv                                          take rec, mark Running,
//                                                                unlock, r = proc(hwnd,m),
//                                          rec.result = r  <---  lock, mark Done,
//     <---------------------------------- notify S.cv ---------  notify S
//   return rec.result
//
//   WinDestroyWindow(hwnd), WinDestroyMsgQueue or the end of R: every Queued rec for the
//   window (or queue) becomes Done with result 0 and S is notified. A Running rec is
//   finished by R's procedure returning.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message filters of WinGetMsg and WinPeekMsg: hwndFilter 0 takes every message of the
// queue, otherwise those for that window or its descendants. first = last = 0 takes every
// number; first <= last takes [first, last]; first > last takes all but (last, first).
//
// Waits for the next message of the calling thread's queue that passes the filter and
// removes it into *qmsg. Messages sent by other threads are handled meanwhile (never
// returned). Order: sent messages, then posted ones in posting order, then due timers
// (earliest first). Returns FALSE when the message is WM_QUIT, or on failure (kInvalidHab,
// kNoQueue, kInvalidParameter for a null qmsg; *qmsg zeroed) or when the queue is
// destroyed during the wait.
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND hwndFilter, ULONG first, ULONG last);

// Like WinGetMsg without waiting: handles the pending sent messages, then looks for a
// message passing the filter; options PM_REMOVE takes it, PM_NOREMOVE leaves it (a timer
// left so stays due). Returns TRUE when a message (WM_QUIT included) was found.
BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND hwndFilter, ULONG first, ULONG last,
                ULONG options);

// Calls the procedure of qmsg->hwnd on the calling thread and returns its answer; 0 when
// the window is unknown or qmsg->hwnd is 0.
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);

// ---------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------

// Starts (or restarts with the new period, counting from now) timer id of hwnd. Every
// periodMs the window's thread gets WM_TIMER (hwnd, mp1 = id, mp2 = 0) through its queue,
// after any posted message; a timer has at most one WM_TIMER pending, so ticks missed while
// the thread was busy are merged into one. hwnd 0: a timer of the calling thread's queue
// with a new id (0x8000 and above) chosen by the layer, WM_TIMER with hwnd 0.
// Returns the timer id, or 0: kInvalidHab, kInvalidHwnd, kInvalidParameter (id 0 for a
// window), kNoQueue. Any thread; wakes the owner (and calls its wake callback).
[[nodiscard]] ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG periodMs);

// Stops a timer; a WM_TIMER not yet taken is gone too. FALSE when there is no such timer.
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id);

// ---------------------------------------------------------------------------------------
// Driving a queue from another event loop
// ---------------------------------------------------------------------------------------
//
// The GUI thread runs the GUI toolkit's event loop instead of WinGetMsg. It registers a
// wake callback on its queue; the callback schedules a call of WinDrainMsgQueue on the
// GUI thread (a queued call into the toolkit's loop), and the GUI also arms a single-shot
// toolkit timer for the milliseconds that the drain returns:
//
//   WinSetQueueWakeup(hmq, [] { post "drain" to the GUI loop; });
//   on "drain" or on the toolkit timer:
//     LONG ms = WinDrainMsgQueue(hab, &quit);
//     if (quit) leave; if (ms >= 0) arm the toolkit timer for ms;

// Sets (or with an empty function removes) the queue's wake callback. It is called
// whenever a message is posted to the queue, another thread sends to one of its windows,
// or a timer of it is started, from the thread doing so (any thread, the owner included),
// outside the layer's lock. It must be quick, must not throw and must not wait for the
// owner thread; it may call this layer, though a post to its own queue calls it again. Replacing or removing it waits until every call of
// the old one has returned (except a call on the calling thread itself), so the callback's
// target may be freed afterwards. FALSE for an unknown queue (kInvalidHmq). Any thread.
BOOL WinSetQueueWakeup(HMQ hmq, std::function<void()> wake);

// Processes what is pending in the calling thread's queue without waiting: sent messages,
// the posted messages present when the call started (dispatched with WinDispatchMsg;
// window-less ones are dropped, as a WinGetMsg/WinDispatchMsg loop would), and each timer
// that was due then. Newer arrivals are left to the next call (their wake callback has
// been called). WM_QUIT stops the drain: it is removed, not dispatched, and *quit (when
// not null) is set to TRUE; otherwise *quit is FALSE.
// Returns 0 when something is pending already, else the milliseconds (rounded up) until
// the next timer is due, or -1 when the queue has no timer or on failure (kInvalidHab,
// kNoQueue). Only the queue's own thread.
LONG WinDrainMsgQueue(HAB hab, BOOL* quit);

}  // namespace platform
