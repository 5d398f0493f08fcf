// SPDX-License-Identifier: GPL-3.0-or-later
// Locks the keyboard's layout group given as the argument (0 the first layout), for the
// hook's end-to-end tests: as a user switching to a second layout.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Bool ok = XkbLockGroup(d, XkbUseCoreKbd, static_cast<unsigned>(std::atoi(argv[1])));
  XSync(d, False);
  XCloseDisplay(d);
  return ok ? 0 : 1;
}
