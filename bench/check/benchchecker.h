// SPDX-License-Identifier: GPL-3.0-or-later
// The checking thread as the checking benchmarks run it: a message queue and an object main
// window on the calling thread, default settings with hot keys and abbreviations on, the
// bundled dictionary through the real engine, no sound thread and no /log output; and the
// CPU clocks they read.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <thread>

#include "main/check/checkthread.h"
#include "main/check/wordsengine.h"
#include "platform/messages.h"

namespace orthovig::bench {

// CPU time of one thread, and of the whole process, in milliseconds.
inline double ThreadCpuMs(std::thread& t) {
  clockid_t id;
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// The sample text of the desktop benchmarks: n characters of words, two of the twelve
// misspelled; *misspelled receives how many misspelled words it holds.
inline std::string SampleText(size_t n, size_t* misspelled) {
  const char* const kWords[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ",
                                "the ", "lazy ", "dog ", "wrold ", "and ", "recieve "};
  std::string text;
  *misspelled = 0;
  for (size_t i = 0; text.size() < n; ++i) {
    const std::string w = kWords[i % 12];
    if (text.size() + w.size() > n) break;
    text += w;
    if (w == "wrold " || w == "recieve ") ++*misspelled;
  }
  while (text.size() < n) text += ' ';
  return text;
}

class BenchChecker {
 public:
  BenchChecker() {
    hab = platform::WinInitialize(0);
    hmq = platform::WinCreateMsgQueue(hab, 0);
    (void)platform::WinRegisterClass(hab, "BenchMain", platform::WinDefWindowProc, 0, 0);
    main = platform::WinCreateWindow(platform::HWND_OBJECT, "BenchMain", nullptr, 0, 0, 0, 0, 0, 0,
                                     platform::HWND_TOP, 256, nullptr, nullptr);
    SetDefaultSettings(settings.Record);
    settings.HotKeyTable[0] = settings.Record.hkSwitchTo;
    settings.HotKeyTable[1] = settings.Record.hkSwitchBack;
    settings.HotKeysOn = settings.AbbreviationsOn = 1;
    checker.setup.habMain = hab;
    checker.setup.hwndMain = main;
    checker.setup.settings = &settings;
    checker.setup.dictionary = &words;
    checker.setup.startSoundThread = false;
    checker.setup.trace = [](const char*) {};
  }
  // The hooks released, the thread ended, the queue gone.
  ~BenchChecker() {
    if (started_) {
      ReleaseHooks(checker, 1);
      (void)platform::WinPostMsg(checker.hwndObject.load(), platform::WM_QUIT, 0, 0);
      WaitCheckingThread(checker);
    }
    platform::WinDestroyMsgQueue(hmq);
    platform::WinTerminate(hab);
  }
  BenchChecker(const BenchChecker&) = delete;
  BenchChecker& operator=(const BenchChecker&) = delete;

  // Starts the checking thread, waits until its dictionary is open and installs the hooks
  // (of the backend ORTHOVIGIL_HOOK names). False, with a line on standard error, on failure.
  bool Start(const char* program) {
    if (!StartCheckingThread(checker)) {
      std::fprintf(stderr, "%s: the checking thread did not start\n", program);
      return false;
    }
    started_ = true;
    platform::QMSG q;
    while (platform::WinGetMsg(hab, &q, 0, 0, 0) && q.msg != UM_CHECKERREADY) {
      if (q.msg == UM_DICTFAILED) {
        std::fprintf(stderr, "%s: the bundled dictionary did not open (%lu)\n", program,
                     static_cast<unsigned long>(q.mp1));
        return false;
      }
    }
    if (InstallHooks(checker) != 1) {
      std::fprintf(stderr, "%s: the hooks did not go in\n", program);
      return false;
    }
    return true;
  }

  HAB hab = 0;
  HMQ hmq = 0;
  HWND main = 0;
  Settings settings;
  WordsDictionary words;
  Checker checker;

 private:
  bool started_ = false;
};

}  // namespace orthovig::bench
