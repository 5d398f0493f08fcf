// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's view of the user profile: the "InstallationDirectory" entry under the
// script's application name, and deleting that application's whole section. The program
// backs it with the platform's user profile; tests use an in-memory one.
#pragma once

#include <string>

namespace installer {

inline constexpr const char* kInstallationDirectoryKey = "InstallationDirectory";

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
};

}  // namespace installer
