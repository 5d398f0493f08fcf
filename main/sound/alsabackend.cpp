// SPDX-License-Identifier: GPL-3.0-or-later
// Audio backend for ALSA through "libasound.so.2", loaded at run time, playing on the PCM
// device "default". The few types and functions it needs are declared here, as the
// library's public interface defines them.
#include <cstdint>

#include "main/sound/audio.h"
#include "main/sound/sharedlibrary.h"

namespace orthovig {
namespace {

struct snd_pcm_t;  // opaque PCM handle

constexpr int kSndPcmStreamPlayback = 0;        // SND_PCM_STREAM_PLAYBACK
constexpr int kSndPcmNonblock = 1;              // SND_PCM_NONBLOCK
constexpr int kSndPcmFormatU8 = 1;              // SND_PCM_FORMAT_U8
constexpr int kSndPcmFormatS16LE = 2;           // SND_PCM_FORMAT_S16_LE
constexpr int kSndPcmAccessRwInterleaved = 3;   // SND_PCM_ACCESS_RW_INTERLEAVED
constexpr unsigned kLatencyUs = 100000;         // device buffer: a tenth of a second

using SndPcmOpen = int (*)(snd_pcm_t** pcm, const char* name, int stream, int mode);
using SndPcmNonblock = int (*)(snd_pcm_t* pcm, int nonblock);
using SndPcmSetParams = int (*)(snd_pcm_t* pcm, int format, int access, unsigned channels,
                                unsigned rate, int softResample, unsigned latencyUs);
using SndPcmWritei = long (*)(snd_pcm_t* pcm, const void* buffer, unsigned long frames);
using SndPcmRecover = int (*)(snd_pcm_t* pcm, int err, int silent);
using SndPcmDrain = int (*)(snd_pcm_t* pcm);
using SndPcmClose = int (*)(snd_pcm_t* pcm);
using SndStrError = const char* (*)(int err);
using SndErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                 const char* fmt, ...);
using SndLibErrorSetHandler = int (*)(SndErrorHandler handler);

// The library reports configuration trouble on standard error by default; the checker
// reports failures itself.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaBackend final : public AudioBackend {
 public:
  ~AlsaBackend() override { Unload(); }

  const char* Name() const override { return "ALSA"; }

  SoundError Load() override {
    if (lib_.IsOpen()) return SoundError::kOk;
    if (!lib_.Open("libasound.so.2")) return SoundError::kLibraryNotFound;
    if (!lib_.Get("snd_pcm_open", &open_) || !lib_.Get("snd_pcm_nonblock", &nonblock_) ||
        !lib_.Get("snd_pcm_set_params", &setParams_) ||
        !lib_.Get("snd_pcm_writei", &writei_) || !lib_.Get("snd_pcm_recover", &recover_) ||
        !lib_.Get("snd_pcm_drain", &drain_) || !lib_.Get("snd_pcm_close", &close_) ||
        !lib_.Get("snd_strerror", &strerror_)) {
      Unload();
      return SoundError::kProcNotFound;
    }
    SndLibErrorSetHandler setHandler = nullptr;
    if (lib_.Get("snd_lib_error_set_handler", &setHandler)) (void)setHandler(QuietAlsaErrors);
    return SoundError::kOk;
  }

  void Unload() override {
    Close();
    lib_.Reset();
    open_ = nullptr;
    nonblock_ = nullptr;
    setParams_ = nullptr;
    writei_ = nullptr;
    recover_ = nullptr;
    drain_ = nullptr;
    close_ = nullptr;
    strerror_ = nullptr;
  }

  bool IsLoaded() const override { return lib_.IsOpen(); }

  SoundError QueryDeviceExists() override {
    if (!lib_.IsOpen()) return SoundError::kNotOpen;
    snd_pcm_t* pcm = nullptr;
    const int rc = open_(&pcm, "default", kSndPcmStreamPlayback, kSndPcmNonblock);
    if (rc < 0) {
      lastError_ = rc;
      return SoundError::kNoDevice;
    }
    close_(pcm);
    return SoundError::kOk;
  }

  SoundError Open(const PcmFormat& format) override {
    Close();
    if (!lib_.IsOpen()) return SoundError::kNotOpen;
    if ((format.usBitsPerSample != 8 && format.usBitsPerSample != 16) ||
        format.usChannels == 0 || format.usChannels > 2 || format.ulSamplesPerSec == 0) {
      return SoundError::kOpenFailed;
    }
    // Opened without blocking, so that a device held by another program fails at once
    // instead of holding up the sound thread; writes then block as usual.
    int rc = open_(&pcm_, "default", kSndPcmStreamPlayback, kSndPcmNonblock);
    if (rc >= 0) rc = nonblock_(pcm_, 0);
    if (rc >= 0) {
      rc = setParams_(pcm_, format.usBitsPerSample == 8 ? kSndPcmFormatU8 : kSndPcmFormatS16LE,
                      kSndPcmAccessRwInterleaved, format.usChannels, format.ulSamplesPerSec,
                      1, kLatencyUs);
    }
    if (rc < 0) {
      lastError_ = rc;
      Close();
      return SoundError::kOpenFailed;
    }
    frameBytes_ = format.BytesPerFrame();
    return SoundError::kOk;
  }

  SoundError Write(const void* data, std::size_t bytes) override {
    if (pcm_ == nullptr) return SoundError::kNotOpen;
    const auto* p = static_cast<const std::uint8_t*>(data);
    unsigned long frames = bytes / frameBytes_;
    int recoveries = 0;
    while (frames > 0) {
      const long n = writei_(pcm_, p, frames);
      if (n < 0) {
        // An underrun (or a suspend) is recovered a few times; anything else ends the play.
        if (++recoveries > 3 || recover_(pcm_, static_cast<int>(n), 1) < 0) {
          lastError_ = static_cast<int>(n);
          return SoundError::kWriteFailed;
        }
        continue;
      }
      p += static_cast<std::size_t>(n) * frameBytes_;
      frames -= static_cast<unsigned long>(n);
    }
    return SoundError::kOk;
  }

  SoundError Drain() override {
    if (pcm_ == nullptr) return SoundError::kNotOpen;
    const int rc = drain_(pcm_);
    if (rc < 0) {
      lastError_ = rc;
      return SoundError::kDrainFailed;
    }
    return SoundError::kOk;
  }

  void Close() override {
    if (pcm_ != nullptr) {
      close_(pcm_);
      pcm_ = nullptr;
    }
  }

  std::string ErrorText() const override {
    if (lastError_ == 0 || strerror_ == nullptr) return {};
    const char* text = strerror_(lastError_);
    return text != nullptr ? text : "";
  }

 private:
  SharedLibrary lib_;               // libasound; empty when not loaded
  SndPcmOpen open_ = nullptr;       // functions of lib_; valid while it is loaded
  SndPcmNonblock nonblock_ = nullptr;
  SndPcmSetParams setParams_ = nullptr;
  SndPcmWritei writei_ = nullptr;
  SndPcmRecover recover_ = nullptr;
  SndPcmDrain drain_ = nullptr;
  SndPcmClose close_ = nullptr;
  SndStrError strerror_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;        // the open playback PCM; null when closed
  ULONG frameBytes_ = 1;            // bytes per frame of the open stream
  int lastError_ = 0;               // negative library code of the last failure; 0 none
};

}  // namespace

std::unique_ptr<AudioBackend> MakeAlsaBackend() { return std::make_unique<AlsaBackend>(); }

}  // namespace orthovig
