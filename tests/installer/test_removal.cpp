// SPDX-License-Identifier: GPL-3.0-or-later
// Removal: the order of deletions, leaving files that are not the script's, links, desktop
// objects (children first, failures reported), the profile section and the final message.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "installer/core/platform_profile.h"
#include "installer/core/product_script.h"
#include "installer/core/removal.h"
#include "testing/tempdir.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Root $APP$ holding a.txt, zero.txt (on no disk), pack.zip (yields c.dat) and the folder
// $APP$/sub holding b.txt; two object trees and two classes.
const char* const kScript = R"(
1   list    50
2   pairs
3   pairs   80 81 82 83
4   list    60 66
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
21  list    22 23 24 26
22  entry   file 30 1 0 100 0
23  entry   file 31 0 0 100 0
24  entry   archive 32 1 0 100 25
25  list    27
27  entry   file 33 0 0 100 0
26  entry   directory 0 0 0 101 28
28  list    29
29  entry   file 34 1 0 101 0
30  string  "a.txt"
31  string  "zero.txt"
32  string  "pack.zip"
33  string  "c.dat"
34  string  "b.txt"
60  object  61 62 63 0 64 65
61  string  "Folder"
62  string  "WPFolder"
63  string  "<FOLDER>"
64  string  "<WP_DESKTOP>"
65  list    70 73
70  object  71 72 74 0 63 0
71  string  "Program"
72  string  "WPProgram"
74  string  "<PROGRAM>"
73  object  75 72 76 0 63 0
75  string  "Browser"
76  string  "<BROWSER>"
66  object  77 72 78 0 64 0
77  string  "Lone"
78  string  "<LONE>"
80  string  "ClassA"
81  string  "$APP$/liba.so"
82  string  "ClassB"
83  string  "$APP$/libb.so"
)";

// Parses the text into records, then loads them. A parse failure names the offending line, and the
// script is still returned, so later expectations show the damage.
InstallScript LoadText(const std::string& text) {
  RecordTable records;
  int line = 0;
  EXPECT_EQ(ParseScriptText(text, records, line), ScriptTextError::kOk) << "line " << line;
  InstallScript script;
  EXPECT_EQ(InstallScript::Load(records, script), ScriptError::kOk);
  return script;
}

// Records every call; fails the object ids and classes it is told to.
class RecordingDesktop : public DesktopObjects {
 public:
  // Each call is recorded before the failure check, so a failed destroy still appears in calls.
  bool DestroyObject(const std::string& object_id) override {
    calls.push_back("destroy " + object_id);
    return !failing.contains(object_id);
  }
  bool DeregisterClass(const std::string& class_name) override {
    calls.push_back("deregister " + class_name);
    return !failing.contains(class_name);
  }
  std::vector<std::string> calls;
  std::set<std::string> failing;
};

// Holds one map of keys per application section, in memory only.
class MemoryProfile : public UserProfile {
 public:
  // operator[] inserts an empty section and key when they are absent. An unknown application
  // therefore yields "" and leaves an empty entry behind.
  std::string QueryInstallationDirectory(const std::string& app) override {
    return entries[app][kInstallationDirectoryKey];
  }
  bool WriteInstallationDirectory(const std::string& app, const std::string& dir) override {
    entries[app][kInstallationDirectoryKey] = dir;
    return true;
  }
  // Erasing an absent section does nothing and still reports true.
  bool DeleteSection(const std::string& app) override {
    entries.erase(app);
    return true;
  }
  std::map<std::string, std::map<std::string, std::string>> entries;
};

class Removal : public ::testing::Test {
 protected:
  // Each file is written with its own relative name as content, so leftovers can be told apart.
  // The layout mirrors the script: a.txt, zero.txt and c.dat in the root, and b.txt in sub.
  void SetUp() override {
    script_ = LoadText(kScript);
    install_ = dir_.Path() / "APP";
    fs::create_directories(install_ / "sub");
    for (const char* name : {"a.txt", "zero.txt", "c.dat", "sub/b.txt"}) {
      ASSERT_TRUE(WriteFile(install_ / name, name));
    }
  }
  // Runs removal on the fixture's install folder and collects every reported message. When error
  // is given, it receives the result code.
  std::vector<std::string> Reported(RemovalError* error = nullptr) {
    std::vector<std::string> messages;
    RemovalError result = RemoveProductFiles(
        script_, install_.string(), [&](const Text& text) { messages.push_back(text.Str()); });
    if (error != nullptr) *error = result;
    return messages;
  }
  TempDir dir_;
  fs::path install_;
  InstallScript script_;
};

