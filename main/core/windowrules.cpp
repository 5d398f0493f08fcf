// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's and the match dialog's decisions (see windowrules.h).
#include "main/core/windowrules.h"

#include <cstring>
#include <strings.h>

#include "platform/codepage.h"

namespace orthovig {

namespace {

constexpr ULONG kKeyUp = 0x0040;  // KC_KEYUP

ULONG ScanOf(ULONG mp1) { return (mp1 >> 24) & 0xFF; }
ULONG FlagsOf(ULONG mp1) { return mp1 & 0xFFFF; }

bool IsUpperLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

char32_t ToUpperLetter(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

}  // namespace

bool HasLogOption(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && strcasecmp(argv[i], "/log") == 0) return true;
  }
  return false;
}

std::string AddedStatusText(std::string_view word, bool added) {
  std::string text(word.substr(0, kAddWordChars));
  text += added ? " added to dictionary" : " not added to dictionary";
  return text;
}

int NextBackgroundColor(int index) {
  const int next = index + 1;
  return next > 15 || next < 1 ? 1 : next;
}

const char* AbbreviationsMenuText(ULONG on) {
  return on != 0 ? "Abbreviations ON!" : "Abbreviations OFF!";
}

const char* HotkeysMenuText(ULONG on) { return on != 0 ? "Hotkeys ON!" : "Hotkeys OFF!"; }

bool HotKeyMatches(const HotKey& key, ULONG mp1) {
  return key.usScanCode != 0 && ScanOf(mp1) == key.usScanCode &&
         (FlagsOf(mp1) & key.usModifier) != 0;
}

bool IsSwitchBackKey(const Settings& s, ULONG mp1) {
  return s.Record.fHotKeys != 0 && HotKeyMatches(s.HotKeyTable[1], mp1) &&
         (FlagsOf(mp1) & kKeyUp) == 0;
}

bool IsSwitchToChord(const Settings& s, ULONG mp1) {
  return s.HotKeysOn != 0 && HotKeyMatches(s.HotKeyTable[0], mp1);
}

USHORT OpeningExactness(USHORT stored) {
  if (stored < kMinExactness) return kDefaultExactness;
  if (stored > kMaxExactness) return kMaxExactness;
  return stored;
}

int MatchInsertIndex(const std::vector<SHORT>& listed, SHORT score) {
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] < score) return static_cast<int>(i);
  }
  return static_cast<int>(listed.size());
}

int MatchList::Insert(std::string word, SHORT score) {
  const int at = MatchInsertIndex(scores_, score);
  words_.insert(words_.begin() + at, std::move(word));
  scores_.insert(scores_.begin() + at, score);
  return at;
}

void MatchList::Clear() {
  words_.clear();
  scores_.clear();
}

std::string ReplacementFor(std::string_view matched, std::string_view match, USHORT codePage) {
  std::string out(match.substr(0, kReplacementSize - 1));
  if (matched.empty() || out.empty()) return out;
  const UCHAR first = static_cast<UCHAR>(matched[0]);
  const char32_t firstChar =
      first < 0x80 ? static_cast<char32_t>(first) : platform::CpToUnicode(codePage, first);
  if (!IsUpperLetter(firstChar)) return out;
  const UCHAR lead = static_cast<UCHAR>(out[0]);
  const char32_t leadChar =
      lead < 0x80 ? static_cast<char32_t>(lead) : platform::CpToUnicode(codePage, lead);
  const char32_t upper = ToUpperLetter(leadChar);
  if (upper == leadChar) return out;
  UCHAR byte = 0;
  if (upper < 0x80) {
    out[0] = static_cast<char>(upper);
  } else if (platform::UnicodeToCp(codePage, upper, &byte)) {
    out[0] = static_cast<char>(byte);
  }
  return out;
}

}  // namespace orthovig
