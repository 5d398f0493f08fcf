// SPDX-License-Identifier: GPL-3.0-or-later
// The fault handler: process-wide installation, the per-thread registration with its
// alternate signal stack, the decision which signals are reported, and the report itself
// (log, dialog program, close hook, exit status 128). Inside ExceptionHandler only
// async-signal-safe calls are made; everything it reads was prepared at registration.
#include "main/xcept/xcept.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "main/xcept/crashdialog.h"
#include "main/xcept/report.h"

#if !defined(__x86_64__)
#error "the fault handler reads the x86-64 machine context"
#endif

extern char** environ;

namespace orthovig {
namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
constexpr unsigned kCloseHookSeconds = 5;
constexpr int kExitStatus = 128;
constexpr int kMaxDialogArgs = 48;
constexpr std::size_t kMinAltStackSize = 64 * 1024;
constexpr unsigned long kContextHasSs = 0x2;  // uc_flags: the saved SS is valid

enum Phase : sig_atomic_t { kRunning = 0, kReporting = 1, kClosing = 2 };

// libunwind's local unwinder, loaded at set-up with RTLD_LOCAL: linked in, its own
// _Unwind_* functions would take the place of the C++ runtime's for every exception.
struct Unwinder {
  int (*init_local2)(unw_cursor_t*, unw_context_t*, int) = nullptr;
  int (*step)(unw_cursor_t*) = nullptr;
  int (*get_reg)(unw_cursor_t*, unw_regnum_t, unw_word_t*) = nullptr;
};

// Process-wide state. The fields above the line are written under setup_mutex before the
// handler is installed and only read afterwards; the handler reads them without a lock.
struct XceptGlobal {
  std::mutex setup_mutex;
  bool started = false;                        // the handler has been installed (or tried)
  XceptError setup_error = XceptError::kNone;  // result of the installation
  std::vector<const ModuleFunctionTable*> tables;
  std::unique_ptr<CodeMap> map;
  struct sigaction previous[3] = {};   // dispositions before ours, by kHandledSignals
  char dialog_program[PATH_MAX] = {};  // "" when the executable's folder is unknown
  char state_folder[PATH_MAX] = {};    // $XDG_STATE_HOME/orthovigil; "" when unknown
  Unwinder unwinder;                   // all null when libunwind is not there
  // ---- written at any time
  std::atomic<long> utc_offset{0};  // seconds east of UTC, refreshed per registration
  std::atomic<void (*)()> close_hook{nullptr};
  std::atomic<pid_t> report_owner{0};  // thread writing the report; 0 before a fault
  // ---- used by the reporting thread only
  SafeText text;       // one piece of the log at a time
  SafeText arguments;  // the dialog program's arguments
  char log_path[PATH_MAX] = {};  // where the log went: "" when it could not be written
  char* argv[kMaxDialogArgs] = {};
};

XceptGlobal g_xcept;

// The calling thread's registration; null when it has none. initial-exec: reading it in a
// signal handler must not allocate.
thread_local ExceptionRegistration::ThreadState* t_state
    __attribute__((tls_model("initial-exec"))) = nullptr;

int SignalIndex(int signal_number) {
  for (int i = 0; i < 3; ++i) {
    if (kHandledSignals[i] == signal_number) return i;
  }
  return -1;
}

long LocalUtcOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  return localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

// True for the faults that are reported: an access violation raised by the processor
// (not sent by kill or raise), or an integer division by zero.
bool IsReportedFault(int signal_number, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0) return false;  // sent by a process
  switch (signal_number) {
    case SIGSEGV:
    case SIGBUS:
      return true;
    case SIGFPE:
      return info->si_code == FPE_INTDIV;
    default:
      return false;
  }
}

