// SPDX-License-Identifier: GPL-3.0-or-later
// The recording audio backend and its recorder.
#include "tests/sound/recordingbackend.h"

#include <cstring>

namespace orthovig::sound_testing {
namespace {

// Stands in for a device: each call reads the recorder's faults for its use at that moment, so
// faults changed mid-run affect the next call, and each drain hands what was written to the
// recorder as one RecordedPlay.
class RecordingBackend final : public AudioBackend {
 public:
  RecordingBackend(std::shared_ptr<AudioRecorder> recorder, AudioUse use)
      : recorder_(std::move(recorder)), use_(use) {}
  ~RecordingBackend() override { Unload(); }

  const char* Name() const override { return "recording"; }

  SoundError Load() override {
    // A second Load on a loaded backend answers kOk without counting again, so each backend counts
    // at most once in LoadedNow.
    if (loaded_) return SoundError::kOk;
    const SoundError e = recorder_->Faults(use_).load;
    if (e != SoundError::kOk) return e;
    loaded_ = true;
    recorder_->NoteLoad(use_, +1);
    return SoundError::kOk;
  }

  void Unload() override {
    Close();
    // Counts down only if Load had counted up, so a second Unload, or one on a backend never
    // loaded, leaves the count as it was.
    if (loaded_) recorder_->NoteLoad(use_, -1);
    loaded_ = false;
  }

  bool IsLoaded() const override { return loaded_; }

  SoundError QueryDeviceExists() override {
    if (!loaded_) return SoundError::kNotOpen;
    return recorder_->Faults(use_).noDevice ? SoundError::kNoDevice : SoundError::kOk;
  }

  SoundError Open(const PcmFormat& format) override {
    // Reopening drops an open stream; bytes written to it since its last drain are never recorded.
    Close();
    if (!loaded_) return SoundError::kNotOpen;
    if (recorder_->Faults(use_).openFails) {
      // failed_ is never cleared, so ErrorText keeps its text even after later calls succeed.
      failed_ = true;
      return SoundError::kOpenFailed;
    }
    recorder_->NoteOpen(use_);
    open_ = true;
    current_ = RecordedPlay{use_, format, {}};
    return SoundError::kOk;
  }

  SoundError Write(const void* data, std::size_t bytes) override {
    if (!open_) return SoundError::kNotOpen;
    if (recorder_->Faults(use_).writeFails) {
      failed_ = true;
      return SoundError::kWriteFailed;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    current_.bytes.insert(current_.bytes.end(), p, p + bytes);
    return SoundError::kOk;
  }

  SoundError Drain() override {
    if (!open_) return SoundError::kNotOpen;
    const PcmFormat format = current_.format;
    // Each drain records one play and starts an empty one in the same format: two drains on one
    // open stream give two plays.
    recorder_->NotePlay(std::move(current_));
    current_ = RecordedPlay{use_, format, {}};
    return SoundError::kOk;
  }

  void Close() override { open_ = false; }

  std::string ErrorText() const override { return failed_ ? kRecordedErrorText : ""; }

 private:
  std::shared_ptr<AudioRecorder> recorder_;
  AudioUse use_;
  bool loaded_ = false;
  bool open_ = false;
  bool failed_ = false;   // a failure was produced: ErrorText has a text
  RecordedPlay current_;  // what the open stream got so far
};

}  // namespace

std::vector<std::int16_t> RecordedPlay::Samples16() const {
  // The byte count is halved rounding down, so an odd last byte is dropped: 5 bytes give 2
  // samples, in host byte order.
  std::vector<std::int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

void AudioRecorder::SetFaults(AudioUse use, AudioFaults faults) {
  std::lock_guard lock(mutex_);
  faults_[use] = faults;
}

AudioFaults AudioRecorder::Faults(AudioUse use) const {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(use);
  // A use whose faults were never set gets default AudioFaults: kOk and no failures.
  return it == faults_.end() ? AudioFaults{} : it->second;
}

AudioBackendFactory AudioRecorder::Factory() {
  // Each backend holds a shared_ptr to the recorder, so the recorder lives as long as any backend;
  // shared_from_this requires the recorder itself to be owned by a shared_ptr.
  std::shared_ptr<AudioRecorder> self = shared_from_this();
  return [self](AudioUse use) {
    AudioBackendList list;
    list.push_back(std::make_unique<RecordingBackend>(self, use));
    return list;
  };
}

std::vector<RecordedPlay> AudioRecorder::Plays() const {
  std::lock_guard lock(mutex_);
  return plays_;
}

std::vector<RecordedPlay> AudioRecorder::Plays(AudioUse use) const {
  std::vector<RecordedPlay> out;
  // Filters the copy Plays() returns, so the lock is not held meanwhile and moving out of it
  // leaves the recorder's plays intact.
  for (RecordedPlay& p : Plays()) {
    if (p.use == use) out.push_back(std::move(p));
  }
  return out;
}

bool AudioRecorder::WaitForPlays(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked under the lock before any wait, so plays already recorded return true
  // at once; NotePlay wakes the wait.
  return changed_.wait_for(lock, limit, [&] { return plays_.size() >= n; });
}

int AudioRecorder::LoadedNow(AudioUse use) const {
  std::lock_guard lock(mutex_);
  auto it = loaded_.find(use);
  return it == loaded_.end() ? 0 : it->second;
}

int AudioRecorder::Opens(AudioUse use) const {
  std::lock_guard lock(mutex_);
  auto it = opens_.find(use);
  return it == opens_.end() ? 0 : it->second;
}

void AudioRecorder::NoteLoad(AudioUse use, int delta) {
  std::lock_guard lock(mutex_);
  loaded_[use] += delta;
}

void AudioRecorder::NoteOpen(AudioUse use) {
  std::lock_guard lock(mutex_);
  ++opens_[use];
}

void AudioRecorder::NotePlay(RecordedPlay play) {
  {
    std::lock_guard lock(mutex_);
    plays_.push_back(std::move(play));
  }
  changed_.notify_all();
}

}  // namespace orthovig::sound_testing
