// SPDX-License-Identifier: GPL-3.0-or-later
// The core-only build has no Wayland backend (no Wayland libraries are linked).
#include "hook/wayland/wlbackend.h"

namespace vighook {

std::unique_ptr<Backend> MakeWaylandBackend() { return nullptr; }

}  // namespace vighook
