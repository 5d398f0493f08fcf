// SPDX-License-Identifier: GPL-3.0-or-later
// The display's keyboard as xkbcommon sees it: translation of an observed key (key code
// plus the core state the event carried: modifiers in bits 0-7, group in bits 13-14) into a
// desktop key, with compose sequences; the key and the modifiers (Shift, AltGr) that type a
// keysym under given locks and group, for playback; the characters of the scan codes at
// levels 0-3 (none, Shift, AltGr, AltGr+Shift) of the group in force. Used on the
// backend's X thread only, except KeyChar, CanType and Serial (any thread).
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "hook/xkbshared.h"
#include "platform/keys.h"

namespace vighook::x11 {

class X11Keyboard {
 public:
  // Sets up XKB on the connection and loads the core keyboard's keymap. False when the
  // server lacks XKB or the keymap cannot be read.
  bool Init(xcb_connection_t* conn);
  // Loads the keymap again (after a keymap or keyboard change). False on failure (the old
  // keymap stays).
  bool Reload();

  // The desktop key of an observed key event. state: the event's core state. compose: feed
  // the key to the compose sequence (only for the one stream of all keys).
  platform::DesktopKey Translate(platform::ULONG keycode, platform::ULONG state, bool release,
                                 bool autorepeat, bool compose = true);

  // The key code and the modifiers to hold (core mask: Shift, the AltGr modifier) that type
  // keysym with the locked modifiers and group given. Prefers no modifier, then Shift, then
  // AltGr, then both. False when no key of that group types it.
  bool KeyForKeysym(platform::ULONG keysym, platform::ULONG lockedMods, int group,
                    platform::ULONG* keycode, platform::ULONG* mods);
  // A key code without any symbol, from the top of the range, not in the used set.
  platform::ULONG SpareKeycode(const std::map<platform::ULONG, platform::ULONG>& used) const;

  // The character of the key of a scan code at level 0..3 in the group in force, 0 for
  // none. Any thread.
  char32_t KeyChar(platform::UCHAR scan, int level);
  // True when a key of the group in force types character at some level, or a spare key
  // code can be lent it. Any thread.
  bool CanType(char32_t character);
  // Changes with every keymap, modifier map or group change (never 0). Any thread.
  platform::ULONG Serial() const { return serial_.load(); }

  // The layout group in force (from the server's XKB state).
  void SetGroup(int group);

  // The core state bits that hold Alt and AltGr (level-3 shift) on this display, from its
  // modifier map. Defaults: Mod1 and Mod5.
  void SetModifierMasks(platform::ULONG altMask, platform::ULONG altgrMask) {
    if (altMask_ == altMask && altgrMask_ == altgrMask) return;
    altMask_ = altMask;
    altgrMask_ = altgrMask;
    reverse_.clear();
    Refresh();
  }
  platform::ULONG AltGrMask() const { return altgrMask_; }

 private:
  void Refresh();

  xcb_connection_t* conn_ = nullptr;
  int32_t device_ = -1;
  std::unique_ptr<xkb_context, XkbContextFree> ctx_;
  std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap_;
  std::unique_ptr<xkb_state, XkbStateFree> state_;
  std::unique_ptr<xkb_compose_table, XkbComposeTableFree> composeTable_;
  std::unique_ptr<xkb_compose_state, XkbComposeStateFree> compose_;
  platform::ULONG altMask_ = 0x08, altgrMask_ = 0x80;
  int group_ = 0;  // layout group in force
  // (keysym, locks | group << 8) -> (key code, modifiers); key code 0: no key types it
  std::map<std::pair<platform::ULONG, platform::ULONG>, std::pair<platform::ULONG, platform::ULONG>>
      reverse_;

  std::mutex charsMu_;
  std::array<std::array<char32_t, 4>, 256> chars_{};  // guarded by charsMu_: scan, level
  bool spare_ = false;                                // guarded by charsMu_: a spare key exists
  std::atomic<platform::ULONG> serial_{1};
};

}  // namespace vighook::x11
