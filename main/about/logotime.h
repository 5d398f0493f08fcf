// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up logo's display time from the desktop's setting ("PM_ControlPanel",
// "LogoDisplayTime" in the user profile), in milliseconds: above 0 the logo closes after
// that time, 0 shows no logo, below 0 the logo stays until the user closes it.
#pragma once

#include "platform/types.h"

namespace orthovig::about {

using platform::LONG;

inline constexpr const char* kLogoApplication = "PM_ControlPanel";
inline constexpr const char* kLogoKey = "LogoDisplayTime";
inline constexpr LONG kMissingLogoTime = 2;  // the setting is missing

// The value of a setting text: one that begins with "X" (the default of a missing key) is
// 2; otherwise the leading integer after blanks (an optional sign and digits; 0 when there
// are none), held to the range of LONG.
LONG ParseLogoDisplayTime(const char* text);

// Reads the setting from the user profile and parses it; a missing key gives 2. Any thread.
LONG ReadLogoDisplayTime();

}  // namespace orthovig::about
