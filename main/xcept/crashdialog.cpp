// SPDX-License-Identifier: GPL-3.0-or-later
// The crash dialog's data: reading the handler's arguments and composing the texts of the
// dialog's fields (see crashdialog.h).
#include "main/xcept/crashdialog.h"

#include <cstdio>
#include <cstring>

namespace orthovig {
namespace {

// "0x" and digits lower-case, zero-padded to digits.
std::string Hex(std::uint64_t value, int digits) {
  // The 32-byte buffer holds "0x", at most 16 digits of a 64-bit value and the terminator.
  // `digits` is only a minimum width: Hex(0x1b, 4) gives "0x001b", and larger values come out
  // wider.
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}
std::string Hex64(std::uint64_t value) { return Hex(value, 16); }
std::string Selector(std::uint64_t value) { return Hex(value, 4); }

// Accepts 1 to 16 hex digits in either case, with no "0x" prefix. Sixteen digits fill 64 bits, so
// no digit is shifted out. On any failure `value` is left untouched, so the report field keeps its
// default or its earlier value.
bool ParseHex(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // Each digit moves the value up one nibble. For "2a": 0x2, then 0x2 << 4 | 0xa = 0x2a, which
    // is 42.
    v = v << 4 | static_cast<std::uint64_t>(digit);
  }
  value = v;
  return true;
}

// A pointer to a member lets one loop in ParseCrashArguments fill any numeric field of a report by
// its key.
struct NumberKey {
  const char* key;
  std::uint64_t CrashReport::*field;
};

// Keys must match the argument names exactly and are case-sensitive. A key that appears in neither
// table is skipped without error.
constexpr NumberKey kNumberKeys[] = {
    {"cs", &CrashReport::cs},         {"eip", &CrashReport::eip},
    {"ds", &CrashReport::ds},         {"address", &CrashReport::address},
    {"start", &CrashReport::start},   {"end", &CrashReport::end},
    {"pid", &CrashReport::pid},       {"tid", &CrashReport::tid},
    {"eax", &CrashReport::eax},       {"ebx", &CrashReport::ebx},
    {"ecx", &CrashReport::ecx},       {"edx", &CrashReport::edx},
    {"ebp", &CrashReport::ebp},       {"edi", &CrashReport::edi},
    {"esi", &CrashReport::esi},       {"esp", &CrashReport::esp},
    {"eflags", &CrashReport::eflags}, {"ss", &CrashReport::ss},
    {"es", &CrashReport::es},         {"fs", &CrashReport::fs},
    {"gs", &CrashReport::gs},         {"r8", &CrashReport::r8},
    {"r9", &CrashReport::r9},         {"r10", &CrashReport::r10},
    {"r11", &CrashReport::r11},       {"r12", &CrashReport::r12},
    {"r13", &CrashReport::r13},       {"r14", &CrashReport::r14},
    {"r15", &CrashReport::r15},
};

struct TextKey {
  const char* key;
  std::string CrashReport::*field;
};

constexpr TextKey kTextKeys[] = {
    {"cause", &CrashReport::cause},   {"component", &CrashReport::component},
    {"module", &CrashReport::module}, {"function", &CrashReport::function},
    {"log", &CrashReport::log_file},
};

// Labels of the fields in the text form of the dialog; the other fields stand alone.
struct TextLabel {
  int id;
  const char* label;
};

// The labels are padded so that the values line up. Ids without a label are printed bare, on a
// line of their own: the header, cause, log note, fatal line and function block.
constexpr TextLabel kTextLabels[] = {
    {kCrashPid, "Process ID:     "},
    {kCrashTid, "Thread ID:      "},
    {kCrashStart, "Function start: "},
    {kCrashEnd, "Function end:   "},
    {kCrashEax, "EAX = "},
    {kCrashEbx, "EBX = "},
    {kCrashEcx, "ECX = "},
    {kCrashEdx, "EDX = "},
    {kCrashEbp, "EBP = "},
    {kCrashEsp, "ESP = "},
    {kCrashEdi, "EDI = "},
    {kCrashEsi, "ESI = "},
    {kCrashCs, "CS = "},
    {kCrashSs, "SS = "},
    {kCrashDs, "DS = "},
    {kCrashEs, "ES = "},
    {kCrashEflags, "Flags = "},
    {kCrashFs, "FS = "},
    {kCrashGs, "GS = "},
    {kCrashR8 + 0, "R8  = "},
    {kCrashR8 + 1, "R9  = "},
    {kCrashR8 + 2, "R10 = "},
    {kCrashR8 + 3, "R11 = "},
    {kCrashR8 + 4, "R12 = "},
    {kCrashR8 + 5, "R13 = "},
    {kCrashR8 + 6, "R14 = "},
    {kCrashR8 + 7, "R15 = "},
};

}  // namespace

