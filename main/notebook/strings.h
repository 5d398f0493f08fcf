// SPDX-License-Identifier: GPL-3.0-or-later
// The string table of the settings notebook: the bubble-help text of each control, by the
// control's id (the id of a page's frame gives the page's own text). Plain data, no Qt, so
// that the bubble-help library and the tests read the same texts as the pages.
#pragma once

#include <string_view>

namespace orthovig {

struct NotebookStringEntry {
  int id;            // control id
  const char* text;  // its bubble-help text
};

inline constexpr NotebookStringEntry kNotebookStrings[] = {
    // The notebook frame.
    {500, "Settings dialog"},
    {501, "Settings notebook"},
    {1, "Accepts any changes and dismisses the dialog"},
    {2, "Cancels the action and dismisses the dialog"},
    // "Mi~sspelled" page.
    {938, "When words are misspelled dialog options page"},
    {302, "Float window to top until next keystroke"},
    {305, "Float for a number of seconds if misspelled"},
    {306, "Number of seconds to float window on top"},
    {307, "Always float window on top of all windows"},
    {312, "Popup the window even if it is minimized"},
    {939, "Cycle background color if misspelled"},
    // "Mis~c" page.
    {300, "Micellaneous options dialog page"},
    {303, "Backspace considered to destroy previous char"},
    {304, "Warn if you typed something rude!"},
    {308, "Reset words after a certain amount of time"},
    {309, "Seconds keyboard is idle before resetting"},
    {310, "Number of characters makes a word to spell check"},
    {311, "A quote char is part of the word"},
    {313, "Start Orthovigil minimized"},
    {314, "Start with spell checking disabled"},
    {315, "Max number of words returned in a search"},
    {316, "Use fast backspacing"},
    {317, "Make a click sound when word reset"},
    // "~Beep/Wav" page.
    {1900, "Sound options page"},
    {1901, "Check to be notified of incorrect word by a wav"},
    {1902, "Wav to play when word is incorrect"},
    {1903, "Wav to play when you are being rude!"},
    {1904, "Play a beep when word is misspelled"},
    {1905, "A warning,note or custom beep sound to play"},
    {1906, "Frequency of the first beep"},
    {1907, "Length of time for first beep"},
    {1908, "Frequency of the second beep"},
    {1909, "Length of time for pause between beeps"},
    {1910, "Length of time for second beep"},
    // Exclusion and inclusion pages.
    {700, "Program names and window titles criteria page"},
    {920, "List of your exclusions or inclusions"},
    {925, "Enter the item you want to exclude or include"},
    {927, "Adds the item in the entry field to the listbox"},
    {928, "Deletes the selected item in the listbox"},
    {929, "The programs running now: the one picked goes into the entry field"},
    // "~Hot Keys" page.
    {800, "Hot Keys dialog page"},
    {801, "Turn hotkeys on or off"},
    {802, "List of available functions"},
    {803, "If SHIFT key is used in the hotkey"},
    {804, "If ALT key is used in the hotkey"},
    {805, "Available keys to choose from"},
    {806, "Binds the function to the hotkey"},
    {807, "Clears the function"},
    // "~Abbreviations" page.
    {1000, "Abbreviations dialog page"},
    {1001, "Enter abbreviated string"},
    {1002, "What the string expands to"},
    {1003, "Add the abbeviation"},
    {1004, "Deletes the abbeviation"},
    {1005, "List of current abbreviations"},
    {1006, "Turns abbreviations on or off"},
};

// The text of id; null when the table has none (such a control shows no bubble).
[[nodiscard]] constexpr const char* NotebookString(int id) {
  for (const NotebookStringEntry& entry : kNotebookStrings) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

}  // namespace orthovig
