// SPDX-License-Identifier: GPL-3.0-or-later
// Environment file editor: finding, adding and removing values as a table of cases; the
// numbered copies, update and suggestion modes, and files that must lose nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "installer/core/config_editor.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Joins the editor's lines with an LF after each. CR LF cases still match because each line keeps
// its CR, and text without a final line break comes back with one.
std::string Joined(const ConfigEditor& editor) {
  std::string text;
  for (const std::string& line : editor.Lines()) text += line + "\n";
  return text;
}

// Each row loads a text, adds or removes one value and compares the whole result. An added value
// follows a ';' and ends with one, but a line already ending in ';' gets no second. For example,
// "LIBPATH=.;C:\OS2\DLL" plus C:\ORTHOVIG becomes "LIBPATH=.;C:\OS2\DLL;C:\ORTHOVIG;". A missing
// variable becomes a new last line in the file's own line ending: a SET line, or the bare
// statement for LIBPATH. Matching is by whole element and exact, case-sensitive name, and REM and
// lower-case set lines are left alone.
TEST(ConfigEditor, AddAndRemoveCases) {
  enum Op { kAdd, kRemove };
  struct Case {
    const char* what;
    const char* before;
    Op op;
    const char* name;
    const char* value;
    const char* after;
  } cases[] = {
      {"value appended to LIBPATH", "LIBPATH=.;C:\\OS2\\DLL\r\n", kAdd, "LIBPATH", "C:\\ORTHOVIG",
       "LIBPATH=.;C:\\OS2\\DLL;C:\\ORTHOVIG;\r\n"},
      {"value present is not added twice", "SET PATH=/a;/opt/ov;/b\n", kAdd, "PATH", "/opt/ov",
       "SET PATH=/a;/opt/ov;/b\n"},
      {"a longer element is not the value", "SET PATH=/opt/ov2\n", kAdd, "PATH", "/opt/ov",
       "SET PATH=/opt/ov2;/opt/ov;\n"},
      {"line ending in ; gets no second ;", "SET X=a;\n", kAdd, "X", "b", "SET X=a;b;\n"},
      {"no SET line: new last line with CR LF", "REM x\r\nA=1\r\n", kAdd, "X", "v",
       "REM x\r\nA=1\r\nSET X=v\r\n"},
      {"no SET line in a LF file: LF only", "A=1\n", kAdd, "X", "v", "A=1\nSET X=v\n"},
      {"empty file", "", kAdd, "X", "v", "SET X=v\n"},
      {"REM lines are never changed", "REM SET X=a\nSET X=b\n", kAdd, "X", "c",
       "REM SET X=a\nSET X=b;c;\n"},
      {"lower-case set lines are never changed", "set X=a\n", kAdd, "X", "c",
       "set X=a\nSET X=c\n"},
      {"blanks and tabs before SET and after it", " \tSET \t X=a\n", kAdd, "X", "c",
       " \tSET \t X=a;c;\n"},
      {"LIBPATH written with blanks before it", "  LIBPATH = .\n", kAdd, "LIBPATH", "/v",
       "  LIBPATH = .;/v;\n"},
      {"the bare LIBPATH statement is preferred to a SET line", "SET LIBPATH=x\nLIBPATH=.\n", kAdd,
       "LIBPATH", "/v", "SET LIBPATH=x\nLIBPATH=.;/v;\n"},
      {"a SET LIBPATH line written earlier is matched again", "SET LIBPATH=/v\n", kAdd, "LIBPATH",
       "/v", "SET LIBPATH=/v\n"},
      {"a new LIBPATH is the bare statement", "A=1\n", kAdd, "LIBPATH", "/v", "A=1\nLIBPATH=/v\n"},
      {"removing from an earlier SET LIBPATH line", "SET LIBPATH=/a;/v\n", kRemove, "LIBPATH",
       "/v", "SET LIBPATH=/a;\n"},
      {"only LIBPATH matches a bare statement", "PATH=/a\n", kAdd, "PATH", "/v",
       "PATH=/a\nSET PATH=/v\n"},
      {"a longer variable name is another variable", "SET PATHEXT=.x\nSET PATH=/a\n", kAdd,
       "PATH", "/b", "SET PATHEXT=.x\nSET PATH=/a;/b;\n"},
      {"name is case-sensitive", "SET path=/a\n", kAdd, "PATH", "/b",
       "SET path=/a\nSET PATH=/b\n"},
      {"removing the only value deletes the line", "SET X=/opt/ov\r\nREM\r\n", kRemove, "X",
       "/opt/ov", "REM\r\n"},
      {"removing one of several keeps the others", "SET X=/a;/opt/ov;/b\n", kRemove, "X",
       "/opt/ov", "SET X=/a;/b\n"},
      {"removing the last element", "SET X=/a;/opt/ov\n", kRemove, "X", "/opt/ov",
       "SET X=/a;\n"},
      {"removing from LIBPATH", "LIBPATH=.;C:\\OS2\\DLL;C:\\ORTHOVIG;\r\n", kRemove, "LIBPATH",
       "C:\\ORTHOVIG", "LIBPATH=.;C:\\OS2\\DLL;\r\n"},
      {"removing a value that is absent", "SET X=/a\n", kRemove, "X", "/b", "SET X=/a\n"},
      {"removing never cuts part of an element", "SET X=/opt/ov2;\n", kRemove, "X", "/opt/ov",
       "SET X=/opt/ov2;\n"},
      {"removing without a line", "A=1\n", kRemove, "X", "/a", "A=1\n"},
      {"removing leaves REM lines", "REM SET X=/a\n", kRemove, "X", "/a", "REM SET X=/a\n"},
  };
  // A fresh editor per row keeps one case's text out of the next.
  for (const Case& c : cases) {
    ConfigEditor editor;
    editor.SetText(c.before);
    if (c.op == kAdd) {
      editor.AddValue(c.name, c.value);
    } else {
      // Removal cuts the element together with the ';' after it; for a last element it leaves the
      // ';' before it, so "/a;/opt/ov" becomes "/a;". A line left with no value is deleted.
      editor.RemoveValue(c.name, c.value);
    }
    EXPECT_EQ(Joined(editor), c.after) << c.what;
  }
}

