// SPDX-License-Identifier: GPL-3.0-or-later
// A real Wayland desktop for end-to-end tests: sway headless (as uid 65534: sway refuses to
// run as root; its runtime folder and home are the test's own), and a user at its keyboard:
// one long-lived virtual keyboard (the wl_user helper) that types what it is told. Programs
// started on it connect as root. Everything started ends with the object; waiting is by
// polling with deadlines. Plain POSIX: no Wayland library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/tempdir.h"
#include "testing/xdesktop.h"

namespace testing_support {

class SwayDesktop {
 public:
  SwayDesktop() = default;
  ~SwayDesktop();
  SwayDesktop(const SwayDesktop&) = delete;
  SwayDesktop& operator=(const SwayDesktop&) = delete;

  // Starts sway and the user's keyboard (the wl_user program at userHelper, layout as xkb
  // names it, "us" or "de" or "us:altgr-intl"); false (with *why) when either did not come
  // up within 20 s.
  bool Start(const std::string& userHelper, const std::string& layout, std::string* why);
  // The compositor's socket, an absolute path (usable as WAYLAND_DISPLAY).
  const std::string& Socket() const { return socket_; }
  // Environment for programs on this desktop (WAYLAND_DISPLAY, a runtime folder, HOME, a
  // UTF-8 locale, no DISPLAY).
  std::vector<std::string> Env() const;
  // Tells the user one command of wl_user ("type hello", "key ctrl+s") and waits until it
  // is done; false when it failed or did not finish in 20 s.
  bool User(const std::string& command);
  // The same in two halves: Tell sends the command, Done waits for its answer.
  bool Tell(const std::string& command);
  bool Done();
  // swaymsg with args against this sway; its exit status (output to *output).
  int SwayMsg(const std::vector<std::string>& args, std::string* output = nullptr);
  // The title of the focused window as sway reports it, "" when none.
  std::string FocusedTitle();
  // Starts a program and waits until sway has focused a window titled title (or with that
  // app id); false when it did not within 20 s.
  bool StartFocused(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                    const std::string& title, Process* program);

 private:
  std::string LogFile() const;

  TempDir dir_;
  std::filesystem::path runtime_;  // sway's runtime folder (uid 65534)
  std::filesystem::path clientRuntime_;
  std::string socket_;
  std::string ipc_;
  std::filesystem::path fifo_, answers_;
  int answered_ = 0;
  int fifoFd_ = -1;
  Process sway_;
  Process user_;
};

}  // namespace testing_support
