// SPDX-License-Identifier: GPL-3.0-or-later
// The file work of an installation: directories, the update modes, archives (unpacked,
// checked, refused when unsafe), the one-step copy, and the worker thread's protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "install_fixture.h"
#include "installer/core/copy.h"
#include "installer/core/copy_worker.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using fixture::LoadText;
using fixture::ModTime;
using fixture::SetTime;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Root $APP$ holding a.txt, pack.zip (yields c.dat) and the folder $APP$/sub with b.txt.
const char* const kScript = R"(
1   list    50
2   pairs
3   pairs
4   list
5   string  "App"
6   string  "App Installation"
7   string  "INFO"
10  numbers 20
11  string  ""
50  disk    1 51 52
51  string  "Disk one"
52  string  "LABEL"
100 string  "$APP$"
101 string  "$APP$/sub"
20  entry   directory 100 0 0 100 21
21  list    22 24 26
22  entry   file 30 1 0 100 0
24  entry   archive 32 1 0 100 25
25  list    27
27  entry   file 33 0 0 100 0
26  entry   directory 0 0 0 101 28
28  list    29
29  entry   file 34 1 0 101 0
30  string  "a.txt"
32  string  "pack.zip"
33  string  "c.dat"
34  string  "b.txt"
)";

// Fixture with one disk of three entries (a.txt, the archive pack.zip holding c.dat, and
// sub/b.txt). The disk folder holds those sources and the empty marker LABEL, and the install
// folder sits two levels down, so its parents must be made.
class Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = LoadText(kScript);
    ASSERT_NE(script_.Root(), nullptr);
    ASSERT_EQ(script_.Disks().size(), 1u);
    ASSERT_EQ(script_.Disks()[0].entries.size(), 3u);
    fs::create_directories(disk_);
    fs::create_directories(work_);
    ASSERT_TRUE(WriteFile(disk_ / "LABEL", ""));
    ASSERT_TRUE(WriteFile(disk_ / "a.txt", "new a"));
    ASSERT_TRUE(WriteFile(disk_ / "b.txt", "new b"));
    // c.dat is written in work_ and zipped from there, so on the disk it exists only inside
    // pack.zip.
    ASSERT_TRUE(WriteFile(work_ / "c.dat", "packed c"));
    ASSERT_TRUE(fixture::Zip(disk_ / "pack.zip", work_, {"c.dat"}));
    // Every test starts with the folders of both directory entries present; an empty Text means
    // success.
    ASSERT_TRUE(CreateInstallDirectories(script_, install_.string()).Empty());
  }
  // Indexes the disk's entries in script order: 0 is a.txt, 1 is pack.zip, 2 is b.txt.
  const ScriptEntry* Entry(std::size_t index) const { return script_.Disks()[0].entries[index]; }
  CopyRequest Request(std::size_t index, UpdateMode mode = UpdateMode::kAllFiles) const {
    CopyRequest request;
    request.entry = Entry(index);
    request.source_directory = disk_.string() + "/";
    request.install_directory = install_.string();
    request.mode = mode;
    return request;
  }

  TempDir dir_;
  fs::path disk_ = dir_.Path() / "disk";
  fs::path work_ = dir_.Path() / "work";
  fs::path install_ = dir_.Path() / "deep" / "APP";
  InstallScript script_;
  ArchiveEngine engine_;
};

// The error names the first folder that could not be made: the regular file "plain" stands where a
// folder is needed, so the message gives that path, not APP beneath it.
TEST_F(Copy, DirectoriesAreCreatedWithTheirParentsAndAFailureNamesTheFolder) {
  EXPECT_TRUE(fs::is_directory(install_ / "sub"));
  ASSERT_TRUE(WriteFile(dir_.Path() / "plain", "a file where a folder should go"));
  Text error = CreateInstallDirectories(script_, (dir_.Path() / "plain" / "APP").string());
  EXPECT_EQ(error.Str(), "Can not create directory `" + (dir_.Path() / "plain").string() + "'");
}

