// SPDX-License-Identifier: GPL-3.0-or-later
// Event semaphores: post/reset/wait rules, names shared with another process that waits
// on them, and no stale name after a creator is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/semaphore.h"
#include "testing/tempdir.h"

// The process environment, passed to posix_spawn so the child inherits VIG_SEM_CHILD.
extern char** environ;

namespace {

using namespace platform;
using testing_support::TempDir;

// Shared name used by parent and children; SemFile shows where it is expected on disk.
constexpr char kName[] = "/SEM32/ORTHOVIGIL/ORTHOVIGIL.SEM";

// Child mode of this test program, chosen by VIG_SEM_CHILD before any test runs:
//   "create": create kName, report the result as two bytes (low first) on standard output, end with
//   it; "hold":   the same, then wait to be killed; "wait":   open kName, report, wait for it
//   without limit, end with the wait's result.
const int kChildMode = [] {
  // Runs during static initialisation, before any test; in the test process the variable is unset
  // and the tests run normally.
  const char* mode = std::getenv("VIG_SEM_CHILD");
  if (!mode) return 0;
  const std::string m = mode;
  HEV hev = 0;
  const ULONG rc =
      m == "wait" ? DosOpenEventSem(kName, &hev) : DosCreateEventSem(kName, &hev, DC_SEM_SHARED, 0);
  // The result is split into low and high bytes, which Child::Result joins again.
  const unsigned char bytes[2] = {static_cast<unsigned char>(rc),
                                  static_cast<unsigned char>(rc >> 8)};
  if (::write(1, bytes, 2) != 2) ::_exit(99);
  if (rc == 0 && m == "hold") {
    // Keeps the semaphore open until the parent kills the process.
    for (;;) ::pause();
  }
  // The exit status carries the low byte of the wait result, so 0 means the wait succeeded.
  if (rc == 0 && m == "wait")
    ::_exit(static_cast<int>(DosWaitEventSem(hev, SEM_INDEFINITE_WAIT) & 0xFF));
  ::_exit(static_cast<int>(rc & 0xFF));
}();

// A separate process of this program in a child mode, its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;

  // The child runs this same program through /proc/self/exe, so kChildMode picks its mode. The
  // variable is removed again right after the spawn, so this process and later children are
  // unaffected.
  explicit Child(const char* mode) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::setenv("VIG_SEM_CHILD", mode, 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the read end is closed in the
    // child.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::unsetenv("VIG_SEM_CHILD");
    ::close(fds[1]);
    out = fds[0];
  }
  // Kills and reaps any child not yet waited for, so a holding child never outlives its test.
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  // The child's result (blocks until it is written); -1 when none came.
  int Result() const {
    unsigned char bytes[2] = {};
    // Low byte first, e.g. bytes {0x2A, 0x01} give 298; a short read gives -1.
    return ::read(out, bytes, 2) == 2 ? bytes[0] | bytes[1] << 8 : -1;
  }
  int Wait() {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, 0);
    // Cleared so the destructor does not kill or wait again; a child ended by a signal yields -1.
    pid = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class SemaphoreTest : public ::testing::Test {
 protected:
  // Semaphore files go to a per-test runtime folder, so tests cannot see each other's leftovers.
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", (dir.Path() / "run").c_str(), 1); }
  std::filesystem::path SemFile() const {
    return dir.Path() / "run" / "orthovigil" / "sem-ORTHOVIGIL_ORTHOVIGIL.SEM";
  }
  TempDir dir;
};

TEST_F(SemaphoreTest, PostResetWaitAndOpenings) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(kName, &hev, DC_SEM_SHARED, 0), NO_ERROR);
  HEV other = 0;
  // A second create with the same name fails, but opening it returns this process's existing
  // handle.
  EXPECT_EQ(DosCreateEventSem(kName, &other, DC_SEM_SHARED, 0), ERROR_DUPLICATE_NAME);
  ASSERT_EQ(DosOpenEventSem(kName, &other), NO_ERROR);
  EXPECT_EQ(other, hev) << "this process's opening is shared";

  EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT) << "created reset";
  EXPECT_EQ(DosWaitEventSem(hev, 20), ERROR_TIMEOUT);
  EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
  EXPECT_EQ(DosPostEventSem(hev), ERROR_ALREADY_POSTED);
  EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, SEM_INDEFINITE_WAIT), NO_ERROR) << "stays posted";
  // The count includes both posts, even the one answered with ERROR_ALREADY_POSTED.
  ULONG count = 0;
  EXPECT_EQ(DosQueryEventSem(hev, &count), NO_ERROR);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(DosResetEventSem(hev, &count), NO_ERROR);
  EXPECT_EQ(count, 2u);
  // Resetting an already reset semaphore fails and reports a count of 0.
  EXPECT_EQ(DosResetEventSem(hev, &count), ERROR_ALREADY_RESET);
  EXPECT_EQ(count, 0u);

  // Creation and opening are two openings, so only the second close removes the file.
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
  EXPECT_TRUE(std::filesystem::exists(SemFile())) << "one opening left";
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
  EXPECT_FALSE(std::filesystem::exists(SemFile())) << "the last close removes it";
  EXPECT_EQ(DosCloseEventSem(hev), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosOpenEventSem(kName, &hev), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(DosCreateEventSem("ORTHOVIGIL.SEM", &hev, 0, 0), ERROR_INVALID_NAME);
  EXPECT_EQ(DosPostEventSem(0), ERROR_INVALID_HANDLE);
}

