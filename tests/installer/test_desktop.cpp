// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop objects as freedesktop files: this product's folder and programs, Exec quoting,
// the order of creation and removal, folders that hold files of others, the environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "installer/core/desktop.h"
#include "installer/core/product_script.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Loads the product script and points the four desktop folders into a temporary tree, so nothing
// touches the real desktop.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InstallScript::Load(ProductScriptRecords(), script_), ScriptError::kOk);
    folders_.applications = dir_.Path() / "data" / "applications";
    folders_.directories = dir_.Path() / "data" / "desktop-directories";
    folders_.menus = dir_.Path() / "config" / "menus" / "applications-merged";
    folders_.desktop = dir_.Path() / "Desktop";
  }
  TempDir dir_;
  DesktopFolders folders_;
  InstallScript script_;
};

// ObjectFileName drops the angle brackets and turns blanks, slashes and dots into '_'.
// ParseSetupString splits at ';' into KEY=value pairs with upper-cased keys, skipping a part
// without '=' and one with an empty key.
TEST(DesktopNames, ObjectIdsMapToFileNames) {
  EXPECT_EQ(ObjectFileName("<ORTHOVIGIL_EXE>"), "ORTHOVIGIL_EXE");
  EXPECT_EQ(ObjectFileName("<A B/../c>"), "A_B____c");
  EXPECT_EQ(ObjectFileName("plain-id"), "plain-id");
  EXPECT_EQ(ObjectFileName(""), "");
  auto keys = ParseSetupString("EXENAME=/a/b;objectid=<X>;BROKEN;=v;PARAMETERS=a b;");
  EXPECT_EQ(keys["EXENAME"], "/a/b");
  EXPECT_EQ(keys["OBJECTID"], "<X>");
  EXPECT_EQ(keys["PARAMETERS"], "a b");
  EXPECT_EQ(keys.size(), 3u);
}

// Writes a .directory and a .menu for the folder object and a launcher per program. Each launcher
// goes to applications and again to the desktop folder named by the folder's title, and the
// folders made are recorded.
TEST_F(Desktop, ProductObjectsBecomeAFolderAndLaunchers) {
  const std::string install = (dir_.Path() / "My Apps" / "ORTHOVIG").string();
  LauncherDesktop desktop(folders_);
  ASSERT_TRUE(CreateDesktopObjects(script_, install, desktop).Empty());

  // The folder on the desktop has the folder object's title as its name.
  const fs::path folder = folders_.desktop / "Orthovigil";
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(folders_.desktop / "ORTHOVIGIL_FOLDER"));
  EXPECT_TRUE(fs::exists(folders_.directories / "ORTHOVIGIL_FOLDER.directory"));
  const std::string menu = ReadFile(folders_.menus / "ORTHOVIGIL_FOLDER.menu");
  EXPECT_NE(menu.find("<Category>X-ORTHOVIGIL_FOLDER</Category>"), std::string::npos) << menu;

  const std::string launcher = ReadFile(folders_.applications / "ORTHOVIGIL_EXE.desktop");
  EXPECT_NE(launcher.find("Name=Orthovigil v1.2.2\n"), std::string::npos) << launcher;
  // The blank in the path is quoted; the Exec value escapes the quoting backslashes none.
  EXPECT_NE(launcher.find("Exec=\"" + install + "/orthovig\"\n"), std::string::npos) << launcher;
  EXPECT_NE(launcher.find("Path=" + install + "\n"), std::string::npos);
  EXPECT_NE(launcher.find("Icon=" + install + "/orthovig.png\n"), std::string::npos);
  EXPECT_NE(launcher.find("Version=1.0\n"), std::string::npos);
  EXPECT_NE(launcher.find("Categories=Utility;X-ORTHOVIGIL_FOLDER;\n"), std::string::npos);
  EXPECT_EQ(ReadFile(folder / "ORTHOVIGIL_EXE.desktop"), launcher);
  // The desktop copy is made executable for its owner.
  EXPECT_EQ(fs::status(folder / "ORTHOVIGIL_EXE.desktop").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);

  const std::string docs = ReadFile(folders_.applications / "ORTHOVIGIL_INF.desktop");
  // The documentation object becomes an xdg-open command.
  EXPECT_NE(docs.find("Exec=xdg-open orthovig.html\n"), std::string::npos) << docs;
  EXPECT_TRUE(fs::exists(folder / "VIGDICT_EXE.desktop"));

  // Every file the validator of the desktop accepts, hints aside.
  for (const fs::path& file :
       {folders_.applications / "ORTHOVIGIL_EXE.desktop", folders_.applications / "ORTHOVIGIL_INF.desktop",
        folders_.applications / "VIGDICT_EXE.desktop",
        folders_.directories / "ORTHOVIGIL_FOLDER.directory", folder / ".directory"}) {
    // The validator runs through the shell with its output sent to a file. A zero exit and no
    // "error" in the output are both required, so hints are allowed.
    const std::string command = "desktop-file-validate '" + file.string() + "' > '" +
                                (dir_.Path() / "validate.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << file << "\n" << ReadFile(dir_.Path() / "validate.txt");
    EXPECT_EQ(ReadFile(dir_.Path() / "validate.txt").find("error"), std::string::npos)
        << file << "\n" << ReadFile(dir_.Path() / "validate.txt");
  }
  // The folders made are reported, parents first, for the removal to take away again.
  const std::vector<std::string>& made = desktop.CreatedFolders();
  // The folders made are listed parents first, so the first is the data folder of the temporary
  // tree; the desktop folder is among them.
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.front(), (dir_.Path() / "data").string());
  EXPECT_NE(std::find(made.begin(), made.end(), folder.string()), made.end());
}

