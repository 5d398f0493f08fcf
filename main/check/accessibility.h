// SPDX-License-Identifier: GPL-3.0-or-later
// The password probe of the x11 desktop: a thread that follows the keyboard focus on the
// accessibility bus (AT-SPI over D-Bus) and keeps, in one atomic word, whether the focused
// object is a password text and which process owns it. The checking thread only reads that
// word, so a probe never waits for the bus. libdbus-1 is loaded at run time: without it, or
// without a session bus or an accessibility bus, the probe answers false and costs nothing.
// No Qt and no X11.
//
// States of the follower thread (AccessibilityFocus::State):
//
//   Connecting --a11y bus found, focus events registered--> Following
//   Connecting --no libdbus-1, no session bus--> Unavailable [the thread ends]
//   Connecting --no accessibility bus--> (wait 30 s) --> Connecting
//   Following --bus connection lost--> (focus forgotten, wait 30 s) --> Connecting
//   any --~AccessibilityFocus--> thread ended
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

namespace orthovig {

using platform::HWND;
using platform::ULONG;

// AT-SPI's role of a text whose content is hidden (AtspiRole ATSPI_ROLE_PASSWORD_TEXT).
inline constexpr ULONG kAtspiRolePasswordText = 40;

// Follows the focus on the accessibility bus from construction to destruction.
class AccessibilityFocus {
 public:
  enum class State {
    kConnecting,   // looking for the accessibility bus (also between retries)
    kFollowing,    // connected; focus events arrive
    kUnavailable,  // no libdbus-1 or no session bus: nothing is followed, ever
  };

  // Starts the follower thread and returns at once. Any thread.
  AccessibilityFocus();
  // Stops and joins the follower thread. Waits at most for one bus call in progress (2 s
  // while the accessibility bus is being started, 500 ms otherwise). Any thread but the
  // follower.
  ~AccessibilityFocus();
  AccessibilityFocus(const AccessibilityFocus&) = delete;
  AccessibilityFocus& operator=(const AccessibilityFocus&) = delete;

  // True when the object holding the keyboard focus is a password text and it belongs to
  // process pid (pid 0, or an owner the bus could not name: any process). Never blocks: two
  // atomic reads. Any thread.
  [[nodiscard]] bool IsPasswordFocused(ULONG pid) const;

  // The process owning the focused object as the bus names it; 0 when not known.
  [[nodiscard]] ULONG FocusedProcess() const;
  // An object on the accessibility bus: the bus name of its program's connection and its
  // object path.
  struct ObjectRef {
    std::string sender;
    std::string path;
  };
  // The object that last held the keyboard focus in process pid, also when the focus has
  // moved on since (to this program's own window, say), into *object, and the address of
  // the accessibility bus into *busAddress. False when no focus of that process is known
  // (or the program left the bus). The last eight processes are remembered; this program's
  // own focus never is. Any thread (a short lock, never the bus).
  [[nodiscard]] bool LastFocusOf(ULONG pid, ObjectRef* object, std::string* busAddress) const;

  // Focus changes seen since construction (for tests that wait for one).
  [[nodiscard]] ULONG FocusChanges() const { return focusChanges_.load(); }
  [[nodiscard]] State CurrentState() const { return state_.load(); }

 private:
  // The follower thread: finds the bus and follows the focus until the stop pipe is written.
  void Run(const std::string& sessionAddress, const std::string& directAddress);

  friend class FocusMemory;
  struct Remembered {
    ULONG pid = 0;
    ObjectRef object;
  };
  mutable std::mutex memoryMu_;       // guards the two below (follower writes, others read)
  std::vector<Remembered> remembered_;  // most recent first, at most eight
  std::string busAddress_;            // the accessibility bus followed; "" while none

  // Bit 0: the focused object is a password text; bits 1..: its process id (0 unknown).
  std::atomic<unsigned long long> focus_{0};
  std::atomic<ULONG> focusChanges_{0};
  std::atomic<State> state_{State::kConnecting};
  int stopPipe_[2] = {-1, -1};  // written by the destructor to wake the follower
  std::thread thread_;
};

// The checker's passwordProbe for the x11 desktop: true when the focused accessible object
// is a password text of the process that owns the desktop window hwnd (the process found
// through the hook library's window registry). Starts an AccessibilityFocus that lives as
// long as the returned function or its copies. Main thread; the function: any thread.
[[nodiscard]] std::function<bool(HWND hwnd)> MakeAccessibilityPasswordProbe();
// The same probe over a follower the caller shares (with the in-place replacer, say).
[[nodiscard]] std::function<bool(HWND hwnd)> MakeAccessibilityPasswordProbe(
    std::shared_ptr<AccessibilityFocus> focus);

}  // namespace orthovig
