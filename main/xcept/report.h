// SPDX-License-Identifier: GPL-3.0-or-later
// The fault report: what the handler takes from the signal and the machine context, the
// texts of "Except.Log" in their order, the walk back through the frame-pointer chain, and
// the argument vector of the crash-dialog program. Everything here is async-signal-safe.
//
// The log's labels are the 32-bit register names (EAX, EIP, ...); each shows the full 64-bit
// register (EAX is RAX, EIP is RIP, and so on), and every register and address is printed
// with 16 hexadecimal digits. Lines end in CR LF.
#pragma once

#include <cstdint>

#include "main/xcept/codemap.h"
#include "main/xcept/safetext.h"

namespace orthovig {

// The two faults the handler reports.
enum class FaultKind {
  kDivideByZero,   // integer division by zero (or overflow) in the program
  kReadAccess,     // a page fault reading (or executing) an address
  kWriteAccess,    // a page fault writing an address
  kUnknownAccess,  // any other access violation: general protection, bus error, alignment
};

// The facts of one fault, taken from the signal information and the machine context.
struct FaultRecord {
  FaultKind kind = FaultKind::kUnknownAccess;
  std::uint64_t exception_address = 0;  // instruction pointer of the faulting instruction
  std::uint64_t fault_address = 0;      // the address accessed (access faults); 0 if unknown
  std::uint64_t eax = 0, ebx = 0, ecx = 0, edx = 0;              // RAX, RBX, RCX, RDX
  std::uint64_t ebp = 0, edi = 0, esi = 0, esp = 0;              // RBP, RDI, RSI, RSP
  std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0;                // the eight 64-bit
  std::uint64_t r12 = 0, r13 = 0, r14 = 0, r15 = 0;              // registers R8 to R15
  std::uint64_t eflags = 0;                                      // RFLAGS
  std::uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;  // segment selectors
  CivilTime time;                                                // local time of the fault
  std::uint64_t pid = 0;                                         // process id
  std::uint64_t tid = 0;  // kernel thread id of the faulting thread
};

// The readable range of the faulting thread's stack, [low, high). Frames are read only
// inside it.
struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};

// Appends the report's head: the "Except.Log :" line with CS and the exception address,
// the cause, the register dump, the date and the process and thread ids.
void FormatReportHead(SafeText& out, const FaultRecord& fault);
// Appends the "Component: … Module: … Function: …" block of the failing function.
void FormatFailingFunction(SafeText& out, const LookupResult& function);
// Appends one "Tracing back through stack" block of a calling frame.
void FormatTracedFrame(SafeText& out, const LookupResult& frame);
// Appends the "Back traced through stack" block of the frame a back-trace reached.
void FormatBackTracedFrame(SafeText& out, const LookupResult& frame);
// Appends one line of the "Backtrace" block: the frame's number, its instruction address,
// and what names it (the object's file name and the function, or "?").
void FormatBacktraceLine(SafeText& out, int number, std::uint64_t address,
                         const LookupResult& frame);
// Appends one line of the "Loaded objects" block: base address, build id (hexadecimal,
// "-" when the object has none) and path.
void FormatLoadedObject(SafeText& out, std::uint64_t base, const unsigned char* build_id,
                        std::size_t build_id_size, const char* path);
// Appends the closing lines with the addresses of main and of the handler.
void FormatReportTail(SafeText& out, std::uint64_t main_address, std::uint64_t handler_address);

// Writes the whole report to fd, piece by piece through buffer (its contents are
// replaced), and fills failing with what was found for the failing address: that
// function, or after a back-trace the calling frame it reached (back_traced set). A
// write that fails shortens the report; nothing is reported. fd < 0 writes nothing but
// still fills failing.
//  - failing function found: its block, then each calling frame that can be named: first
//    the caller of a function that has no frame of its own (its return address is found
//    near fault.esp), then those of the frame-pointer chain from fault.ebp inside stack
//    (stopping at a null or non-ascending frame, after main, or after 64 frames);
//  - not found and outside the program's code: the back-trace, which skips frames until
//    a return address lies in the program's code; a fault fetching an instruction (a call
//    through a bad pointer) first tries the return address at the top of the stack;
//  - not found inside the program's code: nothing.
//  Then, when an unwinder is given, the "Backtrace" block: every frame it walks from the
//  faulting instruction (through libraries and frames without a frame pointer; at most 64
//  frames); and the "Loaded objects" block of every object the dynamic loader holds.
void WriteReport(int fd, const FaultRecord& fault, const CodeMap& map, StackBounds stack,
                 std::uint64_t handler_address, SafeText& buffer, LookupResult& failing);

// Walks the stack of a fault: calls frame(address) for each frame, innermost first, until
// it returns false or the walk ends; returns the number of frames given. Async-signal-safe.
using FrameVisitor = bool (*)(void* context, std::uintptr_t address);
using StackUnwinder = int (*)(void* machine_context, FrameVisitor frame, void* context);

// Writes the report as above with the "Backtrace" block from unwinder (null: none) and the
// "Loaded objects" block.
void WriteReport(int fd, const FaultRecord& fault, const CodeMap& map, StackBounds stack,
                 std::uint64_t handler_address, SafeText& buffer, LookupResult& failing,
                 StackUnwinder unwinder, void* machine_context);

// Appends the "Loaded objects" block for every object the dynamic loader holds, flushing
// to fd per object. Async-signal-safe apart from the loader's lock.
void WriteLoadedObjects(int fd, SafeText& buffer);

// Writes all of text to fd, retrying after interruptions; false when a write fails.
bool WriteAll(int fd, const char* text, std::size_t length);

// Builds the argument vector of the crash-dialog program in arena (its contents are
// replaced): argv[0] is program, then one "key=value" argument per field (see
// crashdialog.h for the keys), then a null pointer. argv must hold max_args pointers.
// Returns the number of arguments (without the null).
int BuildDialogArguments(const char* program, const FaultRecord& fault, const LookupResult& failing,
                         const char* log_file, SafeText& arena, char** argv, int max_args);

}  // namespace orthovig
