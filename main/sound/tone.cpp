// SPDX-License-Identifier: GPL-3.0-or-later
// Beep synthesis (sine with raised-cosine edges) and the beep output: one stream through
// the audio device, else a bell per beep with the steps' time waited for.
#include "main/sound/tone.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "platform/unixfd.h"

namespace orthovig {
namespace {

// Milliseconds to frames, rounded down; the product is taken in 64 bits so a long duration at a
// high rate cannot overflow, e.g. 120 ms at 48000 Hz gives 5760 frames.
std::size_t Frames(ULONG ms, ULONG rate) {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(ms) * rate / 1000);
}

void Sleep(ULONG ms) {
  if (ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The terminal bell, where the program has a terminal: standard error when it is one,
// else the controlling terminal. Output that goes to a file gets no bell character.
void TerminalBell() {
  if (::isatty(STDERR_FILENO) == 1) {
    (void)!::write(STDERR_FILENO, "\a", 1);
    return;
  }
  // O_NONBLOCK keeps a stalled terminal from holding the sound thread; without a controlling
  // terminal the open fails and no bell rings.
  platform::UniqueFd tty(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (tty.valid()) (void)!::write(tty.get(), "\a", 1);
}

}  // namespace

// Mono 16-bit samples for all steps in order; a step with frequency 0, at or above kAudibleFreq,
// or a zero rate becomes silence of its full length.
std::vector<std::int16_t> SynthesizeBeeps(std::span<const BeepStep> steps, ULONG rate) {
  std::size_t total = 0;
  for (const BeepStep& s : steps) total += Frames(s.ulDuration, rate);
  std::vector<std::int16_t> out;
  out.reserve(total);
  for (const BeepStep& s : steps) {
    const std::size_t n = Frames(s.ulDuration, rate);
    if (s.ulFreq == 0 || s.ulFreq >= kAudibleFreq || rate == 0) {
      out.insert(out.end(), n, 0);
      continue;
    }
    // The fade is capped at half the step so the rising and falling edges never overlap; with fade
    // 0 the edge test below is never true, so nothing is divided by zero.
    const std::size_t fade = std::min(Frames(kFadeMs, rate), n / 2);
    const double step = 2.0 * std::numbers::pi * s.ulFreq / rate;
    for (std::size_t i = 0; i < n; ++i) {
      double gain = 1.0;
      const std::size_t edge = std::min(i, n - 1 - i);  // frames to the nearer end
      // Raised cosine: gain 0 at the first and last frame, rising to nearly 1 where edge reaches
      // fade.
      if (edge < fade) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
      const double v = kToneLevel * gain * std::sin(step * static_cast<double>(i));
      out.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
    }
  }
  return out;
}

BeepOutput::BeepOutput(AudioBackendFactory factory, BellFunction bell)
    : factory_(std::move(factory)), bell_(std::move(bell)) {}

BeepOutput::~BeepOutput() = default;

// Clearing searched_ lets the next Play search the backends again.
void BeepOutput::Forget() {
  device_.reset();
  searched_ = false;
}

bool BeepOutput::FindDevice() {
  if (device_) return true;
  // The search runs once until Forget; a failed search is not repeated on every beep.
  if (searched_ || !factory_) return false;
  searched_ = true;
  for (auto& candidate : factory_(AudioUse::kTone)) {
    if (!candidate) continue;
    if (candidate->Load() == SoundError::kOk &&
        candidate->QueryDeviceExists() == SoundError::kOk) {
      device_ = std::move(candidate);
      return true;
    }
    candidate->Unload();
  }
  return false;
}

bool BeepOutput::RingBell(ULONG freq, ULONG durationMs) {
  // True only when the desktop bell reports success; the terminal bell counts as not sounded.
  if (bell_ && bell_(freq, durationMs)) return true;
  TerminalBell();
  return false;
}

bool BeepOutput::Play(std::span<const BeepStep> requested) {
  std::vector<BeepStep> steps;
  bool anyBeep = false;
  for (const BeepStep& s : requested) {
    if (s.ulDuration == 0) continue;
    // Zero-length steps and beeps outside the playable range are dropped; pauses (frequency 0) are
    // kept.
    if (s.ulFreq != 0 && (s.ulFreq < kMinBeepFreq || s.ulFreq > kMaxBeepFreq)) continue;
    steps.push_back(s);
    anyBeep = anyBeep || s.ulFreq != 0;
  }
  if (steps.empty()) return false;

  // A pattern of pauses alone skips the device and only waits below, returning false.
  if (anyBeep && FindDevice()) {
    const std::vector<std::int16_t> samples = SynthesizeBeeps(steps, kToneRate);
    SoundError e = device_->Open(PcmFormat{kToneRate, 1, 16});
    // Two bytes per mono 16-bit frame.
    if (e == SoundError::kOk) e = device_->Write(samples.data(), samples.size() * 2);
    if (e == SoundError::kOk) e = device_->Drain();
    // Closed on success and failure alike; the device is open only for one pattern.
    device_->Close();
    if (e == SoundError::kOk) return true;
  }
  bool rang = false;
  // Each step's time is waited for, so the bells keep the pattern's timing.
  for (const BeepStep& s : steps) {
    if (s.ulFreq != 0 && RingBell(s.ulFreq, s.ulDuration)) rang = true;
    Sleep(s.ulDuration);
  }
  return rang;
}

}  // namespace orthovig
