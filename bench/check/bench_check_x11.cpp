// SPDX-License-Identifier: GPL-3.0-or-later
// The checker on a real X desktop: a private Xvfb with openbox and an xterm; N keys of a
// text with misspellings typed by xdotool as fast as it can, through the x11 hooks into the
// checking thread with the bundled dictionary. Prints the keys answered and lost (must be
// 0), the misspellings reported, and the CPU per 1000 keys of the checking thread and of
// the whole process (RECORD reading, translation, posting, checking, the main window's
// queue), beside the CPU the xterm itself spent on the same keys in the same run. The
// checker is set up as the program sets it (the main window woken only when a report
// waits for a key). Usage: bench_check_x11 [keys] [--every-key]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/check/benchchecker.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

using namespace orthovig;
using namespace testing_support;
using bench::ProcessCpuMs;
using bench::ThreadCpuMs;

namespace {

// CPU (user + system) of another process so far, in ms; -1 when it cannot be read.
double OtherProcessCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) {
      stime = std::stoul(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = 3000;
  bool everyKey = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--every-key") == 0) {
      everyKey = true;
    } else {
      n = std::strtoul(argv[i], nullptr, 10);
    }
  }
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
  checker.setup.notifyEveryKey = everyKey;
  if (!b.Start("bench_check_x11")) return 1;
  QMSG q;

  size_t expectedMisspelled = 0;
  const std::string text = bench::SampleText(n, &expectedMisspelled);

  const double thread0 = ThreadCpuMs(checker.thread);
  const double cpu0 = ProcessCpuMs();
  const double xterm0 = OtherProcessCpuMs(terminal.Pid());
  const ULONG keys0 = checker.keysProcessed.load();
  const auto t0 = std::chrono::steady_clock::now();
  Process typist({"xdotool", "type", "--delay", "0", text}, desktop.Env());
  (void)platform::WinStartTimer(hab, main, 1, 20);
  size_t answered = 0, misspelled = 0, wakes = 0;
  const auto deadline = After(120000);
  auto last = t0;
  while (answered < n && std::chrono::steady_clock::now() < deadline &&
         platform::WinGetMsg(hab, &q, 0, 0, 0)) {
    const size_t now = checker.keysProcessed.load() - keys0;
    if (now != answered) last = std::chrono::steady_clock::now();
    answered = now;
    if (q.msg == UM_KEYPROCESSED || q.msg == UM_MISSPELLED) ++wakes;
    if (q.msg == UM_MISSPELLED) ++misspelled;
  }
  const double cpu = ProcessCpuMs() - cpu0;
  const double threadCpu = ThreadCpuMs(checker.thread) - thread0;
  const double wall = std::chrono::duration<double, std::milli>(last - t0).count();
  typist.Wait(After(20000));
  // The xterm has drawn the last keys once the file holds them (cat writes per line: the
  // text ends with a line end below), so its CPU is read after that.
  (void)desktop.Xdotool({"key", "Return"});
  (void)PollUntil([&] { return ReadFile(dir.File("out.txt")).size() >= n; }, After(20000));
  const double xtermCpu = OtherProcessCpuMs(terminal.Pid()) - xterm0;

  std::printf("x11: %zu keys typed by xdotool, %zu answered, %zu lost\n", n, answered,
              n - answered);
  std::printf("  misspellings reported %zu (expected %zu)\n", misspelled, expectedMisspelled);
  std::printf("  time to the last answer %.0f ms (%.1f us per key, xdotool included)\n", wall,
              wall * 1e3 / static_cast<double>(n));
  std::printf("  main window woken %zu times (%s)\n", wakes,
              everyKey ? "every key" : "only when a report waits for a key");
  std::printf("  CPU per 1000 keys: checking thread %.2f ms, whole process %.2f ms, "
              "xterm %.2f ms (ratio %.2f)\n",
              threadCpu * 1000.0 / static_cast<double>(n), cpu * 1000.0 / static_cast<double>(n),
              xtermCpu * 1000.0 / static_cast<double>(n), xtermCpu > 0 ? cpu / xtermCpu : 0.0);

  return answered == n && misspelled == expectedMisspelled ? 0 : 2;
}
