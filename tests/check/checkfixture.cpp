// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/check/checkfixture.h"

#include <cctype>
#include <cstdlib>

#include "main/sound/sound.h"

namespace check_test {

USHORT MemoryDictionary::InitDictionary(const char*, const char*, USHORT) {
  std::lock_guard lock(mu_);
  ++opens;
  return initCode;
}

void MemoryDictionary::CloseDictionary() {
  std::lock_guard lock(mu_);
  ++closes;
}

int MemoryDictionary::FindWord(const char* word) {
  std::string w(word);
  for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::lock_guard lock(mu_);
  lookedUp_.push_back(word);
  return words_.count(w) ? 1 : 0;
}

std::vector<std::string> MemoryDictionary::LookedUp() {
  std::lock_guard lock(mu_);
  return lookedUp_;
}

void DefaultSettings(Settings& s) {
  SetDefaultSettings(s.Record);
  s.HotKeyTable[0] = s.Record.hkSwitchTo;
  s.HotKeyTable[1] = s.Record.hkSwitchBack;
  s.HotKeysOn = s.Record.fHotKeys;
  s.AbbreviationsOn = s.Record.fAbbreviations;
}

void SetList(StringList& list, const std::vector<std::string>& entries) {
  list.Clear();
  for (const std::string& e : entries) (void)list.Append(e);
}

namespace {

std::vector<QMSG>* g_sink = nullptr;  // the harness's Received (test thread only)

MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (g_sink && msg != platform::WM_CREATE && msg != platform::WM_DESTROY) {
    QMSG q{};
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    g_sink->push_back(q);
  }
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

Harness::Harness() {
  setenv("ORTHOVIGIL_HOOK", "sim", 0);
  setenv("OV_DICT_PATH", dir.Path().c_str(), 1);
  setenv("OV_USER_PATH", dir.Path().c_str(), 1);
  DefaultSettings(settings);
  hab = platform::WinInitialize(0);
  hmq = platform::WinCreateMsgQueue(hab, 0);
  g_sink = &received;
  platform::WinRegisterClass(hab, "CheckTestMain", RecordingProc, 0, 0);
  main = platform::WinCreateWindow(platform::HWND_OBJECT, "CheckTestMain", nullptr, 0, 0, 0, 0,
                                   0, 0, platform::HWND_TOP, 256, nullptr, nullptr);
  status = platform::WinCreateWindow(main, "CheckTestMain", nullptr, 0, 0, 0, 0, 0, 0,
                                     platform::HWND_TOP, kStatusLineId, nullptr, nullptr);
  sound = platform::WinCreateWindow(platform::HWND_OBJECT, "CheckTestMain", nullptr, 0, 0, 0,
                                    0, 0, 0, platform::HWND_TOP, 77, nullptr, nullptr);
  HwndSoundServer.store(sound);
  checker.setup.habMain = hab;
  checker.setup.hwndMain = main;
  checker.setup.settings = &settings;
  checker.setup.dictionary = &dictionary;
  checker.setup.startSoundThread = false;
  checker.setup.trace = [this](const char* line) {
    std::lock_guard lock(traceMu);
    trace.push_back(line);
  };
  checker.setup.showMessageBox = [this](const char* title, const char* text) {
    std::lock_guard lock(traceMu);
    trace.push_back(std::string("box ") + title + ": " + text);
  };
}

Harness::~Harness() {
  Stop();
  HwndSoundServer.store(0);
  g_sink = nullptr;
  platform::WinDestroyMsgQueue(hmq);
  platform::WinTerminate(hab);
}

bool Harness::Start(bool install) {
  if (!StartCheckingThread(checker)) return false;
  started_ = true;
  const bool answered = PumpUntil([&] {
    return Count(UM_CHECKERREADY) || Count(UM_DICTFAILED) || Count(UM_NOQUEUE) ||
           Count(UM_NOOBJECTWINDOW);
  });
  if (!answered || !Count(UM_CHECKERREADY)) return false;
  return !install || InstallHooks(checker) == 1;
}

void Harness::Stop() {
  if (!started_) return;
  started_ = false;
  ReleaseHooks(checker, 1);
  const HWND object = checker.hwndObject.load();
  if (object) platform::WinPostMsg(object, platform::WM_QUIT, 0, 0);
  WaitCheckingThread(checker);
}

bool Harness::KeysAnswered(size_t keys, int ms) {
  return PumpUntil([&] { return Count(UM_KEYPROCESSED) + Count(UM_MISSPELLED) >= keys; }, ms);
}

bool Harness::PlaybacksDone(ULONG n) {
  return PumpUntil([&] { return checker.playbacksDone.load() >= n; });
}

bool Harness::PumpUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QMSG q;
    if (platform::WinPeekMsg(hab, &q, 0, 0, 0, platform::PM_REMOVE)) {
      if (q.hwnd) {
        platform::WinDispatchMsg(hab, &q);
      } else {
        received.push_back(q);
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

std::vector<QMSG> Harness::Received(ULONG msg) const {
  std::vector<QMSG> out;
  for (const QMSG& q : received)
    if (q.msg == msg) out.push_back(q);
  return out;
}

std::string Harness::StatusText() const {
  char text[200] = {};
  platform::WinQueryWindowText(status, sizeof text, text);
  return text;
}

}  // namespace check_test
