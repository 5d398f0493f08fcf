// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook: the modal "Settings" dialog whose eleven pages edit the settings
// record, the WAV names, the four program and window lists, the hot keys and the
// abbreviations. The main window opens it with RunSettingsNotebook and, after it closes,
// tells the checking thread and the sound server that settings may have changed (and, after
// OK, saves the profile). The pages and their rules are described in notebook/README.md.
#pragma once

#include <functional>
#include <vector>

#include "main/core/settings.h"
#include "main/notebook/core/hotkeys.h"  // NotebookKey

class QWidget;

namespace orthovig {

// What the notebook needs from the program. Every callback may be empty; the comment says
// what happens then. All callbacks are called on the GUI thread, while the notebook runs.
struct NotebookContext {
  // The keyboard table, entries in table order (the hot-keys page lists its keys and finds
  // a key's character by scan code). Empty: the page offers no keys and shows chords by
  // scan code ("Ctrl+Alt+#25").
  std::vector<NotebookKey> keyboardTable;
  // The code page of the settings' texts (lists, abbreviations, key characters): 850 or 437.
  USHORT codePage = 850;
  // Shows the help panel with this id (500 for the Help button; F1 gives the panel of the
  // control with the focus). Empty: the Help button is disabled and F1 does nothing.
  std::function<void(int panelId)> showHelp;
  // Checks a WAV file name that the user has changed; returns true when it names a readable
  // WAV file. On false the callee has already told the user why (a message box).
  // Empty: GetWavHeader(name, nullptr) of the sound server (whose setup shows the box).
  std::function<bool(const char* fileName)> checkWav;
  // Sounds one beep (Hz, ms) and returns when it has sounded. Empty: a tone through the
  // audio device, else the desktop bell.
  std::function<void(ULONG freq, ULONG durationMs)> beep;
  // Registers a page (or the notebook dialog) with bubble help when it is created, and
  // deregisters it when it goes. A control's bubble text is NotebookString(its id) of
  // main/notebook/strings.h; every control carries its id in the property "controlId".
  // Empty: the texts are shown as tool tips instead.
  std::function<void(QWidget* window)> registerBubbleHelp;
  std::function<void(QWidget* window)> deregisterBubbleHelp;
};

// Runs the settings notebook modally over owner (may be null). The dialog starts on the page
// that was on top when it was last closed with OK (Record.ulFirstPage), else on the first.
// OK: every page that was shown stores its values into settings (pages never shown change
// nothing), Record.ulFirstPage gets the page on top, and the result is true. Cancel or
// closing the window: settings are left exactly as they were, and the result is false.
// GUI thread only; other threads may read settings meanwhile (they are written only when
// OK is pressed, field by field, like every settings change of the main thread).
bool RunSettingsNotebook(QWidget* owner, Settings& settings, const NotebookContext& context);

}  // namespace orthovig
