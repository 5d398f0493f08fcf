// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop-window registry (rules in registry.h) and the executable name of a process.
#include "hook/registry.h"

#include <unistd.h>

#include <fstream>

namespace vighook {

// An id that is already known returns its existing handle without moving the counter. next_ == 0
// marks the range as used up.
HWND WindowRegistry::HandleOf(std::uint64_t desktopId, bool* added) {
  std::lock_guard lock(mu_);
  if (added) *added = false;
  auto it = byId_.find(desktopId);
  if (it != byId_.end()) return it->second;
  if (next_ == 0 || next_ > kLastDesktopHandle) return 0;
  const HWND hwnd = next_;
  // After kLastDesktopHandle is handed out the counter becomes 0 instead of wrapping. From then on
  // every new id gets 0, and no handle is ever given twice.
  next_ = next_ == kLastDesktopHandle ? 0 : next_ + 1;
  byId_.emplace(desktopId, hwnd);
  // Both maps are filled under the same lock, so every byId_ entry has a matching byHandle_ entry
  // and every byHandle_ entry a matching byId_ entry.
  byHandle_.emplace(hwnd, Entry{desktopId, {}});
  if (added) *added = true;
  return hwnd;
}

HWND WindowRegistry::Find(std::uint64_t desktopId) const {
  std::lock_guard lock(mu_);
  auto it = byId_.find(desktopId);
  return it == byId_.end() ? 0 : it->second;
}

bool WindowRegistry::DesktopIdOf(HWND hwnd, std::uint64_t* desktopId) const {
  std::lock_guard lock(mu_);
  auto it = byHandle_.find(hwnd);
  if (it == byHandle_.end()) return false;
  *desktopId = it->second.desktopId;
  return true;
}

bool WindowRegistry::SetFacts(HWND hwnd, const WindowFacts& facts) {
  std::lock_guard lock(mu_);
  auto it = byHandle_.find(hwnd);
  if (it == byHandle_.end()) return false;
  it->second.facts = facts;
  return true;
}

bool WindowRegistry::SetTitle(HWND hwnd, const std::string& titleUtf8) {
  std::lock_guard lock(mu_);
  auto it = byHandle_.find(hwnd);
  if (it == byHandle_.end()) return false;
  it->second.facts.title = titleUtf8;
  return true;
}

bool WindowRegistry::Facts(HWND hwnd, WindowFacts* facts) const {
  std::lock_guard lock(mu_);
  auto it = byHandle_.find(hwnd);
  if (it == byHandle_.end()) return false;
  *facts = it->second.facts;
  return true;
}

void WindowRegistry::Remove(HWND hwnd) {
  std::lock_guard lock(mu_);
  auto it = byHandle_.find(hwnd);
  if (it == byHandle_.end()) return;
  // Both tables are erased together, and next_ is not touched, so the freed handle is never handed
  // out again.
  byId_.erase(it->second.desktopId);
  byHandle_.erase(it);
}

void WindowRegistry::Clear() {
  std::lock_guard lock(mu_);
  byId_.clear();
  byHandle_.clear();
}

WindowRegistry& Registry() {
  // The object is never deleted, so it stays usable even from code that runs during static
  // destruction.
  static WindowRegistry* registry = new WindowRegistry;  // lives until the process ends
  return *registry;
}

std::string BaseNameWithoutExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // The last dot decides the extension, so "a.tar.gz" gives "a.tar". A dot at index 0 is kept.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ExecutableNameOfProcess(ULONG pid) {
  if (pid == 0) return {};
  const std::string dir = "/proc/" + std::to_string(pid);
  char target[4096];
  // readlink does not add a terminator; the string is built from the returned length n. A failure
  // (-1) or an empty result falls through to comm.
  const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, static_cast<std::size_t>(n));
    // An executable replaced while running reads "/usr/bin/x (deleted)".
    const std::string deleted = " (deleted)";
    // The size test keeps a path that is only " (deleted)" from being cut to an empty name.
    if (path.size() > deleted.size() && path.ends_with(deleted))
      path.resize(path.size() - deleted.size());
    return BaseNameWithoutExtension(path);
  }
  std::ifstream comm(dir + "/comm");
  std::string name;
  // getline drops the trailing newline that comm ends with.
  if (comm && std::getline(comm, name)) return BaseNameWithoutExtension(name);
  return {};
}

}  // namespace vighook
