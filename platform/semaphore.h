// SPDX-License-Identifier: GPL-3.0-or-later
// Event semaphores: a posted/reset flag that threads of any process can wait on, named
// system-wide ("/SEM32/..." names, mapped to a file of the run-time folder, tag "sem").
//
// A named semaphore is a small file mapped by every process that has it open, holding a
// process-shared robust mutex and condition variable. Each such process keeps a shared
// flock() on the file; the last one to close removes it, and a file that no process holds
// any more (its creator crashed) counts as absent. Handles are per process.
#pragma once

#include "platform/doserror.h"
#include "platform/types.h"

namespace platform {

using HEV = ULONG;  // event semaphore handle; 0 is none

inline constexpr ULONG DC_SEM_SHARED = 0x01;               // accepted; named ones are shared
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;           // wait: do not block
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;  // wait: no time limit

// Creates an event semaphore, posted when initialState is non-zero, and opens it: *phev
// := its handle. name null: private to this process. Returns 0; ERROR_DUPLICATE_NAME (285)
// when a live process (this one included) has the name open; ERROR_INVALID_NAME (name
// without "/SEM32/"); ERROR_INVALID_PARAMETER (phev null); ERROR_PATH_NOT_FOUND or
// ERROR_ACCESS_DENIED when its file cannot be made. Close with DosCloseEventSem. Any thread.
[[nodiscard]] ULONG DosCreateEventSem(const char* name, HEV* phev, ULONG flags, BOOL initialState);

// Opens an existing semaphore by name (or, name null, one more opening of the handle in
// *phev); an opening already held by this process gives the same handle, and each opening
// needs its own DosCloseEventSem. Returns 0, ERROR_SEM_NOT_FOUND (187), ERROR_INVALID_NAME,
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER or ERROR_ACCESS_DENIED. Any thread.
[[nodiscard]] ULONG DosOpenEventSem(const char* name, HEV* phev);

// Gives up one opening; the last one in this process unmaps it, and the last one of all
// processes removes the semaphore. Returns 0, ERROR_INVALID_HANDLE, or ERROR_SEM_BUSY (301)
// when the last opening is closed while a thread of this process waits on it (the
// semaphore then stays open). Any thread.
[[nodiscard]] ULONG DosCloseEventSem(HEV hev);

// Posts: every waiter, in every process, returns, and until the next reset waits return at
// once. Returns 0, ERROR_ALREADY_POSTED (299; the post is still counted) or
// ERROR_INVALID_HANDLE. Any thread.
[[nodiscard]] ULONG DosPostEventSem(HEV hev);

// Resets; *postCount (may be null) := the posts since the last reset. Returns 0,
// ERROR_ALREADY_RESET (300) or ERROR_INVALID_HANDLE. Any thread.
[[nodiscard]] ULONG DosResetEventSem(HEV hev, ULONG* postCount);

// Current post count (0 when reset). Returns 0 or ERROR_INVALID_HANDLE.
[[nodiscard]] ULONG DosQueryEventSem(HEV hev, ULONG* postCount);

// Waits until the semaphore is posted (a post followed at once by a reset still ends the
// wait), at most timeoutMs milliseconds (SEM_INDEFINITE_WAIT: no limit,
// SEM_IMMEDIATE_RETURN: only a test). Returns 0, ERROR_TIMEOUT (640) or
// ERROR_INVALID_HANDLE. Any thread.
[[nodiscard]] ULONG DosWaitEventSem(HEV hev, ULONG timeoutMs);

}  // namespace platform