TEST_F(Removal, OrderIsChildrenBeforeTheirDirectory) {
  std::vector<std::string> got;
  // RemovalOrder only computes paths, so "/opt/APP" need not exist.
  for (const RemovalStep& step : RemovalOrder(script_, "/opt/APP")) {
    got.push_back((step.kind == RemovalStep::kFile ? "file " : "dir ") + step.path);
  }
  // Files come in script order and each folder's children before it: sub/b.txt, then sub, then the
  // root last.
  const std::vector<std::string> expected = {
      "file /opt/APP/a.txt", "file /opt/APP/zero.txt", "file /opt/APP/c.dat",
      "file /opt/APP/sub/b.txt", "dir /opt/APP/sub", "dir /opt/APP"};
  EXPECT_EQ(got, expected) << "the archive stands for what it yielded; zero.txt is on no disk";
}

TEST_F(Removal, DeletesTheScriptsFilesAndFolders) {
  // Starting from a value other than kOk proves that Reported writes the result.
  RemovalError error = RemovalError::kDirectoryNotAbsolute;
  EXPECT_TRUE(Reported(&error).empty());
  EXPECT_EQ(error, RemovalError::kOk);
  EXPECT_FALSE(fs::exists(install_)) << "every file was the script's, so the folders go too";
}

