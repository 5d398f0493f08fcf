// SPDX-License-Identifier: GPL-3.0-or-later
// Allocation-free text formatting for the fault handler (see safetext.h).
#include "main/xcept/safetext.h"

namespace orthovig {

std::size_t SafeLength(const char* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != '\0') ++n;
  }
  return n;
}

// Resets the truncated flag as well, so a cleared buffer can be refilled from the start.
void SafeText::Clear() {
  size_ = 0;
  truncated_ = false;
  data_[0] = '\0';
}

void SafeText::Append(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) AppendChar(text[i]);
}

void SafeText::Append(const char* text) { Append(text, SafeLength(text)); }

void SafeText::AppendChar(char c) {
  // One byte is kept for the terminating zero, so at most kCapacity - 1 = 4095 characters fit;
  // after that each further character is dropped and only the flag records the loss.
  if (size_ + 1 >= kCapacity) {
    truncated_ = true;
    return;
  }
  data_[size_++] = c;
  data_[size_] = '\0';
}

// Digits come out least significant first into reversed and are appended backwards. The do-while
// makes 0 print as "0". Padding is capped at 32 so reversed cannot overflow. Example: 0x2A with
// min_digits 4 gives "A200" reversed, then "002A".
void SafeText::AppendHex(std::uint64_t value, int min_digits, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[32];
  int n = 0;
  do {
    reversed[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n < min_digits && n < 32) reversed[n++] = '0';
  while (n > 0) AppendChar(reversed[--n]);
}

void SafeText::AppendDecimal(std::uint64_t value, int min_digits) {
  char reversed[32];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < min_digits && n < 32) reversed[n++] = '0';
  while (n > 0) AppendChar(reversed[--n]);
}

void SafeFormat(SafeText& out, const char* fmt, std::initializer_list<SafeArg> args) {
  const SafeArg* next = args.begin();
  const SafeArg* const end = args.end();
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (*p != '%') {
      out.AppendChar(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      out.AppendChar('%');
      continue;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    const char conversion = *p;
    if (conversion == '\0') break;
    // A conversion with no argument left prints nothing and consumes nothing.
    if (next == end) continue;
    const SafeArg& arg = *next++;
    switch (conversion) {
      case 's':
        if (arg.is_text) out.Append(arg.text);
        break;
      case 'u':
      case 'd':
        if (arg.is_text) break;
        // The magnitude is taken by unsigned negation, which also holds for the lowest int64
        // value, and the sign counts toward the width: %03d of -5 prints "-05".
        if (conversion == 'd' && arg.is_signed && static_cast<std::int64_t>(arg.number) < 0) {
          out.AppendChar('-');
          out.AppendDecimal(0 - arg.number, width > 0 ? width - 1 : 0);
        } else {
          out.AppendDecimal(arg.number, width);
        }
        break;
      case 'X':
      case 'x':
        if (!arg.is_text) out.AppendHex(arg.number, width, conversion == 'X');
        break;
      default:
        break;
    }
  }
}

CivilTime ToCivilTime(std::int64_t seconds, long nanoseconds, long offset_seconds) {
  CivilTime t;
  const std::int64_t local = seconds + offset_seconds;
  std::int64_t days = local / 86400;
  // C++ division truncates toward zero, so a negative remainder is moved into the previous day.
  // Example: local = -1 gives days -1 and rest 86399, that is 23:59:59.
  std::int64_t rest = local % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  t.hundredths = static_cast<int>((nanoseconds / 10000000) % 100);

  // Days since 1970-01-01 to a Gregorian date, counting in 400-year eras from 0000-03-01.
  days += 719468;
  // Floor division for negative day counts. Example: 1970-01-01 gives days 719468, era 4,
  // day_of_era 135080, year_of_era 369, day_of_year 306 and month_index 10, so month 1, day 1 and
  // year 1970.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  t.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  t.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  t.year = static_cast<int>(year_of_era + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

const char* MonthName(int month) {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "???";
}

}  // namespace orthovig
