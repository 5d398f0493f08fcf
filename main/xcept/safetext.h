// SPDX-License-Identifier: GPL-3.0-or-later
// Text formatting that a signal handler may use: a fixed buffer and a small printf-style
// formatter that allocate nothing, take no lock and call no library function, plus the
// conversion of a wall-clock time to calendar fields without the time-zone database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace orthovig {

// One argument of SafeFormat: a number or a zero-terminated text (null prints nothing).
struct SafeArg {
  SafeArg(std::uint64_t v) : number(v) {}  // NOLINT: implicit on purpose, like printf
  SafeArg(std::int64_t v) : number(static_cast<std::uint64_t>(v)), is_signed(true) {}
  SafeArg(unsigned v) : number(v) {}
  SafeArg(int v)
      : number(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))), is_signed(true) {}
  SafeArg(unsigned long long v) : number(v) {}
  SafeArg(const char* s) : text(s), is_text(true) {}

  std::uint64_t number = 0;    // the value of a number argument
  const char* text = nullptr;  // the text of a text argument; not owned
  bool is_signed = false;      // %d prints a minus sign for a negative signed value
  bool is_text = false;        // true: text is the argument
};

// A text of at most Capacity - 1 bytes, always zero-terminated. Appending past the end
// cuts the text (Truncated() turns true). Async-signal-safe; not shared between threads.
class SafeText {
 public:
  static constexpr std::size_t kCapacity = 4096;

  const char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  bool Truncated() const { return truncated_; }
  void Clear();

  void Append(const char* text);
  void Append(const char* text, std::size_t length);
  void AppendChar(char c);
  // Unsigned number in base 16 with at least min_digits digits (zero-padded), upper- or
  // lower-case letters.
  void AppendHex(std::uint64_t value, int min_digits, bool upper);
  // Number in base 10 with at least min_digits digits (zero-padded).
  void AppendDecimal(std::uint64_t value, int min_digits);

 private:
  char data_[kCapacity] = {};
  std::size_t size_ = 0;
  bool truncated_ = false;
};

// Appends fmt with its conversions replaced by args, in order, to out. Conversions:
// %s (text), %u and %d (decimal), %X and %x (hexadecimal), each with an optional
// zero-padded width (%02d, %016X), and %% for a percent sign. A conversion without an
// argument, or with an argument of the wrong kind, prints nothing. Async-signal-safe.
void SafeFormat(SafeText& out, const char* fmt, std::initializer_list<SafeArg> args);

// Calendar fields of a moment, in the time zone that offset_seconds (east of UTC) gives.
struct CivilTime {
  int year = 1970;     // four digits
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
};

// Splits seconds and nanoseconds since 1970-01-01 UTC, shifted by offset_seconds, into
// calendar fields (proleptic Gregorian). Async-signal-safe.
CivilTime ToCivilTime(std::int64_t seconds, long nanoseconds, long offset_seconds);

// Three-letter English name of a month 1..12 ("Jan" … "Dec"); "???" for any other number.
const char* MonthName(int month);

// Length of a zero-terminated text (0 for null). Async-signal-safe.
std::size_t SafeLength(const char* text);

}  // namespace orthovig
