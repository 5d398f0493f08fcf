// SPDX-License-Identifier: GPL-3.0-or-later
// The page table and the paging rules of the settings notebook (see pages.h).
#include "main/notebook/core/pages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace orthovig::notebook {

namespace {
// Each row's ulSize holds the size of the row type itself.
constexpr ULONG kRowSize = sizeof(NBPAGE);
}  // namespace

// Rows 2 and 5 are tab-only (fTabOnly 1, kNone, template 0), and the BKA_MINOR rows after each of
// them belong to that tab.
const NBPAGE kPageTable[kPageCount] = {
    {kRowSize, PageProc::kMisspell, "When word is Misspelled", "Mi~sspelled", 938, 312, 0,
     BKA_MAJOR},
    {kRowSize, PageProc::kMMPM, "Custom Beep - WAVs to Play", "~Beep/Wav", 1900, 1901, 0,
     BKA_MAJOR},
    {kRowSize, PageProc::kNone, "U cant see me", "~Exclusion", 0, 0, 1, BKA_MAJOR},
    {kRowSize, PageProc::kExclude, "Exclude Programs", "~Programs", 700, 925, 0, BKA_MINOR},
    {kRowSize, PageProc::kExclude, "Exclude Window Titles", "~Window Titles", 700, 925, 0,
     BKA_MINOR},
    {kRowSize, PageProc::kNone, "U cant see me", "~Inclusion", 0, 0, 1, BKA_MAJOR},
    {kRowSize, PageProc::kInclude, "Include Programs", "~Programs", 700, 925, 0, BKA_MINOR},
    {kRowSize, PageProc::kInclude, "Include Window Titles", "~Window Titles", 700, 925, 0,
     BKA_MINOR},
    {kRowSize, PageProc::kMisc, "Miscellaneous Settings", "Mis~c", 300, 310, 0, BKA_MAJOR},
    {kRowSize, PageProc::kHotKey, "Hot Keys", "~Hot Keys", 800, 801, 0, BKA_MAJOR},
    {kRowSize, PageProc::kAbbrev, "Abbreviations", "~Abbreviations", 1000, 1001, 0,
     BKA_MAJOR},
};

int FirstPageRow(ULONG ulFirstPage) {
  // An out-of-range value such as 938, or the index of a tab-only row, falls back to row 0.
  if (ulFirstPage < static_cast<ULONG>(kPageCount) && kPageTable[ulFirstPage].fTabOnly == 0) {
    return static_cast<int>(ulFirstPage);
  }
  return 0;
}

int NextRow(int row, ULONG style, bool forward) {
  // The search starts one step from row, so row itself is never returned; style 0 accepts any row.
  for (int r = forward ? row + 1 : row - 1; r >= 0 && r < kPageCount; r += forward ? 1 : -1) {
    if (style == 0 || (kPageTable[r].usTabType & style) != 0) return r;
  }
  return kNoRow;
}

int ResolvePageTurn(int from, int to) {
  // Each step moves to another row; the table is finite, so a bound ends any cycle.
  for (int steps = 0; steps <= kPageCount; ++steps) {
    if (to < 0 || to >= kPageCount) return kNoRow;
    if (kPageTable[to].fTabOnly == 0) return to;
    int next = NextRow(to, BKA_MINOR);
    // Forward from 1 to 2, this gives minor row 3. Backward from 3 to 2, row 3 is where the user
    // came from, so major row 1 is taken instead.
    if (next == from) next = NextRow(to, BKA_MAJOR, false);
    from = to;
    to = next;
  }
  return kNoRow;
}

int PageAfter(int row) {
  return row + 1 < kPageCount ? ResolvePageTurn(row, row + 1) : kNoRow;
}

int PageBefore(int row) { return row > 0 ? ResolvePageTurn(row, row - 1) : kNoRow; }

TabPosition PositionOfRow(int row) {
  TabPosition position;
  if (row < 0 || row >= kPageCount) return position;
  for (int r = 0; r <= row; ++r) {
    // Each major row opens a new tab and resets minor to -1, so row 4 gives major 2, minor 1.
    if (kPageTable[r].usTabType & BKA_MAJOR) {
      ++position.major;
      position.minor = -1;
    } else {
      ++position.minor;
    }
  }
  return position;
}

int RowOfPosition(int major, int minor) {
  for (int r = 0; r < kPageCount; ++r) {
    const TabPosition p = PositionOfRow(r);
    if (p.major == major && p.minor == minor) return r;
  }
  return kNoRow;
}

// The last row is a major tab with index 6, so this table gives 7 major tabs.
int MajorTabCount() { return PositionOfRow(kPageCount - 1).major + 1; }

TabDimensions SetTabDimensions(const std::function<int(const char*)>& measure,
                               int maxBaselineExt) {
  TabDimensions d;
  d.height = maxBaselineExt >= 0 ? maxBaselineExt + 12 : 28;
  for (const NBPAGE& row : kPageTable) {
    // Widths are measured on the tab text with its "~" marker.
    const int width = measure(row.szTabText);
    int& widest = (row.usTabType & BKA_MAJOR) ? d.majorWidth : d.minorWidth;
    if (width > widest) widest = width;
  }
  // The 10-pixel margin is added only when some text measured wider than 0, so a kind with no
  // measurable text stays 0.
  if (d.majorWidth != 0) d.majorWidth += 10;
  if (d.minorWidth != 0) d.minorWidth += 10;
  return d;
}

int HelpPanelOf(int controlId) {
  switch (controlId) {
    case 306:
      return 305;
    case 309:
      return 308;
    case IDC_HELP:
      return IDC_NOTEBOOK;
    default:
      return controlId;
  }
}

std::string FormatMsg(const char* format, ...) {
  std::vector<char> buffer(1024);
  va_list args;
  va_start(args, format);
  // vsnprintf writes at most 1023 characters plus a terminator. n is the full untruncated length
  // and is used only to detect an encoding error, so longer output is cut.
  const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (n < 0) return {};
  return std::string(buffer.data());
}

}  // namespace orthovig::notebook
