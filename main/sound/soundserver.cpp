// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server's thread, window procedure and state: loading the audio library and the
// two WAV files (LoadMMPM and its steps), playing a WAV with the beep as its fallback, the
// beep pattern, settings changes and the end of the thread.
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "main/sound/sound.h"

namespace orthovig {

using platform::FALSE;
using platform::HWND_OBJECT;
using platform::HWND_TOP;
using platform::QMSG;
using platform::TRUE;
using platform::WM_CREATE;
using platform::WM_QUIT;

std::atomic<HWND> HwndSoundServer{0};

namespace {

SoundServerSetup& SetupStore() {
  static SoundServerSetup setup;
  return setup;
}

// One WAV sound held in memory.
struct SoundSlot {
  std::string szFileName;                // WAV name as the settings give it
  std::unique_ptr<std::uint8_t[]> pData; // sample data; null when not loaded
  ULONG ulLength = 0;                    // bytes in pData (whole frames)
  PcmFormat format;                      // as the file's header says
};

// Everything the server keeps. Lives on the sound thread's stack; only that thread
// touches it.
struct SoundServer {
  explicit SoundServer(const SoundServerSetup& setup)
      : beeper(Factory(setup), setup.bell) {}

  static AudioBackendFactory Factory(const SoundServerSetup& setup) {
    return setup.backends ? setup.backends : AudioBackendFactory(SystemAudioBackends);
  }

  bool fMMPMActive = false;              // WAV state: audio loaded, both sounds in memory
  std::unique_ptr<AudioBackend> audio;   // the loaded audio library; null when none
  SoundSlot slots[2];                    // kVulgarSound, kIncorrectSound
  BeepPattern beep;                      // from the settings (SetBeepSound)
  USHORT beepType = 0;                   // the settings' usBeepType, taken with beep
  BeepOutput beeper;                     // sounds the beeps
};

SoundServer* g_server = nullptr;  // the running server; sound thread only

// An anchor block with its queue, ended with the scope.
class MessageSession {
 public:
  MessageSession() : hab_(platform::WinInitialize(0)) {
    if (hab_ != 0) hmq_ = platform::WinCreateMsgQueue(hab_, 0);
  }
  ~MessageSession() {
    if (hmq_ != 0) (void)platform::WinDestroyMsgQueue(hmq_);
    if (hab_ != 0) (void)platform::WinTerminate(hab_);
  }
  MessageSession(const MessageSession&) = delete;
  MessageSession& operator=(const MessageSession&) = delete;

  [[nodiscard]] HAB hab() const { return hab_; }
  [[nodiscard]] HMQ hmq() const { return hmq_; }

