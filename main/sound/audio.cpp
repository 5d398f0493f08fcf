// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of the sound layer's error codes, and the order in which the system backends are
// tried.
#include "main/sound/audio.h"

namespace orthovig {

// Each code maps to a fixed string literal, so the text never needs freeing and stays valid for
// the whole run.
const char* ToText(SoundError error) {
  switch (error) {
    case SoundError::kOk: return "no error";
    case SoundError::kLibraryNotFound: return "audio library not found";
    case SoundError::kProcNotFound: return "function missing from the audio library";
    case SoundError::kNoDevice: return "no playback device";
    case SoundError::kOpenFailed: return "the playback device did not open";
    case SoundError::kNotOpen: return "no open playback stream";
    case SoundError::kWriteFailed: return "the playback device did not take the sound";
    case SoundError::kDrainFailed: return "waiting for the end of the sound failed";
    case SoundError::kFileOpenFailed: return "the WAV file did not open";
    case SoundError::kNotWav: return "not a playable WAV file";
    case SoundError::kNoMemory: return "not enough memory for the sound";
    case SoundError::kReadFailed: return "the sound data could not be read";
    case SoundError::kCloseFailed: return "closing the WAV file failed";
  }
  // Reached only when the value matches no enumerator, such as an integer cast to SoundError, so
  // callers still get a non-null text.
  return "unknown sound error";
}

// The use is ignored: the WAV and tone paths get the same order, as fresh instances on each call,
// unloaded until their owner calls Load.
AudioBackendList SystemAudioBackends(AudioUse) {
  AudioBackendList list;
  // The list is in order of preference, so PulseAudio is tried first and ALSA comes after it.
  list.push_back(MakePulseSimpleBackend());
  list.push_back(MakeAlsaBackend());
  return list;
}

}  // namespace orthovig
