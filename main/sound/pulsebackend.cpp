// SPDX-License-Identifier: GPL-3.0-or-later
// Audio backend for PulseAudio (and servers that speak its protocol) through the simple
// API of "libpulse-simple.so.0", loaded at run time. The few types and functions it needs
// are declared here, as the library's public interface defines them.
#include <cstdint>

#include "main/sound/audio.h"
#include "main/sound/sharedlibrary.h"

namespace orthovig {
namespace {

struct pa_simple;  // opaque connection with one stream

struct PaSampleFormat {   // the library's description of a stream's samples
  int format;             // pa_sample_format_t
  std::uint32_t rate;     // frames per second
  std::uint8_t channels;  // 1..32
};

struct PaBufferAttr {  // buffer sizes in bytes; (uint32_t)-1 asks for the server's default
  std::uint32_t maxlength;
  std::uint32_t tlength;
  std::uint32_t prebuf;
  std::uint32_t minreq;
  std::uint32_t fragsize;
};

constexpr int kPaStreamPlayback = 1;  // PA_STREAM_PLAYBACK
constexpr int kPaSampleU8 = 0;        // PA_SAMPLE_U8
constexpr int kPaSampleS16LE = 3;     // PA_SAMPLE_S16LE
constexpr std::uint32_t kPaDefault = static_cast<std::uint32_t>(-1);

using PaSimpleNew = pa_simple* (*)(const char* server, const char* name, int dir,
                                   const char* dev, const char* streamName,
                                   const PaSampleFormat* samples, const void* channelMap,
                                   const PaBufferAttr* attr, int* error);
using PaSimpleWrite = int (*)(pa_simple* s, const void* data, std::size_t bytes, int* error);
using PaSimpleDrain = int (*)(pa_simple* s, int* error);
using PaSimpleFree = void (*)(pa_simple* s);
using PaStrError = const char* (*)(int error);

class PulseSimpleBackend final : public AudioBackend {
 public:
  ~PulseSimpleBackend() override { Unload(); }

  const char* Name() const override { return "PulseAudio"; }

  SoundError Load() override {
    if (lib_.IsOpen()) return SoundError::kOk;
    if (!lib_.Open("libpulse-simple.so.0")) return SoundError::kLibraryNotFound;
    if (!lib_.Get("pa_simple_new", &new_) || !lib_.Get("pa_simple_write", &write_) ||
        !lib_.Get("pa_simple_drain", &drain_) || !lib_.Get("pa_simple_free", &free_) ||
        !lib_.Get("pa_strerror", &strerror_)) {
      lib_.Reset();
      return SoundError::kProcNotFound;
    }
    return SoundError::kOk;
  }

  void Unload() override {
    Close();
    lib_.Reset();
    new_ = nullptr;
    write_ = nullptr;
    drain_ = nullptr;
    free_ = nullptr;
    strerror_ = nullptr;
  }

  bool IsLoaded() const override { return lib_.IsOpen(); }

  SoundError QueryDeviceExists() override {
    if (!lib_.IsOpen()) return SoundError::kNotOpen;
    const SoundError e = Open(PcmFormat{48000, 1, 16});
    Close();
    return e == SoundError::kOk ? SoundError::kOk : SoundError::kNoDevice;
  }

  SoundError Open(const PcmFormat& format) override {
    Close();
    if (!lib_.IsOpen()) return SoundError::kNotOpen;
    if ((format.usBitsPerSample != 8 && format.usBitsPerSample != 16) ||
        format.usChannels == 0 || format.usChannels > 2 || format.ulSamplesPerSec == 0) {
      return SoundError::kOpenFailed;
    }
    PaSampleFormat samples{format.usBitsPerSample == 8 ? kPaSampleU8 : kPaSampleS16LE,
                      format.ulSamplesPerSec, static_cast<std::uint8_t>(format.usChannels)};
    // A short target length keeps the time from request to sound small; the server
    // chooses the rest.
    PaBufferAttr attr{kPaDefault, format.BytesPerFrame() * (format.ulSamplesPerSec / 10),
                      kPaDefault, kPaDefault, kPaDefault};
    int error = 0;
    stream_ = new_(nullptr, "Orthovigil", kPaStreamPlayback, nullptr, "Orthovigil sound",
                   &samples, nullptr, &attr, &error);
    if (stream_ == nullptr) {
      lastError_ = error;
      return SoundError::kOpenFailed;
    }
    return SoundError::kOk;
  }

  SoundError Write(const void* data, std::size_t bytes) override {
    if (stream_ == nullptr) return SoundError::kNotOpen;
    int error = 0;
    if (bytes != 0 && write_(stream_, data, bytes, &error) < 0) {
      lastError_ = error;
      return SoundError::kWriteFailed;
    }
    return SoundError::kOk;
  }

  SoundError Drain() override {
    if (stream_ == nullptr) return SoundError::kNotOpen;
    int error = 0;
    if (drain_(stream_, &error) < 0) {
      lastError_ = error;
      return SoundError::kDrainFailed;
    }
    return SoundError::kOk;
  }

  void Close() override {
    if (stream_ != nullptr) {
      free_(stream_);
      stream_ = nullptr;
    }
  }

  std::string ErrorText() const override {
    if (lastError_ == 0 || strerror_ == nullptr) return {};
    const char* text = strerror_(lastError_);
    return text != nullptr ? text : "";
  }

 private:
  SharedLibrary lib_;             // libpulse-simple; empty when not loaded
  PaSimpleNew new_ = nullptr;     // functions of lib_; valid while it is loaded
  PaSimpleWrite write_ = nullptr;
  PaSimpleDrain drain_ = nullptr;
  PaSimpleFree free_ = nullptr;
  PaStrError strerror_ = nullptr;
  pa_simple* stream_ = nullptr;   // the open playback stream; null when closed
  int lastError_ = 0;             // library error code of the last failure; 0 none
};

}  // namespace

std::unique_ptr<AudioBackend> MakePulseSimpleBackend() {
  return std::make_unique<PulseSimpleBackend>();
}

}  // namespace orthovig
