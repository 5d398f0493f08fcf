// SPDX-License-Identifier: GPL-3.0-or-later
// The optional exit module of an install script: a shared library on the installation
// medium whose entry `zephentry` is called after an installation and before a removal.
// Module authors implement:
//   extern "C" LONG zephentry(HAB hab, HWND frame, ULONG action, const char* directory,
//                             ULONG flags);
#pragma once

#include <functional>
#include <string>

#include "installer/core/text.h"
#include "platform/types.h"

namespace installer {

using ZephEntryFn = platform::LONG (*)(platform::HAB hab, platform::HWND frame,
                                       platform::ULONG action, const char* directory,
                                       platform::ULONG flags);

inline constexpr platform::ULONG EXIT_AFTER_INSTALL = 1;
inline constexpr platform::ULONG EXIT_BEFORE_REMOVE = 2;

// Choice flags of the call after installing (those before removing are in removal.h).
inline constexpr platform::ULONG INSTALL_UPDATE_CONFIG = 0x01;
inline constexpr platform::ULONG INSTALL_DESKTOP_OBJECTS = 0x02;
inline constexpr platform::ULONG INSTALL_ALL_FILES = 0x08;
inline constexpr platform::ULONG INSTALL_OLDER_ONLY = 0x10;
inline constexpr platform::ULONG INSTALL_KEEP_EXISTING = 0x20;

// A loaded exit module; unloaded when the object dies. Move-only.
class ExitModule {
 public:
  ExitModule() = default;
  ~ExitModule();
  ExitModule(ExitModule&& other) noexcept;
  ExitModule& operator=(ExitModule&& other) noexcept;
  ExitModule(const ExitModule&) = delete;
  ExitModule& operator=(const ExitModule&) = delete;

  // Loads directory/name unless a module is loaded already (a failed load is tried
  // again next time), then finds `zephentry`. A
  // module that does not load is reported ("Can not load the exit module %s"), and the
  // entry that then cannot be found is reported too ("Can not find the entry zephentry in
  // %s"), each with the module's path. Loading runs the module's initialisers: the module
  // is trusted as the installation medium is. Main thread.
  void Load(const std::string& directory, const std::string& name,
            const std::function<void(const Text&)>& report);

  bool HasEntry() const { return entry_ != nullptr; }

  // Calls the entry; without one the call is skipped and counts as success (1).
  platform::LONG Call(platform::HAB hab, platform::HWND frame, platform::ULONG action,
                      const std::string& directory, platform::ULONG flags) const;

 private:
  void* handle_ = nullptr;      // dlopen handle; null when not loaded
  ZephEntryFn entry_ = nullptr;  // null when not found
};

}  // namespace installer