// The desktop's environment.d form: NAME=value lines, ":" between values, "#" comments.
TEST(ConfigEditor, EnvironmentDCases) {
  // Same shape as the first table, with add as a flag. Here ':' joins values with no trailing
  // separator, and removing the last value takes the ':' before it, so "PATH=${PATH}:/opt/ov"
  // minus /opt/ov gives "PATH=${PATH}". An old SET line still matches and is extended with ':'.
  struct Case {
    const char* what;
    const char* before;
    bool add;
    const char* name;
    const char* value;
    const char* after;
  } cases[] = {
      {"new line", "# mine\n", true, "PATH", "/opt/ov", "# mine\nPATH=/opt/ov\n"},
      {"value appended with a colon", "PATH=${PATH}:/a\n", true, "PATH", "/opt/ov",
       "PATH=${PATH}:/a:/opt/ov\n"},
      {"present value not added twice", "PATH=/a:/opt/ov\n", true, "PATH", "/opt/ov",
       "PATH=/a:/opt/ov\n"},
      {"LIBPATH lines are matched again on reinstall", "LIBPATH=/opt/ov\n", true, "LIBPATH",
       "/opt/ov", "LIBPATH=/opt/ov\n"},
      {"an old SET line is matched", "SET X=/a\n", true, "X", "/b", "SET X=/a:/b\n"},
      {"comments are never changed", "# X=/a\n", true, "X", "/b", "# X=/a\nX=/b\n"},
      {"removing the last value takes its colon", "PATH=${PATH}:/opt/ov\n", false, "PATH",
       "/opt/ov", "PATH=${PATH}\n"},
      {"removing the only value deletes the line", "X=/opt/ov\nY=1\n", false, "X", "/opt/ov",
       "Y=1\n"},
  };
  for (const Case& c : cases) {
    // The style is passed at construction; the default-constructed editors in the other tests
    // write the SET form.
    ConfigEditor editor(ConfigStyle::kEnvironmentD);
    editor.SetText(c.before);
    if (c.add) {
      editor.AddValue(c.name, c.value);
    } else {
      editor.RemoveValue(c.name, c.value);
    }
    EXPECT_EQ(Joined(editor), c.after) << c.what;
  }
}

