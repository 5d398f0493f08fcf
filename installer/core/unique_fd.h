// SPDX-License-Identifier: GPL-3.0-or-later
// A move-only owner of a POSIX file descriptor, closed when the owner dies.
#pragma once

#include <unistd.h>

#include <utility>

namespace installer {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes the descriptor now; returns false when close reports an error (a late write
  // failure on some file systems).
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(std::exchange(fd_, -1));
    return rc == 0;
  }
  void Reset() { (void)Close(); }

 private:
  int fd_ = -1;  // -1: none
};

}  // namespace installer
