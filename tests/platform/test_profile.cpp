// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles: lossless round trips through the file, string and buffer rules, deletion,
// damaged files, failed writes and sharing between handles.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "testing/tempdir.h"

namespace {

using namespace platform;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Fixture for every profile test: each test gets its own temporary folder, and the user's config
// folder is moved into it.
class ProfileTest : public ::testing::Test {
 protected:
  // Points the config folder into the temporary folder, so profiles opened by bare name and the
  // user profile are created there (the tests below look for config/orthovigil inside it).
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", (dir.Path() / "config").c_str(), 1); }

  // Opens a profile by path, failing the test when it cannot be opened.
  HINI Open(const std::filesystem::path& path) {
    const HINI h = PrfOpenProfile(0, path.c_str());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; a failed open still returns 0 to the caller.
    EXPECT_NE(h, 0u) << path;
    return h;
  }

  // Reads a value as bytes; empty with *found false when the key is absent.
  static std::string Data(HINI h, const char* app, const char* key, bool* found = nullptr) {
    ULONG size = 0;
    // A failed size query is taken as an absent key, so a missing key and a failed read both come
    // back as an empty string.
    if (!PrfQueryProfileSize(h, app, key, &size)) {
      if (found) *found = false;
      return {};
    }
    // The buffer is sized from the reported size, so a data query with the same size must fill it
    // exactly; the check on the next lines confirms that both queries agree.
    std::string buf(size, '\0');
    EXPECT_TRUE(PrfQueryProfileData(h, app, key, buf.data(), &size));
    EXPECT_EQ(size, buf.size());
    if (found) *found = true;
    return buf;
  }

