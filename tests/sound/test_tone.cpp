// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of beep synthesis (length, pitch, soft edges, pauses, inaudible pitches) and of
// the beep output: one stream through the device, the steps the speaker call would refuse,
// and the bell when there is no device or the device fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "main/sound/tone.h"
#include "tests/sound/recordingbackend.h"

namespace orthovig {
namespace {

using sound_testing::AudioFaults;
using sound_testing::AudioRecorder;

// Pitch from the rising zero crossings of a stretch of samples.
double Pitch(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, ULONG rate) {
  // Counts rising zero crossings between from and to, and keeps the positions of the first and the
  // last one.
  std::size_t first = 0, last = 0, count = 0;
  // Starts at from + 1 so that s[i - 1] never reads before the stretch.
  for (std::size_t i = from + 1; i < to; ++i) {
    // A rising crossing is a negative sample followed by one at zero or above, so each full period
    // is counted once.
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  // One crossing or none spans no whole period, so the pitch is reported as 0.
  if (count < 2) return 0.0;
  // count - 1 periods lie between the first and the last crossing. For example, 5 crossings spread
  // over 400 samples at 44100 Hz give 4 * 44100 / 400 = 441 Hz.
  return static_cast<double>(count - 1) * rate / static_cast<double>(last - first);
}

// Largest absolute sample in [from, to). It is taken in int because std::abs of -32768 does not
// fit in int16_t.
int Peak(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak;
}

// Each case synthesizes one beep, checked for exact length, for silence at both ends, for no jump
// at the edges and for the level ceiling.
TEST(SynthesizeBeeps, BeepsHaveTheirLengthPitchAndSoftEdges) {
  const struct {
    ULONG freq;
    ULONG ms;
  } cases[] = {{1000, 80}, {2200, 80}, {440, 300}, {37, 200}, {12000, 10}, {1000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.freq << " Hz " << c.ms << " ms");
    const BeepStep step{c.freq, c.ms};
    const std::vector<std::int16_t> s = SynthesizeBeeps(std::span(&step, 1), kToneRate);
    // The expected count truncates. For example, at a rate of 22050 a 4 ms beep gives 88.2, which
    // becomes 88 samples.
    const std::size_t n = kToneRate * c.ms / 1000;
    ASSERT_EQ(s.size(), n);
    EXPECT_EQ(s.front(), 0) << "starts at silence";
    EXPECT_EQ(s.back(), 0) << "ends at silence";
    // No click: the first and last steps are far smaller than the tone's own largest step.
    const double maxStep = kToneLevel * 32767 * 2 * M_PI * c.freq / kToneRate;
    // The floor of 2 keeps low pitches testable: there the sine's largest step per sample is tiny,
    // and rounding alone could move a sample by one.
    EXPECT_LT(std::abs(s[1] - s[0]), std::max(2.0, maxStep / 10));
    EXPECT_LT(std::abs(s[n - 1] - s[n - 2]), std::max(2.0, maxStep / 10));
    // No sample may exceed the tone level, rounded to the 16-bit scale.
    EXPECT_LE(Peak(s, 0, n), std::lround(kToneLevel * 32767));
    // The 37 Hz and 4 ms cases skip the full-level and pitch checks, so for them only length,
    // silent ends and the ceiling are tested.
    if (c.ms >= 10 && c.freq >= 100) {
      EXPECT_GE(Peak(s, 0, n), kToneLevel * 32767 * 0.98);
      EXPECT_NEAR(Pitch(s, 0, n, kToneRate), c.freq, c.freq * 0.01);
    }
  }
}

TEST(SynthesizeBeeps, PausesAndInaudiblePitchesAreSilence) {
  // Samples 80 to 160 ms must be silent: the pause gives the first 50 ms and the 21000 Hz step the
  // next 30 ms. The total is 80 + 50 + 30 + 80 = 240 ms.
  const std::vector<BeepStep> steps{{1000, 80}, {0, 50}, {21000, 30}, {2200, 80}};
  const std::vector<std::int16_t> s = SynthesizeBeeps(steps, kToneRate);
  // Samples per millisecond, used to turn step times into sample offsets.
  const std::size_t ms = kToneRate / 1000;
  ASSERT_EQ(s.size(), 240 * ms);
  EXPECT_EQ(Peak(s, 80 * ms, 160 * ms), 0);
  EXPECT_NEAR(Pitch(s, 0, 80 * ms, kToneRate), 1000, 10);
  EXPECT_NEAR(Pitch(s, 160 * ms, 240 * ms, kToneRate), 2200, 22);
}

class BeepOutputTest : public ::testing::Test {
 protected:
  // Builds the output either on the recorder's factory or on an empty factory. The bell callback
  // only records each pitch and length and reports success.
  BeepOutput Output(bool withDevice) {
    return BeepOutput(withDevice ? recorder_->Factory() : AudioBackendFactory{},
                      [this](ULONG f, ULONG ms) {
                        bells_.push_back({f, ms});
                        return true;
                      });
  }
  std::shared_ptr<AudioRecorder> recorder_ = std::make_shared<AudioRecorder>();
  std::vector<BeepStep> bells_;
};

// The asked list mixes steps that must be dropped, namely 30 Hz, 40000 Hz and both zero-length
// steps, with a real pause that must be kept.
TEST_F(BeepOutputTest, ASequenceIsOneStreamWithoutTheStepsTheSpeakerWouldRefuse) {
  BeepOutput out = Output(true);
  const std::vector<BeepStep> asked{{1000, 80}, {30, 100}, {40000, 100}, {500, 0},
                                    {0, 50},    {0, 0},    {2200, 80}};
  out.Play(asked);
  const auto plays = recorder_->Plays(AudioUse::kTone);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].format, (PcmFormat{kToneRate, 1, 16}));
  const std::vector<BeepStep> kept{{1000, 80}, {0, 50}, {2200, 80}};
  // Comparing with a direct synthesis of the kept steps shows that the dropped steps add no
  // silence of their own to the stream.
  EXPECT_EQ(plays[0].Samples16(), SynthesizeBeeps(kept, kToneRate));
  EXPECT_TRUE(bells_.empty());
  // After Play the tone device stays loaded until Forget releases it.
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kTone), 1) << "the device is kept";
  out.Forget();
  EXPECT_EQ(recorder_->LoadedNow(AudioUse::kTone), 0);
}

