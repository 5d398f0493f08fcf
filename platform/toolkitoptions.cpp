// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's command-line options (see toolkitoptions.h).
#include "platform/toolkitoptions.h"

namespace platform {

// Matches arg exactly against two fixed lists, so a form such as "-platform=xcb" or "--display" is
// no toolkit option and gives 0.
int ToolkitOptionLength(std::string_view arg) {
  // Options that consume the following argument as their value; a match returns 2.
  static constexpr std::string_view kWithValue[] = {
      "-platform",     "-display", "-style",   "-stylesheet", "-geometry",
      "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-session", "-name",
      "-title",        "-platformpluginpath", "-platformtheme", "-plugin"};
  // Options that stand alone; a match returns 1.
  static constexpr std::string_view kAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                                "-sync"};
  for (std::string_view option : kWithValue) {
    if (arg == option) return 2;
  }
  for (std::string_view option : kAlone) {
    if (arg == option) return 1;
  }
  return 0;
}

}  // namespace platform
