// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record of the checker: its 192-byte stored layout, with every field at its
// fixed offset, and the defaults of a profile that has none.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/types.h"

namespace orthovig {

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

}  // namespace orthovig
