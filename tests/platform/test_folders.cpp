// SPDX-License-Identifier: GPL-3.0-or-later
// Folders of named objects: the run-time folder and its fallback, and the mapping of
// object names to file names that stay inside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/doserror.h"
#include "platform/folders.h"
#include "testing/tempdir.h"

namespace {

using namespace platform;
using testing_support::TempDir;

class FoldersTest : public ::testing::Test {
 protected:
  // Each test gets a new temporary folder, with XDG_RUNTIME_DIR pointing at its "run" subfolder.
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", (dir.Path() / "run").c_str(), 1); }
  TempDir dir;
};

// After the prefix, names are uppercased, path separators become '_', and '_', space, '%' and high
// bytes are written as %XX. Any ".." stays part of a single file name, and the folder is created
// with mode 0700.
TEST_F(FoldersTest, NamesMapToFilesInsideTheRunTimeFolder) {
  const std::string folder = (dir.Path() / "run" / "orthovigil").string();
  struct Case {
    const char* name;
    const char* file;
  } const cases[] = {
      {"/SHAREMEM/ORTHOVIGIL/ORTHOVIGIL.MEM", "shm-ORTHOVIGIL_ORTHOVIGIL.MEM"},
      {"\\sharemem\\orthovigil\\orthovigil.mem", "shm-ORTHOVIGIL_ORTHOVIGIL.MEM"},
      {"/SHAREMEM/../../etc/passwd", "shm-.._.._ETC_PASSWD"},
      {"/SHAREMEM/a_b c%\xE9", "shm-A%5FB%20C%25%E9"},
  };
  for (const Case& c : cases) {
    std::string path;
    ASSERT_EQ(NamedObjectPath(c.name, "SHAREMEM", "shm", &path), NO_ERROR) << c.name;
    EXPECT_EQ(path, folder + "/" + c.file) << c.name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FoldersTest, BadNamesAreRefused) {
  const std::string tooLong = "/SHAREMEM/" + std::string(250, 'A');
  // Refused: no leading prefix, a wrong or longer prefix, an empty or trailing-slash rest, a name
  // that is too long, and null.
  for (const char* name : {"ORTHOVIGIL.MEM", "/SHAREMEM/", "/SHAREMEM", "/SEM32/X", "SHAREMEM/X/",
                           "/SHAREMEMX/Y", tooLong.c_str(), static_cast<const char*>(nullptr)}) {
    std::string path;
    EXPECT_EQ(NamedObjectPath(name, "SHAREMEM", "shm", &path), ERROR_INVALID_NAME)
        << (name ? name : "(null)");
  }
}

// Without XDG_RUNTIME_DIR, the folder is TMPDIR/orthovigil-<uid> with mode 0700. It is refused,
// with an empty path returned, once it is opened to others or when a symbolic link stands at its
// path.
TEST_F(FoldersTest, FallbackFolderInTempMustBePrivate) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir.Path().c_str(), 1);
  const std::string expected = dir.Path().string() + "/orthovigil-" + std::to_string(::getuid());
  EXPECT_EQ(RuntimeFolder(), expected);
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);  // opened to others: refused
  EXPECT_EQ(RuntimeFolder(), "");
  std::string path;
  EXPECT_EQ(NamedObjectPath("/SEM32/X", "SEM32", "sem", &path), ERROR_PATH_NOT_FOUND);

  ASSERT_EQ(::rmdir(expected.c_str()), 0);  // a link planted by someone else: refused
  ASSERT_EQ(::mkdir((dir.Path() / "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir.Path() / "elsewhere").c_str(), expected.c_str()), 0);
  EXPECT_EQ(RuntimeFolder(), "");
  ::unsetenv("TMPDIR");
}

}  // namespace
