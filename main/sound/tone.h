// SPDX-License-Identifier: GPL-3.0-or-later
// Beeps: tones synthesized with soft edges and played through an audio backend, or, where
// no device answers, rung on the desktop's bell (a callback) or the terminal's bell. A
// sequence of beeps and pauses sounds as one stream, so its timing is exact.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "main/sound/audio.h"

namespace orthovig {

// One beep, or a pause when ulFreq is 0.
struct BeepStep {
  ULONG ulFreq = 0;      // Hz; 0 a pause
  ULONG ulDuration = 0;  // milliseconds
  friend bool operator==(const BeepStep&, const BeepStep&) = default;
};

inline constexpr ULONG kToneRate = 48000;   // frames per second of synthesized beeps
inline constexpr ULONG kMinBeepFreq = 37;   // beeps outside 37..32767 Hz are not sounded
inline constexpr ULONG kMaxBeepFreq = 32767;
inline constexpr ULONG kAudibleFreq = 20000;  // from here on a beep is synthesized as silence
inline constexpr ULONG kFadeMs = 5;           // length of the fade in and the fade out
inline constexpr double kToneLevel = 0.3;     // peak amplitude, of full scale

// The samples (16-bit mono at rate) of the steps one after another: each beep a sine that
// fades in and out over kFadeMs (at most half its length), so it starts and ends at zero
// with no click; each pause, and each beep at or above kAudibleFreq, silence.
// Any thread.
[[nodiscard]] std::vector<std::int16_t> SynthesizeBeeps(std::span<const BeepStep> steps,
                                                        ULONG rate = kToneRate);

// Rings a bell for a beep without waiting for it to end; true when it rang. The desktop
// (X11) bell is given this way by the program; without one, or when it answers false, the
// terminal bell rings.
using BellFunction = std::function<bool(ULONG freq, ULONG durationMs)>;

// Sounds beep sequences. The first Play looks for a device among the backends the factory
// makes for AudioUse::kTone (the first that loads and answers is kept); without one, each
// beep rings the bell and the time of each step is waited for. One thread: the sound
// server's.
class BeepOutput {
 public:
  BeepOutput(AudioBackendFactory factory, BellFunction bell);
  ~BeepOutput();
  BeepOutput(const BeepOutput&) = delete;
  BeepOutput& operator=(const BeepOutput&) = delete;

  // Sounds the steps and returns when they have sounded. A beep of 0 ms or outside
  // kMinBeepFreq..kMaxBeepFreq is left out (as the speaker call refuses it at once); a
  // pause of 0 ms is nothing. A stream the device refuses or breaks off is sounded again
  // on the bell. True when something sounded: the device, or the desktop bell answered;
  // false when there was nothing to sound or only the terminal bell was left to try.
  bool Play(std::span<const BeepStep> steps);

  // Lets the device go; the next Play looks for one again (after the settings change, or
  // when a sound server may have started meanwhile).
  void Forget();

 private:
  [[nodiscard]] bool FindDevice();
  [[nodiscard]] bool RingBell(ULONG freq, ULONG durationMs);  // true: the desktop bell rang

  AudioBackendFactory factory_;            // makes the candidates; may be empty (no device)
  BellFunction bell_;                      // desktop bell; may be empty
  std::unique_ptr<AudioBackend> device_;   // loaded backend that answered; null when none
  bool searched_ = false;                  // looked since the last Forget, found or not
};

}  // namespace orthovig
