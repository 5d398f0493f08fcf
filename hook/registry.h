// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop-window registry: stable 32-bit handles (kFirstDesktopHandle upward, never
// reused within a run) for the windows of the desktop, each with the facts the checker asks
// about. Backends register windows under their own 64-bit ids (x11: the client window's
// XID; sim: its own counter) and keep the facts current; readers get copies. One mutex
// guards the tables; every call is short and never waits on the desktop.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "hook/hook.h"

namespace vighook {

// Facts of one window as the backend knows them; text in UTF-8.
struct WindowFacts {
  ULONG pid = 0;
  std::string exeName;    // base name without directory and extension
  std::string title;      // UTF-8
  std::string className;  // UTF-8
  ULONG style = 0;
};

class WindowRegistry {
 public:
  // The handle of the desktop window id, registering it (with empty facts) when it is new.
  // *added (may be null) tells whether it was new. Returns 0 when the handle range is used
  // up (after 268 million windows).
  HWND HandleOf(std::uint64_t desktopId, bool* added = nullptr);
  // The handle of a registered id, 0 when it is not registered.
  HWND Find(std::uint64_t desktopId) const;
  // The desktop id of a handle; false when unknown.
  bool DesktopIdOf(HWND hwnd, std::uint64_t* desktopId) const;
  // Replaces the facts of a registered window; false when unknown.
  bool SetFacts(HWND hwnd, const WindowFacts& facts);
  // Changes only the title; false when unknown.
  bool SetTitle(HWND hwnd, const std::string& titleUtf8);
  // A copy of the facts; false when unknown.
  bool Facts(HWND hwnd, WindowFacts* facts) const;
  // Forgets a window (its handle stays unused for the rest of the run).
  void Remove(HWND hwnd);
  // Forgets every window (the handle counter goes on).
  void Clear();

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::uint64_t, HWND> byId_;
  struct Entry {
    std::uint64_t desktopId;
    WindowFacts facts;
  };
  std::unordered_map<HWND, Entry> byHandle_;
  HWND next_ = kFirstDesktopHandle;
};

// The process-wide registry that the exports answer from.
WindowRegistry& Registry();

// Base name of a path without directory and extension ("/usr/bin/xterm" -> "xterm",
// "a/b.sh" -> "b", ".hidden" -> ".hidden"). Pure.
std::string BaseNameWithoutExtension(const std::string& path);

// Executable base name of a process: /proc/PID/exe, else /proc/PID/comm; "" when neither
// can be read.
std::string ExecutableNameOfProcess(ULONG pid);

}  // namespace vighook