TEST_F(BeepOutputTest, PausesAloneAndNothingAtAllUseNoDevice) {
  BeepOutput out = Output(true);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<BeepStep> pause{{0, 30}};
  out.Play(pause);
  out.Play(std::vector<BeepStep>{});
  // A pause alone opens no device but still takes its 30 ms before Play returns.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(recorder_->Opens(AudioUse::kTone), 0);
  EXPECT_TRUE(bells_.empty());
}

TEST_F(BeepOutputTest, WithoutAWorkingDeviceEachBeepRingsTheBellInTime) {
  const struct {
    const char* what;
    bool device;
    AudioFaults faults;
  } cases[] = {
      {"no library", true, {SoundError::kLibraryNotFound, false, false, false}},
      {"no device", true, {SoundError::kOk, true, false, false}},
      {"device refuses the stream", true, {SoundError::kOk, false, true, false}},
      {"device breaks off", true, {SoundError::kOk, false, false, true}},
      {"no backends at all", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // bells_ belongs to the fixture, so it is emptied before each case.
    bells_.clear();
    recorder_->SetFaults(AudioUse::kTone, c.faults);
    BeepOutput out = Output(c.device);
    const std::vector<BeepStep> steps{{1000, 40}, {0, 30}, {2200, 40}};
    const auto start = std::chrono::steady_clock::now();
    out.Play(steps);
    // The wait is 40 + 30 + 40 = 110 ms: the tones and the pause are waited for even though the
    // bell callback returns at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(110))
        << "the bell does not wait by itself: the steps' time is waited for";
    // Only the tones reach the bell; the pause does not.
    EXPECT_EQ(bells_, (std::vector<BeepStep>{{1000, 40}, {2200, 40}}));
  }
  // In no case did any audio go through the recorder.
  EXPECT_TRUE(recorder_->Plays().empty());
}

}  // namespace
}  // namespace orthovig
