// SPDX-License-Identifier: GPL-3.0-or-later
// CopyWorker (see copy_worker.h): the thread, its "objwin" object window and the handling
// of one request.
#include "installer/core/copy_worker.h"

namespace installer {

using namespace platform;

namespace {
constexpr const char* kObjWinClass = "objwin";
}

CopyWorker::CopyWorker(const InstallScript& script, ArchiveEngine engine)
    : script_(script), engine_(std::move(engine)) {}

CopyWorker::~CopyWorker() { Stop(); }

bool CopyWorker::Start() {
  if (thread_.joinable()) return hwnd_ != 0;
  std::promise<bool> ready;
  std::future<bool> started = ready.get_future();
  thread_ = std::thread([this, &ready] { Run(&ready); });
  if (!started.get()) {
    thread_.join();
    return false;
  }
  return true;
}

void CopyWorker::Stop() {
  if (!thread_.joinable()) return;
  // The queue holds at most what the GUI posted; a full queue empties as the worker runs.
  while (hwnd_ != 0 && !WinPostMsg(hwnd_, WM_QUIT, 0, 0)) std::this_thread::yield();
  thread_.join();
  hwnd_ = 0;
}

bool CopyWorker::Request(std::unique_ptr<CopyRequest> request) {
  const ScriptEntry* entry = request->entry;
  if (hwnd_ == 0 || !WinPostMsg(hwnd_, UM_COPYFILE, MPFROMP(entry), MPFROMP(request.get()))) {
    return false;
  }
  (void)request.release();  // the worker frees it
  return true;
}

bool CopyWorker::Flush() {
  if (hwnd_ == 0) return false;
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  while (!WinPostMsg(hwnd_, UM_FLUSH, MPFROMP(&done), 0)) std::this_thread::yield();
  finished.wait();
  return true;
}

void CopyWorker::Run(std::promise<bool>* ready) {
  const HAB hab = WinInitialize(0);
  const HMQ hmq = hab != 0 ? WinCreateMsgQueue(hab, 0) : 0;
  HWND hwnd = 0;
  if (hmq != 0) {
    (void)WinCancelShutdown(hmq, TRUE);
    if (WinRegisterClass(hab, kObjWinClass, ObjWndProc, 0, 4)) {
      hwnd = WinCreateWindow(HWND_OBJECT, kObjWinClass, nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 0,
                             nullptr, nullptr);
    }
  }
  if (hwnd == 0) {
    if (hmq != 0) WinDestroyMsgQueue(hmq);
    if (hab != 0) WinTerminate(hab);
    ready->set_value(false);
    return;
  }
  WinSetWindowPtr(hwnd, QWL_USER, this);
  hwnd_ = hwnd;
  ready->set_value(true);  // ready is gone from here on

  QMSG qmsg{};
  while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);

  // Requests posted after WM_QUIT are freed unanswered.
  while (WinPeekMsg(hab, &qmsg, hwnd, UM_COPYFILE, UM_COPYFILE, PM_REMOVE)) {
    delete PVOIDFROMMP<CopyRequest>(qmsg.mp2);
  }
  WinDestroyWindow(hwnd);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

void CopyWorker::HandleCopy(std::unique_ptr<CopyRequest> request) {
  CopyResult result = CopyEntry(script_, *request, engine_);
  if (result.ok) {
    (void)WinPostMsg(request->reply_to, UM_FILEDONE, MPFROMLONG(request->run), 0);
    return;
  }
  // The failure is posted before its Error text is shown; the receiver shows and frees it.
  auto text = std::make_unique<Text>(std::move(result.error));
  if (WinPostMsg(request->reply_to, UM_COPYFAILED, MPFROMLONG(request->run),
                 MPFROMP(text.get()))) {
    (void)text.release();
  }
}

MRESULT CopyWorker::ObjWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* self = static_cast<CopyWorker*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case UM_COPYFILE: {
      std::unique_ptr<CopyRequest> request(PVOIDFROMMP<CopyRequest>(mp2));
      if (self != nullptr && request && request->entry != nullptr) {
        self->HandleCopy(std::move(request));
      }
      return 0;
    }
    case UM_FLUSH:
      PVOIDFROMMP<std::promise<void>>(mp1)->set_value();
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace installer
