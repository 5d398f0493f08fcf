// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's view of the user profile: the "InstallationDirectory" entry under the
// script's application name, and deleting that application's whole section. The program
// backs it with the platform's user profile; tests use an in-memory one.
#pragma once

#include <string>
#include <vector>

namespace installer {

inline constexpr const char* kInstallationDirectoryKey = "InstallationDirectory";
inline constexpr const char* kCreatedFoldersKey = "CreatedFolders";

class UserProfile {
 public:
  virtual ~UserProfile() = default;
  // The installation directory recorded for app; empty when the product is not installed.
  virtual std::string QueryInstallationDirectory(const std::string& app) = 0;
  // Records directory for app. Returns false when the profile could not be written.
  [[nodiscard]] virtual bool WriteInstallationDirectory(const std::string& app,
                                                        const std::string& directory) = 0;
  // Deletes every key of app. Returns false when the profile could not be written.
  [[nodiscard]] virtual bool DeleteSection(const std::string& app) = 0;
  // The folders the installation made (parents first), recorded so that the removal can
  // delete them again when they are empty. A profile that keeps no record has none.
  virtual std::vector<std::string> QueryCreatedFolders(const std::string& app) {
    (void)app;
    return {};
  }
  // Records folders (parents first). Returns false when the profile could not be written.
  [[nodiscard]] virtual bool WriteCreatedFolders(const std::string& app,
                                                 const std::vector<std::string>& folders) {
    (void)app;
    (void)folders;
    return true;
  }
};

}  // namespace installer
