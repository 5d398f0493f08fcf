// SPDX-License-Identifier: GPL-3.0-or-later
// The program's last-chance fault handler. A thread that registers it (the main, checking,
// sound and match threads) has its access violations (SIGSEGV, SIGBUS) and integer
// divisions by zero (SIGFPE with FPE_INTDIV) written to "Except.Log" in the current
// directory (when it cannot be written there, in $XDG_STATE_HOME/orthovigil/), with a
// backtrace through libraries by libunwind (loaded at run time; without it the frame-pointer
// chain alone) and the loaded objects, shown by the crash-dialog program `vigcrash` (started
// beside the executable),
// and then the process ends with exit status 128 after the close hook has run. Every other
// signal, a signal sent by a process rather than raised by a fault, and any fault on a
// thread that did not register, go on to the previous disposition unchanged.
#pragma once

#include <csignal>
#include <cstdint>
#include <span>

#include "main/xcept/codemap.h"

namespace orthovig {

// Errors of the fault handler's set-up.
enum class XceptError {
  kNone,
  kAlreadyRegistered,  // the calling thread has registered the handler already
  kAlreadyStarted,     // module tables given after the first registration
  kNoMemory,           // the alternate signal stack could not be mapped
  kSignalSetup,        // sigaction or sigaltstack failed
};

// Short English description of an error. Never null.
const char* ToText(XceptError error);

// Gives the module function tables whose module names the log uses (null slots and
// tables without entries are allowed). The tables must live for the rest of the run.
// Returns kAlreadyStarted, changing nothing, once a thread has registered. Main thread,
// before the first registration.
[[nodiscard]] XceptError SetModuleFunctionTables(
    std::span<const ModuleFunctionTable* const> tables);

// Sets the function the handler calls after the dialog, before the process ends (the
// checker closes its dictionary there); null for none. It runs on the faulting thread,
// where a fault of its own, or more than five seconds, ends the process with status 128
// at once. Any thread.
void SetExceptionCloseHook(void (*hook)());

// The handler itself, installed with sigaction (SA_SIGINFO | SA_ONSTACK) for SIGSEGV,
// SIGBUS and SIGFPE. Returns (after passing the signal on) for what it does not handle
// and does not return for what it handles. Not to be called directly.
void ExceptionHandler(int signal_number, siginfo_t* info, void* context);

// The registration of the handler for the calling thread, kept on the thread's stack for
// the whole body of the thread: construction installs the handler for the process (once)
// and gives the thread an alternate signal stack, so that a stack overflow is reported
// too; destruction withdraws the thread's registration and restores its previous
// alternate stack. The object is bound to its thread: create and destroy it there.
class ExceptionRegistration {
 public:
  ExceptionRegistration();
  ~ExceptionRegistration();
  ExceptionRegistration(const ExceptionRegistration&) = delete;
  ExceptionRegistration& operator=(const ExceptionRegistration&) = delete;

  // kNone when the thread is registered; otherwise why not (the object then does nothing).
  [[nodiscard]] XceptError Error() const { return error_; }

  // The part of the registration the handler reads.
  struct ThreadState {
    std::uintptr_t stack_low = 0;     // the thread's stack, lowest address
    std::uintptr_t stack_high = 0;    // first address above the thread's stack
    volatile sig_atomic_t phase = 0;  // 0 running, 1 reporting, 2 closing
  };

 private:
  XceptError error_ = XceptError::kNone;
  ThreadState state_;
  void* alt_stack_ = nullptr;  // mapping of the alternate stack with its guard page
  std::size_t alt_stack_size_ = 0;
  stack_t previous_alt_stack_{};  // restored when the registration ends
};

// The module table of this module (the handler itself).
const ModuleFunctionTable* XceptFunctionTable();

}  // namespace orthovig
