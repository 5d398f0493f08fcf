// SPDX-License-Identifier: GPL-3.0-or-later
// The fault handler end to end: xcept_fault faults on purpose in a temporary folder; the
// tests read Except.Log, the dialog program's text and the exit status, and check that
// every fault the handler does not report dies of its own signal, leaving no log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "main/xcept/xcept.h"
#include "testing/tempdir.h"

// The process environment, walked by FaultEnvironment to build the child's environment.
extern char** environ;

namespace orthovig {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

// The outcome of one spawned run, filled by RunFault after the child has ended; when the spawn
// fails it is returned as it starts, with status -1, pid 0 and empty text.
struct FaultRun {
  int status = -1;  // as waitpid reports it
  pid_t pid = 0;
  std::string log;  // Except.Log afterwards ("" when absent)
  // Kept apart from log because ReadFile gives "" both for a missing file and for an empty one,
  // and some tests must tell the two apart.
  bool log_exists = false;
  // Both write to one file, because RunFault opens it as descriptor 2 before the program starts
  // and the dialog program inherits it.
  std::string errors;  // standard error of the program and of the dialog program
};

// The environment of the fault program: no display (the dialog falls back to text), and
// the address sanitizer leaves the fault signals to the program.
std::vector<std::string> FaultEnvironment() {
  std::vector<std::string> env;
  // Starts as the bare prefix; if the parent has ASAN_OPTIONS, its whole entry plus ':' replaces
  // this, so the inherited options are kept and the fault options follow them.
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // rfind with position 0 is a starts-with test; dropping both display variables leaves the
    // dialog program no window to open.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = entry + ":";
      continue;
    }
    env.push_back(entry);
  }
  // Without handle_segv, handle_sigbus and handle_sigfpe set to 0, the sanitizer would catch these
  // signals before the handler under test sees them.
  env.push_back(asan + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0");
  return env;
}

// Runs program with mode in dir (or in cwd, when given) and waits for it.
FaultRun RunFault(const fs::path& dir, const std::string& mode,
                  const std::string& program = XCEPT_FAULT_PROGRAM,
                  const std::vector<std::string>& extra_env = {}, const fs::path& cwd = {}) {
  FaultRun run;
  // The file lives in dir and is truncated on each run, while Except.Log in the same folder is
  // never touched here, so a second run in one folder finds the first report still there.
  const fs::path errors = dir / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The handler writes Except.Log into its current folder, which is why the log is later read from
  // dir; a different cwd sends it elsewhere.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.empty() ? dir.c_str() : cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env = FaultEnvironment();
  // The extra entries come after the inherited ones.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  // envp points into env's strings, so env must stay alive and unchanged until posix_spawn has
  // returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Copies, because argv needs mutable char pointers and program and mode are const.
  std::string arg0 = program;
  std::string arg1 = mode;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  // posix_spawn does not search PATH, so program must be a path to the file.
  const int rc = posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << program;
  if (rc != 0) return run;
  // Retries only on EINTR; any other failure leaves status at -1, which no exit check accepts.
  while (waitpid(run.pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  // Read only after waitpid, so the handler and the close hook have finished writing.
  run.log_exists = fs::exists(dir / "Except.Log");
  run.log = ReadFile(dir / "Except.Log");
  run.errors = ReadFile(errors);
  return run;
}

// Checks that the pieces occur in text in this order; reports the first one missing.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
  // at moves past each match, so the pieces may not overlap: for "ab ab" and {"ab", "ab"} the
  // first is found at 0, at becomes 2, and the second is found at 3.
  std::size_t at = 0;
  for (const auto& piece : pieces) {
    const std::size_t found = text.find(piece, at);
    // ASSERT in a void helper returns from the helper only; the calling test goes on with its
    // other checks.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << piece << "\"\nin:\n"
                                        << text;
    at = found + piece.size();
  }
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // The search restarts one byte after each hit, so overlapping hits count: "aa" occurs twice in
  // "aaa".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++n;
  }
  return n;
}

