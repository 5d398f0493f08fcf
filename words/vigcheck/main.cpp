// SPDX-License-Identifier: GPL-3.0-or-later
// vigcheck: checks text with the dictionary engine (see vigcheck.h and words/README.md).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "words/vigcheck/vigcheck.h"

// Help wins over version when both are given, and both win over checking; an argument error prints
// the message and the usage to standard error and exits with the error status.
int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  vigcheck::Options options;
  std::string error;
  if (!vigcheck::ParseArguments(args, &options, &error)) {
    std::cerr << "vigcheck: " << error << "\n" << vigcheck::Usage();
    return vigcheck::kExitError;
  }
  if (options.help) {
    std::cout << vigcheck::Usage();
    return 0;
  }
  if (options.version) {
    std::cout << "vigcheck " << VIGCHECK_VERSION << "\n";
    return 0;
  }
  // /proc/self/exe names the running executable; when it cannot be read, Run gets an empty folder
  // and skips the dictionary search beside the program.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string dir = ec ? std::string() : self.parent_path().string();
  return vigcheck::Run(options, dir, std::cin, std::cout, std::cerr);
}
