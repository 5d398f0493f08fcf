// SPDX-License-Identifier: GPL-3.0-or-later
// The product-information dialog (template 200, "Product Information") in its two roles:
// the start-up logo, shown for the desktop's logo display time (DoLogo), and the About box
// of the main window's About command. It shows the product name, version and build number,
// the animated logo (KelmLogo), a hidden orbit display (Orbits) that a double-click starts
// once, and the maker's web address as a link that opens the page in the desktop's browser
// (weblaunch.h) and closes the dialog.
#pragma once

#include <string>

#include "platform/types.h"

class QWidget;

namespace orthovig::about {

using platform::LONG;

// Dialog and control ids.
inline constexpr int kDlgProductInfo = 200;
inline constexpr int kProductName = 201;
inline constexpr int kSeparator = 206;
inline constexpr int kBuildNumber = 209;
inline constexpr int kWebLink = 210;
inline constexpr int kLogoControl = 202;  // the KelmLogo control (no id of its own elsewhere)
inline constexpr int kOrbitControl = 999;
inline constexpr int kOkButton = 1;

inline constexpr const char* kProductInfoTitle = "Product Information";
inline constexpr const char* kVersionText = "Version 1.2.2";
// The maker's page when the settings name none (orthovig.ini, "Orthovigil", "WebAddress").
inline constexpr const char* kDefaultWebAddress = "https://orthovigil.example.org/";
inline constexpr const char* kWebAddressKey = "WebAddress";

// What the dialog shows.
struct ProductInfo {
  std::string build_number = "999";                  // the program's build number text
  std::string web_address = kDefaultWebAddress;      // the link; opened on a click
};

// The logo display time: the user profile's "PM_ControlPanel"/"LogoDisplayTime" read as
// the design says (missing -> 2 ms, 0 -> no logo, negative -> until closed). Any thread.
LONG QueryLogoDisplayTime();

// The web address of the settings profile (application "Orthovigil", key "WebAddress"),
// or kDefaultWebAddress. profileName: the settings profile ("orthovig.ini"). Any thread.
std::string QueryWebAddress(const char* profileName = "orthovig.ini");

// Start-up logo: reads the logo display time; when it is not 0 runs the dialog modally
// (above 0: no OK button, closed by its timer after that many milliseconds; below 0: with
// OK, until the user closes it) and returns when it ends. Afterwards the time is 0.
// Returns the dialog's result, or 0 when no logo was shown. GUI thread.
int DoLogo(const ProductInfo& info);

// The About box: runs the dialog modally with owner as its parent (null: none) and
// returns its result (1 for OK, the link or closing). GUI thread.
int ShowProductInformation(QWidget* owner, const ProductInfo& info);

// The current logo display time (for the tests: 0 after a timed logo has ended).
LONG LogoDisplayTime();
void SetLogoDisplayTime(LONG ms);

}  // namespace orthovig::about
