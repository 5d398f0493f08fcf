// SPDX-License-Identifier: GPL-3.0-or-later
// The help tables of the checker and the browser (helptables.h).
#include "help/helptables.h"

namespace helpmgr {

namespace {

// Subtable of the main window (256): its controls and menu commands.
constexpr HelpSubtableEntry kMainWindowSubtable[] = {
    {257, 257}, {258, 258}, {259, 259}, {260, 260}, {262, 262},
    {2000, 2000}, {2001, 2001}, {2002, 2002}, {3001, 3001}, {3002, 3002},
};

// Subtable 502: the settings dialog and its pages; every id to the panel of the same id,
// except 306 -> 305, 309 -> 308 (number fields to their check or radio button) and 901 ->
// 501 (the Help button to the notebook's). The OK button has a panel of its own (1): panel
// 310 is the letters spin button's.
constexpr HelpSubtableEntry kSettingsSubtable[] = {
    {1, 1},     {2, 2},       {500, 500},   {501, 501},   {901, 501},
    // Misspelled-word page.
    {938, 938},   {302, 302},   {305, 305},   {306, 305},   {307, 307},   {312, 312},
    {939, 939},
    // Miscellaneous page.
    {300, 300},   {303, 303},   {304, 304},   {308, 308},   {309, 308},   {310, 310},
    {311, 311},   {313, 313},   {314, 314},   {315, 315},   {316, 316},   {317, 317},
    // Beep/Wav page.
    {1900, 1900}, {1901, 1901}, {1902, 1902}, {1903, 1903}, {1904, 1904}, {1905, 1905},
    {1906, 1906}, {1907, 1907}, {1908, 1908}, {1909, 1909}, {1910, 1910},
    // Exclusion and inclusion pages.
    {700, 700},   {920, 920},   {921, 921},   {922, 922},   {925, 925},   {927, 927},
    {928, 928},   {929, 929},
    // Hot keys page.
    {800, 800},   {801, 801},   {802, 802},   {803, 803},   {804, 804},   {805, 805},
    {806, 806},   {807, 807},   {808, 808},   {809, 809},
    // Abbreviations page.
    {1000, 1000}, {1001, 1001}, {1002, 1002}, {1003, 1003}, {1004, 1004}, {1005, 1005},
    {1006, 1006},
};

// Subtable 503: the match dialog.
constexpr HelpSubtableEntry kMatchSubtable[] = {
    {401, 401}, {402, 402}, {403, 403}, {405, 405}, {407, 407}, {408, 408}, {410, 410},
};

constexpr HelpTableEntry kOrthovigEntries[] = {
    {256, kMainWindowSubtable, 256},
    {500, kSettingsSubtable, 500},
    {400, kMatchSubtable, 400},
    {200, {}, 200},
};

// The browser's subtable: its buttons, word field and list.
constexpr HelpSubtableEntry kBrowserSubtable[] = {
    {5110, 5110}, {5109, 5109}, {5111, 5111}, {5113, 5113}, {5107, 5107}, {5103, 5103},
};

constexpr HelpTableEntry kVigdictEntries[] = {
    {5005, kBrowserSubtable, 5005},
};

constexpr HelpTable kOrthovigTable = {kOrthovigHelpTable, kOrthovigEntries};
constexpr HelpTable kVigdictTable = {kVigdictHelpTable, kVigdictEntries};

}  // namespace

const HelpTable& OrthovigHelpTable() { return kOrthovigTable; }
const HelpTable& VigdictHelpTable() { return kVigdictTable; }

HELPINIT OrthovigHelpInit() {
  return HELPINIT{&kOrthovigTable, "Help for Orthovigil", "ORTHOVIG.HLP"};
}

HELPINIT VigdictHelpInit() {
  return HELPINIT{&kVigdictTable, "Help for Browser", "VIGDICT.HLP"};
}

}  // namespace helpmgr
