// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's program-wide values that the main window owns and other threads read: the
// pause flag, the window the focus goes back to, and the main window's handle. One instance
// per program (tests make their own). The word state (ReportedWord, TrailCount) is in
// wordassembler.h.
#pragma once

#include <atomic>

#include "platform/types.h"

namespace orthovig {

struct ProgramState {
  // 1 while checking is off: the check box is cleared, or a modal dialog or the help is
  // open; the hooks are then not installed again. Written by the main thread; read by the
  // checking thread (after a playback).
  std::atomic<platform::ULONG> CheckingPaused{0};
  // The desktop window where the user was typing, where the focus goes back to. Written by
  // the main thread (hot key) and by word replacement; read by the main thread.
  std::atomic<platform::HWND> TargetWindow{0};
  // The main window's message window; 0 until it exists. Written by the main thread.
  std::atomic<platform::HWND> HwndMain{0};
};

}  // namespace orthovig
