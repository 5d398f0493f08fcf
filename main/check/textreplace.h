// SPDX-License-Identifier: GPL-3.0-or-later
// Word replacement in place, through the accessibility bus: when the field the user typed in
// publishes its text (AT-SPI's Text and EditableText interfaces), the reported word is found
// in the field and exactly its characters are replaced, wherever the caret has gone since.
// Keystroke playback (replace.h) stays the way for fields that publish nothing (xterm,
// programs without accessibility). No Qt and no X11: libdbus-1 is loaded at run time
// (dbuslink.h), the field is the one AccessibilityFocus saw last in the target's process.
//
// States of one replacement (TextReplacer::Replace, on the checking thread):
//
//   Asked --no bus, no focus known in the process, a password text (never read), no
//         editable text, read-only, a toolkit whose offsets are not known, a call that
//         failed or took over 250 ms--> Unavailable [nothing changed: keystrokes may go]
//   Asked --object checked--> Reading (caret, length, at most 4096 units each side of it)
//   Reading --word not there as a whole word, or not at the offsets found when read again
//         --> Gone [nothing changed; the status line says so]
//   Reading --the occurrence nearest the caret--> Editing (delete it, insert the new word)
//   Editing --read back as planned (the caret set back when the toolkit left it behind)
//         --> Replaced
//   Editing --read back otherwise, or a call failed--> Unsure [nothing more is done; the
//         status line asks the user to look]
//
// The text read lives in memory for the one call only: it is never logged nor written.
//
// How the checker drives it:
//   1. the program makes one AccessibilityFocus, shares it with the password probe and a
//      TextReplacer, and puts MakeFieldReplacer(...) into CheckerSetup::replaceInField;
//   2. Replace in the main window calls RequestReplace (any thread): the new word goes to
//      the object window in UM_REPLACEWORD, so the GUI thread never waits for the bus;
//   3. the checking thread runs ReplaceWord for it, and CheckForAbbreviation runs
//      ReplaceWord for an expansion;
//   4. ReplaceWord: with fReplaceInField set it asks replaceInField first. Replaced: the
//      keystroke trail is forgotten (ForgetTrail) and the focus goes back to the target.
//      Gone or Unsure: the status line says why, nothing is played. Unavailable, or the
//      setting off: PlayWord, which plays keystrokes only where the distance is known.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/check/checkthread.h"
#include "main/check/replace.h"

namespace orthovig {

class AccessibilityFocus;

// ---- the plan, without a bus ------------------------------------------------------------

// What the toolkit counts its text offsets in: GTK in characters, Qt in UTF-16 code units.
enum class TextUnits { kCharacters, kUtf16 };

// The units of the toolkit named by an application's ToolkitName ("gtk", "GTK", "Qt"); none
// for a toolkit whose offsets are not known.
[[nodiscard]] std::optional<TextUnits> UnitsOfToolkit(std::string_view toolkitName);

// Length of text in units.
[[nodiscard]] long UnitLength(std::u32string_view text, TextUnits units);

// Index of the character of text that begins `offset` units from its start (text.size()
// for the end); npos when the offset falls inside a character or beyond the end.
[[nodiscard]] size_t IndexOfUnit(std::u32string_view text, long offset, TextUnits units);

// UTF-8 to characters; an invalid byte becomes U+FFFD (it is one unit either way).
[[nodiscard]] std::u32string DecodeText(std::string_view utf8);
[[nodiscard]] std::string EncodeText(std::u32string_view text);

// An occurrence of the word in the text read: [start, end) in characters.
struct WordSpan {
  size_t start = 0;
  size_t end = 0;
};

// The occurrence of word in text as a whole word (the characters on both sides are no word
// characters) nearest to the caret (a character index in text). When trailChars > 0 (the
// keys typed after the word are known), an occurrence that ends at most trailChars before
// the caret is taken first. Nearest: least distance from the caret to the occurrence (0
// when the caret is inside it); at equal distance the one before the caret. None when the
// word is not there.
[[nodiscard]] std::optional<WordSpan> FindNearestWord(
    std::u32string_view text, size_t caret, std::u32string_view word, size_t trailChars,
    const std::function<bool(char32_t)>& isWordChar);

// Where the caret belongs after [start, end) was replaced by newLength units: moved by the
// change in length when it was after the word, left when before, and kept inside the new
// word (at most at its end) when it was inside the old one.
[[nodiscard]] long CaretAfterReplace(long caret, long start, long end, long newLength);

// ---- the bus ----------------------------------------------------------------------------

// One replacement asked of the bus.
struct FieldRequest {
  ULONG pid = 0;                 // process of the target window
  std::u32string word;           // the reported word, as typed
  size_t trailChars = 0;         // keys typed after it, when known; 0 unknown
  std::function<bool(char32_t)> isWordChar;  // the word assembler's word characters
  // The new text for the occurrence found (its case pattern kept).
  std::function<std::u32string(std::u32string_view found)> replacementFor;
};

// Edits fields over the accessibility bus. One per program; Replace on one thread at a time
// (the checking thread). Keeps a private connection to the bus once it has one.
class TextReplacer {
 public:
  explicit TextReplacer(std::shared_ptr<AccessibilityFocus> focus);
  ~TextReplacer();
  TextReplacer(const TextReplacer&) = delete;
  TextReplacer& operator=(const TextReplacer&) = delete;

  // Replaces the word in the field of process request.pid that last held the focus. *why
  // gets a status-line text for kGone and kUnsure, and the reason for kUnavailable. Each
  // call on the bus waits at most 250 ms.
  FieldOutcome Replace(const FieldRequest& request, std::string* why);

  // Sets the session's org.a11y.Status.IsEnabled (on the session bus), which Qt programs
  // read when they start to decide whether to publish their fields. on: switched on when
  // off. Off: switched back off only when this replacer switched it on (a screen reader
  // may need it). Waits at most 250 ms per call; false when the bus did not answer.
  bool SwitchAccessibility(bool on);

 private:
  struct Call;
  struct Bus;  // libdbus and the connection (textreplace.cpp)
  std::shared_ptr<AccessibilityFocus> focus_;
  std::unique_ptr<Bus> bus_;
};

// Status-line texts.
inline constexpr const char* kWordGoneText =
    "Word not replaced: it is no longer in the field";
inline constexpr const char* kFieldUnsureText =
    "Replace: the field did not read back as expected; please check the text";

// The checker's replaceInField over replacer: the target's process from the hook library,
// the words converted from the code page of checker's setup (read at each call, with the
// settings), the first letter's case kept as the match dialog
// keeps it. Checking thread.
[[nodiscard]] std::function<FieldOutcome(HWND target, const char* word, const char* newWord,
                                         LONG trail, std::string* why)>
MakeFieldReplacer(std::shared_ptr<TextReplacer> replacer, const Checker* checker);

// Replaces ReportedWord by newWord in the window of the last keystroke: in the field when
// the setting allows it and the field can, else by keystrokes (PlayWord, for caller).
// Checking thread.
void ReplaceWord(Checker& checker, const char* newWord, ReplaceFor caller = ReplaceFor::kReplace);

// Hands newWord to the checking thread's ReplaceWord (UM_REPLACEWORD with a copy); false
// when the object window did not take it. Any thread.
bool RequestReplace(Checker& checker, const char* newWord);

}  // namespace orthovig