// False for a child killed by a signal, whatever the code; DiedOf is false for a child that
// exited.
bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool DiedOf(int status, int signal_number) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// The register labels in log order, each ending at "0x" so the hex values between them go
// unchecked; only CS has a fixed value.
const std::vector<std::string> kRegisterDump = {"\r\n\r\nRegister dump:\r\nEAX = 0x",
                                                "    EBX = 0x",
                                                "    ECX = 0x",
                                                "    EDX = 0x",
                                                "\r\nEBP = 0x",
                                                "    EDI = 0x",
                                                "    ESI = 0x",
                                                "    ESP = 0x",
                                                "\r\n CS = 0x0033         DS = 0x",
                                                "         ES = 0x",
                                                "         FS = 0x",
                                                "\r\n GS = 0x",
                                                "         SS = 0x",
                                                "\r\nR8  = 0x",
                                                "    R9  = 0x",
                                                "    R10 = 0x",
                                                "    R11 = 0x",
                                                "\r\nR12 = 0x",
                                                "    R13 = 0x",
                                                "    R14 = 0x",
                                                "    R15 = 0x",
                                                "\r\nEFLAGS = 0x",
                                                "\r\n\r\n"};

// a is taken by value, so the copy is extended and returned without touching the caller's vector.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test gets a fresh folder; tests with several runs make one folder per case, since the log
// is appended to.
class XceptFaultTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(XceptFaultTest, DivisionByZeroIsLoggedShownAndEndsWith128) {
  const FaultRun run = RunFault(dir_.Path(), "divide");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << "status " << run.status << "\n" << run.errors;
  // The fault is on the main thread, whose thread id on Linux equals the process id.
  const std::string pid = "PID: " + std::to_string(run.pid) + "  TID: " + std::to_string(run.pid);
  ExpectInOrder(
      run.log,
      Concat({"Except.Log :\r\nAccess violation occurred at CS:EIP = 0x0033:",
              "\r\nInteger divide by zero\r\n"},
             Concat(kRegisterDump,
                    {pid + "\r\n\r\n", "Component: xcept_fault Module: xcept_fault Function: ",
                     "DivideByZero", "\r\nFunction start: 0x", "\r\nFunction end:   0x",
                     "\r\n\r\nTracing back through stack\r\nModule: xcept_fault Function: ",
                     "CallDivider", "Function: main", "main( )             : 0x",
                     "\r\nExceptionHandler( ) : 0x", "\r\n-----\r\n\r\n"})));
  // rfind at position 0 is a starts-with test: nothing may come before the report.
  EXPECT_EQ(run.log.rfind("Except.Log :", 0), 0u) << "the report starts the file";
  EXPECT_TRUE(run.log.ends_with("-----\r\n\r\n"));
  // The dialog program beside the executable showed the dialog's text.
  ExpectInOrder(
      run.errors,
      {"Orthovigil Exception -  FATAL ERROR", "Access violation occurred at CS:EIP = 0x0033:0x",
       "Integer divide by zero.",
       "Further detail contained in " + (dir_.Path() / "Except.Log").string() + "\n",
       "Fatal error: NON-RECOVERABLE (application terminating)",
       "Component: xcept_fault\nModule:   xcept_fault\nFunction: ", "DivideByZero",
       "Process ID:     " + std::to_string(run.pid)});
}

