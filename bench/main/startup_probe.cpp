// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up probe for bench/main/startup.sh: measures, from outside the program, how long
// orthovig takes until its window is shown and until its hooks are in (the hot key
// Ctrl+Alt+P, pressed with the terminal active, brings the window up).
//
//   bench_startup_probe [--refocus] TERMINAL_WINDOW PROGRAM [ARGUMENTS...]
//
// Everything happens in this one X client, so no helper process (xdotool) is started
// between two looks and the figures are not the probe's own start-up cost:
//   1. the terminal is activated (through the window manager) and the probe waits for it;
//   2. the clock starts and the program is started (fork and exec);
//   3. shown: the first moment a client window named "Orthovigil" is viewable;
//   4. with --refocus, for a window manager that gives new windows the focus: once the
//      window has the focus, the terminal is activated again (the window releases the hooks
//      while it is active and installs them again when the toolkit reports it inactive);
//      without it the window must not have taken the focus (else the probe fails);
//   5. hooks: the hot key is pressed (XTest) every 5 ms until the window is active.
// Prints one line "start REALTIME shown MS hooks MS pid PID" (REALTIME in seconds since the
// epoch, as the program's OV_TRACE_STARTUP lines; MS from the start) and leaves the program
// running. Exit status 1 when a step does not happen within 10 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

Display* g_display = nullptr;
Atom g_active = 0;
Atom g_clients = 0;
Atom g_netWmName = 0;
Atom g_utf8 = 0;

double MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A window-typed property of the root window (first item), 0 when none.
Window RootWindowProperty(Atom property, std::vector<Window>* all = nullptr) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window first = 0;
  if (XGetWindowProperty(g_display, DefaultRootWindow(g_display), property, 0, 4096, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count > 0) {
      const auto* windows = reinterpret_cast<const unsigned long*>(data);
      first = windows[0];
      if (all != nullptr) all->assign(windows, windows + count);
    }
    XFree(data);
  }
  return first;
}

std::string WindowName(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(g_display, w, g_netWmName, 0, 256, False, g_utf8, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  if (name.empty()) {
    char* old = nullptr;
    if (XFetchName(g_display, w, &old) && old != nullptr) {
      name = old;
      XFree(old);
    }
  }
  return name;
}

// The viewable client window named "Orthovigil", 0 when none.
Window FindShownWindow() {
  std::vector<Window> clients;
  (void)RootWindowProperty(g_clients, &clients);
  for (Window w : clients) {
    XWindowAttributes a{};
    if (WindowName(w) == "Orthovigil" && XGetWindowAttributes(g_display, w, &a) &&
        a.map_state == IsViewable)
      return w;
  }
  return 0;
}

Window ActiveWindow() { return RootWindowProperty(g_active); }

// A window may go between two looks (the start-up logo does): its errors are ignored.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

void Activate(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = g_active;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // a pager's request: obeyed at once
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(g_display, DefaultRootWindow(g_display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(g_display);
}

// Waits up to ms for an event on the display (the root's property changes), draining them.
void WaitForEvents(int ms) {
  pollfd p{ConnectionNumber(g_display), POLLIN, 0};
  if (XPending(g_display) == 0) (void)poll(&p, 1, ms);
  while (XPending(g_display) > 0) {
    XEvent e;
    XNextEvent(g_display, &e);
  }
}

// Polls until done() or 10 s pass, looking again at every event and every stepMs.
bool Until(const std::function<bool()>& done, int stepMs,
           const std::function<void()>& each = {}) {
  const double deadline = MonotonicMs() + 10000;
  while (!done()) {
    if (MonotonicMs() > deadline) return false;
    if (each) each();
    WaitForEvents(stepMs);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool refocus = argc > 1 && std::strcmp(argv[1], "--refocus") == 0;
  if (refocus) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: bench_startup_probe [--refocus] TERMINAL_WINDOW PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const Window terminal = std::strtoul(argv[1], nullptr, 0);
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr || terminal == 0) {
    std::fprintf(stderr, "bench_startup_probe: no display, or no terminal window\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  g_active = XInternAtom(g_display, "_NET_ACTIVE_WINDOW", False);
  g_clients = XInternAtom(g_display, "_NET_CLIENT_LIST", False);
  g_netWmName = XInternAtom(g_display, "_NET_WM_NAME", False);
  g_utf8 = XInternAtom(g_display, "UTF8_STRING", False);
  XSelectInput(g_display, DefaultRootWindow(g_display), PropertyChangeMask);
  const KeyCode ctrl = XKeysymToKeycode(g_display, XK_Control_L);
  const KeyCode alt = XKeysymToKeycode(g_display, XK_Alt_L);
  const KeyCode p = XKeysymToKeycode(g_display, XK_p);

  Activate(terminal);
  if (!Until([&] { return ActiveWindow() == terminal; }, 5)) {
    std::fprintf(stderr, "bench_startup_probe: the terminal did not become active\n");
    return 1;
  }

  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const double start = MonotonicMs();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror("bench_startup_probe: exec");
    _exit(127);
  }
  if (pid < 0) return 2;

  Window main = 0;
  double shown = -1;
  double hooks = -1;
  if (Until([&] { return (main = FindShownWindow()) != 0; }, 1)) {
    shown = MonotonicMs() - start;
    // With --refocus the first focus is the window manager's doing; then the terminal gets
    // it back.
    bool ready = true;
    if (refocus) {
      ready = Until([&] { return ActiveWindow() == main; }, 2);
      if (ready) Activate(terminal);
    }
    if (ready) {
      if (Until([&] { return ActiveWindow() == terminal; }, 2)) {
        double pressed = -1e9;
        auto press = [&] {
          if (MonotonicMs() - pressed < 5) return;  // one chord every 5 ms
          pressed = MonotonicMs();
          XTestFakeKeyEvent(g_display, ctrl, True, CurrentTime);
          XTestFakeKeyEvent(g_display, alt, True, CurrentTime);
          XTestFakeKeyEvent(g_display, p, True, CurrentTime);
          XTestFakeKeyEvent(g_display, p, False, CurrentTime);
          XTestFakeKeyEvent(g_display, alt, False, CurrentTime);
          XTestFakeKeyEvent(g_display, ctrl, False, CurrentTime);
          XFlush(g_display);
        };
        if (Until([&] { return ActiveWindow() == main; }, 5, press)) hooks = MonotonicMs() - start;
      }
    }
  }
  std::printf("start %lld.%06ld shown %.1f hooks %.1f pid %d\n",
              static_cast<long long>(wall.tv_sec), wall.tv_nsec / 1000, shown, hooks,
              static_cast<int>(pid));
  std::fflush(stdout);
  XCloseDisplay(g_display);
  return shown < 0 || hooks < 0 ? 1 : 0;
}
