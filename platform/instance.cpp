// SPDX-License-Identifier: GPL-3.0-or-later
// Named blocks held by flock()ed lock files (see instance.h), and the table of this
// process's blocks.
//
// A lock file is removed by its holder just before it lets go, so the folder stays clean.
// A process that opened the file before that removal may then lock the removed file; it
// notices that the path no longer names the file it locked and tries again (invariant:
// a held lock is always on the file the path names).
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/folders.h"
#include "platform/unixfd.h"

namespace platform {
namespace {

struct Block {
  std::unique_ptr<unsigned char[]> bytes;  // the block's memory, owned here
  std::string lockPath;                    // lock file; empty for a private block
  UniqueFd lock;                           // holds the flock while the block lives
  int accesses = 1;                        // DosFreeMem calls still to come
};

struct Table {
  std::mutex mutex;                           // guards both maps
  std::map<const void*, Block> byAddress;     // live blocks by their address
  std::map<std::string, const void*> byPath;  // named blocks by lock-file path
};

Table& Blocks() {
  static Table* table = new Table;  // never destroyed: usable until process exit
  return *table;
}

// Writes "PID PROGRAM" into the lock file, so that a process refused the name can say who
// holds it.
void WriteHolder(int fd) {
  char exe[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string program = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
  program = program.substr(program.rfind('/') + 1);
  const std::string line = std::to_string(::getpid()) + " " + program + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, line.data(), line.size(), 0);
}

// Takes the lock file at path. Returns 0, ERROR_ALREADY_EXISTS or ERROR_ACCESS_DENIED.
ULONG TakeLock(const std::string& path, UniqueFd* held) {
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return ERROR_ACCESS_DENIED;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      return errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED;
    }
    struct stat locked {
    }, named{};
    if (::fstat(fd.get(), &locked) != 0) return ERROR_ACCESS_DENIED;
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      WriteHolder(fd.get());
      *held = std::move(fd);
      return NO_ERROR;
    }
    // The holder removed the file between our open and our lock: try the new one.
  }
}

}  // namespace

ULONG DosAllocSharedMem(void** ppb, const char* name, ULONG size, ULONG /*flags*/) {
  if (!ppb || size == 0) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  Block block;
  if (name) {
    if (const ULONG rc = NamedObjectPath(name, "SHAREMEM", "shm", &block.lockPath)) return rc;
  }
  block.bytes.reset(new (std::nothrow) unsigned char[size]());
  if (!block.bytes) return ERROR_NOT_ENOUGH_MEMORY;

  Table& table = Blocks();
  std::lock_guard guard(table.mutex);
  if (name) {
    if (table.byPath.count(block.lockPath)) return ERROR_ALREADY_EXISTS;
    if (const ULONG rc = TakeLock(block.lockPath, &block.lock)) return rc;
    table.byPath[block.lockPath] = block.bytes.get();
  }
  void* address = block.bytes.get();
  table.byAddress.emplace(address, std::move(block));
  *ppb = address;
  return NO_ERROR;
}

std::string NamedBlockHolder(const char* name) {
  std::string path;
  if (NamedObjectPath(name, "SHAREMEM", "shm", &path) != NO_ERROR) return {};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return {};
  char text[512] = {};
  const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
  if (n <= 0) return {};
  std::string line(text, static_cast<std::size_t>(n));
  line = line.substr(0, line.find('\n'));
  const std::size_t space = line.find(' ');
  if (space == std::string::npos || space == 0 || space + 1 >= line.size()) return {};
  const std::string pid = line.substr(0, space);
  if (pid.find_first_not_of("0123456789") != std::string::npos) return {};
  std::string program = line.substr(space + 1);
  for (char& c : program) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';  // a line of text, whatever the name
  }
  return program + " (process " + pid + ")";
}

ULONG DosGetNamedSharedMem(void** ppb, const char* name, ULONG /*flags*/) {
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  std::string path;
  if (const ULONG rc = NamedObjectPath(name, "SHAREMEM", "shm", &path)) return rc;
  Table& table = Blocks();
  std::lock_guard guard(table.mutex);
  const auto it = table.byPath.find(path);
  if (it == table.byPath.end()) return ERROR_FILE_NOT_FOUND;
  ++table.byAddress.at(it->second).accesses;
  *ppb = const_cast<void*>(it->second);
  return NO_ERROR;
}

ULONG DosFreeMem(void* pb) {
  Table& table = Blocks();
  std::lock_guard guard(table.mutex);
  const auto it = table.byAddress.find(pb);
  if (it == table.byAddress.end()) return ERROR_INVALID_ADDRESS;
  Block& block = it->second;
  if (--block.accesses > 0) return NO_ERROR;
  if (!block.lockPath.empty()) {
    ::unlink(block.lockPath.c_str());  // while still locked; see the note at the top
    table.byPath.erase(block.lockPath);
  }
  table.byAddress.erase(it);  // closes the lock file, which releases the name
  return NO_ERROR;
}

}  // namespace platform
