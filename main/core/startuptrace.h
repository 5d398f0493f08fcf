// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up milestones for measuring how long the checker takes to start
// (bench/main/startup.sh). With the environment variable OV_TRACE_STARTUP set (non-empty),
// each milestone is one line on standard error:
//
//   orthovig-startup <milestone> <wall-clock time in seconds since the epoch, 6 decimals>
//
// The wall clock lets a script that noted the time just before it started the program
// work out each milestone's delay from the launch. Without the variable nothing is written.
// Any thread; no typed text ever goes here.
#pragma once

namespace orthovig {

void StartupMark(const char* milestone);

}  // namespace orthovig
