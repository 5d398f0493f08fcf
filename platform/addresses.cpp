// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses, paths and words with digits in code-page text (see addresses.h).
#include "platform/addresses.h"

#include <algorithm>
#include <string_view>

namespace platform {
namespace {

bool IsAsciiLetter(UCHAR c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(UCHAR c) { return c >= '0' && c <= '9'; }
// Letters of a run: ASCII and code-page letters, the apostrophe, a foreign letter's stand-in.
bool IsRunLetter(UCHAR c) {
  return IsAsciiLetter(c) || (c >= 0x80 && c <= 0xA7) || c == 0xE1 || c == '\'' || c == 0;
}

// URL schemes that are followed by ':' in addresses people write.
bool IsScheme(std::string_view s) {
  static constexpr std::string_view kSchemes[] = {"file", "ftp",  "ftps", "git",    "http", "https",
                                                  "irc",  "ircs", "ldap", "mailto", "news", "nntp",
                                                  "sftp", "smb",  "ssh",  "tel",    "telnet", "ws",
                                                  "wss",  "xmpp"};
  return std::find(std::begin(kSchemes), std::end(kSchemes), s) != std::end(kSchemes);
}

}  // namespace

void AddressTracker::Feed(UCHAR c) {
  if (IsTokenBlank(c)) {
    ended_ = true;
    return;
  }
  if (ended_) {
    *this = AddressTracker{};
    ended_ = false;
  }
  const bool letter = IsRunLetter(c);
  if (letter || IsDigit(c)) {
    if (runEnded_) digits_ = false, runEnded_ = false;
    if (IsDigit(c)) digits_ = true;
    if (!headDone_) {
      if (IsAsciiLetter(c) && headLength_ < kHead) {
        head_[headLength_++] = static_cast<char>(c | 0x20);
      } else {
        headDone_ = true;  // no scheme and no "www"
        headLength_ = 0;
      }
    }
  } else {
    runEnded_ = true;
    if (c == '/' || c == '\\') address_ = true;
    if (headLength_ > 0 && !headDone_) {
      const std::string_view head(head_, headLength_);
      if ((c == ':' && IsScheme(head)) || (c == '.' && head == "www")) address_ = true;
      headDone_ = true;
    }
    if (c == '@' && afterRun_) address_ = true;  // user@host
  }
  afterRun_ = letter || IsDigit(c);
}

bool IsAddressToken(std::string_view token) {
  AddressTracker t;
  for (char c : token) t.Feed(static_cast<UCHAR>(c));
  return t.InAddress();
}

}  // namespace platform
