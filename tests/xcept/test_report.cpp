// SPDX-License-Identifier: GPL-3.0-or-later
// The fault report without a fault: the allocation-free formatter, calendar fields, the
// exact texts of the report's head, and the walk back through hand-built stacks whose
// return addresses point into functions of this program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "main/xcept/report.h"
#include "testing/tempdir.h"

namespace orthovig {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Writing the volatile g_sink gives each function below a side effect the compiler must keep.
volatile int g_sink = 0;
volatile std::uintptr_t g_return_from_c = 0;  // return address of the call in CallsC
volatile std::uintptr_t g_return_from_a = 0;  // return address of the call in CallsA

// Records the address FunctionA returns to, which lies inside CallsA just after its call. The
// stack tests use it as a real return address.
__attribute__((noinline)) void FunctionA() {
  g_return_from_a = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  g_sink = g_sink + 1;
}
__attribute__((noinline)) void FunctionB() { g_sink = g_sink + 2; }
// Records the real return address into CallsC, in the same way as FunctionA does for CallsA.
__attribute__((noinline)) void FunctionC() {
  g_return_from_c = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  g_sink = g_sink + 3;
}
__attribute__((noinline)) void CallsC() {
  FunctionC();
  g_sink = g_sink + 4;
}
__attribute__((noinline)) void CallsA() {
  FunctionA();
  g_sink = g_sink + 5;
}

// One byte past the entry point, so the address lies inside the function rather than at its first
// byte.
std::uintptr_t Inside(void (*function)()) { return reinterpret_cast<std::uintptr_t>(function) + 1; }

// Copies exactly Size() bytes out of the SafeText, so the comparison sees the result's true
// length.
std::string Format(const char* fmt, std::initializer_list<SafeArg> args) {
  SafeText text;
  SafeFormat(text, fmt, args);
  return std::string(text.Data(), text.Size());
}

// The cases cover several things: zero-padded widths up to 64 bits; a negative number whose sign
// counts in the width ("-05" is three wide); and a null string printing nothing. They also cover
// "%%" as a literal percent sign, a missing or wrong-kind argument printing nothing, and a lone
// trailing '%' being dropped.
TEST(SafeFormatTest, ConversionsWidthsAndOddCases) {
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {Format("0x%04X:%016X", {0x33, std::uint64_t{0x55AB12CD}}), "0x0033:0000000055AB12CD"},
      {Format("%x %X", {0xabcU, 0xabcU}), "abc ABC"},
      {Format("%016X", {~std::uint64_t{0}}), "FFFFFFFFFFFFFFFF"},
      {Format("%02d-%u", {7, 1234567890123ULL}), "07-1234567890123"},
      {Format("%d|%03d", {-5, -5}), "-5|-05"},
      {Format("%s and %s", {"this", static_cast<const char*>(nullptr)}), "this and "},
      {Format("100%% %s", {"sure"}), "100% sure"},
      {Format("missing %u and %s", {1}), "missing 1 and "},  // no argument: nothing
      {Format("kind %u %s", {"text", 3}), "kind  "},         // wrong kinds: nothing
      {Format("cut %", {}), "cut "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// 10000 characters overflow the fixed capacity. Size stops one short of kCapacity, leaving room
// for the terminator, and SafeLength agrees. Clear resets both the size and the truncated flag.
TEST(SafeFormatTest, TextIsCutAtTheCapacityAndStaysTerminated) {
  SafeText text;
  for (int i = 0; i < 1000; ++i) text.Append("0123456789");
  EXPECT_TRUE(text.Truncated());
  EXPECT_EQ(text.Size(), SafeText::kCapacity - 1);
  EXPECT_EQ(SafeLength(text.Data()), text.Size());
  text.Clear();
  EXPECT_EQ(text.Size(), 0u);
  EXPECT_FALSE(text.Truncated());
}

// ToCivilTime takes seconds since 1970 and nanoseconds, plus an offset in seconds added before the
// split. Hundredths are truncated, not rounded: 999999999 ns gives 99 and 120000000 ns gives 12.
// Adding 3600 to 1709251199 moves 23:59:59 on Feb 29 to 00:59:59 on Mar 1.
TEST(CivilTimeTest, KnownMoments) {
  const struct {
    std::int64_t seconds;
    long nanoseconds;
    long offset;
    CivilTime want;
  } cases[] = {
      {0, 0, 0, {1970, 1, 1, 0, 0, 0, 0}},
      {951782400, 999999999, 0, {2000, 2, 29, 0, 0, 0, 99}},  // leap day
      {1709251199, 120000000, 0, {2024, 2, 29, 23, 59, 59, 12}},
      {1709251199, 0, 3600, {2024, 3, 1, 0, 59, 59, 0}},  // offset crosses midnight
      {0, 0, -3600, {1969, 12, 31, 23, 0, 0, 0}},         // before 1970
      {4102444800, 0, 0, {2100, 1, 1, 0, 0, 0, 0}},       // 2100 is no leap year
  };
  for (const auto& c : cases) {
    const CivilTime t = ToCivilTime(c.seconds, c.nanoseconds, c.offset);
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(t.year, c.want.year);
    EXPECT_EQ(t.month, c.want.month);
    EXPECT_EQ(t.day, c.want.day);
    EXPECT_EQ(t.hour, c.want.hour);
    EXPECT_EQ(t.minute, c.want.minute);
    EXPECT_EQ(t.second, c.want.second);
    EXPECT_EQ(t.hundredths, c.want.hundredths);
  }
  EXPECT_STREQ(MonthName(1), "Jan");
  EXPECT_STREQ(MonthName(12), "Dec");
  EXPECT_STREQ(MonthName(13), "???");
}

// Segments DS to GS are zero, so the cause shows segment 0x0000, and the fixed time gives a known
// date line. R8 to R15 and EFLAGS are left unset, and the expected dump shows them as zero.
FaultRecord SampleFault(FaultKind kind) {
  FaultRecord f;
  f.kind = kind;
  f.exception_address = 0x401A2B;
  f.fault_address = 0xDEAD0;
  f.eax = 1;
  f.ebx = 2;
  f.ecx = 3;
  f.edx = 4;
  f.ebp = 0x7FFC0000F000;
  f.edi = 6;
  f.esi = 7;
  f.esp = 0x7FFC0000EFF0;
  f.cs = 0x33;
  f.ds = 0;
  f.es = 0;
  f.fs = 0;
  f.gs = 0;
  f.ss = 0x2B;
  f.time = {2024, 3, 5, 9, 7, 4, 3};
  f.pid = 4321;
  f.tid = 4325;
  return f;
}

// The head is the header, then the cause, then the register dump. The divide-by-zero and unknown
// causes end with their own CRLF; the read and write causes do not. All are followed by the same
// dump, which starts with two CRLFs. Here hex digits are upper case and the address has no "0x",
// unlike the dialog.
TEST(ReportTest, HeadHasTheTextsInOrder) {
  const std::string dump =
      "\r\n\r\nRegister dump:\r\n"
      "EAX = 0x0000000000000001    EBX = 0x0000000000000002    ECX = 0x0000000000000003    "
      "EDX = 0x0000000000000004\r\n"
      "EBP = 0x00007FFC0000F000    EDI = 0x0000000000000006    ESI = 0x0000000000000007    "
      "ESP = 0x00007FFC0000EFF0\r\n"
      " CS = 0x0033         DS = 0x0000         ES = 0x0000         FS = 0x0000\r\n"
      " GS = 0x0000         SS = 0x002B\r\n"
      "R8  = 0x0000000000000000    R9  = 0x0000000000000000    R10 = 0x0000000000000000    "
      "R11 = 0x0000000000000000\r\n"
      "R12 = 0x0000000000000000    R13 = 0x0000000000000000    R14 = 0x0000000000000000    "
      "R15 = 0x0000000000000000\r\nEFLAGS = 0x0000000000000000\r\n\r\n"
      "Mar-05-2024 09:07:04.03\r\nPID: 4321  TID: 4325\r\n\r\n";
  const std::string header =
      "Except.Log :\r\nAccess violation occurred at CS:EIP = 0x0033:0000000000401A2B\r\n";
  const struct {
    FaultKind kind;
    std::string cause;
  } cases[] = {
      {FaultKind::kDivideByZero, "Integer divide by zero\r\n"},
      {FaultKind::kReadAccess, "Invalid Read Access occurred at 0x0000:00000000000DEAD0"},
      {FaultKind::kWriteAccess, "Invalid Write Access occurred at 0x0000:00000000000DEAD0"},
      {FaultKind::kUnknownAccess, "Invalid Unknown occurred at 0x0000:00000000000DEAD0\r\n"},
  };
  for (const auto& c : cases) {
    SafeText text;
    FormatReportHead(text, SampleFault(c.kind));
    EXPECT_EQ(std::string(text.Data()), header + c.cause + dump);
  }
  // The tail gives the main and handler addresses as passed, then a dashed separator line.
  SafeText tail;
  FormatReportTail(tail, 0x1000, 0x2000);
  EXPECT_STREQ(tail.Data(),
               "main( )             : 0x0000000000001000\r\n"
               "ExceptionHandler( ) : 0x0000000000002000\r\n-----\r\n\r\n");
}

// A hand-built stack: frames of (saved frame pointer, return address).
class StackWalkTest : public ::testing::Test {
 protected:
  // Loads this program's code map. It also runs both callers, so the return-address globals hold
  // real addresses inside CallsC and CallsA before any test writes them into the fake stack.
  void SetUp() override {
    map_ = CodeMap::Load({});
    CallsC();
    CallsA();
    ASSERT_NE(g_return_from_c, 0u);
  }

  // The address of a word of the fake stack. Bounds runs from word 0 up to just past the last
  // word.
  std::uintptr_t At(int index) { return reinterpret_cast<std::uintptr_t>(&stack_[index]); }
  StackBounds Bounds() { return {At(0), At(kWords)}; }

  // Writes a report through a file and returns the file's text.
  std::string Report(const FaultRecord& fault, LookupResult& failing) {
    // WriteReport takes a file descriptor, so the report goes through a real file and is read back
    // as text. 0x1234 is the handler address the tail then shows.
    const std::string path = dir_.File("log").string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    SafeText buffer;
    WriteReport(fileno(file), fault, *map_, Bounds(), 0x1234, buffer, failing);
    std::fclose(file);
    return ReadFile(path);
  }

  // The tests place frames four words apart: word n holds the saved frame pointer and word n+1 the
  // return address.
  static constexpr int kWords = 32;
  alignas(16) std::uintptr_t stack_[kWords] = {};
  std::unique_ptr<CodeMap> map_;
  TempDir dir_;
};

// Counts the occurrences of piece in text.
int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // Each search resumes one past the last match, so overlapping occurrences are counted too.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

// Each piece is searched for only after the end of the previous match, so the order is checked as
// well as presence.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const auto& piece : pieces) {
    const std::size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\nin:\n"
                                        << text;
    at = found + piece.size();
  }
}

// The chain runs from word 0 to word 4 to word 8, and word 8 holds zero. FunctionC is named from
// the exception address. Each return address in the chain then adds one "Tracing back" entry:
// FunctionA, FunctionB and CallsA, which makes 3. Word 12's frame naming CallsC is never reached.
TEST_F(StackWalkTest, WalksTheFrameChainUntilAZeroFrame) {
  stack_[0] = At(4);
  stack_[1] = Inside(FunctionA);
  stack_[4] = At(8);
  stack_[5] = Inside(FunctionB);
  stack_[8] = 0;  // the outermost frame
  stack_[9] = Inside(CallsA);
  stack_[12] = At(16);  // above it, but not linked: never walked
  stack_[13] = Inside(CallsC);
  FaultRecord fault = SampleFault(FaultKind::kReadAccess);
  fault.exception_address = Inside(FunctionC);
  fault.ebp = At(0);
  fault.esp = At(0);
  LookupResult failing;
  const std::string log = Report(fault, failing);
  ASSERT_TRUE(failing.found);
  EXPECT_FALSE(failing.back_traced);
  EXPECT_NE(std::string(failing.function).find("FunctionC"), std::string::npos);
  ExpectInOrder(log, {"Register dump:",
                      "Component: xcept_test_report Module: test_report Function: ", "FunctionC",
                      "Tracing back through stack\r\nModule: test_report Function: ", "FunctionA",
                      "Tracing back through stack\r\nModule: test_report Function: ", "FunctionB",
                      "Tracing back through stack\r\nModule: test_report Function: ", "CallsA",
                      "ExceptionHandler( ) : 0x0000000000001234\r\n-----\r\n\r\n"});
  EXPECT_EQ(Count(log, "Tracing back"), 3);
  EXPECT_EQ(log.find("CallsC"), std::string::npos);
}

// Each case breaks the second link. It points back to word 0, to itself, to the end of the bounds,
// or to an address that is not word aligned. Every time the walk reports FunctionA from word 1 and
// FunctionB from word 5, refuses word 4's value, and still writes the tail.
TEST_F(StackWalkTest, StopsAtFramesThatDoNotAscendOrLeaveTheStack) {
  const struct {
    const char* name;
    std::uintptr_t next;  // saved frame pointer of the second frame
  } cases[] = {
      {"loop", At(0)},
      {"itself", At(4)},
      {"outside", At(kWords)},
      {"misaligned", At(8) + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stack_[0] = At(4);
    stack_[1] = Inside(FunctionA);
    stack_[4] = c.next;
    stack_[5] = Inside(FunctionB);
    stack_[8] = 0;
    stack_[9] = Inside(FunctionB);
    FaultRecord fault = SampleFault(FaultKind::kReadAccess);
    fault.exception_address = Inside(FunctionC);
    fault.ebp = At(0);
    fault.esp = At(0);
    LookupResult failing;
    const std::string log = Report(fault, failing);
    EXPECT_EQ(Count(log, "Tracing back"), 2) << log;  // A and B, then the walk stops
    EXPECT_TRUE(log.ends_with("-----\r\n\r\n"));
  }
}

// esp points at word 2. The walk must pass over word 2, which returns from a call of FunctionA,
// and take word 3, which returns from the call of FunctionC inside CallsC. The frame chain from
// word 8 then adds FunctionB, and word 12's zero ends it.
TEST_F(StackWalkTest, FunctionWithoutAFrameNamesItsCallerFromTheTopOfTheStack) {
  // FunctionC faulted without a frame: its return address (into CallsC) is on top of the
  // stack, and the frame pointer still names the caller's frame.
  stack_[2] = g_return_from_a;  // a return address, but not from a call of FunctionC
  stack_[3] = g_return_from_c;
  stack_[8] = At(12);
  stack_[9] = Inside(FunctionB);
  stack_[12] = 0;
  FaultRecord fault = SampleFault(FaultKind::kWriteAccess);
  fault.exception_address = Inside(FunctionC);
  fault.esp = At(2);
  fault.ebp = At(8);
  LookupResult failing;
  const std::string log = Report(fault, failing);
  ExpectInOrder(
      log, {"FunctionC", "Tracing back through stack\r\nModule: test_report Function: ", "CallsC",
            "Tracing back through stack\r\nModule: test_report Function: ", "FunctionB", "-----"});
  EXPECT_EQ(Count(log, "Tracing back"), 2) << "the return address into CallsA is not taken";
}

// The exception address 0x10 is not in the program's code, and neither is word 1's 0x20. So the
// first program address up the chain, word 5's return into FunctionB, becomes the failing
// function, marked back_traced. It is shown as "Back traced", with no Component line and no
// "Tracing back" entries.
TEST_F(StackWalkTest, UnknownAddressIsBackTracedToTheFirstFrameInTheProgram) {
  stack_[0] = At(4);
  stack_[1] = 0x20;  // not the program's code
  stack_[4] = At(8);
  stack_[5] = Inside(FunctionB);
  stack_[8] = 0;
  FaultRecord fault = SampleFault(FaultKind::kReadAccess);
  fault.exception_address = 0x10;
  fault.fault_address = 0x99;
  fault.ebp = At(0);
  fault.esp = At(0);
  LookupResult failing;
  const std::string log = Report(fault, failing);
  EXPECT_TRUE(failing.back_traced);
  ASSERT_TRUE(failing.found);
  EXPECT_NE(std::string(failing.function).find("FunctionB"), std::string::npos);
  ExpectInOrder(log,
                {"Register dump:", "Back traced through stack\r\nModule: test_report Function: ",
                 "FunctionB", "main( )"});
  EXPECT_EQ(log.find("Component:"), std::string::npos);
  EXPECT_EQ(log.find("Tracing back"), std::string::npos);
}

// A zero exception address, as from a call through a null pointer. The failing function comes from
// the return address at the top of the stack (word 6, where esp points), and FunctionB from the
// frame chain is not reported.
TEST_F(StackWalkTest, CallThroughABadPointerIsBackTracedFromTheTopOfTheStack) {
  stack_[0] = At(4);
  stack_[1] = Inside(FunctionB);
  stack_[4] = 0;
  stack_[6] = Inside(FunctionA);  // the call's return address
  FaultRecord fault = SampleFault(FaultKind::kReadAccess);
  fault.exception_address = 0;
  fault.fault_address = 0;
  fault.ebp = At(0);
  fault.esp = At(6);
  LookupResult failing;
  const std::string log = Report(fault, failing);
  EXPECT_TRUE(failing.back_traced);
  ExpectInOrder(log, {"Back traced through stack\r\nModule: test_report Function: ", "FunctionA"});
  EXPECT_EQ(log.find("FunctionB"), std::string::npos);
}

// ebp 0x8 lies outside Bounds, so no frame is read. With an unknown exception address nothing is
// found, and the log goes straight from the PID line to the tail.
TEST_F(StackWalkTest, UnreadableFramePointerShortensTheReport) {
  FaultRecord fault = SampleFault(FaultKind::kReadAccess);
  fault.exception_address = 0x10;
  fault.fault_address = 0x99;
  fault.ebp = 0x8;  // outside the stack
  fault.esp = At(0);
  LookupResult failing;
  const std::string log = Report(fault, failing);
  EXPECT_FALSE(failing.found);
  EXPECT_FALSE(failing.back_traced);
  ExpectInOrder(log, {"PID: 4321  TID: 4325\r\n\r\nmain( )"});

  // failing is reused. The second report fills it again, so found turns true from the named
  // address.
  fault.exception_address = Inside(FunctionC);  // named, but no frame to walk
  const std::string named = Report(fault, failing);
  EXPECT_TRUE(failing.found);
  EXPECT_EQ(named.find("Tracing back"), std::string::npos);
  ExpectInOrder(named, {"FunctionC", "main( )"});
}

// With descriptor -1 nothing is written, yet failing is still filled from the exception address.
// Empty bounds and a zero ebp leave no stack to walk.
TEST(ReportWriteTest, NegativeDescriptorWritesNothingButStillLooksUp) {
  auto map = CodeMap::Load({});
  FaultRecord fault = SampleFault(FaultKind::kDivideByZero);
  fault.exception_address = Inside(FunctionB);
  fault.ebp = 0;
  SafeText buffer;
  LookupResult failing;
  WriteReport(-1, fault, *map, {}, 0, buffer, failing);
  EXPECT_TRUE(failing.found);
}

}  // namespace
}  // namespace orthovig
