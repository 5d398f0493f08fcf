// SPDX-License-Identifier: GPL-3.0-or-later
// The help windows' communication object (vighelp.h). It keeps, per subclassed viewport
// window, the previous procedure and the main window known when it was subclassed, so
// several viewports can live at once and each posts its own UM_HELPCLOSED.
#include "help/vighelp.h"

#include <cstring>
#include <map>
#include <mutex>


namespace vighelp {

namespace {

struct Viewport {
  platform::PFNWP previous = nullptr;  // the window's procedure before IPFSubProc
  HWND main = 0;                       // gets UM_HELPCLOSED; 0: nobody
};

struct State {
  std::mutex mutex;                      // the map is touched by one thread, kept safe anyway
  IPFPlatform functions{};               // all null until handed over
  std::map<HWND, Viewport> viewports;
};

State& St() {
  static State state;
  return state;
}

}  // namespace

extern "C" {

VIGHELP_API void SetIPFPlatform(const IPFPlatform* functions) {
  std::lock_guard lock(St().mutex);
  St().functions = functions != nullptr ? *functions : IPFPlatform{};
}

VIGHELP_API ULONG IPFMain(const ACVP* record) {
  State& st = St();
  IPFPlatform f;
  {
    std::lock_guard lock(st.mutex);
    f = st.functions;
  }
  if (record == nullptr || f.WinSubclassWindow == nullptr) return 0;
  HWND main = 0;
  void* block = nullptr;
  if (f.DosGetNamedSharedMem != nullptr &&
      f.DosGetNamedSharedMem(&block, kMainWindowBlock, 0x0001 /* PAG_READ */) == 0 &&
      block != nullptr) {
    std::memcpy(&main, block, sizeof main);
    if (f.DosFreeMem != nullptr) (void)f.DosFreeMem(block);
  }
  const HWND viewport = record->hWndParent;
  {
    std::lock_guard lock(st.mutex);
    if (st.viewports.count(viewport) != 0) {
      st.viewports[viewport].main = main;  // subclassed already: never twice
      return 0;
    }
  }
  const platform::PFNWP previous = f.WinSubclassWindow(viewport, &IPFSubProc);
  if (previous != nullptr) {
    std::lock_guard lock(st.mutex);
    st.viewports[viewport] = Viewport{previous, main};
  }
  return 0;
}

VIGHELP_API MRESULT IPFSubProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  State& st = St();
  Viewport v;
  IPFPlatform f;
  {
    std::lock_guard lock(st.mutex);
    const auto it = st.viewports.find(hwnd);
    if (it == st.viewports.end()) return 0;
    v = it->second;
    f = st.functions;
    if (msg == platform::WM_DESTROY) st.viewports.erase(it);
  }
  if (msg == platform::WM_DESTROY && v.main != 0 && f.WinPostMsg != nullptr) {
    f.WinPostMsg(v.main, UM_HELPCLOSED, 0, 0);
  }
  return v.previous(hwnd, msg, mp1, mp2);
}

namespace {
const orthovig::FunctionEntry kFunctions[] = {
    {reinterpret_cast<const void*>(&IPFMain), "IPFMain"},
    {reinterpret_cast<const void*>(&IPFSubProc), "IPFSubProc"},
    {nullptr, nullptr},
};
}  // namespace

const orthovig::ModuleFunctionTable intaddIPF = {"vighelp", 2, kFunctions, 1};

}  // extern "C"

}  // namespace vighelp
