// SPDX-License-Identifier: GPL-3.0-or-later
// PlatformUserProfile: the "InstallationDirectory" entry in the platform's user profile.
#include "installer/core/platform_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/folders.h"
#include "platform/profile.h"

namespace installer {

namespace {

// lstat is used, so a symbolic link counts as existing even when its target is gone; an empty path
// never exists.
bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// A path without "/" gives an empty folder, as does a path whose only "/" is its first character.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// True when the profile file holds no section any more (only comments or nothing).
bool HasNoSection(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find_first_not_of(" \t");
    if (at != std::string::npos && line[at] == '[') return false;
  }
  return true;
}

}  // namespace

std::string PlatformUserProfile::UserProfilePath() {
  // A variable that is not an absolute path is ignored; with neither usable, the path is empty,
  // Exists says false, and the queries return nothing.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/orthovigil/user.ini";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/orthovigil/user.ini";
  return std::string();
}

std::string PlatformUserProfile::QueryInstallationDirectory(const std::string& app) {
  // Asking must not make the settings folder: before an installation there is none.
  if (!Exists(UserProfilePath())) return std::string();
  // Sized to the stored value, so that no long path is ever cut to a different folder.
  platform::ULONG size = 0;
  if (!platform::PrfQueryProfileSize(platform::HINI_USERPROFILE, app.c_str(),
                                     kInstallationDirectoryKey, &size) ||
      size == 0) {
    return std::string();
  }
  // One byte beyond the stored size leaves room for the terminating zero.
  std::vector<char> buffer(size + 1);
  platform::PrfQueryProfileString(platform::HINI_USERPROFILE, app.c_str(),
                                  kInstallationDirectoryKey, "", buffer.data(),
                                  static_cast<platform::ULONG>(buffer.size()));
  return std::string(buffer.data());
}

bool PlatformUserProfile::WriteInstallationDirectory(const std::string& app,
                                                     const std::string& directory) {
  const std::string folder = FolderOf(UserProfilePath());
  // Both checks come before anything is written, so they tell which folders this call itself
  // makes.
  const bool folder_made = !folder.empty() && !Exists(folder);
  // The parent (~/.config) may be missing too in a fresh home.
  const std::string parent = FolderOf(folder);
  const bool parent_made = folder_made && !parent.empty() && !Exists(parent);
  // Made here too: a removal earlier in this run may have taken the folder away.
  if (folder_made && !platform::MakePrivateFolders(folder)) return false;
  if (platform::PrfWriteProfileString(platform::HINI_USERPROFILE, app.c_str(),
                                      kInstallationDirectoryKey, directory.c_str()) == 0) {
    return false;
  }
  if (!folder_made) return true;
  // The folders made here are appended after those already recorded, parent before folder, so the
  // list stays parents first.
  std::vector<std::string> made = QueryCreatedFolders(app);
  if (parent_made) made.push_back(parent);
  made.push_back(folder);
  return WriteCreatedFolders(app, made);
}

bool PlatformUserProfile::DeleteSection(const std::string& app) {
  if (!Exists(UserProfilePath())) return true;
  // Null key and value delete the whole section of app.
  if (platform::PrfWriteProfileString(platform::HINI_USERPROFILE, app.c_str(), nullptr,
                                      nullptr) == 0) {
    return false;
  }
  const std::string path = UserProfilePath();
  // The profile file is deleted once no section remains, leaving no empty file behind.
  if (HasNoSection(path)) (void)::unlink(path.c_str());
  return true;
}

std::vector<std::string> PlatformUserProfile::QueryCreatedFolders(const std::string& app) {
  std::vector<std::string> folders;
  if (!Exists(UserProfilePath())) return folders;
  platform::ULONG size = 0;
  if (!platform::PrfQueryProfileSize(platform::HINI_USERPROFILE, app.c_str(), kCreatedFoldersKey,
                                     &size) ||
      size == 0) {
    return folders;
  }
  std::vector<char> buffer(size + 1);
  platform::PrfQueryProfileString(platform::HINI_USERPROFILE, app.c_str(), kCreatedFoldersKey, "",
                                  buffer.data(), static_cast<platform::ULONG>(buffer.size()));
  // One folder a line.
  std::string text(buffer.data());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are skipped, so "a\n\nb" gives "a" and "b".
    if (end > start) folders.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

bool PlatformUserProfile::WriteCreatedFolders(const std::string& app,
                                              const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) {
    // A folder holding a newline could not be read back as one line, so it is not recorded.
    if (folder.find('\n') != std::string::npos) continue;
    // A folder already in text, as its first line or between two newlines, is written once: {"/x",
    // "/y", "/x"} gives "/x\n/y\n".
    if (text.find(folder + "\n") == 0 || text.find("\n" + folder + "\n") != std::string::npos) {
      continue;  // recorded already
    }
    text += folder + "\n";
  }
  return platform::PrfWriteProfileString(platform::HINI_USERPROFILE, app.c_str(),
                                         kCreatedFoldersKey, text.c_str()) != 0;
}

}  // namespace installer
