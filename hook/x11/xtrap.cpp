// SPDX-License-Identifier: GPL-3.0-or-later
// Catching X errors per display connection (see xtrap.h).
#include "hook/x11/xtrap.h"

#include <map>
#include <mutex>

namespace vighook::x11 {
namespace {

std::mutex g_mu;
std::map<Display*, int>* g_errors = nullptr;  // guarded by g_mu; never freed
XErrorHandler g_previous = nullptr;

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

}  // namespace

void TrapErrors(Display* dpy) {
  std::lock_guard lock(g_mu);
  if (!g_errors) {
    g_errors = new std::map<Display*, int>;
    g_previous = XSetErrorHandler(Handler);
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
  if (dpy) TrapErrors(dpy);
  return DisplayPtr(dpy);
}

}  // namespace vighook::x11
