// SPDX-License-Identifier: GPL-3.0-or-later
// The checking thread and its object window: the program-wide values the checker's threads
// share (one Checker per program), the private messages between the main window, the
// object window and the hooks, and the thread's entry points. Word replacement is in
// replace.h, the hot keys in hotkeys.h. No Qt and no X11: the desktop is reached through
// the hook library (hook/hook.h), the dictionary through a DictionaryEngine.
//
// States of the checking thread (Checker::thread, Checker::hwndObject):
//
//   NotStarted --StartCheckingThread--> Starting (GetWordsPath, InitDictionary, queue of
//   1000, object window, sound thread) --UM_CHECKERREADY--> Running (message loop)
//   --WM_QUIT to the object window--> Ending (sound thread ended, window destroyed,
//   CloseDictionary) --> Ended [WaitCheckingThread]
//   Starting --UM_DICTFAILED / UM_NOQUEUE / UM_NOOBJECTWINDOW--> Ended
//
// How the main window drives it:
//   1. fill a Checker (settings, dictionary, main window, callbacks), then
//      StartCheckingThread; on UM_CHECKERREADY call InstallHooks unless checking is paused;
//   2. ReleaseHooks / InstallHooks as the main window is activated and deactivated;
//   3. after the settings notebook: HandOverSettings with the edited copy, then post
//      UM_SETTINGSCHANGED to Checker::hwndObject (the verdict cache is cleared and the
//      hot-key chords grabbed again);
//   4. Replace: PlayWord (replace.h); hot keys: UM_HOTKEY -> CheckForHotkey (hotkeys.h);
//   5. at the end: ReleaseHooks(release-all), post WM_QUIT to hwndObject, WaitCheckingThread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "hook/hook.h"
#include "main/core/settings.h"
#include "main/core/wordassembler.h"
#include "main/sound/sound.h"  // UM_PLAYSOUND, UM_SOUNDQUIT, UM_SETTINGSCHANGED
#include "platform/codepage.h"
#include "platform/messages.h"

