// SPDX-License-Identifier: GPL-3.0-or-later
// The x11 backend when the X server goes away under it (the session ended): the process
// ends with status 1 from the hook's thread at once, without running the exit handlers
// there (the main thread, exiting on its own broken connection, would run them at the same
// time, and the two crashed into each other).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hook/hook.h"
#include "platform/messages.h"
#include "testing/xdesktop.h"

namespace {

using namespace platform;
using namespace vighook;
using testing_support::XDesktop;

// Exit handlers that run give themselves away by the status.
constexpr int kExitHandlersRan = 97;
void ExitHandler() { _exit(kExitHandlersRan); }

MRESULT ObjectProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// In the child: the hooks go in, the X server is ended, and the main thread waits without
// touching the display.
void LoseTheDisplayUnderTheHooks(pid_t server) {
  const HAB hab = WinInitialize(0);
  (void)WinCreateMsgQueue(hab, 0);
  if (!WinRegisterClass(hab, "LostDisplayTest", ObjectProc, 0, 0)) _exit(2);
  const HWND object = WinCreateWindow(HWND_OBJECT, "LostDisplayTest", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 1002,
                                      nullptr, nullptr);
  const HWND main = WinCreateWindow(HWND_OBJECT, "LostDisplayTest", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP, 256,
                                    nullptr, nullptr);
  if (LoadHookProc(hab, main, object, 1) != 1) _exit(3);
  std::atexit(ExitHandler);
  ::kill(server, SIGKILL);
  for (;;) ::pause();
}

TEST(X11LostDisplay, TheProcessEndsAtOnceWithoutRunningExitHandlersOnTheHookThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  XDesktop desktop;
  std::string why;
  ASSERT_TRUE(desktop.Start(&why)) << why;
  setenv("DISPLAY", desktop.Display().c_str(), 1);
  setenv("ORTHOVIGIL_HOOK", "x11", 1);
  EXPECT_EXIT(LoseTheDisplayUnderTheHooks(desktop.ServerPid()), ::testing::ExitedWithCode(1), "");
}

}  // namespace
