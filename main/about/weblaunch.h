// SPDX-License-Identifier: GPL-3.0-or-later
// The web launcher: opens the maker's page in the desktop's web browser. The command is
// "xdg-open ADDRESS" when xdg-open is on the search path, else the first browser program
// found there (kBrowserPrograms) with the address. It runs with an argument vector, never
// through a shell, started from a short-lived thread of its own that detaches the program
// (its own session, no inherited descriptors beyond the standard three) and ends at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orthovig::about {

// Browser programs tried in order when xdg-open is missing.
inline constexpr const char* kBrowserPrograms[] = {
    "x-www-browser", "sensible-browser", "firefox", "firefox-esr", "chromium",
    "google-chrome", "epiphany-browser", "konqueror"};

// True for an address the launcher may hand on: "http://" or "https://" (any case)
// followed by at least one character, and no blanks or control characters anywhere. So a
// setting can never turn into an option of the program or a local file to open.
bool IsWebAddress(std::string_view address);

// The full path of program in the ':'-separated search path (an executable regular file);
// empty when none. Empty entries and relative directories are skipped.
std::string FindOnPath(std::string_view program, std::string_view searchPath);

// The argument vector for address: {path of xdg-open, address}, else {path of a browser
// program, address}; empty when the address is refused or no program is found.
std::vector<std::string> BuildBrowserCommand(std::string_view address,
                                             std::string_view searchPath);

// Opens address: builds the command with $PATH and starts it from a short-lived thread.
// Returns false, starting nothing, when the address is refused or no program is found.
// Any thread; never waits for the browser.
bool LaunchWebPage(const std::string& address);

// Runs argv detached (as LaunchWebPage does after building it) and returns at once; the
// starting thread ends after the program has been started. False when argv is empty.
bool StartDetached(std::vector<std::string> argv);

}  // namespace orthovig::about
