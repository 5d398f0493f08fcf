// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook's page table and its paging rules, without Qt. A row of the table is
// one notebook page; rows 2 and 5 are tab-only major tabs that lead to their minor pages and
// are never left on top. The Qt dialog (notebookdlg.h) keeps the rows in its tabs.
#pragma once

#include <functional>
#include <string>

#include "main/core/settings.h"
#include "platform/messages.h"

namespace orthovig::notebook {

// Tab styles of a row.
inline constexpr ULONG BKA_MAJOR = 0x40;
inline constexpr ULONG BKA_MINOR = 0x80;

// The notebook's messages to and from its pages.
inline constexpr ULONG UM_SAVEPAGE = platform::WM_USER + 500;   // 0x11F4: store your values
inline constexpr ULONG UM_PAGESAVED = platform::WM_USER + 501;  // 0x11F5: values stored

// Which dialog procedure shows a row.
enum class PageProc {
  kNone,      // tab-only row
  kMisspell,  // MisspellDlgProc
  kMMPM,      // MMPMDlgProc
  kExclude,   // ExcludeDlgProc
  kInclude,   // IncludeDlgProc
  kMisc,      // MiscDlgProc
  kHotKey,    // HotKeyDlgProc
  kAbbrev,    // AbbrevDlgProc
};

// One row of the page table.
struct NBPAGE {
  ULONG ulSize;                  // size of the row in bytes
  PageProc pfnDlgProc;           // the page's procedure; kNone for a tab-only row
  const char* szStatusLineText;  // status line shown under the notebook
  const char* szTabText;         // tab text, "~" before the mnemonic
  ULONG idDlg;                   // template id of the page; 0 for a tab-only row
  ULONG idFocus;                 // control that gets the focus when the page is shown
  ULONG fTabOnly;                // 1: major tab without a page of its own
  ULONG usTabType;               // BKA_MAJOR or BKA_MINOR
};

inline constexpr int kPageCount = 11;
extern const NBPAGE kPageTable[kPageCount];

// Dialog and control ids of the notebook frame.
inline constexpr int DLG_SETTINGS = 500;
inline constexpr int IDC_NOTEBOOK = 501;
inline constexpr int HELP_SUBTABLE_SETTINGS = 502;
inline constexpr int DID_OK = 1;
inline constexpr int DID_CANCEL = 2;
inline constexpr int IDC_HELP = 901;
inline constexpr int kNoRow = -1;

// The row to open on: ulFirstPage when it is the position of a row that has a page of its
// own, else row 0 (a fresh profile holds 938, which is no position).
[[nodiscard]] int FirstPageRow(ULONG ulFirstPage);

// The next row after row (before it with forward false) whose tab style includes style
// (BKA_MAJOR or BKA_MINOR; 0 for any); kNoRow when there is none.
[[nodiscard]] int NextRow(int row, ULONG style, bool forward = true);

// The row that ends on top when the notebook turns to row `to` coming from row `from`
// (kNoRow when there is no current row): a row with a page is itself; a tab-only row gives
// its first minor page, or, when that is the row the user comes from (paging backwards), the
// previous major page, resolved in turn. kNoRow when no row can be shown.
[[nodiscard]] int ResolvePageTurn(int from, int to);

// The row a page turn forward (or backward) from row shows, as the paging keys do; kNoRow
// at the end of the notebook.
[[nodiscard]] int PageAfter(int row);
[[nodiscard]] int PageBefore(int row);

// Where a row sits in a notebook of major tabs, of which the tab-only ones hold their minor
// pages as tabs of their own: the major tab's index, and the minor tab's index (-1 for a
// major row).
struct TabPosition {
  int major = -1;
  int minor = -1;
};
[[nodiscard]] TabPosition PositionOfRow(int row);
// The row at a position: for a tab-only major tab with minor -1, the tab-only row itself.
[[nodiscard]] int RowOfPosition(int major, int minor);
// The number of major tabs.
[[nodiscard]] int MajorTabCount();

// Tab sizes: every major tab as wide as the widest major tab text (mnemonic marker
// included) plus 10, every minor tab likewise; the height is the font's maximum baseline
// extent plus 12 (28 when the font cannot be measured).
struct TabDimensions {
  int majorWidth = 0;  // 0 when there is no major tab text
  int minorWidth = 0;  // 0 when there is no minor tab text
  int height = 0;
};
// measure: the width of a text in pixels (0 when it cannot be measured); maxBaselineExt:
// the font's line spacing, negative when unknown.
[[nodiscard]] TabDimensions SetTabDimensions(const std::function<int(const char*)>& measure,
                                             int maxBaselineExt);

// The help panel of a control of the notebook or its pages (help subtable 502): the
// control's own id, except 306 -> 305, 309 -> 308, 901 -> 501 and 1 -> 310.
[[nodiscard]] int HelpPanelOf(int controlId);

// The notebook's diagnostic text: format with its arguments, cut to 1023 characters.
[[nodiscard]] std::string FormatMsg(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

}  // namespace orthovig::notebook