TEST_F(SemaphoreTest, WaitingThreadWakesOnPostEvenAfterImmediateReset) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 0), NO_ERROR);
  ULONG result = 1;
  std::atomic<pid_t> tid{0};
  std::thread waiter([&] {
    // The thread id is published so the main thread can read this thread's state from /proc.
    tid = ::gettid();
    result = DosWaitEventSem(hev, SEM_INDEFINITE_WAIT);
  });
  while (tid == 0) std::this_thread::yield();
  // Poll until the waiter sleeps inside the wait, so the post below finds it blocked.
  const std::string stat = "/proc/self/task/" + std::to_string(tid.load()) + "/stat";
  for (;;) {
    const std::string text = testing_support::ReadFile(stat);
    // The state letter follows the last ")", because the thread name itself may contain ")".
    const std::size_t paren = text.rfind(')');
    ASSERT_NE(paren, std::string::npos) << "no thread state in " << stat;
    if (text.compare(paren + 2, 1, "S") == 0) break;
    std::this_thread::yield();
  }
  // A close while a thread waits must fail and leave the semaphore usable.
  EXPECT_EQ(DosCloseEventSem(hev), ERROR_SEM_BUSY) << "closed while a thread waits";
  ASSERT_EQ(DosPostEventSem(hev), NO_ERROR);
  ULONG count = 0;
  // A reset right after the post must not cancel the wake-up of the blocked waiter.
  ASSERT_EQ(DosResetEventSem(hev, &count), NO_ERROR);
  waiter.join();
  EXPECT_EQ(result, NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST_F(SemaphoreTest, AnotherProcessWaitsForOurPost) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(kName, &hev, DC_SEM_SHARED, 0), NO_ERROR);
  {
    // Scoped so this child is killed and reaped before the waiting child starts.
    Child creator("create");
    EXPECT_EQ(creator.Result(), static_cast<int>(ERROR_DUPLICATE_NAME));
  }
  Child waiter("wait");
  ASSERT_EQ(waiter.Result(), 0) << "the other process could not open it";
  ASSERT_EQ(DosPostEventSem(hev), NO_ERROR);
  // The waiter's exit status is its wait result, and 0 means the post reached it.
  EXPECT_EQ(waiter.Wait(), 0) << "the other process's wait did not end with success";
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST_F(SemaphoreTest, KilledCreatorLeavesNoStaleName) {
  Child holder("hold");
  ASSERT_EQ(holder.Result(), 0);
  HEV hev = 0;
  EXPECT_EQ(DosCreateEventSem(kName, &hev, 0, 0), ERROR_DUPLICATE_NAME);
  ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
  // A child killed by a signal has no exit status, so Wait gives -1.
  EXPECT_EQ(holder.Wait(), -1);
  EXPECT_TRUE(std::filesystem::exists(SemFile())) << "test needs the leftover file";

  // The file is left over but no process holds it, so the name counts as free.
  EXPECT_EQ(DosOpenEventSem(kName, &hev), ERROR_SEM_NOT_FOUND) << "nobody has it open";
  // The last argument 1 creates the semaphore posted, which the next wait confirms.
  ASSERT_EQ(DosCreateEventSem(kName, &hev, 0, 1), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), NO_ERROR) << "created posted";
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

}  // namespace
