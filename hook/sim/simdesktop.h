// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated desktop, the hook library's "sim" backend (ORTHOVIGIL_HOOK=sim): windows
// with process, title, class and style, a keyboard focus, a lock state, a US keyboard, and
// a text buffer per window that applies the keys typed into it (characters, Backspace,
// Delete, cursor keys, Enter, Tab), so that a test can type into a window and read its text
// afterwards. Played records go into the focused window's buffer the same way.
//
// Typing (SimKey, SimPress, SimType) runs the hooks on the calling thread, as the desktop
// platform runs them on the typing program's thread: first the input hook sees the key, then
// the hot-key hook may consume it, and only then does the focused window get it. A hot-key
// hook's UM_ISHOTKEY is sent from the calling thread: a test that owns the object window
// answers it directly; with the object window on another thread the call waits for it.
// While the desktop is locked, keys go to the lock screen: no window gets them.
//
// The desktop lives for the whole process; SimReset empties it. Windows are registered in
// the hook library's registry, so QueryDesktopWindow answers for them. Every function may be
// called from any thread, but typing and Stop must not overlap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hook/hook.h"

namespace vighook::sim {

// A window to create.
struct SimWindow {
  std::string exeName;    // executable base name of its process
  ULONG pid = 0;          // its process id
  std::string title;      // UTF-8
  std::string className;  // e.g. "#6" for an entry field
  ULONG style = 0;        // e.g. ES_UNREADABLE for a password field
};

// Which installation the desktop refuses (SimFailInstall).
enum class SimHook { kStart, kInput, kHotKey, kLockup, kPlayback };

// Empties the desktop: no windows, no focus, unlocked, no failures, counters and the played
// log cleared. A running backend stays attached.
VIGHOOK_API void SimReset();

// Creates a window; the first window of an empty desktop gets the focus. Returns its handle.
VIGHOOK_API HWND SimCreateWindow(const SimWindow& window);
// Destroys a window (the focus moves to none when it had it). FALSE when unknown.
VIGHOOK_API BOOL SimDestroyWindow(HWND hwnd);
// Gives a window the focus. FALSE when unknown.
VIGHOOK_API BOOL SimSetFocus(HWND hwnd);
// The focused window, 0 when none.
VIGHOOK_API HWND SimQueryFocus();
// Changes a window's title (UTF-8). FALSE when unknown.
VIGHOOK_API BOOL SimSetTitle(HWND hwnd, std::string_view title);

// Locks or unlocks the desktop. Locking calls the lockup hook when it is installed.
VIGHOOK_API void SimSetLocked(bool locked);

// Makes the desktop refuse (fail = true) or accept again an installation.
VIGHOOK_API void SimFailInstall(SimHook hook, bool fail);
// How many times the hook was installed (off -> on) since the last SimReset.
VIGHOOK_API ULONG SimInstallCount(SimHook hook);
// TRUE while the hook is installed.
VIGHOOK_API BOOL SimInstalled(SimHook hook);

// One key event into the focused window; key.modifiers are the modifiers held before it.
VIGHOOK_API void SimKey(const platform::DesktopKey& key);
// Presses and releases the key of keysym with the modifiers (KMOD_SHIFT, KMOD_CTRL,
// KMOD_ALT) held around it: modifier presses, the key down and up, modifier releases.
// FALSE when the US keyboard has no key for keysym.
VIGHOOK_API BOOL SimPress(ULONG keysym, ULONG modifiers = 0);
// Types UTF-8 text: each character with its key of the US keyboard (Shift where it needs
// it); "\n" is Enter, "\t" Tab, "\b" Backspace. A character the keyboard lacks is typed as
// a key that composes it. FALSE for invalid UTF-8 (nothing is typed then).
VIGHOOK_API BOOL SimType(std::string_view utf8);
// A mouse button press (and release) over the focused window.
VIGHOOK_API void SimClick(ULONG button = 1);

// The text of a window in UTF-8, and its cursor (characters from the start).
VIGHOOK_API std::string SimWindowText(HWND hwnd);
VIGHOOK_API ULONG SimWindowCursor(HWND hwnd);
// Replaces a window's text (UTF-8) and puts the cursor at its end. FALSE when unknown.
VIGHOOK_API BOOL SimSetWindowText(HWND hwnd, std::string_view utf8);

// The records the playback hook handed to the desktop since the last SimReset, in order
// (record 0 twice at the start of each playback, as the hook hands it out).
VIGHOOK_API std::vector<QMSG> SimPlayedRecords();
// TRUE while a playback is being driven.
VIGHOOK_API BOOL SimPlaybackRunning();

}  // namespace vighook::sim
