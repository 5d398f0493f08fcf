// SPDX-License-Identifier: GPL-3.0-or-later
// A recording audio backend for the sound tests: every backend an AudioRecorder's factory
// makes writes what it would have played into the recorder, and fails where the test says.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main/sound/audio.h"

namespace orthovig::sound_testing {

// One sound as the device got it: the format it was opened with and every byte written
// before the drain.
struct RecordedPlay {
  AudioUse use = AudioUse::kWave;
  PcmFormat format;
  std::vector<std::uint8_t> bytes;

  // The bytes as 16-bit samples (for 16-bit formats).
  [[nodiscard]] std::vector<std::int16_t> Samples16() const;
};

// Failures the backends of one use produce; read at each call, so a test may change them
// while a server runs.
struct AudioFaults {
  SoundError load = SoundError::kOk;  // result of Load: kOk, kLibraryNotFound, kProcNotFound
  bool noDevice = false;              // QueryDeviceExists answers kNoDevice
  bool openFails = false;             // Open answers kOpenFailed
  bool writeFails = false;            // Write answers kWriteFailed
};

inline constexpr const char* kRecordedErrorText = "recording device failed";

// Shared by the backends it makes. Thread-safe.
class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  // Sets the failures of one use.
  void SetFaults(AudioUse use, AudioFaults faults);
  [[nodiscard]] AudioFaults Faults(AudioUse use) const;

  // A factory that makes one recording backend per call, for the use asked for.
  [[nodiscard]] AudioBackendFactory Factory();

  // The sounds played to the end (drained) so far, in order.
  [[nodiscard]] std::vector<RecordedPlay> Plays() const;
  [[nodiscard]] std::vector<RecordedPlay> Plays(AudioUse use) const;
  // Waits until at least n sounds have been played; false when limit passes first.
  [[nodiscard]] bool WaitForPlays(std::size_t n, std::chrono::milliseconds limit) const;

  // Backends of a use loaded now (Load succeeded, Unload or destruction not yet).
  [[nodiscard]] int LoadedNow(AudioUse use) const;
  // Streams opened in all (for the use).
  [[nodiscard]] int Opens(AudioUse use) const;

  // Called by the backends.
  void NoteLoad(AudioUse use, int delta);
  void NoteOpen(AudioUse use);
  void NotePlay(RecordedPlay play);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<AudioUse, AudioFaults> faults_;
  std::map<AudioUse, int> loaded_;
  std::map<AudioUse, int> opens_;
  std::vector<RecordedPlay> plays_;
};

}  // namespace orthovig::sound_testing
