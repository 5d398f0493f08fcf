// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the event loop and the end of the checker (see startup.h).
#include "main/ui/startup.h"

#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstring>

#include "main/core/startuptrace.h"
#include "main/core/windowrules.h"
#include "main/ui/msgbox.h"
#include "platform/instance.h"
#include "platform/qt/queuepump.h"

#ifndef ORTHOVIG_BUILD_NUMBER
#define ORTHOVIG_BUILD_NUMBER "999"
#endif

namespace orthovig::ui {

// Filled on the first call only: at most 7 bytes of the build's text go into a zeroed 8-byte
// buffer, so the last byte stays the terminator; an empty build text gives "999".
const char* BuildNumber() {
  static char number[8] = {};
  if (number[0] == 0) {
    std::strncpy(number, ORTHOVIG_BUILD_NUMBER, sizeof number - 1);
    if (number[0] == 0) std::strcpy(number, "999");
  }
  return number;
}

std::string OnlyOneCopyText(const std::string& holder) {
  if (holder.empty()) return "Only one copy of Orthovigil allowed ";
  return "Only one copy of Orthovigil allowed: " + holder + " is running. Close it first.";
}

Startup::Startup(StartupConfig config, Checker& checker)
    : config_(std::move(config)), checker_(checker) {}

// A Startup destroyed without End still releases what Begin obtained, but End's status is dropped.
Startup::~Startup() {
  if (!ended_) (void)End();
}

bool Startup::Begin(int argc, const char* const* argv) {
  hab_ = platform::WinInitialize(0);
  // No message queue is made without an anchor block, and either failure takes the same error
  // path.
  hmq_ = hab_ != 0 ? platform::WinCreateMsgQueue(hab_, 0) : 0;
  if (hmq_ == 0) {
    error_ = "Error Loading Dialog ";
    return false;
  }
  (void)BuildNumber();

  // One checker (or dictionary browser) at a time.
  const ULONG rc = platform::DosAllocSharedMem(&shared_, kSharedBlockName, 4,
                                               platform::PAG_COMMIT | platform::PAG_WRITE);
  // An existing block means another copy holds the name, and its holder goes into the refusal
  // text. shared_ is cleared so that End does not free a block this copy never got.
  if (rc != 0) {
    shared_ = nullptr;
    error_ = rc == platform::ERROR_ALREADY_EXISTS
                 ? OnlyOneCopyText(platform::NamedBlockHolder(kSharedBlockName))
                 : "Error creating shared memory";
    return false;
  }

  if (platform::DosCreateEventSem(kEventSemName, &sem_, platform::DC_SEM_SHARED, 0) != 0 &&
      platform::DosOpenEventSem(kEventSemName, &sem_) != 0) {
    sem_ = 0;  // nobody waits on it in this system; the checker runs without it
  }

  (void)GetProfileInfo(hab_, settings_, config_.profileName.c_str());
  StartupMark("settings");

  // Buffered output is flushed before the streams are reopened on the log files, so nothing
  // written earlier ends up in them. log_redirected_ is true only when both reopens worked.
  if (HasLogOption(argc, argv)) {
    std::fflush(stdout);
    std::fflush(stderr);
    const bool out = std::freopen(config_.logOut.c_str(), "w", stdout) != nullptr;
    const bool err = std::freopen(config_.logErr.c_str(), "w", stderr) != nullptr;
    log_redirected_ = out && err;
  }

  if (settings_.Record.fStartDisabled != 0) checker_.CheckingPaused.store(1);

  checker_.setup.habMain = hab_;
  checker_.setup.settings = &settings_;
  checker_.setup.codePage = config_.codePage;
  if (config_.beforeWindow) config_.beforeWindow(settings_);
  if (config_.showLogo) config_.showLogo();

  window_ = std::make_unique<MainWindow>(hab_, settings_, checker_, config_.services,
                                         config_.codePage);
  StartupMark("window-created");
  if (!window_->Valid()) {
    window_.reset();
    error_ = "Error Loading Dialog ";
    return false;
  }
  const ULONG handle = window_->Hwnd();
  std::memcpy(shared_, &handle, sizeof handle);
  // The pump drains the window's queue (UM_STARTCHECKER is waiting) once the loop runs.
  if (config_.afterWindow) config_.afterWindow(*window_);
  pump_ = std::make_unique<platform::QueuePump>(hab_, hmq_);
  // The pump does not quit the application itself; Run's loop ends instead when the window is
  // dismissed or the application quits.
  pump_->SetQuitsApplication(false);
  window_->ShowAtStart();
  StartupMark("window-shown");
  return true;
}

int Startup::Run() {
  if (!window_) return 1;
  // A result other than -1 means the window finished before any loop ran, so that result is
  // returned without starting one.
  if (window_->Result() != -1) return window_->Result();
  QEventLoop loop;
  QObject::connect(window_.get(), &MainWindow::dismissed, &loop, [&loop](int r) { loop.exit(r); });
  // The session's end closes the window like its Close item, saving the settings.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, window_.get(),
                   [this] { window_->close(); });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, [&loop] { loop.exit(0); });
  return loop.exec();
}

int Startup::End() {
  // A second call repeats the first call's status without releasing anything again: 1 after a
  // start-up failure or a positive window result, else 0.
  if (ended_) return error_.empty() ? (window_ && window_->Result() > 0 ? 1 : 0) : 1;
  ended_ = true;
  int status = 0;
  if (error_.empty()) {
    if (config_.services.unloadHook) {
      config_.services.unloadHook(hab_, 1, settings_.Record.fHotKeys);
    }
    if (config_.stopChecker) config_.stopChecker();
    if (window_ && window_->Result() > 0) status = 1;
  } else {
    // After a failed Begin, no hooks are released and no checking thread is stopped; only the
    // error text is shown, owned by the desktop.
    ShowBox(nullptr, "Orthovigil Error", error_, BoxIcon::kError);
    status = 1;
  }
  if (sem_ != 0) {
    (void)platform::DosPostEventSem(sem_);
    (void)platform::DosCloseEventSem(sem_);
    sem_ = 0;
  }
  if (shared_ != nullptr) {
    (void)platform::DosFreeMem(shared_);
    shared_ = nullptr;
  }
  // The pump and window are destroyed before the queue and anchor block they were made with.
  pump_.reset();
  window_.reset();
  if (hmq_ != 0) (void)platform::WinDestroyMsgQueue(hmq_);
  if (hab_ != 0) (void)platform::WinTerminate(hab_);
  hmq_ = 0;
  hab_ = 0;
  return status;
}

int OrthovigMain(int argc, const char* const* argv, StartupConfig config, Checker& checker) {
  Startup startup(std::move(config), checker);
  // End runs whether or not Begin succeeded, so a start-up failure still shows its box and
  // releases what was obtained. Run's own result is not the exit status.
  if (startup.Begin(argc, argv)) (void)startup.Run();
  return startup.End();
}

}  // namespace orthovig::ui