  // Per-test temporary folder; every file these tests create lies under it.
  TempDir dir;
};

// Bytes from `from` up to 255 in rising order, e.g. AllBytes(0) has 256 bytes and AllBytes(1) has
// 255.
std::string AllBytes(int from) {
  std::string s;
  for (int b = from; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST_F(ProfileTest, EveryByteSurvivesInDataAndStringsAndTheFileIsPrintable) {
  const auto path = dir.File("p.ini");
  const std::string all = AllBytes(0);
  // Strings end at a zero byte, so the string test uses every byte except zero; the data test also
  // covers zero.
  const std::string noZero = AllBytes(1);
  HINI h = Open(path);
  ASSERT_TRUE(PrfWriteProfileData(h, "A", "data", all.data(), static_cast<ULONG>(all.size())));
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "text", noZero.c_str()));
  // A zero-length value must still exist as a key, which is checked below through found.
  ASSERT_TRUE(PrfWriteProfileData(h, "A", "empty", "", 0));
  ASSERT_TRUE(PrfCloseProfile(h));

  // Every stored byte, including control and high bytes, must be written to the file in escaped
  // form: only printable ASCII and newlines may appear.
  for (char c : ReadFile(path)) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b == '\n' || (b >= 0x20 && b <= 0x7E)) << "raw byte " << int(b) << " in file";
  }

  h = Open(path);  // a fresh read from the file
  EXPECT_EQ(Data(h, "A", "data"), all);
  // A string is stored with its terminating zero, so the data query returns the 255 bytes plus one
  // zero.
  EXPECT_EQ(Data(h, "A", "text"), noZero + '\0');
  bool found = false;
  EXPECT_EQ(Data(h, "A", "empty", &found), "");
  EXPECT_TRUE(found);
  char buf[300];
  // The returned count includes the terminator: 255 characters plus zero gives 256.
  EXPECT_EQ(PrfQueryProfileString(h, "A", "text", nullptr, buf, sizeof buf), 256u);
  EXPECT_EQ(std::string(buf), noZero);
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, EveryByteSurvivesInApplicationAndKeyNames) {
  const auto path = dir.File("names.ini");
  // Names holding characters that matter to the file's syntax: surrounding spaces, brackets,
  // equals, hash, quotes, a backslash, and an empty name.
  std::vector<std::string> names = {AllBytes(1), " lead", "trail ", "  ", "[x]",    "a=b",
                                    "#c",        "\"q\"", "back\\", "",   "in side"};
  // Each single byte from 1 to 255 as its own name, giving 266 names in all.
  for (int b = 1; b < 256; ++b) names.push_back(std::string(1, static_cast<char>(b)));
  HINI h = Open(path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string value = "v" + std::to_string(i);
    // Application and key use the same name, and value i is "v" followed by i.
    ASSERT_TRUE(PrfWriteProfileString(h, names[i].c_str(), names[i].c_str(), value.c_str())) << i;
  }
  PrfCloseProfile(h);
  h = Open(path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The largest value, "v265", needs five bytes with its terminator, so 16 is enough.
    char buf[16];
    ASSERT_GT(
        PrfQueryProfileString(h, names[i].c_str(), names[i].c_str(), nullptr, buf, sizeof buf), 0u)
        << "name " << i;
    EXPECT_EQ(std::string(buf), "v" + std::to_string(i)) << "name " << i;
  }
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, SizesStringsDefaultsAndCuts) {
  const HINI h = Open(dir.File("s.ini"));
  ASSERT_TRUE(PrfWriteProfileString(h, "App", "str", "abcdef"));
  ASSERT_TRUE(PrfWriteProfileData(h, "App", "bin", "\x01\x02\x03", 3));

  // Preset to a nonzero value to show that an absent key resets it to 0.
  ULONG size = 99;
  EXPECT_TRUE(PrfQueryProfileSize(h, "App", "str", &size));
  // "abcdef" is 6 characters plus the zero, giving 7.
  EXPECT_EQ(size, 7u) << "a string counts its terminating zero";
  EXPECT_TRUE(PrfQueryProfileSize(h, "App", "bin", &size));
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(PrfQueryProfileSize(h, "App", "none", &size));
  EXPECT_EQ(size, 0u);

  char buf[8] = "zzzzzzz";
  // A buffer of 4 holds 3 characters plus a terminator, and the count of 4 includes that
  // terminator.
  EXPECT_EQ(PrfQueryProfileString(h, "App", "str", "dflt", buf, 4), 4u);
  EXPECT_STREQ(buf, "abc") << "cut to the buffer, terminated";
  // An absent key yields the default: "dflt" is 4 characters plus the zero, giving 5.
  EXPECT_EQ(PrfQueryProfileString(h, "App", "none", "dflt", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "dflt");
  // With no default and an absent application, the buffer gets an empty string and the count is 0.
  EXPECT_EQ(PrfQueryProfileString(h, "Other", "str", nullptr, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  // A one-byte buffer holds only the terminator, and the count is 1.
  EXPECT_EQ(PrfQueryProfileString(h, "App", "str", nullptr, buf, 1), 1u);
  EXPECT_STREQ(buf, "");

  char data[4] = {};
  // A size smaller than the value cuts the data to 2 bytes and the call still succeeds.
  size = 2;
  EXPECT_TRUE(PrfQueryProfileData(h, "App", "str", data, &size));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(std::string(data, 2), "ab");
  size = sizeof data;
  EXPECT_FALSE(PrfQueryProfileData(h, "App", "none", data, &size));
  EXPECT_EQ(size, 0u);
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesApplication) {
  const auto path = dir.File("d.ini");
  HINI h = Open(path);
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k1", "1"));
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k2", "2"));
  ASSERT_TRUE(PrfWriteProfileString(h, "B", "k1", "3"));

  // A null value removes the key.
  EXPECT_TRUE(PrfWriteProfileString(h, "A", "k1", nullptr));
  // Removing a key that was never written still succeeds.
  EXPECT_TRUE(PrfWriteProfileData(h, "A", "gone", nullptr, 0)) << "deleting nothing is fine";
  PrfCloseProfile(h);
  // Reopening reads from the file, so the deletion must have been saved there.
  h = Open(path);
  bool found = true;
  Data(h, "A", "k1", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(Data(h, "A", "k2"), std::string("2\0", 2));

  // A null key removes the whole application A; the data "x" is not stored.
  EXPECT_TRUE(PrfWriteProfileData(h, "A", nullptr, "x", 1));
  PrfCloseProfile(h);
  h = Open(path);
  Data(h, "A", "k2", &found);
  EXPECT_FALSE(found);
  // Other applications are untouched by that deletion.
  EXPECT_EQ(Data(h, "B", "k1"), std::string("3\0", 2));
  EXPECT_FALSE(PrfWriteProfileString(h, nullptr, "k", "v")) << "an application is required";
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, DamagedLinesAreSkippedWithWarningAndKeptAsBadCopy) {
  const auto path = dir.File("bad.ini");
  const std::string damaged =
      "stray = \"before any section\"\n"  // line 1
      "[Orthovigil]\n"
      "WrongWav = \"wrong.wav\"\n"
      "garbage line\n"     // line 4
      "Bad = \"\\xZZ\"\n"  // line 5: bad escape
      "Rec = bytes \"\\x01\\x00\"\n"
      "[unterminated\n"  // line 7; the key after it has no section
      "Lost = \"x\"\n";  // line 8
  ASSERT_TRUE(WriteFile(path, damaged));

  ::testing::internal::CaptureStderr();
  const HINI h = Open(path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (int line : {1, 4, 5, 7, 8}) {
    EXPECT_NE(err.find(path.string() + ":" + std::to_string(line) + ":"), std::string::npos)
        << "no warning for line " << line << " in: " << err;
  }
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;

  EXPECT_EQ(Data(h, "Orthovigil", "WrongWav"), std::string("wrong.wav\0", 10));
  // The bytes form stores data without an added terminator, including the embedded zero.
  EXPECT_EQ(Data(h, "Orthovigil", "Rec"), std::string("\x01\x00", 2));
  // Only opening the file must not create the copy.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".bad")) << "no copy before a write";

  ASSERT_TRUE(PrfWriteProfileString(h, "Orthovigil", "VulgarWav", "v.wav"));
  // The first write keeps the damaged file as path.bad before replacing it.
  EXPECT_EQ(ReadFile(path.string() + ".bad"), damaged);
  ASSERT_TRUE(PrfWriteProfileString(h, "Orthovigil", "VulgarWav", "w.wav"));
  // Later writes leave the copy as it is, even though the file is no longer damaged.
  EXPECT_EQ(ReadFile(path.string() + ".bad"), damaged) << "the copy stays the damaged file";
  PrfCloseProfile(h);

  ::testing::internal::CaptureStderr();
  const HINI again = Open(path);
  // The file written back holds only the valid entries, so reading it produces no warnings.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the rewritten file is clean";
  EXPECT_EQ(Data(again, "Orthovigil", "WrongWav"), std::string("wrong.wav\0", 10));
  PrfCloseProfile(again);
}

TEST_F(ProfileTest, WriteIntoUnwritableFolderFailsAndChangesNothing) {
  ASSERT_TRUE(WriteFile(dir.File("plainfile"), "x"));
  // The parent path is a regular file, so the profile can never be created there; opening still
  // succeeds.
  const HINI h = Open(dir.File("plainfile") / "p.ini");  // the folder is a regular file
  EXPECT_EQ(PrfWriteProfileString(h, "A", "k", "v"), 0u);
  bool found = true;
  Data(h, "A", "k", &found);
  // The value must not stay in memory either, otherwise later reads would disagree with the file.
  EXPECT_FALSE(found) << "a failed write must not show in memory either";
  PrfCloseProfile(h);
}

// A write that runs out of room half-way (file size limit) leaves the old file whole and
// no temporary file behind: the new text is never written into the profile itself.
TEST_F(ProfileTest, FailedWriteHalfWayLeavesOldFileAndNoTemporary) {
  const auto path = dir.File("big.ini");
  const HINI h = Open(path);
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k", "old"));
  const std::string before = ReadFile(path);

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // The size limit sits only 16 bytes above the current file, so the 4000-byte value cannot fit.
  small.rlim_cur = before.size() + 16;
  // SIGXFSZ is ignored, so exceeding the limit makes the write call fail instead of ending the
  // process.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(4000, 'b');
  const BOOL ok = PrfWriteProfileString(h, "A", "k", big.c_str());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ok, 0u);
  // The file is unchanged byte for byte, and the value kept in memory is still "old".
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(Data(h, "A", "k"), std::string("old\0", 4));
  int entries = 0;
  // Counts every entry in the temporary folder; big.ini must be the only one.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1) << "temporary file left behind";
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, WriteReplacesTheFileByRename) {
  const auto path = dir.File("r.ini");
  const HINI h = Open(path);
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k", "1"));
  struct stat first {
  }, second{};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k", "2"));
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  // A new inode means a new file was renamed over the old one, not written in place.
  EXPECT_NE(first.st_ino, second.st_ino) << "rewritten in place instead of replaced";
  // The replacing file has permissions 0600.
  EXPECT_EQ(second.st_mode & 0777, 0600u);
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, HandlesOnOneFileSeeEachOthersWritesAndOutsideChanges) {
  // A bare name resolves into orthovigil under the config folder, which is created with mode 0700.
  const HINI bare = PrfOpenProfile(0, "shared.ini");
  ASSERT_NE(bare, 0u);
  const auto folder = dir.Path() / "config" / "orthovigil";
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0) << "folder of bare names not created";
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The same file spelled with a "." component; both handles must share their contents despite the
  // different path.
  const HINI byPath = Open(dir.Path() / "config" / "." / "orthovigil" / "shared.ini");
  ASSERT_TRUE(PrfWriteProfileString(bare, "A", "k", "one"));
  EXPECT_EQ(Data(byPath, "A", "k"), std::string("one\0", 4));
  ASSERT_TRUE(PrfWriteProfileString(byPath, "A", "k", "two"));
  EXPECT_EQ(Data(bare, "A", "k"), std::string("two\0", 4));

  // Another process replacing the file is seen at the next call.
  ASSERT_TRUE(WriteFile(folder / "shared.ini", "[A]\nk = \"three\"\n"));
  // A file replaced from outside is read again at the next query.
  EXPECT_EQ(Data(bare, "A", "k"), std::string("three\0", 6));
  PrfCloseProfile(bare);
  PrfCloseProfile(byPath);
}

TEST_F(ProfileTest, OpenAndCloseFailures) {
  EXPECT_EQ(PrfOpenProfile(0, dir.Path().c_str()), 0u) << "a folder is no profile";
  EXPECT_EQ(PrfOpenProfile(0, ".."), 0u);
  EXPECT_EQ(PrfOpenProfile(0, ""), 0u);
  EXPECT_EQ(PrfOpenProfile(0, nullptr), 0u);
  // A number that was never returned by an open is rejected.
  EXPECT_EQ(PrfCloseProfile(12345), 0u);
  const HINI h = Open(dir.File("c.ini"));
  EXPECT_EQ(PrfCloseProfile(h), 1u);
  // A second close of one handle fails.
  EXPECT_EQ(PrfCloseProfile(h), 0u) << "closed twice";
  ULONG size = 0;
  // After closing, queries on the handle fail.
  EXPECT_EQ(PrfQueryProfileSize(h, "A", "k", &size), 0u) << "closed handle still works";
}

TEST_F(ProfileTest, UserProfileIsUserIniInTheConfigFolder) {
  // HINI_USERPROFILE means user.ini in the orthovigil config folder.
  ASSERT_TRUE(
      PrfWriteProfileString(HINI_USERPROFILE, "Orthovigil", "InstallationDirectory", "/opt/ov"));
  const auto file = dir.Path() / "config" / "orthovigil" / "user.ini";
  // Values are saved as key = "quoted text".
  EXPECT_NE(ReadFile(file).find("InstallationDirectory = \"/opt/ov\""), std::string::npos)
      << ReadFile(file);
}

}  // namespace