TEST_F(XceptFaultTest, AccessViolationsNameTheAccessAndTheFunction) {
  struct Case {
    const char* mode;
    const char* cause;     // log text after the header
    const char* function;  // the failing function
    const char* dialog;    // the dialog's cause
  };
  const Case cases[] = {
      {"write", "Invalid Write Access occurred at 0x0000:0000000000000000\r\n\r\nRegister dump:",
       "WriteThroughNull", "Invalid Write Access occurred at 0x0000:0x0000000000000000"},
      {"read", "Invalid Read Access occurred at 0x0000:0000000000000000\r\n\r\nRegister dump:",
       "ReadThroughNull", "Invalid Read Access occurred at 0x0000:0x0000000000000000"},
      {"bus", "Invalid Read Access occurred at 0x0000:", "ReadPastEndOfFile",  // SIGBUS
       "Invalid Read Access occurred at 0x0000:0x"},
  };
  // A fresh folder per case, so one case's report cannot satisfy the next case's checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const FaultRun run = RunFault(dir.Path(), c.mode);
    EXPECT_TRUE(ExitedWith(run.status, 128)) << "status " << run.status << "\n" << run.errors;
    ExpectInOrder(run.log, {"Access violation occurred at CS:EIP = 0x0033:", c.cause,
                            "Module: xcept_fault Function: ", c.function, "-----\r\n\r\n"});
    // The address of the SIGBUS case is that of the mapping, which varies, so only its prefix is
    // checked.
    ExpectInOrder(run.errors, {c.dialog, c.function});
  }
}

TEST_F(XceptFaultTest, StackWalkNamesTheCallersUpToMain) {
  const FaultRun run = RunFault(dir_.Path(), "write");
  ASSERT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  ExpectInOrder(
      run.log, {"Function: (anonymous namespace)::WriteThroughNull(int)",
                "Tracing back through stack\r\nModule: xcept_fault Function: "
                "(anonymous namespace)::CallWriter()",
                "Tracing back through stack\r\nModule: xcept_fault Function: main\r\n", "main( )"});
  // One section for the faulting function's caller and one for main; a third would mean the walk
  // went on past main.
  EXPECT_EQ(Count(run.log, "Tracing back through stack"), 2) << run.log;
}

TEST_F(XceptFaultTest, SecondFaultAppendsToTheLog) {
  const FaultRun first = RunFault(dir_.Path(), "divide");
  const FaultRun second = RunFault(dir_.Path(), "write");
  EXPECT_TRUE(ExitedWith(second.status, 128));
  EXPECT_EQ(Count(second.log, "Except.Log :\r\n"), 2);
  // The first run's whole log must be a prefix of the second's, so the second report was appended,
  // not written over.
  EXPECT_EQ(second.log.rfind(first.log, 0), 0u) << "the first report stays as it was";
  ExpectInOrder(second.log, {"Integer divide by zero", "-----", "Invalid Write Access", "-----"});
}

TEST_F(XceptFaultTest, FaultOnASecondRegisteredThreadNamesThatThread) {
  const FaultRun run = RunFault(dir_.Path(), "thread");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << "status " << run.status << "\n" << run.errors;
  const std::string pid = "PID: " + std::to_string(run.pid) + "  TID: ";
  ExpectInOrder(run.log,
                {"Invalid Write Access", pid, "Function: (anonymous namespace)::WriteThroughNull"});
  const std::size_t at = run.log.find(pid) + pid.size();
  // The thread id runs from after "TID: " up to the next '\r'.
  const std::string tid = run.log.substr(at, run.log.find('\r', at) - at);
  EXPECT_NE(tid, std::to_string(run.pid)) << "the worker thread, not the main thread";
}