// PARAMETERS is split at blanks; an argument with a blank, $, quote or backslash is quoted with $
// and the quote escaped, and every % becomes %%. Then each backslash is doubled for the string
// value, so the single backslash in x\y ends up as four.
TEST_F(Desktop, ExecArgumentsAreQuotedAndPercentDoubled) {
  LauncherDesktop desktop(folders_);
  ASSERT_TRUE(desktop.CreateObject(
      "WPProgram", "Odd", "OBJECTID=<ODD>;EXENAME=/opt/a$b/run \"x\";PARAMETERS=50% x\\y;",
      "<WP_DESKTOP>"));
  const std::string text = ReadFile(folders_.applications / "ODD.desktop");
  // Quoted argument: \$ and \" inside; then every backslash doubled for the string value.
  EXPECT_NE(text.find("Exec=\"/opt/a\\\\$b/run \\\\\"x\\\\\"\" 50%% \"x\\\\\\\\y\"\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(fs::exists(folders_.desktop / "ODD.desktop"));
}

// An unknown class or location makes CreateObject return false, and no launcher file is left.
TEST_F(Desktop, UnknownClassOrLocationFails) {
  LauncherDesktop desktop(folders_);
  EXPECT_FALSE(desktop.CreateObject("WPShadow", "S", "OBJECTID=<S>;", "<WP_DESKTOP>"));
  EXPECT_FALSE(desktop.CreateObject("WPProgram", "P", "OBJECTID=<P>;", "<NO_FOLDER>"));
  EXPECT_FALSE(fs::exists(folders_.applications / "P.desktop"));
}

// Removal deletes each program file and the folder's .directory and .menu. The desktop folder
// stays while it holds a file the installer did not make, and no error is reported for it.
TEST_F(Desktop, RemovalDeletesChildrenThenFolderAndKeepsFilesOfOthers) {
  const std::string install = (dir_.Path() / "ORTHOVIG").string();
  LauncherDesktop desktop(folders_);
  ASSERT_TRUE(CreateDesktopObjects(script_, install, desktop).Empty());
  const fs::path folder = folders_.desktop / "Orthovigil";
  ASSERT_TRUE(WriteFile(folder / "my notes.txt", "mine"));

  // The user's file keeps the folder, as the user's own: no error for it.
  std::vector<std::string> errors;
  RemoveDesktopObjects(script_, desktop, [&](const Text& t) { errors.push_back(t.Str()); });
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(ReadFile(folder / "my notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(folder / ".directory"));
  for (const char* name : {"ORTHOVIGIL_EXE", "ORTHOVIGIL_INF", "VIGDICT_EXE"}) {
    EXPECT_FALSE(fs::exists(folders_.applications / (std::string(name) + ".desktop"))) << name;
    EXPECT_FALSE(fs::exists(folder / (std::string(name) + ".desktop"))) << name;
  }
  EXPECT_FALSE(fs::exists(folders_.menus / "ORTHOVIGIL_FOLDER.menu"));

  // Without the foreign file a second installation is removed without a word.
  fs::remove(folder / "my notes.txt");
  // The same LauncherDesktop creates and removes again. Without the foreign file the folder itself
  // goes, and applications and directories end up empty.
  ASSERT_TRUE(CreateDesktopObjects(script_, install, desktop).Empty());
  errors.clear();
  RemoveDesktopObjects(script_, desktop, [&](const Text& t) { errors.push_back(t.Str()); });
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(folders_.applications));
  EXPECT_TRUE(fs::is_empty(folders_.directories));
}

// Applications come from XDG_DATA_HOME and menus from XDG_CONFIG_HOME. The desktop comes from
// XDG_DESKTOP_DIR when set, else from that line of user-dirs.dirs with $HOME expanded, else
// HOME/Desktop.
TEST_F(Desktop, FoldersComeFromTheEnvironment) {
  const fs::path config = dir_.Path() / "cfg";
  fs::create_directories(config);
  ASSERT_TRUE(WriteFile(config / "user-dirs.dirs",
                        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir_.Path() / "dat").c_str(), 1);
  ::setenv("HOME", dir_.Path().c_str(), 1);
  ::unsetenv("XDG_DESKTOP_DIR");
  DesktopFolders folders = DesktopFolders::FromEnvironment();
  EXPECT_EQ(folders.applications, dir_.Path() / "dat" / "applications");
  EXPECT_EQ(folders.menus, config / "menus" / "applications-merged");
  EXPECT_EQ(folders.desktop, dir_.Path() / "Schreibtisch");
  ::setenv("XDG_DESKTOP_DIR", (dir_.Path() / "D").c_str(), 1);
  EXPECT_EQ(DesktopFolders::FromEnvironment().desktop, dir_.Path() / "D");
  ::unsetenv("XDG_DESKTOP_DIR");
  // An empty user-dirs.dirs has no desktop line, so the HOME/Desktop default applies.
  ASSERT_TRUE(WriteFile(config / "user-dirs.dirs", ""));
  EXPECT_EQ(DesktopFolders::FromEnvironment().desktop, dir_.Path() / "Desktop");
}

}  // namespace
}  // namespace installer
