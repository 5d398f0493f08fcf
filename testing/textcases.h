// SPDX-License-Identifier: GPL-3.0-or-later
// Text as people write it today, with the words that are to be checked in it: typographic
// apostrophes, web and e-mail addresses, paths, words with digits, dashes and quotation
// marks the code page lacks. vigcheck's tests read each text as a line, the word
// assembler's tests type it key by key (through the hook's key translation); both must find
// the same words. Words of two or more letters (the tests check from two letters on).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct TextCase {
  const char* what;
  std::string text;                  // UTF-8
  std::vector<std::string> checked;  // UTF-8, in order
};

inline const std::vector<TextCase>& TextEdgeCases() {
  static const std::vector<TextCase> cases = {
      {"typographic apostrophes", "I\u2019ve you\u2019ve they\u2019ll isn\u2019t O\u2019Brien would\u2019ve",
       {"I've", "you've", "they'll", "isn't", "O'Brien", "would've"}},
      {"a misplaced apostrophe stays visible", "does\u2019nt", {"does'nt"}},
      {"modifier letter apostrophe", "Hawai\u02BCi", {"Hawai'i"}},
      {"URL with a scheme", "see https://example.org/wiki/Main_Page now", {"see", "now"}},
      {"URL with www", "visit www.example.com today", {"visit", "today"}},
      {"address in brackets", "(www.gnu.org) and <ftp:host> here", {"and", "here"}},
      {"e-mail address", "write to jsmith@example.com soon", {"write", "to", "soon"}},
      {"paths", "edit /etc/hosts or C:\\Users\\me\\notes and/or", {"edit", "or"}},
      {"words with digits", "mp3 3rd abc123def x86 ok", {"ok"}},
      {"dash and quotation marks separate", "dash\u2014separated \u201Cquotes\u201D", {"dash", "separated", "quotes"}},
      {"an at sign alone is no address", "meet @ noon", {"meet", "noon"}},
      {"a colon after a plain word", "note: this", {"note", "this"}},
  };
  return cases;
}

}  // namespace testing_support
