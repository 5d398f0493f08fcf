// SPDX-License-Identifier: GPL-3.0-or-later
// Named blocks: one holder per name across processes, access counting in the holder, and
// no stale lock after a holder is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/instance.h"
#include "testing/tempdir.h"

extern char** environ;

namespace {

using namespace platform;
using testing_support::TempDir;

constexpr char kName[] = "/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM";

// Child mode of this test program: with VIG_CHILD_ALLOC set, allocate that name before any
// test runs. The result goes out as one byte on standard output; then the child ends with
// the result as exit code, or, with VIG_CHILD_HOLD set and success, waits to be killed.
const int kChildMode = [] {
  const char* name = std::getenv("VIG_CHILD_ALLOC");
  if (!name) return 0;
  void* block = nullptr;
  const ULONG rc = DosAllocSharedMem(&block, name, 4, PAG_COMMIT | PAG_WRITE);
  const unsigned char byte = static_cast<unsigned char>(rc);
  if (::write(1, &byte, 1) != 1) ::_exit(99);
  if (rc == 0 && std::getenv("VIG_CHILD_HOLD")) {
    for (;;) ::pause();
  }
  ::_exit(static_cast<int>(rc & 0xFF));
}();

// A separate process of this program in child mode, its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of the child's standard output

  explicit Child(bool hold) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::setenv("VIG_CHILD_ALLOC", kName, 1);
    if (hold) ::setenv("VIG_CHILD_HOLD", "1", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::unsetenv("VIG_CHILD_ALLOC");
    ::unsetenv("VIG_CHILD_HOLD");
    ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  // The child's allocation result (blocks until it is written); -1 when none came.
  int Result() const {
    unsigned char byte = 0;
    return ::read(out, &byte, 1) == 1 ? byte : -1;
  }
  // Waits for the end of the child; its exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, 0);
    pid = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", (dir.Path() / "run").c_str(), 1); }
  TempDir dir;
};

TEST_F(InstanceTest, OneHolderPerNameInThisProcessWithAccessCounting) {
  void* block = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&block, kName, 4, PAG_COMMIT | PAG_WRITE), NO_ERROR);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "\0\0\0\0", 4), 0) << "a new block is zero";
  *static_cast<ULONG*>(block) = 0x1234;

  void* again = nullptr;
  EXPECT_EQ(DosAllocSharedMem(&again, kName, 4, 0), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(DosAllocSharedMem(&again, "\\sharemem\\orthovigil\\orthovigil.mem", 4, 0),
            ERROR_ALREADY_EXISTS)
      << "names are not case-sensitive";

  void* seen = nullptr;
  ASSERT_EQ(DosGetNamedSharedMem(&seen, kName, PAG_READ), NO_ERROR);
  EXPECT_EQ(seen, block);
  EXPECT_EQ(*static_cast<ULONG*>(seen), 0x1234u);
  EXPECT_EQ(DosFreeMem(seen), NO_ERROR) << "gives up the reader's access only";
  EXPECT_EQ(DosGetNamedSharedMem(&seen, kName, PAG_READ), NO_ERROR);
  EXPECT_EQ(DosFreeMem(seen), NO_ERROR);
  EXPECT_EQ(DosFreeMem(block), NO_ERROR);
  EXPECT_EQ(DosFreeMem(block), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(DosGetNamedSharedMem(&seen, kName, PAG_READ), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(DosAllocSharedMem(&block, kName, 4, 0), NO_ERROR) << "the name is free again";
  EXPECT_EQ(DosFreeMem(block), NO_ERROR);
}

TEST_F(InstanceTest, BadArgumentsAndPrivateBlocks) {
  void* block = nullptr;
  EXPECT_EQ(DosAllocSharedMem(nullptr, kName, 4, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocSharedMem(&block, kName, 0, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocSharedMem(&block, "ORTHOVIGIL.MEM", 4, 0), ERROR_INVALID_NAME);
  EXPECT_EQ(DosFreeMem(nullptr), ERROR_INVALID_ADDRESS);

  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&a, nullptr, 16, OBJ_GIVEABLE), NO_ERROR);
  ASSERT_EQ(DosAllocSharedMem(&b, nullptr, 16, OBJ_GIVEABLE), NO_ERROR);
  EXPECT_NE(a, b);
  EXPECT_EQ(DosFreeMem(static_cast<char*>(a) + 1), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(DosFreeMem(a), NO_ERROR);
  EXPECT_EQ(DosFreeMem(b), NO_ERROR);
}

TEST_F(InstanceTest, AnotherProcessCannotTakeAHeldName) {
  void* block = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&block, kName, 4, 0), NO_ERROR);
  {
    Child child(false);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.Result(), static_cast<int>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(child.Wait(), static_cast<int>(ERROR_ALREADY_EXISTS));
  }
  ASSERT_EQ(DosFreeMem(block), NO_ERROR);
  Child child(false);
  EXPECT_EQ(child.Result(), 0) << "released name not free for another process";
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(InstanceTest, KilledHolderLeavesNoStaleLock) {
  Child holder(true);
  ASSERT_GT(holder.pid, 0);
  ASSERT_EQ(holder.Result(), 0);
  void* block = nullptr;
  EXPECT_EQ(DosAllocSharedMem(&block, kName, 4, 0), ERROR_ALREADY_EXISTS);
  // The refused process can name the holder.
  EXPECT_EQ(NamedBlockHolder(kName),
            std::filesystem::read_symlink("/proc/self/exe").filename().string() + " (process " +
                std::to_string(holder.pid) + ")");

  ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
  EXPECT_EQ(holder.Wait(), -1);
  ASSERT_EQ(DosAllocSharedMem(&block, kName, 4, 0), NO_ERROR) << "stale lock after a crash";
  EXPECT_EQ(DosFreeMem(block), NO_ERROR);
}

}  // namespace
