// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of the main window and the match dialog that need no window: the start-up
// option, the status texts, the background colour cycle, the Switch Back and Switch To
// chords, the ordering of matches by score, the exactness of a scan and the capitalisation
// of a replacement. The windows in main/ui and main/matchdlg call these; tests feed them
// plain values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/core/settings.h"

namespace orthovig {

using platform::SHORT;

// ---------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------

// True when an argument after the program name is "/log" in any case. argv[0] is skipped.
[[nodiscard]] bool HasLogOption(int argc, const char* const* argv);

// ---------------------------------------------------------------------------------------
// Main window
// ---------------------------------------------------------------------------------------

inline constexpr int kWordFieldLimit = 29;  // characters of the word field
inline constexpr int kAddWordChars = 49;    // characters Add reads from the word field
inline constexpr int kNormalBackground = 15;  // the pale grey colour index

// The status line after Add: the word (cut to 49 characters) followed by
// " added to dictionary" or " not added to dictionary".
[[nodiscard]] std::string AddedStatusText(std::string_view word, bool added);

// The next background colour index of the cycle: 1..15, after 15 comes 1.
[[nodiscard]] int NextBackgroundColor(int index);

// The menu texts that show the two run-time switches.
[[nodiscard]] const char* AbbreviationsMenuText(ULONG on);  // "Abbreviations ON!" / "OFF!"
[[nodiscard]] const char* HotkeysMenuText(ULONG on);        // "Hotkeys ON!" / "OFF!"

// True when a key event (WM_CHAR mp1) is the chord of a hot-key entry: the entry bound, its
// scan code equal to the event's (bits 24-31) and its modifier sharing a bit with the
// event's key flags (bits 0-15).
[[nodiscard]] bool HotKeyMatches(const HotKey& key, ULONG mp1);

// True when a key typed in the main window is the Switch Back hot key: fHotKeys set,
// HotKeyTable entry 1 bound, the event's scan code (bits 24-31 of mp1) equal to it, the
// event's key flags sharing a bit with its modifier, and no key release. Ctrl is not tested.
[[nodiscard]] bool IsSwitchBackKey(const Settings& s, ULONG mp1);

// True when a released chord reaching the main window (UM_HOTKEY) is "Switch to
// Orthovigil": HotKeyTable entry 0 bound, HotKeysOn set, the scan code equal to entry 0's
// and the key flags sharing a bit with its modifier.
[[nodiscard]] bool IsSwitchToChord(const Settings& s, ULONG mp1);

// ---------------------------------------------------------------------------------------
// Match dialog
// ---------------------------------------------------------------------------------------

inline constexpr USHORT kMinExactness = 50;
inline constexpr USHORT kMaxExactness = 99;
inline constexpr USHORT kDefaultExactness = 75;
inline constexpr int kMatchedWordSize = 52;    // bytes of the matched-word copy
inline constexpr int kReplacementSize = 49;    // bytes of a replacement, terminating zero included

// The exactness a dialog opens with: a stored value below 50 gives 75; one above 99 (the
// slider's right end) gives 99.
[[nodiscard]] USHORT OpeningExactness(USHORT stored);

// The index at which a match of score goes into a list whose scores are listed (highest
// first): before the first lower score, so equal scores keep their order of arrival.
[[nodiscard]] int MatchInsertIndex(const std::vector<SHORT>& listed, SHORT score);

// The matches of one scan, best first, as the dialog lists them.
class MatchList {
 public:
  // Inserts a match and returns its index.
  int Insert(std::string word, SHORT score);
  void Clear();
  [[nodiscard]] int Count() const { return static_cast<int>(words_.size()); }
  [[nodiscard]] const std::string& Word(int i) const { return words_[static_cast<size_t>(i)]; }
  [[nodiscard]] SHORT Score(int i) const { return scores_[static_cast<size_t>(i)]; }

 private:
  std::vector<std::string> words_;
  std::vector<SHORT> scores_;
};

// The replacement for a chosen match: the match cut to 48 characters, its first letter in
// upper case when the matched word begins with an upper-case letter (ASCII A-Z, or an
// upper-case letter of the code page). matched and match are code-page text.
[[nodiscard]] std::string ReplacementFor(std::string_view matched, std::string_view match,
                                         USHORT codePage);

}  // namespace orthovig
