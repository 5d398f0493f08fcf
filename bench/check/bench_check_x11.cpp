// SPDX-License-Identifier: GPL-3.0-or-later
// The checker on a real X desktop: a private Xvfb with openbox and an xterm; N keys of a
// text with misspellings typed by xdotool as fast as it can, through the x11 hooks into the
// checking thread with the bundled dictionary. Prints the keys answered and lost (must be
// 0), the misspellings reported, and the CPU per 1000 keys of the checking thread and of
// the whole process (RECORD reading, translation, posting, checking, the main window's
// queue). Usage: bench_check_x11 [keys]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/check/benchchecker.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

using namespace orthovig;
using namespace testing_support;
using bench::ProcessCpuMs;
using bench::ThreadCpuMs;

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
  XDesktop desktop;
  std::string why;
  if (!desktop.Start(&why)) {
    std::fprintf(stderr, "bench_check_x11: no desktop: %s\n", why.c_str());
    return 1;
  }
  setenv("DISPLAY", desktop.Display().c_str(), 1);
  setenv("ORTHOVIGIL_HOOK", "x11", 1);
  setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);
  TempDir dir;
  setenv("OV_USER_PATH", dir.Path().c_str(), 1);
  Process terminal;
  if (desktop.StartTerminal("bench", dir.File("out.txt"), &terminal).empty()) return 1;

  bench::BenchChecker b;
  const HAB hab = b.hab;
  const HWND main = b.main;
  Checker& checker = b.checker;
  if (!b.Start("bench_check_x11")) return 1;
  QMSG q;

  size_t expectedMisspelled = 0;
  const std::string text = bench::SampleText(n, &expectedMisspelled);

  const double thread0 = ThreadCpuMs(checker.thread);
  const double cpu0 = ProcessCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  Process typist({"xdotool", "type", "--delay", "0", text}, desktop.Env());
  (void)platform::WinStartTimer(hab, main, 1, 20);
  size_t answered = 0, misspelled = 0;
  const auto deadline = After(120000);
  auto last = t0;
  while (answered < n && std::chrono::steady_clock::now() < deadline &&
         platform::WinGetMsg(hab, &q, 0, 0, 0)) {
    if (q.msg == UM_KEYPROCESSED || q.msg == UM_MISSPELLED) {
      ++answered;
      last = std::chrono::steady_clock::now();
    }
    if (q.msg == UM_MISSPELLED) ++misspelled;
  }
  const double cpu = ProcessCpuMs() - cpu0;
  const double threadCpu = ThreadCpuMs(checker.thread) - thread0;
  const double wall = std::chrono::duration<double, std::milli>(last - t0).count();
  typist.Wait(After(20000));

  std::printf("x11: %zu keys typed by xdotool, %zu answered, %zu lost\n", n, answered,
              n - answered);
  std::printf("  misspellings reported %zu (expected %zu)\n", misspelled, expectedMisspelled);
  std::printf("  time to the last answer %.0f ms (%.1f us per key, xdotool included)\n", wall,
              wall * 1e3 / static_cast<double>(n));
  std::printf("  CPU per 1000 keys: checking thread %.2f ms, whole process %.2f ms\n",
              threadCpu * 1000.0 / static_cast<double>(n), cpu * 1000.0 / static_cast<double>(n));

  return answered == n && misspelled == expectedMisspelled ? 0 : 2;
}