 private:
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

void Trace(const char* line) {
  const SoundServerSetup& setup = CurrentSoundSetup();
  if (setup.trace) {
    setup.trace(line);
    return;
  }
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

const Settings& CurrentSettings() { return *CurrentSoundSetup().settings; }

// A WAV name of the settings: the bytes of its 260-byte buffer up to the first zero.
std::string WavName(const char (&buffer)[kWavNameSize]) {
  return std::string(buffer, strnlen(buffer, kWavNameSize));
}

void PostSoundReady() {
  const HWND main = CurrentSoundSetup().hwndMain;
  if (main != 0) (void)platform::WinPostMsg(main, UM_SOUNDREADY, 0, 0);
}

bool QuerySoundDeviceExists(AudioBackend& audio) {
  return audio.QueryDeviceExists() == SoundError::kOk;
}

// Takes the current WAV names into the slots.
bool InitStrucs(SoundServer& s) {
  const Settings& settings = CurrentSettings();
  s.slots[kVulgarSound].szFileName = WavName(settings.VulgarWav);
  s.slots[kIncorrectSound].szFileName = WavName(settings.WrongWav);
  return true;
}

void FreeWavMemory(SoundServer& s) {
  for (SoundSlot& slot : s.slots) {
    slot.pData.reset();
    slot.ulLength = 0;
  }
}

// Reads both WAV files into their slots. A file that is no WAV has been reported by
// GetWavHeader; the other failures are reported here. False at the first failure (slots
// read so far keep their data: the caller frees them).
bool ReadWavesIntoMem(SoundServer& s) {
  for (SoundSlot& slot : s.slots) {
    const char* name = slot.szFileName.c_str();
    WavFile file;
    if (GetWavHeader(name, &file) != SoundError::kOk) return false;
    const WavHeader& header = file.Header();
    slot.format = header.Format();
    slot.ulLength = 0;
    slot.pData.reset();
    if (header.ulAudioLengthInBytes <= kMaxWavBytes) {
      slot.pData.reset(new (std::nothrow) std::uint8_t[header.ulAudioLengthInBytes]);
    }
    if (!slot.pData) {
      ShowMessageBox(
          (std::string("Sound server error - The memory cannot be allocated for ") + name)
              .c_str());
      return false;
    }
    const LONG got = file.Read(slot.pData.get(), header.ulAudioLengthInBytes);
    // A file that shrank since its header was read plays what is left of it.
    const ULONG frames = got > 0 ? static_cast<ULONG>(got) / slot.format.BytesPerFrame() : 0;
    if (frames == 0) {
      slot.pData.reset();
      ShowMessageBox(
          (std::string("Sound server - Error transferring wavefile into memory - ") + name)
              .c_str());
      return false;
    }
    slot.ulLength = frames * slot.format.BytesPerFrame();
    if (file.Close() != 0) {
      ShowMessageBox((std::string("Sound server - Error closing - ") + name).c_str());
      return false;
    }
  }
  return true;
}

// Opens the playback device for one sound of the format.
bool OpenSoundDevice(SoundServer& s, const PcmFormat& format) {
  return s.audio && s.audio->Open(format) == SoundError::kOk;
}

void CloseSoundDevice(SoundServer& s) {
  if (s.audio) s.audio->Close();
}

void ReleaseAudio(SoundServer& s) {
  FreeWavMemory(s);
  s.audio.reset();
  s.fMMPMActive = false;
}

// Loads the first audio backend whose library loads and whose device answers, then both
// WAV files, and proves that the device opens. The texts of the failing step go to the
// trace. On failure the server is in Beep state with nothing loaded.
bool LoadMMPM(SoundServer& s) {
  enum { kNoLibrary, kNoProc, kNoDevice } furthest = kNoLibrary;
  for (auto& candidate : SoundServer::Factory(CurrentSoundSetup())(AudioUse::kWave)) {
    if (!candidate) continue;
    const SoundError e = candidate->Load();
    if (e != SoundError::kOk) {
      if (e == SoundError::kProcNotFound && furthest < kNoProc) furthest = kNoProc;
      continue;
    }
    if (!QuerySoundDeviceExists(*candidate)) {
      furthest = kNoDevice;
      candidate->Unload();
      continue;
    }
    s.audio = std::move(candidate);
    break;
  }
  const char* failure = nullptr;
  if (!s.audio) {
    failure = furthest == kNoLibrary ? "MMPM DLLs not found"
              : furthest == kNoProc  ? "Failed to load an MMPM proc"
                                     : "No sound device found";
  } else if (!InitStrucs(s)) {
    failure = "Unable to init structures for MMPM";
  } else if (!ReadWavesIntoMem(s)) {
    failure = "Unable to read a wav file into memory";
  } else if (!OpenSoundDevice(s, s.slots[kIncorrectSound].format)) {
    failure = "Unable to open sound device";
  }
  if (failure != nullptr) {
    Trace(failure);
    ReleaseAudio(s);
    return false;
  }
  PostSoundReady();
  CloseSoundDevice(s);
  return true;
}

// Plays the WAV of a sound number. Whenever it is not played (a number of 2 or more, a
// device that does not open, a play that fails) the first beep of the pattern sounds
// instead, so a request is silent only when that beep is. True when something sounded.
bool PlayWave(SoundServer& s, USHORT number) {
  bool played = false;
  if (number < 2 && s.audio && s.slots[number].pData) {
    const SoundSlot& slot = s.slots[number];
    if (OpenSoundDevice(s, slot.format)) {
      SoundError e = s.audio->Write(slot.pData.get(), slot.ulLength);
      if (e == SoundError::kOk) e = s.audio->Drain();
      if (e == SoundError::kOk) {
        played = true;
      } else {
        std::string text = s.audio->ErrorText();
        if (text.empty()) text = ToText(e);
        ShowMessageBox((text + "\n from mci_play").c_str());
      }
    }
    CloseSoundDevice(s);
  }
  if (!played) {
    const BeepStep first{s.beep.ulFreq1, s.beep.ulDuration1};
    played = s.beeper.Play(std::span(&first, 1));
  }
  return played;
}

void OnCreate(SoundServer& s, HWND hwnd) {
  HwndSoundServer = hwnd;
  (void)platform::WinCancelShutdown(platform::WinQueryWindowULong(hwnd, platform::QWL_HMQ),
                                    TRUE);
  if (CurrentSettings().Record.fUseMMPM != 0) {
    s.fMMPMActive = true;
    (void)LoadMMPM(s);
  } else {
    s.fMMPMActive = false;
  }
  s.beep = SetBeepSound(CurrentSettings().Record);
  s.beepType = CurrentSettings().Record.usBeepType;
  PostSoundReady();
}

void OnPlaySound(SoundServer& s, USHORT number) {
  bool sounded = false;
  if (s.fMMPMActive) {
    sounded = PlayWave(s, number);
  } else {
    // The settings are read only when they are announced (UM_SETTINGSCHANGED), never
    // while the main window may be changing them.
    const std::vector<BeepStep> steps = BeepPatternSteps(s.beep, s.beepType);
    sounded = s.beeper.Play(steps);
  }
  // A vulgar word must not pass unnoticed: the main window shows it instead.
  const HWND main = CurrentSoundSetup().hwndMain;
  if (!sounded && number == kVulgarSound && main != 0) {
    (void)platform::WinPostMsg(main, UM_SOUNDSILENT, platform::MPFROMLONG(number), 0);
  }
}

void OnSettingsChanged(SoundServer& s) {
  const SettingsRecord& record = CurrentSettings().Record;
  s.beep = SetBeepSound(record);
  s.beepType = record.usBeepType;
  s.beeper.Forget();
  const bool wantWav = record.fUseMMPM != 0;
  if (wantWav && !s.fMMPMActive) {
    s.fMMPMActive = true;
    (void)LoadMMPM(s);
  } else if (!wantWav && s.fMMPMActive) {
    ReleaseAudio(s);
  } else if (wantWav && s.fMMPMActive) {
    // The names may have changed: read both files again.
    FreeWavMemory(s);
    (void)InitStrucs(s);
    if (!ReadWavesIntoMem(s)) {
      s.beep = SetBeepSound(record);
      ReleaseAudio(s);
    }
  }
}

void OnSoundQuit(SoundServer& s, HWND hwnd) {
  ReleaseAudio(s);
  s.beeper.Forget();
  (void)platform::WinPostMsg(hwnd, WM_QUIT, 0, 0);
}

}  // namespace

void SetSoundServerSetup(SoundServerSetup setup) { SetupStore() = std::move(setup); }

const SoundServerSetup& CurrentSoundSetup() { return SetupStore(); }

void ShowMessageBox(const char* text) {
  const SoundServerSetup& setup = CurrentSoundSetup();
  if (setup.showMessageBox) {
    setup.showMessageBox(kSoundErrorTitle, text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", kSoundErrorTitle, text);
}

std::string ResolveSoundFile(const std::string& fileName) {
  const std::string& folder = CurrentSoundSetup().soundFolder;
  if (fileName.empty() || fileName.front() == '/' || folder.empty()) return fileName;
  return folder.back() == '/' ? folder + fileName : folder + "/" + fileName;
}

BeepPattern SetBeepSound(const SettingsRecord& record) {
  switch (record.usBeepType) {
    case kBeepWarning: return BeepPattern{SV_WARNINGFREQ, SV_WARNINGDURATION, 0, 0, 0};
    case kBeepNote: return BeepPattern{SV_NOTEFREQ, SV_NOTEDURATION, 0, 0, 0};
    default:
      return BeepPattern{record.usBeep1Freq, record.usBeep1Duration, record.usBeepPause,
                         record.usBeep2Freq, record.usBeep2Duration};
  }
}

std::vector<BeepStep> BeepPatternSteps(const BeepPattern& p, USHORT usBeepType) {
  std::vector<BeepStep> steps;
  if (p.ulFreq1 != 0 && p.ulDuration1 != 0) steps.push_back({p.ulFreq1, p.ulDuration1});
  if (usBeepType == kBeepCustom) {
    if (p.ulPause != 0) steps.push_back({0, p.ulPause});
    if (p.ulFreq2 != 0 && p.ulDuration2 != 0) steps.push_back({p.ulFreq2, p.ulDuration2});
  }
  return steps;
}

MRESULT SoundWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (SoundServer* s = g_server) {
    switch (msg) {
      case WM_CREATE: OnCreate(*s, hwnd); break;
      case UM_PLAYSOUND: OnPlaySound(*s, platform::SHORT1FROMMP(mp1)); break;
      case UM_SOUNDQUIT: OnSoundQuit(*s, hwnd); break;
      case UM_SETTINGSCHANGED: OnSettingsChanged(*s); break;
      default: break;
    }
  }
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void SoundThread(void*) {
  const SoundServerSetup& setup = CurrentSoundSetup();
  if (setup.threadStart) setup.threadStart();
  [&] {
    if (setup.settings == nullptr) {
      Trace("Sound server: no settings given");
      return;
    }
    MessageSession session;
    if (session.hmq() == 0) {
      Trace("Sound server: no message queue");
      return;
    }
    if (!platform::WinRegisterClass(session.hab(), kSoundServerClass, SoundWndProc,
                                    kSoundServerClassStyle, 0)) {
      Trace("Sound server: window class not registered");
      return;
    }
    SoundServer server(setup);
    g_server = &server;
    const HWND hwnd = platform::WinCreateWindow(HWND_OBJECT, kSoundServerClass, "", 0, 0, 0,
                                                0, 0, HWND_OBJECT, HWND_TOP, 0, nullptr,
                                                nullptr);
    if (hwnd == 0) {
      Trace("Sound server: window not created");
    } else {
      QMSG qmsg{};
      while (platform::WinGetMsg(session.hab(), &qmsg, 0, 0, 0) != FALSE) {
        (void)platform::WinDispatchMsg(session.hab(), &qmsg);
      }
    }
    HwndSoundServer = 0;
    if (hwnd != 0) (void)platform::WinDestroyWindow(hwnd);
    g_server = nullptr;
  }();
  if (setup.threadEnd) setup.threadEnd();
}

}  // namespace orthovig
