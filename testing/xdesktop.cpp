// SPDX-License-Identifier: GPL-3.0-or-later
// A private Xvfb desktop with openbox, and the programs the end-to-end tests start on it
// (see xdesktop.h).
#include "testing/xdesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

// Read by Environment to copy this process's variables into each child's environment.
extern char** environ;

namespace testing_support {

namespace {

// Returns pointers into the strings of v, ending with nullptr as posix_spawnp needs; they stay
// valid only while v lives unchanged, which is why Spawn keeps argv and env alive across the call.
std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Keeps every inherited entry whose name no extra entry has, then appends extra. For example,
// inherited DISPLAY=:0 with extra DISPLAY=:5 leaves only DISPLAY=:5, at the end. An entry without
// '=' uses its whole text as its name.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts argv with stdout to fd (or /dev/null when -1) and extra fds kept open; -1 on error.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extra, int outFd,
            int keepFd = -1) {
  std::vector<std::string> env = Environment(extra);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is always /dev/null, so no child ever waits on the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // The copy on descriptor 1 stays open across exec even when outFd was opened with O_CLOEXEC;
    // the original closes in the child.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Xvfb's -displayfd 3 in Start relies on the pipe's write end landing exactly on 3.
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that ending it reaches what it started (xterm's shell).
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id, which is what lets Stop signal -pid_.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  auto args = CStrings(argv);
  auto envp = CStrings(env);
  // posix_spawnp searches PATH and returns an error number rather than -1, so pid is reset here to
  // keep the -1 contract.
  if (posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

}  // namespace

Deadline After(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// done is called before the deadline is checked, so it runs at least once even when the deadline
// has already passed.
bool PollUntil(const std::function<bool()>& done, Deadline deadline) {
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                 const std::string& stdoutFile) {
  int fd = -1;
  // The file is truncated and readable only by the owner; if it cannot be opened, fd stays -1 and
  // output goes to /dev/null.
  if (!stdoutFile.empty()) fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = Spawn(argv, extra, fd);
  // The child holds its own copy on descriptor 1, so the parent's is closed at once.
  if (fd >= 0) close(fd);
}

Process::~Process() { Stop(); }

// The source gives up its pid so that its destructor does not stop the child.
Process::Process(Process&& o) noexcept : pid_(o.pid_), status_(o.status_) { o.pid_ = -1; }

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    // Any child this object already owns is ended before the other one is taken over.
    Stop();
    pid_ = o.pid_;
    status_ = o.status_;
    o.pid_ = -1;
  }
  return *this;
}

int Process::Wait(Deadline deadline) {
  // Once reaped, the saved status is returned again without calling waitpid.
  if (pid_ <= 0) return status_;
  int status = 0;
  const bool ended = PollUntil(
      [&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline);
  if (!ended) return -1;
  // pid_ is cleared only after reaping; at the deadline it is kept, so Stop or the destructor can
  // still end the child.
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

bool Process::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

// The group signal reaches what the child started; the direct signal reaches it even if it left
// its group.
void Process::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  // Wait also returns -1 for a child killed by SIGTERM, but then pid_ is already -1, so the pid_ >
  // 0 test singles out a child still running after 3 s.
  if (Wait(After(3000)) == -1 && pid_ > 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
               std::string* output) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, extra, fds[1]);
  // The parent's write end must be closed, or read would never see end of file once the child
  // exits.
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    return -1;
  }
  // Adopted at once, so every return below stops and reaps the child.
  Process child(pid);
  const Deadline deadline = After(20000);
  std::string out;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd pfd{fds[0], POLLIN, 0};
    // A timeout or a poll error ends the read; a closed pipe makes poll return and the read below
    // return 0.
    if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (output) *output = out;
  // Reading and waiting share one 20 s deadline.
  return child.Wait(deadline);  // -1 when it did not end: the Process ends it
}

XDesktop::~XDesktop() {
  // The window manager is stopped before the server it is a client of.
  wm_.Stop();
  server_.Stop();
}

std::vector<std::string> XDesktop::Env() const {
  return {"DISPLAY=" + display_, "LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
}

// why is written on every failure without a null check, so callers must pass it.
bool XDesktop::Start(std::string* why) {
  // The server picks a free display itself and writes its number to fd 3.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = "no pipe";
    return false;
  }
  const pid_t pid = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                           "1024x768x24", "-noreset"},
                          {}, -1, fds[1]);
  close(fds[1]);
  if (pid <= 0) {
    close(fds[0]);
    *why = "Xvfb did not start";
    return false;
  }
  // Adopted before reading, so every failure below leaves the server to be stopped by the
  // destructor.
  server_ = Process(pid);
  std::string number;
  const Deadline deadline = After(20000);
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd pfd{fds[0], POLLIN, 0};
    if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
    char c[16];
    const ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    *why = "Xvfb did not report its display";
    return false;
  }
  // Xvfb writing "1\n" gives ":1".
  display_ = ":" + number.substr(0, number.find('\n'));

  wm_ = Process({"openbox", "--sm-disable"}, Env());
  if (!wm_.Valid()) {
    *why = "openbox did not start";
    return false;
  }
  // The window manager is ready once it has published its theme on the root window (it
  // announces itself earlier, but windows mapped before this wait seconds to be managed).
  const bool up = PollUntil(
      [&] {
        std::string out;
        // Output containing '=' is taken as the property having a value.
        return RunProgram({"xprop", "-root", "_OB_THEME"}, Env(), &out) == 0 &&
               out.find('=') != std::string::npos;
      },
      After(20000));
  if (!up) *why = "openbox did not come up on " + display_;
  return up;
}

std::string XDesktop::StartTerminal(const std::string& title, const std::filesystem::path& file,
                                    Process* terminal) {
  *terminal = Process({"xterm", "-u8", "-T", title, "-geometry", "80x24+10+10", "-e", "sh", "-c",
                       "exec cat > '" + file.string() + "'"},
                      Env());
  // "" when xterm did not start; the window is then looked up by xterm's pid.
  if (!terminal->Valid()) return {};
  return FocusWindowOf(*terminal);
}

std::string XDesktop::FocusWindowOf(const Process& program) {
  std::string window;
  const std::string pid = std::to_string(program.Pid());
  PollUntil(
      [&] {
        std::string out;
        if (RunProgram({"xdotool", "search", "--onlyvisible", "--pid", pid}, Env(), &out) != 0)
          return false;
        // When several windows match, the first line is taken.
        window = out.substr(0, out.find('\n'));
        return !window.empty();
      },
      After(20000));
  if (window.empty()) return {};
  // windowactivate is sent again on every round until the active window matches, in case an
  // earlier request was not honoured.
  const bool focused = PollUntil(
      [&] {
        if (ActiveWindow() == window) return true;
        Xdotool({"windowactivate", window});
        return false;
      },
      After(20000));
  return focused ? window : std::string();
}

bool XDesktop::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Env()) == 0;
}

Process XDesktop::XdotoolAsync(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Process(argv, Env());
}

std::string XDesktop::ActiveWindow() {
  std::string out;
  if (RunProgram({"xdotool", "getactivewindow"}, Env(), &out) != 0) return {};
  return out.substr(0, out.find('\n'));
}

}  // namespace testing_support
