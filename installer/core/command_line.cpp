// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's command line (see command_line.h).
#include "installer/core/command_line.h"

#include <filesystem>

namespace installer {

std::string PresetDirectory(const std::vector<std::string>& args,
                            const std::string& current_directory) {
  std::string value;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("-d", 0) != 0) continue;
    if (args[i].size() > 2) {
      value = args[i].substr(2);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    }
  }
  if (value.empty()) return value;
  std::filesystem::path path(value);
  if (path.is_relative()) path = std::filesystem::path(current_directory) / path;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace installer
