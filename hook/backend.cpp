// SPDX-License-Identifier: GPL-3.0-or-later
// The backend factory and the monotonic clock of the hook library.
#include "hook/backend.h"

#include <chrono>
#include <cstring>

namespace vighook {

std::unique_ptr<Backend> MakeBackend(const char* name) {
  if (std::strcmp(name, "sim") == 0) return MakeSimBackend();
  if (std::strcmp(name, "x11") == 0) return MakeX11Backend();
  if (std::strcmp(name, "wayland") == 0) return MakeWaylandBackend();
  return nullptr;
}

ULONG MonotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace vighook
