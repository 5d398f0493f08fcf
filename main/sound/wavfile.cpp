// SPDX-License-Identifier: GPL-3.0-or-later
// Reading WAV files: opening without waiting on pipes or devices, walking the RIFF chunks
// to the format and the sample data, reading the samples, and the texts of a file that
// does not open or is no playable WAV.
#include "main/sound/wavfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "main/sound/sound.h"

namespace orthovig {
namespace {

constexpr int kMaxChunks = 1024;  // chunks looked at before giving up on a header

// Multimedia I/O error names; code = 6501 + index.
constexpr const char* kMmioErrorNames[] = {
    "MMIOERR_UNBUFFERED",           "MMIOERR_CANNOTWRITE",
    "MMIOERR_CHUNKNOTFOUND",        "MMIOERR_INVALID_HANDLE",
    "MMIOERR_INVALID_PARAMETER",    "MMIOERR_INTERNAL_SYSTEM",
    "MMIOERR_NO_CORE",              "MMIOERR_INI_OPEN",
    "MMIOERR_INI_READ",             "MMIOERR_INVALID_BUFFER_LENGTH",
    "MMIOERR_NO_BUFFER_ALLOCATED",  "MMIOERR_NO_FLUSH_FOR_MEM_FILE",
    "MMIOERR_NO_FLUSH_NEEDED",      "MMIOERR_READ_ONLY_FILE",
    "MMIOERR_WRITE_ONLY_FILE",      "MMIOERR_INSTALL_PROC_FAILED",
    "MMIOERR_READ_FAILED",          "MMIOERR_WRITE_FAILED",
    "MMIOERR_SEEK_FAILED",          "MMIOERR_CANNOTEXPAND",
    "MMIOERR_FREE_FAILED",          "MMIOERR_EOF_SEEN",
    "MMIOERR_INVALID_ACCESS_FLAG",  "MMIOERR_INVALID_STRUCTURE",
    "MMIOERR_INVALID_SIZE",         "MMIOERR_INVALID_FILENAME",
    "MMIOERR_CF_DUPLICATE_SEEN",    "MMIOERR_CF_ENTRY_NO_CORE",
    "MMIOERR_CF_WO_UNSUPPORTED",    "MMIOERR_CF_ELEMENTS_OPEN",
    "MMIOERR_CF_NON_BND_FILE",      "MMIOERR_CF_ENTRY_NOT_FOUND",
    "MMIOERR_DELETE_FAILED",        "MMIOERR_OUTOFMEMORY",
    "MMIOERR_INVALID_DLLNAME",      "MMIOERR_INVALID_PROCEDURENAME",
    "MMIOERR_MATCH_NOT_FOUND",      "MMIOERR_SEEK_BEFORE_BEGINNING",
    "MMIOERR_INVALID_FILE",         "MMIOERR_QOSUNAVAILABLE",
    "MMIOERR_MEDIA_NOT_FOUND",      "MMIOERR_ERROR_IN_FRAME_DATA",
    "MMIOERR_INVALID_DIM_ALIGN",    "MMIOERR_CODEC_NOT_SUPPORTED",
    "MMIOERR_UNSUPPORTED_FUNCTION", "MMIOERR_CLIPBRD_ERROR",
    "MMIOERR_CLIPBRD_ACTIVE",       "MMIOERR_CLIPBRD_EMPTY",
    "MMIOERR_NEED_NEW_FILENAME",    "MMIOERR_INVALID_TRACK_OPERATION",
    "MMIOERR_INCOMPATIBLE_DATA",    "MMIOERR_ACCESS_DENIED",
    "MMIOERR_MISSING_FLAG",         "MMIOERR_INVALID_ITEM_FLAG",
};
constexpr ULONG kFirstMmioError = 6501;
constexpr ULONG kMmioErrorCount = sizeof kMmioErrorNames / sizeof kMmioErrorNames[0];
static_assert(kMmioErrorCount == 54);

constexpr std::uint16_t kFormatPcm = 0x0001;         // WAVE_FORMAT_PCM
constexpr std::uint16_t kFormatExtensible = 0xFFFE;  // WAVE_FORMAT_EXTENSIBLE
// Sub-format of an extensible header with PCM samples: 00000001-0000-0010-8000-00AA00389B71.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

ULONG OpenCodeFromErrno(int err) {
  switch (err) {
    case ENOENT: return kWavOpenFileNotFound;
    case ENOTDIR:
    case ELOOP: return kWavOpenPathNotFound;
    case EMFILE:
    case ENFILE: return kWavOpenTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kWavOpenAccessDenied;
    case EISDIR: return kWavOpenInvalidFile;
    case ENAMETOOLONG: return kWavOpenInvalidFilename;
    case ENOMEM: return kWavOpenOutOfMemory;
    default: return kWavOpenInternal;
  }
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads exactly size bytes at offset. 1 read, 0 the file ends first, -1 read error.
int ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) return 0;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return 1;
}

// Walks the chunks of the open file. Returns 0 and fills header, or a kWavRc... code.
SHORT ParseHeader(int fd, std::uint64_t fileSize, WavHeader& header) {
  std::uint8_t riff[12];
  const int r = ReadAt(fd, riff, sizeof riff, 0);
  if (r < 0) return kWavRcReadError;
  if (r == 0 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return kWavRcNotRiff;
  }
  // The RIFF size field is not trusted: writers that stream leave it wrong; the file's own
  // size bounds every chunk instead.
  bool haveFormat = false;
  bool haveData = false;
  std::uint8_t fmt[40] = {};
  std::uint32_t fmtSize = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t pos = 12;
  for (int chunk = 0; chunk < kMaxChunks && pos + 8 <= fileSize && !(haveFormat && haveData);
       ++chunk) {
    std::uint8_t head[8];
    if (ReadAt(fd, head, sizeof head, pos) < 0) return kWavRcReadError;
    const std::uint32_t size = Le32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
      if (size < 16) return kWavRcNoFormat;
      fmtSize = std::min<std::uint32_t>(size, sizeof fmt);
      const int got = ReadAt(fd, fmt, fmtSize, pos + 8);
      if (got < 0) return kWavRcReadError;
      if (got == 0) return kWavRcNoFormat;
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
      dataOffset = pos + 8;
      dataSize = std::min<std::uint64_t>(size, fileSize - dataOffset);
      haveData = true;
    }
    pos += 8ull + size + (size & 1u);
  }
  if (!haveFormat) return kWavRcNoFormat;

