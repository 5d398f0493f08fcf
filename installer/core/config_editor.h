// SPDX-License-Identifier: GPL-3.0-or-later
// The environment file editor: adds the script's (variable, value) entries to the matching
// lines of an environment file on installation, takes them out on removal, and always keeps
// a numbered copy of a file it changes (NAME.000, NAME.001, ...). Two forms of file:
//  - the desktop's environment.d file (a name ending in ".conf"; by default
//    $XDG_CONFIG_HOME/environment.d/orthovigil.conf, which the user's session manager reads
//    at login): "NAME=value" lines, values separated by ":", "#" comments; made on the first
//    installation when missing;
//  - a CONFIG.SYS-style file (any other name): "SET NAME=value" lines and the bare
//    "LIBPATH=" statement, values separated by ";"; never made when missing.
// Never a shell start-up file.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/core/script.h"

namespace installer {

enum class ConfigError {
  kOk = 0,
  kCannotOpen,       // the file cannot be read
  kCannotCopy,       // the numbered copy cannot be made
  kNoFreeCopyName,   // NAME.000 to NAME.999 all exist; nothing is overwritten
  kCannotWrite,      // the edited text cannot be written (the copy keeps the old text)
};
// The text of the Error dialog.
const char* ToText(ConfigError error);

// One entry: the variable name as it stands, the value already expanded.
struct ConfigEntry {
  std::string name;
  std::string value;
};

// The script's CONFIG.SYS entries with their values expanded for directory.
std::vector<ConfigEntry> ExpandedConfigEntries(const InstallScript& script,
                                               std::string_view directory);

// The default file: $XDG_CONFIG_HOME/environment.d/orthovigil.conf (~/.config when unset).
// Nothing is created. Empty when neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::filesystem::path DefaultConfigFile();

// The two forms of environment file.
enum class ConfigStyle {
  kConfigSys,     // SET NAME=value, LIBPATH=value; ";" between values
  kEnvironmentD,  // NAME=value; ":" between values; "#" comments
};
// The form of file: kEnvironmentD for a name ending in ".conf".
ConfigStyle ConfigStyleOf(const std::filesystem::path& file);

// The line table of one editing pass. A line holds its text without the line feed; a line
// of a CR LF file keeps its carriage return. Lines are not limited in number.
class ConfigEditor {
 public:
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  explicit ConfigEditor(ConfigStyle style = ConfigStyle::kConfigSys) : style_(style) {}

  // Reads file into the table, replacing what it held. A final line feed ends the last line;
  // text after the last line feed is a line of its own, so no byte is lost.
  // Returns kOk or kCannotOpen (the table is then empty).
  [[nodiscard]] ConfigError Read(const std::filesystem::path& file);
  // Replaces the table by the lines of text (as Read does with a file's bytes); for tests.
  void SetText(std::string_view text);

  // The index of the line that sets name, or kNoLine. CONFIG.SYS form: the first line that,
  // after leading blanks, is "SET" + blanks + name + optional blanks + "=" (name
  // case-sensitive); for the name "LIBPATH" the first bare "LIBPATH" + optional blanks + "="
  // statement, else the first "SET LIBPATH=" line (as earlier versions wrote it). Lines
  // beginning with "REM" are passed over. environment.d form: the first line that is name +
  // optional blanks + "=", else the first "SET name=" line; "#" lines are passed over.
  std::size_t FindLine(std::string_view name) const;
  // Adds value to name's line as one more element, unless the line has it as a whole
  // element already; without a line, appends "SET name=value" ("LIBPATH=value" for LIBPATH;
  // "name=value" in the environment.d form).
  void AddValue(std::string_view name, std::string_view value);
  // Takes the first whole-element occurrence of value (with one ";" after it) out of name's
  // line; a line left with nothing after its "=" is deleted.
  void RemoveValue(std::string_view name, std::string_view value);

  // Picks the first free copy name (file with the extension replaced by 000..999), copies
  // file there, then writes the table to file (update) or to the copy (!update), each line
  // followed by a line feed, atomically (temporary file, fsync, rename), and empties the
  // table. A missing file of the environment.d form is made (with its folders) and gets no
  // copy. [out] copy_name: the copy's path, set as soon as the copy exists (else empty).
  // Returns kOk, kCannotCopy, kNoFreeCopyName or kCannotWrite.
  [[nodiscard]] ConfigError Write(const std::filesystem::path& file, bool update,
                                  std::string& copy_name);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  char Separator() const { return style_ == ConfigStyle::kEnvironmentD ? ':' : ';'; }

  ConfigStyle style_;
  std::vector<std::string> lines_;  // one editing pass's lines
  bool crlf_ = false;               // the file's lines end in CR LF: new lines get a CR too
};

// Installation: read file (a missing environment.d file counts as empty), add every entry
// in order, write. [out] copy_name: the copy's
// path or empty. Returns the first failure (the pass ends there) or kOk. Main thread.
[[nodiscard]] ConfigError EditConfigForInstall(const std::filesystem::path& file,
                                               std::span<const ConfigEntry> entries, bool update,
                                               std::string& copy_name);
// Removal: read file, remove every entry in order, write. As EditConfigForInstall.
[[nodiscard]] ConfigError EditConfigForRemoval(const std::filesystem::path& file,
                                               std::span<const ConfigEntry> entries, bool update,
                                               std::string& copy_name);

}  // namespace installer
