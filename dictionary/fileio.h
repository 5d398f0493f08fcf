// SPDX-License-Identifier: GPL-3.0-or-later
// The file interface under the page cache: positioned reads and writes of whole pages.
// The process-wide opener makes POSIX files by default; tests swap in a fault-injecting
// file (testing/faultyfile.h) to reach the cache's and the tree's error paths.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dictionary {

// One open file. Owned through std::unique_ptr; the destructor closes it if Close was
// not called. Single-threaded, like the cache above it.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // Moves to byte offset; returns the offset reached, or -1.
  [[nodiscard]] virtual int64_t Seek(int64_t offset) = 0;
  // Reads up to size bytes; returns the number read (short at the end of file), or -1.
  [[nodiscard]] virtual int64_t Read(void* data, int64_t size) = 0;
  // Writes size bytes; returns the number written, or -1.
  [[nodiscard]] virtual int64_t Write(const void* data, int64_t size) = 0;
  // Closes the file; false when the system reported an error. Later calls do nothing.
  [[nodiscard]] virtual bool Close() = 0;
  // True when nothing but this object changes the bytes read while it is open (an image in
  // memory): a read gives back exactly what was written or loaded, so what the layer above
  // found out about a page's bytes stays true while the page is out of its buffer.
  virtual bool ReadsBackOwnBytes() const { return false; }
};

enum class FileMode {
  kReadOnly,   // existing file, reading only
  kReadWrite,  // existing file, reading and writing
  kCreate,     // created or truncated, reading and writing
};

// Opens name with the process-wide opener; nothing on failure (see FileLastOsError).
std::unique_ptr<FileIo> FileOpen(const std::string& name, FileMode mode);

// Replaces the process-wide opener and returns the previous one. An empty opener restores
// the POSIX default.
using FileOpener = std::function<std::unique_ptr<FileIo>(const std::string&, FileMode)>;
FileOpener SetFileOpener(FileOpener opener);

// Opens a real file without going through the process-wide opener.
std::unique_ptr<FileIo> PosixFileOpen(const std::string& name, FileMode mode);

// Opens a real file, as PosixFileOpen does, and holds all of it in memory while it is open:
// reads and writes are served from the image, and Close (or the destructor, when Close was
// not called) writes the changed bytes back to the file in one pass. Until then the file
// keeps the bytes it had at the open, so it suits a working copy that nothing else reads
// while it is open. Nothing on failure, also when the image cannot be allocated (ENOMEM).
std::unique_ptr<FileIo> ImageFileOpen(const std::string& name, FileMode mode);

// The system error number of the last failed system call made by a file of this module
// (0 when none failed yet).
int FileLastOsError();

}  // namespace dictionary
