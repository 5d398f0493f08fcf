// SPDX-License-Identifier: GPL-3.0-or-later
// Holds one key down through XTEST, for the hook's end-to-end tests: presses the key code
// given as the argument, prints "held" once the server has it, and releases it when ended
// (SIGTERM) — as a user holding a modifier while a replacement is typed.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
volatile sig_atomic_t g_stop = 0;
void OnTerm(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const unsigned keycode = static_cast<unsigned>(std::atoi(argv[1]));
  signal(SIGTERM, OnTerm);
  XTestFakeKeyEvent(d, keycode, True, 0);
  XSync(d, False);
  std::printf("held\n");
  std::fflush(stdout);
  while (!g_stop) pause();
  XTestFakeKeyEvent(d, keycode, False, 0);
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
