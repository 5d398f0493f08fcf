// SPDX-License-Identifier: GPL-3.0-or-later
// Named blocks: small memory blocks whose name is held system-wide for as long as the
// block lives, the single-instance lock of the checker and the browser.
//
// The name is held by an exclusive flock() on a lock file in the run-time folder (file
// name mapped as folders.h describes, tag "shm"); the kernel drops the lock when the
// process ends in any way, so a crashed run never leaves a stale lock. The bytes of the
// block live in the allocating process only: other processes learn that the name is in
// use, not what the block holds.
#pragma once

#include <string>

#include "platform/doserror.h"
#include "platform/types.h"

namespace platform {

// Allocation flags; the block is always committed, readable and writable, so these are
// accepted for the callers' sake and otherwise ignored.
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_COMMIT = 0x0010;
inline constexpr ULONG OBJ_GETTABLE = 0x0100;
inline constexpr ULONG OBJ_GIVEABLE = 0x0200;

// Allocates size bytes, all zero, and stores their address in *ppb. With a name (which
// must start with "/SHAREMEM/" or "\SHAREMEM\", any case) the name is taken for this
// process until the last DosFreeMem of the block; without one (null) the block is private.
// Returns 0; ERROR_ALREADY_EXISTS (183) when a process, this one included, holds the name;
// ERROR_INVALID_PARAMETER (null ppb, size 0); ERROR_INVALID_NAME; ERROR_PATH_NOT_FOUND or
// ERROR_ACCESS_DENIED when the lock file cannot be made. The caller frees with DosFreeMem.
// Any thread.
[[nodiscard]] ULONG DosAllocSharedMem(void** ppb, const char* name, ULONG size, ULONG flags);

// Gives access to a named block allocated by this process: *ppb := its address, and one
// more DosFreeMem is needed before the block goes. Returns 0, ERROR_FILE_NOT_FOUND (2) when
// this process has no block of that name (also when another process holds the name),
// ERROR_INVALID_PARAMETER or ERROR_INVALID_NAME. Any thread.
[[nodiscard]] ULONG DosGetNamedSharedMem(void** ppb, const char* name, ULONG flags);

// Gives up one access to a block (from DosAllocSharedMem or DosGetNamedSharedMem). The
// last one frees the bytes and releases the name. Returns 0 or ERROR_INVALID_ADDRESS (487)
// for a pointer that is not the start of a live block. Any thread.
[[nodiscard]] ULONG DosFreeMem(void* pb);

// Who holds a named block: "PROGRAM (process PID)", PROGRAM the base name of the holder's
// executable, which the holder writes into its lock file when it takes the name. Empty when
// nobody holds it or it cannot be told (a holder still writing). Any thread.
[[nodiscard]] std::string NamedBlockHolder(const char* name);

}  // namespace platform
