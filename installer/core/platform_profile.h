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
  [[nodiscard]] bool DeleteSection(const std::string& app) override;
};

}  // namespace installer
