// SPDX-License-Identifier: GPL-3.0-or-later
// The environment file editor: adds the script's (variable, value) entries to the matching
// SET or LIBPATH lines of a CONFIG.SYS-style environment file on installation, takes them out
// on removal, and always keeps a numbered copy (NAME.000, NAME.001, ...). The file edited is a
// setting; by default $XDG_CONFIG_HOME/orthovigil/environment, never a shell start-up file.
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

// The default file: "environment" in the configuration folder ($XDG_CONFIG_HOME/orthovigil,
// created when missing); empty when that folder cannot be made.
std::filesystem::path DefaultConfigFile();

// The line table of one editing pass. A line holds its text without the line feed; a line
// of a CR LF file keeps its carriage return. Lines are not limited in number.
class ConfigEditor {
 public:
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  // Reads file into the table, replacing what it held. A final line feed ends the last line;
  // text after the last line feed is a line of its own, so no byte is lost.
  // Returns kOk or kCannotOpen (the table is then empty).
  [[nodiscard]] ConfigError Read(const std::filesystem::path& file);
  // Replaces the table by the lines of text (as Read does with a file's bytes); for tests.
  void SetText(std::string_view text);

  // The index of the line that sets name, or kNoLine: the first line that, after leading
  // blanks, is "SET" + blanks + name + optional blanks + "=" (name case-sensitive), or, for
  // the name "LIBPATH" only, "LIBPATH" + optional blanks + "=" (a SET line is never taken for
  // it). Lines beginning with "REM" are passed over.
  std::size_t FindLine(std::string_view name) const;
  // Adds value to name's line as one more ";"-separated element, unless the line has it as
  // a whole element already; without a line, appends "SET name=value".
  void AddValue(std::string_view name, std::string_view value);
  // Takes the first whole-element occurrence of value (with one ";" after it) out of name's
  // line; a line left with nothing after its "=" is deleted.
  void RemoveValue(std::string_view name, std::string_view value);

  // Picks the first free copy name (file with the extension replaced by 000..999), copies
  // file there, then writes the table to file (update) or to the copy (!update), each line
  // followed by a line feed, atomically (temporary file, fsync, rename), and empties the
  // table. [out] copy_name: the copy's path, set as soon as the copy exists (else empty).
  // Returns kOk, kCannotCopy, kNoFreeCopyName or kCannotWrite.
  [[nodiscard]] ConfigError Write(const std::filesystem::path& file, bool update,
                                  std::string& copy_name);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;  // one editing pass's lines
  bool crlf_ = false;               // the file's lines end in CR LF: new lines get a CR too
};

// Installation: read file, add every entry in order, write. [out] copy_name: the copy's
// path or empty. Returns the first failure (the pass ends there) or kOk. Main thread.
[[nodiscard]] ConfigError EditConfigForInstall(const std::filesystem::path& file,
                                               std::span<const ConfigEntry> entries, bool update,
                                               std::string& copy_name);
// Removal: read file, remove every entry in order, write. As EditConfigForInstall.
[[nodiscard]] ConfigError EditConfigForRemoval(const std::filesystem::path& file,
                                               std::span<const ConfigEntry> entries, bool update,
                                               std::string& copy_name);

}  // namespace installer
