// SPDX-License-Identifier: GPL-3.0-or-later
// Working copies of a dictionary file (see workcopy.h).
#include "dictionary/workcopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace dictionary {

// Helpers for replacing a file through a per-process working copy in the same folder: resolving
// the real target through links, checking write permission, copying with permission bits,
// fsyncing, and deleting copies left by processes that no longer run. The functions keep no shared
// state; WorkingCopyName and RemoveStaleCopies agree only through the path, mark and decimal pid
// layout.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string ReplaceTarget(const std::string& path) {
  std::filesystem::path current(path);
  // At most 40 hops, so a link cycle such as a -> b -> a ends and returns path unchanged.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current.string();
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return current.string();
    // A relative target is taken from the link's folder: dir/x pointing to y continues with dir/y.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path;
}

bool MayReplace(const std::string& target) {
  // A missing target only needs a writable, searchable folder.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return false;
  return ::access(FolderOf(target).c_str(), W_OK | X_OK) == 0;
}

std::string WorkingCopyName(const std::string& path, std::string_view mark) {
  return path + std::string(mark) + std::to_string(::getpid());
}

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // Only permission bits are passed to open; 0644 is used when fstat fails.
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0644;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  (void)::fchmod(out, mode);  // as the file was, whatever the umask
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero bytes read is end of file and the only clean stop; a read error fails the copy.
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A zero-byte write counts as failure, so the inner loop cannot spin.
      if (w <= 0) {
        ok = false;
      } else {
        done += w;
      }
    }
    if (!ok) break;
  }
  ::close(in);
  // close can report a deferred write error, so its failure fails the copy.
  if (::close(out) != 0) ok = false;
  return ok;
}

bool SyncPath(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void RemoveStaleCopies(const std::string& path, std::string_view mark) {
  std::error_code ec;
  const std::string prefix = std::filesystem::path(path).filename().string() + std::string(mark);
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(path), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // Only an all-digit suffix is taken as a pid, so other files sharing the prefix are left
    // alone.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // Signal 0 only probes: a copy is removed only on ESRCH, not for a live process of another
    // user (EPERM), and never when it is this process's own.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

}  // namespace dictionary