namespace orthovig {

using platform::HMQ;
using platform::MRESULT;
using platform::QMSG;
using platform::WM_USER;

// ---------------------------------------------------------------------------------------
// Messages (WM_USER + n). UM_MISSPELLED and UM_KEYPROCESSED are in wordassembler.h,
// UM_PLAYSOUND, UM_SOUNDQUIT and UM_SETTINGSCHANGED in main/sound/sound.h.
// ---------------------------------------------------------------------------------------
// To the main window from the checking thread:
inline constexpr ULONG UM_DICTFAILED = WM_USER + 3;       // mp1: InitDictionary's code, or 0
                                                          // when the file was not found
inline constexpr ULONG UM_CHECKERREADY = WM_USER + 4;     // object window ready: install hooks
inline constexpr ULONG UM_NOQUEUE = WM_USER + 5;          // the thread has no message queue
inline constexpr ULONG UM_NOOBJECTWINDOW = WM_USER + 12;  // the object window was not created
// From the hooks (hook/hook.h): UM_KEYSTROKE, UM_BUTTONCLICK, UM_ISHOTKEY, UM_PLAYBACKDONE
// to the object window; UM_HOTKEY to the main window.
inline constexpr ULONG UM_KEYSTROKE = vighook::UM_KEYSTROKE;        // 0x1006
inline constexpr ULONG UM_HOTKEY = vighook::UM_HOTKEY;              // 0x100A
inline constexpr ULONG UM_PLAYBACKDONE = vighook::UM_PLAYBACKDONE;  // 0x1015
inline constexpr ULONG UM_ISHOTKEY = vighook::UM_ISHOTKEY;          // 0x1018
inline constexpr ULONG UM_BUTTONCLICK = vighook::UM_BUTTONCLICK;    // 0x1019
// The main window's own messages that this library names:
inline constexpr ULONG UM_SWITCHBACK = WM_USER + 11;    // 0x100B mp1: window to focus
inline constexpr ULONG UM_STARTCHECKER = WM_USER + 18;  // 0x1012 start thread, keyboard table
// To the object window:
inline constexpr ULONG UM_STARTIDLETIMER = WM_USER + 13;  // from the main window
inline constexpr ULONG UM_PLAYBACK = WM_USER + 20;        // from PlayWord; mp1 record count

// ---------------------------------------------------------------------------------------
// Fixed values
// ---------------------------------------------------------------------------------------
inline constexpr const char* kObjectWindowClass = "OrthovigilObjectWindowClass";
inline constexpr ULONG kObjectWindowId = 1002;
inline constexpr ULONG kIdleTimerId = 100;
inline constexpr ULONG kCheckQueueSize = 1000;   // messages the checking thread's queue holds
inline constexpr ULONG kStatusLineId = 258;      // the main window's status line
inline constexpr ULONG kWordFieldId = 259;       // the main window's word field
inline constexpr int kDictionaryPathSize = 260;
inline constexpr int kUserWordsPathSize = 255;
inline constexpr const char* kDictionaryFile = "orthovig.dct";
inline constexpr const char* kUserWordsFile = "words.usr";
// Codes of InitDictionary that the checker takes as failure.
inline constexpr USHORT kDictOpenFailed1 = 1;
inline constexpr USHORT kDictOpenFailed2 = 2;
inline constexpr USHORT kDictOpenFailed98 = 98;
// Status-line texts.
inline constexpr const char* kClearedSuffix = " has been cleared";
inline constexpr const char* kPositionUnknownText =
    "Word not replaced: its position in the window is no longer known";

// ---------------------------------------------------------------------------------------
// The dictionary as the checker uses it. The program hands in the real engine (libwords);
// tests hand in one of their own.
// ---------------------------------------------------------------------------------------
class DictionaryEngine {
 public:
  virtual ~DictionaryEngine() = default;
  // Opens the dictionary and the user-word file; returns the engine's 16-bit code (1, 2
  // and 98 are failures for the checker). Checking thread.
  virtual USHORT InitDictionary(const char* dictionaryPath, const char* userWordsPath,
                                USHORT flag) = 0;
  // Closes what InitDictionary opened. Checking thread.
  virtual void CloseDictionary() = 0;
  // Non-zero when the dictionary knows word (zero-terminated, as typed). Checking thread.
  virtual int FindWord(const char* word) = 0;
};

// ---------------------------------------------------------------------------------------
// Word replacement's tables (built by replace.cpp)
// ---------------------------------------------------------------------------------------
inline constexpr int kKeyboardTableSize = 200;
inline constexpr ULONG kShiftFlag = 9;  // KeyboardEntry::shift: Shift must be held

struct KeyboardEntry {
  UCHAR character = 0;  // code-page byte the key types in this shift state
  USHORT scanCode = 0;  // scan code 1..99
  ULONG shift = 0;      // 0: no Shift; kShiftFlag: Shift held
};

struct KeyboardTable {
  KeyboardEntry entries[kKeyboardTableSize] = {};
  int last = -1;  // index of the last entry; -1 when empty
};

struct PlaybackQueue {
  QMSG records[vighook::kPlaybackQueueSize] = {};  // record 0 always all zero
  ULONG count = 0;                                 // records in use, record 0 included
};

// What the program gives the checker. Set before StartCheckingThread and left alone while
// the thread runs (except where noted). Every callback may be empty.
struct CheckerSetup {
  HAB habMain = 0;                  // the program's anchor block (for the hook calls)
  HWND hwndMain = 0;                // the main window: gets the thread's notifications
  HWND hwndStatus = 0;              // window whose text is the status line; 0: the child
                                    // kStatusLineId of hwndMain
  Settings* settings = nullptr;     // required; changed only through HandOverSettings
                                    // while the thread runs
  DictionaryEngine* dictionary = nullptr;  // required
  USHORT codePage = platform::CP_850;     // code page of the system's text (850 or 437)
  bool startSoundThread = true;     // the object window starts the sound server's thread
  // First and last on the checking thread (the program's fault handler goes in and out).
  std::function<void()> threadStart;
  std::function<void()> threadEnd;
  // A message box (OK button) on the desktop; returns when shown or closed. Called on the
  // thread of PlayWord (main or checking thread). Empty: the text goes to standard error.
  std::function<void(const char* title, const char* text)> showMessageBox;
  // Puts the main window at the bottom of the z-order before a replacement is typed.
  // Called on the thread of PlayWord, which may be the checking thread.
  std::function<void()> lowerMainWindow;
  // The idle-reset click (Hz, ms). Checking thread. Empty: no sound.
  std::function<void(ULONG freq, ULONG durationMs)> beep;
  // Diagnostic trace lines (no typed text ever goes here). Empty: standard output.
  std::function<void(const char* line)> trace;
  // Asks the desktop's accessibility layer whether the object with the keyboard focus in
  // the desktop window is a password text (true: words typed there are not checked). The
  // simulated desktop needs none (its entry fields carry ES_UNREADABLE); on X11
  // MakeAccessibilityPasswordProbe (accessibility.h) goes here. Asked at every word end,
  // before the window's cached verdict, so it must not block. Checking thread. Empty: none.
  std::function<bool(HWND hwnd)> passwordProbe;
  // Longest wait for the target to hold the focus before a playback (ms).
  ULONG focusWaitMs = 200;
};

// The program-wide values of the checker. One per program (tests make a fresh one each).
// Each field names the thread that writes it; nothing is locked, as the design has it: the
// order of posted messages orders the accesses, and values read across threads are atomic.
struct Checker {
  CheckerSetup setup;                    // see above
  WordState word;                        // checking thread (ProcessLetter); ReportedWord
                                         // and TrailCount also by PlayWord and the main
                                         // window's Match
  std::atomic<HWND> hwndObject{0};       // checking thread: the object window, 0 when none
  std::atomic<HWND> TargetWindow{0};     // PlayWord and CheckForHotkey: where to return
  std::atomic<ULONG> CheckingPaused{0};  // main thread: 1 while checking is off
  KeyboardTable keyboardTable;           // main thread, once at start (BuildKeyboardTable)
  PlaybackQueue playbackQueue;           // thread of PlayWord; read by the checking thread
                                         // after UM_PLAYBACK
  char DictionaryPath[kDictionaryPathSize] = {};  // checking thread (GetWordsPath)
  char UserWordsPath[kUserWordsPathSize] = {};    // checking thread (GetWordsPath)
  HWND CachedWindow = 0;                 // checking thread: last window CheckModule judged
  ULONG CachedVerdict = 0;               // checking thread: its verdict (1 check, 0 not)
  ULONG idleTimer = 0;                   // checking thread: idle timer running (its id), 0 not
  std::thread thread;                    // main thread: the checking thread
  std::thread soundThread;               // checking thread: the sound server's thread
  std::atomic<bool> threadEnded{false};  // checking thread: CheckSpelling has returned
  std::atomic<ULONG> playbacksDone{0};   // checking thread: UM_PLAYBACKDONE received (count)
};

// ---------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------

// Starts CheckSpelling on a new thread for checker, which must outlive it. Returns false
// when the thread could not be started (the caller shows "Could not start spell thread!").
// Main thread.
[[nodiscard]] bool StartCheckingThread(Checker& checker);

// Waits for the checking thread to end (after WM_QUIT was posted to its object window, or
// after it failed to start). Returns at once when it was never started. Main thread.
void WaitCheckingThread(Checker& checker);

// The body of the checking thread: GetWordsPath, InitDictionary, a queue of 1000 messages,
// the object window, UM_CHECKERREADY, the message loop until WM_QUIT, then UM_SOUNDQUIT
// and the sound thread's end, CloseDictionary. A failure posts UM_DICTFAILED (mp1 the
// code, 0 when no file), UM_NOQUEUE or UM_NOOBJECTWINDOW to the main window and ends.
void CheckSpelling(Checker* checker);

// Fills DictionaryPath and UserWordsPath from OV_DICT_PATH / OV_USER_PATH, or by searching
// the current folder and then the folders of DPATH. Returns 0, or 1 when the dictionary
// file is not found (or a path would not fit its buffer). Checking thread.
[[nodiscard]] int GetWordsPath(Checker& checker);

// GetWordsPath's search into buffers of the caller (the start-up opens the dictionary
// ahead of the checking thread with it). Returns as GetWordsPath. Any thread.
[[nodiscard]] int FindWordsPaths(char (&dictionaryPath)[kDictionaryPathSize],
                                 char (&userWordsPath)[kUserWordsPathSize]);

// The object window's procedure: WM_CREATE, WM_TIMER, UM_KEYSTROKE, UM_BUTTONCLICK,
// UM_STARTIDLETIMER, UM_SETTINGSCHANGED, UM_PLAYBACK, UM_PLAYBACKDONE, UM_ISHOTKEY.
// Checking thread (the thread that created the window).
MRESULT ObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// 1 when words typed in the window of QueryHwndSpell are to be checked, 0 when it is
// excluded (lists), a password field, or was typed in after the desktop was locked.
// Cached per window. Checking thread.
[[nodiscard]] int CheckModule(Checker& checker);

// 1 when the base name of the executable that owns the desktop window equals an entry of
// list (ignoring case). Any thread.
[[nodiscard]] int FindModule(HWND hwnd, const StringList& list);

// 1 when the lower-cased title of the desktop window contains an entry of list (an empty
// entry matches every window). Any thread.
[[nodiscard]] int FindTitle(HWND hwnd, const StringList& list);

// 1 when word is on the vulgar-word list (ignoring case), after asking the sound server
// for the vulgar-word sound. Checking thread.
[[nodiscard]] int CheckForVulgarity(Checker& checker, const char* word);

// 1 when word is an abbreviation and its expansion has been handed to PlayWord
// (ReportedWord := word, TrailCount := 1). Checking thread.
[[nodiscard]] int CheckForAbbreviation(Checker& checker, const char* word);

// 1 when the desktop window is a password field: the entry-field class "#6" with
// ES_UNREADABLE. (A password field inside a window, as the desktop's accessibility reports
// it, is CheckModule's question to setup.passwordProbe.) Any thread.
[[nodiscard]] int IsPasswordField(HWND hwnd);

// Installs the hooks for the main window: grabs the hot-key chords of HotKeyTable
// (SetHotKeyChords), then LoadHookProc(habMain, hwndMain, hwndObject, fHotKeys). Returns
// LoadHookProc's result (0: the caller shows "Unable to load hook"). Any thread but a
// hook's.
[[nodiscard]] ULONG InstallHooks(Checker& checker);

// Makes edited the settings (*setup.settings) without racing the checking thread, which
// reads them at every key: it takes the copy itself, between two messages, while the caller
// waits (UM_SETTINGSCHANGED with mp1 = &edited); with no thread running it is assigned
// here. Main thread (the only writer of the settings).
void HandOverSettings(Checker& checker, const Settings& edited);

// UnLoadHookProc(habMain, releaseAll, fHotKeys). Any thread but a hook's.
void ReleaseHooks(Checker& checker, ULONG releaseAll);

// Puts text (code-page bytes) into the main window's status line. Any thread.
void SetStatusText(Checker& checker, const char* text);

// Writes a /log line: to the setup's trace when there is one, else to standard output.
void Trace(const Checker& checker, const char* line);

}  // namespace orthovig
