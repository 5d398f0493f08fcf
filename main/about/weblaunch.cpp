// SPDX-License-Identifier: GPL-3.0-or-later
// The web launcher (weblaunch.h). The browser is started by a double fork: the launching
// thread forks a child, which makes itself a session leader, forks the program's process
// and ends; the thread reaps the child at once, so neither the program nor the thread ever
// waits for the browser, and no zombie is left.
#include "main/about/weblaunch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace orthovig::about {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Body of the launching thread: argv and its pointers live here until the child has
// been reaped.
void RunDetached(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const char* path = argv[0].c_str();
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on: the parent has other threads.
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) {
      const int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        if (null_fd > 2) ::close(null_fd);
      }
      ::syscall(SYS_close_range, 3U, ~0U, 0U);
      ::execv(path, pointers.data());
      ::_exit(127);
    }
    ::_exit(program < 0 ? 1 : 0);
  }
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  std::size_t rest = 0;
  if (StartsWithNoCase(address, "https://")) {
    rest = 8;
  } else if (StartsWithNoCase(address, "http://")) {
    rest = 7;
  } else {
    return false;
  }
  if (address.size() <= rest) return false;
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string FindOnPath(std::string_view program, std::string_view searchPath) {
  if (program.empty() || program.find('/') != std::string_view::npos) return {};
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view dir = searchPath.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate.append(program);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

std::vector<std::string> BuildBrowserCommand(std::string_view address,
                                             std::string_view searchPath) {
  if (!IsWebAddress(address)) return {};
  std::string program = FindOnPath("xdg-open", searchPath);
  for (std::size_t i = 0; program.empty() && i < std::size(kBrowserPrograms); ++i) {
    program = FindOnPath(kBrowserPrograms[i], searchPath);
  }
  if (program.empty()) return {};
  return {program, std::string(address)};
}

bool StartDetached(std::vector<std::string> argv) {
  if (argv.empty()) return false;
  try {
    std::thread(RunDetached, std::move(argv)).detach();
  } catch (...) {
    return false;
  }
  return true;
}

bool LaunchWebPage(const std::string& address) {
  const char* path = std::getenv("PATH");
  return StartDetached(BuildBrowserCommand(address, path != nullptr ? path : ""));
}

}  // namespace orthovig::about
