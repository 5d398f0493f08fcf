// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the install script from its records, validation, macro expansion.
#include "installer/core/script.h"

namespace installer {

const char* ToText(ScriptError error) {
  switch (error) {
    case ScriptError::kOk: return "no error";
    case ScriptError::kResourceError: return "resource error";
    case ScriptError::kNoApplicationName: return "The application name is not defined";
    case ScriptError::kNoUserInfoFile: return "The user information file is not defined";
    case ScriptError::kNoTitleText: return "The titlebar text of this programm is not defined";
  }
  return "unknown error";
}

int ExitCode(ScriptError error) { return error == ScriptError::kResourceError ? 3 : 0; }

// Replaces every match of macro, scanning left to right, and never rescans text that came from
// directory. For example, "$APP$/bin:$APP$/lib" with macro "$APP$" and directory "/opt/app" gives
// "/opt/app/bin:/opt/app/lib". The empty-macro test is needed because an empty macro would be
// found at offset 0 each time and the loop would never advance.
std::string Expand(std::string_view text, std::string_view macro, std::string_view directory) {
  if (macro.empty() || directory.empty() || text.empty()) return std::string(text);
  std::string out;
  for (;;) {
    std::size_t at = text.find(macro);
    if (at == std::string_view::npos) break;
    out.append(text.substr(0, at));
    out.append(directory);
    // Skips past the match, so text always holds only the part not yet copied.
    text.remove_prefix(at + macro.size());
  }
  out.append(text);
  return out;
}

// Strips every run of '$' at both ends and keeps any '$' in the middle. For example, "$$APP$"
// gives "APP", and a macro made only of '$' gives an empty name.
std::string DefaultDirectoryName(std::string_view macro) {
  while (!macro.empty() && macro.front() == '$') macro.remove_prefix(1);
  while (!macro.empty() && macro.back() == '$') macro.remove_suffix(1);
  return std::string(macro);
}

// A missing root or a root without a name gives an empty macro. Expand then returns its text
// unchanged.
std::string_view InstallScript::Macro() const {
  return root_ && root_->name ? std::string_view(*root_->name) : std::string_view();
}

std::string InstallScript::Expand(std::string_view text, std::string_view directory) const {
  return installer::Expand(text, Macro(), directory);
}

std::string InstallScript::DefaultDirectoryName() const {
  return installer::DefaultDirectoryName(Macro());
}

// Reads records into an InstallScript. Every Read* returns false when a record it needs is
// missing or too short for its format, which ends loading with a resource error.
class ScriptLoader {
 public:
  ScriptLoader(const RecordTable& records, InstallScript& script)
      : records_(records), script_(script) {}

  bool LoadAll();

 private:
  // Deeper trees than this can only come from a list that contains itself.
  static constexpr int kMaxDepth = 64;

  bool ReadString(RecordId id, std::optional<std::string>& out) const;
  bool ReadString(RecordId id, std::string& out) const;
  bool ReadNumbers(RecordId id, std::size_t at_least, std::vector<std::int16_t>& out) const;
  bool ReadList(RecordId id, std::vector<RecordId>& out) const;
  bool ReadPairs(RecordId id, std::vector<StringPair>& out) const;
  bool ReadEntry(RecordId id, int depth, ScriptEntry& entry);
  bool ReadObject(RecordId id, int depth, ObjectRecord& object) const;
  void AssignToDisks(const ScriptEntry& entry);

