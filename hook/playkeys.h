// SPDX-License-Identifier: GPL-3.0-or-later
// What one playback record means as a key of the desktop. Records are WM_CHAR/WM_VIOCHAR
// messages: mp1 key flags (bits 0-15) and scan code (24-31), mp2 character (bits 0-7) and
// virtual key (16-31). The character decides what is typed: its own key, with Shift when
// the layout needs it, is chosen by the backend, so the queue's Shift records only mark
// intent and type nothing of their own.
#pragma once

#include "hook/hook.h"

namespace vighook {

struct PlayKey {
  enum class Kind { kNone, kPress, kRelease };
  Kind kind = Kind::kNone;   // kNone: the record types nothing (WM_NULL, other messages)
  char32_t character = 0;    // printable character to type (Unicode), 0 when none
  ULONG keysym = 0;          // keysym of a key without a printable character (BackSpace,
                             // Tab, Return, Escape, Delete, cursor keys, F-keys), else 0
  UCHAR scan = 0;            // the record's scan code; with neither character nor keysym
                             // the key of this scan code is pressed as it is
  bool modifier = false;     // a Shift, Ctrl or Alt record: types nothing of its own
};

// Decodes a record; characters are bytes of codePage. Pure; any thread.
[[nodiscard]] PlayKey DecodeRecord(const QMSG& record, USHORT codePage);

// The keysym of a virtual key that types no printable character (VK_BACKSPACE ->
// BackSpace, VK_LEFT -> Left, VK_F1 -> F1, ...), 0 for others. Pure.
[[nodiscard]] ULONG KeysymOfVirtualKey(USHORT vk);

}  // namespace vighook
