// SPDX-License-Identifier: GPL-3.0-or-later
// The environment file editor (see config_editor.h): line table, finding an entry's line,
// adding and removing values, the numbered copy and the atomic write.
#include "installer/core/config_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/unixfd.h"

namespace installer {

using platform::UniqueFd;

namespace {

// CR and LF count as blanks, so a value holding only a trailing '\r' counts as empty.
constexpr std::string_view kSpaces = " \t\r\n";

std::string_view SkipSpaces(std::string_view s, std::string_view spaces = kSpaces) {
  std::size_t at = s.find_first_not_of(spaces);
  return at == std::string_view::npos ? std::string_view() : s.substr(at);
}

// rest begins with name, then optional blanks and "=".
bool NameThenEquals(std::string_view rest, std::string_view name) {
  // Case-sensitive prefix match: "PATH =x" matches "PATH", while "PATHX=" does not.
  if (name.empty() || !rest.starts_with(name)) return false;
  rest = SkipSpaces(rest.substr(name.size()), " \t");
  return !rest.empty() && rest.front() == '=';
}

// The first occurrence of value in line after its first "=" that is a whole element: after
// "=", ";" or a blank and before ";", a blank, CR or the end. npos when there is none.
std::size_t FindValue(std::string_view line, std::string_view value, char separator) {
  // at is at least eq + 1, so line[at - 1] is in range. In "X=A;C:\A", looking for "A" skips the
  // one after '\' and finds the one after '='. Only the first whole match counts.
  std::size_t eq = line.find('=');
  if (value.empty() || eq == std::string_view::npos) return std::string_view::npos;
  for (std::size_t at = line.find(value, eq + 1); at != std::string_view::npos;
       at = line.find(value, at + 1)) {
    char before = line[at - 1];
    std::size_t end = at + value.size();
    bool starts = before == '=' || before == separator || before == ' ' || before == '\t';
    bool ends = end == line.size() || line[end] == separator || line[end] == ' ' ||
                line[end] == '\t' || line[end] == '\r';
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

// Resumes after partial writes and retries on EINTR. A write of 0 bytes counts as failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends to out without clearing it. Reads interrupted by EINTR are retried.
bool ReadAll(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Flushes the folder so that the renamed entry reaches the disk. Failures are ignored, and an
// empty path means ".".
void SyncDirectory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

// Makes the copy: the first free NAME.nnn, created exclusively so that nothing is ever
// overwritten, filled with the current bytes of file.
ConfigError MakeCopy(const std::filesystem::path& file, std::filesystem::path& copy,
                     mode_t& mode) {
  // mode keeps all permission bits of the original, and Write applies them to the new file as
  // well. Names come from replace_extension, so "CONFIG.SYS" gives "CONFIG.000" and
  // "orthovigil.conf" gives "orthovigil.000". 000 to 999 are tried in turn. A copy whose write,
  // sync or Reset fails is deleted again.
  UniqueFd source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!source.valid() || ::fstat(source.get(), &st) != 0) return ConfigError::kCannotCopy;
  mode = st.st_mode & 07777;
  std::string bytes;
  if (!ReadAll(source.get(), bytes)) return ConfigError::kCannotCopy;

  for (int n = 0; n <= 999; ++n) {
    char extension[8];
    std::snprintf(extension, sizeof extension, ".%03d", n);
    std::filesystem::path candidate = file;
    candidate.replace_extension(extension);
    UniqueFd out(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.valid()) {
      if (errno == EEXIST) continue;
      return ConfigError::kCannotCopy;
    }
    if (!WriteAll(out.get(), bytes) || ::fsync(out.get()) != 0 || !out.Reset()) {
      ::unlink(candidate.c_str());
      return ConfigError::kCannotCopy;
    }
    copy = candidate;
    return ConfigError::kOk;
  }
  return ConfigError::kNoFreeCopyName;
}

// Replaces target by bytes through a temporary file in the same folder.
bool WriteAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
  // The temporary file sits in the target's own folder, so the rename stays within one file
  // system. mkostemp fills in the XXXXXX. fchmod then applies the original's mode. The order
  // write, chmod, sync, close, rename means that the target is replaced only by complete data. Any
  // failure removes the temporary file.
  std::filesystem::path dir = target.parent_path();
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  bool ok = WriteAll(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0 &&
            ::fsync(fd.get()) == 0 && fd.Reset() && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectory(dir);
  return true;
}

// Any read failure other than a missing environment.d file is returned. For that missing file,
// removal ends with kOk and writes nothing, while installation goes on with the empty line table
// that Read left behind.
ConfigError EditConfig(const std::filesystem::path& file, std::span<const ConfigEntry> entries,
                       bool update, bool install, std::string& copy_name) {
  copy_name.clear();
  const ConfigStyle style = ConfigStyleOf(file);
  ConfigEditor editor(style);
  if (ConfigError error = editor.Read(file); error != ConfigError::kOk) {
    std::error_code ec;
    const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    // The desktop's environment file is ours: made on the first installation, and when
    // it is not there, there is nothing to take out of it.
    if (style != ConfigStyle::kEnvironmentD || !missing) return error;
    if (!install) return ConfigError::kOk;
  }
  for (const ConfigEntry& entry : entries) {
    if (install) {
      editor.AddValue(entry.name, entry.value);
    } else {
      editor.RemoveValue(entry.name, entry.value);
    }
  }
  return editor.Write(file, update, copy_name);
}

}  // namespace

// kNoFreeCopyName shares the message of kCannotCopy.
const char* ToText(ConfigError error) {
  switch (error) {
    case ConfigError::kOk: return "no error";
    case ConfigError::kCannotOpen: return "Can not open the config.sys";
    case ConfigError::kCannotCopy: return "Can not copy the config.sys";
    case ConfigError::kNoFreeCopyName: return "Can not copy the config.sys";
    case ConfigError::kCannotWrite: return "Can not write the config.sys";
  }
  return "unknown error";
}

std::vector<ConfigEntry> ExpandedConfigEntries(const InstallScript& script,
                                               std::string_view directory) {
  std::vector<ConfigEntry> entries;
  for (const StringPair& pair : script.ConfigEntries()) {
    entries.push_back({pair.first, script.Expand(pair.second, directory)});
  }
  return entries;
}

// Only absolute values are used, with XDG_CONFIG_HOME first. If neither variable holds one, the
// path is empty.
std::filesystem::path DefaultConfigFile() {
  std::filesystem::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else if (home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::filesystem::path();
  }
  return base / "environment.d" / "orthovigil.conf";
}

ConfigStyle ConfigStyleOf(const std::filesystem::path& file) {
  return file.extension() == ".conf" ? ConfigStyle::kEnvironmentD : ConfigStyle::kConfigSys;
}

// Only regular files are read. On failure the line table stays empty.
ConfigError ConfigEditor::Read(const std::filesystem::path& file) {
  lines_.clear();
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  std::string bytes;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !ReadAll(fd.get(), bytes)) {
    return ConfigError::kCannotOpen;
  }
  SetText(bytes);
  return ConfigError::kOk;
}

// One final "\n" is dropped so that it adds no empty line: "a\nb\n" gives {"a","b"}, and "a\n\n"
// gives {"a",""}. Only the first line decides crlf_.
void ConfigEditor::SetText(std::string_view text) {
  lines_.clear();
  if (!text.empty()) {
    if (text.back() == '\n') text.remove_suffix(1);
    for (;;) {
      std::size_t end = text.find('\n');
      lines_.emplace_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  crlf_ = !lines_.empty() && lines_.front().ends_with('\r');
}

// "SET" and "REM" match case-sensitively. "SET" must be followed by a blank or the line's end, so
// "SETX=" is a bare statement. For LIBPATH, or in environment.d style, a later bare "name=" line
// wins over an earlier SET line, which is returned only when no bare line exists. Otherwise the
// first SET line is returned.
std::size_t ConfigEditor::FindLine(std::string_view name) const {
  std::size_t set_line = kNoLine;  // the first "SET name=" line
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view rest = SkipSpaces(lines_[i]);
    if (rest.empty()) continue;
    if (style_ == ConfigStyle::kEnvironmentD ? rest.front() == '#' : rest.starts_with("REM")) {
      continue;
    }
    if (rest.starts_with("SET") && (rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t')) {
      if (set_line == kNoLine && NameThenEquals(SkipSpaces(rest.substr(3)), name)) set_line = i;
      // In a CONFIG.SYS, a SET line is the variable's own line, except for LIBPATH, whose
      // bare statement is preferred.
      if (set_line == i && style_ == ConfigStyle::kConfigSys && name != "LIBPATH") return i;
      continue;
    }
    const bool bare_statement = style_ == ConfigStyle::kEnvironmentD || name == "LIBPATH";
    if (bare_statement && NameThenEquals(rest, name)) return i;
  }
  return set_line;
}

// With no line for the name, a new one is appended at the end, with '\r' when the file uses CRLF.
// An empty value, or one already present, changes nothing. "PATH=/usr/bin" plus "/opt/x" gives
// "PATH=/usr/bin:/opt/x". "PATH=C:\OS2;" plus "D:\X" gives "PATH=C:\OS2;D:\X;".
void ConfigEditor::AddValue(std::string_view name, std::string_view value) {
  std::size_t index = FindLine(name);
  if (index == kNoLine) {
    std::string line =
        style_ == ConfigStyle::kEnvironmentD || name == "LIBPATH" ? std::string() : "SET ";
    line.append(name).append("=").append(value);
    if (crlf_) line += '\r';
    lines_.push_back(std::move(line));
    return;
  }
  std::string& line = lines_[index];
  if (value.empty() || FindValue(line, value, Separator()) != std::string_view::npos) return;
  bool cr = line.ends_with('\r');
  if (cr) line.pop_back();
  if (style_ == ConfigStyle::kEnvironmentD) {
    if (line.back() != '=' && line.back() != ':') line += ':';
    line.append(value);
  } else {
    if (!line.ends_with(';')) line += ';';
    line.append(value).append(";");
  }
  if (cr) line += '\r';
}

// Removes the first whole occurrence, together with the separator after it. If the line then holds
// only blanks after '=', the line is deleted: removing "/b" from "X=/b" leaves "X=", so the line
// goes.
void ConfigEditor::RemoveValue(std::string_view name, std::string_view value) {
  std::size_t index = FindLine(name);
  if (index == kNoLine) return;
  std::string& line = lines_[index];
  std::size_t at = FindValue(line, value, Separator());
  if (at == std::string_view::npos) return;
  std::size_t length = value.size();
  if (at + length < line.size() && line[at + length] == Separator()) {
    ++length;
  } else if (style_ == ConfigStyle::kEnvironmentD && line[at - 1] == ':') {
    --at;  // the last element takes the separator before it along
    ++length;
  }
  line.erase(at, length);
  std::size_t eq = line.find('=');
  if (eq != std::string::npos && SkipSpaces(std::string_view(line).substr(eq + 1)).empty()) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

// Lines are joined with "\n", and any '\r' stays inside its line. lines_ is emptied, so a further
// edit needs another Read. A missing environment.d file is created with its folders and mode 0644,
// and no copy is made. In every other case a numbered copy is made first. Without update, the
// edited text replaces that copy and the original is left as it was.
ConfigError ConfigEditor::Write(const std::filesystem::path& file, bool update,
                                std::string& copy_name) {
  copy_name.clear();
  std::string text;
  for (const std::string& line : lines_) text.append(line).append("\n");
  lines_.clear();

  std::filesystem::path copy;
  mode_t mode = 0644;
  std::error_code missing_ec;
  if (style_ == ConfigStyle::kEnvironmentD &&
      !std::filesystem::exists(std::filesystem::symlink_status(file, missing_ec))) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return ConfigError::kCannotWrite;
    return WriteAtomically(file, text, mode) ? ConfigError::kOk : ConfigError::kCannotWrite;
  }
  if (ConfigError error = MakeCopy(file, copy, mode); error != ConfigError::kOk) return error;
  copy_name = copy.string();

  // A file that is a link (kept in a dotfiles folder, say) stays a link: its target is
  // replaced, not the link itself.
  std::filesystem::path target = copy;
  if (update) {
    std::error_code ec;
    // canonical resolves the whole link chain, so the rename replaces the final file, not the
    // link.
    target = std::filesystem::is_symlink(file, ec) ? std::filesystem::canonical(file, ec) : file;
    if (ec) return ConfigError::kCannotWrite;
  }
  return WriteAtomically(target, text, mode) ? ConfigError::kOk : ConfigError::kCannotWrite;
}

ConfigError EditConfigForInstall(const std::filesystem::path& file,
                                 std::span<const ConfigEntry> entries, bool update,
                                 std::string& copy_name) {
  return EditConfig(file, entries, update, true, copy_name);
}

ConfigError EditConfigForRemoval(const std::filesystem::path& file,
                                 std::span<const ConfigEntry> entries, bool update,
                                 std::string& copy_name) {
  return EditConfig(file, entries, update, false, copy_name);
}

}  // namespace installer
