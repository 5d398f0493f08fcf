// SPDX-License-Identifier: GPL-3.0-or-later
// A private session bus for the accessibility tests, on a test's own Xvfb desktop: it
// starts the accessibility bus and its registry (at-spi2-core) on demand, and programs
// started with Env() publish their fields there.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/xdesktop.h"

namespace testing_support {

class AccessibilityBus {
 public:
  // Whether this machine has what the bus needs; *why says what is missing.
  static bool Installed(std::string* why) {
    const bool daemon =
        testing_support::RunProgram({"sh", "-c", "command -v dbus-daemon"}, {}) == 0;
    if (daemon && access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0) return true;
    *why = "no session bus daemon or accessibility bus launcher on this machine "
           "(Debian packages dbus-daemon and at-spi2-core)";
    return false;
  }

  // Starts the session bus for desktop with its socket as socketPath, and makes it this
  // process's session bus. False when it did not come up in 20 s.
  bool Start(const testing_support::XDesktop& desktop, const std::string& socketPath) {
    // The accessibility bus puts its socket under XDG_RUNTIME_DIR.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
      std::filesystem::create_directories(run);
      chmod(run, 0700);
    }
    address_ = "unix:path=" + socketPath;
    // Settings written on this bus (the accessibility switch, which the bus launcher keeps
    // as the desktop's toolkit-accessibility; the editors' window state) stay in memory:
    // the user's own settings are never touched.
    std::vector<std::string> daemonEnv = desktop.Env();
    daemonEnv.push_back("GSETTINGS_BACKEND=memory");
    env_ = daemonEnv;
    env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    daemon_ = testing_support::Process(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
        daemonEnv);
    if (!daemon_.Valid() ||
        !testing_support::PollUntil([&] { return std::filesystem::exists(socketPath); },
                                    testing_support::After(20000)))
      return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    return true;
  }

  ~AccessibilityBus() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }

  const std::string& Address() const { return address_; }
  // The desktop's environment with this session bus.
  const std::vector<std::string>& Env() const { return env_; }

 private:
  std::string address_;
  std::vector<std::string> env_;
  Process daemon_;  // the accessibility bus ends with it
};

}  // namespace testing_support
