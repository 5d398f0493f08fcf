// SPDX-License-Identifier: GPL-3.0-or-later
// CopyWorker: the installer's file thread. A plain message-layer thread (no GUI) with one
// object window of class "objwin"; it takes one UM_COPYFILE at a time, in order of arrival,
// copies the entry (copy.h) and answers the requesting window.
//
//   progress dialog (GUI thread)              CopyWorker thread
//   ----------------------------              -----------------
//   UM_COPYFILE(entry, CopyRequest*) ------>  CopyEntry(...)
//                      <------ UM_FILEDONE(run, 0)            on success
//                      <------ UM_COPYFAILED(run, Text*)      on failure: the Error text,
//                                                             shown and freed by the receiver
#pragma once

#include <future>
#include <memory>
#include <thread>

#include "installer/core/archive.h"
#include "installer/core/copy.h"
#include "installer/core/script.h"
#include "platform/messages.h"

namespace installer {

// Private messages of the installer (one number may mean other things elsewhere).
inline constexpr platform::ULONG UM_INSTALLDONE = platform::WM_USER + 1;  // to the main window
inline constexpr platform::ULONG UM_STARTCOPY = platform::WM_USER + 2;    // to the progress dialog
inline constexpr platform::ULONG UM_FILEDONE = platform::WM_USER + 3;     // mp1: run
inline constexpr platform::ULONG UM_COPYFILE = platform::WM_USER + 4;     // mp1: ScriptEntry*,
                                                                          // mp2: CopyRequest*
inline constexpr platform::ULONG UM_COPYFAILED = platform::WM_USER + 5;   // mp1: run, mp2: Text*
inline constexpr platform::ULONG UM_FLUSH = platform::WM_USER + 6;        // mp1: std::promise<void>*

class CopyWorker {
 public:
  // script must outlive the worker. engine unpacks the archives.
  explicit CopyWorker(const InstallScript& script, ArchiveEngine engine = ArchiveEngine());
  ~CopyWorker();  // Stop()
  CopyWorker(const CopyWorker&) = delete;
  CopyWorker& operator=(const CopyWorker&) = delete;

  // Starts the thread and waits until its object window exists. Returns false when the
  // thread could not set up its queue or window (it has ended then). Owner thread.
  [[nodiscard]] bool Start();
  // Lets the entry in work (and any request already posted) finish, ends the thread's loop
  // with WM_QUIT and joins it. Owner thread.
  void Stop();

  // The object window that takes UM_COPYFILE; 0 when not running.
  platform::HWND Window() const { return hwnd_; }

  // Posts one request (ownership passes with the message). Returns false when it could
  // not be posted (the request is freed). Any thread.
  [[nodiscard]] bool Request(std::unique_ptr<CopyRequest> request);

  // Waits until every request posted before this call has been handled. Returns false when
  // the worker is not running. Not from the worker thread.
  bool Flush();

 private:
  static platform::MRESULT ObjWndProc(platform::HWND hwnd, platform::ULONG msg,
                                      platform::MPARAM mp1, platform::MPARAM mp2);
  void Run(std::promise<bool>* ready);
  void HandleCopy(std::unique_ptr<CopyRequest> request);

  const InstallScript& script_;
  ArchiveEngine engine_;
  std::thread thread_;
  platform::HWND hwnd_ = 0;  // written before Start() returns, read-only afterwards
};

}  // namespace installer
