// SPDX-License-Identifier: GPL-3.0-or-later
// Folders of the platform layer (configuration, run time) and the mapping of object names
// to safe file names; the rules are in folders.h.
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/doserror.h"

namespace platform {

// Walks the path one component at a time: for "/a/b" it tries mkdir on "/", "/a" and "/a/b".
// EEXIST is accepted, so folders that already exist keep whatever mode they have.
bool MakePrivateFolders(const std::string& path) {
  std::filesystem::path sofar;
  for (const auto& part : std::filesystem::path(path)) {
    sofar /= part;
    if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // Accepting EEXIST lets a last component that is a plain file get through the loop, and this
  // check rejects it. Because stat follows links, a link to a folder still counts.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ConfigFolder() {
  std::string base;
  // Only an absolute value is used. An empty or relative XDG_CONFIG_HOME falls back to the home
  // folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const struct passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    // Empty when neither HOME nor the password entry gives an absolute path.
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.config";
  }
  const std::string folder = base + "/orthovigil";
  return MakePrivateFolders(folder) ? folder : std::string();
}

namespace {

// A folder that only this user can reach: no link, ours, no rights for group or others.
bool IsPrivateFolder(const std::string& path) {
  // lstat does not follow a link, so a symbolic link fails S_ISDIR. The mask 077 covers every
  // group and other permission bit.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

std::string RuntimeFolder() {
  std::string folder;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    // Only the orthovigil subfolder is checked for privacy below; the folder named by
    // XDG_RUNTIME_DIR is just made if it is missing.
    if (!MakePrivateFolders(run)) return {};
    folder = std::string(run) + "/orthovigil";
  } else {
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    // With uid 1000 and no usable temporary folder, this gives "/tmp/orthovigil-1000".
    folder = (ec ? std::filesystem::path("/tmp") : tmp).string() + "/orthovigil-" +
             std::to_string(::getuid());
  }
  // An existing entry, which may belong to someone else, passes here and is judged by
  // IsPrivateFolder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

ULONG NamedObjectPath(const char* name, std::string_view prefix, std::string_view tag,
                      std::string* path) {
  if (!name || !path) return ERROR_INVALID_NAME;
  std::string_view rest(name);
  auto isSlash = [](char c) { return c == '/' || c == '\\'; };
  // Needs a slash, the prefix and a second slash. With prefix "SHAREMEM" (8 characters), the name
  // must be at least 10 characters long, with slashes at positions 0 and 9.
  if (rest.size() < prefix.size() + 2 || !isSlash(rest[0]) || !isSlash(rest[prefix.size() + 1])) {
    return ERROR_INVALID_NAME;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(rest[i + 1])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return ERROR_INVALID_NAME;
    }
  }
  rest.remove_prefix(prefix.size() + 2);
  if (rest.empty()) return ERROR_INVALID_NAME;

  std::string file(tag);
  file += '-';
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Example: "/SHAREMEM/app/x" with tag "shm" leaves "app/x" here and gives the file name
  // "shm-APP_X".
  for (char c : rest) {
    const auto b = static_cast<unsigned char>(c);
    if (isSlash(c)) {
      file += '_';
    } else if (std::isalnum(b) && b < 0x80) {
      file += static_cast<char>(std::toupper(b));
    } else if (c == '.' || c == '-') {
      file += c;
    } else {
      // For example, '_' becomes "%5F" and byte 0xC3 becomes "%C3". Escaping '_' keeps "A_B" and
      // "A/B" apart, since a slash maps to '_'.
      file += '%';
      file += kHex[b >> 4];
      file += kHex[b & 0xF];
    }
  }
  // The limit counts the tag, the dash and every three-character escape.
  if (file.size() > 200) return ERROR_INVALID_NAME;
  // The name is fully checked before this call, so a bad name never creates a folder.
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return ERROR_PATH_NOT_FOUND;
  *path = folder + "/" + file;
  return NO_ERROR;
}

}  // namespace platform
