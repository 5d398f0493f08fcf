// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's command line (see command_line.h).
#include "installer/core/command_line.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/toolkitoptions.h"

namespace installer {

// Every argument starting with "-d" counts. A bare "-d" takes the next argument and skips it,
// while a bare "-d" at the end leaves the value as it was. With current_directory "/home/u" and
// {"-d", "inst/"}, the result is "/home/u/inst". A value of "/" stays "/".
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

// A toolkit length of 2 is treated like -d, skipping the following value unchecked. A length of 1
// stands alone.
std::string CheckArguments(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const int toolkit = platform::ToolkitOptionLength(arg);
    if (arg == "-d" || toolkit == 2) {
      if (i + 1 >= args.size()) {
        return "zephrun: " + arg + " needs a value (usage: zephrun [-d DIRECTORY])";
      }
      ++i;
      continue;
    }
    if (arg.rfind("-d", 0) == 0 || toolkit == 1) continue;
    return "zephrun: unknown argument '" + arg + "' (usage: zephrun [-d DIRECTORY])";
  }
  return std::string();
}

// stat follows links, so a link to a regular marker file counts. An empty folder or an empty
// marker falls back to current_directory.
std::string DiskFolder(const std::string& program_folder, const std::string& current_directory,
                       const std::string& marker) {
  struct stat st {};
  if (!program_folder.empty() && !marker.empty() &&
      ::stat((program_folder + "/" + marker).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    return program_folder;
  }
  return current_directory;
}

}  // namespace installer
