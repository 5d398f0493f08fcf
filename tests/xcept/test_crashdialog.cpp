// SPDX-License-Identifier: GPL-3.0-or-later
// The crash dialog's data: the handler's argument vector read back by the dialog program,
// and the texts of the dialog's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "main/xcept/crashdialog.h"
#include "main/xcept/report.h"

namespace orthovig {
namespace {

// Each register the dialog shows gets its own value, so every field can be told apart. The
// addresses lie above 32 bits, so the expected texts show all sixteen hex digits.
FaultRecord Fault(FaultKind kind) {
  FaultRecord f;
  f.kind = kind;
  f.exception_address = 0x55AA00401A2B;
  f.fault_address = 0xDEAD0;
  f.eax = 0x1;
  f.ebx = 0xB;
  f.ecx = 0xC;
  f.edx = 0xD;
  f.ebp = 0x7FFC0000F000;
  f.edi = 0xD1;
  f.esi = 0x51;
  f.esp = 0x7FFC0000EFF0;
  f.r8 = 0x8;
  f.r15 = 0xF15;
  f.eflags = 0x10246;
  f.cs = 0x33;
  f.ss = 0x2B;
  f.fs = 0x1;
  f.gs = 0x2;
  f.es = 0x3;
  f.ds = 0x4;
  f.pid = 4321;
  f.tid = 4325;
  return f;
}

// A lookup result as for a found function. The caller chooses whether it came from the backtrace.
LookupResult Found(bool back_traced) {
  LookupResult r;
  r.found = true;
  r.back_traced = back_traced;
  std::strcpy(r.component, "orthovig");
  std::strcpy(r.module, "check");
  r.function = "orthovig::CheckSpelling(void*)";
  r.start = 0x55AA00401A00;
  r.end = 0x55AA00401B00;
  return r;
}

// Builds the handler's arguments and reads them back as the dialog program does.
std::map<int, std::string> Fields(const FaultRecord& fault, const LookupResult& failing) {
  SafeText arena;
  char* argv[40];
  // argv has 40 slots, and that capacity is passed on. argc counts the program path in argv[0],
  // and argv[argc] must be null.
  const int argc =
      BuildDialogArguments("/opt/vigcrash", fault, failing, "Except.Log", arena, argv, 40);
  EXPECT_STREQ(argv[0], "/opt/vigcrash");
  EXPECT_EQ(argv[argc], nullptr);
  CrashReport report;
  // The parser is given the arguments without the program path.
  EXPECT_TRUE(ParseCrashArguments(argc - 1, argv + 1, report));
  std::map<int, std::string> fields;
  // If an id came twice, the later text would overwrite the earlier one in the map.
  for (auto& [id, text] : CrashDialogFields(report)) fields[id] = text;
  return fields;
}

TEST(CrashDialogTest, FieldsShowTheReport) {
  auto f = Fields(Fault(FaultKind::kWriteAccess), Found(false));
  // CS appears as four hex digits and the exception address as sixteen lower-case digits. The
  // cause line uses DS (0x4) as the segment of the fault address.
  EXPECT_EQ(f[kCrashHeader], "Access violation occurred at CS:EIP = 0x0033:0x000055aa00401a2b");
  EXPECT_EQ(f[kCrashCause], "Invalid Write Access occurred at 0x0004:0x00000000000dead0");
  EXPECT_EQ(f[kCrashLogNote], "Further detail contained in Except.Log");
  EXPECT_EQ(f[kCrashFatal], "Fatal error: NON-RECOVERABLE (application terminating)");
  EXPECT_EQ(f[kCrashFunction],
            "Component: orthovig\nModule:   check\nFunction: orthovig::CheckSpelling(void*)");
  EXPECT_EQ(f[kCrashPid], "4321");
  EXPECT_EQ(f[kCrashTid], "4325");
  EXPECT_EQ(f[kCrashStart], "0x000055aa00401a00");
  EXPECT_EQ(f[kCrashEnd], "0x000055aa00401b00");
  const std::map<int, std::string> registers = {{kCrashEax, "0x0000000000000001"},
                                                {kCrashEbx, "0x000000000000000b"},
                                                {kCrashEcx, "0x000000000000000c"},
                                                {kCrashEdx, "0x000000000000000d"},
                                                {kCrashEbp, "0x00007ffc0000f000"},
                                                {kCrashEsp, "0x00007ffc0000eff0"},
                                                {kCrashEdi, "0x00000000000000d1"},
                                                {kCrashEsi, "0x0000000000000051"},
                                                {kCrashEflags, "0x0000000000010246"},
                                                {kCrashCs, "0x0033"},
                                                {kCrashSs, "0x002b"},
                                                {kCrashDs, "0x0004"},
                                                {kCrashEs, "0x0003"},
                                                {kCrashFs, "0x0001"},
                                                {kCrashGs, "0x0002"},
                                                {kCrashR8, "0x0000000000000008"},
                                                {kCrashR15, "0x0000000000000f15"}};
  for (const auto& [id, text] : registers) EXPECT_EQ(f[id], text) << id;
}

// The divide-by-zero cause has no address and ends with a full stop. The access kinds share one
// pattern in which only the access word changes.
TEST(CrashDialogTest, CauseByKind) {
  const struct {
    FaultKind kind;
    const char* cause;
  } cases[] = {
      {FaultKind::kDivideByZero, "Integer divide by zero."},
      {FaultKind::kReadAccess, "Invalid Read Access occurred at 0x0004:0x00000000000dead0"},
      {FaultKind::kUnknownAccess, "Invalid Unknown occurred at 0x0004:0x00000000000dead0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fields(Fault(c.kind), Found(false))[kCrashCause], c.cause);
}

// A back-traced result puts "Stack backtraced" first. A result never marked found shows empty
// component, module and function lines, even when a component name was copied in.
TEST(CrashDialogTest, BackTracedAndNotFound) {
  EXPECT_EQ(Fields(Fault(FaultKind::kReadAccess), Found(true))[kCrashFunction],
            "Stack backtraced\nComponent: orthovig\nModule:   check\n"
            "Function: orthovig::CheckSpelling(void*)");
  LookupResult nothing;
  nothing.back_traced = true;
  std::strcpy(nothing.component, "libc.so.6");  // known object, no function: not shown
  EXPECT_EQ(Fields(Fault(FaultKind::kReadAccess), nothing)[kCrashFunction],
            "Stack backtraced\nComponent: \nModule:   \nFunction: ");
}

// Parsing goes on past bad arguments and returns false at the end. The pid value is read as hex,
// so "1f" gives 0x1F. A tid of "xyz" leaves 0. A value may itself hold '=', since only the first
// one splits key from value. The later "log=" is still read.
TEST(CrashDialogTest, BadArgumentsAreReportedAndTheRestIsRead) {
  const char* argv[] = {"pid=1f",       "garbage",   "tid=xyz",
                        "function=a=b", "unknown=1", "log=Other.Log"};
  CrashReport report;
  EXPECT_FALSE(ParseCrashArguments(6, argv, report));
  EXPECT_EQ(report.pid, 0x1Fu);
  EXPECT_EQ(report.tid, 0u);
  EXPECT_EQ(report.function, "a=b");
  EXPECT_EQ(report.log_file, "Other.Log");
  // CrashDialogText is built from a report with most fields missing, yet it begins with the title
  // line and still shows a flags value.
  const std::string text = CrashDialogText(report);
  EXPECT_EQ(text.rfind("Orthovigil Exception -  FATAL ERROR\n", 0), 0u);
  EXPECT_NE(text.find("Further detail contained in Other.Log"),
            std::string::npos);
  EXPECT_NE(text.find("Flags = 0x"), std::string::npos);
}

}  // namespace
}  // namespace orthovig