// Loading and joining without an edit must give back the text: only a missing final line break is
// added, while blank lines and CRs stay.
TEST(ConfigEditor, NoTextIsLost) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
  } cases[] = {
      {"no final line break", "SET A=1\nSET B=2", "SET A=1\nSET B=2\n"},
      {"one byte without a line break", "X", "X\n"},
      {"trailing blank line", "A\n\n", "A\n\n"},
      {"only a line break", "\n", "\n"},
      {"CR LF file", "A\r\nB\r\n", "A\r\nB\r\n"},
  };
  for (const Case& c : cases) {
    ConfigEditor editor;
    editor.SetText(c.before);
    EXPECT_EQ(Joined(editor), c.after) << c.what;
  }
  // The string is built with an explicit length of 4 because a plain literal would end at the zero
  // byte.
  ConfigEditor editor;  // a zero byte inside a line is kept too
  editor.SetText(std::string("A\0B\n", 4));
  EXPECT_EQ(Joined(editor), std::string("A\0B\n", 4));
}

// Fixture naming the edited file and its numbered copies inside a fresh temporary folder. Copy(n)
// pads n to three digits, so Copy(7) is environment.007.
class ConfigFile : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir_.File("environment"); }
  std::filesystem::path Copy(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "environment.%03d", n);
    return dir_.File(name);
  }
  TempDir dir_;
};

// With update on, the new text replaces the file and the old text goes to the first free numbered
// copy, whose path comes back in copy. The file's 0600 mode survives. Entries are applied in
// order: X is extended, then Y is added as a new line.
TEST_F(ConfigFile, UpdateRewritesTheFileAndKeepsTheOldTextInTheCopy) {
  ASSERT_TRUE(WriteFile(File(), "SET X=/a\n"));
  ::chmod(File().c_str(), 0600);
  const ConfigEntry entries[] = {{"X", "/opt/ov"}, {"Y", "/y"}};
  std::string copy;
  ASSERT_EQ(EditConfigForInstall(File(), entries, true, copy), ConfigError::kOk);
  EXPECT_EQ(copy, Copy(0).string());
  EXPECT_EQ(ReadFile(File()), "SET X=/a;/opt/ov;\nSET Y=/y\n");
  EXPECT_EQ(ReadFile(Copy(0)), "SET X=/a\n");
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file keeps its permissions";

  // A second pass takes the next number; removal restores the text.
  ASSERT_EQ(EditConfigForRemoval(File(), entries, true, copy), ConfigError::kOk);
  // Copy 000 exists now, so the removal pass takes 001. Removal strips /opt/ov, keeping the ';'
  // before it, and deletes the Y line whose only value went.
  EXPECT_EQ(copy, Copy(1).string());
  EXPECT_EQ(ReadFile(File()), "SET X=/a;\n");
  EXPECT_EQ(ReadFile(Copy(1)), "SET X=/a;/opt/ov;\nSET Y=/y\n");
}

