// SPDX-License-Identifier: GPL-3.0-or-later
// A user typing on the keyboard device itself (not through XTEST): presses and releases the
// key codes given as arguments on the first keyboard device that is not XTEST's, then prints
// "typed". With -f first, it waits (at most 20 s) until that keyboard floats, that is, until
// a playback has grabbed it. Test code for the end-to-end tests.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The keyboard device that is not XTEST's, and whether it floats. -1 when there is none.
int FindKeyboard(Display* d, bool* floating) {
  int n = 0, id = -1;
  XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &n);
  for (int i = 0; i < n && id < 0; ++i)
    if ((devices[i].use == XISlaveKeyboard || devices[i].use == XIFloatingSlave) &&
        std::strstr(devices[i].name, "keyboard") && !std::strstr(devices[i].name, "XTEST")) {
      id = devices[i].deviceid;
      *floating = devices[i].use == XIFloatingSlave;
    }
  if (devices) XIFreeDeviceInfo(devices);
  return id;
}

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success)
    return 3;
  int first = 1;
  const bool waitFloating = argc > 1 && std::strcmp(argv[1], "-f") == 0;
  if (waitFloating) first = 2;
  bool floating = false;
  int id = FindKeyboard(d, &floating);
  if (id < 0) return 4;
  // While a queue plays the checker has the keyboard grabbed, which floats it.
  for (int tries = 0; waitFloating && !floating && tries < 4000; ++tries) {
    usleep(5000);
    id = FindKeyboard(d, &floating);
  }
  if (waitFloating && !floating) return 6;
  XDevice* device = XOpenDevice(d, static_cast<XID>(id));
  if (!device) return 5;
  for (int i = first; i < argc; ++i) {
    const unsigned int kc = static_cast<unsigned int>(std::atoi(argv[i]));
    XTestFakeDeviceKeyEvent(d, device, kc, True, nullptr, 0, 0);
    XTestFakeDeviceKeyEvent(d, device, kc, False, nullptr, 0, 0);
  }
  XSync(d, False);
  std::printf("typed\n");
  std::fflush(stdout);
  XCloseDevice(d, device);
  XCloseDisplay(d);
  return 0;
}
