// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting a word from the dictionary file. The deletion works on a copy beside the file
// ("<name>.vigdel-<pid>"): the copy is changed through the tree library, checked, synced and
// renamed over the file, and the folder is synced. A crash at any moment therefore leaves
// the old file or the new one (and at most a stale copy, removed by the next deletion).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "words/engineint.h"

namespace words::engine {

namespace {

constexpr char kCopyMark[] = ".vigdel-";

std::string FolderOf(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

bool SyncPath(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0644;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

// Removes copies left by deletions whose process is gone.
void RemoveStaleCopies(const std::string& path) {
  std::error_code ec;
  const std::string prefix = std::filesystem::path(path).filename().string() + kCopyMark;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(path), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

// The page size in a dictionary file's header; 0 when it cannot be read.
int32_t PageSizeOf(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  unsigned char b[4] = {};
  const bool ok = std::fread(b, 1, 4, f) == 4;
  std::fclose(f);
  return ok ? static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24)) : 0;
}

bool EndsWithFolded(std::string_view word, std::string_view ending) {
  if (ending.size() > word.size()) return false;
  const std::string_view tail = word.substr(word.size() - ending.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(tail[i])) != FoldByte(static_cast<unsigned char>(ending[i]))) return false;
  }
  return true;
}

// Deletes every entry of the open tree that spells word: each (stem, code) split of the word
// at one of the coding's endings, and the whole word without ending. Returns the number of
// entries deleted, or -1 on a tree failure.
int DeleteSpellings(dictionary::TreeHandle h, std::string_view word) {
  int deleted = 0;
  for (int code = 0; code <= dictionary::kSuffixCount; ++code) {
    const std::string_view ending = dictionary::SuffixText(code);
    if (code < dictionary::kSuffixCount && (ending.empty() || !EndsWithFolded(word, ending))) continue;
    const std::string_view stem = word.substr(0, word.size() - ending.size());
    const int r = dictionary::TreeDelete(h, stem, static_cast<uint8_t>(code));
    if (r < 0) return -1;
    if (r == 1) ++deleted;
  }
  return deleted;
}

}  // namespace

bool DeleteFromTreeFile(const std::string& path, std::string_view word) {
  RemoveStaleCopies(path);
  const int32_t page_size = PageSizeOf(path);
  if (page_size < 48 || page_size > (1 << 20)) return false;
  const std::string copy = path + kCopyMark + std::to_string(::getpid());
  if (!CopyFile(path, copy)) {
    ::unlink(copy.c_str());
    return false;
  }
  bool ok = dictionary::TreeInit(8, page_size) == 1;
  int deleted = 0;
  if (ok) {
    const dictionary::TreeHandle h = dictionary::TreeOpen(copy, true, nullptr);
    ok = h != dictionary::TreeHandle::kNone;
    if (ok) {
      deleted = DeleteSpellings(h, word);
      ok = deleted > 0;
      if (dictionary::TreeClose(h) != 1) ok = false;
    }
    if (dictionary::TreeShutdown() != 1) ok = false;
  }
  // The copy replaces the file only when the tree checker finds nothing wrong with it.
  ok = ok && dictionary::CheckTreeFile(copy, nullptr, 1).empty();
  ok = ok && SyncPath(copy, false) && ::rename(copy.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(copy.c_str());
    return false;
  }
  (void)SyncPath(FolderOf(path), true);
  return true;
}

}  // namespace words::engine
