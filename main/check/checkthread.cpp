// SPDX-License-Identifier: GPL-3.0-or-later
// The checking thread, its object window and the tests the word assembler asks for at the
// end of a word (window verdict, vulgarity, abbreviations). The thread's states are drawn
// in checkthread.h.
#include "main/check/checkthread.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "main/check/hotkeys.h"
#include "main/check/replace.h"
#include "main/core/startuptrace.h"
#include "main/sound/sound.h"

namespace orthovig {

using platform::WinDefWindowProc;
using platform::WinPostMsg;

namespace {

// The checker the object window belongs to: one object window per program, set by
// CheckSpelling before the window is created.
std::atomic<Checker*> g_checker{nullptr};

constexpr const char* kVulgarWords[] = {"shit",     "piss",    "cock",  "cunt",   "fuck",
                                        "bullshit", "asshole", "bitch", "bastard"};

constexpr ULONG kResetClickFreq = 5000;  // Hz
constexpr ULONG kResetClickMs = 60;
constexpr int kTitleChars = 99;          // title characters FindTitle looks at

// The word assembler's calls at the end of a word, answered for one checker.
class CheckerSink final : public WordSink {
 public:
  explicit CheckerSink(Checker& c) : c_(c) {}
  int CheckForAbbreviation(const char* word) override {
    return orthovig::CheckForAbbreviation(c_, word);
  }
  int CheckModule() override { return orthovig::CheckModule(c_); }
  int CheckForVulgarity(char* word) override { return orthovig::CheckForVulgarity(c_, word); }
  int FindWord(const char* word) override { return c_.setup.dictionary->FindWord(word); }
  void PostToMainWindow(ULONG message) override {
    (void)WinPostMsg(c_.setup.hwndMain, message, 0, 0);
  }

 private:
  Checker& c_;
};

ULONG ResetPeriodMs(const Settings& s) {
  const ULONG seconds = s.Record.usResetSeconds ? s.Record.usResetSeconds : 1;
  return seconds * 1000;
}

void StartIdleTimer(Checker& c, HWND hwnd) {
  c.idleTimer = platform::WinStartTimer(platform::WinQueryAnchorBlock(hwnd), hwnd, kIdleTimerId,
                                        ResetPeriodMs(*c.setup.settings));
}

void StopIdleTimer(Checker& c, HWND hwnd) {
  platform::WinStopTimer(platform::WinQueryAnchorBlock(hwnd), hwnd, kIdleTimerId);
  c.idleTimer = 0;
}

// The idle reset: the half-typed word is forgotten and the status line tells which.
void IdleReset(Checker& c) {
  WordState& w = c.word;
  const int after = w.WordCursor + 1;
  if (after >= 0 && after < kWordBufferSize) w.WordBuffer[after] = 0;
  std::string text(w.WordBuffer, strnlen(w.WordBuffer, kWordBufferSize));
  text += kClearedSuffix;
  // Forgotten before the status line says so: whoever reads that line sees the word gone.
  ClearWord(w);
  SetStatusText(c, text.c_str());
  if (c.setup.settings->Record.fResetClick && c.setup.beep)
    c.setup.beep(kResetClickFreq, kResetClickMs);
}

// Waits up to the setup's limit for the desktop focus to be on target, so that the played
// keys reach it (the focus change asked for by PlayWord may complete a little later).
void WaitForFocus(const Checker& c, HWND target) {
  if (!target) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(c.setup.focusWaitMs);
  while (vighook::QueryDesktopFocus() != target && std::chrono::steady_clock::now() < deadline)
    usleep(2000);
}

void Play(Checker& c, ULONG count) {
  WaitForFocus(c, c.TargetWindow.load());
  ReleaseHooks(c, 0);
  if (count > vighook::kPlaybackQueueSize) count = vighook::kPlaybackQueueSize;
  UpdateQmsg(c.playbackQueue.records, count, 0);
  if (!LoadMsgInputHook(c.setup.habMain)) {
    // Nothing will be played and no UM_PLAYBACKDONE will come: the hooks go back now.
    Trace(c, "playback could not start\n");
    if (!c.CheckingPaused.load()) (void)InstallHooks(c);
    c.playbacksDone.fetch_add(1);
  }
}

// Copies s (at most size - 1 bytes) into dst, zero-terminated; false when it did not fit.
bool CopyPath(char* dst, size_t size, const std::string& s) {
  if (s.size() + 1 > size) return false;
  std::memcpy(dst, s.c_str(), s.size() + 1);
  return true;
}

// Looks for name in the current folder, then in each folder of the variable DPATH
// (separated by ':' or ';'). Returns the path found, "" when none.
std::string SearchPath(const char* name) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(name, ec))
    return std::filesystem::absolute(name, ec).string();
  const char* dpath = std::getenv("DPATH");
  if (!dpath) return {};
  std::string list(dpath);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(":;", start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    if (!dir.empty()) {
      const std::filesystem::path p = std::filesystem::path(dir) / name;
      if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    start = end + 1;
  }
  return {};
}

void EndSoundThread(Checker& c, const std::atomic<bool>& soundEnded) {
  if (!c.soundThread.joinable()) return;
  // The sound thread may still be making its window: ask again until it takes the message
  // or has ended by itself.
  for (;;) {
    const HWND sound = HwndSoundServer.load();
    if (sound && WinPostMsg(sound, UM_SOUNDQUIT, 0, 0)) break;
    if (soundEnded.load()) break;
    usleep(2000);
  }
  c.soundThread.join();
}

std::atomic<bool> g_soundEnded{false};

}  // namespace