// Target state × update mode: replaced or kept; "older files only" copies a missing target.
TEST_F(Copy, UpdateModesTable) {
  enum Target { kMissing, kOlder, kNewer };
  // Only kOlderOnly with a newer target, and kKeepExisting with any existing target, keep "old a";
  // every missing target is copied.
  struct Case {
    UpdateMode mode;
    Target target;
    bool replaced;
  } cases[] = {
      {UpdateMode::kAllFiles, kMissing, true},     {UpdateMode::kAllFiles, kOlder, true},
      {UpdateMode::kAllFiles, kNewer, true},       {UpdateMode::kOlderOnly, kMissing, true},
      {UpdateMode::kOlderOnly, kOlder, true},      {UpdateMode::kOlderOnly, kNewer, false},
      {UpdateMode::kKeepExisting, kMissing, true}, {UpdateMode::kKeepExisting, kOlder, false},
      {UpdateMode::kKeepExisting, kNewer, false},
  };
  // The source gets time 2000000000 and targets get 1000000000 (older) or 2100000000 (newer), so
  // each comparison is clear-cut.
  ASSERT_TRUE(SetTime(disk_ / "a.txt", 2000000000));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " target "
                                    << c.target);
    // Each row first removes the target so that the previous row's file cannot carry over.
    fs::remove(install_ / "a.txt");
    if (c.target != kMissing) {
      ASSERT_TRUE(WriteFile(install_ / "a.txt", "old a"));
      ASSERT_TRUE(SetTime(install_ / "a.txt", c.target == kOlder ? 1000000000 : 2100000000));
    }
    CopyResult result = CopyEntry(script_, Request(0, c.mode), engine_);
    ASSERT_TRUE(result.ok) << result.error.Str();
    EXPECT_EQ(ReadFile(install_ / "a.txt"), c.replaced ? "new a" : "old a");
    if (c.replaced) {
      // A replaced file takes the source's modification time.
      EXPECT_EQ(ModTime(install_ / "a.txt"), 2000000000) << "the copy keeps the time";
    }
  }
}

// A missing source fails with "File <path> not found".
TEST_F(Copy, MissingSourceAndUnwritableTargetAreReported) {
  fs::remove(disk_ / "a.txt");
  CopyResult result = CopyEntry(script_, Request(0), engine_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error.Str(), "File " + (disk_ / "a.txt").string() + " not found");

  // The target folder is gone: the copy fails in every mode when there is no target yet.
  fs::remove_all(install_ / "sub");
  // A regular file named sub blocks the folder, so even kKeepExisting, which finds no target to
  // keep, tries the copy and fails naming source and target.
  ASSERT_TRUE(WriteFile(install_ / "sub", "a file in the way"));
  for (UpdateMode mode : {UpdateMode::kAllFiles, UpdateMode::kKeepExisting}) {
    result = CopyEntry(script_, Request(2, mode), engine_);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.Str(), "Can not copy file " + (disk_ / "b.txt").string() + " to " +
                                      (install_ / "sub" / "b.txt").string());
  }
}

// Unpacking overwrites the existing c.dat, and the archive copied into the install folder is
// deleted afterwards.
TEST_F(Copy, ArchiveIsUnpackedCheckedAndDeleted) {
  ASSERT_TRUE(WriteFile(install_ / "c.dat", "old c"));
  CopyResult result = CopyEntry(script_, Request(1), engine_);
  ASSERT_TRUE(result.ok) << result.error.Str();
  EXPECT_EQ(ReadFile(install_ / "c.dat"), "packed c") << "members replace existing files";
  EXPECT_FALSE(fs::exists(install_ / "pack.zip"));
}

// If the archive lacks the file its entry lists, the check after unpacking fails with the expected
// path and the archive is left in place.
TEST_F(Copy, ArchiveWithoutItsFileIsReportedAndKept) {
  ASSERT_TRUE(WriteFile(work_ / "other.dat", "other"));
  fs::remove(disk_ / "pack.zip");
  ASSERT_TRUE(fixture::Zip(disk_ / "pack.zip", work_, {"other.dat"}));
  CopyResult result = CopyEntry(script_, Request(1), engine_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error.Str(),
            "Can not find file " + (install_ / "c.dat").string() + " after decompression");
  EXPECT_TRUE(fs::exists(install_ / "pack.zip"));
}

// One member named "../evil" makes the whole archive refused before any member is unpacked:
// neither the escaping file nor c.dat appears.
TEST_F(Copy, ArchiveWithParentPathIsRefused) {
  fs::create_directories(work_ / "zz");
  ASSERT_TRUE(WriteFile(work_ / "zz" / "evil", "escaped"));
  fs::remove(disk_ / "pack.zip");
  ASSERT_TRUE(fixture::Zip(disk_ / "pack.zip", work_, {"c.dat", "zz/evil"}));
  // The patched name has the same length as the name it replaces.
  ASSERT_TRUE(fixture::PatchName(disk_ / "pack.zip", "zz/evil", "../evil"));
  CopyResult result = CopyEntry(script_, Request(1), engine_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error.Str(),
            "Can not start decompression with " + (install_ / "pack.zip").string());
  EXPECT_FALSE(fs::exists(install_.parent_path() / "evil"));
  EXPECT_FALSE(fs::exists(install_ / "c.dat")) << "nothing is unpacked from a refused archive";
}

