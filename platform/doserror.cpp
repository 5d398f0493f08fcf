// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of the control-program return codes.
#include "platform/doserror.h"

namespace platform {

// The switch covers every enumerator, and the string literals have static storage, so the caller
// gets a pointer that is never null and must not be freed.
const char* ToText(DosError rc) {
  switch (rc) {
    case DosError::None:
      return "no error";
    case DosError::FileNotFound:
      return "named object not found";
    case DosError::PathNotFound:
      return "folder for named objects unavailable";
    case DosError::AccessDenied:
      return "access denied";
    case DosError::InvalidHandle:
      return "invalid handle";
    case DosError::NotEnoughMemory:
      return "not enough memory";
    case DosError::InvalidParameter:
      return "invalid parameter";
    case DosError::InvalidName:
      return "invalid object name";
    case DosError::AlreadyExists:
      return "already exists";
    case DosError::SemNotFound:
      return "semaphore not found";
    case DosError::DuplicateName:
      return "duplicate name";
    case DosError::AlreadyPosted:
      return "semaphore already posted";
    case DosError::AlreadyReset:
      return "semaphore already reset";
    case DosError::SemBusy:
      return "semaphore busy";
    case DosError::InvalidAddress:
      return "invalid address";
    case DosError::Timeout:
      return "timeout";
    case DosError::InvalidUtf8:
      return "invalid UTF-8";
    case DosError::NotInCodePage:
      return "character not in code page";
  }
  // Reached for any number that names no enumerator, such as 1 or 0x10003 passed through
  // DosErrorText. An enumerator added without a case also lands here.
  return "unknown error";
}

// The cast is defined for every ULONG because ULONG is the enum's underlying type. For example,
// 183 gives "already exists" and 4 gives "unknown error".
const char* DosErrorText(ULONG rc) { return ToText(static_cast<DosError>(rc)); }

}  // namespace platform
