// SPDX-License-Identifier: GPL-3.0-or-later
// A real X desktop for end-to-end tests: a private Xvfb (display chosen by the server
// itself, no TCP), the openbox window manager, and programs started on it (a terminal
// running `cat > FILE`, xdotool, xprop). Everything started is ended with the object.
// Waiting is by polling with deadlines, never by fixed sleeps. Plain POSIX: no X library.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

using Deadline = std::chrono::steady_clock::time_point;

// A deadline ms milliseconds from now.
Deadline After(int ms);

// Calls done every few milliseconds until it returns true (then true) or the deadline passes
// (then false).
bool PollUntil(const std::function<bool()>& done, Deadline deadline);

// A started program, ended (SIGTERM, then SIGKILL after 3 s) and reaped with the object.
class Process {
 public:
  Process() = default;
  // Starts argv[0] (found on PATH) with the environment plus extra ("NAME=value").
  // Output goes to stdoutFile when given, else to /dev/null. Valid() tells success.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
          const std::string& stdoutFile = {});
  // Takes over a started child process.
  explicit Process(pid_t pid) : pid_(pid) {}
  ~Process();
  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Valid() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Waits until the program ends by itself; its exit status, or -1 at the deadline (it is
  // still running then) or when it was killed by a signal.
  int Wait(Deadline deadline);
  // True while it runs.
  bool Running();
  // Ends it now.
  void Stop();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Runs a program to its end (deadline 20 s) and returns its exit status (-1: it did not end
// or did not start); its standard output goes to *output when given.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
               std::string* output = nullptr);

// Xvfb with openbox. Start() before use; all programs it started end with it.
class XDesktop {
 public:
  XDesktop() = default;
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // Starts the server and the window manager; false (with *why) when either did not come up
  // within 20 s.
  bool Start(std::string* why);
  // ":N".
  const std::string& Display() const { return display_; }
  // The X server's process (to end it under a test's clients).
  pid_t ServerPid() const { return server_.Pid(); }
  // "DISPLAY=:N" and a UTF-8 locale, for programs on this desktop.
  std::vector<std::string> Env() const;

  // Starts xterm titled title running `cat > file`, waits until its window exists and has
  // the focus. Returns the window id as xdotool prints it (decimal), "" on failure.
  std::string StartTerminal(const std::string& title, const std::filesystem::path& file,
                            Process* terminal);
  // Waits until the started program shows a visible window and activates it until it has
  // the focus. Returns the window id (decimal), "" when either did not happen in 20 s.
  std::string FocusWindowOf(const Process& program);
  // Runs xdotool with args on this desktop; true when it succeeded.
  bool Xdotool(const std::vector<std::string>& args);
  // Starts xdotool with args without waiting for it.
  Process XdotoolAsync(const std::vector<std::string>& args);
  // The active window as xdotool reports it, "" when none.
  std::string ActiveWindow();

 private:
  std::string display_;
  Process server_;
  Process wm_;
};

}  // namespace testing_support
