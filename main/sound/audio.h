// SPDX-License-Identifier: GPL-3.0-or-later
// Audio output behind one small interface: the sound layer's error codes, the PCM format,
// AudioBackend, and the two system backends (PulseAudio simple API, ALSA), both loaded at
// run time so that the checker runs on machines without them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace orthovig {

using platform::ULONG;
using platform::USHORT;

// Errors of the sound layer (audio backends, WAV files, the sound server).
enum class SoundError {
  kOk = 0,
  kLibraryNotFound,  // the audio library could not be loaded
  kProcNotFound,     // a function is missing from the audio library
  kNoDevice,         // no sound server or playback device answers
  kOpenFailed,       // the device refused to open a stream of the format
  kNotOpen,          // Write or Drain without an open stream
  kWriteFailed,      // the device did not take the samples
  kDrainFailed,      // waiting for the end of playback failed
  kFileOpenFailed,   // a WAV file could not be opened
  kNotWav,           // the file is not a RIFF WAVE file with PCM samples we can play
  kNoMemory,         // the sound data does not fit in memory (or beyond kMaxWavBytes)
  kReadFailed,       // the sound data could not be read
  kCloseFailed,      // closing a WAV file reported an error
};

// Short English text of a code, for traces. Never null.
[[nodiscard]] const char* ToText(SoundError error);

// Interleaved PCM: 8-bit samples are unsigned, 16-bit samples signed little-endian.
struct PcmFormat {
  ULONG ulSamplesPerSec = 0;  // frames per second, 1000..192000
  USHORT usChannels = 0;      // 1 mono, 2 stereo
  USHORT usBitsPerSample = 0; // 8 or 16

  [[nodiscard]] ULONG BytesPerFrame() const { return usChannels * (usBitsPerSample / 8u); }
  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// What a backend instance will be used for: the WAV sounds, or the synthesized beeps.
enum class AudioUse { kWave, kTone };

// One way to reach a playback device. An instance is used by one thread at a time (the
// sound server's). The life of an instance:
//
//   Unloaded --Load--> Loaded --Open--> Open --Write*, Drain--> Open --Close--> Loaded
//   Loaded --Unload--> Unloaded          (Unload and the destructor close an open stream)
//
// A device is held only between Open and Close, for the length of one sound.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Name for traces ("PulseAudio", "ALSA", ...). Never null.
  [[nodiscard]] virtual const char* Name() const = 0;

  // Loads the library and takes its functions. kLibraryNotFound, kProcNotFound (the library
  // is released again). Loading a loaded backend succeeds at once.
  [[nodiscard]] virtual SoundError Load() = 0;
  // Closes an open stream and releases the library. Harmless when not loaded.
  virtual void Unload() = 0;
  [[nodiscard]] virtual bool IsLoaded() const = 0;

  // Whether a playback device answers now (a stream opened and closed at once for
  // PulseAudio; the default PCM opened without blocking for ALSA). kNoDevice when it does
  // not, kNotOpen when the backend is not loaded.
  [[nodiscard]] virtual SoundError QueryDeviceExists() = 0;

  // Opens a playback stream of the format (closing one left open). kOpenFailed, kNotOpen
  // when not loaded.
  [[nodiscard]] virtual SoundError Open(const PcmFormat& format) = 0;
  // Queues whole frames of samples; may block while the device's buffer is full.
  // kWriteFailed, kNotOpen.
  [[nodiscard]] virtual SoundError Write(const void* data, std::size_t bytes) = 0;
  // Waits until everything written has been played. kDrainFailed, kNotOpen.
  [[nodiscard]] virtual SoundError Drain() = 0;
  // Closes the stream, dropping what was not played. Harmless when none is open.
  virtual void Close() = 0;

  // The library's own text for the last failure (empty when it gave none).
  [[nodiscard]] virtual std::string ErrorText() const = 0;
};

using AudioBackendList = std::vector<std::unique_ptr<AudioBackend>>;
// Makes the backends to try, in order of preference, for one use. Called on the sound
// server's thread.
using AudioBackendFactory = std::function<AudioBackendList(AudioUse use)>;

// PulseAudio through "libpulse-simple.so.0" (the server from PULSE_SERVER, else the
// user's). ALSA through "libasound.so.2", PCM device "default".
[[nodiscard]] std::unique_ptr<AudioBackend> MakePulseSimpleBackend();
[[nodiscard]] std::unique_ptr<AudioBackend> MakeAlsaBackend();

// PulseAudio, then ALSA, for either use.
[[nodiscard]] AudioBackendList SystemAudioBackends(AudioUse use);

}  // namespace orthovig
