// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop objects as freedesktop launchers, menu folders and desktop folders (see
// desktop.h). Files are written whole to a temporary name and renamed into place.
#include "installer/core/desktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "installer/core/copy.h"
#include "installer/core/messages.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderClass = "WPFolder";
constexpr const char* kProgramClass = "WPProgram";
// Written into every launcher and directory entry, so that FindObject, PlacementFolder and
// MenuChain can read back an object's id and where it was placed.
constexpr const char* kIdKey = "X-Zephrun-ObjectId";
constexpr const char* kLocationKey = "X-Zephrun-Location";
// Bounds the walk up through folder locations; a loop of folders placed in each other ends there
// with no placement.
constexpr int kMaxDepth = 16;  // folders in folders

// Only an absolute value is taken; unset, empty or relative values give the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) : std::string();
}

// XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs; empty when absent.
std::string DesktopFromUserDirs(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=";
    std::size_t start = line.find_first_not_of(" \t");
    // Leading blanks are allowed, and the first matching line decides even when its value turns
    // out unusable.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only a leading $HOME is expanded: "$HOME/Desktop" with HOME=/h gives /h/Desktop, and a value
    // that is still not absolute gives empty.
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    return value.empty() || value.front() != '/' ? std::string() : value;
  }
  return std::string();
}

// A string value of a desktop entry.
std::string EscapeValue(std::string_view text) {
  // Only backslash, line feed, tab and carriage return are escaped, so a title A\B is written as
  // A\\B.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line, quoted when it holds a reserved character.
std::string ExecArgument(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    // A percent sign is doubled whether quoted or not, so 50% is written as 50%% and is not read
    // as a field code.
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string ExecLine(const std::string& program, const std::string& parameters) {
  std::string line = ExecArgument(program);
  std::istringstream words(parameters);
  std::string word;
  while (words >> word) line += " " + ExecArgument(word);
  return line;
}

// Makes folder and its missing parents; each folder made is added to created, parents first.
bool MakeFolders(const fs::path& folder, std::vector<std::string>* created) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Collects, deepest first, each ancestor that does not exist, up to the first that does;
  // symlink_status counts even a dangling link as existing.
  for (fs::path at = folder; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    if (fs::exists(fs::symlink_status(at, ec))) break;
    missing.push_back(at);
  }
  std::string failed;
  if (!CreateDirectoryPath(folder, failed)) return false;
  // The new folders are recorded only on success, parents first: for /d/a/b with /d existing, /d/a
  // is recorded and then /d/a/b.
  if (created != nullptr) {
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) created->push_back(it->string());
  }
  return true;
}

