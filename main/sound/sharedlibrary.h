// SPDX-License-Identifier: GPL-3.0-or-later
// SharedLibrary: a move-only owner of one library loaded at run time with dlopen, and the
// typed look-up of its functions. Used by the audio backends.
#pragma once

#include <dlfcn.h>

#include <utility>

namespace orthovig {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { Reset(); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  SharedLibrary(SharedLibrary&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
  }

  // Loads the library by its file name (searched as the dynamic linker does). The code
  // stays mapped after Reset (RTLD_NODELETE): audio libraries start threads and register
  // per-thread data whose clean-up must never run into unmapped code. False when the
  // library cannot be loaded; the object is then empty.
  [[nodiscard]] bool Open(const char* fileName) {
    Reset();
    handle_ = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return handle_ != nullptr;
  }

  // Sets *fn to the named function of the library (searched with its dependencies).
  // False, with *fn null, when the library has no such symbol or none is loaded.
  template <typename Fn>
  [[nodiscard]] bool Get(const char* name, Fn* fn) const {
    *fn = nullptr;
    if (handle_ == nullptr) return false;
    void* sym = ::dlsym(handle_, name);
    if (sym == nullptr) return false;
    *fn = reinterpret_cast<Fn>(sym);
    return true;
  }

  [[nodiscard]] bool IsOpen() const { return handle_ != nullptr; }

  // Releases the library (a no-op when none is loaded).
  void Reset() {
    if (void* h = std::exchange(handle_, nullptr)) ::dlclose(h);
  }

 private:
  void* handle_ = nullptr;  // dlopen handle; null when nothing is loaded
};

}  // namespace orthovig
