// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX files for the page cache, files held whole in memory, and the replaceable opener.
#include "dictionary/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace dictionary {
namespace {

int g_last_os_error = 0;

int64_t Failed() {
  g_last_os_error = errno;
  return -1;
}

class PosixFile final : public FileIo {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int64_t Seek(int64_t offset) override {
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
    return at < 0 ? Failed() : static_cast<int64_t>(at);
  }
  int64_t Read(void* data, int64_t size) override {
    int64_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, static_cast<char*>(data) + done, static_cast<size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed();
      if (n == 0) break;
      done += n;
    }
    return done;
  }
  int64_t Write(const void* data, int64_t size) override {
    int64_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::write(fd_, static_cast<const char*>(data) + done, static_cast<size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed();
      done += n;
    }
    return done;
  }
  bool Close() override {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) Failed();
    return rc == 0;
  }

 private:
  int fd_;
};

// The whole file in memory. The bytes written since the open (or the last write-back) lie
// between dirty_from_ and dirty_to_; the write-back writes that range with one positioned
// write (a file shorter than the range's start reads as zeros up to it, as the image does).
class ImageFile final : public FileIo {
 public:
  ImageFile(int fd, bool read_only) : fd_(fd), read_only_(read_only) {}
  ~ImageFile() override {
    if (fd_ >= 0) {
      (void)WriteBack();
      ::close(fd_);
    }
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Reads the file into the image; false (the file closed, the error recorded) on failure.
  bool Load() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Drop();
    const auto size = static_cast<uint64_t>(st.st_size > 0 ? st.st_size : 0);
    // Room to grow without moving: a file that gains pages keeps writing past its end.
    if (size > std::numeric_limits<size_t>::max() / 4 || !Reserve(std::max<size_t>(2 * size, kMinReserve)) ||
        !Resize(static_cast<size_t>(size))) {
      errno = ENOMEM;
      return Drop();
    }
    size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = ::pread(fd_, bytes_.data() + done, bytes_.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Drop();
      if (n == 0) break;  // the file shrank under us: the image ends where it did
      done += static_cast<size_t>(n);
    }
    bytes_.resize(done);
    return true;
  }

  bool ReadsBackOwnBytes() const override { return true; }

  int64_t Seek(int64_t offset) override {
    if (offset < 0) {
      errno = EINVAL;
      return Failed();
    }
    at_ = offset;
    return at_;
  }
  int64_t Read(void* data, int64_t size) override {
    if (size < 0) {
      errno = EINVAL;
      return Failed();
    }
    if (at_ >= static_cast<int64_t>(bytes_.size())) return 0;
    const int64_t n = std::min<int64_t>(size, static_cast<int64_t>(bytes_.size()) - at_);
    std::memcpy(data, bytes_.data() + at_, static_cast<size_t>(n));
    at_ += n;
    return n;
  }
  int64_t Write(const void* data, int64_t size) override {
    if (read_only_) {
      errno = EBADF;
      return Failed();
    }
    if (size < 0 || at_ > std::numeric_limits<int64_t>::max() - size) {
      errno = EINVAL;
      return Failed();
    }
    if (size == 0) return 0;  // as write(2): nothing written, the file not extended
    const int64_t end = at_ + size;
    if (end > static_cast<int64_t>(bytes_.size()) &&
        (static_cast<uint64_t>(end) > std::numeric_limits<size_t>::max() / 2 || !Resize(static_cast<size_t>(end)))) {
      errno = ENOMEM;
      return Failed();
    }
    std::memcpy(bytes_.data() + at_, data, static_cast<size_t>(size));
    dirty_from_ = std::min(dirty_from_, at_);
    dirty_to_ = std::max(dirty_to_, end);
    at_ = end;
    return size;
  }
  bool Close() override {
    if (fd_ < 0) return true;
    bool ok = WriteBack();
    if (::close(fd_) != 0 && ok) {
      Failed();
      ok = false;
    }
    fd_ = -1;
    bytes_ = {};
    return ok;
  }

 private:
  static constexpr size_t kMinReserve = size_t{1} << 22;
  bool Resize(size_t size) {
    try {
      bytes_.resize(size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  bool Reserve(size_t size) {
    try {
      bytes_.reserve(size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  bool Drop() {
    Failed();
    const int e = g_last_os_error;
    ::close(fd_);
    fd_ = -1;
    g_last_os_error = errno = e;
    return false;
  }
  // Writes the changed range to the file; false (the range kept) on failure.
  bool WriteBack() {
    while (dirty_from_ < dirty_to_) {
      const ssize_t n = ::pwrite(fd_, bytes_.data() + dirty_from_, static_cast<size_t>(dirty_to_ - dirty_from_),
                                 static_cast<off_t>(dirty_from_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        Failed();
        return false;
      }
      dirty_from_ += n;
    }
    dirty_from_ = std::numeric_limits<int64_t>::max();
    dirty_to_ = 0;
    return true;
  }

  int fd_;
  bool read_only_;
  std::vector<uint8_t> bytes_;                                   // the file's contents
  int64_t at_ = 0;                                               // byte offset of the next read or write
  int64_t dirty_from_ = std::numeric_limits<int64_t>::max();     // first changed byte; max when none
  int64_t dirty_to_ = 0;                                         // one past the last changed byte
};

int OpenFd(const std::string& name, FileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kReadOnly: flags |= O_RDONLY; break;
    case FileMode::kReadWrite: flags |= O_RDWR; break;
    case FileMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Failed();
  return fd;
}

FileOpener& Opener() {
  static FileOpener opener;
  return opener;
}

}  // namespace

std::unique_ptr<FileIo> PosixFileOpen(const std::string& name, FileMode mode) {
  const int fd = OpenFd(name, mode);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<FileIo> ImageFileOpen(const std::string& name, FileMode mode) {
  const int fd = OpenFd(name, mode);
  if (fd < 0) return nullptr;
  auto file = std::unique_ptr<ImageFile>(new (std::nothrow) ImageFile(fd, mode == FileMode::kReadOnly));
  if (!file) {
    ::close(fd);
    errno = ENOMEM;
    Failed();
    return nullptr;
  }
  if (!file->Load()) return nullptr;
  return file;
}

std::unique_ptr<FileIo> FileOpen(const std::string& name, FileMode mode) {
  if (Opener()) return Opener()(name, mode);
  return PosixFileOpen(name, mode);
}

FileOpener SetFileOpener(FileOpener opener) {
  FileOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

int FileLastOsError() { return g_last_os_error; }

}  // namespace dictionary
