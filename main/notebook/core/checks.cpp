// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the settings pages (see checks.h).
#include "main/notebook/core/checks.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/codepage.h"

namespace orthovig::notebook {

// Digits are read up to the first non-digit, so "12s" gives 12 and "s12" gives 0. Clamping to
// 999999 at each step keeps value * 10 from overflowing, however many digits follow.
ULONG LeadingNumber(std::string_view text) {
  ULONG value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<ULONG>(c - '0');
    if (value > 999999) return 999999;
  }
  return value;
}

std::optional<USHORT> CheckNumberField(const NumberField& field, std::string_view text) {
  const ULONG value = LeadingNumber(text);
  // The range test then applies to the read value: "" or "0" in a seconds field (min 1) is
  // refused, and so is "150" in kFloatSecondsField (max 99).
  if (value < field.min || value > field.max) return std::nullopt;
  return static_cast<USHORT>(value);
}

std::string NumberFieldMessage(const NumberField& field) {
  return "Enter a number of " + std::string(field.what) + " from " + std::to_string(field.min) +
         " to " + std::to_string(field.max) + ".";
}

ListPageKind ListPageOf(bool exclude, const char* tabText) {
  // A null tab text selects the program list. The test is a case-sensitive substring search, so
  // "~Window Titles" matches.
  const bool titles = tabText != nullptr && std::strstr(tabText, "Window") != nullptr;
  if (exclude) {
    return titles ? ListPageKind{&Settings::ExcludedTitles, "Window Title to Exclude",
                                 "Excluded Window Titles", false}
                  : ListPageKind{&Settings::ExcludedExes, kProgramEntryLabel,
                                 "Excluded programs", true};
  }
  return titles ? ListPageKind{&Settings::IncludedTitles, "Window Title to Include",
                               "Included Window Titles", false}
                : ListPageKind{&Settings::IncludedExes, kProgramEntryLabel,
                               "Included programs", true};
}

std::vector<std::string> RunningProgramNames() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code overloads, a failure to open or advance /proc ends the loop with the names
  // gathered so far instead of throwing.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    // Only all-digit entries are processes; others such as "self" are skipped.
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::error_code linkError;
    const fs::path exe = fs::read_symlink(it->path() / "exe", linkError);
    if (linkError) continue;  // another user's process, or a kernel thread
    std::string name = exe.filename().string();
    // A program replaced on disk while it runs is shown with this suffix.
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
    if (!name.empty()) names.push_back(std::move(name));
  }
  // std::unique drops only adjacent repeats, so the sort comes first; two processes of one program
  // then give one name.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

ListAdd CheckListAdd(int count, std::string* text) {
  // The count is tested first, so a full list refuses even a text that would otherwise be cut.
  if (count >= kMaxListEntries) return ListAdd::kFull;
  if (text->size() > static_cast<std::size_t>(kMaxEntryChars)) {
    text->resize(kMaxEntryChars);
    return ListAdd::kCut;
  }
  return ListAdd::kAdded;
}

std::string EntryCutMessage(std::string_view stored) {
  return "Entries hold at most " + std::to_string(kMaxEntryChars) +
         " characters. Added as: " + std::string(stored);
}

UCHAR CpToLower(USHORT codePage, UCHAR c) {
  // ASCII is folded directly. Bytes from 0x80 up go through Unicode: a byte for U+00C9 maps to
  // U+00E9, then back to that code page's byte.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<UCHAR>(c + 32) : c;
  const char32_t u = platform::CpToUnicode(codePage, c);
  // Latin-1 capitals À..Þ (without ×): the letters with accents of code pages 437 and 850.
  char32_t lower = u;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) lower = u + 0x20;
  if (lower == u) return c;
  UCHAR out = c;
  // A small letter that the code page has no byte for leaves the byte as it was.
  return platform::UnicodeToCp(codePage, lower, &out) ? out : c;
}

std::string CpToLower(USHORT codePage, std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(CpToLower(codePage, static_cast<UCHAR>(c)));
  return out;
}

bool CpEqualsIgnoringCase(USHORT codePage, std::string_view a, std::string_view b) {
  // Bytes are folded one by one, so texts of different byte lengths never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (CpToLower(codePage, static_cast<UCHAR>(a[i])) !=
        CpToLower(codePage, static_cast<UCHAR>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string StripSpace(std::string_view text) {
  constexpr const char* kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

AbbrevAdd CheckAbbrevAdd(USHORT codePage, const std::vector<std::string>& current,
                         std::string* abbreviation, std::string_view expansion, int* existing) {
  *existing = -1;
  // The limit is tested before trimming, so a full list reports kTooMany even for empty input.
  if (current.size() >= static_cast<std::size_t>(kMaxAbbreviations)) return AbbrevAdd::kTooMany;
  *abbreviation = StripSpace(*abbreviation);
  // Trimming comes first, so "  " is refused as empty and " btw " is compared and stored as "btw".
  if (abbreviation->empty() || expansion.empty()) return AbbrevAdd::kEmpty;
  for (std::size_t i = 0; i < current.size(); ++i) {
    // The first case-insensitive match wins: adding "BTW" while "btw" sits at index 3 gives
    // kExists with *existing 3.
    if (CpEqualsIgnoringCase(codePage, current[i], *abbreviation)) {
      *existing = static_cast<int>(i);
      return AbbrevAdd::kExists;
    }
  }
  return AbbrevAdd::kAdd;
}

bool WavCheckSupported(ULONG major, ULONG minor) {
  // 20.45 (kSystemVersionMajor/Minor) and 21.0 pass; 20.29 and 19.99 fail.
  return major > 20 || (major == 20 && minor >= 30);
}

}  // namespace orthovig::notebook