TEST_F(XceptFaultTest, FaultsTheHandlerDoesNotReportDieOfTheirSignalWithoutALog) {
  const struct {
    const char* mode;
    int signal_number;
  } cases[] = {
      {"unregistered", SIGSEGV},  // a thread that did not register
      {"float", SIGFPE},          // floating-point division, not integer
      {"raise-fpe", SIGFPE},      // sent, not raised by the processor
      {"raise-segv", SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    const FaultRun run = RunFault(dir.Path(), c.mode);
    // These must end with the signal's own default action, not with exit status 128.
    EXPECT_TRUE(DiedOf(run.status, c.signal_number)) << "status " << run.status << "\n"
                                                     << run.errors;
    EXPECT_FALSE(run.log_exists);
    // No dialog text either, so the handler did not start its report at all.
    EXPECT_EQ(run.errors.find("FATAL ERROR"), std::string::npos) << run.errors;
  }
}

TEST_F(XceptFaultTest, CallThroughANullPointerIsBackTracedToTheCaller) {
  const FaultRun run = RunFault(dir_.Path(), "call-null");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  ExpectInOrder(run.log, {"CS:EIP = 0x0033:0000000000000000",
                          "Invalid Read Access occurred at 0x0000:0000000000000000",
                          "Back traced through stack\r\nModule: xcept_fault Function: "
                          "(anonymous namespace)::CallThroughNull()",
                          "main( )"});
  // No Component line, because there is no function at address 0 to name.
  EXPECT_EQ(run.log.find("Component:"), std::string::npos) << "no function at address 0";
  // The dialog names the caller found by the back trace instead.
  ExpectInOrder(run.errors, {"Stack backtraced\nComponent: xcept_fault\nModule:   xcept_fault\n"
                             "Function: (anonymous namespace)::CallThroughNull()"});
}

TEST_F(XceptFaultTest, StackOverflowIsReportedFromTheAlternateStack) {
  const FaultRun run = RunFault(dir_.Path(), "overflow");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << "status " << run.status << "\n" << run.errors;
  ExpectInOrder(run.log,
                {"Invalid Write Access", "Function: (anonymous namespace)::Recurse(int)", "-----"});
}

TEST_F(XceptFaultTest, ModuleTablesNameTheModule) {
  const FaultRun run = RunFault(dir_.Path(), "tables");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  // The module comes from the table, while the stack walk still names the executable.
  ExpectInOrder(run.log, {"Component: xcept_fault Module: faultmod Function: WriteThroughNull\r\n",
                          "Tracing back through stack\r\nModule: xcept_fault Function: "});
}

TEST_F(XceptFaultTest, CloseHookRunsAfterTheReportAndAFaultInItStillEndsWith128) {
  for (const char* mode : {"close-hook", "hook-faults"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const FaultRun run = RunFault(dir.Path(), mode);
    EXPECT_TRUE(ExitedWith(run.status, 128)) << "status " << run.status << "\n" << run.errors;
    // hook.out is written in the child's current folder, which is this case's folder.
    EXPECT_NE(ReadFile(dir.File("hook.out")), "") << "the close hook ran";
    // Exactly one report: in "hook-faults" the hook's own write through null must not start a
    // second one.
    EXPECT_EQ(Count(run.log, "Except.Log :"), 1) << "a fault in the hook is not reported again";
  }
}

TEST_F(XceptFaultTest, WithoutTheDialogProgramTheLogIsStillWritten) {
  const fs::path alone = dir_.File("alone");
  fs::create_directory(alone);
  // A copy alone in its folder, with no dialog program beside it.
  fs::copy_file(XCEPT_FAULT_PROGRAM, alone / "xcept_fault");
  const FaultRun run = RunFault(dir_.Path(), "divide", (alone / "xcept_fault").string());
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  ExpectInOrder(run.log, {"Integer divide by zero", "-----"});
  // The run still ends with 128 and a log, but without any dialog text.
  EXPECT_EQ(run.errors.find("FATAL ERROR"), std::string::npos);
}

TEST_F(XceptFaultTest, LogThatCannotBeOpenedLeavesTheDialog) {
  // A folder of that name makes opening the log fail.
  fs::create_directory(dir_.File("Except.Log"));  // a folder where the log should be
  const FaultRun run = RunFault(dir_.Path(), "divide");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  EXPECT_NE(run.errors.find("Integer divide by zero."), std::string::npos) << run.errors;
}

TEST_F(XceptFaultTest, BacktraceWalksThroughTheLibraryAndListsTheLoadedObjects) {
  const FaultRun run = RunFault(dir_.Path(), "library");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  // The fault is in libc, built without frame pointers: the unwinder still reaches main.
  ExpectInOrder(run.log, {"Backtrace:\r\n#00 0x", "libc.so.6", "\r\n#01 0x",
                          "xcept_fault (anonymous namespace)::CallLibraryFault()\r\n", "#02 0x",
                          "xcept_fault main\r\n", "Loaded objects (base address, build id, path):",
                          "(the program)", "libc.so.6", "-----"});
  // Each loaded object: base address, a build id of 20 bytes, the path.
  const std::size_t at = run.log.find("Loaded objects");
  // Adding 2 skips the "\r\n", so line is the index of "0x" on the first object's line.
  const std::size_t line = run.log.find("\r\n0x", at) + 2;
  const std::string first = run.log.substr(line, run.log.find("\r\n", line) - line);
  // "0x" plus 16 hex digits fills 18 characters, so the first space must be at index 18.
  EXPECT_EQ(first.find(' '), 18u) << first;
  // The build id starts at 19 and takes 40 hex digits, that is 20 bytes, so the next space must be
  // at 59.
  EXPECT_EQ(first.find(' ', 19), 19u + 40u) << "a 160-bit build id: " << first;
}

TEST_F(XceptFaultTest, AJumpIntoTheHeapIsNotCreditedToTheTableEntryBelowIt) {
  const FaultRun run = RunFault(dir_.Path(), "heap");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  // The jump target is heap memory, so neither a Component line nor the table entry below it may
  // name a function.
  EXPECT_EQ(run.log.find("Component:"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Function: ExceptionHandler"), std::string::npos) << run.log;
  ExpectInOrder(run.log, {"Back traced through stack\r\nModule: xcept_fault Function: "
                          "(anonymous namespace)::CallIntoHeap()",
                          "main( )"});
}

TEST_F(XceptFaultTest, LogGoesToTheStateFolderWhenTheCurrentFolderTakesNoFile) {
  // /proc takes no new file, not even from root.
  const fs::path state = dir_.File("state");
  const FaultRun run =
      RunFault(dir_.Path(), "divide", XCEPT_FAULT_PROGRAM, {"XDG_STATE_HOME=" + state.string()},
               "/proc");
  EXPECT_TRUE(ExitedWith(run.status, 128)) << run.errors;
  const fs::path log = state / "orthovigil" / "Except.Log";
  ExpectInOrder(ReadFile(log), {"Integer divide by zero", "-----"});
  ExpectInOrder(run.errors, {"Further detail contained in " + log.string() + "\n"});
}

TEST(XceptRegistrationTest, SecondRegistrationOnOneThreadAndLateTablesAreRefused) {
  // Runs in the test process itself; the registration lasts until the end of the test.
  ExceptionRegistration registration;
  ASSERT_EQ(registration.Error(), XceptError::kNone) << ToText(registration.Error());
  {
    ExceptionRegistration again;
    // Refused while the first registration on this thread is still alive.
    EXPECT_EQ(again.Error(), XceptError::kAlreadyRegistered);
  }
  const ModuleFunctionTable* tables[] = {XceptFunctionTable()};
  // Once a registration exists, module tables can no longer be set.
  EXPECT_EQ(SetModuleFunctionTables(tables), XceptError::kAlreadyStarted);
}

TEST(XceptRegistrationTest, RegistrationGivesTheThreadAnAlternateStackAndGivesItBack) {
  // A fresh thread, so the alternate stack checked here is its own and not the one of the test's
  // main thread.
  std::thread([] {
    stack_t before{}, during{}, after{};
    ASSERT_EQ(sigaltstack(nullptr, &before), 0);
    {
      ExceptionRegistration registration;
      ASSERT_EQ(registration.Error(), XceptError::kNone);
      ASSERT_EQ(sigaltstack(nullptr, &during), 0);
    }
    ASSERT_EQ(sigaltstack(nullptr, &after), 0);
    EXPECT_EQ(during.ss_flags & SS_DISABLE, 0);
    // At least 64 KiB.
    EXPECT_GE(during.ss_size, 64u * 1024);
    EXPECT_NE(during.ss_sp, before.ss_sp);
    // After the registration ends, the thread's earlier alternate stack setting is back, both its
    // pointer and its flags.
    EXPECT_EQ(after.ss_sp, before.ss_sp);
    EXPECT_EQ(after.ss_flags, before.ss_flags);
  }).join();
}

}  // namespace
}  // namespace orthovig
