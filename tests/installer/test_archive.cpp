// SPDX-License-Identifier: GPL-3.0-or-later
// ZIP archives: member names that would leave the target folder and links are refused before
// unzip runs; a good archive is unpacked, replacing existing files. Test archives are made
// with the zip program in a temporary folder; names zip will not store are patched in.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/core/archive.h"
#include "installer/core/process.h"
#include "platform/unixfd.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A ".." that is a whole path component, with "/" or "\" as the separator, makes a name unsafe, as
// do a leading separator, a drive letter, an empty name and an embedded NUL. A ".." inside a
// longer component ("..a", "a..b/c..") and a leading "./" are accepted.
TEST(ArchiveNames, SafeAndUnsafe) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"orthovig.dct", true},     {"sub/b.txt", true},        {"dir/", true},
      {"..a", true},              {"a..b/c..", true},         {"./a", true},
      {"../evil", false},         {"a/../../evil", false},    {"a/..", false},
      {"..", false},              {"..\\evil", false},        {"a\\..\\b", false},
      {"/etc/evil", false},       {"\\evil", false},          {"C:evil", false},
      {"c:/evil", false},         {"", false},                {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeMemberName(c.name), c.safe) << c.name;
}

// Each test gets a fresh TempDir holding src_, which archives are built from, and target_ two
// levels down at out/target. A member that climbs one level ("../evil") would therefore land in
// out, where the test can look for it.
class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src_ / "sub");
    fs::create_directories(target_);
  }
  // Zips the given paths (relative to src_) into an archive; extra are zip options.
  fs::path Zip(const std::string& name, std::vector<std::string> paths,
               std::vector<std::string> extra = {}) {
    // The argument order is "zip -q", then the extra options, the archive and the paths. The
    // working directory is src_, so the stored names are relative to it.
    fs::path archive = dir_.File(name);
    std::vector<std::string> argv = {"zip", "-q"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(archive.string());
    argv.insert(argv.end(), paths.begin(), paths.end());
    ProgramOptions options;
    options.working_directory = src_.string();
    int exit_code = -1;
    EXPECT_EQ(RunProgram(argv, options, exit_code, nullptr), ProcessError::kOk);
    EXPECT_EQ(exit_code, 0) << "zip failed for " << name;
    return archive;
  }
  // Replaces every occurrence of from by to (same length) in the archive's bytes.
  void Patch(const fs::path& archive, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = ReadFile(archive);
    std::size_t count = 0;
    // A same-length replacement leaves every offset and length field in the headers valid, so the
    // archive stays readable with only the name changed.
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
      bytes.replace(at, from.size(), to);
      ++count;
    }
    ASSERT_EQ(count, 2u) << "the name stands in the local and the central header";
    ASSERT_TRUE(WriteFile(archive, bytes));
  }

  TempDir dir_;
  // These initializers call dir_.Path(), which works only because dir_ is declared first and is
  // therefore constructed before them; keep that order.
  fs::path src_ = dir_.Path() / "src";
  fs::path target_ = dir_.Path() / "out" / "target";
  ArchiveEngine engine_;
};

TEST_F(Archive, GoodArchiveIsUnpackedReplacingExistingFiles) {
  ASSERT_TRUE(WriteFile(src_ / "orthovig.dct", "dictionary"));
  ASSERT_TRUE(WriteFile(src_ / "sub" / "b.txt", "bee"));
  // "-r" recurses into sub, so sub/b.txt is stored. The target already holds an older
  // orthovig.dct, so the test shows that it is overwritten.
  fs::path archive = Zip("DCT.ZIP", {"orthovig.dct", "sub"}, {"-r"});
  ASSERT_TRUE(WriteFile(target_ / "orthovig.dct", "old"));
  // unzip would take "never overwrite" from this variable; the engine keeps it away.
  ::setenv("UNZIP", "-n", 1);
  ArchiveError error = engine_.Unpack(archive, target_);
  ::unsetenv("UNZIP");
  ASSERT_EQ(error, ArchiveError::kOk) << ToText(error);
  EXPECT_EQ(ReadFile(target_ / "orthovig.dct"), "dictionary");
  EXPECT_EQ(ReadFile(target_ / "sub" / "b.txt"), "bee");
}

