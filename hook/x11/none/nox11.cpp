// SPDX-License-Identifier: GPL-3.0-or-later
// The x11 backend of a build without X11 (the core-only build): there is none.
#include "hook/backend.h"

namespace vighook {

std::unique_ptr<Backend> MakeX11Backend() { return nullptr; }

}  // namespace vighook