TEST_F(Removal, LeavesOthersFilesAndTheirFolders) {
  // notes.txt is unknown to the script and pack.zip is only the archive's own name, so both must
  // survive. They keep the root folder from being removed.
  ASSERT_TRUE(WriteFile(install_ / "notes.txt", "mine"));
  ASSERT_TRUE(WriteFile(install_ / "pack.zip", "an archive left over"));
  EXPECT_TRUE(Reported().empty()) << "foreign files are left without a message";
  EXPECT_EQ(ReadFile(install_ / "notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(install_ / "pack.zip")) << "the archive is not the script's to delete";
  EXPECT_FALSE(fs::exists(install_ / "a.txt"));
  EXPECT_FALSE(fs::exists(install_ / "sub")) << "an emptied folder goes";
}

TEST_F(Removal, ScriptPathsThatAreNotPlainFiles) {
  // a.txt missing, zero.txt a folder with a file of someone else, c.dat a link to a file
  // outside: nothing reported, the folder and the link's target stay, the link goes.
  fs::remove(install_ / "a.txt");
  fs::remove(install_ / "zero.txt");
  fs::create_directories(install_ / "zero.txt");
  ASSERT_TRUE(WriteFile(install_ / "zero.txt" / "inside", "x"));
  fs::remove(install_ / "c.dat");
  ASSERT_TRUE(WriteFile(dir_.File("outside"), "keep"));
  // The link points outside the install folder. Removal must delete the link itself and leave its
  // target.
  fs::create_symlink(dir_.File("outside"), install_ / "c.dat");
  EXPECT_TRUE(Reported().empty());
  EXPECT_TRUE(fs::exists(install_ / "zero.txt" / "inside"));
  // symlink_status looks at the link itself, where exists() would follow it to the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(install_ / "c.dat")));
  EXPECT_EQ(ReadFile(dir_.File("outside")), "keep");
}

TEST_F(Removal, RelativeOrEmptyDirectoryDeletesNothing) {
  // Empty and relative paths are refused before anything is deleted; a.txt still existing
  // afterwards proves it.
  for (const char* directory : {"", "APP", "./APP"}) {
    std::vector<std::string> messages;
    RemovalError error = RemoveProductFiles(script_, directory,
                                            [&](const Text& t) { messages.push_back(t.Str()); });
    EXPECT_EQ(error, RemovalError::kDirectoryNotAbsolute) << directory;
  }
  EXPECT_TRUE(fs::exists(install_ / "a.txt"));
}

TEST_F(Removal, ObjectsChildrenFirstAndFailuresReported) {
  RecordingDesktop desktop;
  // The failed destroy of <PROGRAM> does not stop later objects. The failed ClassA ends
  // deregistration, so ClassB is never tried.
  desktop.failing = {"<PROGRAM>", "ClassA"};
  std::vector<std::string> messages;
  RemoveDesktopObjects(script_, desktop, [&](const Text& t) { messages.push_back(t.Str()); });
  // Objects go children first: the folder's two programs, then the folder, then the standalone
  // object.
  const std::vector<std::string> calls = {"destroy <PROGRAM>", "destroy <BROWSER>",
                                          "destroy <FOLDER>", "destroy <LONE>",
                                          "deregister ClassA"};
  EXPECT_EQ(desktop.calls, calls) << "the first failed class stops deregistering";
  // A failed object is named by its title "Program", not by its id.
  const std::vector<std::string> expected = {"Can not remove SOM Object Program",
                                             "Can not deregister SOM Class ClassA"};
  EXPECT_EQ(messages, expected);
}

TEST_F(Removal, RunRemovalHonoursTheChoices) {
  struct Case {
    RemoveChoices choices;
    bool files_gone;
    bool objects_touched;
    bool section_gone;
    unsigned flags;
  } cases[] = {
      {{true, true, true, true}, true, true, true, 0x0F},
      {{true, true, false, true}, true, true, false, 0x0B},
      {{false, false, true, false}, false, false, true, 0x04},
  };
  for (const Case& c : cases) {
    // Earlier cases deleted the files, so SetUp() recreates them and reloads the script in the
    // same temp folder. create_directories accepts folders that already exist.
    SetUp();
    RecordingDesktop desktop;
    MemoryProfile profile;
    // Writing an entry first lets section_gone show whether the section was deleted.
    ASSERT_TRUE(profile.WriteInstallationDirectory("App", install_.string()));
    std::vector<std::string> messages;
    // kScript's record 2 is an empty pairs list, so there are no environment entries to change.
    RemovalServices services{&desktop, &profile, dir_.File("environment"),
                             [&](const Text& t) { messages.push_back(t.Str()); }};
    Text message = RunRemoval(script_, c.choices, install_.string(), services);
    EXPECT_EQ(message, "App is now removed.") << "no environment entries: no copy sentence";
    EXPECT_TRUE(messages.empty());
    // Per the cases, the third choice alone gives 0x04, and clearing it from all four turns 0x0F
    // into 0x0B.
    EXPECT_EQ(c.choices.Flags(), c.flags);
    EXPECT_EQ(!fs::exists(install_ / "a.txt"), c.files_gone);
    // Whether the desktop was called at all shows whether objects were handled.
    EXPECT_EQ(!desktop.calls.empty(), c.objects_touched);
    EXPECT_EQ(profile.QueryInstallationDirectory("App").empty(), c.section_gone)
        << "unchecked, the entry stays, so a second removal finds the same directory";
  }
}

TEST(RemovalMessages, ProductScriptAndEnvironmentEntries) {
  InstallScript product;
  ASSERT_EQ(InstallScript::Load(ProductScriptRecords(), product), ScriptError::kOk);
  // With default choices and no environment entries, the message is just the application name
  // followed by "is now removed."
  EXPECT_EQ(RemovalMessage(product, RemoveChoices{}, ""), "Orthovigil is now removed.");

  TempDir dir;
  std::string text = kScript;
  // Replaces the 10-character line "2   pairs\n" with a record 2 holding one PATH entry whose
  // value is the macro.
  text.replace(text.find("2   pairs\n"), 10,
               "2   pairs 90 91\n90 string \"PATH\"\n91 string \"$APP$\"\n");
  InstallScript script = LoadText(text);
  // Expanded with "/opt/APP", that entry matches the "/opt/APP;" part of PATH, which removal takes
  // out.
  ASSERT_TRUE(WriteFile(dir.File("environment"), "SET PATH=/bin;/opt/APP;\n"));
  RemovalServices services{nullptr, nullptr, dir.File("environment"), [](const Text&) {}};
  // With update_config false, the edited text goes into environment.000, the message names that
  // copy, and the environment file is not rewritten.
  RemoveChoices keep_file;
  keep_file.update_config = false;
  keep_file.remove_files = false;
  Text message = RunRemoval(script, keep_file, "/opt/APP", services);
  std::string copy = dir.File("environment.000").string();
  EXPECT_EQ(message, "App is now removed. Your config.sys is unchanged. Suggested modifications "
                     "are recorded in " + copy);
  EXPECT_EQ(ReadFile(copy), "SET PATH=/bin;\n");

  // This time the file is updated in place. Because environment.000 already exists, the copy of
  // the previous text takes the next number, .001.
  RemoveChoices update;
  update.remove_files = false;
  message = RunRemoval(script, update, "/opt/APP", services);
  EXPECT_EQ(message, "App is now removed. The config.sys was automatically updated. A copy of "
                     "your previous config.sys is created in " +
                         dir.File("environment.001").string());
  EXPECT_EQ(ReadFile(dir.File("environment")), "SET PATH=/bin;\n");
}

TEST(RemovalProfile, SectionDeletionInTheUserProfile) {
  // The user profile lives in the test's own XDG_CONFIG_HOME.
  PlatformUserProfile profile;
  const std::string app = "RemovalTestApp";
  // A 2001-character value checks that the profile round-trips long directories.
  const std::string longest = "/" + std::string(2000, 'd');  // longer than any fixed buffer
  ASSERT_TRUE(profile.WriteInstallationDirectory(app, longest));
  // A second section shows that DeleteSection removes only the named one.
  ASSERT_TRUE(profile.WriteInstallationDirectory("OtherApp", "/opt/other"));
  EXPECT_EQ(profile.QueryInstallationDirectory(app), longest);
  ASSERT_TRUE(profile.DeleteSection(app));
  EXPECT_EQ(profile.QueryInstallationDirectory(app), "");
  EXPECT_EQ(profile.QueryInstallationDirectory("OtherApp"), "/opt/other");
}

}  // namespace
}  // namespace installer