TEST_F(Archive, UnsafeMembersAreRefusedBeforeUnzipRuns) {
  ASSERT_TRUE(WriteFile(src_ / "ok.txt", "fine"));
  fs::create_directories(src_ / "zz");
  ASSERT_TRUE(WriteFile(src_ / "zz" / "evil", "parent"));
  // zip will not store these names, so same-length names are stored and patched afterwards:
  // "zz/evil" becomes "../evil" (7 bytes each), and "xtmp/evil" becomes "/tmp/evil" (9 bytes
  // each).
  fs::path dotdot = Zip("dotdot.zip", {"ok.txt", "zz/evil"});
  Patch(dotdot, "zz/evil", "../evil");

  fs::create_directories(src_ / "xtmp");
  ASSERT_TRUE(WriteFile(src_ / "xtmp" / "evil", "absolute"));
  fs::path absolute = Zip("absolute.zip", {"ok.txt", "xtmp/evil"});
  Patch(absolute, "xtmp/evil", "/tmp/evil");

  fs::create_symlink("/etc/passwd", src_ / "link");
  // "-y" stores the link itself rather than the file it points to, so this member is refused for
  // being a link, not for its name.
  fs::path link = Zip("link.zip", {"ok.txt", "link"}, {"-y"});

  struct Case {
    fs::path archive;
    const char* offending;
  } cases[] = {{dotdot, "../evil"}, {absolute, "/tmp/evil"}, {link, "link"}};
  // For each archive the first refused name is reported, and target_ stays empty, which shows that
  // the check runs before any extraction.
  for (const Case& c : cases) {
    std::string offending;
    EXPECT_EQ(engine_.Unpack(c.archive, target_, &offending), ArchiveError::kUnsafeMember)
        << c.archive;
    EXPECT_EQ(offending, c.offending);
    EXPECT_TRUE(fs::is_empty(target_)) << "nothing unpacked from " << c.archive;
  }
  // target_'s parent is out, where "../evil" would have been written.
  EXPECT_FALSE(fs::exists(target_.parent_path() / "evil"));
  // symlink_status does not follow the link, so a dangling link would still be found.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target_ / "link")));
}

TEST_F(Archive, FilesThatAreNoArchiveOrNoProgram) {
  ASSERT_TRUE(WriteFile(src_ / "a.txt", "a"));
  fs::path good = Zip("good.zip", {"a.txt"});
  std::string bytes = ReadFile(good);
  // Cutting the last 10 bytes clips the end-of-central-directory record, so the file still opens
  // but is not read as an archive.
  ASSERT_TRUE(WriteFile(dir_.File("cut.zip"), bytes.substr(0, bytes.size() - 10)));
  ASSERT_TRUE(WriteFile(dir_.File("text.zip"), "not an archive at all, just some text"));

  EXPECT_EQ(engine_.Unpack(dir_.File("missing.zip"), target_), ArchiveError::kCannotOpen);
  EXPECT_EQ(engine_.Unpack(dir_.File("cut.zip"), target_), ArchiveError::kNotAnArchive);
  EXPECT_EQ(engine_.Unpack(dir_.File("text.zip"), target_), ArchiveError::kNotAnArchive);
  // A missing program gives kCannotStart. A target under a folder that does not exist lets unzip
  // start and then fail.
  EXPECT_EQ(ArchiveEngine("/nonexistent/unzip").Unpack(good, target_), ArchiveError::kCannotStart);
  EXPECT_EQ(engine_.Unpack(good, dir_.File("no-such-folder/x")), ArchiveError::kUnpackFailed)
      << "unzip's nonzero result is a failure";
}

TEST_F(Archive, CentralDirectoryAttributesAndZip64) {
  ASSERT_TRUE(WriteFile(src_ / "a.txt", "a"));
  fs::create_symlink("a.txt", src_ / "link");
  // The directory is stored as "sub/" with a trailing slash, and "-fz" forces Zip64 records. The
  // expected lists assume that members come back in the order the paths were given to zip.
  fs::path plain = Zip("plain.zip", {"a.txt", "link", "sub"}, {"-y"});
  fs::path zip64 = Zip("zip64.zip", {"a.txt"}, {"-fz"});

  struct Case {
    fs::path archive;
    std::vector<std::string> names;
    std::vector<bool> links;
  } cases[] = {{plain, {"a.txt", "link", "sub/"}, {false, true, false}},
               {zip64, {"a.txt"}, {false}}};
  for (const Case& c : cases) {
    // UniqueFd closes the descriptor at the end of each loop pass.
    platform::UniqueFd fd(::open(c.archive.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<ZipMember> members;
    ASSERT_EQ(ReadZipMembers(fd.get(), members), ArchiveError::kOk) << c.archive;
    ASSERT_EQ(members.size(), c.names.size()) << c.archive;
    for (std::size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i].name, c.names[i]);
      EXPECT_EQ(members[i].IsLink(), c.links[i]) << members[i].name;
    }
  }
  // Check accepts the Zip64 archive as well as reading its members.
  EXPECT_EQ(engine_.Check(zip64), ArchiveError::kOk);
}

}  // namespace
}  // namespace installer
