// SPDX-License-Identifier: GPL-3.0-or-later
// The hot-keys page's rules (see hotkeys.h).
#include "main/notebook/core/hotkeys.h"

#include <algorithm>

namespace orthovig::notebook {

std::vector<UCHAR> HotKeyChoices(const std::vector<NotebookKey>& keyboard) {
  std::vector<UCHAR> choices;
  for (const NotebookKey& key : keyboard) {
    // Shift-held entries and Tab are skipped, and a repeated character keeps only its first entry.
    if ((key.ulShiftFlag & kShiftHeldBit) != 0 || key.chChar == '\t') continue;
    if (std::find(choices.begin(), choices.end(), key.chChar) == choices.end()) {
      choices.push_back(key.chChar);
    }
  }
  // Sorting happens after deduplication, giving the ascending code-page order the page lists.
  std::sort(choices.begin(), choices.end());
  return choices;
}

USHORT ScanCodeOfChar(const std::vector<NotebookKey>& keyboard, UCHAR ch) {
  for (const NotebookKey& key : keyboard) {
    // When a character appears more than once, its first entry wins; 0 means not found.
    if (key.chChar == ch) return key.usScanCode;
  }
  return 0;
}

UCHAR CharOfScanCode(const std::vector<NotebookKey>& keyboard, USHORT scanCode) {
  for (const NotebookKey& key : keyboard) {
    if (key.usScanCode == scanCode) return key.chChar;
  }
  return 0;
}

const char* ChordPrefix(USHORT modifier) {
  // Any modifier without the 0x08 bit, 0 included, gives the Alt prefix.
  return (modifier & KC_SHIFT) != 0 ? "Ctrl+Shift+" : "Ctrl+Alt+";
}

std::string ChordText(const HotKey& key, const std::vector<NotebookKey>& keyboard) {
  if (key.usScanCode == 0) return "Nothing";
  std::string text = ChordPrefix(key.usModifier);
  const UCHAR ch = CharOfScanCode(keyboard, key.usScanCode);
  if (ch != 0) {
    text += static_cast<char>(ch);
  } else {
    // For example, a KC_SHIFT modifier with scan code 57 absent from the table gives
    // "Ctrl+Shift+#57".
    text += "#" + std::to_string(key.usScanCode);
  }
  return text;
}

}  // namespace orthovig::notebook
