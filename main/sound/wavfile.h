// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files read by our own code: the RIFF WAVE container with PCM samples (8-bit unsigned
// or 16-bit signed, mono or stereo), the open file positioned on its sample data, and
// GetWavHeader with the texts a user sees for a file that cannot be opened or is no WAV.
#pragma once

#include <string>

#include "main/sound/audio.h"
#include "platform/types.h"
#include "platform/unixfd.h"

namespace orthovig {

using platform::LONG;
using platform::SHORT;

// Largest sound kept in memory: 32 MiB (three minutes of CD-quality stereo).
inline constexpr ULONG kMaxWavBytes = 32u << 20;

// What the header of a WAV file says, checked against the file.
struct WavHeader {
  ULONG ulAudioLengthInBytes = 0;  // bytes of sample data: whole frames, no more than the
                                   // file holds after ulDataOffset (never 0 in a good file)
  ULONG ulSamplesPerSec = 0;       // frames per second, 1000..192000
  USHORT usBitsPerSample = 0;      // 8 or 16
  USHORT usChannels = 0;           // 1 or 2
  ULONG ulDataOffset = 0;          // file offset of the first sample byte

  [[nodiscard]] PcmFormat Format() const {
    return PcmFormat{ulSamplesPerSec, usChannels, usBitsPerSample};
  }
};

// Codes of a header that is not a playable WAV ("rc=" of the message; 0 is success).
inline constexpr SHORT kWavRcNotRiff = -1;      // no "RIFF" ... "WAVE" at the start
inline constexpr SHORT kWavRcNoFormat = -2;     // no complete "fmt " chunk
inline constexpr SHORT kWavRcNotPcm = -3;       // compressed or other non-PCM samples
inline constexpr SHORT kWavRcUnsupported = -4;  // channels, sample size or rate not playable
inline constexpr SHORT kWavRcNoData = -5;       // no "data" chunk, or not one whole frame
inline constexpr SHORT kWavRcReadError = -6;    // the header could not be read

// Codes of a file that does not open ("Error Code = " of the message): the control
// program's numbers for a missing file or folder, and the multimedia I/O numbers
// (6501..6554, shown with their names) for the rest.
inline constexpr ULONG kWavOpenFileNotFound = 2;        // no such file
inline constexpr ULONG kWavOpenPathNotFound = 3;        // a folder of the path is missing
inline constexpr ULONG kWavOpenTooManyFiles = 4;        // no descriptor left
inline constexpr ULONG kWavOpenInternal = 6506;         // MMIOERR_INTERNAL_SYSTEM
inline constexpr ULONG kWavOpenInvalidFilename = 6526;  // MMIOERR_INVALID_FILENAME
inline constexpr ULONG kWavOpenOutOfMemory = 6534;      // MMIOERR_OUTOFMEMORY
inline constexpr ULONG kWavOpenInvalidFile = 6539;      // MMIOERR_INVALID_FILE: a folder,
                                                        // device or pipe
inline constexpr ULONG kWavOpenAccessDenied = 6552;     // MMIOERR_ACCESS_DENIED

// An open WAV file whose reading position is on its sample data. Move-only; the file is
// closed when the object dies. One thread at a time.
class WavFile {
 public:
  WavFile() = default;
  WavFile(WavFile&&) noexcept = default;
  WavFile& operator=(WavFile&&) noexcept = default;

  [[nodiscard]] bool IsOpen() const { return fd_.valid(); }
  [[nodiscard]] const WavHeader& Header() const { return header_; }

  // Reads up to bytes of sample data from the current position into buffer. Returns the
  // number of bytes read (fewer, or 0, at the end of the data), or -1 on a read error or
  // when the file is not open.
  [[nodiscard]] LONG Read(void* buffer, ULONG bytes);

  // Closes the file. Returns 0, or the system's error number when closing failed (the
  // file is closed either way).
  [[nodiscard]] int Close();

 private:
  friend SoundError OpenWav(const char*, WavFile*, ULONG*, SHORT*);
  platform::UniqueFd fd_;  // the open file; invalid when closed
  WavHeader header_;       // checked header of the open file
  ULONG position_ = 0;     // bytes of sample data read so far
};

// Opens path (as given, relative to the current folder) and checks its header; shows
// nothing. On success *file (when not null) holds the open file; with a null file the file
// is closed again. Errors: kFileOpenFailed with *openCode set (one of kWavOpen...),
// kNotWav with *headerRc set (one of kWavRc...). openCode and headerRc may be null.
// A pipe, device or folder is refused without waiting on it. Any thread.
[[nodiscard]] SoundError OpenWav(const char* path, WavFile* file, ULONG* openCode,
                                 SHORT* headerRc);

// The multimedia I/O constant name of a code in 6501..6554, else null.
[[nodiscard]] const char* MmioErrorName(ULONG code);

// The texts shown for a WAV file that does not open and for one that is no playable WAV:
//   "Error opening NAME\nError Code = CODE" [+ "\n MMIOERR_..." for 6501..6554]
//   "Error obtaining header info from NAME\n May not be a vaild WAV file\n rc=RC"
[[nodiscard]] std::string WavOpenErrorText(const char* fileName, ULONG code);
[[nodiscard]] std::string WavHeaderErrorText(const char* fileName, SHORT rc);

// Checks a WAV file named by the user or the settings: a relative name is looked up in
// the sound folder of the sound server's setup (see SoundServerSetup). On failure shows
// the matching text above with ShowMessageBox (file name as given) and returns
// kFileOpenFailed or kNotWav. With file null the file is closed again ("is it a readable
// WAV?"); otherwise *file holds it open for reading the samples, and the caller closes it.
// Uses no state of the sound server: any thread may call it, for example the settings
// page on the main thread.
[[nodiscard]] SoundError GetWavHeader(const char* fileName, WavFile* file);

}  // namespace orthovig
