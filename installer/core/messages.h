// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed texts of the installer's Error and Information dialogs that the core builds
// ("%s" and "%d" are filled by FormatText, text.h).
#pragma once

namespace installer {

inline constexpr const char* kTextNotInstalled = "The product is not yet installed";
inline constexpr const char* kTextCannotDeleteFile = "Can not delete file `%s'";
inline constexpr const char* kTextCannotRemoveObject = "Can not remove SOM Object %s";
inline constexpr const char* kTextCannotDeregisterClass = "Can not deregister SOM Class %s";
inline constexpr const char* kTextRemoved = "%s is now removed.";
inline constexpr const char* kTextConfigUpdated =
    "The config.sys was automatically updated. A copy of your previous config.sys is created "
    "in %s";
inline constexpr const char* kTextConfigUnchanged =
    "Your config.sys is unchanged. Suggested modifications are recorded in %s";
inline constexpr const char* kTextDirectoryNotAbsolute =
    "The installation directory %s is not an absolute path";

}  // namespace installer
