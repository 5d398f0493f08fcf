// SPDX-License-Identifier: GPL-3.0-or-later
// The language table of the close-match search (words/language.h).
#include "words/language.h"

namespace words {

namespace {

// Code page 850 letters used in the layouts below.
#define AE_ "\x84"   // ä
#define OE_ "\x94"   // ö
#define UE_ "\x81"   // ü
#define AA_ "\x86"   // å
#define AEL "\x91"   // æ
#define OSL "\x9B"   // ø
#define NT_ "\xA4"   // ñ
#define EAC "\x82"   // é
#define EGR "\x8A"   // è
#define AGR "\x85"   // à
#define CCE "\x87"   // ç
#define OGR "\x95"   // ò
#define UGR "\x97"   // ù

// Order matters: LanguageFor returns entry 0 as the default and entry 8 for "nb" and "nn", so "en"
// must stay first and "no" ninth; a blank in a row marks a key that types no letter, which the
// suggester skips when linking neighbours.
constexpr LanguageRules kLanguages[] = {
    {"en", {"qwertyuiop", "asdfghjkl", "zxcvbnm", ""}, true, false},
    {"de", {"qwertzuiop" UE_, "asdfghjkl" OE_ AE_, "yxcvbnm", ""}, false, true},
    {"fr", {" " EAC " " EGR " " CCE AGR, "azertyuiop", "qsdfghjklm" UGR, "wxcvbn"}, false, false},
    {"es", {"qwertyuiop", "asdfghjkl" NT_, "zxcvbnm", ""}, false, false},
    {"it", {"qwertyuiop" EGR, "asdfghjkl" OGR AGR UGR, "zxcvbnm", ""}, false, false},
    {"nl", {"qwertyuiop", "asdfghjkl", "zxcvbnm", ""}, false, false},
    {"sv", {"qwertyuiop" AA_, "asdfghjkl" OE_ AE_, "zxcvbnm", ""}, false, false},
    {"da", {"qwertyuiop" AA_, "asdfghjkl" AEL OSL, "zxcvbnm", ""}, false, false},
    {"no", {"qwertyuiop" AA_, "asdfghjkl" OSL AEL, "zxcvbnm", ""}, false, false},
};

}  // namespace

const LanguageRules& LanguageFor(std::string_view code) noexcept {
  // Keeps what precedes the first region or encoding mark, so "de_CH.UTF-8" gives "de"; with no
  // mark, find returns npos and the whole code is kept.
  const std::string_view lang = code.substr(0, code.find_first_of("_-.@"));
  if (lang == "nb" || lang == "nn") return kLanguages[8];  // Norwegian written forms
  for (const LanguageRules& rules : kLanguages) {
    if (rules.code == lang) return rules;
  }
  return kLanguages[0];
}

const LanguageRules& LanguageOfDictionary(std::string_view path) noexcept {
  // With no slash, npos + 1 wraps to 0 and the whole path is the name; "/x/de.dct" gives "de.dct",
  // then "de".
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto letter = [lower](char c) { return lower(c) || (c >= 'A' && c <= 'Z'); };
  // Accepts "de" or "en_GB"/"en-GB"; the first two letters must be lower case, so "EN.dct" and
  // "orthovig.dct" fall back to English.
  const bool code = name.size() >= 2 && lower(name[0]) && lower(name[1]) &&
                    (name.size() == 2 || (name.size() == 5 && (name[2] == '_' || name[2] == '-') &&
                                          letter(name[3]) && letter(name[4])));
  return code ? LanguageFor(name) : LanguageFor("en");
}

}  // namespace words
