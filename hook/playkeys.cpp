// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of playback records into desktop keys (rules in playkeys.h).
#include "hook/playkeys.h"

#include "platform/codepage.h"

namespace vighook {

using namespace platform;

// Named keys map one to one, with VK_NEWLINE giving Return and VK_ENTER giving keypad Enter.
// Function keys are computed from their offset. Any other virtual key gives 0.
ULONG KeysymOfVirtualKey(USHORT vk) {
  switch (vk) {
    case VK_BACKSPACE: return XK_BackSpace;
    case VK_TAB: return XK_Tab;
    case VK_BACKTAB: return XK_ISO_Left_Tab;
    case VK_NEWLINE: return XK_Return;
    case VK_ENTER: return XK_KP_Enter;
    case VK_ESC: return XK_Escape;
    case VK_PAGEUP: return XK_Prior;
    case VK_PAGEDOWN: return XK_Next;
    case VK_END: return XK_End;
    case VK_HOME: return XK_Home;
    case VK_LEFT: return XK_Left;
    case VK_UP: return XK_Up;
    case VK_RIGHT: return XK_Right;
    case VK_DOWN: return XK_Down;
    case VK_INSERT: return XK_Insert;
    case VK_DELETE: return XK_Delete;
    default: break;
  }
  // Both the VK_F range and the keysym range are used as consecutive runs, so VK_F1 + 4 gives
  // XK_F1 + 4, which is F5.
  if (vk >= VK_F1 && vk <= VK_F24) return XK_F1 + (vk - VK_F1);
  return 0;
}

// Decoding stops at the first rule that applies: message type, then modifier scan code, then
// control byte, then printable byte, then virtual key. A record that matches none of them keeps
// only its kind and scan code.
PlayKey DecodeRecord(const QMSG& record, USHORT codePage) {
  PlayKey key;
  // Messages of any other type, WM_NULL included, come back with kind kNone and type nothing.
  if (record.msg != WM_CHAR && record.msg != WM_VIOCHAR) return key;
  const ULONG mp1 = static_cast<ULONG>(record.mp1);
  const ULONG mp2 = static_cast<ULONG>(record.mp2);
  const USHORT flags = static_cast<USHORT>(mp1 & 0xFFFF);
  key.scan = static_cast<UCHAR>(mp1 >> 24);
  key.kind = flags & KC_KEYUP ? PlayKey::Kind::kRelease : PlayKey::Kind::kPress;
  // Modifier records return before the character is read, so a Shift record never types its
  // character byte.
  switch (key.scan) {
    case SC_LEFT_SHIFT: case SC_RIGHT_SHIFT: case SC_LEFT_CTRL: case SC_RIGHT_CTRL:
    case 0x38 /* left Alt */: case SC_RIGHT_ALT:
      key.modifier = true;
      return key;
    default: break;
  }
  const UCHAR ch = static_cast<UCHAR>(mp2 & 0xFF);
  // Control bytes are turned into keysyms before the printable test. For example, 0x0D becomes
  // Return instead of being passed to the code page.
  switch (ch) {
    case 0x08: key.keysym = XK_BackSpace; return key;
    case 0x09: key.keysym = XK_Tab; return key;
    case 0x0D: key.keysym = XK_Return; return key;
    case 0x1B: key.keysym = XK_Escape; return key;
    default: break;
  }
  // Bytes 0x20 and up, except DEL, are converted through the code page. The result goes in
  // character and keysym stays 0.
  if (ch >= 0x20 && ch != 0x7F) {
    key.character = CpToUnicode(codePage, ch);
    return key;
  }
  // Without KC_VIRTUALKEY both character and keysym stay 0, and the backend presses the scan code
  // as it is.
  if (flags & KC_VIRTUALKEY) key.keysym = KeysymOfVirtualKey(static_cast<USHORT>(mp2 >> 16));
  return key;
}

}  // namespace vighook
