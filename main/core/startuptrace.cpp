// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/core/startuptrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orthovig {

void StartupMark(const char* milestone) {
  static const bool enabled = [] {
    const char* v = std::getenv("OV_TRACE_STARTUP");
    return v != nullptr && v[0] != 0;
  }();
  if (!enabled) return;
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  char line[160];
  const int n = std::snprintf(line, sizeof line, "orthovig-startup %s %lld.%06ld\n", milestone,
                              static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  // One write per line, so lines of different threads never mix.
  if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(n < 160 ? n : 159));
}

}  // namespace orthovig
