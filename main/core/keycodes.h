// SPDX-License-Identifier: GPL-3.0-or-later
// The key flags, virtual keys and scan codes that the word assembler acts on.
//
// Stand-ins until the platform's key header is merged: the values are those of the
// platform's key events, so this file can be replaced by platform/keys.h without any change
// in behaviour.
#pragma once

#include "platform/types.h"

namespace orthovig::keys {

using platform::USHORT;

// Key flags (bits 0-15 of a WM_CHAR message's first parameter).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;

// Virtual keys (bits 16-31 of the second parameter).
inline constexpr USHORT VK_BACKSPACE = 5;
inline constexpr USHORT VK_TAB = 6;
inline constexpr USHORT VK_NEWLINE = 8;
inline constexpr USHORT VK_SHIFT = 9;
inline constexpr USHORT VK_CTRL = 10;
inline constexpr USHORT VK_LEFT = 21;
inline constexpr USHORT VK_UP = 22;
inline constexpr USHORT VK_RIGHT = 23;
inline constexpr USHORT VK_DOWN = 24;
inline constexpr USHORT VK_DELETE = 27;

// Scan codes (bits 24-31 of the first parameter).
inline constexpr unsigned SC_BACKSPACE = 0x0E;
inline constexpr unsigned SC_TAB = 0x0F;
inline constexpr unsigned SC_ENTER = 0x1C;
inline constexpr unsigned SC_LEFTCTRL = 0x1D;
inline constexpr unsigned SC_LEFTSHIFT = 0x2A;
inline constexpr unsigned SC_RIGHTSHIFT = 0x36;
inline constexpr unsigned SC_SPACE = 0x39;
inline constexpr unsigned SC_PADDELETE = 0x53;  // Delete of the numeric keypad
inline constexpr unsigned SC_UP = 0x61;
inline constexpr unsigned SC_LEFT = 0x63;
inline constexpr unsigned SC_RIGHT = 0x64;
inline constexpr unsigned SC_DOWN = 0x66;

}  // namespace orthovig::keys
