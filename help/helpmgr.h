// SPDX-License-Identifier: GPL-3.0-or-later
// The help manager: help instances that show HTML help panels by id in the program's help
// window (a text browser), chosen through help tables: for each window id (a dialog's
// template id) a subtable maps control ids to panel ids, and an extended-help panel covers
// the window as a whole. F1 in an associated window (or a dialog above it) shows the panel
// of the focus control, else the window's extended help. The panels of a help library
// ("ORTHOVIG.HLP", "VIGDICT.HLP") are HTML files compiled into the program; the main
// program's panels name libvighelp.so as their communication object, which the help
// window loads and calls when it opens (vighelp.h).
#pragma once

#include <span>
#include <string>

#include "platform/types.h"

class QWidget;

namespace helpmgr {

using platform::BOOL;
using platform::HAB;
using platform::HWND;
using platform::MPARAM;
using platform::MRESULT;
using platform::ULONG;
using platform::USHORT;

// Messages. WM_HELP goes to the notify window when F1 asks for help (mp1 = the focus
// control's id, mp2 = 0), HM_NOTIFY whenever the help window is shown (mp1 = the panel
// id); the rest are sent to a help instance with HelpSendMsg.
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG HM_DISMISS_WINDOW = 0x0221;  // hide the help window
inline constexpr ULONG HM_DISPLAY_HELP = 0x0222;    // mp1 panel id, mp2 HM_RESOURCEID
inline constexpr ULONG HM_EXT_HELP = 0x0223;        // extended help of the active window
inline constexpr ULONG HM_NOTIFY = 0x0242;
inline constexpr ULONG HM_RESOURCEID = 0;

// Help subtable: control id -> panel id.
struct HelpSubtableEntry {
  USHORT control;
  USHORT panel;
};

// One window of a help table: its id, its subtable (may be empty) and the panel of its
// extended help.
struct HelpTableEntry {
  USHORT window;
  std::span<const HelpSubtableEntry> subtable;
  USHORT extended_panel;
};

struct HelpTable {
  USHORT id;  // the table's resource id (256 for the checker, 5005 for the browser)
  std::span<const HelpTableEntry> entries;
};

// What a help instance is created from.
struct HELPINIT {
  const HelpTable* table = nullptr;  // required
  std::string window_title;          // "Help for Orthovigil"
  std::string library;               // "ORTHOVIG.HLP", "VIGDICT.HLP" (panel set; any case)
};

class HelpInstance;
using HWNDHELP = HelpInstance*;

// Creates a help instance. *error (when not null) := 0, or 1 for a library that has no
// panels and 2 for a missing table; the instance is then still made (the caller destroys it
// and goes on without help, as the checker does). GUI thread, QApplication existing.
HWNDHELP WinCreateHelpInstance(HAB hab, const HELPINIT& init, ULONG* error);

// Destroys an instance: its help window closes (as the user closing it would) and every
// association ends. FALSE for null. GUI thread.
BOOL WinDestroyHelpInstance(HWNDHELP instance);

// Associates window (the program's main window) with the instance: F1 in it or in a dialog
// whose parent chain leads to it shows help; WinQueryHelpInstance finds the instance from
// such windows. notify: a message-layer window that receives WM_HELP and HM_NOTIFY (sent,
// on the GUI thread), or 0. A null instance ends window's association. GUI thread.
BOOL WinAssociateHelpInstance(HWNDHELP instance, QWidget* window, HWND notify = 0);

// The instance of window's nearest associated ancestor; else, when the process has exactly
// one instance with an association, that one; else null. GUI thread.
HWNDHELP WinQueryHelpInstance(const QWidget* window);

// Sends a help message: HM_DISPLAY_HELP (mp1 panel id, mp2 HM_RESOURCEID), HM_EXT_HELP
// (the extended help of the active window of the program, else of the associated window),
// HM_DISMISS_WINDOW. Returns 0 on success, 1 for an unknown panel or message, also for a
// null instance. GUI thread.
MRESULT HelpSendMsg(HWNDHELP instance, ULONG msg, MPARAM mp1, MPARAM mp2);

// Shows the help for window id / control id as F1 would (subtable panel, else the extended
// panel). Returns 0, or 1 when the table has no entry for the window. GUI thread.
MRESULT DisplayHelpFor(HWNDHELP instance, USHORT window, USHORT control);

// The instance's help window (null before it was first shown), the panel it shows (0 when
// none) and whether it is visible. GUI thread.
QWidget* QueryHelpWindow(HWNDHELP instance);
USHORT CurrentPanel(HWNDHELP instance);
bool HelpWindowVisible(HWNDHELP instance);

// Panel ids of a library (sorted), and whether one exists. Any thread.
std::span<const USHORT> PanelIds(const std::string& library);
bool PanelExists(const std::string& library, USHORT panel);

}  // namespace helpmgr
