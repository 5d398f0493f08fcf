// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys: which chords are hot keys (asked by the hot-key hook through UM_ISHOTKEY)
// and what "Switch to Orthovigil" does when its chord is released (UM_HOTKEY). "Switch
// Back" is the main window's own (WM_CHAR there, UM_SWITCHBACK).
#pragma once

#include <functional>

#include "main/check/checkthread.h"

namespace orthovig {

// 1 when the chord in mp1 (key flags bits 0-15, scan code bits 24-31) is one of the two
// hot keys of settings.HotKeyTable: same scan code (never 0) and the entry's modifier
// among the key flags. HotKeysOn is not looked at: the chord is taken from the
// application even when the hot keys are switched off. Writes the two trace lines
// "short 1  N" and "Char 4   C". Checking thread (UM_ISHOTKEY); must not wait.
[[nodiscard]] int IsHotkey(const Settings& settings, MPARAM mp1,
                           const std::function<void(const char*)>& trace = {});

// The main window's part of "Switch to Orthovigil".
struct HotkeyWindow {
  ULONG* mainActive = nullptr;  // MainActive of the main window, set to 1
  // Restores the minimised main window at (x, y) of the position, activated and on top.
  std::function<void(const SWP& restoredPos)> restoreAndActivate;
  // Brings the main window to the top and puts the focus in its word field.
  std::function<void()> raiseAndFocusWordField;
};

// Carries out "Switch to Orthovigil" for the released chord mp1 when entry 0 is bound,
// HotKeysOn is set and the chord matches it: MainActive := 1, TargetWindow := hwndLast,
// hooks released, the first waiting message WM_USER..WM_USER+50 of the calling thread's
// queue removed, then the window restored (when mainMinimized) or raised with the focus
// in the word field. Returns 1 when it acted, 0 when the chord is not function 0's.
// Main thread.
int CheckForHotkey(Checker& checker, MPARAM mp1, HWND hwndLast, HWND hwndMain,
                   ULONG mainMinimized, const SWP& restoredPos, const HotkeyWindow& window);

// 1 when a WM_CHAR in the main window (mp1) is "Switch Back": fHotKeys set, entry 1 bound,
// same scan code, the entry's modifier among the key flags, not a key release. The caller
// then posts UM_SWITCHBACK with TargetWindow. Main thread.
[[nodiscard]] int IsSwitchBack(const Settings& settings, MPARAM mp1);

// Hands the chords of HotKeyTable to the hook library (SetHotKeyChords), so that they are
// grabbed when the hot-key hook is installed, or at once when it is. Returns the bit mask
// of chords another program holds (bit 0 "Switch to Orthovigil", bit 1 "Switch Back").
// Any thread but a hook's.
ULONG ApplyHotKeyChords(const Settings& settings);

}  // namespace orthovig
