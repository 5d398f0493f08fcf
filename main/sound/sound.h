// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server: a thread of its own with the invisible "Sound Server" window that
// announces a misspelled or vulgar word by one of two WAV files held in memory, or by the
// beep pattern of the settings. Other threads only post to its window.
//
// States of the server (the thread's loop runs in Beep or WAV):
//
//   start --WM_CREATE, fUseMMPM clear or LoadMMPM fails--> Beep
//   start --WM_CREATE, fUseMMPM set and LoadMMPM succeeds--> WAV
//   Beep --UM_SETTINGSCHANGED, fUseMMPM set, LoadMMPM succeeds--> WAV
//   WAV  --UM_SETTINGSCHANGED, fUseMMPM clear, or the WAV files fail to reload--> Beep
//   Beep, WAV --UM_SOUNDQUIT--> Ended (WM_QUIT posted; the thread ends)
//
// In WAV state an audio library is loaded and both sounds are in memory; the playback
// device is opened only for the length of one sound.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/core/settings.h"
#include "main/sound/audio.h"
#include "main/sound/tone.h"
#include "main/sound/wavfile.h"
#include "platform/messages.h"

namespace orthovig {

using platform::HMQ;
using platform::MPARAM;
using platform::MRESULT;
using platform::WM_USER;

// Messages of the sound server.
inline constexpr ULONG UM_SOUNDREADY = WM_USER + 14;       // 0x100E, to the main window
inline constexpr ULONG UM_PLAYSOUND = WM_USER + 15;        // 0x100F, mp1 = sound number
inline constexpr ULONG UM_SOUNDQUIT = WM_USER + 16;        // 0x1010, ends the thread
inline constexpr ULONG UM_SETTINGSCHANGED = WM_USER + 17;  // 0x1011, settings may differ
inline constexpr ULONG UM_SOUNDSILENT = WM_USER + 101;     // 0x1065, to the main window: the
                                                           // vulgar-word sound (mp1) could
                                                           // not be made

// Sound numbers of UM_PLAYSOUND (low 16 bits of mp1), which are also the slot indexes.
inline constexpr USHORT kVulgarSound = 0;
inline constexpr USHORT kIncorrectSound = 1;

inline constexpr const char* kSoundServerClass = "Sound Server";
inline constexpr ULONG kSoundServerClassStyle = 0x34000001;
inline constexpr const char* kSoundErrorTitle = "Orthovigil Sound Error";

// usBeepType values.
inline constexpr USHORT kBeepCustom = 0;
inline constexpr USHORT kBeepWarning = 1;
inline constexpr USHORT kBeepNote = 2;

// The desktop's warning and note beeps (the system values of the two beep types).
inline constexpr ULONG SV_WARNINGFREQ = 880;      // Hz
inline constexpr ULONG SV_WARNINGDURATION = 120;  // ms
inline constexpr ULONG SV_NOTEFREQ = 1320;        // Hz
inline constexpr ULONG SV_NOTEDURATION = 80;      // ms

// What the sound server is given by the program. Set with SetSoundServerSetup before the
// sound thread starts and left alone while it runs; GetWavHeader reads soundFolder and
// showMessageBox from any thread.
struct SoundServerSetup {
  const Settings* settings = nullptr;  // the program's settings; required. Written by the
                                       // main thread, read by the sound thread after
                                       // UM_SETTINGSCHANGED (and at WM_CREATE)
  HWND hwndMain = 0;                   // the main window: gets UM_SOUNDREADY (0: none)
  std::string soundFolder;             // a relative WAV name is looked up here
                                       // (empty: the current folder)
  AudioBackendFactory backends;        // the audio backends to try; empty: the system's
                                       // (PulseAudio, then ALSA)
  BellFunction bell;                   // the desktop bell; empty: the terminal bell
  // Shows a message box (title kSoundErrorTitle, an OK button, no icon) and returns when
  // it has been shown or closed. Called on the sound thread, and on the thread of a
  // GetWavHeader call. Empty: the text goes to standard error.
  std::function<void(const char* title, const char* text)> showMessageBox;
  // Takes the server's diagnostic lines ("MMPM DLLs not found", ...). Empty: standard
  // output, one line each. Called on the sound thread.
  std::function<void(const char* line)> trace;
  // Called first and last on the sound thread (the program's fault handler is installed
  // and removed there). Either may be empty.
  std::function<void()> threadStart;
  std::function<void()> threadEnd;
};

// Replaces the setup. Main thread, while no sound thread runs.
void SetSoundServerSetup(SoundServerSetup setup);
// The current setup.
[[nodiscard]] const SoundServerSetup& CurrentSoundSetup();

// The server's window, for posting to; 0 while it does not exist. Set by the sound thread
// as the window is created (before UM_SOUNDREADY is posted) and reset when it is gone.
extern std::atomic<HWND> HwndSoundServer;

// The body of the sound thread (start it with no argument; arg is not used). Installs the
// setup's threadStart, makes its anchor block and queue (default size), registers the
// class "Sound Server" with SoundWndProc, creates the window (parent and owner HWND_OBJECT,
// empty title), runs WinGetMsg/WinDispatchMsg until WM_QUIT, then destroys the window,
// the queue and the anchor block, runs threadEnd and returns. Whoever ends the server
// posts UM_SOUNDQUIT to HwndSoundServer and waits for the thread.
void SoundThread(void* arg);

// The window procedure of "Sound Server": WM_CREATE, UM_PLAYSOUND, UM_SOUNDQUIT,
// UM_SETTINGSCHANGED; every message also goes to WinDefWindowProc, whose answer it returns.
// Sound thread only.
MRESULT SoundWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The beep pattern, in Hz and milliseconds.
struct BeepPattern {
  ULONG ulFreq1 = 0;
  ULONG ulDuration1 = 0;
  ULONG ulPause = 0;  // Custom only
  ULONG ulFreq2 = 0;  // Custom only
  ULONG ulDuration2 = 0;
};

// The pattern of the settings record: Warning (1) and Note (2) take the first beep from
// the system values and have no pause or second beep; any other type is Custom and takes
// the five custom fields. Any thread.
[[nodiscard]] BeepPattern SetBeepSound(const SettingsRecord& record);

// The steps a request sounds in Beep state: the first beep when its frequency and
// duration are both non-zero; then, for the Custom type only, the pause when non-zero and
// the second beep when its frequency and duration are both non-zero. Any thread.
[[nodiscard]] std::vector<BeepStep> BeepPatternSteps(const BeepPattern& pattern,
                                                     USHORT usBeepType);

// Shows text in the setup's message box (title "Orthovigil Sound Error"). Any thread.
void ShowMessageBox(const char* text);

// The path of a WAV name: a relative name is placed in the setup's soundFolder, when one is
// set; an absolute name (or any name without a sound folder) is kept. Any thread.
[[nodiscard]] std::string ResolveSoundFile(const std::string& fileName);

}  // namespace orthovig
