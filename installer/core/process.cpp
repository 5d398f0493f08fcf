// SPDX-License-Identifier: GPL-3.0-or-later
// Running a helper program with posix_spawn (see process.h).
#include "installer/core/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unixfd.h"

// The environment the installer runs with; RunProgram copies its pointers, minus the names in
// unset_env, into the child's environment list.
extern char** environ;

namespace installer {

using platform::UniqueFd;

namespace {

// Owners of the spawn attribute objects.
class SpawnActions {
 public:
  // Ok stays false when init fails, so the destructor destroys only an initialized object; copying
  // is deleted so destroy runs exactly once.
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool Ok() const { return ok_; }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool Ok() const { return ok_; }
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// Matches "NAME=value" only when the whole name is followed by '=': "PATH" matches "PATH=/bin" but
// not "PATHX=1"; entry[name.size()] is read only after the prefix matched, so it stays within the
// string.
bool Unset(const char* entry, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

}  // namespace

const char* ToText(ProcessError error) {
  switch (error) {
    case ProcessError::kOk: return "no error";
    case ProcessError::kCannotStart: return "the program could not be started";
    case ProcessError::kAbnormalEnd: return "the program was ended by a signal";
    case ProcessError::kIoError: return "reading from the program failed";
  }
  return "unknown error";
}

ProcessError RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options,
                        int& exit_code, std::string* output) {
  // Stays -1 on every return except a normal exit.
  exit_code = -1;
  if (argv.empty()) return ProcessError::kCannotStart;
  std::vector<char*> args;
  // posix_spawn takes non-const pointers; the strings belong to argv, which outlives the spawn.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  // The environment strings are shared, not copied; the list ends with a null as posix_spawn
  // requires.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!Unset(*e, options.unset_env)) env.push_back(*e);
  }
  env.push_back(nullptr);

  UniqueFd read_end, write_end;
  if (options.capture_output) {
    int fds[2];
    // Both pipe ends are close-on-exec; the child gets the write end only through the dup2 onto fd
    // 1, which clears that flag on the new descriptor.
    if (::pipe2(fds, O_CLOEXEC) != 0) return ProcessError::kCannotStart;
    read_end = UniqueFd(fds[0]);
    write_end = UniqueFd(fds[1]);
  }
  // Lifted above the standard descriptors and fd 3 so that no file action overwrites it.
  UniqueFd passed;
  if (options.pass_fd >= 0) {
    passed = UniqueFd(::fcntl(options.pass_fd, F_DUPFD_CLOEXEC, 10));
    if (!passed.valid()) return ProcessError::kCannotStart;
  }

  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.Ok() || !attributes.Ok()) return ProcessError::kCannotStart;
  // The child starts with no blocked signals and with SIGPIPE at its default action, whatever the
  // installer's own disposition is.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawn_file_actions_t* a = actions.Get();
  // File actions run in the child in the order added: fds 0, 1 and 2, then fd 3, then the folder
  // change.
  bool ok =
      ::posix_spawnattr_setsigmask(attributes.Get(), &none) == 0 &&
      ::posix_spawnattr_setsigdefault(attributes.Get(), &defaults) == 0 &&
      ::posix_spawnattr_setflags(attributes.Get(),
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
      ::posix_spawn_file_actions_addopen(a, 0, "/dev/null", O_RDONLY, 0) == 0 &&
      (options.capture_output
           ? ::posix_spawn_file_actions_adddup2(a, write_end.get(), 1) == 0
           : ::posix_spawn_file_actions_addopen(a, 1, "/dev/null", O_WRONLY, 0) == 0) &&
      ::posix_spawn_file_actions_addopen(a, 2, "/dev/null", O_WRONLY, 0) == 0 &&
      (!passed.valid() || ::posix_spawn_file_actions_adddup2(a, passed.get(), 3) == 0) &&
      (options.working_directory.empty() ||
       ::posix_spawn_file_actions_addchdir_np(a, options.working_directory.c_str()) == 0);
  if (!ok) return ProcessError::kCannotStart;

  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], a, attributes.Get(), args.data(), env.data()) != 0) {
    return ProcessError::kCannotStart;
  }
  // The parent's copies must close, or read below would never see end of file while we still hold
  // the write end.
  write_end.Reset();
  passed.Reset();

  bool read_ok = true;
  if (options.capture_output) {
    char buffer[4096];
    for (;;) {
      // Reads until end of file (0) or a real error; an interrupted read is retried.
      ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_ok = false;
      if (n <= 0) break;
      if (output != nullptr) output->append(buffer, static_cast<std::size_t>(n));
    }
    read_end.Reset();  // a program still writing now ends instead of blocking us
  }
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure returns with exit_code still -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ProcessError::kIoError;
  }
  if (!WIFEXITED(status)) return ProcessError::kAbnormalEnd;
  exit_code = WEXITSTATUS(status);
  // A failed read still reports kIoError, but exit_code has already been set.
  return read_ok ? ProcessError::kOk : ProcessError::kIoError;
}

}  // namespace installer