// With update off the file itself is untouched and the edited text is written into the numbered
// copy as a suggestion.
TEST_F(ConfigFile, WithoutUpdateTheSuggestionGoesIntoTheCopy) {
  ASSERT_TRUE(WriteFile(File(), "SET X=/a\n"));
  const ConfigEntry entries[] = {{"X", "/opt/ov"}};
  std::string copy;
  ASSERT_EQ(EditConfigForInstall(File(), entries, false, copy), ConfigError::kOk);
  EXPECT_EQ(ReadFile(File()), "SET X=/a\n");
  EXPECT_EQ(ReadFile(Copy(0)), "SET X=/a;/opt/ov;\n");
  // A second call does not overwrite copy 000 but takes 001.
  ASSERT_EQ(EditConfigForInstall(File(), entries, false, copy), ConfigError::kOk);
  EXPECT_EQ(copy, Copy(1).string());
}

// A 1501-line file with no final break: the last line is still found and extended, the new entry
// goes after it, and the copy holds the original bytes exactly, with no added break.
TEST_F(ConfigFile, ALongFileWithoutFinalLineBreakKeepsEveryLine) {
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    text += "SET V" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  }
  text += "SET LAST=/a";  // no final line break
  ASSERT_TRUE(WriteFile(File(), text));
  const ConfigEntry entries[] = {{"LAST", "/b"}, {"NEW", "/n"}};
  std::string copy;
  ASSERT_EQ(EditConfigForInstall(File(), entries, true, copy), ConfigError::kOk);
  // Expected text: every line up to the last LF unchanged, then the last line with /b appended and
  // an LF, then the new NEW line.
  std::string expected = text.substr(0, text.rfind('\n') + 1) + "SET LAST=/a;/b;\nSET NEW=/n\n";
  EXPECT_EQ(ReadFile(File()), expected);
  EXPECT_EQ(ReadFile(Copy(0)), text);
}

// With every name from 000 to 999 taken, the call gives kNoFreeCopyName and clears copy. Both the
// file and the existing copies stay as they were.
TEST_F(ConfigFile, CopyNamesAfter999AreRefused) {
  ASSERT_TRUE(WriteFile(File(), "SET X=/a\n"));
  for (int n = 0; n <= 999; ++n) ASSERT_TRUE(WriteFile(Copy(n), "copy " + std::to_string(n)));
  const ConfigEntry entries[] = {{"X", "/b"}};
  // Given a value first to show that a failing call clears it.
  std::string copy = "stale";
  EXPECT_EQ(EditConfigForInstall(File(), entries, true, copy), ConfigError::kNoFreeCopyName);
  EXPECT_EQ(copy, "");
  EXPECT_EQ(ReadFile(File()), "SET X=/a\n");
  EXPECT_EQ(ReadFile(Copy(999)), "copy 999");
  EXPECT_STREQ(ToText(ConfigError::kNoFreeCopyName), "Can not copy the config.sys");
}

// The copy name replaces the file's extension instead of being appended, so CONFIG.SYS gives
// CONFIG.nnn. The existing CONFIG.000 is skipped, not overwritten, and the edit keeps the CR LF
// ending.
TEST_F(ConfigFile, ExtensionIsReplacedAndGapsAreFilled) {
  std::filesystem::path config = dir_.File("CONFIG.SYS");
  ASSERT_TRUE(WriteFile(config, "SET X=/a\r\n"));
  ASSERT_TRUE(WriteFile(dir_.File("CONFIG.000"), "taken"));
  const ConfigEntry entries[] = {{"X", "/b"}};
  std::string copy;
  ASSERT_EQ(EditConfigForInstall(config, entries, true, copy), ConfigError::kOk);
  EXPECT_EQ(copy, dir_.File("CONFIG.001").string());
  EXPECT_EQ(ReadFile(dir_.File("CONFIG.000")), "taken");
  EXPECT_EQ(ReadFile(config), "SET X=/a;/b;\r\n");
}

// A missing file here is kCannotOpen; copy is cleared and neither the file nor a copy is made.
TEST_F(ConfigFile, MissingFileIsNotCreated) {
  const ConfigEntry entries[] = {{"X", "/b"}};
  std::string copy = "stale";
  ConfigError error = EditConfigForInstall(File(), entries, true, copy);
  EXPECT_EQ(error, ConfigError::kCannotOpen);
  EXPECT_STREQ(ToText(error), "Can not open the config.sys");
  EXPECT_EQ(copy, "");
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_FALSE(std::filesystem::exists(Copy(0)));
}

