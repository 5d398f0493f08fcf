// SPDX-License-Identifier: GPL-3.0-or-later
// The user-word file (see userfile.h).
#include "words/userfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "dictionary/wordcode.h"
#include "words/wordindex.h"

namespace words {

namespace {

std::string Folder(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

bool SyncFolder(const std::string& path) {
  const int fd = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// Reads the whole file; false when it cannot be opened (errno set) or read.
bool ReadAll(const std::string& path, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buffer[1 << 14];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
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

bool CanWrite(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0 && ::access(Folder(path).c_str(), W_OK | X_OK) == 0;
}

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
  if (!ReadAll(path, &text)) {
    if (errno != ENOENT) return load;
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
  load.status = CanWrite(path) ? UserFileStatus::kWritable : UserFileStatus::kReadOnly;
  return load;
}

bool AppendUserWord(const std::string& path, std::string_view word) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string line;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.push_back('\n');
  }
  line.append(word);
  line.push_back('\n');
  bool ok = WriteAll(fd, line.data(), line.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool RemoveUserWord(const std::string& path, std::string_view word, std::size_t* removed) {
  *removed = 0;
  std::string text;
  if (!ReadAll(path, &text)) return false;
  std::string kept;
  kept.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_newline = end != std::string::npos;
    if (!has_newline) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (SameFolded(LineWord(line), word)) {
      ++*removed;
    } else {
      kept.append(line);
      if (has_newline) kept.push_back('\n');
    }
    start = end + 1;
  }
  if (*removed == 0) return true;
  struct stat st {};
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, kept.data(), kept.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    *removed = 0;
    return false;
  }
  (void)SyncFolder(path);
  return true;
}

}  // namespace words
