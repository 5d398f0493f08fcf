// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart entry of the checker (see autostart.h).
#include "main/core/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orthovig {
namespace fs = std::filesystem;

namespace {

// The key line written into every entry; its presence is what marks a file as ours, so a file
// without it is never rewritten or deleted.
constexpr const char* kMarker = "X-Orthovigil-Autostart=true";
// Copied into the Exec line when set and not empty, so that the checker started at login finds the
// same dictionary and sounds.
constexpr const char* kVariables[] = {"OV_DICT_PATH", "OV_USER_PATH", "OV_SOUND_PATH", "DPATH"};

// One argument of an Exec line, quoted when it holds anything but plain characters.
std::string ExecQuoted(const std::string& arg) {
  // An empty argument is never plain, so it is written as a pair of quotes instead of vanishing
  // from the Exec line.
  bool plain = !arg.empty();
  for (char c : arg) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '=' || c == ':' ||
                    c == '+' || c == ',';
    plain = plain && ok;
  }
  std::string out;
  if (!plain) out += '"';
  for (char c : arg) {
    // A percent sign is doubled whether or not the argument is quoted, since desktop entries
    // reserve % for field codes.
    if (c == '%') {
      out += "%%";
      continue;
    }
    // Inside quotes these four characters get a backslash: a$b becomes "a\$b".
    if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (!plain) out += '"';
  return out;
}

// A desktop-entry string value: backslashes and line breaks escaped.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsOurs(const std::string& text) { return text.find(kMarker) != std::string::npos; }

}  // namespace

std::string AutostartFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG_CONFIG_HOME counts only when absolute; a relative value falls through to HOME, and with
  // neither absolute the empty path means no entry.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/autostart/orthovigil.desktop";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/autostart/orthovigil.desktop";
  return std::string();
}

std::string AutostartEntry(const std::string& program, const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
  std::string exec;
  // Variables go through env, e.g. OV_DICT_PATH=/d and program /usr/bin/ov give env
  // OV_DICT_PATH=/d /usr/bin/ov.
  if (!environment.empty()) {
    exec = "env";
    for (const auto& [name, value] : environment) exec += " " + ExecQuoted(name + "=" + value);
    exec += " ";
  }
  exec += ExecQuoted(program);
  // EntryValue escapes the quoted Exec string once more, so a backslash added by ExecQuoted is
  // stored as two.
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Orthovigil\n"
      "Comment=Checks the spelling of what you type in any window\n"
      "Exec=" + EntryValue(exec) + "\n";
  if (!folder.empty()) entry += "Path=" + EntryValue(folder) + "\n";
  entry += "Terminal=false\n";
  entry += std::string(kMarker) + "\n";
  return entry;
}

bool AutostartEnabled() {
  const std::string file = AutostartFile();
  if (file.empty()) return false;
  const std::string text = ReadAll(file);
  // A missing or unreadable file reads as empty, lacks the marker and gives false.
  return IsOurs(text) && text.find("\nHidden=true") == std::string::npos;
}

std::string SetAutostart(bool on) {
  const std::string file = AutostartFile();
  if (file.empty()) return "no home folder for the autostart entry";
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as existing and,
  // reading empty, is refused as not ours.
  const bool exists = fs::exists(fs::symlink_status(file, ec));
  if (exists && !IsOurs(ReadAll(file))) {
    return "the autostart entry " + file + " is not Orthovigil's; it is left as it is";
  }
  if (!on) {
    // Switching off when no file exists succeeds with nothing done.
    if (exists && ::unlink(file.c_str()) != 0) return "cannot delete " + file;
    return std::string();
  }
  // The running binary's path from /proc, so the entry starts this same program whatever path it
  // was launched by.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "the program's own path is unknown";
  // On failure ec is set and the entry below gets no Path line; ec is reused by create_directories
  // afterwards.
  const fs::path folder = fs::current_path(ec);
  std::vector<std::pair<std::string, std::string>> environment;
  for (const char* name : kVariables) {
    if (const char* value = std::getenv(name); value != nullptr && value[0] != 0) {
      // A relative folder would be read against the entry's folder, which is the same.
      environment.emplace_back(name, value);
    }
  }
  const std::string text = AutostartEntry(program.string(), ec ? std::string() : folder.string(),
                                          environment);
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (ec) return "cannot make the folder of " + file;
  // The text goes to a sibling .new file that is then renamed over the entry, so the entry is
  // replaced whole and never seen half written.
  const std::string temp = file + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      ::unlink(temp.c_str());
      return "cannot write " + file;
    }
  }
  // The data is synced before the rename so the new name does not point at unwritten contents
  // after a crash; a failed open only skips the sync.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
  // On failure the temporary file is removed and the previous entry stays as it was.
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return "cannot write " + file;
  }
  return std::string();
}

}  // namespace orthovig
