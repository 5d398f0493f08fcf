// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's settings: the 192-byte settings record with every field at its fixed
// offset, its defaults, the six lists and the two sound file names, and their reading from
// and writing to the private profile "orthovig.ini" (the stored form is described below,
// above Settings).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orthovig {

using platform::HAB;
using platform::HWND;
using platform::LONG;
using platform::UCHAR;
using platform::ULONG;
using platform::USHORT;

// The platform's window-position record: nine 32-bit fields, 36 bytes.
struct SWP {
  ULONG fl;                // SWP_* flags
  LONG cy;                 // height
  LONG cx;                 // width
  LONG y;                  // bottom edge
  LONG x;                  // left edge
  HWND hwndInsertBehind;   // window behind this one in the z-order
  HWND hwnd;               // the window
  ULONG ulReserved1;       // not used
  ULONG ulReserved2;       // not used
};
static_assert(sizeof(SWP) == 36);

// One hot key: the scan code of its key and the modifier that goes with Ctrl.
struct HotKey {
  USHORT usScanCode;  // 0: the function has no key
  USHORT usModifier;  // KC_SHIFT (0x08) or KC_ALT (0x20); Ctrl is always held too
};
static_assert(sizeof(HotKey) == 4);

// Stored record sizes: the current one and the two older forms that are upgraded on reading.
inline constexpr USHORT kRecordSize = 192;
inline constexpr ULONG kRecordSize136 = 136;  // ends before fStartDisabled
inline constexpr ULONG kRecordSize144 = 144;  // ends before usBeepType

// The settings record, stored little-endian under the key "Orthovigil". Flags are 0 or 1.
// Written by the main thread only (notebook pages, match dialog, main window); read by all.
struct SettingsRecord {
  USHORT usRecordSize;           // 0x00 record size in bytes (192)
  USHORT fBeep;                  // 0x02 beep on a misspelled word
  ULONG fDestructiveBackspace;   // 0x04 Backspace deletes the previous character
  ULONG fVulgarityWarning;       // 0x08 check for vulgar words
  ULONG fPopupUntilKey;          // 0x0C main window on top after a misspelling, until a key
  ULONG fFloatForSeconds;        // 0x10 main window on top for usFloatSeconds
  ULONG fAlwaysFloat;            // 0x14 main window always on top
  ULONG fPopupIfMinimized;       // 0x18 restore the minimised main window on a misspelling
  ULONG fResetWord;              // 0x1C reset a half-typed word after usResetSeconds idle
  USHORT usFloatSeconds;         // 0x20 seconds for fFloatForSeconds
  USHORT usResetSeconds;         // 0x22 seconds for fResetWord
  USHORT usMinLetters;           // 0x24 fewest letters of a checked word (2-5)
  USHORT usMatchExactness;       // 0x26 exactness of the last match scan
  SWP swpMain;                   // 0x28 main window position
  SWP swpMatchDlg;               // 0x4C match dialog position
  ULONG fStartMinimized;         // 0x70 start with the main window minimised
  ULONG fUseMMPM;                // 0x74 announce by WAV sounds (clears fBeep on reading)
  UCHAR abReserved[14];          // 0x78 reserved: zero in a new record, else kept as read
  UCHAR abAlign1[2];             // 0x86 alignment, kept as read
  ULONG fStartDisabled;          // 0x88 start with spell checking off
  ULONG fCycleColor;             // 0x8C cycle the main window's colour on a misspelling
  USHORT usBeepType;             // 0x90 0 Custom, 1 Warning, 2 Note
  USHORT usBeep1Freq;            // 0x92 first beep, Hz
  USHORT usBeep1Duration;        // 0x94 first beep, ms
  USHORT usBeepPause;            // 0x96 pause between the beeps, ms
  USHORT usBeep2Freq;            // 0x98 second beep, Hz
  USHORT usBeep2Duration;        // 0x9A second beep, ms
  HotKey hkSwitchTo;             // 0x9C hot key "Switch to Orthovigil"
  HotKey hkSwitchBack;           // 0xA0 hot key "Switch Back"
  ULONG fHotKeys;                // 0xA4 hot keys active
  ULONG fAbbreviations;          // 0xA8 abbreviations active
  ULONG ulFirstPage;             // 0xAC notebook page on top when the notebook last closed
  ULONG fApostrophe;             // 0xB0 the apostrophe is part of a word
  USHORT usMaxMatches;           // 0xB4 most matches a scan lists (25-100)
  UCHAR abAlign2[2];             // 0xB6 alignment, kept as read
  ULONG fFastBackspace;          // 0xB8 play replacement keystrokes without delay
  ULONG fResetClick;             // 0xBC click when a word is reset by idle time
};

static_assert(std::endian::native == std::endian::little,
              "the stored record is little-endian and is copied as it lies in memory");
