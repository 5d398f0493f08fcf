// SPDX-License-Identifier: GPL-3.0-or-later
// An exit module for the tests: appends "action directory flags" to zephentry.log in the
// folder named by ZEPHENTRY_LOG_DIR, and refuses a removal (returns 0) when that folder
// holds a file "veto".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "installer/core/exit_module.h"

extern "C" __attribute__((visibility("default"))) platform::LONG zephentry(
    platform::HAB, platform::HWND, platform::ULONG action, const char* directory,
    platform::ULONG flags) {
  const char* folder = std::getenv("ZEPHENTRY_LOG_DIR");
  if (folder == nullptr) return 1;
  const std::string log = std::string(folder) + "/zephentry.log";
  if (FILE* f = std::fopen(log.c_str(), "a")) {
    std::fprintf(f, "%u %s %u\n", static_cast<unsigned>(action), directory,
                 static_cast<unsigned>(flags));
    std::fclose(f);
  }
  struct stat st {};
  const std::string veto = std::string(folder) + "/veto";
  return action == 2 && ::stat(veto.c_str(), &st) == 0 ? 0 : 1;
}
