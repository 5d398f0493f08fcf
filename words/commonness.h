// SPDX-License-Identifier: GPL-3.0-or-later
// The commonness side file: one word a line in the code page, each line "<class> <word>",
// class 0 the most common. It is made at build time from Debian's graded English word lists
// (see make-commonness) and read beside the dictionary; the dictionary file does not change.
#pragma once

#include <cstddef>
#include <string>

#include "words/wordindex.h"

namespace words {

enum class CommonnessError {
  kNone = 0,
  kUnreadable,  // the file cannot be opened or read
};

const char* ToText(CommonnessError error);

// Reads the side file at path and sets the class of every listed word the index holds. A word
// listed in several spellings (ASCII case) takes the most common of their classes.
// With respell, the index also takes the side file's spelling of the word: the spelling of
// the most common class, lower case among equals (the dictionary file keeps one spelling per
// stem, so a decoded word can carry a neighbour's capitals). Lines that do not parse (no
// class digit, no word) are skipped and counted in *skipped when skipped is not null.
// Returns kUnreadable when the file cannot be opened (the index is then unchanged) or a read
// fails (classes read before the failure stay set). Call while no search runs on the index.
[[nodiscard]] CommonnessError LoadCommonness(const std::string& path, WordIndex& index,
                                             std::size_t* skipped = nullptr,
                                             bool respell = false);

}  // namespace words
