// SPDX-License-Identifier: GPL-3.0-or-later
// The user-word file (see userfile.h).
#include "words/userfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "dictionary/wordcode.h"
#include "dictionary/workcopy.h"
#include "words/wordindex.h"

namespace words {

namespace {

bool SyncFolder(const std::string& path) {
  const int fd = ::open(dictionary::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// An open file descriptor, closed (and so unlocked) at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Opens path and takes an flock of the given kind on it. Every change of the file holds
// LOCK_EX from before it reads until after its rename or its sync, and every read LOCK_SH,
// so no change is made on a file another change has read or is replacing. A rewrite renames
// a new file over the one its lock is on: whoever was waiting on the old file opens the new
// one and waits again. -1 (errno set) when the file cannot be opened.
int OpenLocked(const std::string& path, int flags, int kind) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Fd fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    if (fd.get() < 0) return -1;
    while (::flock(fd.get(), kind) != 0) {
      if (errno != EINTR) return -1;
    }
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0) return -1;
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      return fd.release();
    }
  }
  errno = EAGAIN;
  return -1;
}

// Reads the whole of an open file from its start; false when a read fails.
bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buffer[1 << 14];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// The line's word: without a final CR.
std::string_view LineWord(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(a[i])) != FoldByte(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool CanWrite(const std::string& path) { return dictionary::MayReplace(dictionary::ReplaceTarget(path)); }

}  // namespace

bool IsStorableWord(std::string_view word) {
  if (word.empty() || word.size() > kMaxWordLength) return false;
  for (unsigned char c : word) {
    if (!dictionary::IsWordByte(c)) return false;
  }
  return true;
}

UserFileLoad LoadUserWords(const std::string& path) {
  UserFileLoad load;
  std::string text;
  Fd held(OpenLocked(path, O_RDONLY, LOCK_SH));
  if (held.get() < 0 || !ReadAll(held.get(), &text)) {
    if (held.get() >= 0 || errno != ENOENT) return load;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return load;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || !SyncFolder(path)) return load;
    load.status = UserFileStatus::kWritable;
    return load;
  }
  std::size_t start = 0, number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    const std::string_view word = LineWord(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (word.empty()) continue;
    if (!IsStorableWord(word)) {
      ++load.skipped;
      std::fprintf(stderr, "%s: line %zu skipped: %s\n", path.c_str(), number,
                   word.size() > kMaxWordLength ? "longer than 64 bytes" : "not a word");
      continue;
    }
    load.words.emplace_back(word);
  }
  held.reset();
  load.status = CanWrite(path) ? UserFileStatus::kWritable : UserFileStatus::kReadOnly;
  return load;
}

bool AppendUserWord(const std::string& path, std::string_view word) {
  const Fd fd(OpenLocked(path, O_RDWR | O_APPEND | O_CREAT, LOCK_EX));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  std::string line;
  if (st.st_size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, st.st_size - 1) != 1) return false;
    if (last != '\n') line.push_back('\n');
  }
  line.append(word);
  line.push_back('\n');
  if (WriteAll(fd.get(), line.data(), line.size()) && ::fsync(fd.get()) == 0) return true;
  // A full disk, a quota or an I/O error: whatever part of the line got written goes again,
  // so that no fragment of the word is read back as a word after a restart.
  const int saved = errno;
  while (::ftruncate(fd.get(), st.st_size) != 0 && errno == EINTR) {
  }
  (void)::fsync(fd.get());
  errno = saved;
  return false;
}

bool RemoveUserWord(const std::string& path, std::string_view word, std::size_t* removed) {
  *removed = 0;
  // Through a symbolic link the linked file is replaced; the link stays.
  const std::string target = dictionary::ReplaceTarget(path);
  const Fd held(OpenLocked(target, O_RDONLY, LOCK_EX));
  if (held.get() < 0) return false;
  std::string text;
  if (!ReadAll(held.get(), &text)) return false;
  std::string kept;
  kept.reserve(text.size());
  std::size_t start = 0, taken = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_newline = end != std::string::npos;
    if (!has_newline) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (SameFolded(LineWord(line), word)) {
      ++taken;
    } else {
      kept.append(line);
      if (has_newline) kept.push_back('\n');
    }
    start = end + 1;
  }
  if (taken == 0) return true;
  if (!dictionary::MayReplace(target)) return false;
  struct stat st {};
  const mode_t mode = ::fstat(held.get(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  ok = ok && WriteAll(fd, kept.data(), kept.size());
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  (void)SyncFolder(target);
  *removed = taken;
  return true;
}

}  // namespace words
