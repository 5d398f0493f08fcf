// SPDX-License-Identifier: GPL-3.0-or-later
// Catching X errors per display connection (see xtrap.h).
#include "hook/x11/xtrap.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace vighook::x11 {
namespace {

std::mutex g_mu;
std::map<Display*, int>* g_errors = nullptr;  // guarded by g_mu; never freed
XErrorHandler g_previous = nullptr;
XIOErrorHandler g_previous_io = nullptr;

bool Trapped(Display* dpy) {
  std::lock_guard lock(g_mu);
  return g_errors && g_errors->count(dpy) != 0;
}

int Handler(Display* dpy, XErrorEvent* event) {
  {
    std::lock_guard lock(g_mu);
    auto it = g_errors->find(dpy);
    if (it != g_errors->end()) {
      if (it->second == 0) it->second = event->error_code;
      return 0;
    }
  }
  return g_previous ? g_previous(dpy, event) : 0;
}

// A connection broke: the X server went away (it ended, or the session did) or dropped the
// client. Xlib's way out is exit() (in its I/O error handler, or else in the display's exit
// handler), which would run the process's exit handlers on the hook's thread while the main
// thread, whose own connection broke too, runs them as well: the two crash into each other.
// Nothing can go on without the display, so for the hook's own connections the handler
// only says so and returns, and the exit handler ends the process at once, with the status
// exit() would have given and without running the exit handlers a second time. Other
// connections go to the handler that was there before.
int IoHandler(Display* dpy) {
  if (!Trapped(dpy)) return g_previous_io ? g_previous_io(dpy) : 0;
  std::fprintf(stderr, "Orthovigil: the connection to the X display %s was lost\n", DisplayString(dpy));
  return 0;
}
void LostDisplay(Display*, void*) { _exit(1); }

}  // namespace

void TrapErrors(Display* dpy) {
  std::lock_guard lock(g_mu);
  if (!g_errors) {
    g_errors = new std::map<Display*, int>;
    g_previous = XSetErrorHandler(Handler);
    g_previous_io = XSetIOErrorHandler(IoHandler);
  }
  (*g_errors)[dpy] = 0;
}

void UntrapErrors(Display* dpy) {
  std::lock_guard lock(g_mu);
  if (g_errors) g_errors->erase(dpy);
}

int TakeError(Display* dpy) {
  std::lock_guard lock(g_mu);
  if (!g_errors) return 0;
  auto it = g_errors->find(dpy);
  if (it == g_errors->end()) return 0;
  const int code = it->second;
  it->second = 0;
  return code;
}

DisplayPtr OpenDisplay(const char* name) {
  Display* dpy = XOpenDisplay(name);
  if (dpy) {
    TrapErrors(dpy);
    XSetIOErrorExitHandler(dpy, LostDisplay, nullptr);
  }
  return DisplayPtr(dpy);
}

}  // namespace vighook::x11