  const std::uint16_t tag = Le16(fmt);
  const bool pcm = tag == kFormatPcm ||
                   (tag == kFormatExtensible && fmtSize >= 40 && Le16(fmt + 16) >= 22 &&
                    std::memcmp(fmt + 24, kPcmSubFormat, sizeof kPcmSubFormat) == 0);
  if (!pcm) return kWavRcNotPcm;
  const std::uint16_t channels = Le16(fmt + 2);
  const std::uint32_t rate = Le32(fmt + 4);
  const std::uint16_t bits = Le16(fmt + 14);
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1000 ||
      rate > 192000) {
    return kWavRcUnsupported;
  }
  if (!haveData) return kWavRcNoData;
  const std::uint64_t frameBytes = channels * (bits / 8u);
  const std::uint64_t length = dataSize / frameBytes * frameBytes;
  if (length == 0) return kWavRcNoData;

  header.ulAudioLengthInBytes = static_cast<ULONG>(length);
  header.ulSamplesPerSec = rate;
  header.usBitsPerSample = bits;
  header.usChannels = channels;
  header.ulDataOffset = static_cast<ULONG>(dataOffset);
  return 0;
}

}  // namespace

LONG WavFile::Read(void* buffer, ULONG bytes) {
  if (!fd_.valid()) return -1;
  const ULONG want = std::min(bytes, header_.ulAudioLengthInBytes - position_);
  auto* p = static_cast<std::uint8_t*>(buffer);
  ULONG done = 0;
  while (done < want) {
    const ssize_t n = ::pread(fd_.get(), p + done, want - done,
                              static_cast<off_t>(header_.ulDataOffset) + position_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;  // the file shrank since its header was read
    done += static_cast<ULONG>(n);
  }
  position_ += done;
  return static_cast<LONG>(std::min<ULONG>(done, 0x7FFFFFFF));
}

int WavFile::Close() {
  errno = 0;
  return fd_.Reset() ? 0 : (errno != 0 ? errno : EIO);
}

SoundError OpenWav(const char* path, WavFile* file, ULONG* openCode, SHORT* headerRc) {
  if (openCode) *openCode = 0;
  if (headerRc) *headerRc = 0;
  auto failOpen = [&](ULONG code) {
    if (openCode) *openCode = code;
    return SoundError::kFileOpenFailed;
  };
  if (path == nullptr) return failOpen(kWavOpenInvalidFilename);
  platform::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return failOpen(OpenCodeFromErrno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failOpen(OpenCodeFromErrno(errno));
  if (!S_ISREG(st.st_mode)) return failOpen(kWavOpenInvalidFile);

  WavHeader header;
  const SHORT rc = ParseHeader(fd.get(), static_cast<std::uint64_t>(st.st_size), header);
  if (rc != 0) {
    if (headerRc) *headerRc = rc;
    return SoundError::kNotWav;
  }
  if (file != nullptr) {
    file->fd_ = std::move(fd);
    file->header_ = header;
    file->position_ = 0;
  }
  return SoundError::kOk;
}

const char* MmioErrorName(ULONG code) {
  if (code < kFirstMmioError || code >= kFirstMmioError + kMmioErrorCount) return nullptr;
  return kMmioErrorNames[code - kFirstMmioError];
}

std::string WavOpenErrorText(const char* fileName, ULONG code) {
  std::string text = "Error opening ";
  text += fileName != nullptr ? fileName : "";
  text += "\nError Code = ";
  text += std::to_string(code);
  if (const char* name = MmioErrorName(code)) {
    text += "\n ";
    text += name;
  }
  return text;
}

std::string WavHeaderErrorText(const char* fileName, SHORT rc) {
  std::string text = "Error obtaining header info from ";
  text += fileName != nullptr ? fileName : "";
  text += "\n May not be a vaild WAV file\n rc=";
  text += std::to_string(static_cast<int>(rc));
  return text;
}

SoundError GetWavHeader(const char* fileName, WavFile* file) {
  ULONG openCode = 0;
  SHORT headerRc = 0;
  const std::string path = ResolveSoundFile(fileName != nullptr ? fileName : "");
  const SoundError e =
      OpenWav(fileName != nullptr ? path.c_str() : nullptr, file, &openCode, &headerRc);
  if (e == SoundError::kFileOpenFailed) {
    ShowMessageBox(WavOpenErrorText(fileName, openCode).c_str());
  } else if (e == SoundError::kNotWav) {
    ShowMessageBox(WavHeaderErrorText(fileName, headerRc).c_str());
  }
  return e;
}

}  // namespace orthovig
