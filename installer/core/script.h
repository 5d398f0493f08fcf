// SPDX-License-Identifier: GPL-3.0-or-later
// The install script in memory: loading it from its records with validation, the directory
// macro and its expansion, the default directory name and the per-disk entry lists.
// Record formats are in records.h and in the comments of the structs below.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/core/records.h"

namespace installer {

// Top-level record numbers.
inline constexpr RecordId kDisksRecord = 1;           // list of DiskRecord numbers
inline constexpr RecordId kConfigEntriesRecord = 2;   // pairs: variable name, value
inline constexpr RecordId kClassesRecord = 3;         // pairs: class name, library path
inline constexpr RecordId kObjectsRecord = 4;         // list of ObjectRecord numbers
inline constexpr RecordId kApplicationNameRecord = 5;
inline constexpr RecordId kTitleTextRecord = 6;
inline constexpr RecordId kUserInfoFileRecord = 7;
inline constexpr RecordId kRootEntryRecord = 10;      // one number: the root ScriptEntry
inline constexpr RecordId kExitModuleRecord = 11;     // empty string: no exit module

// ScriptEntry types.
inline constexpr std::uint16_t ENTRY_DIRECTORY = 0x108;
inline constexpr std::uint16_t ENTRY_FILE = 0x109;
inline constexpr std::uint16_t ENTRY_ARCHIVE = 0x115;

// One node of the installation tree (record: type, name, disk, description, directory,
// children — six 16-bit numbers).
struct ScriptEntry {
  std::uint16_t type = 0;                  // ENTRY_DIRECTORY, ENTRY_FILE or ENTRY_ARCHIVE
  std::optional<std::string> name;         // file or archive name; the macro for the root
  std::int16_t disk = 0;                   // DiskRecord number holding it; 0 = on no disk
  std::optional<std::string> description;  // shown while it is copied; absent = none
  std::optional<std::string> directory;    // target directory with the macro
  std::vector<ScriptEntry> children;       // directory: its contents; archive: its yield
};

// One installation disk (record: number, name record, marker file name record).
struct DiskRecord {
  std::int16_t number = 0;                     // matched against ScriptEntry::disk
  std::optional<std::string> name;             // shown in the disk prompt
  std::optional<std::string> marker;           // file that must exist on the disk
  std::vector<const ScriptEntry*> entries;     // its files and archives in tree order;
                                               // point into the owning script's tree
};

// One desktop object (record: title, class, object id, setup, location — string record
// numbers — and the list of child ObjectRecord numbers).
struct ObjectRecord {
  std::optional<std::string> title;
  std::optional<std::string> class_name;
  std::optional<std::string> object_id;  // e.g. "<ORTHOVIGIL_FOLDER>"
  std::optional<std::string> setup;      // with the macro; absent = empty setup string
  std::optional<std::string> location;   // "<WP_DESKTOP>" or the parent's object id
  std::vector<ObjectRecord> children;    // created after this object, destroyed before it
};

// A (name, value) pair of the CONFIG.SYS entry table or the class table. An absent string
// is empty here.
struct StringPair {
  std::string first;   // variable name / class name
  std::string second;  // value / library path, with the macro
};

enum class ScriptError {
  kOk = 0,
  kResourceError,     // a record the script refers to is missing or too short
  kNoApplicationName, // record 5 is empty
  kNoUserInfoFile,    // record 7 is empty
  kNoTitleText,       // record 6 is empty
};
// The text the Error dialog shows for the error.
const char* ToText(ScriptError error);
// The program's exit code after the Error dialog: 3 (abort) for a resource error, else 0.
int ExitCode(ScriptError error);

// Expands the directory macro: every occurrence of macro in text (case-sensitive, from the
// left) is replaced by directory. An empty macro, directory or text leaves text unchanged.
std::string Expand(std::string_view text, std::string_view macro, std::string_view directory);
// The default installation directory name: the macro without its leading and trailing "$".
std::string DefaultDirectoryName(std::string_view macro);

// The loaded script. Move-only: DiskRecord::entries point into the tree it owns.
class InstallScript {
 public:
  InstallScript() = default;
  InstallScript(InstallScript&&) = default;
  InstallScript& operator=(InstallScript&&) = default;
  InstallScript(const InstallScript&) = delete;
  InstallScript& operator=(const InstallScript&) = delete;

  // Loads the script from its records, then validates it.
  // [in] records: the record table; [out] script: the loaded script (only complete on kOk;
  // on a validation error it is loaded but must not be used to open the main window).
  // Returns kOk, kResourceError, or the first failed validation (application name, user
  // information file, title text). Any thread may call.
  [[nodiscard]] static ScriptError Load(const RecordTable& records, InstallScript& script);

  const std::string& ApplicationName() const { return application_name_; }
  const std::string& TitleText() const { return title_text_; }
  const std::string& UserInfoFile() const { return user_info_file_; }
  const std::optional<std::string>& ExitModule() const { return exit_module_; }
  const std::vector<StringPair>& ConfigEntries() const { return config_entries_; }
  const std::vector<StringPair>& Classes() const { return classes_; }
  const std::vector<DiskRecord>& Disks() const { return disks_; }
  const ScriptEntry* Root() const { return root_.get(); }  // null when record 10 holds 0
  const std::vector<ObjectRecord>& Objects() const { return objects_; }

  // The directory macro: the root entry's name ("" without a root or name).
  std::string_view Macro() const;
  // Expand(text, Macro(), directory).
  std::string Expand(std::string_view text, std::string_view directory) const;
  // DefaultDirectoryName(Macro()).
  std::string DefaultDirectoryName() const;

 private:
  friend class ScriptLoader;
  std::string application_name_;            // record 5: profile application, messages
  std::string title_text_;                  // record 6: main window title
  std::string user_info_file_;              // record 7: text shown in the main window
  std::optional<std::string> exit_module_;  // record 11; absent when empty
  std::vector<StringPair> config_entries_;  // record 2, script order
  std::vector<StringPair> classes_;         // record 3, script order
  std::vector<DiskRecord> disks_;           // record 1, script order
  std::unique_ptr<ScriptEntry> root_;       // record 10 and its subtree
  std::vector<ObjectRecord> objects_;       // record 4, script order
};

}  // namespace installer
