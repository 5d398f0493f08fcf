// SPDX-License-Identifier: GPL-3.0-or-later
// Text that holds letters and is still no word to check: web addresses, e-mail addresses,
// file paths and words with digits. Fed one code-page character at a time, as the word
// assembler sees typed text and as vigcheck reads a line, so both skip the same things.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace platform {

// Follows the current token (the text since the last blank) and says whether the word that
// ends now is to be skipped:
//  - an address: the token holds '/' or '\' (paths, and "scheme://" URLs), starts with
//    "www." or with a URL scheme and ':' (http:, https:, ftp:, file:, mailto:, ...), or holds
//    '@' right after a letter or digit (e-mail); once an address, the token stays one until
//    a blank, so every later word of it is skipped too;
//  - a word with digits: the run of letters, digits and apostrophes it stands in holds a
//    digit (mp3, 3rd, abc123def).
// Blanks are the space, the control characters and the no-break space (0xFF); byte 0 (the
// stand-in for a foreign letter, kForeignLetter) is not one. Leading
// punctuation ("(www.", "<http:") does not hide an address. No allocation; any thread that
// owns the object.
class AddressTracker {
 public:
  // Takes the next character. A word's end is asked about after its ending character was
  // fed: that character may be what makes the word part of an address ("path/", "user@").
  void Feed(UCHAR c);
  // The word that ends now (or the word being typed) is to be skipped. A blank keeps the
  // verdict on the token it ends until the next character starts a new one.
  bool SkipsWord() const { return address_ || digits_; }
  // The current token (or the one a blank just ended) is an address.
  bool InAddress() const { return address_; }
  // Forgets the token (as after a blank).
  void Reset() { *this = AddressTracker{}; }

 private:
  static constexpr std::size_t kHead = 7;  // longest scheme name kept ("mailto", "telnet")
  char head_[kHead] = {};                  // the token's first letters, lower case
  std::uint8_t headLength_ = 0;            // letters in head_
  bool headDone_ = false;                  // the token's first run of letters has ended
  bool address_ = false;                   // the token is an address
  bool digits_ = false;                    // the current run holds a digit
  bool runEnded_ = false;                  // a separator ended the run; the next run is new
  bool afterRun_ = false;                  // the last character was a letter or a digit
  bool ended_ = true;                      // a blank ended the token; the next one is new
};

// True when the blank-free token is an address (as AddressTracker judges it by its end).
bool IsAddressToken(std::string_view token);

// True for the blanks that end a token.
inline bool IsTokenBlank(UCHAR c) { return (c != 0 && c <= 0x20) || c == 0x7F || c == 0xFF; }

}  // namespace platform
