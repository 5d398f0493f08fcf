// SPDX-License-Identifier: GPL-3.0-or-later
// Word replacement by keystroke playback: the keyboard table (which key, with or without
// Shift, types each character of the code page on the desktop's keyboard) and PlayWord,
// which turns "delete the reported word and what followed it, type the new word" into a
// queue of keystroke records for the hook library's playback hook.
#pragma once

#include <string>

#include "main/check/checkthread.h"

namespace orthovig {

// Results of BuildKeyboardTable.
inline constexpr int kKeyboardOk = 0;
inline constexpr int kKeyboardNotOpened = 1;     // the desktop's keyboard could not be reached
inline constexpr int kKeyboardNoCodePage = 2;    // the code page is not a supported one
inline constexpr int kKeyboardNoTranslation = 3; // a key could not be translated

// Texts the main window shows for results 1, 2 and 3 (title "Orthovigil Error").
[[nodiscard]] const char* KeyboardTableErrorText(int result);

// The playback record templates: character down and up, Shift down and up, Backspace down
// and up (message WM_VIOCHAR). Index with the constants below.
enum KeyTemplate { kCharDown, kCharUp, kShiftDown, kShiftUp, kBackspaceDown, kBackspaceUp };
[[nodiscard]] const QMSG& KeystrokeTemplate(KeyTemplate which);

// Builds checker.keyboardTable from the desktop's live keyboard map, in the layout group in
// force (QueryDesktopKeyChar: scan codes 1..99 but 29 and 42, shift levels 0 and 1,
// converted to setup.codePage; then, as extra entries, the characters reached only with
// AltGr (levels 2 and 3) and those the desktop types through a spare key code,
// QueryDesktopCanType). Notes the desktop's keymap serial, so that PlayWord builds it
// again once the layout changed. Writes the trace line "codepage is N". Returns kKeyboardOk
// or one of the three failures. Needs the hook library's backend (it starts it when
// needed). At start-up, on the main thread or on StartAhead's thread (startahead.h), before
// the checking thread starts; later only by PlayWord.
[[nodiscard]] int BuildKeyboardTable(Checker& checker);

// Builds the table from a function that answers like QueryDesktopKeyChar (levels 0..3) and
// one that answers like QueryDesktopCanType (null: no character beyond the keys), for tests
// and for other keyboards. The table is never refreshed (serial 0). Returns as above.
using KeyCharFn = bool (*)(UCHAR scanCode, int shiftLevel, char32_t* character);
using CanTypeFn = bool (*)(char32_t character);
[[nodiscard]] int BuildKeyboardTableFrom(Checker& checker, KeyCharFn keyChar,
                                         CanTypeFn canType = nullptr);

// The first entry for ch (an upper-case ASCII letter is looked up in lower case), then the
// first extra entry; null when the desktop cannot type it. Any thread.
[[nodiscard]] const KeyboardEntry* FindKey(const KeyboardTable& table, UCHAR ch);

// What PlayWord did.
enum class PlayResult {
  kPlayed,           // UM_PLAYBACK posted with the queue
  kNoTarget,         // no typing window yet, or it is the main window: nothing done
  kPositionUnknown,  // the place of the word in the window is not known (or the word is
                     // not the one last reported there): nothing played, the status line
                     // says so
  kTrailRefused,     // a line end or tab, or something that cannot be typed again, follows
                     // the word, or too much does: nothing played, the status line says so
  kKeyMissing,       // a character of newWord has no key: "Error in Replace" (Replace) or
                     // the status line and a beep (abbreviation)
  kTooLong,          // the queue would not fit its 200 records: nothing played
  kNotPosted,        // the object window did not take UM_PLAYBACK
};

// Who asks for a replacement: the user with Replace in the main window (main thread), or
// an abbreviation being expanded while the user types (checking thread). While the user
// types, no message box may take the focus: failures go to the status line with a beep.
enum class ReplaceFor { kReplace, kAbbreviation };

// Status-line text when a character of the new word has no key: "C was not found on your
// keyboard". Any thread.
[[nodiscard]] std::string KeyMissingText(UCHAR missing);

// Replaces ReportedWord in the window that had the last keystroke by newWord (code-page
// bytes, zero-terminated), keeping what was typed after it: the decision is
// PlanReplacement's (wordassembler.h) on the trail; when it is safe, TargetWindow := that
// window, the main window lowered and the focus given to the target, the queue built
// (Backspaces over the word and the trail, then the new word and the trail again, Shift
// where needed; times as fFastBackspace asks), the trail forgotten, UM_PLAYBACK posted to
// the object window, which plays it with the input hooks released. When it is not safe,
// nothing is played, the trail is kept and the status line says why (with a beep for an
// abbreviation). Main thread (Replace) or checking thread (abbreviations); never both at
// once.
PlayResult PlayWord(Checker& checker, const char* newWord,
                    ReplaceFor caller = ReplaceFor::kReplace);

// Builds the queue of PlayWord into queue without side effects: deleteCount Backspace
// pairs, then newWord. Returns kPlayed, kPositionUnknown (deleteCount <= 0), kKeyMissing
// (*missing = the character) or kTooLong. Any thread.
PlayResult BuildPlayback(const KeyboardTable& table, LONG deleteCount, const char* newWord,
                         bool fastBackspace, PlaybackQueue& queue, UCHAR* missing);

}  // namespace orthovig
