// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook's page table and paging: first page, tab-only rows skipped both ways, the
// nested-tab positions, tab dimensions, help panels and the diagnostic text.
#include "main/notebook/core/pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace orthovig::notebook {
namespace {

TEST(PageTable, RowsInOrderWithTheirTemplatesAndFocus) {
  struct Row {
    const char* tab;
    const char* status;
    ULONG templ;
    ULONG focus;
    ULONG style;
  };
  const Row rows[kPageCount] = {
      {"Mi~sspelled", "When word is Misspelled", 938, 312, BKA_MAJOR},
      {"~Beep/Wav", "Custom Beep - WAVs to Play", 1900, 1901, BKA_MAJOR},
      {"~Exclusion", "U cant see me", 0, 0, BKA_MAJOR},
      {"~Programs", "Exclude Programs", 700, 925, BKA_MINOR},
      {"~Window Titles", "Exclude Window Titles", 700, 925, BKA_MINOR},
      {"~Inclusion", "U cant see me", 0, 0, BKA_MAJOR},
      {"~Programs", "Include Programs", 700, 925, BKA_MINOR},
      {"~Window Titles", "Include Window Titles", 700, 925, BKA_MINOR},
      {"Mis~c", "Miscellaneous Settings", 300, 310, BKA_MAJOR},
      {"~Hot Keys", "Hot Keys", 800, 801, BKA_MAJOR},
      {"~Abbreviations", "Abbreviations", 1000, 1001, BKA_MAJOR},
  };
  for (int r = 0; r < kPageCount; ++r) {
    SCOPED_TRACE(r);
    EXPECT_STREQ(kPageTable[r].szTabText, rows[r].tab);
    EXPECT_STREQ(kPageTable[r].szStatusLineText, rows[r].status);
    EXPECT_EQ(kPageTable[r].idDlg, rows[r].templ);
    EXPECT_EQ(kPageTable[r].idFocus, rows[r].focus);
    EXPECT_EQ(kPageTable[r].usTabType, rows[r].style);
    EXPECT_EQ(kPageTable[r].fTabOnly, rows[r].templ == 0 ? 1u : 0u);
    EXPECT_EQ(kPageTable[r].pfnDlgProc == PageProc::kNone, rows[r].templ == 0);
  }
  EXPECT_EQ(UM_SAVEPAGE, 0x11F4u);
  EXPECT_EQ(UM_PAGESAVED, 0x11F5u);
}

TEST(FirstPage, PositionOfAPageElseTheFirst) {
  EXPECT_EQ(FirstPageRow(938), 0);  // a fresh profile's default names no position
  EXPECT_EQ(FirstPageRow(0), 0);
  EXPECT_EQ(FirstPageRow(4), 4);
  EXPECT_EQ(FirstPageRow(10), 10);
  EXPECT_EQ(FirstPageRow(2), 0);  // tab-only rows are never on top
  EXPECT_EQ(FirstPageRow(5), 0);
  EXPECT_EQ(FirstPageRow(11), 0);
  EXPECT_EQ(FirstPageRow(0xFFFFFFFFu), 0);
}

TEST(PageTurn, TabOnlyRowsLeadForwardAndAreSkippedBackward) {
  struct Case {
    int from, to, shown;
  };
  const Case cases[] = {
      {1, 2, 3},   // the Exclusion tab opens its EXEs page
      {0, 2, 3},   // also when clicked from elsewhere
      {9, 5, 6},   // the Inclusion tab opens its EXEs page
      {3, 2, 1},   // back from Exclusion EXEs: Beep/Wav, not the empty tab
      {6, 5, 3},   // back from Inclusion EXEs: previous major is Exclusion, which leads on
      {kNoRow, 2, 3},
      {4, 8, 8},   // a page with a dialog is itself
      {0, 11, kNoRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    EXPECT_EQ(ResolvePageTurn(c.from, c.to), c.shown);
  }
}

TEST(PageTurn, PagingKeysWalkEveryPageAndNeverStopOnATabOnlyRow) {
  std::string forward;
  for (int r = 0; r != kNoRow; r = PageAfter(r)) forward += std::to_string(r) + " ";
  EXPECT_EQ(forward, "0 1 3 4 6 7 8 9 10 ");
  EXPECT_EQ(PageBefore(0), kNoRow);
  EXPECT_EQ(PageBefore(3), 1);
  EXPECT_EQ(PageBefore(4), 3);
  EXPECT_EQ(PageBefore(8), 7);
  EXPECT_EQ(PageAfter(10), kNoRow);
}

TEST(TabPositions, MajorTabsHoldTheirMinorPages) {
  EXPECT_EQ(MajorTabCount(), 7);
  struct Case {
    int row, major, minor;
  };
  const Case cases[] = {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}, {3, 2, 0}, {4, 2, 1}, {5, 3, -1},
                        {6, 3, 0},  {7, 3, 1},  {8, 4, -1}, {9, 5, -1}, {10, 6, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(PositionOfRow(c.row).major, c.major);
    EXPECT_EQ(PositionOfRow(c.row).minor, c.minor);
    EXPECT_EQ(RowOfPosition(c.major, c.minor), c.row);
  }
  EXPECT_EQ(RowOfPosition(7, -1), kNoRow);
}

TEST(TabDimensions, WidestTextOfEachStylePlusTenAndFontHeightPlusTwelve) {
  // Ten pixels per character, the mnemonic marker counted.
  const auto measure = [](const char* text) { return static_cast<int>(std::strlen(text)) * 10; };
  const TabDimensions d = SetTabDimensions(measure, 16);
  EXPECT_EQ(d.majorWidth, 14 * 10 + 10);  // "~Abbreviations"
  EXPECT_EQ(d.minorWidth, 14 * 10 + 10);  // "~Window Titles"
  EXPECT_EQ(d.height, 28);
  const auto onlyExes = [](const char* text) {
    return std::strcmp(text, "~Programs") == 0 ? 40 : std::strcmp(text, "Mi~sspelled") == 0 ? 70 : 0;
  };
  const TabDimensions e = SetTabDimensions(onlyExes, -1);
  EXPECT_EQ(e.majorWidth, 80);
  EXPECT_EQ(e.minorWidth, 50);
  EXPECT_EQ(e.height, 28);  // metrics unknown
  const TabDimensions none = SetTabDimensions([](const char*) { return 0; }, 10);
  EXPECT_EQ(none.majorWidth, 0);  // nothing measured: no width, no +10
  EXPECT_EQ(none.minorWidth, 0);
}

TEST(Help, SubtableMapsControlsToPanels) {
  EXPECT_EQ(HelpPanelOf(306), 305);
  EXPECT_EQ(HelpPanelOf(309), 308);
  EXPECT_EQ(HelpPanelOf(901), 501);
  EXPECT_EQ(HelpPanelOf(1), 1);  // OK has its own panel, not the letters spin button's
  EXPECT_EQ(HelpPanelOf(1902), 1902);
  EXPECT_EQ(HelpPanelOf(2), 2);
}

TEST(Msg, FormatsAndCutsTo1023Characters) {
  EXPECT_EQ(FormatMsg("BKM_INSERTPAGE RC(%X)", 0x1234u), "BKM_INSERTPAGE RC(1234)");
  const std::string longText(3000, 'x');
  EXPECT_EQ(FormatMsg("%s", longText.c_str()).size(), 1023u);
}

}  // namespace
}  // namespace orthovig::notebook
