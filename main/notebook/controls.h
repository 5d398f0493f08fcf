// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids of the settings pages, finding a control by id, and the conversion of the
// settings' code-page text to and from the widgets' Unicode.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "platform/qt/controls.h"
#include "platform/qt/cptext.h"
#include "platform/types.h"

namespace orthovig::notebook {

// "Mi~sspelled" page (template 938).
inline constexpr int DLG_MISSPELL = 938;
inline constexpr int IDC_POPUPMIN = 312;
inline constexpr int IDC_POPUPKEY = 302;
inline constexpr int IDC_FLOATFOR = 305;
inline constexpr int IDC_FLOATSECS = 306;
inline constexpr int IDC_ALWAYSFLOAT = 307;
inline constexpr int IDC_CYCLECOLOR = 939;
// "Mis~c" page (template 300).
inline constexpr int DLG_MISC = 300;
inline constexpr int IDC_MINLETTERS = 310;
inline constexpr int IDC_RESETWORD = 308;
inline constexpr int IDC_RESETSECS = 309;
inline constexpr int IDC_RESETCLICK = 317;
inline constexpr int IDC_DESTRUCTIVEBS = 303;
inline constexpr int IDC_VULGARITY = 304;
inline constexpr int IDC_STARTMIN = 313;
inline constexpr int IDC_STARTDISABLED = 314;
inline constexpr int IDC_APOSTROPHE = 311;
inline constexpr int IDC_FASTBS = 316;
inline constexpr int IDC_MAXMATCHES = 315;
// "~Beep/Wav" page (template 1900).
inline constexpr int DLG_MMPM = 1900;
inline constexpr int IDC_USEMMPM = 1901;
inline constexpr int IDC_WRONGWAV = 1902;
inline constexpr int IDC_VULGARWAV = 1903;
inline constexpr int IDC_BEEP = 1904;
inline constexpr int IDC_BEEPTYPE = 1905;
inline constexpr int IDC_BEEP1FREQ = 1906;
inline constexpr int IDC_BEEP1DUR = 1907;
inline constexpr int IDC_BEEP2FREQ = 1908;
inline constexpr int IDC_BEEPPAUSE = 1909;
inline constexpr int IDC_BEEP2DUR = 1910;
// Exclusion and inclusion pages (template 700).
inline constexpr int DLG_LIST = 700;
inline constexpr int IDC_LISTBOX = 920;
inline constexpr int IDC_LISTLABEL = 921;
inline constexpr int IDC_ENTRYLABEL = 922;
inline constexpr int IDC_ENTRY = 925;
inline constexpr int IDC_ADD = 927;
inline constexpr int IDC_DELETE = 928;
inline constexpr int IDC_RUNNING = 929;  // program pages: the running programs to pick from
// "~Hot Keys" page (template 800).
inline constexpr int DLG_HOTKEYS = 800;
inline constexpr int IDC_HOTKEYSON = 801;
inline constexpr int IDC_FUNCTIONS = 802;
inline constexpr int IDC_SHIFT = 803;
inline constexpr int IDC_ALT = 804;
inline constexpr int IDC_KEYS = 805;
inline constexpr int IDC_BIND = 806;
inline constexpr int IDC_UNBIND = 807;
inline constexpr int IDC_FUNCNAME = 808;
inline constexpr int IDC_KEYSTROKE = 809;
// "~Abbreviations" page (template 1000).
inline constexpr int DLG_ABBREV = 1000;
inline constexpr int IDC_ABBREV = 1001;
inline constexpr int IDC_EXPANSION = 1002;
inline constexpr int IDC_ABBREVADD = 1003;
inline constexpr int IDC_ABBREVDELETE = 1004;
inline constexpr int IDC_CONTAINER = 1005;
inline constexpr int IDC_ABBREVSON = 1006;

using platform::Control;
using platform::SetControlId;
using platform::UiText;

// Code-page text (the settings' lists, abbreviations, key characters) for a widget, and back.
using platform::FromCp;
using platform::ToCp;
// The message for text that the code page cannot hold.
QString NotInCodePageMessage(platform::USHORT codePage);

}  // namespace orthovig::notebook
