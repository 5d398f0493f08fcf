// SPDX-License-Identifier: GPL-3.0-or-later
// Start at login: the desktop's autostart entry $XDG_CONFIG_HOME/autostart/orthovigil.desktop
// (~/.config when unset), written for the running checker (its program, its current folder
// and the OV_* variables it was started with, so that it finds the same dictionary) or
// removed. An entry without our marker key is the user's own and is never replaced or
// deleted. No Qt, no X11.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orthovig {

// Where the entry lies; empty when neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::string AutostartFile();

// The entry's text: start program in folder with the given environment (NAME, value).
std::string AutostartEntry(const std::string& program, const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment);

// True when our entry is there and not switched off (Hidden=true).
bool AutostartEnabled();

// Writes the entry for the running program (on) or deletes it (off). Writing replaces the
// file atomically and makes the autostart folder when missing. Returns "" or the one-line
// reason it could not (an entry of the user's own is left alone and reported). Main thread.
std::string SetAutostart(bool on);

}  // namespace orthovig
