// SPDX-License-Identifier: GPL-3.0-or-later
// The checker on a Wayland desktop, beside bench_check_x11: sway headless with foot, N keys
// of the same text typed by the test user's virtual keyboard as fast as it can, through the
// wayland hook (input method grab, forwarding keyboard) into the checking thread with the
// bundled dictionary. Prints the keys answered and lost (must be 0), the misspellings
// reported, the time from each key's press to the checker's answer (median and 99th
// percentile; for misspelled words the ending key to UM_MISSPELLED), and the CPU per 1000
// keys of the checking thread and of the whole process. Usage: bench_check_wayland [keys]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/check/benchchecker.h"
#include "testing/swaydesktop.h"
#include "testing/tempdir.h"

using namespace orthovig;
using namespace testing_support;
using bench::ProcessCpuMs;
using bench::ThreadCpuMs;

namespace {

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
  TempDir dir;
  const std::string times = dir.File("times").string();
  setenv("WL_USER_TIMES", times.c_str(), 1);
  SwayDesktop desktop;
  std::string why;
  if (!desktop.Start(WL_USER, "us", &why)) {
    std::fprintf(stderr, "bench_check_wayland: no desktop: %s\n", why.c_str());
    return 1;
  }
  setenv("WAYLAND_DISPLAY", desktop.Socket().c_str(), 1);
  unsetenv("DISPLAY");
  setenv("ORTHOVIGIL_HOOK", "wayland", 1);
  setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);
  setenv("OV_USER_PATH", dir.Path().c_str(), 1);
  Process terminal;
  if (!desktop.StartFocused({"foot", "-T", "bench", "sh", "-c",
                             "exec cat > '" + dir.File("out.txt").string() + "'"},
                            {}, "bench", &terminal))
    return 1;

  bench::BenchChecker b;
  const HAB hab = b.hab;
  const HWND main = b.main;
  Checker& checker = b.checker;
  if (!b.Start("bench_check_wayland")) return 1;
  QMSG q;
  size_t expectedMisspelled = 0;
  const std::string text = bench::SampleText(n, &expectedMisspelled);

  const double thread0 = ThreadCpuMs(checker.thread);
  const double cpu0 = ProcessCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  if (!desktop.User("delay 0")) return 1;
  std::ofstream(times, std::ios::trunc).close();
  // The user types in its own time (its own process); answers are taken meanwhile.
  if (!desktop.Tell("type " + text)) return 1;
  (void)platform::WinStartTimer(hab, main, 1, 20);
  size_t answered = 0, misspelled = 0;
  std::vector<double> arrived;  // microseconds, CLOCK_MONOTONIC, one per answered key
  std::vector<bool> wasMisspelled;
  const auto deadline = After(120000);
  auto last = t0;
  while (answered < n && std::chrono::steady_clock::now() < deadline &&
         platform::WinGetMsg(hab, &q, 0, 0, 0)) {
    if (q.msg == UM_KEYPROCESSED || q.msg == UM_MISSPELLED) {
      ++answered;
      arrived.push_back(NowUs());
      wasMisspelled.push_back(q.msg == UM_MISSPELLED);
      last = std::chrono::steady_clock::now();
    }
    if (q.msg == UM_MISSPELLED) ++misspelled;
  }
  const double cpu = ProcessCpuMs() - cpu0;
  const double threadCpu = ThreadCpuMs(checker.thread) - thread0;
  const double wall = std::chrono::duration<double, std::milli>(last - t0).count();
  (void)desktop.Done();

  std::vector<double> sent;
  std::ifstream in(times);
  for (double us; in >> us;) sent.push_back(us);
  std::vector<double> all, misses;
  for (size_t i = 0; i < arrived.size() && i < sent.size(); ++i) {
    const double ms = (arrived[i] - sent[i]) / 1e3;
    all.push_back(ms);
    if (wasMisspelled[i]) misses.push_back(ms);
  }
  std::printf("wayland: %zu keys typed by a virtual keyboard, %zu answered, %zu lost\n", n,
              answered, n - answered);
  std::printf("  misspellings reported %zu (expected %zu)\n", misspelled, expectedMisspelled);
  std::printf("  time to the last answer %.0f ms (%.1f us per key, typing included)\n", wall,
              wall * 1e3 / static_cast<double>(n));
  std::printf("  key press to answer: median %.2f ms, p99 %.2f ms; to UM_MISSPELLED: median "
              "%.2f ms, p99 %.2f ms\n",
              Percentile(all, 0.5), Percentile(all, 0.99), Percentile(misses, 0.5),
              Percentile(misses, 0.99));
  std::printf("  CPU per 1000 keys: checking thread %.2f ms, whole process %.2f ms\n",
              threadCpu * 1000.0 / static_cast<double>(n), cpu * 1000.0 / static_cast<double>(n));
  return answered == n && misspelled == expectedMisspelled ? 0 : 2;
}
