// SPDX-License-Identifier: GPL-3.0-or-later
// The two narrow interfaces between the hook procedures and a desktop: a KeySource that
// reports what happens on the desktop (keys, chords, clicks, lock) and a KeyInjector that
// gives the focus away and plays a queue back. Each backend (x11/, wayland/, sim/) implements both;
// MakeBackend chooses one by name.
#pragma once

#include <memory>
#include <vector>

#include "hook/hook.h"

namespace vighook {

// Failures of a backend.
enum class HookError {
  kNone = 0,
  kNoDisplay,      // the desktop could not be reached (x11: $DISPLAY unset or refused)
  kNoExtension,    // the desktop lacks what the hook needs (x11: RECORD, XTEST, XKB)
  kRefused,        // the desktop refused the installation (sim: a failure asked for)
  kNotRunning,     // the backend has not been started
  kBusy,           // a playback is in progress
  kUnknownWindow,  // no such desktop window
  kUnknownBackend, // ORTHOVIGIL_HOOK names no backend
  kNoInputMethod,  // wayland: the compositor offers no input method and virtual keyboard
  kSeatTaken,      // wayland: another input method holds the seat
};

// Short English text of an error code. Never null.
const char* ToText(HookError error);

// What a backend reports. Implemented by the hook core; called on backend threads.
class HookSink {
 public:
  virtual ~HookSink() = default;
  // A key went down or up in the desktop window target (a registry handle, 0 when none).
  // time: the desktop's milliseconds. Called for every key while observing.
  virtual void KeyObserved(HWND target, const platform::DesktopKey& key, ULONG time) = 0;
  // A key event offered to the hot-key hook. Returns TRUE when the hook consumed it. May
  // block (it sends UM_ISHOTKEY), so a backend calls it from a thread that waits on nothing
  // the checker could be waiting for.
  virtual BOOL ChordKey(HWND target, const platform::DesktopKey& key, ULONG time) = 0;
  // A mouse button went down (button 1..), over the desktop window under (0 when unknown).
  virtual void ButtonPressed(ULONG button, HWND under) = 0;
  // The desktop became locked (true) or unlocked (false).
  virtual void LockChanged(bool locked) = 0;
  // The playback hook: skip TRUE asks to advance, FALSE for the current record, copied into
  // *qmsg, whose time field holds the current time on entry. Returns the milliseconds to
  // wait before the record is due (0: now).
  virtual ULONG PlaybackStep(BOOL skip, QMSG* qmsg) = 0;
  // Ends the playback before its end: the hook releases itself and posts UM_PLAYBACKDONE
  // with reason (PLAYBACK_KEYSHELD, PLAYBACK_NOFOCUS, PLAYBACK_FOCUSMOVED).
  virtual void PlaybackAbort(ULONG reason) = 0;
  // TRUE when the next skip will end the playback (all records fetched).
  virtual BOOL PlaybackAtEnd() = 0;
  // TRUE while the playback hook is installed (it releases itself at the end).
  virtual BOOL PlaybackInstalled() = 0;
};

// The observing side of a desktop.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Connects to the desktop and starts the backend's threads. Events go to sink, which must
  // outlive Stop. Errors: kNoDisplay, kNoExtension, kRefused.
  [[nodiscard]] virtual HookError Start(HookSink* sink) = 0;
  // Ends everything Start began; a playback in progress is abandoned. Idempotent.
  virtual void Stop() = 0;
  // Observing keys and clicks on (input hook installed) or off. When this returns with kNone
  // and on, every key pressed afterwards is reported. Errors: kNoExtension, kRefused,
  // kNotRunning.
  [[nodiscard]] virtual HookError SetObserving(bool on) = 0;
  // Taking the hot-key chords from the desktop on or off, with the chords to take.
  // *refused (may be null) receives the bit mask of chords another program holds.
  // Errors: kRefused, kNotRunning.
  [[nodiscard]] virtual HookError SetChords(bool on, const std::vector<HotKeyChord>& chords,
                                            ULONG* refused) = 0;
  // Watching for the desktop lock on or off. Errors: kRefused, kNotRunning.
  [[nodiscard]] virtual HookError SetLockWatch(bool on) = 0;
  // TRUE while the desktop is locked.
  [[nodiscard]] virtual bool Locked() = 0;
  // The desktop window with the keyboard focus, 0 when none.
  [[nodiscard]] virtual HWND Focus() = 0;
  // See QueryDesktopKeyChar (shiftLevel 0..3).
  [[nodiscard]] virtual bool KeyChar(UCHAR scanCode, int shiftLevel, char32_t* character) = 0;
  // See QueryDesktopCanType.
  [[nodiscard]] virtual bool CanType(char32_t character) = 0;
  // See QueryDesktopKeymapSerial (never 0 while running).
  [[nodiscard]] virtual ULONG KeymapSerial() = 0;
};

// The acting side of a desktop.
class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Starts driving the sink's PlaybackStep until the playback hook releases itself, typing
  // each record into target (a desktop window) at its time. The first record is typed only
  // once every key of the user is up and target holds the focus; when that does not come
  // about in time, or the focus leaves target while the queue plays, the backend calls the
  // sink's PlaybackAbort with the reason instead. Returns at once. Errors: kBusy,
  // kNotRunning, kNoExtension.
  [[nodiscard]] virtual HookError StartPlayback(HWND target) = 0;
  // Gives the keyboard focus to a desktop window. Errors: kUnknownWindow, kNotRunning.
  [[nodiscard]] virtual HookError SetFocus(HWND hwnd) = 0;
};

class Backend : public KeySource, public KeyInjector {};

// The backend named by name ("x11", "wayland" or "sim"), or null for another name (and for
// "wayland" in a build without it).
std::unique_ptr<Backend> MakeBackend(const char* name);

// The code page of the hook's characters (SetHookCodePage). Any thread.
USHORT HookCodePage();

// The backends.
std::unique_ptr<Backend> MakeSimBackend();
std::unique_ptr<Backend> MakeX11Backend();
std::unique_ptr<Backend> MakeWaylandBackend();

// Milliseconds of a monotonic clock, the time base of QMSG::time for played records and of
// the simulated desktop's keys. Any thread.
ULONG MonotonicMs();

}  // namespace vighook
