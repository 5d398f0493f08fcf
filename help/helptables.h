// SPDX-License-Identifier: GPL-3.0-or-later
// The help tables of the checker (256, with subtables 257 for the main window, 502 for the
// settings dialog and its pages and 503 for the match dialog) and of the dictionary
// browser (5005), and the help-instance settings each program creates its help with.
#pragma once

#include "help/helpmgr.h"

namespace helpmgr {

inline constexpr USHORT kOrthovigHelpTable = 256;
inline constexpr USHORT kVigdictHelpTable = 5005;

const HelpTable& OrthovigHelpTable();
const HelpTable& VigdictHelpTable();

// HELPINIT of the checker: table 256, "Help for Orthovigil", "ORTHOVIG.HLP".
HELPINIT OrthovigHelpInit();
// HELPINIT of the browser: table 5005, "Help for Browser", "VIGDICT.HLP".
HELPINIT VigdictHelpInit();

}  // namespace helpmgr
