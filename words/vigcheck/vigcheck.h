// SPDX-License-Identifier: GPL-3.0-or-later
// vigcheck: checks text with the dictionary engine. List mode prints the misspelled words,
// one a line; pipe mode (-a) speaks the ispell pipe protocol, so that editors that drive
// ispell or aspell this way can use it. Text is UTF-8 at the edges and code-page text
// inside. The program is main.cpp; this is its logic, fed by the tests directly.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vigcheck {

// Exit statuses.
inline constexpr int kExitClean = 0;       // every checked word is known
inline constexpr int kExitMisspelled = 1;  // list mode: at least one word is not known
inline constexpr int kExitError = 2;       // bad usage, dictionary or input file failure

struct Options {
  bool pipe = false;                 // -a: the ispell pipe protocol
  std::string dictionary;            // -d; empty: found as described in Usage()
  std::string userWords;             // -p; empty: $OV_USER_PATH/words.usr, else none
  unsigned minLength = 1;            // -l: shorter words are not checked
  int exactness = 75;                // -e: 50..99 (larger is stricter)
  unsigned maxSuggestions = 10;      // -n: suggestions per misspelled word in pipe mode
  std::uint16_t codePage = 850;      // -c: the code page words are checked in (850 or 437)
  std::vector<std::string> files;    // list mode inputs; empty: standard input
  bool help = false;
  bool version = false;
};

// The usage text (ends with a newline).
std::string Usage();

// Parses the arguments after the program name. On failure returns false with a one-line
// message in *error.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

// The dictionary to open: the option, else $OV_DICT_PATH/orthovig.dct, else orthovig.dct in
// the current folder or a folder of $DPATH, else the one installed beside the program
// (../share/orthovigil/orthovig.dct from its folder). Empty when none is found.
std::string FindDictionary(const Options& options, const std::string& program_dir);
// The user-word file: the option, else $OV_USER_PATH/words.usr, else none (empty).
std::string FindUserWords(const Options& options);

// Opens the dictionary and runs list or pipe mode on in (list mode: on the files, or on in
// when there are none), writing results to out and messages to err. Returns an exit status.
int Run(const Options& options, const std::string& program_dir, std::istream& in, std::ostream& out,
        std::ostream& err);

// One word of a line: where it starts (in characters) and its code-page text.
struct Word {
  std::size_t offset;
  std::string text;
};
// The words of a line of code-page text that are checked: runs of word characters (letters,
// accented letters, the apostrophe) without the apostrophes at their ends. Skipped: every
// word of a blank-free token that is a web or e-mail address or a path (see
// platform/addresses.h), runs that hold a digit (mp3, 3rd) and runs that hold a letter the
// code page lacks (platform::kForeignLetter: such a word is never checked in pieces).
std::vector<Word> SplitWords(const std::string& line);

}  // namespace vigcheck
