// SPDX-License-Identifier: GPL-3.0-or-later
// The hot keys: the chord test, "Switch to Orthovigil", "Switch Back" and the chords handed
// to the hook library.
#include "main/check/hotkeys.h"

#include <cstdio>

#include "main/core/windowrules.h"
#include "platform/keys.h"

namespace orthovig {

namespace {

USHORT Flags(MPARAM mp1) { return static_cast<USHORT>(mp1 & 0xFFFF); }
USHORT Scan(MPARAM mp1) { return static_cast<USHORT>((mp1 >> 24) & 0xFF); }

bool Matches(const HotKey& entry, MPARAM mp1) {
  return HotKeyMatches(entry, static_cast<ULONG>(mp1));
}

void Emit(const std::function<void(const char*)>& trace, const char* line) {
  if (trace) {
    trace(line);
  } else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
}

}  // namespace

int IsHotkey(const Settings& settings, MPARAM mp1, const std::function<void(const char*)>& trace) {
  char line[40];
  std::snprintf(line, sizeof line, "short 1  %d \n", Flags(mp1));
  Emit(trace, line);
  std::snprintf(line, sizeof line, "Char 4   %c \n", static_cast<char>(Scan(mp1)));
  Emit(trace, line);
  for (const HotKey& entry : settings.HotKeyTable)
    if (Matches(entry, mp1)) return 1;
  return 0;
}

int CheckForHotkey(Checker& checker, MPARAM mp1, HWND hwndLast, HWND hwndMain,
                   ULONG mainMinimized, const SWP& restoredPos, const HotkeyWindow& window) {
  const Settings& s = *checker.setup.settings;
  if (!s.HotKeysOn || !Matches(s.HotKeyTable[0], mp1)) return 0;
  (void)hwndMain;
  if (window.mainActive) *window.mainActive = 1;
  checker.TargetWindow.store(hwndLast);
  ReleaseHooks(checker, 0);
  // A notification that came in with the chord (a keystroke processed, a misspelling
  // reported for the key before it) would lower the window again: drop one.
  QMSG q;
  (void)platform::WinPeekMsg(checker.setup.habMain, &q, 0, platform::WM_USER,
                             platform::WM_USER + 50, platform::PM_REMOVE);
  if (mainMinimized) {
    if (window.restoreAndActivate) window.restoreAndActivate(restoredPos);
  } else if (window.raiseAndFocusWordField) {
    window.raiseAndFocusWordField();
  }
  return 1;
}

int IsSwitchBack(const Settings& settings, MPARAM mp1) {
  return IsSwitchBackKey(settings, static_cast<ULONG>(mp1)) ? 1 : 0;
}

ULONG ApplyHotKeyChords(const Settings& settings) {
  vighook::HotKeyChord chords[2];
  for (int i = 0; i < 2; ++i) {
    chords[i].scanCode = settings.HotKeyTable[i].usScanCode;
    chords[i].modifier = settings.HotKeyTable[i].usModifier;
  }
  return vighook::SetHotKeyChords(chords, 2);
}

}  // namespace orthovig
