// SPDX-License-Identifier: GPL-3.0-or-later
// One key through the hooks on the simulated desktop: translation into WM_CHAR parameters,
// the input hook's post of UM_KEYSTROKE, the hot-key hook's flag test, the window's text
// buffer; the posted message is taken from the queue each time.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "hook/hook.h"
#include "hook/sim/simdesktop.h"
#include "platform/messages.h"

namespace {

using namespace platform;
using namespace vighook;

MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return msg == UM_ISHOTKEY ? 0 : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void BM_KeyThroughHooks(benchmark::State& state) {
  setenv("ORTHOVIGIL_HOOK", "sim", 1);
  sim::SimReset();
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  WinRegisterClass(hab, "BenchWindow", Proc, 0, 0);
  const HWND object = WinCreateWindow(HWND_OBJECT, "BenchWindow", nullptr, 0, 0, 0, 0, 0, 0,
                                      HWND_TOP, 1, nullptr, nullptr);
  const HWND window = sim::SimCreateWindow({"editor", 1, "Editor", "Edit", 0});
  if (LoadHookProc(hab, object, object, 1) != 1) state.SkipWithError("hooks not installed");
  DesktopKey down;
  down.keycode = 38;  // a
  down.keysym = 'a';
  down.character = U'a';
  DesktopKey up = down;
  up.release = true;
  QMSG q;
  std::int64_t keys = 0;
  for (auto _ : state) {
    sim::SimKey(down);
    sim::SimKey(up);
    while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) benchmark::DoNotOptimize(q);
    if (++keys % 4096 == 0) sim::SimSetWindowText(window, "");
  }
  state.SetItemsProcessed(keys);
  UnLoadHookProc(hab, 1, 1);
  sim::SimReset();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}
BENCHMARK(BM_KeyThroughHooks);

}  // namespace

BENCHMARK_MAIN();
