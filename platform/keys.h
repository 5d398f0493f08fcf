// SPDX-License-Identifier: GPL-3.0-or-later
// Key events: the key flags, virtual keys and scan codes of the WM_CHAR message, the X
// keysyms they are made from, and the translation of one desktop key event into the two
// 32-bit WM_CHAR parameters:
//   mp1: bits 0-15 key flags (KC_*), bits 16-23 repeat count, bits 24-31 scan code;
//   mp2: bits 0-15 character (code page byte), bits 16-31 virtual key (VK_*).
#pragma once

#include "platform/types.h"

namespace platform {

// Key flags (low 16 bits of mp1).
inline constexpr USHORT KC_CHAR = 0x0001;        // the character field is valid
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;  // the virtual-key field is valid
inline constexpr USHORT KC_SCANCODE = 0x0004;    // the scan-code field is valid
inline constexpr USHORT KC_SHIFT = 0x0008;       // a Shift key is down
inline constexpr USHORT KC_CTRL = 0x0010;        // a Ctrl key is down
inline constexpr USHORT KC_ALT = 0x0020;         // an Alt key is down (AltGr is not Alt)
inline constexpr USHORT KC_KEYUP = 0x0040;       // the key went up
inline constexpr USHORT KC_PREVDOWN = 0x0080;    // the key was down already: auto-repeat

// Virtual keys (high 16 bits of mp2).
inline constexpr USHORT VK_BREAK = 4;
inline constexpr USHORT VK_BACKSPACE = 5;
inline constexpr USHORT VK_TAB = 6;
inline constexpr USHORT VK_BACKTAB = 7;
inline constexpr USHORT VK_NEWLINE = 8;  // the main Enter key
inline constexpr USHORT VK_SHIFT = 9;
inline constexpr USHORT VK_CTRL = 10;
inline constexpr USHORT VK_ALT = 11;
inline constexpr USHORT VK_ALTGRAF = 12;
inline constexpr USHORT VK_PAUSE = 13;
inline constexpr USHORT VK_CAPSLOCK = 14;
inline constexpr USHORT VK_ESC = 15;
inline constexpr USHORT VK_SPACE = 16;
inline constexpr USHORT VK_PAGEUP = 17;
inline constexpr USHORT VK_PAGEDOWN = 18;
inline constexpr USHORT VK_END = 19;
inline constexpr USHORT VK_HOME = 20;
inline constexpr USHORT VK_LEFT = 21;
inline constexpr USHORT VK_UP = 22;
inline constexpr USHORT VK_RIGHT = 23;
inline constexpr USHORT VK_DOWN = 24;
inline constexpr USHORT VK_PRINTSCRN = 25;
inline constexpr USHORT VK_INSERT = 26;
inline constexpr USHORT VK_DELETE = 27;
inline constexpr USHORT VK_SCRLLOCK = 28;
inline constexpr USHORT VK_NUMLOCK = 29;
inline constexpr USHORT VK_ENTER = 30;  // the keypad Enter key
inline constexpr USHORT VK_SYSRQ = 31;
inline constexpr USHORT VK_F1 = 32;  // VK_F1 + n - 1 is Fn, up to F24
inline constexpr USHORT VK_F12 = 43;
inline constexpr USHORT VK_F24 = 55;

// Scan codes of the main block that the checker acts on (the Linux key code).
inline constexpr UCHAR SC_BACKSPACE = 0x0E;
inline constexpr UCHAR SC_TAB = 0x0F;
inline constexpr UCHAR SC_ENTER = 0x1C;
inline constexpr UCHAR SC_LEFT_CTRL = 0x1D;
inline constexpr UCHAR SC_LEFT_SHIFT = 0x2A;
inline constexpr UCHAR SC_RIGHT_SHIFT = 0x36;
inline constexpr UCHAR SC_SPACE = 0x39;
inline constexpr UCHAR SC_KP_DELETE = 0x53;  // Delete of the numeric keypad

// Scan codes that are not the Linux key code (X key code - 8).
inline constexpr UCHAR SC_KP_ENTER = 0x5A;
inline constexpr UCHAR SC_RIGHT_CTRL = 0x5B;
inline constexpr UCHAR SC_KP_SLASH = 0x5C;
inline constexpr UCHAR SC_PRINT = 0x5D;
inline constexpr UCHAR SC_RIGHT_ALT = 0x5E;
inline constexpr UCHAR SC_PAUSE = 0x5F;
inline constexpr UCHAR SC_HOME = 0x60;
inline constexpr UCHAR SC_UP = 0x61;
inline constexpr UCHAR SC_PAGEUP = 0x62;
inline constexpr UCHAR SC_LEFT = 0x63;
inline constexpr UCHAR SC_RIGHT = 0x64;
inline constexpr UCHAR SC_END = 0x65;
inline constexpr UCHAR SC_DOWN = 0x66;
inline constexpr UCHAR SC_PAGEDOWN = 0x67;
inline constexpr UCHAR SC_INSERT = 0x68;
inline constexpr UCHAR SC_DELETE = 0x69;  // the grey Delete; the keypad Delete is 0x53

// X keysyms used here (values of the X protocol).
inline constexpr ULONG XK_space = 0x0020;
inline constexpr ULONG XK_ISO_Level3_Shift = 0xFE03;  // AltGr
inline constexpr ULONG XK_ISO_Left_Tab = 0xFE20;      // Shift+Tab
inline constexpr ULONG XK_dead_first = 0xFE50;        // dead_grave ...
inline constexpr ULONG XK_dead_last = 0xFE8F;         // ... last dead key
inline constexpr ULONG XK_BackSpace = 0xFF08;
inline constexpr ULONG XK_Tab = 0xFF09;
inline constexpr ULONG XK_Return = 0xFF0D;
inline constexpr ULONG XK_Pause = 0xFF13;
inline constexpr ULONG XK_Scroll_Lock = 0xFF14;
inline constexpr ULONG XK_Sys_Req = 0xFF15;
inline constexpr ULONG XK_Escape = 0xFF1B;
inline constexpr ULONG XK_Multi_key = 0xFF20;  // Compose
inline constexpr ULONG XK_Home = 0xFF50;
inline constexpr ULONG XK_Left = 0xFF51;
inline constexpr ULONG XK_Up = 0xFF52;
inline constexpr ULONG XK_Right = 0xFF53;
inline constexpr ULONG XK_Down = 0xFF54;
inline constexpr ULONG XK_Prior = 0xFF55;  // Page Up
inline constexpr ULONG XK_Next = 0xFF56;   // Page Down
inline constexpr ULONG XK_End = 0xFF57;
inline constexpr ULONG XK_Print = 0xFF61;
inline constexpr ULONG XK_Insert = 0xFF63;
inline constexpr ULONG XK_Break = 0xFF6B;
inline constexpr ULONG XK_Mode_switch = 0xFF7E;
inline constexpr ULONG XK_Num_Lock = 0xFF7F;
inline constexpr ULONG XK_KP_Enter = 0xFF8D;
inline constexpr ULONG XK_KP_Home = 0xFF95;
inline constexpr ULONG XK_KP_Left = 0xFF96;
inline constexpr ULONG XK_KP_Up = 0xFF97;
inline constexpr ULONG XK_KP_Right = 0xFF98;
inline constexpr ULONG XK_KP_Down = 0xFF99;
inline constexpr ULONG XK_KP_Prior = 0xFF9A;
inline constexpr ULONG XK_KP_Next = 0xFF9B;
inline constexpr ULONG XK_KP_End = 0xFF9C;
inline constexpr ULONG XK_KP_Insert = 0xFF9E;
inline constexpr ULONG XK_KP_Delete = 0xFF9F;
inline constexpr ULONG XK_KP_Decimal = 0xFFAE;
inline constexpr ULONG XK_KP_Divide = 0xFFAF;
inline constexpr ULONG XK_F1 = 0xFFBE;  // XK_F1 + n - 1 is Fn, up to F24
inline constexpr ULONG XK_F24 = 0xFFD5;
inline constexpr ULONG XK_Shift_L = 0xFFE1;
inline constexpr ULONG XK_Shift_R = 0xFFE2;
inline constexpr ULONG XK_Control_L = 0xFFE3;
inline constexpr ULONG XK_Control_R = 0xFFE4;
inline constexpr ULONG XK_Caps_Lock = 0xFFE5;
inline constexpr ULONG XK_Alt_L = 0xFFE9;
inline constexpr ULONG XK_Alt_R = 0xFFEA;
inline constexpr ULONG XK_Delete = 0xFFFF;

// Modifier state of a desktop key event (KeyEvent::modifiers).
inline constexpr ULONG KMOD_SHIFT = 0x01;
inline constexpr ULONG KMOD_CTRL = 0x02;
inline constexpr ULONG KMOD_ALT = 0x04;
inline constexpr ULONG KMOD_ALTGR = 0x08;  // level-3 shift (AltGr, Mode_switch)
inline constexpr ULONG KMOD_CAPSLOCK = 0x10;
inline constexpr ULONG KMOD_NUMLOCK = 0x20;

// One key event of the desktop, as the keyboard observer sees it.
struct DesktopKey {
  ULONG keycode = 0;        // X key code (Linux key code + 8)
  ULONG keysym = 0;         // keysym of the key at the current level; 0 when none
  char32_t character = 0;   // character the key composed (CapsLock, dead keys and compose
                            // sequences already applied); 0 when none
  ULONG modifiers = 0;      // KMOD_* in force before this key (as X reports the state)
  bool release = false;     // the key went up
  bool autorepeat = false;  // a repeated press of a key held down
  bool composing = false;   // the key is inside an unfinished compose sequence
};

// The translation of one key event.
struct WmCharParams {
  ULONG mp1 = 0;               // key flags | repeat count << 16 | scan code << 24
  ULONG mp2 = 0;               // character | virtual key << 16
  bool pending = false;        // a dead key or a key inside a compose sequence: it types
                               // nothing yet; the character arrives with the closing key
  bool notInCodePage = false;  // the key typed a character the code page lacks: character
                               // 0 and no KC_CHAR
};

// Turns a desktop key event into WM_CHAR parameters, the character in code page codePage
// (437 or 850):
//  - scan code: ScanCodeOfKeycode; KC_SCANCODE when it is not 0; repeat count 1;
//  - virtual key: VirtualKeyOfKeysym; KC_VIRTUALKEY when it is not 0; Backspace, Tab,
//    Shift+Tab, both Enter keys, Esc and Space also carry their character (0x08, 0x09, 0x0D,
//    0x1B, 0x20), other virtual keys none;
//  - character of the other keys: the composed character (the keysym's when none was
//    composed); with Ctrl or Alt held (not AltGr) the keysym's, so Ctrl+S gives 's' and
//    not a control code; control codes are no character; KC_CHAR when it is in the code page;
//  - KC_SHIFT, KC_CTRL, KC_ALT from the modifiers, where a modifier key's own press adds its
//    flag and its release removes it; with AltGr in force neither KC_CTRL nor KC_ALT;
//  - KC_KEYUP for a release, KC_PREVDOWN for an auto-repeated press.
// Pure function; any thread.
[[nodiscard]] WmCharParams TranslateKey(const DesktopKey& key, USHORT codePage);

// Scan code of an X key code: the Linux key code for 1..88, the SC_* numbers above for the
// keys of the cursor block and the other extended keys, 0 for any other key.
[[nodiscard]] UCHAR ScanCodeOfKeycode(ULONG keycode);

// Virtual key of a keysym, 0 when the keysym has none (letters, digits, punctuation, the
// keypad's digits and operators).
[[nodiscard]] USHORT VirtualKeyOfKeysym(ULONG keysym);

// Unicode character that a keysym types by itself (Latin-1 keysyms and the 0x01000000 +
// code point form), 0 when none. Pure.
[[nodiscard]] char32_t KeysymToUnicode(ULONG keysym);

}  // namespace platform
