// SPDX-License-Identifier: GPL-3.0-or-later
// What the checking-thread tests share: an in-memory dictionary, and a harness in which the
// test thread plays the main window (with its status line and a stand-in sound server) while
// the real checking thread runs its object window against the hook library's desktop.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "main/check/checkthread.h"
#include "platform/messages.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"

namespace check_test {

using namespace orthovig;
using platform::QMSG;

// A dictionary of a few words; lookups ignore case. Records every lookup.
class MemoryDictionary final : public DictionaryEngine {
 public:
  explicit MemoryDictionary(std::set<std::string> words) : words_(std::move(words)) {}
  USHORT InitDictionary(const char* dictionaryPath, const char* userWordsPath,
                        USHORT flag) override;
  void CloseDictionary() override;
  int FindWord(const char* word) override;
  std::vector<std::string> LookedUp();
  USHORT initCode = 0;  // what InitDictionary answers
  int opens = 0;        // InitDictionary calls
  int closes = 0;       // CloseDictionary calls

 private:
  std::mutex mu_;
  std::set<std::string> words_;
  std::vector<std::string> lookedUp_;
};

// Settings with the defaults and the derived values, as a fresh start-up gives them.
void DefaultSettings(Settings& s);
// Replaces a list's entries.
void SetList(StringList& list, const std::vector<std::string>& entries);

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Starts the checking thread and waits for UM_CHECKERREADY (false when another answer
  // came), then installs the hooks unless install is false.
  bool Start(bool install = true);
  // Ends the thread as the program does at its end.
  void Stop();

  // Takes the test thread's messages into Received until done() or ms pass.
  bool PumpUntil(const std::function<bool()>& done, int ms = 20000);
  std::vector<QMSG> Received(ULONG msg) const;
  size_t Count(ULONG msg) const { return Received(msg).size(); }
  std::string StatusText() const;
  // Pumps until keys notifications (UM_KEYPROCESSED or UM_MISSPELLED) came in all: every
  // key press forwarded to the checker is answered by exactly one.
  bool KeysAnswered(size_t keys, int ms = 30000);
  // Pumps until the checking thread has finished n playbacks.
  bool PlaybacksDone(ULONG n);

  Settings settings;
  MemoryDictionary dictionary{{"hello", "world", "spelling", "the", "cow", "word", "this"}};
  Checker checker;
  HAB hab = 0;
  HMQ hmq = 0;
  HWND main = 0;
  HWND status = 0;
  HWND sound = 0;  // stands in for the sound server's window
  testing_support::TempDir dir;
  std::vector<QMSG> received;
  std::vector<std::string> trace;
  std::mutex traceMu;

 private:
  bool started_ = false;
};

// A private X desktop (Xvfb with openbox) shared by the tests of one suite, with the x11
// hooks pointed at it; the base of the suites that type into real programs. Base is the
// test framework's fixture class.
template <class Base>
class X11DesktopSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new testing_support::XDesktop;
    ready_ = desktop_->Start(&why_);
    if (!ready_) return;
    setenv("DISPLAY", desktop_->Display().c_str(), 1);
    setenv("ORTHOVIGIL_HOOK", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  static inline testing_support::XDesktop* desktop_ = nullptr;
  static inline bool ready_ = false;
  static inline std::string why_;
};

}  // namespace check_test
