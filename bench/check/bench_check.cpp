// SPDX-License-Identifier: GPL-3.0-or-later
// The checking thread under a long typed text, on the simulated desktop with the bundled
// dictionary and the real engine:
//   latency  from a key event arriving at the hook (the simulated desktop hands it to the
//            input hook) to the checker's notification taken by the main window: every key
//            (UM_KEYPROCESSED) and, apart, the keys that end a misspelled word
//            (UM_MISSPELLED), median and 99th percentile; one key at a time;
//   CPU      of the checking thread and of the whole process per 1000 keys, with the text
//            typed in bursts of 500 keys (the queue holds 1000).
// No sound is made (the sound server is not started). Usage: bench_check [keys]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hook/sim/simdesktop.h"
#include "bench/check/benchchecker.h"

namespace {

using namespace orthovig;
using bench::ProcessCpuMs;
using bench::ThreadCpuMs;
using Clock = std::chrono::steady_clock;

const char* const kWords[] = {
    "the",     "checker", "watches", "every",   "keystroke", "typed",   "into",     "any",
    "window",  "and",     "reports", "words",   "which",     "its",     "dictionary", "does",
    "not",     "know",    "quickly", "without", "getting",   "in",      "the",      "way",
    "of",      "writing", "letters", "reports", "sentences", "people",  "usually",  "make"};

// A text of about keys characters; every seventh word has two letters swapped.
std::string MakeText(size_t keys) {
  std::string text;
  for (size_t i = 0; text.size() < keys; ++i) {
    std::string w = kWords[(i * 7 + i / 32) % (sizeof kWords / sizeof kWords[0])];
    if (i % 7 == 3 && w.size() >= 4) std::swap(w[1], w[2]);
    text += w;
    text += (i % 11 == 10) ? ". " : " ";
  }
  text.resize(keys);
  return text;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  setenv("ORTHOVIGIL_HOOK", "sim", 1);
  setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);
  char userDir[] = "/tmp/bench_check.XXXXXX";
  if (!mkdtemp(userDir)) return 1;
  setenv("OV_USER_PATH", userDir, 1);

  bench::BenchChecker b;
  const HAB hab = b.hab;
  Checker& checker = b.checker;
  vighook::sim::SimReset();
  const HWND editor = vighook::sim::SimCreateWindow({"editor", 4242, "Notes", "Edit", 0});
  if (!b.Start("bench_check")) return 1;
  QMSG q;

  const std::string text = MakeText(keys);
  std::vector<double> all, misspelled;
  all.reserve(text.size());
  for (char ch : text) {
    const auto t0 = Clock::now();
    vighook::sim::SimType(std::string(1, ch));
    while (platform::WinGetMsg(hab, &q, 0, 0, 0)) {
      if (q.msg == UM_KEYPROCESSED || q.msg == UM_MISSPELLED) break;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    all.push_back(us);
    if (q.msg == UM_MISSPELLED) misspelled.push_back(us);
    if (ch == '.') vighook::sim::SimSetWindowText(editor, "");
  }

  // CPU: bursts of 500 keys, then the answers taken.
  const double thread0 = ThreadCpuMs(checker.thread);
  const double process0 = ProcessCpuMs();
  size_t answered = 0;
  for (size_t i = 0; i < text.size(); i += 500) {
    const std::string burst = text.substr(i, 500);
    vighook::sim::SimType(burst);
    size_t want = answered + burst.size();
    while (answered < want && platform::WinGetMsg(hab, &q, 0, 0, 0))
      if (q.msg == UM_KEYPROCESSED || q.msg == UM_MISSPELLED) ++answered;
    vighook::sim::SimSetWindowText(editor, "");
  }
  const double threadMs = ThreadCpuMs(checker.thread) - thread0;
  const double processMs = ProcessCpuMs() - process0;

  std::string rm = std::string("rm -rf ") + userDir;
  (void)std::system(rm.c_str());

  const double per1000 = 1000.0 / static_cast<double>(text.size());
  std::printf("keys typed                        %zu (%zu misspelled-word ends)\n", all.size(),
              misspelled.size());
  std::printf("key -> notification, every key    median %.1f us   p99 %.1f us   max %.1f us\n",
              Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0));
  std::printf("key -> UM_MISSPELLED              median %.1f us   p99 %.1f us   max %.1f us\n",
              Percentile(misspelled, 0.5), Percentile(misspelled, 0.99),
              Percentile(misspelled, 1.0));
  std::printf("CPU per 1000 keys                 checking thread %.2f ms   whole process %.2f ms\n",
              threadMs * per1000, processMs * per1000);
  const bool met = Percentile(misspelled, 0.99) < 1000.0 && Percentile(all, 0.99) < 1000.0;
  std::printf("goal p99 < 1 ms                   %s\n", met ? "met" : "NOT met");
  return 0;
}
