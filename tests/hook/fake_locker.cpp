// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a screen locker, for the hook's end-to-end tests: an override-redirect
// window over the whole screen that holds the keyboard grab. Prints "locked" once it holds
// the grab and runs until it is ended.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, screen);
  const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, screen),
                                 DisplayHeight(d, screen), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XSelectInput(d, w, KeyPressMask | KeyReleaseMask);
  XMapRaised(d, w);
  XSync(d, False);
  bool grabbed = false;
  for (int i = 0; i < 500 && !grabbed; ++i) {  // a locker retries until the grab is free
    grabbed = XGrabKeyboard(d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!grabbed) usleep(10000);
  }
  if (!grabbed) return 2;
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);  // the typed "password" ends here
  }
}
