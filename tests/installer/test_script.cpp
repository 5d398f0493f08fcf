// SPDX-License-Identifier: GPL-3.0-or-later
// Install script: this product's compiled-in records, loading edge cases from small script
// texts, resource errors and validation, macro expansion, the script text parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/core/product_script.h"
#include "installer/core/script.h"

namespace installer {
namespace {

// A minimal valid script; tests append or replace lines. A later line for the same record
// number replaces the earlier one (see Script()).
const char* const kBase = R"(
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
20  entry   directory 100 0 0 100 21
21  list    22
22  entry   file 23 1 0 100 0
23  string  "a.txt"
)";

// Builds records from kBase plus extra lines; a line of extra whose record number is in kBase
// replaces that base line.
RecordTable Script(const std::string& extra = "") {
  // Builds the combined text line by line, then parses it. A failure prints the line number and
  // the whole text.
  std::vector<std::string> lines;
  auto split = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Using <= makes text that ends in a newline yield a final empty string, and makes empty text
    // yield one empty string. Empty extra lines are skipped below.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  };
  // The record number is the text before the first space, so extra lines must start with the
  // number and no leading blank.
  auto id_of = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  for (const std::string& line : split(kBase)) lines.push_back(line);
  for (const std::string& line : split(extra)) {
    if (line.empty()) continue;
    bool replaced = false;
    // Every gathered line is checked, including earlier extras, so the last line given for a
    // number wins.
    for (std::string& base : lines) {
      if (!base.empty() && id_of(base) == id_of(line)) {
        base = line;
        replaced = true;
      }
    }
    if (!replaced) lines.push_back(line);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  RecordTable table;
  int error_line = 0;
  EXPECT_EQ(ParseScriptText(text, table, error_line), ScriptTextError::kOk)
      << "line " << error_line << " of\n" << text;
  return table;
}

std::vector<std::string> EntryNames(const DiskRecord& disk) {
  std::vector<std::string> names;
  // Entries without a name appear as "?".
  for (const ScriptEntry* entry : disk.entries) names.push_back(entry->name.value_or("?"));
  return names;
}

TEST(ProductScript, LoadsWithItsDiskTreeAndObjects) {
  InstallScript script;
  ASSERT_EQ(InstallScript::Load(ProductScriptRecords(), script), ScriptError::kOk);
  EXPECT_EQ(script.ApplicationName(), "Orthovigil");
  EXPECT_EQ(script.TitleText(), "Orthovigil v1.2.2 Installation");
  EXPECT_EQ(script.UserInfoFile(), "LICENSE");
  EXPECT_FALSE(script.ExitModule().has_value());
  EXPECT_TRUE(script.ConfigEntries().empty());
  EXPECT_TRUE(script.Classes().empty());
  EXPECT_EQ(script.Macro(), "$ORTHOVIG$");
  EXPECT_EQ(script.DefaultDirectoryName(), "ORTHOVIG");

  // The single disk lists every entry placed on disk 1, in tree order.
  ASSERT_EQ(script.Disks().size(), 1u);
  const DiskRecord& disk = script.Disks()[0];
  EXPECT_EQ(disk.number, 1);
  EXPECT_EQ(disk.name, "Orthovigil v1.2.2");
  EXPECT_EQ(disk.marker, "LABEL");
  const std::vector<std::string> expected = {
      "README", "vigadd", "rx_samp.rexx", "LICENSE", "vigdict", "vigdict.png",
      "vigdict-help.html", "orthovig", "orthovig-help.html", "orthovig.html", "orthovig.png",
      "DCT.ZIP", "libvighelp.so", "libvigbbhlp.so", "vigfldr.png", "commonness.txt", "vigcrash", "vulgar.wav",
      "wrong.wav", "libwords.so", "librxvig.so", "libvighook.so"};
  EXPECT_EQ(EntryNames(disk), expected);

  // The archive yields the dictionary, which is in the tree but on no disk.
  const ScriptEntry* archive = disk.entries[11];
  // Index 11 of that list is DCT.ZIP. Its child sits on disk 0, so it is in the tree but on no
  // disk list.
  EXPECT_EQ(archive->type, ENTRY_ARCHIVE);
  ASSERT_EQ(archive->children.size(), 1u);
  EXPECT_EQ(archive->children[0].name, "orthovig.dct");
  EXPECT_EQ(archive->children[0].disk, 0);
  EXPECT_FALSE(archive->children[0].description.has_value());

  ASSERT_EQ(script.Objects().size(), 1u);
  const ObjectRecord& folder = script.Objects()[0];
  EXPECT_EQ(folder.object_id, "<ORTHOVIGIL_FOLDER>");
  EXPECT_EQ(folder.location, "<WP_DESKTOP>");
  ASSERT_EQ(folder.children.size(), 3u);
  EXPECT_EQ(folder.children[1].title, "Orthovigil v1.2.2");
  EXPECT_EQ(folder.children[1].location, "<ORTHOVIGIL_FOLDER>");
  // Expand replaces each occurrence of the macro in the setup string with the given directory.
  EXPECT_EQ(script.Expand(*folder.children[1].setup, "/home/ann/apps/ORTHOVIG"),
            "EXENAME=/home/ann/apps/ORTHOVIG/orthovig;OBJECTID=<ORTHOVIGIL_EXE>;"
            "STARTUPDIR=/home/ann/apps/ORTHOVIG;ICONFILE=/home/ann/apps/ORTHOVIG/orthovig.png;");
}

TEST(ScriptLoad, EntriesGoToTheFirstDiskOfTheirNumberOnly) {
  // Entry 30 is on disk 0, entry 31 on disk 7 (no such disk): both in the tree, on no disk.
  // Disks 50 and 53 both carry number 1: every disk-1 entry goes to the first.
  InstallScript script;
  ASSERT_EQ(InstallScript::Load(Script(R"(
1   list    50 53
53  disk    1 51 52
21  list    22 30 31 32
30  entry   file 33 0 0 100 0
31  entry   file 34 7 0 100 0
32  entry   archive 35 1 0 100 36
36  list    37
37  entry   file 38 0 0 100 0
33  string  "zero.txt"
34  string  "nodisk.txt"
35  string  "pack.zip"
38  string  "packed.txt"
)"), script), ScriptError::kOk);
  ASSERT_EQ(script.Disks().size(), 2u);
  // Disks follow record 1's order, and only the first disk numbered 1 receives entries. pack.zip
  // is listed, but its disk-0 child packed.txt is not.
  EXPECT_EQ(EntryNames(script.Disks()[0]), (std::vector<std::string>{"a.txt", "pack.zip"}));
  EXPECT_TRUE(script.Disks()[1].entries.empty());
  ASSERT_NE(script.Root(), nullptr);
  // Root children keep list order 22, 30, 31, 32, so indices 1 and 2 are the two files on no disk.
  ASSERT_EQ(script.Root()->children.size(), 4u);
  EXPECT_EQ(script.Root()->children[1].name, "zero.txt");
  EXPECT_EQ(script.Root()->children[2].name, "nodisk.txt");
}

TEST(ScriptLoad, ExitModuleAndAbsentStrings) {
  InstallScript script;
  ASSERT_EQ(InstallScript::Load(Script(), script), ScriptError::kOk);
  EXPECT_FALSE(script.ExitModule().has_value()) << "empty record 11 gives no exit module";

  // Object 60 has no setup string and no location (record number 0): absent, not empty.
  ASSERT_EQ(InstallScript::Load(Script(R"(
11  string  "exit.so"
4   list    60
60  object  61 62 63 0 0 0
61  string  "Title"
62  string  "WPProgram"
63  string  "<ID>"
)"), script), ScriptError::kOk);
  // A non-empty record 11 gives the exit module name.
  EXPECT_EQ(script.ExitModule(), "exit.so");
  ASSERT_EQ(script.Objects().size(), 1u);
  EXPECT_EQ(script.Objects()[0].title, "Title");
  EXPECT_FALSE(script.Objects()[0].setup.has_value());
  EXPECT_FALSE(script.Objects()[0].location.has_value());
  // value_or("") is how a caller reads an absent setup as empty.
  EXPECT_EQ(script.Objects()[0].setup.value_or(""), "");
  // kBase's root entry has description record 0, so its description is absent.
  EXPECT_FALSE(script.Root()->description.has_value());
}

TEST(ScriptLoad, PairTablesKeepScriptOrder) {
  InstallScript script;
  ASSERT_EQ(InstallScript::Load(Script(R"(
2   pairs   70 71 72 73
3   pairs   74 0
70  string  "LIBPATH"
71  string  "$APP$"
72  string  "HELP"
73  string  "$APP$/help"
74  string  "Class"
)"), script), ScriptError::kOk);
  // Pairs come out in script order, with values still unexpanded.
  ASSERT_EQ(script.ConfigEntries().size(), 2u);
  EXPECT_EQ(script.ConfigEntries()[0].first, "LIBPATH");
  EXPECT_EQ(script.ConfigEntries()[1].second, "$APP$/help");
  ASSERT_EQ(script.Classes().size(), 1u);
  // A value record number of 0 gives an empty string, not an error.
  EXPECT_EQ(script.Classes()[0].second, "");
}

// Any structural fault gives kResourceError and exit code 3. That covers a reference to a missing
// record, a record of the wrong shape, a count past the record's end, a negative count, or a list
// that holds its own parent.
TEST(ScriptLoad, MissingOrMalformedRecordIsAResourceError) {
  struct Case {
    const char* what;
    const char* extra;
    RecordId drop;  // a record taken out of the table; 0 = none
  } cases[] = {
      {"application name record missing", "", kApplicationNameRecord},
      {"exit module record missing", "", kExitModuleRecord},
      {"description refers to a missing record", "22 entry file 23 1 99 100 0", 0},
      {"children list missing", "21 numbers 1 99", 0},
      {"disk name missing", "50 disk 1 98 52", 0},
      {"object list refers to a missing object", "4 list 97", 0},
      {"entry record too short", "22 numbers 265 23 1", 0},
      {"list count beyond its record", "21 numbers 3 22", 0},
      {"negative list count", "21 numbers -1", 0},
      {"a list that contains its own entry", "21 list 20", 0},
      {"root record missing", "10 numbers 96", 0},
  };
  // Each case rebuilds the table and leaves out at most one record. Cases with drop 0 use only
  // their replacement line.
  for (const Case& c : cases) {
    RecordTable full = Script(c.extra);
    RecordTable records;
    for (const auto& [id, bytes] : full.All()) {
      if (id != c.drop) {
        ASSERT_TRUE(records.Add(id, bytes));
      }
    }
    InstallScript script;
    ScriptError error = InstallScript::Load(records, script);
    EXPECT_EQ(error, ScriptError::kResourceError) << c.what;
    EXPECT_EQ(ExitCode(error), 3) << c.what;
  }
  EXPECT_STREQ(ToText(ScriptError::kResourceError), "resource error");
}

// Checks run in the order name, user info file (record 7), title (record 6). That is why blanking
// 6 and 7 reports the user info file first.
TEST(ScriptLoad, ValidationReportsTheFirstMissingText) {
  struct Case {
    const char* extra;
    ScriptError error;
    const char* text;
  } cases[] = {
      {"5 string \"\"\n6 string \"\"\n7 string \"\"", ScriptError::kNoApplicationName,
       "The application name is not defined"},
      {"6 string \"\"\n7 string \"\"", ScriptError::kNoUserInfoFile,
       "The user information file is not defined"},
      {"6 string \"\"", ScriptError::kNoTitleText,
       "The titlebar text of this programm is not defined"},
  };
  for (const Case& c : cases) {
    InstallScript script;
    ScriptError error = InstallScript::Load(Script(c.extra), script);
    EXPECT_EQ(error, c.error) << c.extra;
    EXPECT_STREQ(ToText(error), c.text);
    EXPECT_EQ(ExitCode(error), 0) << "validation failures end normally";
  }
}

TEST(ScriptMacro, Expansion) {
  struct Case {
    const char* text;
    const char* macro;
    const char* directory;
    const char* expanded;
  } cases[] = {
      {"$APP$", "$APP$", "/opt/APP", "/opt/APP"},
      {"EXENAME=$APP$/app;STARTUPDIR=$APP$;", "$APP$", "/opt/APP",
       "EXENAME=/opt/APP/app;STARTUPDIR=/opt/APP;"},
      {"$APP$", "$APP$", "/home/ann/apps/sub dir/APP", "/home/ann/apps/sub dir/APP"},
      {"$APP$$APP$", "$APP$", "/d", "/d/d"},
      {"$app$/x", "$APP$", "/d", "$app$/x"},        // case-sensitive
      {"no macro", "$APP$", "/d", "no macro"},
      {"$APP$/x", "", "/d", "$APP$/x"},             // empty macro
      {"$APP$/x", "$APP$", "", "$APP$/x"},          // empty directory
      {"", "$APP$", "/d", ""},
      {"$APP$", "$APP$", "$APP$", "$APP$"},         // the directory is not expanded again
  };
  // Substitution is a single pass and case-sensitive: "$APP$$APP$" gives "/d/d", and a directory
  // containing the macro is not expanded again. An empty macro or an empty directory leaves the
  // text unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.text, c.macro, c.directory), c.expanded)
        << c.text << " with " << c.macro << " -> " << c.directory;
  }
}

TEST(ScriptMacro, DefaultDirectoryName) {
  // Any number of leading and trailing dollar signs are stripped while inner ones stay, so "$$"
  // leaves an empty name.
  EXPECT_EQ(DefaultDirectoryName("$ORTHOVIG$"), "ORTHOVIG");
  EXPECT_EQ(DefaultDirectoryName("$$ORTHOVIG$$"), "ORTHOVIG");
  EXPECT_EQ(DefaultDirectoryName("OR$THO"), "OR$THO");
  EXPECT_EQ(DefaultDirectoryName("$$"), "");

  InstallScript script;
  ASSERT_EQ(InstallScript::Load(Script("100 string \"$$APP$$\""), script), ScriptError::kOk);
  EXPECT_EQ(script.DefaultDirectoryName(), "APP");
  // The script's Expand uses its own macro record 100, here "$$APP$$".
  EXPECT_EQ(script.Expand("$$APP$$/a.txt", "/opt/APP"), "/opt/APP/a.txt");
}

TEST(ScriptText, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    ScriptTextError error;
    int line;
  } cases[] = {
      {"1 list 2\n1 list 3\n", ScriptTextError::kDuplicate, 2},
      {"\n0 string \"x\"\n", ScriptTextError::kBadRecordNumber, 2},
      {"65536 string \"x\"\n", ScriptTextError::kBadRecordNumber, 1},
      {"5 string \"open\n", ScriptTextError::kSyntax, 1},
      {"5 string \"bad \\q escape\"\n", ScriptTextError::kSyntax, 1},
      {"5 text \"x\"\n", ScriptTextError::kSyntax, 1},
      {"5 numbers 70000\n", ScriptTextError::kBadNumber, 1},
      {"5 numbers 1x\n", ScriptTextError::kBadNumber, 1},
      {"# ok\n5 entry file 1 2 3 4\n", ScriptTextError::kWrongCount, 2},
      {"5 entry folder 1 2 3 4 5\n", ScriptTextError::kSyntax, 1},
      {"5 disk 1 2\n", ScriptTextError::kWrongCount, 1},
      {"5 pairs 1 2 3\n", ScriptTextError::kWrongCount, 1},
  };
  // line starts at -1 so each case proves the parser wrote it. Blank and comment lines count, and
  // a duplicate is reported at its second line.
  for (const Case& c : cases) {
    RecordTable table;
    int line = -1;
    EXPECT_EQ(ParseScriptText(c.text, table, line), c.error) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
  }
}

// The quoted # stays part of the string while the trailing "# comment" is dropped. Numbers may be
// hexadecimal or negative.
TEST(ScriptText, RecordBytes) {
  RecordTable table;
  int line = 0;
  ASSERT_EQ(ParseScriptText("5 string \"a\\x82\\\"#\" # comment\n"
                            "6 list 0x108 -1\n"
                            "7 pairs 3 4\n"
                            "8 entry archive 1 2 3 4 5\n",
                            table, line),
            ScriptTextError::kOk);
  EXPECT_EQ(*table.Find(5), std::string("a\x82\"#\0", 5));
  EXPECT_EQ(*table.Find(6), std::string("\x02\x00\x08\x01\xff\xff", 6));
  EXPECT_EQ(*table.Find(7), std::string("\x01\x00\x03\x00\x04\x00", 6));
  // Only the first two bytes of the entry record are compared.
  EXPECT_EQ(table.Find(8)->substr(0, 2), std::string("\x15\x01", 2));
  // Record number 0 is never stored.
  EXPECT_EQ(table.Find(0), nullptr);
}

}  // namespace
}  // namespace installer