  const RecordTable& records_;
  InstallScript& script_;
};

// Record 0 means "no string", so out stays absent and this is not an error. A missing record fails
// the load. The text ends at the first zero byte, and a record with no zero byte is taken whole.
bool ScriptLoader::ReadString(RecordId id, std::optional<std::string>& out) const {
  out.reset();
  if (id == 0) return true;
  const std::string* bytes = records_.Find(id);
  if (bytes == nullptr) return false;
  std::size_t end = bytes->find('\0');
  out = bytes->substr(0, end);
  return true;
}

// Variant for plain strings: an absent string becomes empty.
bool ScriptLoader::ReadString(RecordId id, std::string& out) const {
  std::optional<std::string> text;
  if (!ReadString(id, text)) return false;
  out = text.value_or(std::string());
  return true;
}

// Decodes the record as 16-bit little-endian signed numbers; for example, bytes 0x34 0x12 give
// 0x1234. A trailing odd byte is ignored. at_least counts numbers, not bytes.
bool ScriptLoader::ReadNumbers(RecordId id, std::size_t at_least,
                               std::vector<std::int16_t>& out) const {
  out.clear();
  const std::string* bytes = records_.Find(id);
  if (bytes == nullptr || bytes->size() / 2 < at_least) return false;
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    auto lo = static_cast<unsigned char>((*bytes)[i]);
    auto hi = static_cast<unsigned char>((*bytes)[i + 1]);
    out.push_back(static_cast<std::int16_t>(lo | (hi << 8)));
  }
  return true;
}

// The first number is the count, and exactly that many record numbers follow it. For example, {2,
// 7, 9, 4} gives {7, 9}, and the extra 4 is ignored. A negative count, or a count larger than the
// numbers present, fails. Record 0 is an empty list.
bool ScriptLoader::ReadList(RecordId id, std::vector<RecordId>& out) const {
  out.clear();
  if (id == 0) return true;
  std::vector<std::int16_t> numbers;
  if (!ReadNumbers(id, 1, numbers)) return false;
  if (numbers[0] < 0 || static_cast<std::size_t>(numbers[0]) > numbers.size() - 1) return false;
  for (int i = 1; i <= numbers[0]; ++i) out.push_back(static_cast<RecordId>(numbers[i]));
  return true;
}

// Same layout as a list, but each counted item uses two string record numbers. For example, {2, a,
// b, c, d} gives (a, b) and (c, d). Pairs are appended, so out is expected to start empty.
bool ScriptLoader::ReadPairs(RecordId id, std::vector<StringPair>& out) const {
  std::vector<std::int16_t> numbers;
  if (!ReadNumbers(id, 1, numbers)) return false;
  if (numbers[0] < 0 || static_cast<std::size_t>(numbers[0]) * 2 > numbers.size() - 1) return false;
  for (int i = 0; i < numbers[0]; ++i) {
    StringPair pair;
    if (!ReadString(static_cast<RecordId>(numbers[1 + 2 * i]), pair.first) ||
        !ReadString(static_cast<RecordId>(numbers[2 + 2 * i]), pair.second)) {
      return false;
    }
    out.push_back(std::move(pair));
  }
  return true;
}

bool ScriptLoader::ReadEntry(RecordId id, int depth, ScriptEntry& entry) {
  std::vector<std::int16_t> f;
  // The depth check comes first, so a list that contains itself fails after kMaxDepth levels and
  // does not recurse without end.
  if (depth > kMaxDepth || !ReadNumbers(id, 6, f)) return false;
  // Field order in the record: type, name, disk, description, directory, children.
  entry.type = static_cast<std::uint16_t>(f[0]);
  entry.disk = f[2];
  std::vector<RecordId> children;
  if (!ReadString(static_cast<RecordId>(f[1]), entry.name) ||
      !ReadString(static_cast<RecordId>(f[3]), entry.description) ||
      !ReadString(static_cast<RecordId>(f[4]), entry.directory) ||
      !ReadList(static_cast<RecordId>(f[5]), children)) {
    return false;
  }
  // Children are sized before the recursion, so each child is read in place and its address does
  // not change afterwards.
  entry.children.resize(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!ReadEntry(children[i], depth + 1, entry.children[i])) return false;
  }
  return true;
}

// Same scheme as ReadEntry. The five strings come first and the child list last; children are read
// in place with the same depth limit.
bool ScriptLoader::ReadObject(RecordId id, int depth, ObjectRecord& object) const {
  std::vector<std::int16_t> f;
  if (depth > kMaxDepth || !ReadNumbers(id, 6, f)) return false;
  std::vector<RecordId> children;
  if (!ReadString(static_cast<RecordId>(f[0]), object.title) ||
      !ReadString(static_cast<RecordId>(f[1]), object.class_name) ||
      !ReadString(static_cast<RecordId>(f[2]), object.object_id) ||
      !ReadString(static_cast<RecordId>(f[3]), object.setup) ||
      !ReadString(static_cast<RecordId>(f[4]), object.location) ||
      !ReadList(static_cast<RecordId>(f[5]), children)) {
    return false;
  }
  object.children.resize(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!ReadObject(children[i], depth + 1, object.children[i])) return false;
  }
  return true;
}