// Hands the signal to whatever was there before: calls a previous handler function, or
// restores the default or ignoring disposition. A fault then repeats when the handler
// returns and meets that disposition; a sent signal is raised again to meet it.
void PassOn(int signal_number, siginfo_t* info, void* context) {
  const int index = SignalIndex(signal_number);
  if (index < 0) return;
  const struct sigaction& previous = g_xcept.previous[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(signal_number, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  sigaction(signal_number, &previous, nullptr);
  if ((info == nullptr || info->si_code <= 0) && previous.sa_handler == SIG_DFL) {
    raise(signal_number);  // blocked while this handler runs; delivered when it returns
  }
}

std::uint16_t ReadDs() {
  std::uint16_t v;
  asm volatile("mov %%ds, %0" : "=r"(v));
  return v;
}
std::uint16_t ReadEs() {
  std::uint16_t v;
  asm volatile("mov %%es, %0" : "=r"(v));
  return v;
}
std::uint16_t ReadSs() {
  std::uint16_t v;
  asm volatile("mov %%ss, %0" : "=r"(v));
  return v;
}

FaultRecord ReadFault(int signal_number, const siginfo_t* info, const ucontext_t* context) {
  FaultRecord f;
  const greg_t* r = context->uc_mcontext.gregs;
  f.exception_address = static_cast<std::uint64_t>(r[REG_RIP]);
  f.eax = static_cast<std::uint64_t>(r[REG_RAX]);
  f.ebx = static_cast<std::uint64_t>(r[REG_RBX]);
  f.ecx = static_cast<std::uint64_t>(r[REG_RCX]);
  f.edx = static_cast<std::uint64_t>(r[REG_RDX]);
  f.ebp = static_cast<std::uint64_t>(r[REG_RBP]);
  f.edi = static_cast<std::uint64_t>(r[REG_RDI]);
  f.esi = static_cast<std::uint64_t>(r[REG_RSI]);
  f.esp = static_cast<std::uint64_t>(r[REG_RSP]);
  f.r8 = static_cast<std::uint64_t>(r[REG_R8]);
  f.r9 = static_cast<std::uint64_t>(r[REG_R9]);
  f.r10 = static_cast<std::uint64_t>(r[REG_R10]);
  f.r11 = static_cast<std::uint64_t>(r[REG_R11]);
  f.r12 = static_cast<std::uint64_t>(r[REG_R12]);
  f.r13 = static_cast<std::uint64_t>(r[REG_R13]);
  f.r14 = static_cast<std::uint64_t>(r[REG_R14]);
  f.r15 = static_cast<std::uint64_t>(r[REG_R15]);
  f.eflags = static_cast<std::uint64_t>(r[REG_EFL]);
  const auto segments = static_cast<std::uint64_t>(r[REG_CSGSFS]);
  f.cs = static_cast<std::uint16_t>(segments);
  f.gs = static_cast<std::uint16_t>(segments >> 16);
  f.fs = static_cast<std::uint16_t>(segments >> 32);
  f.ss = (context->uc_flags & kContextHasSs) != 0 ? static_cast<std::uint16_t>(segments >> 48)
                                                  : ReadSs();
  // Data segments are not saved on this platform and never change in user code.
  f.ds = ReadDs();
  f.es = ReadEs();

  if (signal_number == SIGFPE) {
    f.kind = FaultKind::kDivideByZero;
  } else {
    f.fault_address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    constexpr greg_t kPageFault = 14;
    constexpr greg_t kWriteAccessBit = 0x2;
    if (r[REG_TRAPNO] == kPageFault) {
      f.kind =
          (r[REG_ERR] & kWriteAccessBit) != 0 ? FaultKind::kWriteAccess : FaultKind::kReadAccess;
    } else {
      f.kind = FaultKind::kUnknownAccess;
    }
  }

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  f.time = ToCivilTime(now.tv_sec, now.tv_nsec, g_xcept.utc_offset.load(std::memory_order_relaxed));
  f.pid = static_cast<std::uint64_t>(getpid());
  f.tid = static_cast<std::uint64_t>(gettid());
  return f;
}

// Copies a and then b into out (cut to fit). Async-signal-safe.
void JoinPath(char* out, std::size_t size, const char* a, const char* b) {
  std::size_t n = 0;
  for (const char* p : {a, b}) {
    for (; *p != 0 && n + 1 < size; ++p) out[n++] = *p;
  }
  out[n] = 0;
}

// Opens the log for appending: Except.Log in the current folder, or, when that folder
// cannot take it, in the state folder (made when missing). Fills g_xcept.log_path.
int OpenLog() {
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
  int fd = open(kExceptLogName, flags, 0666);
  if (fd >= 0) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd - 1) == nullptr) cwd[0] = 0;
    JoinPath(g_xcept.log_path, sizeof g_xcept.log_path, cwd, "/");
    JoinPath(g_xcept.log_path, sizeof g_xcept.log_path, g_xcept.log_path, kExceptLogName);
    return fd;
  }
  if (g_xcept.state_folder[0] == 0) return -1;
  // Each level of the folder is made in turn (mkdir is async-signal-safe).
  char folder[PATH_MAX];
  JoinPath(folder, sizeof folder, g_xcept.state_folder, "");
  for (char* p = folder + 1; *p != 0; ++p) {
    if (*p != '/') continue;
    *p = 0;
    (void)mkdir(folder, 0700);
    *p = '/';
  }
  (void)mkdir(folder, 0700);
  JoinPath(g_xcept.log_path, sizeof g_xcept.log_path, folder, "/");
  JoinPath(g_xcept.log_path, sizeof g_xcept.log_path, g_xcept.log_path, kExceptLogName);
  fd = open(g_xcept.log_path, flags, 0600);
  if (fd < 0) g_xcept.log_path[0] = 0;
  return fd;
}

