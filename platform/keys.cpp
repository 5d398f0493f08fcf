// SPDX-License-Identifier: GPL-3.0-or-later
// Translation of desktop key events into WM_CHAR parameters (rules in keys.h).
#include "platform/keys.h"

#include "platform/codepage.h"

namespace platform {

// X key codes are Linux key codes plus 8, so codes below 9 have no scan code. For example, key
// code 111 gives Linux 103, which maps to SC_UP (0x61).
UCHAR ScanCodeOfKeycode(ULONG keycode) {
  if (keycode < 9) return 0;
  const ULONG evdev = keycode - 8;
  if (evdev <= 88) return static_cast<UCHAR>(evdev);
  switch (evdev) {
    case 96: return SC_KP_ENTER;
    case 97: return SC_RIGHT_CTRL;
    case 98: return SC_KP_SLASH;
    case 99: return SC_PRINT;
    case 100: return SC_RIGHT_ALT;
    case 102: return SC_HOME;
    case 103: return SC_UP;
    case 104: return SC_PAGEUP;
    case 105: return SC_LEFT;
    case 106: return SC_RIGHT;
    case 107: return SC_END;
    case 108: return SC_DOWN;
    case 109: return SC_PAGEDOWN;
    case 110: return SC_INSERT;
    case 111: return SC_DELETE;
    case 119: return SC_PAUSE;
    default: return 0;
  }
}

// F keys are mapped by their offset: F5 (XK_F1 + 4) gives VK_F1 + 4 = 36. The keypad's cursor keys
// share the virtual keys of the main block.
USHORT VirtualKeyOfKeysym(ULONG keysym) {
  if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<USHORT>(VK_F1 + (keysym - XK_F1));
  switch (keysym) {
    case XK_BackSpace: return VK_BACKSPACE;
    case XK_Tab: return VK_TAB;
    case XK_ISO_Left_Tab: return VK_BACKTAB;
    case XK_Return: return VK_NEWLINE;
    case XK_KP_Enter: return VK_ENTER;
    case XK_Escape: return VK_ESC;
    case XK_space: return VK_SPACE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CTRL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_ALT;
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch: return VK_ALTGRAF;
    case XK_Caps_Lock: return VK_CAPSLOCK;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCRLLOCK;
    case XK_Pause: return VK_PAUSE;
    case XK_Break: return VK_BREAK;
    case XK_Print: return VK_PRINTSCRN;
    case XK_Sys_Req: return VK_SYSRQ;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior:
    case XK_KP_Prior: return VK_PAGEUP;
    case XK_Next:
    case XK_KP_Next: return VK_PAGEDOWN;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    default: return 0;
  }
}

char32_t KeysymToUnicode(ULONG keysym) {
  // Latin-1 keysyms equal their code point. The range 0x7F to 0x9F is skipped because it holds the
  // control codes DEL and C1.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  // Example: keysym 0x010020AC gives U+20AC.
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return keysym - 0x01000000;
  if (keysym == 0x20AC) return 0x20AC;  // EuroSign
  return 0;
}

namespace {

// The character that a virtual key carries with it; 0 for none.
char32_t CharacterOfVirtualKey(USHORT vk) {
  // Only these keys carry a character; arrows, F keys and modifiers give 0.
  switch (vk) {
    case VK_BACKSPACE: return 0x08;
    case VK_TAB:
    case VK_BACKTAB: return 0x09;
    case VK_NEWLINE:
    case VK_ENTER: return 0x0D;
    case VK_ESC: return 0x1B;
    case VK_SPACE: return 0x20;
    default: return 0;
  }
}

// C0 codes, DEL and the C1 range.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

WmCharParams TranslateKey(const DesktopKey& key, USHORT codePage) {
  const UCHAR scan = ScanCodeOfKeycode(key.keycode);
  const USHORT vk = VirtualKeyOfKeysym(key.keysym);

  // X reports the modifier state from before this key. The lines below therefore let a modifier
  // key's own press set its flag and its release clear it.
  bool shift = key.modifiers & KMOD_SHIFT;
  bool ctrl = key.modifiers & KMOD_CTRL;
  bool alt = key.modifiers & KMOD_ALT;
  bool altgr = key.modifiers & KMOD_ALTGR;
  if (vk == VK_SHIFT) shift = !key.release;
  if (vk == VK_CTRL) ctrl = !key.release;
  if (vk == VK_ALT) alt = !key.release;
  if (vk == VK_ALTGRAF) altgr = !key.release;
  // AltGr is a level shift and not Ctrl+Alt, so the character it selects comes without KC_CTRL or
  // KC_ALT.
  if (altgr) ctrl = alt = false;

  WmCharParams out;
  // A pending key gets no character; the character comes with the key that closes the sequence.
  out.pending = key.composing || (key.keysym >= XK_dead_first && key.keysym <= XK_dead_last) ||
                key.keysym == XK_Multi_key;

  char32_t character = 0;
  // A virtual key's fixed character wins over whatever the desktop composed.
  if (vk) {
    character = CharacterOfVirtualKey(vk);
  } else if (!out.pending) {
    const char32_t own = KeysymToUnicode(key.keysym);
    // With Ctrl held, the composed character is a control code. For Ctrl+S, key.character 0x13
    // gives way to the keysym's own 0x73 's'. When the keysym has no character of its own, the
    // composed one is kept.
    character = (ctrl || alt || key.character == 0) && own ? own : key.character;
    if (IsControl(character)) character = 0;
  }

  USHORT flags = 0;
  UCHAR byte = 0;
  if (character) {
    // When the character has no byte in the code page, byte stays 0 and KC_CHAR is left out.
    if (UnicodeToCp(codePage, character, &byte)) {
      flags |= KC_CHAR;
    } else {
      out.notInCodePage = true;
    }
  }
  if (vk) flags |= KC_VIRTUALKEY;
  if (scan) flags |= KC_SCANCODE;
  if (shift) flags |= KC_SHIFT;
  if (ctrl) flags |= KC_CTRL;
  if (alt) flags |= KC_ALT;
  if (key.release) flags |= KC_KEYUP;
  // An auto-repeated release gets no KC_PREVDOWN.
  if (key.autorepeat && !key.release) flags |= KC_PREVDOWN;

  // The repeat count is always 1. Example: pressing 'a' (key code 38, scan code 0x1E) with no
  // modifiers and a byte found sets flags KC_CHAR | KC_SCANCODE = 5, so mp1 = 0x1E010005.
  out.mp1 = flags | (ULONG{1} << 16) | (ULONG{scan} << 24);
  // Virtual key 0 leaves the high half of mp2 zero, as for letters.
  out.mp2 = ULONG{byte} | (ULONG{vk} << 16);
  return out;
}

}  // namespace platform