// Pre-order: each file or archive goes to the first disk of its number, then its children
// follow. Disk 0 means "on no disk", even if a DiskRecord carries that number.
void ScriptLoader::AssignToDisks(const ScriptEntry& entry) {
  // Only the first DiskRecord with a matching number receives the entry, and an entry whose number
  // matches no disk goes nowhere. Directories are never listed, but their children are still
  // visited.
  if ((entry.type == ENTRY_FILE || entry.type == ENTRY_ARCHIVE) && entry.disk != 0) {
    for (DiskRecord& disk : script_.disks_) {
      if (disk.number == entry.disk) {
        // Stores a pointer into the finished tree. This is why AssignToDisks runs only after the
        // whole tree is read and moved into root_.
        disk.entries.push_back(&entry);
        break;
      }
    }
  }
  for (const ScriptEntry& child : entry.children) AssignToDisks(child);
}

// Reads in a fixed order and stops at the first failure. Disks are read before the tree so that
// AssignToDisks has them to match against.
bool ScriptLoader::LoadAll() {
  if (!ReadString(kApplicationNameRecord, script_.application_name_) ||
      !ReadString(kTitleTextRecord, script_.title_text_) ||
      !ReadString(kUserInfoFileRecord, script_.user_info_file_)) {
    return false;
  }
  std::string exit_module;
  if (!ReadString(kExitModuleRecord, exit_module)) return false;
  // An empty exit module string leaves exit_module_ absent instead of holding "".
  if (!exit_module.empty()) script_.exit_module_ = std::move(exit_module);
  if (!ReadPairs(kConfigEntriesRecord, script_.config_entries_) ||
      !ReadPairs(kClassesRecord, script_.classes_)) {
    return false;
  }

  std::vector<RecordId> disks;
  if (!ReadList(kDisksRecord, disks)) return false;
  for (RecordId id : disks) {
    std::vector<std::int16_t> f;
    DiskRecord disk;
    if (!ReadNumbers(id, 3, f) || !ReadString(static_cast<RecordId>(f[1]), disk.name) ||
        !ReadString(static_cast<RecordId>(f[2]), disk.marker)) {
      return false;
    }
    // Stored after both strings are read, so a failing disk is never pushed.
    disk.number = f[0];
    script_.disks_.push_back(std::move(disk));
  }

  std::vector<std::int16_t> root;
  if (!ReadNumbers(kRootEntryRecord, 1, root)) return false;
  // A root number of 0 means no tree: root_ stays null, no disk gets entries, and Macro() is
  // empty.
  if (root[0] != 0) {
    auto entry = std::make_unique<ScriptEntry>();
    if (!ReadEntry(static_cast<RecordId>(root[0]), 0, *entry)) return false;
    script_.root_ = std::move(entry);
    AssignToDisks(*script_.root_);
  }

  std::vector<RecordId> objects;
  if (!ReadList(kObjectsRecord, objects)) return false;
  script_.objects_.resize(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each object tree is read in place, each with its own depth count starting at 0.
    if (!ReadObject(objects[i], 0, script_.objects_[i])) return false;
  }
  return true;
}

ScriptError InstallScript::Load(const RecordTable& records, InstallScript& script) {
  // Clears the result first so nothing from an earlier script survives a reload or a failed load.
  script = InstallScript();
  ScriptLoader loader(records, script);
  if (!loader.LoadAll()) return ScriptError::kResourceError;
  // Validation order is application name, user information file, then title text, which differs
  // from the read order. Only the first failure is reported.
  if (script.application_name_.empty()) return ScriptError::kNoApplicationName;
  if (script.user_info_file_.empty()) return ScriptError::kNoUserInfoFile;
  if (script.title_text_.empty()) return ScriptError::kNoTitleText;
  return ScriptError::kOk;
}

}  // namespace installer