// ---- the thread ------------------------------------------------------------------------

bool StartCheckingThread(Checker& checker) {
  if (checker.thread.joinable()) return false;
  checker.threadEnded.store(false);
  try {
    checker.thread = std::thread(CheckSpelling, &checker);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WaitCheckingThread(Checker& checker) {
  if (checker.thread.joinable()) checker.thread.join();
}

void CheckSpelling(Checker* checker) {
  Checker& c = *checker;
  if (c.setup.threadStart) c.setup.threadStart();
  const HWND main = c.setup.hwndMain;
  HAB hab = 0;
  HMQ hmq = 0;
  bool dictionaryOpen = false;

  if (GetWordsPath(c) != 0) {
    (void)WinPostMsg(main, UM_DICTFAILED, 0, 0);
  } else {
    const USHORT code = c.setup.dictionary->InitDictionary(c.DictionaryPath, c.UserWordsPath, 0);
    if (code == kDictOpenFailed1 || code == kDictOpenFailed2 || code == kDictOpenFailed98) {
      (void)WinPostMsg(main, UM_DICTFAILED, code, 0);
    } else {
      dictionaryOpen = true;
      hab = platform::WinInitialize(0);
      hmq = hab ? platform::WinCreateMsgQueue(hab, kCheckQueueSize) : 0;
      if (!hmq) {
        (void)WinPostMsg(main, UM_NOQUEUE, 0, 0);
      } else {
        platform::WinCancelShutdown(hmq, 1);
        g_checker.store(&c);
        HWND object = 0;
        if (platform::WinRegisterClass(hab, kObjectWindowClass, ObjectWndProc, 0, 0))
          object = platform::WinCreateWindow(platform::HWND_OBJECT, kObjectWindowClass, nullptr,
                                             0, 0, 0, 0, 0, 0, platform::HWND_TOP,
                                             kObjectWindowId, nullptr, nullptr);
        if (!object || !platform::WinIsWindow(hab, object)) {
          (void)WinPostMsg(main, UM_NOOBJECTWINDOW, 0, 0);
        } else {
          c.hwndObject.store(object);
          StartupMark("checker-ready");
          (void)WinPostMsg(main, UM_CHECKERREADY, 0, 0);
          QMSG q;
          while (platform::WinGetMsg(hab, &q, 0, 0, 0)) platform::WinDispatchMsg(hab, &q);
          c.hwndObject.store(0);
        }
        EndSoundThread(c, g_soundEnded);
        if (object && platform::WinIsWindow(hab, object)) platform::WinDestroyWindow(object);
        g_checker.store(nullptr);
      }
    }
  }
  // The dictionary is closed on every way out once it was opened, also when the queue or
  // the window could not be made.
  if (dictionaryOpen) c.setup.dictionary->CloseDictionary();
  if (hmq) platform::WinDestroyMsgQueue(hmq);
  if (hab) platform::WinTerminate(hab);
  if (c.setup.threadEnd) c.setup.threadEnd();
  c.threadEnded.store(true);
}

int GetWordsPath(Checker& checker) {
  return FindWordsPaths(checker.DictionaryPath, checker.UserWordsPath);
}

int FindWordsPaths(char (&dictionaryPath)[kDictionaryPathSize],
                   char (&userWordsPath)[kUserWordsPathSize]) {
  dictionaryPath[0] = 0;
  userWordsPath[0] = 0;
  if (const char* dir = std::getenv("OV_DICT_PATH")) {
    if (!CopyPath(dictionaryPath, sizeof dictionaryPath, std::string(dir) + "/" + kDictionaryFile))
      return 1;
  } else {
    const std::string found = SearchPath(kDictionaryFile);
    if (found.empty() || !CopyPath(dictionaryPath, sizeof dictionaryPath, found)) return 1;
  }
  if (const char* dir = std::getenv("OV_USER_PATH")) {
    if (!CopyPath(userWordsPath, sizeof userWordsPath, std::string(dir) + "/" + kUserWordsFile))
      return 1;
  } else {
    const std::string found = SearchPath(kUserWordsFile);
    if (found.empty() || !CopyPath(userWordsPath, sizeof userWordsPath, found))
      std::strcpy(userWordsPath, kUserWordsFile);
  }
  return 0;
}

// ---- the object window -------------------------------------------------------------------

MRESULT ObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Checker* cp = g_checker.load();
  if (!cp) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  Checker& c = *cp;
  const Settings& s = *c.setup.settings;
  switch (msg) {
    case platform::WM_CREATE:
      c.word.WordCursor = 0;
      c.word.WordLength = 0;
      if (c.setup.startSoundThread) {
        g_soundEnded.store(false);
        try {
          c.soundThread = std::thread([] {
            SoundThread(nullptr);
            g_soundEnded.store(true);
          });
        } catch (const std::system_error&) {
          g_soundEnded.store(true);
        }
      }
      return 0;

    case platform::WM_TIMER:
      if (mp1 == kIdleTimerId && c.word.WordCursor != 0) IdleReset(c);
      break;

    case UM_KEYSTROKE: {
      if (c.idleTimer || s.Record.fResetWord) StopIdleTimer(c, hwnd);
      CheckerSink sink(c);
      ProcessLetter(c.word, s.Record, sink, mp1, mp2);
      if (s.Record.fResetWord) StartIdleTimer(c, hwnd);
      return 0;
    }

    case UM_BUTTONCLICK:
      // A click may have moved the caret anywhere: the word being typed and the distance
      // to the reported word are no longer known.
      ClearWord(c.word);
      c.word.AppendMode = 1;
      c.word.TrailCount.store(0);
      return 0;

    case UM_STARTIDLETIMER:
      StartIdleTimer(c, hwnd);
      return 0;

    case UM_SETTINGSCHANGED:
      // mp1: new settings handed over by HandOverSettings, taken here between two keys.
      if (mp1 != 0) *c.setup.settings = *platform::PVOIDFROMMP<const Settings>(mp1);
      c.CachedWindow = 0;
      ApplyHotKeyChords(s);
      return mp1 != 0 ? 1 : 0;

    case UM_PLAYBACK:
      Play(c, static_cast<ULONG>(mp1));
      return 0;

    case UM_PLAYBACKDONE:
      if (!c.CheckingPaused.load()) (void)InstallHooks(c);
      c.playbacksDone.fetch_add(1);
      return 0;

    case UM_ISHOTKEY:
      return IsHotkey(s, mp1, c.setup.trace);

    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- the tests at the end of a word -----------------------------------------------------

int IsPasswordField(HWND hwnd) {
  vighook::DesktopWindowInfo info;
  if (!vighook::QueryDesktopWindow(hwnd, &info)) return 0;
  return strcasecmp(info.className, "#6") == 0 && (info.style & vighook::ES_UNREADABLE) ? 1 : 0;
}

int CheckModule(Checker& checker) {
  Checker& c = checker;
  const Settings& s = *c.setup.settings;
  const HWND hwnd = ::QueryHwndSpell();
  // The accessibility probe judges the focused field inside the window, and the focus moves
  // between the fields of one window: it is asked at every word, before the window's cached
  // verdict, and its answer is never cached.
  if (c.setup.passwordProbe && c.setup.passwordProbe(hwnd)) return 0;
  if (hwnd == c.CachedWindow) return static_cast<int>(c.CachedVerdict);
  if (::QueryHwndLockup() != 0) {
    c.CachedWindow = hwnd;
    c.CachedVerdict = 0;
    ::ResetHwndLockup();
    return 0;
  }
  // An entry field that hides its text is a window of its own: not checked, never cached.
  if (IsPasswordField(hwnd)) return 0;
  ULONG verdict;
  c.CachedWindow = hwnd;
  if (s.IncludedExes.Count > 0 || s.IncludedTitles.Count > 0) {
    verdict = 0;
    if (s.IncludedExes.Count > 0 && FindModule(hwnd, s.IncludedExes)) verdict = 1;
    if (!verdict && s.IncludedTitles.Count > 0 && FindTitle(hwnd, s.IncludedTitles)) verdict = 1;
  } else {
    verdict = 1;
    if (s.ExcludedExes.Count > 0 && FindModule(hwnd, s.ExcludedExes)) verdict = 0;
    if (verdict && s.ExcludedTitles.Count > 0 && FindTitle(hwnd, s.ExcludedTitles)) verdict = 0;
  }
  c.CachedVerdict = verdict;
  return static_cast<int>(verdict);
}

int FindModule(HWND hwnd, const StringList& list) {
  vighook::DesktopWindowInfo info;
  if (!vighook::QueryDesktopWindow(hwnd, &info)) info.exeName[0] = 0;  // name not known
  for (int i = 0; i < list.Count; ++i) {
    const char* entry = list.Entry(i);
    if (entry && strcasecmp(entry, info.exeName) == 0) return 1;
  }
  return 0;
}

int FindTitle(HWND hwnd, const StringList& list) {
  vighook::DesktopWindowInfo info;
  char text[kTitleChars + 1] = {};
  if (vighook::QueryDesktopWindow(hwnd, &info)) {
    const size_t n = strnlen(info.title, kTitleChars);
    std::memcpy(text, info.title, n);
    text[n] = 0;
    for (char* p = text; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
  for (int i = 0; i < list.Count; ++i) {
    const char* entry = list.Entry(i);
    if (entry && std::strstr(text, entry)) return 1;
  }
  return 0;
}

int CheckForVulgarity(Checker& checker, const char* word) {
  (void)checker;
  for (const char* vulgar : kVulgarWords) {
    if (strcasecmp(word, vulgar) == 0) {
      (void)WinPostMsg(HwndSoundServer.load(), UM_PLAYSOUND, kVulgarSound, 0);
      return 1;
    }
  }
  return 0;
}

int CheckForAbbreviation(Checker& checker, const char* word) {
  Checker& c = checker;
  const Settings& s = *c.setup.settings;
  if (!s.AbbreviationsOn || s.Abbreviations.Count <= 0) return 0;
  for (int i = 0; i < s.Abbreviations.Count; ++i) {
    const char* abbreviation = s.Abbreviations.Entry(i);
    if (!abbreviation || strcasecmp(word, abbreviation) != 0) continue;
    const char* expansion = s.ExpandsTo.Entry(i);
    if (!expansion) continue;  // no expansion: not expanded
    const size_t n = strnlen(word, kReportedWordSize - 1);
    std::memcpy(c.word.ReportedWord, word, n);
    c.word.ReportedWord[n] = 0;
    c.word.TrailCount.store(1);
    PlayWord(c, expansion);
    return 1;
  }
  return 0;
}

// ---- hooks and status line ---------------------------------------------------------------

ULONG InstallHooks(Checker& checker) {
  const Settings& s = *checker.setup.settings;
  vighook::SetHookCodePage(checker.setup.codePage);
  ApplyHotKeyChords(s);
  return LoadHookProc(checker.setup.habMain, checker.setup.hwndMain, checker.hwndObject.load(),
                      s.Record.fHotKeys);
}

void HandOverSettings(Checker& checker, const Settings& edited) {
  const HWND object = checker.hwndObject.load();
  if (object != 0 && !checker.threadEnded.load() &&
      platform::WinSendMsg(object, UM_SETTINGSCHANGED, platform::MPFROMP(&edited), 0) != 0) {
    return;
  }
  *checker.setup.settings = edited;  // no checking thread reads them
}

void ReleaseHooks(Checker& checker, ULONG releaseAll) {
  UnLoadHookProc(checker.setup.habMain, releaseAll, checker.setup.settings->Record.fHotKeys);
}

void Trace(const Checker& c, const char* line) {
  if (c.setup.trace) {
    c.setup.trace(line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

void SetStatusText(Checker& checker, const char* text) {
  HWND status = checker.setup.hwndStatus;
  if (!status) status = platform::WinWindowFromID(checker.setup.hwndMain, kStatusLineId);
  if (status) platform::WinSetWindowText(status, text);
}

}  // namespace orthovig
