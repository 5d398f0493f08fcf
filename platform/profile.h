// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles: small settings files of applications, keys and byte values.
//
// A profile holds, per application name, keys whose values are byte strings (any bytes; a
// string value is stored with its terminating zero). The file is text and lossless for
// every byte; its format is described in profile.cpp. Each write goes through to the file
// at once, atomically (temporary file, fsync, rename), so a crash leaves either the old or
// the new file, never a half-written one.
//
// Thread use: a profile handle may be used from any thread; calls on one handle are
// serialised inside.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

using HINI = std::uintptr_t;  // profile handle; 0 is none

// The user profile: "user.ini" in the configuration folder. Always open; never closed.
inline const HINI HINI_USERPROFILE = static_cast<HINI>(-1);

// Opens a profile. A bare name (no '/') resolves in $XDG_CONFIG_HOME/orthovigil/
// (~/.config/orthovigil/ when unset; the folder is created); anything else is a path.
// A missing file is an empty profile, created on the first write. A file that cannot be
// parsed in places gives a one-line warning on standard error naming the file and line;
// the readable entries are used, and before the first write replaces such a file a copy of
// it is kept as NAME.bad.
// Returns 0 when the file exists but cannot be read, or its folder cannot be created.
[[nodiscard]] HINI PrfOpenProfile(HAB hab, const char* name);

// Closes a profile opened with PrfOpenProfile. Returns 0 for an unknown handle, and for
// HINI_USERPROFILE, which stays open.
BOOL PrfCloseProfile(HINI hini);

// Stored size in bytes of a key's value (a string counts its terminating zero).
// Returns 0 when the key is absent (a null app or key is never present).
[[nodiscard]] BOOL PrfQueryProfileSize(HINI hini, const char* app, const char* key, ULONG* size);

// Reads a key's value into buffer. On entry *size is the buffer size; on return it is the
// number of bytes copied, which is the stored size when the value fits (a longer value is
// cut to the buffer). Returns 0 when the key is absent (then *size is 0).
[[nodiscard]] BOOL PrfQueryProfileData(HINI hini, const char* app, const char* key, void* buffer,
                                       ULONG* size);

// Reads a key's value as a zero-terminated string into buffer (size bytes, at least 1).
// When the key is absent, deflt is copied instead (or an empty string when deflt is null).
// The copy is cut to size - 1 bytes and always terminated. Returns the number of bytes
// copied including the terminating zero, or 0 when the key is absent and deflt is null.
ULONG PrfQueryProfileString(HINI hini, const char* app, const char* key, const char* deflt,
                            char* buffer, ULONG size);

// Writes size bytes of data under app/key. Null data deletes the key; a null key deletes
// the whole application; deleting what is absent succeeds without a write. A null app
// returns 0. Returns 0 when the file could not be written (the old file and the values
// seen by every handle are then unchanged).
BOOL PrfWriteProfileData(HINI hini, const char* app, const char* key, const void* data, ULONG size);

// Writes a zero-terminated string (stored with its terminating zero). A null value deletes
// the key; a null key deletes the whole application. Returns 0 on a write failure.
BOOL PrfWriteProfileString(HINI hini, const char* app, const char* key, const char* value);

}  // namespace platform