static_assert(sizeof(SettingsRecord) == kRecordSize);
static_assert(offsetof(SettingsRecord, usRecordSize) == 0x00);
static_assert(offsetof(SettingsRecord, fBeep) == 0x02);
static_assert(offsetof(SettingsRecord, fDestructiveBackspace) == 0x04);
static_assert(offsetof(SettingsRecord, fVulgarityWarning) == 0x08);
static_assert(offsetof(SettingsRecord, fPopupUntilKey) == 0x0C);
static_assert(offsetof(SettingsRecord, fFloatForSeconds) == 0x10);
static_assert(offsetof(SettingsRecord, fAlwaysFloat) == 0x14);
static_assert(offsetof(SettingsRecord, fPopupIfMinimized) == 0x18);
static_assert(offsetof(SettingsRecord, fResetWord) == 0x1C);
static_assert(offsetof(SettingsRecord, usFloatSeconds) == 0x20);
static_assert(offsetof(SettingsRecord, usResetSeconds) == 0x22);
static_assert(offsetof(SettingsRecord, usMinLetters) == 0x24);
static_assert(offsetof(SettingsRecord, usMatchExactness) == 0x26);
static_assert(offsetof(SettingsRecord, swpMain) == 0x28);
static_assert(offsetof(SettingsRecord, swpMatchDlg) == 0x4C);
static_assert(offsetof(SettingsRecord, fStartMinimized) == 0x70);
static_assert(offsetof(SettingsRecord, fUseMMPM) == 0x74);
static_assert(offsetof(SettingsRecord, abReserved) == 0x78);
static_assert(offsetof(SettingsRecord, abAlign1) == 0x86);
static_assert(offsetof(SettingsRecord, fStartDisabled) == 0x88);
static_assert(offsetof(SettingsRecord, fCycleColor) == 0x8C);
static_assert(offsetof(SettingsRecord, usBeepType) == 0x90);
static_assert(offsetof(SettingsRecord, usBeep1Freq) == 0x92);
static_assert(offsetof(SettingsRecord, usBeep1Duration) == 0x94);
static_assert(offsetof(SettingsRecord, usBeepPause) == 0x96);
static_assert(offsetof(SettingsRecord, usBeep2Freq) == 0x98);
static_assert(offsetof(SettingsRecord, usBeep2Duration) == 0x9A);
static_assert(offsetof(SettingsRecord, hkSwitchTo) == 0x9C);
static_assert(offsetof(SettingsRecord, hkSwitchBack) == 0xA0);
static_assert(offsetof(SettingsRecord, fHotKeys) == 0xA4);
static_assert(offsetof(SettingsRecord, fAbbreviations) == 0xA8);
static_assert(offsetof(SettingsRecord, ulFirstPage) == 0xAC);
static_assert(offsetof(SettingsRecord, fApostrophe) == 0xB0);
static_assert(offsetof(SettingsRecord, usMaxMatches) == 0xB4);
static_assert(offsetof(SettingsRecord, abAlign2) == 0xB6);
static_assert(offsetof(SettingsRecord, fFastBackspace) == 0xB8);
static_assert(offsetof(SettingsRecord, fResetClick) == 0xBC);

// Sets every field that has a default to it. The window positions, the reserved and the
// alignment bytes are left as they are. Any thread; the record must not be shared yet.
void SetDefaultSettings(SettingsRecord& record);

// ---------------------------------------------------------------------------------------
// The profile "orthovig.ini", application "Orthovigil":
//
//   key               kind    content
//   "Orthovigil"      binary  SettingsRecord, 192 bytes (older versions: 136 or 144)
//   "WrongWav"        string  WAV file for a misspelled word (default "wrong.wav")
//   "VulgarWav"       string  WAV file for a vulgar word (default "vulgar.wav")
//   "EXCLUDED_EXES"   list    executable base names, lower case
//   "EXCLUDED_TITLES" list    window-title fragments, lower case
//   "INCLUDED_EXES"   list    executable base names
//   "INCLUDED_TITLES" list    window-title fragments
//   "ABBREVIATIONS"   list    abbreviations
//   "EXPANDS_TO"      list    entry i is the expansion of ABBREVIATIONS entry i
//
// A list string is its entries, each followed by one separator byte: 0xFE, or ">" in the
// lists stored beside a 136- or 144-byte record. Text after the last separator is not an
// entry. An empty list has no key. Records of 136 and 144 bytes are upgraded on reading
// and written back in the 192-byte form with 0xFE separators.
//
// Limits. The checker uses at most 50 entries per list (kMaxListEntries); the settings
// pages keep entries to 79 characters (kMaxEntryChars). Nothing the profile holds beyond
// those limits is cut or lost:
//   - an entry is kept whole whatever its length (users of the lists must not assume 79
//     characters);
//   - entries after the 50th are kept in the list's Surplus, unused by the checker, and
//     written back after the list's entries, so they reappear when room has been made;
//   - list strings are read and written whole, however long.
// A WAV file name is kept in a 260-byte buffer: at most 259 characters.
// ---------------------------------------------------------------------------------------

inline constexpr const char* kProfileName = "orthovig.ini";
inline constexpr const char* kProfileApp = "Orthovigil";
inline constexpr const char* kRecordKey = "Orthovigil";
inline constexpr int kMaxListEntries = 50;
inline constexpr int kMaxEntryChars = 79;
inline constexpr int kWavNameSize = 260;
inline constexpr char kListSeparator = '\xFE';
inline constexpr char kOldListSeparator = '>';

