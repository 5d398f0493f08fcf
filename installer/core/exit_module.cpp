// SPDX-License-Identifier: GPL-3.0-or-later
// The exit module, loaded with dlopen (see exit_module.h).
#include "installer/core/exit_module.h"

#include <dlfcn.h>

#include <utility>

#include "installer/core/messages.h"

namespace installer {

// A moved-from object holds a null handle, so each handle is closed only once.
ExitModule::~ExitModule() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

ExitModule::ExitModule(ExitModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)) {}

ExitModule& ExitModule::operator=(ExitModule&& other) noexcept {
  if (this != &other) {
    // Any module this object already holds is closed before it takes over the other's handle.
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

void ExitModule::Load(const std::string& directory, const std::string& name,
                      const std::function<void(const Text&)>& report) {
  if (handle_ != nullptr) return;
  // A path with a "/" is never searched for on the library path.
  std::string path = directory.empty() ? std::string("./") : directory;
  if (path.back() != '/') path += '/';
  path += name;
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // When dlopen fails, the entry is not looked up, and both the load failure and the missing entry
  // are reported.
  if (handle_ == nullptr) report(FormatText(kTextCannotLoadExitModule, {path}));
  void* entry = handle_ != nullptr ? ::dlsym(handle_, "zephentry") : nullptr;
  if (entry == nullptr) {
    report(FormatText(kTextNoExitEntry, {path}));
    return;
  }
  entry_ = reinterpret_cast<ZephEntryFn>(entry);
}

platform::LONG ExitModule::Call(platform::HAB hab, platform::HWND frame,
                                platform::ULONG action, const std::string& directory,
                                platform::ULONG flags) const {
  // Without an entry the result is 1, as the header describes.
  if (entry_ == nullptr) return 1;
  return entry_(hab, frame, action, directory.c_str(), flags);
}

}  // namespace installer
