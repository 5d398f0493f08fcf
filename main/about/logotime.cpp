// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up logo's display time (logotime.h).
#include "main/about/logotime.h"

#include <climits>
#include <cstdint>

#include "platform/profile.h"

namespace orthovig::about {

// A leading 'X' counts as a missing key before any blanks are skipped, so " X" parses as 0
// instead.
LONG ParseLogoDisplayTime(const char* text) {
  if (text == nullptr) return kMissingLogoTime;
  if (text[0] == 'X') return kMissingLogoTime;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Holding the value at INT32_MAX + 1 keeps a long run of digits from overflowing, and
    // "-2147483648" still reaches INT32_MIN exactly.
    if (value > static_cast<std::int64_t>(INT32_MAX) + 1) value = static_cast<std::int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  // Only the positive side can exceed LONG: "99999999999" stops at 2147483648 and becomes
  // 2147483647.
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<LONG>(value);
}

LONG ReadLogoDisplayTime() {
  char buffer[10] = {};
  // The default "X" is what makes a missing key parse as kMissingLogoTime.
  platform::PrfQueryProfileString(platform::HINI_USERPROFILE, kLogoApplication, kLogoKey, "X",
                                  buffer, sizeof buffer);
  return ParseLogoDisplayTime(buffer);
}

}  // namespace orthovig::about
