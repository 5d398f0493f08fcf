// SPDX-License-Identifier: GPL-3.0-or-later
// Running a helper program with an argument vector, never through a shell: its standard
// input is /dev/null, its standard error is discarded, its output captured or discarded.
#pragma once

#include <string>
#include <vector>

namespace installer {

enum class ProcessError {
  kOk = 0,
  kCannotStart,   // no such program, or it could not be started
  kAbnormalEnd,   // ended by a signal
  kIoError,       // reading its output or waiting for it failed
};
const char* ToText(ProcessError error);

struct ProgramOptions {
  bool capture_output = false;           // collect standard output (else discarded)
  int pass_fd = -1;                      // a descriptor the program gets as fd 3; -1: none
  std::vector<std::string> unset_env;    // variables removed from the program's environment
  std::string working_directory;         // the program's current folder; empty: ours
};

// Runs argv[0] (searched on PATH when it holds no "/") with argv and waits for it.
// [out] exit_code: its exit status on kOk; [out] output: its standard output when
// options.capture_output (may be null otherwise). Returns kOk, kCannotStart, kAbnormalEnd
// or kIoError. Any thread may call; the program inherits no other descriptor of ours
// (all are opened close-on-exec).
[[nodiscard]] ProcessError RunProgram(const std::vector<std::string>& argv,
                                      const ProgramOptions& options, int& exit_code,
                                      std::string* output);

}  // namespace installer