// The stack walk of the log's "Backtrace" block, from the machine context of the fault.
int UnwindFault(void* machine_context, FrameVisitor frame, void* context) {
  const Unwinder& u = g_xcept.unwinder;
  unw_cursor_t cursor;
  if (u.init_local2(&cursor, static_cast<unw_context_t*>(machine_context),
                    UNW_INIT_SIGNAL_FRAME) < 0) {
    return 0;
  }
  int frames = 0;
  do {
    unw_word_t ip = 0;
    if (u.get_reg(&cursor, UNW_REG_IP, &ip) < 0 || ip == 0) break;
    ++frames;
    if (!frame(context, static_cast<std::uintptr_t>(ip))) break;
  } while (u.step(&cursor) > 0);
  return frames;
}

void WriteLog(const FaultRecord& fault, const ExceptionRegistration::ThreadState& state,
              LookupResult& failing, void* context) {
  StackBounds stack{state.stack_low, state.stack_high};
  if (fault.esp > stack.low && fault.esp < stack.high) stack.low = fault.esp;
  const int fd = OpenLog();
  if (fd >= 0) flock(fd, LOCK_EX);  // one report at a time, also between processes
  const bool unwind = g_xcept.unwinder.init_local2 != nullptr;
  WriteReport(fd, fault, *g_xcept.map, stack, reinterpret_cast<std::uintptr_t>(&ExceptionHandler),
              g_xcept.text, failing, unwind ? UnwindFault : nullptr, context);
  if (fd >= 0) close(fd);
}

