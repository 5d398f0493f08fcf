// SPDX-License-Identifier: GPL-3.0-or-later
// The display's keyboard through xkbcommon (see x11keyboard.h). Observed keys are
// translated with the state the event itself carried, never with a locally tracked state,
// so that group changes made by other clients are seen.
#include "hook/x11/x11keyboard.h"

#include <clocale>
#include <cstdlib>
#include <string_view>

#include "platform/codepage.h"

namespace vighook::x11 {

using platform::ULONG;

namespace {

// Core protocol modifier bits of an event's state. Alt and AltGr have no fixed bit here; they come
// from SetModifierMasks.
constexpr ULONG kShiftMask = 0x01;
constexpr ULONG kLockMask = 0x02;
constexpr ULONG kControlMask = 0x04;

}  // namespace

// Order matters: conn_ and device_ must be set before Reload, which compiles the keymap from that
// device. compose_ is created only when the locale has a compose table; otherwise it stays null.
bool X11Keyboard::Init(xcb_connection_t* conn) {
  conn_ = conn;
  if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                   XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                   nullptr, nullptr))
    return false;
  device_ = xkb_x11_get_core_keyboard_device_id(conn);
  if (device_ < 0) return false;
  ctx_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!ctx_) return false;
  composeTable_ = LocaleComposeTable(ctx_.get());
  if (composeTable_)
    compose_.reset(xkb_compose_state_new(composeTable_.get(), XKB_COMPOSE_STATE_NO_FLAGS));
  // Reload also runs Refresh, so a successful Init leaves chars_ filled and the serial bumped.
  return Reload();
}

