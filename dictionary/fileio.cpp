// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX files for the page cache, and the replaceable opener.
#include "dictionary/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

FileOpener& Opener() {
  static FileOpener opener;
  return opener;
}

}  // namespace

std::unique_ptr<FileIo> PosixFileOpen(const std::string& name, FileMode mode) {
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
  if (fd < 0) {
    Failed();
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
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