// Starts the dialog program and waits until it ends (the dialog is closed).
void ShowDialog(const FaultRecord& fault, const LookupResult& failing) {
  if (g_xcept.dialog_program[0] == '\0') return;
  BuildDialogArguments(g_xcept.dialog_program, fault, failing,
                       g_xcept.log_path[0] != 0 ? g_xcept.log_path : "(not written)",
                       g_xcept.arguments,
                       g_xcept.argv, kMaxDialogArgs);
  const pid_t child = _Fork();
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(g_xcept.dialog_program, g_xcept.argv, environ);
    _exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void ExitOnAlarm(int) { _exit(kExitStatus); }

// Runs the close hook with a time limit; a fault inside it ends the process at once
// (ExceptionHandler sees the closing phase).
void RunCloseHook(ExceptionRegistration::ThreadState& state) {
  void (*hook)() = g_xcept.close_hook.load();
  if (hook == nullptr) return;
  state.phase = kClosing;
  struct sigaction alarm_action {};
  alarm_action.sa_handler = ExitOnAlarm;
  sigemptyset(&alarm_action.sa_mask);
  sigaction(SIGALRM, &alarm_action, nullptr);
  alarm(kCloseHookSeconds);
  sigset_t faults;
  sigemptyset(&faults);
  for (int s : kHandledSignals) sigaddset(&faults, s);
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  hook();
}

void LoadUnwinder() {
  void* library = dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  Unwinder u;
  u.init_local2 = reinterpret_cast<decltype(u.init_local2)>(dlsym(library, "_ULx86_64_init_local2"));
  u.step = reinterpret_cast<decltype(u.step)>(dlsym(library, "_ULx86_64_step"));
  u.get_reg = reinterpret_cast<decltype(u.get_reg)>(dlsym(library, "_ULx86_64_get_reg"));
  if (u.init_local2 == nullptr || u.step == nullptr || u.get_reg == nullptr) {
    dlclose(library);
    return;
  }
  g_xcept.unwinder = u;  // the library stays loaded for the rest of the run
}

// $XDG_STATE_HOME/orthovigil, else ~/.local/state/orthovigil.
void SetStateFolder() {
  std::string folder;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state != nullptr && state[0] == '/') {
    folder = std::string(state) + "/orthovigil";
  } else if (home != nullptr && home[0] == '/') {
    folder = std::string(home) + "/.local/state/orthovigil";
  }
  if (folder.size() < sizeof g_xcept.state_folder) {
    std::memcpy(g_xcept.state_folder, folder.c_str(), folder.size() + 1);
  }
}

// Installs the handler for the process, once. Reads the program's symbols first.
XceptError SetUpProcess() {
  std::lock_guard<std::mutex> lock(g_xcept.setup_mutex);
  if (g_xcept.started) return g_xcept.setup_error;
  g_xcept.started = true;

  g_xcept.map = CodeMap::Load(g_xcept.tables);
  const std::string exe = g_xcept.map->ExecutablePath();
  const auto slash = exe.rfind('/');
  if (slash != std::string::npos) {
    const std::string program = exe.substr(0, slash + 1) + kCrashDialogProgram;
    if (program.size() < sizeof g_xcept.dialog_program) {
      std::memcpy(g_xcept.dialog_program, program.c_str(), program.size() + 1);
    }
  }
  g_xcept.utc_offset = LocalUtcOffset();
  LoadUnwinder();
  SetStateFolder();

  struct sigaction action {};
  action.sa_sigaction = ExceptionHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : kHandledSignals) sigaddset(&action.sa_mask, s);
  for (int i = 0; i < 3; ++i) {
    if (sigaction(kHandledSignals[i], &action, &g_xcept.previous[i]) != 0) {
      g_xcept.setup_error = XceptError::kSignalSetup;
    }
  }
  return g_xcept.setup_error;
}

#ifdef VIG_CRASH_TRIGGER
// Test builds only: ORTHOVIGIL_TEST_CRASH=thread makes the first thread other than the
// main thread that registers fault right after its registration, so that an end-to-end
// test can watch a real crash of the checker. Release builds have no such switch.
volatile int* volatile g_test_crash_target = nullptr;
__attribute__((noinline)) void CrashForTestWhenAsked() {
  const char* when = std::getenv("ORTHOVIGIL_TEST_CRASH");
  if (when == nullptr || std::strcmp(when, "thread") != 0 || gettid() == getpid()) return;
  *g_test_crash_target = 1;
}
#endif

}  // namespace

