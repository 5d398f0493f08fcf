// SPDX-License-Identifier: GPL-3.0-or-later
// The hot-keys page's rules without Qt: which keys of the keyboard table it offers, the text
// of a chord, and the scan code of a chosen key.
#pragma once

#include <string>
#include <vector>

#include "main/core/settings.h"

namespace orthovig {

// One key of the keyboard, as the keyboard table of the main program holds it.
struct NotebookKey {
  UCHAR chChar = 0;       // the character the key gives in this shift state (code page text)
  USHORT usScanCode = 0;  // the key's scan code (1-99)
  ULONG ulShiftFlag = 0;  // 0: no Shift; 9: Shift must be held
};

namespace notebook {

inline constexpr USHORT KC_SHIFT = 0x08;  // hot-key modifier: Ctrl+Shift
inline constexpr USHORT KC_ALT = 0x20;    // hot-key modifier: Ctrl+Alt
inline constexpr ULONG kShiftHeldBit = 0x08;  // bit of ulShiftFlag: Shift must be held

// The two functions, in HotKeyTable order.
inline constexpr const char* kHotKeyFunctionNames[2] = {"Switch to Orthovigil", "Switch Back"};

// The characters the page offers for a key: the entries without kShiftHeldBit, Tab left out,
// each character once (its first entry), in ascending order of the code-page byte.
[[nodiscard]] std::vector<UCHAR> HotKeyChoices(const std::vector<NotebookKey>& keyboard);

// The scan code of the first entry whose character is ch; 0 when there is none.
[[nodiscard]] USHORT ScanCodeOfChar(const std::vector<NotebookKey>& keyboard, UCHAR ch);

// The character of the first entry with scanCode; 0 when there is none.
[[nodiscard]] UCHAR CharOfScanCode(const std::vector<NotebookKey>& keyboard, USHORT scanCode);

// "Ctrl+Shift+" or "Ctrl+Alt+" by the modifier: with the KC_SHIFT bit Shift, else Alt.
[[nodiscard]] const char* ChordPrefix(USHORT modifier);

// The chord text of a hot key, in code-page text: "Nothing" when its scan code is 0, else
// ChordPrefix followed by the key's character; a scan code with no character in the table
// is shown as "#" and its decimal number.
[[nodiscard]] std::string ChordText(const HotKey& key, const std::vector<NotebookKey>& keyboard);

}  // namespace notebook
}  // namespace orthovig
