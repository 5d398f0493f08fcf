// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the orderly end of the checker:
//
//   Begin: anchor block and queue, build number, the single-instance block
//          "/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM", the event semaphore
//          "/SEM32/ORTHOVIGIL/ORTHOVIGIL.SEM", the settings, /log, the pause flag, the main
//          window (WM_INITDLG -> UM_STARTCHECKER -> checking thread -> UM_CHECKERREADY ->
//          hooks), its handle into the block, help
//   Run:   the event loop until the main window is dismissed
//   End:   hooks released and the checking thread ended (or, after a start-up failure, its
//          box "Orthovigil Error"), the semaphore posted and closed, the block freed, the
//          window, queue and anchor block destroyed
//
// Every failure leaves through End. The exception handler is registered by main() around
// all of it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "main/check/checkthread.h"
#include "main/core/settings.h"
#include "main/ui/mainwin.h"
#include "platform/semaphore.h"

namespace platform {
class QueuePump;
}

namespace orthovig::ui {

inline constexpr const char* kSharedBlockName = "/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM";
inline constexpr const char* kEventSemName = "/SEM32/ORTHOVIGIL/ORTHOVIGIL.SEM";

// What the program is started with. The services and the hooks for the checking thread's
// end are those of the main window.
struct StartupConfig {
  MainServices services;
  // Ends the checking thread: WM_QUIT to its object window and a wait for the thread
  // (which may still be starting, or may have ended after a failure). Empty: nothing to end.
  std::function<void()> stopChecker;
  // Sets up what needs the settings before the window exists (the checking thread's
  // setup). May be empty.
  std::function<void(Settings&)> beforeWindow;
  // Shows the start-up logo; may be empty.
  std::function<void()> showLogo;
  // Called once the main window exists and its handle is in the block (help instance,
  // icon); may be empty.
  std::function<void(MainWindow&)> afterWindow;
  std::string profileName = kProfileName;  // the settings profile
  USHORT codePage = 850;
  // Where /log sends standard output and standard error.
  std::string logOut = "spelllog.out";
  std::string logErr = "spelllog.err";
};

// The refusal of a second copy; holder as NamedBlockHolder gives it (empty: unknown).
[[nodiscard]] std::string OnlyOneCopyText(const std::string& holder);

// The build number: the text the build gives (8 bytes at most), "999" when none.
[[nodiscard]] const char* BuildNumber();

class Startup {
 public:
  // checker outlives the object; its setup.settings is set to the settings read here.
  Startup(StartupConfig config, Checker& checker);
  ~Startup();
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // Steps up to the shown main window. Returns true when the window runs; false after a
  // failure whose text End shows. GUI thread, once.
  [[nodiscard]] bool Begin(int argc, const char* const* argv);
  // Runs the event loop until the main window is dismissed; returns its result.
  int Run();
  // The end path; returns the exit status: 0 after a normal end, 1 after a failure.
  int End();

  MainWindow* Window() { return window_.get(); }
  Settings& GetSettings() { return settings_; }
  [[nodiscard]] const std::string& ErrorText() const { return error_; }
  [[nodiscard]] bool LogRedirected() const { return log_redirected_; }

 private:
  StartupConfig config_;
  Checker& checker_;
  Settings settings_;
  HAB hab_ = 0;
  platform::HMQ hmq_ = 0;
  void* shared_ = nullptr;           // the single-instance block (holds the window handle)
  platform::HEV sem_ = 0;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<platform::QueuePump> pump_;
  std::string error_;                // the start-up failure text, shown by End
  bool log_redirected_ = false;
  bool ended_ = false;
};

// The whole program: Begin, Run, End. Returns the exit status.
int OrthovigMain(int argc, const char* const* argv, StartupConfig config, Checker& checker);

}  // namespace orthovig::ui
