// SPDX-License-Identifier: GPL-3.0-or-later
// X protocol errors on the hook's own display connections are caught and kept per
// connection instead of ending the process (Xlib's default handler exits): a window that
// vanished between two requests, or a key chord another program holds (BadAccess), is an
// ordinary event here. A connection that breaks (the X server went away) ends the process
// at once (see OpenDisplay). Errors of other connections go to the handlers that were there
// before.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace vighook::x11 {

// Starts catching the errors of dpy (installing the process-wide handler once).
void TrapErrors(Display* dpy);
// Stops catching them; call before closing dpy.
void UntrapErrors(Display* dpy);
// The first error code caught on dpy since the last call (0: none), and clears it. Call
// after XSync to see the errors of the requests made before.
int TakeError(Display* dpy);

// An open display connection, closed (and untrapped) with the object.
struct DisplayClose {
  void operator()(Display* dpy) const {
    UntrapErrors(dpy);
    XCloseDisplay(dpy);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

// Opens a connection to name (null: $DISPLAY) with its errors trapped; null on failure.
// Should the connection break, the process ends at once with status 1 (_exit, so exit
// handlers never run on two threads at once: the main thread exits on the lost display too).
DisplayPtr OpenDisplay(const char* name);

}  // namespace vighook::x11