// One list of the settings: up to 50 zero-terminated strings, owned by the list.
// Written by the main thread (reading at start-up, the settings pages); read by the
// checking thread without a lock.
struct StringList {
  std::array<std::unique_ptr<char[]>, kMaxListEntries> Entries;  // slots 0..Count-1; a null
                                                                  // slot is skipped
  int Count = 0;                       // valid slots, 0..50
  std::vector<std::string> Surplus;    // entries read after the 50th: not used, written back

  // Copies are deep (the settings pages edit a copy that is handed to the checking thread).
  StringList() = default;
  StringList(const StringList& other);
  StringList& operator=(const StringList& other);
  StringList(StringList&&) noexcept = default;
  StringList& operator=(StringList&&) noexcept = default;
  ~StringList() = default;

  // Entry i, or null for a null slot or an index outside 0..Count-1.
  [[nodiscard]] const char* Entry(int i) const;
  // Adds a copy of text as the next entry; false (and nothing changed) when the list
  // already has 50 entries.
  [[nodiscard]] bool Append(std::string_view text);
  // Frees the entries and sets Count to 0; Surplus is kept.
  void Clear();
};

// Program-wide settings state. One instance per program, built by GetProfileInfo before any
// window exists. The main thread writes every field; the checking, sound and match threads
// read them without a lock (the main window posts UM_SETTINGSCHANGED after changes).
struct Settings {
  SettingsRecord Record{};            // the stored record (all zero until read)
  char WrongWav[kWavNameSize] = {};   // WAV file for a misspelled word, zero-terminated
  char VulgarWav[kWavNameSize] = {};  // WAV file for a vulgar word, zero-terminated
  StringList ExcludedExes;            // executables whose windows are not checked
  StringList ExcludedTitles;          // title fragments of windows that are not checked
  StringList IncludedExes;            // when not empty: only these executables are checked
  StringList IncludedTitles;          // when not empty: only these titles are checked
  StringList Abbreviations;           // typed abbreviations...
  StringList ExpandsTo;               // ...and their expansions, entry for entry
  HotKey HotKeyTable[2] = {};         // 0 "Switch to Orthovigil", 1 "Switch Back"; copied
                                      // into the record before writing
  ULONG HotKeysOn = 0;                // hot keys on; the menu toggles it for this run only
  ULONG AbbreviationsOn = 0;          // abbreviations on; as above
  ULONG StartMinimized = 0;           // fStartMinimized as read, used once at start-up
  bool OldFormat = false;             // a 136- or 144-byte record was read: lists use ">"
};

// Errors of reading and writing the settings.
enum class SettingsError {
  Ok = 0,
  ProfileNotOpened,  // the profile could not be opened: nothing read or written
  WriteFailed,       // at least one key could not be written (the others were)
};
[[nodiscard]] const char* ToText(SettingsError error);

// Reads the settings at start-up into s, which is first reset to all zero: the record
// (upgrading a 136- or 144-byte one; a key of any other size shorter than 192 gets the
// defaults for the fields it does not hold), then clears fBeep when fUseMMPM is set, reads
// the WAV names and the six lists and derives HotKeyTable, HotKeysOn, AbbreviationsOn and
// StartMinimized. A missing key gives its defaults.
// profileName: a bare name resolves in the configuration folder; anything else is a path.
// Returns ProfileNotOpened when the profile cannot be opened: the record then stays all
// zero, the WAV names empty and the lists empty (the derived values follow the record).
// Main thread, before other threads read s.
[[nodiscard]] SettingsError GetProfileInfo(HAB hab, Settings& s,
                                           const char* profileName = kProfileName);

// Splits listString (the bytes up to its first zero) into list, which is emptied first
// (Surplus too): each entry ends at a separator (">" when oldFormat, else 0xFE); bytes after
// the last separator are not an entry. Entries after the 50th go to Surplus. Returns the
// number of entries in the list's slots (at most 50). Main thread.
int BuildArrayFromString(StringList& list, std::string_view listString, bool oldFormat);

// The list string stored for list: its slots 0..Count-1, then its Surplus, each followed
// by 0xFE; a null slot is stored as an empty entry, so that the abbreviations and their
// expansions stay paired. Empty when there is nothing to store. Any thread that may read s.
[[nodiscard]] std::string BuildListString(const StringList& list);

// Writes the settings: swpMain := mainWindowPos, the hot keys from HotKeyTable, then the
// 192-byte record, the WAV names and the six lists (an empty list deletes its key).
// The caller restores a minimised main window first and passes its restored position.
// Returns Ok, ProfileNotOpened (nothing written), or WriteFailed (some keys may be
// written: the profile writes each key atomically). Main thread.
[[nodiscard]] SettingsError WriteProfileInfo(HAB hab, Settings& s, const SWP& mainWindowPos,
                                             const char* profileName = kProfileName);

}  // namespace orthovig