// Each argument is split at its first '=', so a value may itself contain '='. When a key repeats,
// the last readable value wins.
bool ParseCrashArguments(int argc, const char* const* argv, CrashReport& report) {
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const char* equals = std::strchr(arg, '=');
    if (equals == nullptr) {
      // The argument is only flagged; the loop goes on, so every later argument is still read.
      ok = false;
      continue;
    }
    const std::string key(arg, equals);
    const std::string value(equals + 1);
    if (key == "backtraced") {
      // Only the exact value "1" sets the flag; any other value, even "01", clears it.
      report.back_traced = value == "1";
      continue;
    }
    for (const auto& k : kTextKeys) {
      if (key == k.key) report.*k.field = value;
    }
    for (const auto& k : kNumberKeys) {
      // A number that fails to parse marks the result false but leaves the field as it was.
      if (key == k.key && !ParseHex(value, report.*k.field)) ok = false;
    }
  }
  return ok;
}

std::vector<std::pair<int, std::string>> CrashDialogFields(const CrashReport& r) {
  std::string cause;
  // Any cause other than divide, read or write, including "unknown" and a misspelt one, gives the
  // "Invalid Unknown" text.
  if (r.cause == "divide") {
    cause = "Integer divide by zero.";
  } else if (r.cause == "read") {
    cause = "Invalid Read Access occurred at " + Selector(r.ds) + ":" + Hex64(r.address);
  } else if (r.cause == "write") {
    cause = "Invalid Write Access occurred at " + Selector(r.ds) + ":" + Hex64(r.address);
  } else {
    cause = "Invalid Unknown occurred at " + Selector(r.ds) + ":" + Hex64(r.address);
  }
  // A back-traced function gets an extra first line, so the block has four lines instead of three.
  std::string function = r.back_traced ? "Stack backtraced\nComponent: " : "Component: ";
  function += r.component + "\nModule:   " + r.module + "\nFunction: " + r.function;

  return {
      {kCrashHeader,
       "Access violation occurred at CS:EIP = " + Selector(r.cs) + ":" + Hex64(r.eip)},
      {kCrashCause, cause},
      {kCrashLogNote, "Further detail contained in " + r.log_file},
      {kCrashFatal, "Fatal error: NON-RECOVERABLE (application terminating)"},
      {kCrashFunction, function},
      {kCrashPid, std::to_string(r.pid)},
      {kCrashTid, std::to_string(r.tid)},
      {kCrashStart, Hex64(r.start)},
      {kCrashEnd, Hex64(r.end)},
      {kCrashEax, Hex64(r.eax)},
      {kCrashEbx, Hex64(r.ebx)},
      {kCrashEcx, Hex64(r.ecx)},
      {kCrashEdx, Hex64(r.edx)},
      {kCrashEbp, Hex64(r.ebp)},
      {kCrashEsp, Hex64(r.esp)},
      {kCrashEdi, Hex64(r.edi)},
      {kCrashEsi, Hex64(r.esi)},
      {kCrashCs, Selector(r.cs)},
      {kCrashSs, Selector(r.ss)},
      {kCrashDs, Selector(r.ds)},
      {kCrashEs, Selector(r.es)},
      {kCrashEflags, Hex64(r.eflags)},
      {kCrashFs, Selector(r.fs)},
      {kCrashGs, Selector(r.gs)},
      {kCrashR8 + 0, Hex64(r.r8)},
      {kCrashR8 + 1, Hex64(r.r9)},
      {kCrashR8 + 2, Hex64(r.r10)},
      {kCrashR8 + 3, Hex64(r.r11)},
      {kCrashR8 + 4, Hex64(r.r12)},
      {kCrashR8 + 5, Hex64(r.r13)},
      {kCrashR8 + 6, Hex64(r.r14)},
      {kCrashR8 + 7, Hex64(r.r15)},
  };
}

// For each field, in the order CrashDialogFields gives, the matching label is found by a linear
// search. For example, pid 0x1f4 gives the line "  Process ID:     500".
std::string CrashDialogText(const CrashReport& report) {
  std::string text = std::string(kCrashDialogTitle) + "\n";
  for (const auto& [id, value] : CrashDialogFields(report)) {
    const char* label = nullptr;
    for (const auto& l : kTextLabels) {
      if (l.id == id) label = l.label;
    }
    // The group headings rely on Pid and Eax being the first ids of their groups in
    // CrashDialogFields' order; reordering that list would move the headings.
    if (id == kCrashPid) text += "Process information\n";
    if (id == kCrashEax) text += "Register dump\n";
    text += label != nullptr ? std::string("  ") + label + value : value;
    text += "\n";
  }
  text += "[Exit]\n";
  return text;
}

}  // namespace orthovig