const char* ToText(XceptError error) {
  switch (error) {
    case XceptError::kNone:
      return "no error";
    case XceptError::kAlreadyRegistered:
      return "the thread has registered the handler already";
    case XceptError::kAlreadyStarted:
      return "the handler is installed already";
    case XceptError::kNoMemory:
      return "no memory for the alternate signal stack";
    case XceptError::kSignalSetup:
      return "the signal handler could not be installed";
  }
  return "unknown error";
}

XceptError SetModuleFunctionTables(std::span<const ModuleFunctionTable* const> tables) {
  std::lock_guard<std::mutex> lock(g_xcept.setup_mutex);
  if (g_xcept.started) return XceptError::kAlreadyStarted;
  g_xcept.tables.assign(tables.begin(), tables.end());
  return XceptError::kNone;
}

void SetExceptionCloseHook(void (*hook)()) { g_xcept.close_hook.store(hook); }

void ExceptionHandler(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  ExceptionRegistration::ThreadState* state = t_state;
  if (state != nullptr && state->phase == kClosing) _exit(kExitStatus);
  if (state == nullptr || state->phase != kRunning || context == nullptr ||
      !IsReportedFault(signal_number, info)) {
    PassOn(signal_number, info, context);
    errno = saved_errno;
    return;
  }
  state->phase = kReporting;

  // The first faulting thread reports; a later one waits for the process to end.
  pid_t none = 0;
  if (!g_xcept.report_owner.compare_exchange_strong(none, gettid())) {
    for (;;) pause();
  }

  const FaultRecord fault = ReadFault(signal_number, info, static_cast<const ucontext_t*>(context));
  LookupResult failing;
  WriteLog(fault, *state, failing, context);
  ShowDialog(fault, failing);
  RunCloseHook(*state);
  _exit(kExitStatus);
}

ExceptionRegistration::ExceptionRegistration() {
  if (t_state != nullptr) {
    error_ = XceptError::kAlreadyRegistered;
    return;
  }
  error_ = SetUpProcess();
  if (error_ != XceptError::kNone) return;

  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto minimum = static_cast<std::size_t>(4 * SIGSTKSZ);
  std::size_t size = std::max(kMinAltStackSize, minimum);
  size = (size + page - 1) / page * page;
  void* mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) {
    error_ = XceptError::kNoMemory;
    return;
  }
  mprotect(mapping, page, PROT_NONE);  // guard page below the alternate stack
  stack_t alt{};
  alt.ss_sp = static_cast<char*>(mapping) + page;
  alt.ss_size = size;
  if (sigaltstack(&alt, &previous_alt_stack_) != 0) {
    munmap(mapping, size + page);
    error_ = XceptError::kSignalSetup;
    return;
  }
  alt_stack_ = mapping;
  alt_stack_size_ = size + page;

  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    std::size_t length = 0;
    if (pthread_attr_getstack(&attr, &low, &length) == 0) {
      state_.stack_low = reinterpret_cast<std::uintptr_t>(low);
      state_.stack_high = state_.stack_low + length;
    }
    pthread_attr_destroy(&attr);
  }
  g_xcept.utc_offset = LocalUtcOffset();
  t_state = &state_;
#ifdef VIG_CRASH_TRIGGER
  CrashForTestWhenAsked();
#endif
}

ExceptionRegistration::~ExceptionRegistration() {
  if (error_ != XceptError::kNone) return;
  t_state = nullptr;
  stack_t previous = previous_alt_stack_;
  previous.ss_flags &= ~SS_ONSTACK;
  sigaltstack(&previous, nullptr);
  munmap(alt_stack_, alt_stack_size_);
}

const ModuleFunctionTable* XceptFunctionTable() {
  static const FunctionEntry kEntries[] = {
      {reinterpret_cast<const void*>(&ExceptionHandler), "ExceptionHandler"},
      {nullptr, nullptr},
  };
  static const ModuleFunctionTable kTable = {"xcept", 1, kEntries, 0};
  return &kTable;
}

}  // namespace orthovig