bool WriteWhole(const fs::path& file, const std::string& text, mode_t mode,
                std::vector<std::string>* created) {
  if (!MakeFolders(file.parent_path(), created)) return false;
  // The text goes to file.new first, so the rename replaces the old file in one step and a failed
  // write leaves it unchanged.
  const fs::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      ::unlink(temp.c_str());
      return false;
    }
  }
  // chmod sets the exact mode, whatever umask the stream's file was created under; launchers
  // placed on the desktop get 0755 this way.
  if (::chmod(temp.c_str(), mode) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The value of key in the [Desktop Entry] group of file; empty when absent.
std::string ReadKey(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    // A line starting with [ opens a group; only keys in [Desktop Entry] count, and any later
    // group switches matching off again.
    if (!line.empty() && line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    // The key must be followed directly by =, and the value comes back exactly as written, with
    // EscapeValue's escapes still in it.
    if (in_group && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::string();
}

bool IsFile(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that is already gone counts as removed.
bool RemoveFile(const fs::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

// The name a folder object has on the desktop: its title (the Name of its menu file), with
// "/" replaced; the file name of its id when the title cannot name a folder.
std::string FolderDisplayName(const fs::path& directory_file, const std::string& name) {
  std::string title = ReadKey(directory_file, "Name");
  // The title is read with its escapes in place, so every backslash becomes _: a title A\B, stored
  // as A\\B, names the folder A__B.
  for (char& c : title) {
    if (c == '/' || c == '\\') c = '_';
  }
  // Empty, . and .. cannot name a folder, so the id's file name is used instead.
  return title.empty() || title == "." || title == ".." ? name : title;
}

Text CreateObjectTree(const InstallScript& script, const ObjectRecord& object,
                      std::string_view directory, LauncherDesktop& desktop) {
  // The setup string is expanded for the installation directory first; the first failure ends the
  // walk, and objects made before it stay.
  if (!desktop.CreateObject(object.class_name.value_or(""), object.title.value_or(""),
                            script.Expand(object.setup.value_or(""), directory),
                            object.location.value_or(""))) {
    return FormatText(kTextCannotCreateObject, {object.title.value_or("")});
  }
  for (const ObjectRecord& child : object.children) {
    Text error = CreateObjectTree(script, child, directory, desktop);
    if (!error.Empty()) return error;
  }
  return Text();
}

}  // namespace

DesktopFolders DesktopFolders::FromEnvironment() {
  const std::string home = Home();
  const fs::path data = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  const fs::path config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  DesktopFolders folders;
  folders.applications = data / "applications";
  folders.directories = data / "desktop-directories";
  folders.menus = config / "menus" / "applications-merged";
  // The desktop folder comes from XDG_DESKTOP_DIR in the environment, then from user-dirs.dirs,
  // then from $HOME/Desktop.
  std::string desktop = EnvOr("XDG_DESKTOP_DIR", "");
  if (desktop.empty()) desktop = DesktopFromUserDirs(config / "user-dirs.dirs");
  if (desktop.empty()) desktop = home + "/Desktop";
  folders.desktop = desktop;
  return folders;
}

std::string ObjectFileName(std::string_view object_id) {
  // One pair of angle brackets is dropped, and every character other than a letter, digit, _ or -
  // becomes _: <MY.APP> gives MY_APP. An id that is only brackets gives an empty name, which
  // callers treat as failure.
  if (object_id.size() >= 2 && object_id.front() == '<' && object_id.back() == '>') {
    object_id = object_id.substr(1, object_id.size() - 2);
  }
  std::string name;
  for (char c : object_id) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    name += keep ? c : '_';
  }
  return name;
}

std::map<std::string, std::string> ParseSetupString(std::string_view setup) {
  std::map<std::string, std::string> pairs;
  while (!setup.empty()) {
    const std::size_t end = setup.find(';');
    std::string_view pair = setup.substr(0, end);
    setup = end == std::string_view::npos ? std::string_view() : setup.substr(end + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string key(pair.substr(0, eq));
    // Keys are upper-cased, and a later pair with the same key wins: objectid=<A>;OBJECTID=<B>
    // gives OBJECTID=<B>. A pair without = or with an empty key is skipped, and a value cannot
    // hold ;.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    pairs[key] = std::string(pair.substr(eq + 1));
  }
  return pairs;
}

// Launchers need no class registration, so both calls succeed and change nothing.
bool LauncherDesktop::RegisterClass(const std::string&, const std::string&) { return true; }

bool LauncherDesktop::DeregisterClass(const std::string&) { return true; }

fs::path LauncherDesktop::PlacementFolder(const std::string& location, int depth) const {
  // A location is either the desktop or the id of a folder object that has a .directory file. That
  // folder's own location is resolved first and its display name appended, so an object in folder
  // A titled Tools, with A on the desktop, lands in the desktop's Tools folder. Any break in the
  // chain gives an empty path.
  if (location == kDesktopLocation) return folders_.desktop;
  const std::string name = ObjectFileName(location);
  const fs::path home = folders_.directories / (name + ".directory");
  if (name.empty() || depth > kMaxDepth || !IsFile(home)) return fs::path();
  const fs::path parent = PlacementFolder(ReadKey(home, kLocationKey), depth + 1);
  return parent.empty() ? fs::path() : parent / FolderDisplayName(home, name);
}

bool LauncherDesktop::MenuChain(const std::string& location, std::vector<std::string>& chain,
                                int depth) const {
  if (location == kDesktopLocation) return true;
  const std::string name = ObjectFileName(location);
  const fs::path home = folders_.directories / (name + ".directory");
  if (name.empty() || depth > kMaxDepth || !IsFile(home)) return false;
  // Builds the chain outermost first: with B placed in A and A on the desktop, location <B> gives
  // A, B. It fails in the same cases in which PlacementFolder gives an empty path.
  if (!MenuChain(ReadKey(home, kLocationKey), chain, depth + 1)) return false;
  chain.push_back(name);
  return true;
}

bool LauncherDesktop::CreateObject(const std::string& class_name, const std::string& title,
                                   const std::string& setup, const std::string& location) {
  std::map<std::string, std::string> keys = ParseSetupString(setup);
  // OBJECTID names the object's files; without it, the title does.
  const std::string object_id = keys.count("OBJECTID") ? keys["OBJECTID"] : title;
  const std::string name = ObjectFileName(object_id);
  std::vector<std::string> chain;
  // Nothing is written unless every folder in the location chain has its .directory file.
  if (name.empty() || !MenuChain(location, chain, 0)) return false;  // unknown location
  const fs::path placement = PlacementFolder(location, 0);

  std::string common = "Name=" + EscapeValue(title) + "\n";
  if (!keys["ICONFILE"].empty()) common += "Icon=" + EscapeValue(keys["ICONFILE"]) + "\n";
  common += std::string(kIdKey) + "=" + EscapeValue(object_id) + "\n";
  common += std::string(kLocationKey) + "=" + EscapeValue(location) + "\n";

  if (class_name == kFolderClass) {
    chain.push_back(name);
    std::string menu =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
        "<Menu>\n  <Name>Applications</Name>\n";
    std::string indent = "  ";
    // Adds one nested Menu per folder in the chain, ending with this folder, whose Include takes
    // the category X-name; for B in A the nesting is Applications, A, B. Names hold only letters,
    // digits, _ and -, so they go into the XML unescaped.
    for (const std::string& folder : chain) {
      menu += indent + "<Menu>\n" + indent + "  <Name>" + folder + "</Name>\n" + indent +
              "  <Directory>" + folder + ".directory</Directory>\n";
      indent += "  ";
    }
    menu += indent + "<Include><Category>X-" + name + "</Category></Include>\n";
    for (std::size_t i = chain.size(); i > 0; --i) {
      indent.resize(indent.size() - 2);
      menu += indent + "</Menu>\n";
    }
    menu += "</Menu>\n";
    const std::string entry = "[Desktop Entry]\nType=Directory\nVersion=1.0\n" + common;
    const fs::path directory_file = folders_.directories / (name + ".directory");
    if (!WriteWhole(directory_file, entry, 0644, &created_) ||
        !WriteWhole(folders_.menus / (name + ".menu"), menu, 0644, &created_)) {
      return false;
    }
    if (placement.empty()) return true;
    // The title is read back from the .directory file written just above. The desktop folder gets
    // its own copy of the entry as .directory, which is not recorded in created_, since the folder
    // itself is.
    const fs::path folder = placement / FolderDisplayName(directory_file, name);
    return MakeFolders(folder, &created_) && WriteWhole(folder / ".directory", entry, 0644, nullptr);
  }

  if (class_name != kProgramClass) return false;
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n" + common;
  entry += "Exec=" + EscapeValue(ExecLine(keys["EXENAME"], keys["PARAMETERS"])) + "\n";
  if (!keys["STARTUPDIR"].empty()) entry += "Path=" + EscapeValue(keys["STARTUPDIR"]) + "\n";
  entry += "Terminal=false\n";
  // A main category keeps the launcher out of the menu's catch-all section.
  entry += "Categories=Utility;";
  // The X- category matches the Include of the innermost folder's menu, so the launcher appears in
  // that folder; a launcher placed directly on the desktop gets only Utility.
  if (!chain.empty()) entry += "X-" + chain.back() + ";";
  entry += "\n";
  if (!WriteWhole(folders_.applications / (name + ".desktop"), entry, 0644, &created_)) {
    return false;
  }
  // Desktop launchers must be executable for file managers to start them.
  return placement.empty() || WriteWhole(placement / (name + ".desktop"), entry, 0755, &created_);
}

bool LauncherDesktop::FindObject(const std::string& object_id, fs::path& menu_file,
                                 fs::path& desktop_path) const {
  const std::string name = ObjectFileName(object_id);
  if (name.empty()) return false;
  const fs::path program = folders_.applications / (name + ".desktop");
  const fs::path folder = folders_.directories / (name + ".directory");
  // A launcher is looked for before a folder with the same file name, and its desktop copy is
  // found again from its stored location.
  if (IsFile(program)) {
    menu_file = program;
    const fs::path placement = PlacementFolder(ReadKey(program, kLocationKey), 0);
    desktop_path = placement.empty() ? fs::path() : placement / (name + ".desktop");
    return true;
  }
  if (IsFile(folder)) {
    menu_file = folder;
    const fs::path placement = PlacementFolder(ReadKey(folder, kLocationKey), 0);
    // A folder's desktop path uses its current title, read again from the .directory file.
    desktop_path = placement.empty() ? fs::path() : placement / FolderDisplayName(folder, name);
    return true;
  }
  return false;
}

bool LauncherDesktop::DestroyObject(const std::string& object_id) {
  fs::path menu_file;
  fs::path desktop_path;
  if (!FindObject(object_id, menu_file, desktop_path)) return false;
  const std::string name = ObjectFileName(object_id);
  bool ok = true;
  // For a launcher, its desktop copy is removed and then its menu file; both removals are tried,
  // and either failure gives false.
  if (menu_file.extension() == ".desktop") {
    if (!desktop_path.empty()) ok = RemoveFile(desktop_path);
    return RemoveFile(menu_file) && ok;
  }
  // For a folder, its .menu file goes first, then its desktop folder's entry, then the .directory
  // file itself; objects placed inside the folder are not removed here.
  ok = RemoveFile(folders_.menus / (name + ".menu"));
  if (!desktop_path.empty()) {
    // Only the object's own file is taken out: files the user put into the folder keep it
    // (as the user's own folder now), and that is no failure.
    ok = RemoveFile(desktop_path / ".directory") && ok;
    (void)::rmdir(desktop_path.c_str());
  }
  return RemoveFile(menu_file) && ok;
}

Text CreateDesktopObjects(const InstallScript& script, std::string_view directory,
                          LauncherDesktop& desktop) {
  // Classes are registered first, then each object tree in script order; the first failure returns
  // its text, and what was made before it stays.
  for (const StringPair& object_class : script.Classes()) {
    if (!desktop.RegisterClass(object_class.first,
                               script.Expand(object_class.second, directory))) {
      return FormatText(kTextCannotRegisterClass, {object_class.first});
    }
  }
  for (const ObjectRecord& object : script.Objects()) {
    Text error = CreateObjectTree(script, object, directory, desktop);
    if (!error.Empty()) return error;
  }
  return Text();
}

}  // namespace installer
