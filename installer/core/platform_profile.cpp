// SPDX-License-Identifier: GPL-3.0-or-later
// PlatformUserProfile: the "InstallationDirectory" entry in the platform's user profile.
#include "installer/core/platform_profile.h"

#include <vector>

#include "platform/profile.h"

namespace installer {

std::string PlatformUserProfile::QueryInstallationDirectory(const std::string& app) {
  // Sized to the stored value, so that no long path is ever cut to a different folder.
  platform::ULONG size = 0;
  if (!platform::PrfQueryProfileSize(platform::HINI_USERPROFILE, app.c_str(),
                                     kInstallationDirectoryKey, &size) ||
      size == 0) {
    return std::string();
  }
  std::vector<char> buffer(size + 1);
  platform::PrfQueryProfileString(platform::HINI_USERPROFILE, app.c_str(),
                                  kInstallationDirectoryKey, "", buffer.data(),
                                  static_cast<platform::ULONG>(buffer.size()));
  return std::string(buffer.data());
}

bool PlatformUserProfile::WriteInstallationDirectory(const std::string& app,
                                                     const std::string& directory) {
  return platform::PrfWriteProfileString(platform::HINI_USERPROFILE, app.c_str(),
                                         kInstallationDirectoryKey, directory.c_str()) != 0;
}

bool PlatformUserProfile::DeleteSection(const std::string& app) {
  return platform::PrfWriteProfileString(platform::HINI_USERPROFILE, app.c_str(), nullptr,
                                         nullptr) != 0;
}

}  // namespace installer
