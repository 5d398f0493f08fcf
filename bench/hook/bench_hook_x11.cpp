// SPDX-License-Identifier: GPL-3.0-or-later
// Keys through the x11 backend: a private Xvfb with openbox and an xterm, N keys typed by
// xdotool as fast as it can; prints the time until the last UM_KEYSTROKE arrived, the keys
// lost (must be 0) and the CPU time the checker's process spent per 1000 keys (all its
// threads: RECORD reading, translation, posting, and the receiving thread).
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hook/hook.h"
#include "platform/messages.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

using namespace platform;
using namespace vighook;
using namespace testing_support;

namespace {

double CpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// CPU milliseconds of each thread of this process, "name:ms" separated by blanks.
std::string ThreadCpu() {
  std::string out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen(("/proc/self/task/" + std::string(e->d_name) + "/stat").c_str(), "r");
    if (!f) continue;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string stat(buf, n);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    unsigned long utime = 0, stime = 0;
    // After ") ": state, then fields 4..; utime and stime are fields 14 and 15.
    std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                &utime, &stime);
    out += " " + std::string(e->d_name) + ":" + std::to_string(static_cast<long>((utime + stime) * tick));
  }
  closedir(dir);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
  XDesktop desktop;
  std::string why;
  if (!desktop.Start(&why)) {
    std::fprintf(stderr, "no desktop: %s\n", why.c_str());
    return 1;
  }
  setenv("DISPLAY", desktop.Display().c_str(), 1);
  setenv("ORTHOVIGIL_HOOK", "x11", 1);
  TempDir dir;
  Process terminal;
  if (desktop.StartTerminal("bench", dir.File("out.txt"), &terminal).empty()) return 1;

  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  if (!hmq) return 1;
  WinRegisterClass(hab, "BenchWindow", WinDefWindowProc, 0, 0);
  const HWND object = WinCreateWindow(HWND_OBJECT, "BenchWindow", nullptr, 0, 0, 0, 0, 0, 0,
                                      HWND_TOP, 1, nullptr, nullptr);
  if (LoadHookProc(hab, object, object, 0) != 1) return 1;

  std::string text;
  while (static_cast<int>(text.size()) < n) text += "abcdefghij"[text.size() % 10];
  const double cpu0 = CpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  Process typist({"xdotool", "type", "--delay", "0", text}, desktop.Env());
  (void)WinStartTimer(hab, object, 1, 20);
  int keys = 0;
  QMSG q;
  const auto deadline = After(120000);
  auto last = t0;
  while (keys < n && std::chrono::steady_clock::now() < deadline && WinGetMsg(hab, &q, 0, 0, 0)) {
    if (q.msg == UM_KEYSTROKE) {
      ++keys;
      last = std::chrono::steady_clock::now();
    }
  }
  const double cpu = CpuMs() - cpu0;
  const double wall = std::chrono::duration<double, std::milli>(last - t0).count();
  typist.Wait(After(20000));
  std::printf("x11 backend: %d keys typed by xdotool, %d observed, %d lost\n", n, keys, n - keys);
  std::printf("  time to the last UM_KEYSTROKE: %.0f ms (%.1f us per key, xdotool included)\n",
              wall, wall * 1e3 / n);
  std::printf("  CPU of the checker's process: %.1f ms per 1000 keys\n", cpu * 1000.0 / n);
  std::printf("  CPU ms by thread (main thread first by id):%s\n", ThreadCpu().c_str());
  UnLoadHookProc(hab, 1, 1);
  return keys == n ? 0 : 2;
}
