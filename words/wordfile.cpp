// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting a word from the dictionary file.
#include "words/engineint.h"

namespace words::engine {

bool DeleteFromTreeFile(const std::string& /*path*/, std::string_view /*word*/) { return false; }

}  // namespace words::engine
