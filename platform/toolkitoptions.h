// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop toolkit's own command-line options (-platform NAME, -display NAME, -reverse,
// ...), which a program hands on to the toolkit; its own argument check passes them over.
#pragma once

#include <string_view>

namespace platform {

// 0 when arg is not a toolkit option; 1 for an option alone; 2 for one that takes the
// next argument as its value.
int ToolkitOptionLength(std::string_view arg);

}  // namespace platform