// When the config path is a symbolic link, the edit reaches the link's target and the link itself
// remains; the copy beside the link holds the old text.
TEST_F(ConfigFile, ALinkStaysALink) {
  std::filesystem::path real = dir_.File("real-environment");
  ASSERT_TRUE(WriteFile(real, "SET X=/a\n"));
  std::filesystem::create_symlink(real, File());
  const ConfigEntry entries[] = {{"X", "/b"}};
  std::string copy;
  ASSERT_EQ(EditConfigForInstall(File(), entries, true, copy), ConfigError::kOk);
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  EXPECT_EQ(ReadFile(real), "SET X=/a;/b;\n");
  EXPECT_EQ(ReadFile(Copy(0)), "SET X=/a\n");
}

// The default file is environment.d/orthovigil.conf under XDG_CONFIG_HOME, which the runner must
// set, and asking for it creates no folder. The style is chosen from the path: that file gets the
// environment.d form, CONFIG.SYS the SET form.
TEST(ConfigDefaults, TheDesktopsEnvironmentFileAndNothingMade) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr) << "the test runner sets XDG_CONFIG_HOME";
  const std::filesystem::path file = DefaultConfigFile();
  EXPECT_EQ(file, std::filesystem::path(config) / "environment.d" / "orthovigil.conf");
  EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << "asking makes no folder";
  EXPECT_EQ(ConfigStyleOf(file), ConfigStyle::kEnvironmentD);
  EXPECT_EQ(ConfigStyleOf("/etc/CONFIG.SYS"), ConfigStyle::kConfigSys);
}

// In the environment.d form a missing file is created with its folder and returns no copy. A
// reinstall finds both lines and changes nothing, yet still writes a numbered copy named from the
// stem, orthovigil.000. Removing the only value of each line deletes both lines, leaving an empty
// file.
TEST_F(ConfigFile, EnvironmentDFileIsMadeThenEditedWithABackupAndReinstallAddsNothing) {
  const std::filesystem::path file = dir_.File("environment.d") / "orthovigil.conf";
  const ConfigEntry entries[] = {{"LIBPATH", "/opt/ov"}, {"OV_DICT_PATH", "/opt/ov"}};
  std::string copy = "stale";
  ASSERT_EQ(EditConfigForInstall(file, entries, true, copy), ConfigError::kOk);
  EXPECT_EQ(copy, "") << "a new file has nothing to keep";
  EXPECT_EQ(ReadFile(file), "LIBPATH=/opt/ov\nOV_DICT_PATH=/opt/ov\n");
  // Reinstalling finds its own lines: the text stays as it is, the old one is kept.
  ASSERT_EQ(EditConfigForInstall(file, entries, true, copy), ConfigError::kOk);
  EXPECT_EQ(ReadFile(file), "LIBPATH=/opt/ov\nOV_DICT_PATH=/opt/ov\n");
  EXPECT_EQ(copy, (dir_.File("environment.d") / "orthovigil.000").string());
  EXPECT_EQ(ReadFile(copy), "LIBPATH=/opt/ov\nOV_DICT_PATH=/opt/ov\n");
  ASSERT_EQ(EditConfigForRemoval(file, entries, true, copy), ConfigError::kOk);
  EXPECT_EQ(ReadFile(file), "");
  // Removal without the file: nothing to do, nothing made.
  const std::filesystem::path other = dir_.File("none.d") / "orthovigil.conf";
  // Removal with no file is a success that makes neither the file nor its folder.
  EXPECT_EQ(EditConfigForRemoval(other, entries, true, copy), ConfigError::kOk);
  EXPECT_FALSE(std::filesystem::exists(other.parent_path()));
}

}  // namespace
}  // namespace installer