bool X11Keyboard::Reload() {
  // The keymap and state are built in locals and moved in only when both succeed, so a failure
  // keeps the old pair.
  std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap(
      xkb_x11_keymap_new_from_device(ctx_.get(), conn_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return false;
  std::unique_ptr<xkb_state, XkbStateFree> state(xkb_state_new(keymap.get()));
  if (!state) return false;
  keymap_ = std::move(keymap);
  state_ = std::move(state);
  // The cached key codes belong to the old keymap, so KeyForKeysym must search again.
  reverse_.clear();
  Refresh();
  return true;
}

// The characters of every scan code at the four levels of the group in force, whatever the
// locks: what the layout puts on the keys, as the user sees them now.
void X11Keyboard::Refresh() {
  // The table is built without the lock and then copied in under charsMu_, so readers on other
  // threads wait only for the copy.
  std::array<std::array<char32_t, 4>, 256> chars{};
  // Only depressed modifiers are set and the locks are 0, so Caps Lock does not change the table.
  const ULONG levelMods[4] = {0, kShiftMask, altgrMask_, kShiftMask | altgrMask_};
  for (int level = 0; level < 4; ++level) {
    // state_ serves as scratch here. Translate and KeyForKeysym overwrite it on each call, so
    // nothing relies on its contents between calls.
    xkb_state_update_mask(state_.get(), levelMods[level], 0, 0, 0, 0,
                          static_cast<xkb_layout_index_t>(group_));
    for (ULONG keycode = 8; keycode < 256; ++keycode) {
      const platform::UCHAR scan = platform::ScanCodeOfKeycode(keycode);
      // Scan 0 means the key code has no scan code. When several key codes share a scan code, the
      // first one with a character at that level wins.
      if (scan == 0 || chars[scan][level]) continue;
      const char32_t c = xkb_state_key_get_utf32(state_.get(), keycode);
      // Control characters and DEL stay 0, which means no character.
      if (c >= 0x20 && c != 0x7F) chars[scan][level] = c;
    }
  }
  // With an empty used set, this asks whether any key code without symbols exists. CanType then
  // accepts any keysym-backed character.
  const bool spare = SpareKeycode({}) != 0;
  {
    std::lock_guard lock(charsMu_);
    chars_ = chars;
    spare_ = spare;
  }
  // Incremented only after the new table is published. Readers that see a changed serial read the
  // new table.
  serial_.fetch_add(1);
}

void X11Keyboard::SetGroup(int group) {
  // The same group again is a no-op: no refresh and no serial change.
  if (group == group_) return;
  group_ = group;
  Refresh();
}

char32_t X11Keyboard::KeyChar(platform::UCHAR scan, int level) {
  std::lock_guard lock(charsMu_);
  // Levels outside 0..3 give 0. A UCHAR scan code always falls within the 256 rows.
  return level >= 0 && level < 4 ? chars_[scan][level] : 0;
}

bool X11Keyboard::CanType(char32_t character) {
  // With a spare key code, any remaining character counts, since that key can be lent to it.
  if (character < 0x20 || character == 0x7F || xkb_utf32_to_keysym(character) == 0) return false;
  std::lock_guard lock(charsMu_);
  if (spare_) return true;
  for (const auto& levels : chars_)
    for (char32_t c : levels)
      if (c == character) return true;
  return false;
}

platform::DesktopKey X11Keyboard::Translate(ULONG keycode, ULONG state, bool release,
                                             bool autorepeat, bool compose) {
  platform::DesktopKey key;
  key.keycode = keycode;
  key.release = release;
  key.autorepeat = autorepeat;
  // The low 8 bits are modifiers and bits 13-14 are the group. For example, state 0x2001 gives
  // Shift in group 1.
  const ULONG mods = state & 0xFF;
  xkb_state_update_mask(state_.get(), mods, 0, 0, 0, 0, (state >> 13) & 3);
  key.keysym = xkb_state_key_get_one_sym(state_.get(), keycode);
  key.character = xkb_state_key_get_utf32(state_.get(), keycode);
  if (mods & kShiftMask) key.modifiers |= platform::KMOD_SHIFT;
  if (mods & kControlMask) key.modifiers |= platform::KMOD_CTRL;
  if (mods & altMask_) key.modifiers |= platform::KMOD_ALT;
  if (mods & altgrMask_) key.modifiers |= platform::KMOD_ALTGR;
  if (mods & kLockMask) key.modifiers |= platform::KMOD_CAPSLOCK;
  if (compose) ApplyCompose(compose_.get(), &key);
  return key;
}

bool X11Keyboard::KeyForKeysym(ULONG keysym, ULONG lockedMods, int group, ULONG* keycode,
                               ULONG* mods) {
  // Locks fill the low byte and the group sits above it. For example, Lock (0x02) in group 1 gives
  // 0x102. A miss is cached as (0, 0) too, so an untypable keysym is not searched again until
  // reverse_ is cleared.
  const auto cacheKey = std::make_pair(keysym, (lockedMods & 0xFF) | (ULONG(group) << 8));
  auto it = reverse_.find(cacheKey);
  if (it == reverse_.end()) {
    std::pair<ULONG, ULONG> found{0, 0};
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap_.get());
    const xkb_keycode_t max = xkb_keymap_max_keycode(keymap_.get());
    // The locks take part (Caps Lock turns the plain key of a letter into its capital), so
    // the modifiers found are those that give keysym with the locks as they are.
    const ULONG passes[4] = {0, kShiftMask, altgrMask_, kShiftMask | altgrMask_};
    // The loop stops at the first pass that finds the keysym, so fewer modifiers are preferred.
    // Within a pass, the lowest key code wins.
    for (int pass = 0; pass < 4 && found.first == 0; ++pass) {
      // With no AltGr bit, passes 2 and 3 would repeat passes 0 and 1.
      if (pass >= 2 && altgrMask_ == 0) break;
      xkb_state_update_mask(state_.get(), passes[pass], 0, lockedMods & 0xFF, 0, 0,
                            static_cast<xkb_layout_index_t>(group));
      for (xkb_keycode_t kc = min; kc <= max && kc < 256; ++kc) {
        if (xkb_state_key_get_one_sym(state_.get(), kc) == keysym) {
          found = {kc, passes[pass]};
          break;
        }
      }
    }
    it = reverse_.emplace(cacheKey, found).first;
  }
  *keycode = it->second.first;
  *mods = it->second.second;
  // Key code 0 in the cache means no key types the keysym.
  return *keycode != 0;
}

ULONG X11Keyboard::SpareKeycode(const std::map<ULONG, ULONG>& used) const {
  const xkb_keycode_t min = xkb_keymap_min_keycode(keymap_.get());
  xkb_keycode_t max = xkb_keymap_max_keycode(keymap_.get());
  if (max > 255) max = 255;
  // The search runs from the top down and never below key code 8. A key with no layouts carries no
  // symbols. The values in used are key codes already lent.
  for (xkb_keycode_t kc = max; kc >= min && kc >= 8; --kc) {
    if (xkb_keymap_num_layouts_for_key(keymap_.get(), kc) != 0) continue;
    bool taken = false;
    for (const auto& [sym, code] : used) taken = taken || code == kc;
    if (!taken) return kc;
  }
  return 0;
}

}  // namespace vighook::x11
