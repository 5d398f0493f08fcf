// SPDX-License-Identifier: GPL-3.0-or-later
// The crash dialog's data: the arguments the fault handler passes to the dialog program
// (`vigcrash`), read back into a CrashReport, and the texts of the dialog's fields by
// control id. The dialog program runs as a process of its own, so nothing here needs to
// be async-signal-safe.
//
// Arguments: one "key=value" each, in any order; numbers in hexadecimal without prefix.
//   cause      divide | read | write | unknown
//   cs eip ds address   selector and exception address; data selector and accessed address
//   component module function start end backtraced(0|1)   the named failing function
//   pid tid    process and thread id
//   eax ebx ecx edx ebp edi esi esp r8 ... r15 eflags ss es fs gs   registers (64-bit values)
//   log        the log file's path
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orthovig {

inline constexpr const char* kCrashDialogTitle = "Orthovigil Exception -  FATAL ERROR";
inline constexpr const char* kExceptLogName = "Except.Log";
inline constexpr const char* kCrashDialogProgram = "vigcrash";

// Control ids of the crash dialog (template 6000).
enum CrashDialogId : int {
  kDlgCrash = 6000,
  kCrashHeader = 6001,  // exception header: CS and the exception address
  kCrashCause = 6002,   // the cause
  kCrashEax = 6003,
  kCrashEbx = 6004,
  kCrashEcx = 6005,
  kCrashEdx = 6006,
  kCrashEbp = 6007,
  kCrashEdi = 6008,
  kCrashEsi = 6009,
  kCrashEsp = 6010,
  kCrashCs = 6011,
  kCrashDs = 6012,
  kCrashEs = 6013,
  kCrashFs = 6014,
  kCrashGs = 6015,
  kCrashSs = 6016,
  kCrashEflags = 6017,
  kCrashFunction = 6019,  // multi-line: component, module, function
  kCrashStart = 6020,
  kCrashEnd = 6021,
  kCrashPid = 6022,
  kCrashTid = 6023,
  kCrashLogNote = 6024,  // where the details are
  kCrashFatal = 6025,    // the fatal-error line
  kCrashR8 = 6026,       // R8 to R15: 6026 to 6033
  kCrashR15 = 6033,
  kCrashExit = 1,        // push button "Exit"
};

// What the handler reported, as the dialog shows it.
struct CrashReport {
  std::string cause = "unknown";  // divide, read, write or unknown
  std::uint64_t cs = 0, eip = 0, ds = 0, address = 0;
  std::string component, module, function;  // empty when nothing was found
  std::uint64_t start = 0, end = 0;
  bool back_traced = false;
  std::uint64_t pid = 0, tid = 0;
  std::uint64_t eax = 0, ebx = 0, ecx = 0, edx = 0, ebp = 0, edi = 0, esi = 0, esp = 0;
  std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  std::uint64_t eflags = 0, ss = 0, es = 0, fs = 0, gs = 0;
  std::string log_file = kExceptLogName;
};

// Reads the arguments (without the program name) into report. Unknown keys are ignored.
// Returns false when an argument has no '=' or a number is not hexadecimal; every other
// argument is still read.
[[nodiscard]] bool ParseCrashArguments(int argc, const char* const* argv, CrashReport& report);

// The texts of the dialog's fields, in the order the dialog lists them, by control id.
std::vector<std::pair<int, std::string>> CrashDialogFields(const CrashReport& report);

// The dialog as plain text, the title first, for when no window can be shown.
std::string CrashDialogText(const CrashReport& report);

}  // namespace orthovig
