// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids and texts of the installer's windows: the ids the dialogs give their
// controls, finding a control by id, and the conversion of the installer's texts for Qt.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "platform/qt/controls.h"

namespace installer::ui {

// Window and menu ids.
inline constexpr int ID_RESOURCES = 4711;  // main window icon, menu and accelerators
inline constexpr int IDM_ACTIONS = 10030;
inline constexpr int IDM_INSTALL = 10000;
inline constexpr int IDM_REMOVE = 10010;
inline constexpr int IDM_EXIT = 10020;

// Dialog templates.
inline constexpr int DLG_DIRECTORY = 1000;
inline constexpr int DLG_DISK = 1001;
inline constexpr int DLG_PROGRESS = 1002;
inline constexpr int DLG_ERROR = 1004;
inline constexpr int DLG_INFORMATION = 1006;
inline constexpr int DLG_REMOVE = 1007;

// Controls.
inline constexpr int DID_OK = 1;
inline constexpr int DID_CANCEL = 2;
inline constexpr int IDC_GROUP = 104;        // "Update" group box / "Copying" static
inline constexpr int IDC_DRIVE = 500;
inline constexpr int IDC_DIRECTORY = 501;
inline constexpr int IDC_CONFIG = 503;
inline constexpr int IDC_ALLFILES = 504;
inline constexpr int IDC_OLDERFILES = 505;
inline constexpr int IDC_KEEPFILES = 506;
inline constexpr int IDC_DISKNAME = 507;
inline constexpr int IDC_SOURCE = 508;
inline constexpr int IDC_SLIDER = 509;
inline constexpr int IDC_DESCRIPTION = 510;
inline constexpr int IDC_MESSAGE = 511;
inline constexpr int IDC_RM_CONFIG = 512;
inline constexpr int IDC_RM_OBJECTS = 513;
inline constexpr int IDC_RM_INI = 514;
inline constexpr int IDC_RM_FILES = 515;
inline constexpr int IDC_OBJECTS = 517;
inline constexpr int IDC_COPYFILES = 518;
inline constexpr int IDC_RM_NOTE = 519;

// Texts of the installer are UTF-8 (ASCII in the script).
using platform::Control;
using platform::SetControlId;
using platform::UiText;

// Text without mnemonics (paths, messages).
inline QString PlainText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace installer::ui
