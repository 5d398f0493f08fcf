// SPDX-License-Identifier: GPL-3.0-or-later
// libvighelp.so: the communication object of the checker's help panels. The help window
// loads it and calls IPFMain with its viewport record when it opens; IPFMain finds the
// checker's main window through the named block "/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM" and
// subclasses the viewport window, and when that window is destroyed (the user closed the
// help window) UM_HELPCLOSED is posted to the main window, once. Without a running checker
// nothing is posted and the help window works as usual.
#pragma once

#include <cstddef>

#include "platform/functiontable.h"
#include "platform/messages.h"

#define VIGHELP_API __attribute__((visibility("default")))

namespace vighelp {

using platform::HAB;
using platform::HMQ;
using platform::HWND;
using platform::MPARAM;
using platform::MRESULT;
using platform::ULONG;

inline constexpr ULONG UM_HELPCLOSED = 0x1064;  // WM_USER+100, mp1 = mp2 = 0
inline constexpr const char* kMainWindowBlock = "/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM";

// The help window's application-controlled viewport record; only hWndParent (offset 16)
// is used.
struct ACVP {
  ULONG cb;          // size of the record
  HAB hAB;           // anchor block of the help window's thread
  HMQ hmq;           // its queue
  ULONG ObjectID;    // the panel's object id
  HWND hWndParent;   // the viewport window (offset 16)
  HWND hWndOwner;
  HWND hWndACVP;     // 0
};
static_assert(offsetof(ACVP, hWndParent) == 16);

// The message layer and named blocks of the program. The library holds none of its own:
// the help window hands over the program's (SetIPFPlatform) right after loading it; until
// then IPFMain finds no main window and subclasses nothing.
struct IPFPlatform {
  ULONG (*DosGetNamedSharedMem)(void** ppb, const char* name, ULONG flags);
  ULONG (*DosFreeMem)(void* pb);
  platform::PFNWP (*WinSubclassWindow)(HWND hwnd, platform::PFNWP proc);
  platform::BOOL (*WinPostMsg)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
};

extern "C" {
// Hands over the program's platform functions (copied). Null clears them.
VIGHELP_API void SetIPFPlatform(const IPFPlatform* functions);
// Reads the main window from the named block, subclasses record->hWndParent with
// IPFSubProc (once per window; the previous procedure is kept per window) and returns 0.
// Thread of the help window.
VIGHELP_API ULONG IPFMain(const ACVP* record);
// On WM_DESTROY posts UM_HELPCLOSED to the main window known when the window was
// subclassed (nothing when none); every message then goes to the window's previous
// procedure, whose answer it returns.
VIGHELP_API MRESULT IPFSubProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The function table for the fault logger (module "vighelp").
VIGHELP_API extern const orthovig::ModuleFunctionTable intaddIPF;
}

// Symbol names the help window looks up after loading the library.
inline constexpr const char* kIPFMainSymbol = "IPFMain";
inline constexpr const char* kSetPlatformSymbol = "SetIPFPlatform";
inline constexpr const char* kLibraryName = "libvighelp.so";

}  // namespace vighelp