// The target link is replaced by the file itself, and the link's own target is untouched. The
// source's 0755 mode is kept, a missing source fails without leaving anything, and no temporary
// ".zephrun-" file remains.
TEST_F(Copy, OneStepCopyKeepsModeAndReplacesALinkItself) {
  ASSERT_TRUE(WriteFile(disk_ / "tool", "#!/bin/sh\n"));
  ::chmod((disk_ / "tool").c_str(), 0755);
  ASSERT_TRUE(WriteFile(dir_.Path() / "elsewhere", "not ours"));
  fs::create_symlink(dir_.Path() / "elsewhere", install_ / "tool");
  ASSERT_TRUE(CopyFileReplacing(disk_ / "tool", install_ / "tool"));
  EXPECT_FALSE(fs::is_symlink(install_ / "tool"));
  EXPECT_EQ(ReadFile(install_ / "tool"), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(dir_.Path() / "elsewhere"), "not ours");
  EXPECT_EQ(fs::status(install_ / "tool").permissions() & fs::perms::mask,
            fs::perms(0755));
  EXPECT_FALSE(CopyFileReplacing(disk_ / "absent", install_ / "absent"));
  EXPECT_FALSE(fs::exists(install_ / "absent"));
  for (const auto& item : fs::directory_iterator(install_)) {
    EXPECT_EQ(item.path().filename().string().find(".zephrun-"), std::string::npos)
        << "no temporary file is left";
  }
}

// The worker answers each request on the requesting window with its run number; a
// failure carries its Error text.
using namespace platform;

// Filled by ReplyWndProc, which gets only the window and message parameters, so the counts live in
// a global.
struct Replies {
  int done = 0;
  int failed = 0;
  unsigned last_run = 0;
  std::string error;
};
Replies g_replies;

// UM_FILEDONE carries the run number in mp1. UM_COPYFAILED also carries a heap Text in mp2, which
// the receiver owns through unique_ptr and deletes after reading.
MRESULT ReplyWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == UM_FILEDONE) {
    ++g_replies.done;
    g_replies.last_run = LONGFROMMP(mp1);
    return 0;
  }
  if (msg == UM_COPYFAILED) {
    std::unique_ptr<Text> text(PVOIDFROMMP<Text>(mp2));
    ++g_replies.failed;
    g_replies.last_run = LONGFROMMP(mp1);
    g_replies.error = text->Str();
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Requests for entries 0, 1 and 2 carry runs 7, 8 and 9. b.txt is removed first, so the third
// fails while the other two succeed.
TEST_F(Copy, WorkerAnswersEachRequest) {
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_TRUE(WinRegisterClass(hab, "CopyReply", ReplyWndProc, 0, 4));
  const HWND reply = WinCreateWindow(HWND_OBJECT, "CopyReply", nullptr, 0, 0, 0, 0, 0, 0,
                                     HWND_TOP, 0, nullptr, nullptr);
  {
    // The worker is destroyed at the end of this block, after the replies are dispatched and
    // before the counters are checked.
    CopyWorker worker(script_);
    ASSERT_TRUE(worker.Start());
    EXPECT_NE(worker.Window(), 0u);
    fs::remove(disk_ / "b.txt");
    for (std::size_t index : {0u, 1u, 2u}) {
      auto request = std::make_unique<CopyRequest>(Request(index));
      request->run = 7 + static_cast<unsigned>(index);
      request->reply_to = reply;
      ASSERT_TRUE(worker.Request(std::move(request)));
    }
    ASSERT_TRUE(worker.Flush());
    // Dispatches every reply already posted, so ReplyWndProc runs on this thread.
    QMSG qmsg{};
    while (WinPeekMsg(hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &qmsg);
  }
  EXPECT_EQ(g_replies.done, 2);
  EXPECT_EQ(g_replies.failed, 1);
  EXPECT_EQ(g_replies.last_run, 9u);
  EXPECT_EQ(g_replies.error, "File " + (disk_ / "b.txt").string() + " not found");
  EXPECT_EQ(ReadFile(install_ / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(install_ / "c.dat"), "packed c");
  // The queue and anchor are torn down in reverse order of creation.
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace
}  // namespace installer
