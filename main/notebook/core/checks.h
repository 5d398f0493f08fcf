// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the settings pages without Qt: number fields, the exclusion and inclusion
// lists, the abbreviations, case folding of code-page text and the WAV check's version test.
// The pages (notedlgs.cpp) call these and only show what they decide.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/core/settings.h"

namespace orthovig::notebook {

// ---- number fields --------------------------------------------------------------------

// The value of a number field's text: its leading decimal digits (no digits: 0). Values
// above 999999 are read as 999999.
[[nodiscard]] ULONG LeadingNumber(std::string_view text);

// A number field with the range it may store.
struct NumberField {
  int id;        // control id
  ULONG min;     // smallest value stored
  ULONG max;     // largest value stored
  const char* what;  // what the number is, for the message ("seconds", "Hz", ...)
};

// The value to store for the text of field, or nullopt when it is out of range (an empty
// field reads 0). Every seconds field has min 1: 0 seconds would stop the timer that uses it.
[[nodiscard]] std::optional<USHORT> CheckNumberField(const NumberField& field,
                                                      std::string_view text);
// The message shown when CheckNumberField refuses a text.
[[nodiscard]] std::string NumberFieldMessage(const NumberField& field);
inline constexpr const char* kNumberFieldTitle = "Settings";

// Fields of the pages.
inline constexpr NumberField kFloatSecondsField{306, 1, 99, "seconds"};
inline constexpr NumberField kResetSecondsField{309, 1, 99, "seconds"};
inline constexpr NumberField kBeep1FreqField{1906, 0, 65535, "Hz"};
inline constexpr NumberField kBeep1DurationField{1907, 0, 9999, "ms"};
inline constexpr NumberField kBeepPauseField{1909, 0, 999, "ms"};
inline constexpr NumberField kBeep2FreqField{1908, 0, 65535, "Hz"};
inline constexpr NumberField kBeep2DurationField{1910, 0, 9999, "ms"};

// ---- exclusion and inclusion lists --------------------------------------------------------

// What a list page shows and edits for a row (its procedure and tab text).
struct ListPageKind {
  StringList Settings::*list;  // the list
  const char* entryLabel;      // text of 922
  const char* listLabel;       // text of 921
  bool exeNames;               // EXE names: '.' is refused in the entry field
};
// exclude: ExcludeDlgProc (else IncludeDlgProc); a tab text holding "Window" selects the
// window-title list, any other the EXE-name list.
[[nodiscard]] ListPageKind ListPageOf(bool exclude, const char* tabText);

inline constexpr int kListEntryLimit = 80;  // characters the entry field takes

// What Add does with an entry.
enum class ListAdd {
  kAdded,  // the text was appended as it is
  kCut,    // the text was longer than kMaxEntryChars: its first 79 characters were appended
  kFull,   // the list has kMaxListEntries entries: nothing appended
};
// Decides Add for a list of count entries; *text is cut to kMaxEntryChars characters for
// kCut. Characters are code-page bytes.
[[nodiscard]] ListAdd CheckListAdd(int count, std::string* text);
// The whole sentence goes in the box's body: a window manager cuts long titles.
inline constexpr const char* kListFullTitle = "Too many entries";
inline constexpr const char* kListFullText =
    "Sorry, you cannot have more than 50 entries in this list!";
inline constexpr const char* kEntryCutTitle = "Entry shortened";
[[nodiscard]] std::string EntryCutMessage(std::string_view stored);

// The entry label of a program page: names as the checker compares them (the base name of
// the program's executable file, as `ps -o comm` shows it, without a folder).
inline constexpr const char* kProgramEntryLabel = "Program name (e.g. firefox), or pick a running one:";

// The names of the running programs the user may see (base names of the executable
// files of the processes whose /proc entry can be read), sorted, each once. Any thread.
[[nodiscard]] std::vector<std::string> RunningProgramNames();

// The two beeps of a '.' typed into an EXE-name field: (Hz, ms) pairs.
inline constexpr std::pair<ULONG, ULONG> kDotBeeps[2] = {{524, 100}, {262, 100}};

// ---- code-page text -------------------------------------------------------------------------

// The lower-case form of a code-page byte: ASCII letters and the Latin letters with
// accents that the code page holds (a letter whose small form the code page lacks stays).
[[nodiscard]] UCHAR CpToLower(USHORT codePage, UCHAR c);
[[nodiscard]] std::string CpToLower(USHORT codePage, std::string_view text);
// Whether a and b are equal when case is ignored (as CpToLower folds it).
[[nodiscard]] bool CpEqualsIgnoringCase(USHORT codePage, std::string_view a, std::string_view b);

// ---- abbreviations ---------------------------------------------------------------------------

inline constexpr int kAbbrevLimit = 29;     // characters of the abbreviation field
inline constexpr int kExpansionLimit = 50;  // characters of the expansion field

// `stripspace`: text without its leading and trailing white space (space, tab, new line,
// vertical tab, form feed, carriage return).
[[nodiscard]] std::string StripSpace(std::string_view text);

enum class AbbrevAdd {
  kAdd,      // add the pair at the end
  kTooMany,  // 50 pairs already: "Too many Abbreviations"
  kEmpty,    // abbreviation (after trimming) or expansion empty
  kExists,   // an abbreviation equal ignoring case exists at *existing: ask before replacing
};
inline constexpr int kMaxAbbreviations = 50;
inline constexpr const char* kTooManyTitle = "Too many Abbreviations";
inline constexpr const char* kTooManyText = "Sorry, you cannot have more than 50 abbreviations!";
inline constexpr const char* kEmptyText = "Cannot add an empty string";
inline constexpr const char* kEmptyTitle = "Error in Add";
inline constexpr const char* kExistsText = "String already defined - Do you want to modify?";
inline constexpr const char* kExistsTitle = "Warning";

// Decides Add for the abbreviations in container order. *abbreviation is trimmed in place;
// the expansion is taken as typed. *existing gets the index of the equal abbreviation for
// kExists, else -1.
[[nodiscard]] AbbrevAdd CheckAbbrevAdd(USHORT codePage, const std::vector<std::string>& current,
                                       std::string* abbreviation, std::string_view expansion,
                                       int* existing);

// ---- WAV names ------------------------------------------------------------------------------

// The system version this platform layer reports (major, minor): new enough for the WAV
// check.
inline constexpr ULONG kSystemVersionMajor = 20;
inline constexpr ULONG kSystemVersionMinor = 45;
// Whether a system of this version checks WAV names: 20.30 and later.
[[nodiscard]] bool WavCheckSupported(ULONG major, ULONG minor);

}  // namespace orthovig::notebook
