// SPDX-License-Identifier: GPL-3.0-or-later
// The display's keyboard as xkbcommon sees it: translation of an observed key (key code
// plus the core state the event carried: modifiers in bits 0-7, group in bits 13-14) into a
// desktop key, with compose sequences; the key and Shift level that type a keysym under
// given locks and group, for playback; the characters of the scan codes at shift levels 0
// and 1. Used on the backend's X thread only, except KeyChar (any thread).
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <array>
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

  // The key code and whether Shift is needed to type keysym with the locked modifiers and
  // group given (no other modifier held). Prefers a key without Shift. False when no key of
  // that group types it.
  bool KeyForKeysym(platform::ULONG keysym, platform::ULONG lockedMods, int group,
                    platform::ULONG* keycode, bool* shift);
  // A key code without any symbol, from the top of the range, not in the used set.
  platform::ULONG SpareKeycode(const std::map<platform::ULONG, platform::ULONG>& used) const;

  // The character of the key of a scan code at shift level 0 or 1 in group 0, 0 for none.
  // Any thread.
  char32_t KeyChar(platform::UCHAR scan, int level);

  // The core state bits that hold Alt and AltGr (level-3 shift) on this display, from its
  // modifier map. Defaults: Mod1 and Mod5.
  void SetModifierMasks(platform::ULONG altMask, platform::ULONG altgrMask) {
    altMask_ = altMask;
    altgrMask_ = altgrMask;
  }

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
  std::map<std::pair<platform::ULONG, platform::ULONG>, std::pair<platform::ULONG, bool>> reverse_;

  std::mutex charsMu_;
  std::array<std::array<char32_t, 2>, 256> chars_{};  // guarded by charsMu_
};

}  // namespace vighook::x11
