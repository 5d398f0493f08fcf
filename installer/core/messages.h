// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed texts of the installer's Error and Information dialogs that the core builds
// ("%s" and "%d" are filled by FormatText, text.h).
#pragma once

namespace installer {

// This text and kTextFinish, kTextWrongDisk and kTextCannotWriteProfile have no placeholder.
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


// Installation.
inline constexpr const char* kTextCannotCreateDirectory = "Can not create directory `%s'";
inline constexpr const char* kTextFileNotFound = "File %s not found";
// Two placeholders, filled in order by the values given to FormatText.
inline constexpr const char* kTextCannotCopyFile = "Can not copy file %s to %s";
inline constexpr const char* kTextCannotDecompress = "Can not start decompression with %s";
inline constexpr const char* kTextMissingAfterDecompress =
    "Can not find file %s after decompression";
// ExitModule::Load fills this and kTextNoExitEntry with the path it passed to dlopen.
inline constexpr const char* kTextCannotLoadExitModule = "Can not load the exit module %s";
inline constexpr const char* kTextNoExitEntry = "Can not find the entry zephentry in %s";
inline constexpr const char* kTextCannotRegisterClass = "Can not register SOM Class %s";
inline constexpr const char* kTextCannotCreateObject = "Can not create SOM Object %s";
inline constexpr const char* kTextCannotWriteProfile =
    "Can not record the installation directory in the user profile";
inline constexpr const char* kTextFinish = "Press OK to finish installation";
inline constexpr const char* kTextWrongDisk =
    "Please check the diskette label, it is not the asked one.";

}  // namespace installer
