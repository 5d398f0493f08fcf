// SPDX-License-Identifier: GPL-3.0-or-later
// xcept_fault: a test-only program that registers the fault handler and then faults in the
// way its argument names, so that the tests can look at the log, the dialog's text and
// the exit status. Never installed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "main/xcept/xcept.h"

namespace {

volatile int g_zero = 0;
int* volatile g_null_int = nullptr;
void (*volatile g_no_function)() = nullptr;
volatile double g_zero_double = 0.0;
volatile int g_sink = 0;

// The faults. Each is a function of its own so that the log can name it; the sanitizers
// must not catch them first.
__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero(int x) { return x / g_zero; }

__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull(int value) {
  *g_null_int = value;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadThroughNull() {
  return *g_null_int;
}

// A file mapping read beyond the file's end raises SIGBUS.
__attribute__((noinline, no_sanitize("address"))) int ReadPastEndOfFile() {
  const int fd = open("empty.bin", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (page == MAP_FAILED) return -1;
  return *static_cast<const volatile char*>(page);
}

__attribute__((noinline)) void CallThroughNull() {
  g_no_function();
  g_sink = g_sink + 1;  // keeps the call a call, not a jump
}

__attribute__((noinline, no_sanitize("address"))) int Recurse(int depth) {
  volatile char pad[512];
  pad[depth % 512] = static_cast<char>(depth);
  if (depth == g_zero - 1) return 0;
  return Recurse(depth + 1) + pad[depth % 512];
}

__attribute__((noinline, no_sanitize("undefined"))) double DivideFloatByZero() {
  feenableexcept(FE_DIVBYZERO);
  return 1.0 / g_zero_double;
}

// A fault inside the C library, which keeps no frame pointer: only an unwinder walks on
// from there. (strverscmp is not one the sanitizers wrap.)
const char* volatile g_null_text = nullptr;
__attribute__((noinline, no_sanitize("address", "undefined"))) void CallLibraryFault() {
  g_sink = strverscmp(g_null_text, "a");
  g_sink = g_sink + 1;
}

// A jump into the heap: no function lies there, whatever table entry lies below it.
__attribute__((noinline)) void CallIntoHeap() {
  static unsigned char* code = new unsigned char[64]();
  reinterpret_cast<void (*)()>(code)();
  g_sink = g_sink + 1;
}

// One more frame between main and the fault, for the stack walk.
__attribute__((noinline)) void CallWriter() {
  WriteThroughNull(42);
  g_sink = g_sink + 1;
}

__attribute__((noinline)) void CallDivider() {
  g_sink = DivideByZero(7);
  g_sink = g_sink + 1;
}

void WriteMarker(const char* name, const char* text) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, text, strlen(text));
  close(fd);
}

void CloseHook() { WriteMarker("hook.out", "closed"); }

void FaultingCloseHook() {
  WriteMarker("hook.out", "faulting");
  WriteThroughNull(1);
}

// The table names WriteThroughNull under a module name of its own.
const orthovig::FunctionEntry kFaultEntries[] = {
    {reinterpret_cast<const void*>(&WriteThroughNull), "WriteThroughNull"},
    {nullptr, nullptr},
};
const orthovig::ModuleFunctionTable kFaultTable = {"faultmod", 1, kFaultEntries, 0};

int Fail(const char* what) {
  std::fprintf(stderr, "xcept_fault: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: xcept_fault MODE");
  const std::string mode = argv[1];

  if (mode == "tables" || mode == "heap") {
    const orthovig::ModuleFunctionTable* tables[] = {&kFaultTable, nullptr,
                                                     orthovig::XceptFunctionTable()};
    if (orthovig::SetModuleFunctionTables(tables) != orthovig::XceptError::kNone) {
      return Fail("tables refused");
    }
  }
  if (mode == "close-hook") orthovig::SetExceptionCloseHook(CloseHook);
  if (mode == "hook-faults") orthovig::SetExceptionCloseHook(FaultingCloseHook);

  orthovig::ExceptionRegistration registration;
  if (registration.Error() != orthovig::XceptError::kNone) {
    return Fail(orthovig::ToText(registration.Error()));
  }

  if (mode == "divide") {
    CallDivider();
  } else if (mode == "write" || mode == "tables" || mode == "close-hook" || mode == "hook-faults") {
    CallWriter();
  } else if (mode == "read") {
    g_sink = ReadThroughNull();
  } else if (mode == "bus") {
    g_sink = ReadPastEndOfFile();
  } else if (mode == "call-null") {
    CallThroughNull();
  } else if (mode == "library") {
    CallLibraryFault();
  } else if (mode == "heap") {
    CallIntoHeap();
  } else if (mode == "overflow") {
    g_sink = Recurse(0);
  } else if (mode == "thread" || mode == "unregistered") {
    const bool register_thread = mode == "thread";
    std::thread worker([register_thread] {
      if (register_thread) {
        orthovig::ExceptionRegistration thread_registration;
        if (thread_registration.Error() != orthovig::XceptError::kNone) _exit(3);
        CallWriter();
      } else {
        CallWriter();
      }
    });
    worker.join();
  } else if (mode == "float") {
    g_sink = static_cast<int>(DivideFloatByZero());
  } else if (mode == "raise-fpe") {
    raise(SIGFPE);
  } else if (mode == "raise-segv") {
    raise(SIGSEGV);
  } else {
    return Fail("unknown mode");
  }
  return 0;  // not reached when the fault was reported or passed on
}
