// SPDX-License-Identifier: GPL-3.0-or-later
// Replace on a real desktop, in the field itself against keystrokes: a private Xvfb with
// openbox, a private session bus with the accessibility bus, and an editor (mousepad, GTK;
// featherpad, Qt). For each editor and each way, N times: "the definately is big " typed by
// xdotool, the misspelling reported by the checking thread on the x11 hooks, then Replace
// with "definitely" (a 10-letter fix) as the main window asks for it. Measured: from the
// request to the text changed (the field: the replacer's return, after its read-back; the
// keystrokes: the playback's end), median and worst. Usage: bench_replace_x11 [n]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/check/benchchecker.h"
#include "main/check/accessibility.h"
#include "main/check/replace.h"
#include "main/check/textreplace.h"
#include "testing/a11ybus.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

using namespace orthovig;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the bench thread's messages until done() or 10 s pass.
bool Pump(HAB hab, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    platform::QMSG q;
    while (platform::WinPeekMsg(hab, &q, 0, 0, 0, platform::PM_REMOVE)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 20;
  std::string why;
  if (!AccessibilityBus::Installed(&why)) {
    std::fprintf(stderr, "bench_replace_x11: %s\n", why.c_str());
    return 1;
  }
  XDesktop desktop;
  TempDir dir;
  if (!desktop.Start(&why)) {
    std::fprintf(stderr, "bench_replace_x11: no desktop: %s\n", why.c_str());
    return 1;
  }
  AccessibilityBus bus;
  if (!bus.Start(desktop, dir.File("session-bus").string())) {
    std::fprintf(stderr, "bench_replace_x11: the session bus did not start\n");
    return 1;
  }
  setenv("DISPLAY", desktop.Display().c_str(), 1);
  setenv("ORTHOVIGIL_HOOK", "x11", 1);
  setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);
  setenv("OV_USER_PATH", dir.Path().c_str(), 1);
  auto focus = std::make_shared<AccessibilityFocus>();
  auto replacer = std::make_shared<TextReplacer>(focus);
  if (!PollUntil([&] { return focus->CurrentState() == AccessibilityFocus::State::kFollowing; },
                 After(20000)) ||
      !replacer->SwitchAccessibility(true)) {
    std::fprintf(stderr, "bench_replace_x11: the accessibility bus did not answer\n");
    return 1;
  }

  bench::BenchChecker b;
  std::atomic<int> fieldDone{0};
  const auto field = MakeFieldReplacer(replacer, &b.checker);
  b.checker.setup.replaceInField = [&](HWND target, const char* word, const char* newWord,
                                       LONG trail, std::string* reason) {
    const FieldOutcome outcome = field(target, word, newWord, trail, reason);
    if (outcome == FieldOutcome::kReplaced) fieldDone.fetch_add(1);
    return outcome;
  };
  if (!b.Start(argv[0]) || BuildKeyboardTable(b.checker) != 0) return 1;

  std::printf("Replace of a 10-letter word, from the request to the text changed (%d each)\n", n);
  std::printf("%-11s %-11s %9s %9s %9s\n", "editor", "way", "median", "p90", "max");
  for (const char* editor : {"mousepad", "featherpad"}) {
    std::vector<std::string> env = bus.Env();
    env.push_back("XDG_CONFIG_HOME=" + dir.File("config").string());
    env.push_back("XDG_DATA_HOME=" + dir.File("data").string());
    Process program({editor, dir.File(std::string(editor) + ".txt").string()}, env);
    const ULONG pid = static_cast<ULONG>(program.Pid());
    if (!program.Valid() ||
        !PollUntil([&] { return focus->FocusedProcess() == pid; }, After(20000))) {
      std::fprintf(stderr, "bench_replace_x11: %s did not come up on the bus\n", editor);
      continue;
    }
    for (const bool inField : {true, false}) {
      b.settings.fReplaceInField = inField ? 1 : 0;
      std::vector<double> times;
      for (int i = 0; i < n; ++i) {
        std::strcpy(b.checker.word.ReportedWord, "");
        if (!desktop.Xdotool({"type", "--delay", "5", "the definately "}) ||
            !Pump(b.hab, [&] {
              const Trail trail = ReadTrail(b.checker.word);
              return std::string(b.checker.word.ReportedWord) == "definately" &&
                     trail.state == TrailState::kKnown && trail.length == 1;
            })) {
          std::fprintf(stderr, "bench_replace_x11: the misspelling was not reported\n");
          return 1;
        }
        const int fieldBefore = fieldDone.load();
        const ULONG playedBefore = b.checker.playbacksDone.load();
        const auto t0 = Clock::now();
        if (!RequestReplace(b.checker, "definitely")) return 1;
        if (!Pump(b.hab, [&] {
              return inField ? fieldDone.load() > fieldBefore
                             : b.checker.playbacksDone.load() > playedBefore;
            })) {
          std::fprintf(stderr, "bench_replace_x11: %s: no replacement\n", editor);
          return 1;
        }
        times.push_back(Ms(Clock::now() - t0));
        (void)desktop.Xdotool({"key", "--delay", "5", "ctrl+a", "BackSpace"});
      }
      std::sort(times.begin(), times.end());
      std::printf("%-11s %-11s %7.2fms %7.2fms %7.2fms\n", editor,
                  inField ? "field" : "keystrokes", times[times.size() / 2],
                  times[times.size() * 9 / 10], times.back());
    }
  }
  return 0;
}
