// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's user profile view backed by the platform's user profile (user.ini in the
// configuration folder).
#pragma once

#include "installer/core/user_profile.h"

namespace installer {

class PlatformUserProfile : public UserProfile {
 public:
  std::string QueryInstallationDirectory(const std::string& app) override;
  [[nodiscard]] bool WriteInstallationDirectory(const std::string& app,
                                                const std::string& directory) override;
  // Deletes app's section; a user profile left without any section is deleted, and so is
  // its folder when the installation made it (it is then recorded among the folders made).
  [[nodiscard]] bool DeleteSection(const std::string& app) override;
  std::vector<std::string> QueryCreatedFolders(const std::string& app) override;
  [[nodiscard]] bool WriteCreatedFolders(const std::string& app,
                                         const std::vector<std::string>& folders) override;

  // Where the user profile lies ($XDG_CONFIG_HOME/orthovigil/user.ini); nothing is created.
  // Empty when neither XDG_CONFIG_HOME nor HOME is an absolute path.
  static std::string UserProfilePath();
};

}  // namespace installer
