// SPDX-License-Identifier: GPL-3.0-or-later
// Return codes of the control-program calls of the platform layer (Dos*): the numbers the
// callers test for, as an enum class with ToText(), and as the plain ULONG names they use.
#pragma once

#include "platform/types.h"

namespace platform {

enum class DosError : ULONG {
  None = 0,
  FileNotFound = 2,   // no such named object in this process
  PathNotFound = 3,   // the folder for named objects cannot be made or is unsafe
  AccessDenied = 5,   // the object's file cannot be opened or locked
  InvalidHandle = 6,  // unknown semaphore handle
  NotEnoughMemory = 8,
  InvalidParameter = 87,  // null pointer, zero size, unknown code page
  InvalidName = 123,      // name without its required prefix, empty or too long
  AlreadyExists = 183,    // shared memory name held by a running process (this one too)
  SemNotFound = 187,      // no semaphore of that name
  DuplicateName = 285,    // semaphore name in use
  AlreadyPosted = 299,    // event semaphore was posted already (the post still counts)
  AlreadyReset = 300,     // event semaphore was reset already
  SemBusy = 301,          // semaphore closed while a thread of this process waits on it
  InvalidAddress = 487,   // pointer that is no allocated block
  Timeout = 640,          // wait ended by its time limit
  // Codes of this layer with no counterpart in the old set.
  InvalidUtf8 = 0x10001,    // input is not valid UTF-8
  NotInCodePage = 0x10002,  // a character has no byte in the code page
};

// Short English description of a code, for logs and message boxes. Never null.
const char* ToText(DosError rc);
// The same for a code as the Dos* functions return it.
const char* DosErrorText(ULONG rc);

inline constexpr ULONG NO_ERROR = 0;
inline constexpr ULONG ERROR_FILE_NOT_FOUND = static_cast<ULONG>(DosError::FileNotFound);
inline constexpr ULONG ERROR_PATH_NOT_FOUND = static_cast<ULONG>(DosError::PathNotFound);
inline constexpr ULONG ERROR_ACCESS_DENIED = static_cast<ULONG>(DosError::AccessDenied);
inline constexpr ULONG ERROR_INVALID_HANDLE = static_cast<ULONG>(DosError::InvalidHandle);
inline constexpr ULONG ERROR_NOT_ENOUGH_MEMORY = static_cast<ULONG>(DosError::NotEnoughMemory);
inline constexpr ULONG ERROR_INVALID_PARAMETER = static_cast<ULONG>(DosError::InvalidParameter);
inline constexpr ULONG ERROR_INVALID_NAME = static_cast<ULONG>(DosError::InvalidName);
inline constexpr ULONG ERROR_ALREADY_EXISTS = static_cast<ULONG>(DosError::AlreadyExists);
inline constexpr ULONG ERROR_SEM_NOT_FOUND = static_cast<ULONG>(DosError::SemNotFound);
inline constexpr ULONG ERROR_DUPLICATE_NAME = static_cast<ULONG>(DosError::DuplicateName);
inline constexpr ULONG ERROR_ALREADY_POSTED = static_cast<ULONG>(DosError::AlreadyPosted);
inline constexpr ULONG ERROR_ALREADY_RESET = static_cast<ULONG>(DosError::AlreadyReset);
inline constexpr ULONG ERROR_SEM_BUSY = static_cast<ULONG>(DosError::SemBusy);
inline constexpr ULONG ERROR_INVALID_ADDRESS = static_cast<ULONG>(DosError::InvalidAddress);
inline constexpr ULONG ERROR_TIMEOUT = static_cast<ULONG>(DosError::Timeout);

}  // namespace platform
