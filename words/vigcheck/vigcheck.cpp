// SPDX-License-Identifier: GPL-3.0-or-later
// vigcheck's logic (see vigcheck.h).
#include "words/vigcheck/vigcheck.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "dictionary/wordcode.h"
#include "dictionary/words.h"
#include "platform/addresses.h"
#include "platform/codepage.h"

namespace vigcheck {

namespace {

// Only 1 to 9 decimal digits pass, so strtol cannot overflow and a sign, a space or a trailing
// letter is refused: "075" for -e gives 75, "7x" fails; *out stays untouched on failure.
bool ParseNumber(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// An unset variable and an empty one both read as the empty string, which the callers treat as not
// given.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// With an error code, a missing path or a denied lookup reads as false instead of throwing.
bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// UTF-8 to code-page text, character for character, for splitting into words: typographic
// apostrophes read as the apostrophe, a letter the code page lacks becomes
// platform::kForeignLetter (its word is skipped), any other missing character and an
// invalid byte a space. *invalid counts the invalid bytes.
std::string ToCodePage(std::uint16_t cp, const std::string& utf8, std::size_t* invalid) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {  // ASCII is the same in both code pages
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    char32_t c;
    // On a bad sequence one space is written, the count grows and pos steps one byte further, so
    // the scan tries again at the next byte.
    if (!platform::DecodeUtf8(utf8, &pos, &c)) {
      ++pos;
      ++*invalid;
      out.push_back(' ');
      continue;
    }
    // One byte per character, so offsets into the result count characters: "é" takes two UTF-8
    // bytes but one code-page byte, and pipe-mode offsets after it shift by one.
    out.push_back(static_cast<char>(platform::UnicodeToCpWordByte(cp, c)));
  }
  return out;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes of a run that may hold a word: word characters, digits, a foreign letter.
bool IsRunByte(unsigned char c) {
  return dictionary::IsWordByte(c) || IsDigit(c) || c == platform::kForeignLetter;
}

// Calls fn(offset, length) for each word of a line of code-page text that is to be checked:
// the runs of word characters without the apostrophes at their ends, except the words of an
// address, a path or an e-mail address (the whole blank-free token is skipped) and the runs
// that hold a digit or a letter the code page lacks.
template <typename Fn>
void ForEachWord(std::string_view line, Fn fn) {
  // Reads bytes as unsigned so code-page letters above 127 reach the classifiers as positive
  // values.
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(line[k]); };
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && platform::IsTokenBlank(at(i))) ++i;
    const std::size_t token = i;
    while (i < line.size() && !platform::IsTokenBlank(at(i))) ++i;
    // An empty stretch at the line's end, or an address-like token judged whole, yields no word at
    // all, not even its letter runs.
    if (i == token || platform::IsAddressToken(line.substr(token, i - token))) continue;
    std::size_t j = token;
    while (j < i) {
      while (j < i && !IsRunByte(at(j))) ++j;
      std::size_t start = j;
      bool skipped = false;
      for (; j < i && IsRunByte(at(j)); ++j) {
        if (IsDigit(at(j)) || at(j) == platform::kForeignLetter) skipped = true;
      }
      std::size_t end = j;
      while (start < end && line[start] == '\'') ++start;
      while (end > start && line[end - 1] == '\'') --end;
      // Apostrophes go only at the run's ends: "'tis'" gives "tis", "don't" stays whole, and a run
      // of apostrophes alone ends empty and is not reported.
      if (!skipped && end > start) fn(start, end - start);
    }
  }
}

std::string ToUtf8(std::uint16_t cp, const std::string& text) {
  return platform::CpToUtf8(cp, text).text;
}

// The suggestion in the case the user typed: all capitals, a first capital, or as given.
std::string MatchCase(const std::string& typed, std::string suggestion) {
  // All capitals needs at least two characters and no lower-case one: "TEH" gives "THE", "Teh"
  // gives "The", and a lone "I" only counts as a first capital.
  bool all_upper = typed.size() > 1, first_upper = !typed.empty() && std::isupper(static_cast<unsigned char>(typed[0]));
  for (unsigned char c : typed) {
    if (std::islower(c)) all_upper = false;
  }
  if (all_upper) {
    for (auto& c : suggestion) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (first_upper && !suggestion.empty()) {
    suggestion[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(suggestion[0])));
  }
  return suggestion;
}

// Collects the suggestions of one MatchWord call (the engine calls back on this thread).
struct Collector {
  std::vector<std::string> words;
  std::set<std::string> seen;
  unsigned max = 10;
  words::MatchRequest* request = nullptr;
};
// The callback gets no context pointer, so the active Collector reaches it through this
// thread-local, set only around the MatchWord call.
thread_local Collector* t_collector = nullptr;

// Keeps each reported word until max are held, hands every word back with FreeWord whether kept or
// not, and raises the request's stop flag once max is reached.
platform::ULONG CollectMatch(char* word, platform::USHORT) {
  Collector* c = t_collector;
  if (c != nullptr && c->words.size() < c->max) c->words.emplace_back(word);
  FreeWord(word);
  if (c != nullptr && c->words.size() >= c->max) c->request->stop = 1;
  return 1;
}

class Checker {
 public:
  Checker(const Options& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err) {}

  // A word is known when the dictionary finds it or its ASCII-folded form was accepted in this run
  // through *, & or @.
  bool Known(const std::string& word) const {
    return FindWord(word.c_str()) != 0 || (!session_.empty() && session_.count(Fold(word)) != 0);
  }

  // Suggestions in the case typed, without repeats (two spellings may fold together).
  std::vector<std::string> Suggest(const std::string& word) {
    // MatchRequest takes a writable char pointer, so the engine gets a copy, not the caller's
    // string.
    std::string copy = word;
    words::MatchRequest request{copy.data(), 0, static_cast<platform::SHORT>(o_.exactness), 0, 0, &CollectMatch};
    Collector c;
    // Four extra words make up for ones that become duplicates once cased: with -n 10 up to 14 are
    // collected and at most 10 kept.
    c.max = o_.maxSuggestions + 4;
    c.request = &request;
    t_collector = &c;
    // With -n 0 the engine is never asked and the list stays empty.
    if (o_.maxSuggestions > 0) (void)MatchWord(&request);
    // Cleared so a callback outside this call finds no collector.
    t_collector = nullptr;
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& s : c.words) {
      std::string cased = MatchCase(word, s);
      // The first of equal cased spellings is kept, in the order the engine reported them.
      if (seen.insert(cased).second && out.size() < o_.maxSuggestions) out.push_back(cased);
    }
    return out;
  }

  // List mode: one stream. Returns false when a word was misspelled.
  bool List(std::istream& in, const std::string& name) {
    // Becomes false at the first unknown word; every unknown word is written, repeats included.
    bool clean = true;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::size_t invalid = 0;
      const std::string text = ToCodePage(o_.codePage, line, &invalid);
      // The warning sets the failure status, but the line is still checked with its bad bytes as
      // spaces.
      if (invalid > 0) InvalidUtf8(name, number);
      ForEachWord(text, [&](std::size_t start, std::size_t length) {
        // Length counts code-page bytes, one per character; a minimum below 1 is taken as 1.
        if (length < std::max<std::size_t>(o_.minLength, 1)) return;
        // The member string is reused so each word does not need a fresh buffer.
        word_.assign(text, start, length);
        if (Known(word_)) return;
        clean = false;
        out_ << ToUtf8(o_.codePage, word_) << '\n';
      });
    }
    out_.flush();
    return clean;
  }

  // Pipe mode: the ispell protocol on in.
  void Pipe(std::istream& in) {
    // The banner must be the first output; clients wait for it before sending lines.
    out_ << "@(#) International Ispell Version 3.1.20 (but really Orthovigil vigcheck "
         << VIGCHECK_VERSION << ")\n";
    out_.flush();
    bool terse = false;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      // A CR from a CR LF line would otherwise land in the last word.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::size_t invalid = 0;
      const std::string text = ToCodePage(o_.codePage, line, &invalid);
      if (invalid > 0) InvalidUtf8("standard input", number);
      // The first byte picks the command; for a plain line to check, rest goes unused.
      const char command = text.empty() ? '\0' : text[0];
      std::string rest = text.empty() ? std::string() : text.substr(1);
      switch (command) {
        case '*':
          // * saves the word as typed, & saves it folded to lower case, and @ accepts it for this
          // run only, saving nothing.
          Add(Trim(rest), false);
          continue;
        case '&':
          Add(Trim(rest), true);
          continue;
        case '@':
          if (!Trim(rest).empty()) session_.insert(Fold(Trim(rest)));
          continue;
        case '#':  // every added word is on disk already
        case '+':  // TeX mode and the rest of ispell's and aspell's commands: accepted
        case '-':
        case '~':
        case '$':
          continue;
        case '!':
          // In terse mode known words get no "*" reply; % turns it off again.
          terse = true;
          continue;
        case '%':
          terse = false;
          continue;
        default:
          break;
      }
      // A line to check: with '^' the rest of the line; offsets count from the line's start.
      const std::string body = command == '^' ? text : text;
      const std::size_t skip = command == '^' ? 1 : 0;
      for (const Word& w : SplitWords(body.substr(skip))) {
        if (w.text.size() < o_.minLength) continue;
        // With '^' the byte is dropped before splitting and added back: "^teh" splits "teh" at 0
        // and reports offset 1.
        const std::size_t offset = w.offset + skip;
        if (Known(w.text)) {
          if (!terse) out_ << "*\n";
          continue;
        }
        const std::vector<std::string> s = Suggest(w.text);
        const std::string word = ToUtf8(o_.codePage, w.text);
        // No suggestions gives "# word offset"; otherwise "& word count offset:" and the
        // suggestions comma-separated, as in "& teh 2 0: the, ten".
        if (s.empty()) {
          out_ << "# " << word << ' ' << offset << '\n';
        } else {
          out_ << "& " << word << ' ' << s.size() << ' ' << offset << ':';
          for (std::size_t i = 0; i < s.size(); ++i) out_ << (i == 0 ? " " : ", ") << ToUtf8(o_.codePage, s[i]);
          out_ << '\n';
        }
      }
      // The empty line closes the replies to one input line, which the client waits for; the flush
      // lets it read them before it sends more.
      out_ << '\n';
      out_.flush();
    }
  }

  bool failed() const { return failed_; }

 private:
  // ASCII-only folding: adding 32 maps 'A'..'Z' to 'a'..'z', other bytes stay.
  static std::string Fold(std::string w) {
    for (auto& c : w) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return w;
  }
  // A blank-only string gives the empty string.
  static std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
  }
  void InvalidUtf8(const std::string& name, std::size_t line) {
    err_ << "vigcheck: " << name << ": line " << line << ": invalid UTF-8 (bytes taken as spaces)\n";
    // The failure turns the exit status into the error status in Run, whatever was found.
    failed_ = true;
  }
  // Empty words and words with a foreign letter are refused; the word is accepted for this run
  // before saving, so a failed save still leaves it known.
  void Add(std::string word, bool lower) {
    if (lower) word = Fold(word);
    if (word.empty()) return;
    if (word.find(static_cast<char>(platform::kForeignLetter)) != std::string::npos) {
      err_ << "vigcheck: a word with a letter code page " << o_.codePage << " lacks is not added\n";
      return;
    }
    session_.insert(Fold(word));
    if (AddWord(word.c_str()) == words::kAddFailed) {
      err_ << "vigcheck: \"" << ToUtf8(o_.codePage, word) << "\" not saved"
           << (o_.userWords.empty() ? " (no user-word file: -p FILE)" : "") << "; accepted for this run\n";
    }
  }

  const Options& o_;
  std::ostream& out_;
  std::ostream& err_;
  std::set<std::string> session_;  // folded words accepted for this run
  std::string word_;               // the word being checked (list mode)
  bool failed_ = false;
};

}  // namespace

std::string Usage() {
  return "usage: vigcheck [-a] [-d DICTIONARY] [-p USERWORDS] [-l MINLENGTH] [-e EXACTNESS]\n"
         "                [-n SUGGESTIONS] [-c 850|437] [FILE...]\n"
         "Lists the misspelled words of the files (standard input without files), one a line.\n"
         "  -a  speak the ispell pipe protocol on standard input and output instead\n"
         "  -d  dictionary file (default: $OV_DICT_PATH/orthovig.dct, orthovig.dct in the\n"
         "      current folder or on $DPATH, or the installed one)\n"
         "  -p  user-word file (default: $OV_USER_PATH/words.usr; none without it)\n"
         "  -l  words shorter than this are not checked (default 1)\n"
         "  -e  exactness of suggestions, 50..99, larger is stricter (default 75)\n"
         "  -n  suggestions per word in pipe mode (default 10)\n"
         "  -c  code page the words are checked in (default 850)\n"
         "Exit status: 0 all words known, 1 misspelled words found, 2 an error.\n";
}

// A value may be attached ("-e80") or be the next argument ("-e 80"); "--" makes the rest files, a
// lone "-" or any argument not starting with '-' is a file, and a later option overrides an
// earlier one.
bool ParseArguments(const std::vector<std::string>& args, Options* o, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      for (++i; i < args.size(); ++i) o->files.push_back(args[i]);
      break;
    }
    if (a.size() < 2 || a[0] != '-') {
      o->files.push_back(a);
      continue;
    }
    if (a == "-h" || a == "--help") {
      o->help = true;
      continue;
    }
    if (a == "-v" || a == "--version") {
      o->version = true;
      continue;
    }
    if (a == "-a") {
      o->pipe = true;
      continue;
    }
    // The flag is the first two characters, so "-dwords.dct" is -d with a value and "--foo" fails
    // as unknown.
    const std::string flag = a.substr(0, 2);
    if (flag != "-d" && flag != "-p" && flag != "-l" && flag != "-e" && flag != "-n" && flag != "-c") {
      *error = "unknown option " + a;
      return false;
    }
    std::string value;
    if (a.size() > 2) {
      value = a.substr(2);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = "option " + flag + " needs a value";
      return false;
    }
    long n = 0;
    if (flag == "-d") {
      o->dictionary = value;
    } else if (flag == "-p") {
      o->userWords = value;
    } else if (flag == "-l") {
      if (!ParseNumber(value, 1, 64, &n)) {
        *error = "-l wants a length from 1 to 64, not " + value;
        return false;
      }
      o->minLength = static_cast<unsigned>(n);
    } else if (flag == "-e") {
      if (!ParseNumber(value, 50, 99, &n)) {
        *error = "-e wants an exactness from 50 to 99, not " + value;
        return false;
      }
      o->exactness = static_cast<int>(n);
    } else if (flag == "-n") {
      if (!ParseNumber(value, 0, 1000, &n)) {
        *error = "-n wants a number of suggestions from 0 to 1000, not " + value;
        return false;
      }
      o->maxSuggestions = static_cast<unsigned>(n);
    } else if (flag == "-c") {
      // The range check admits numbers between the two pages; IsSupportedCodePage then narrows
      // them to the pages the platform handles.
      if (!ParseNumber(value, 437, 850, &n) || !platform::IsSupportedCodePage(static_cast<platform::USHORT>(n))) {
        *error = "-c wants code page 850 or 437, not " + value;
        return false;
      }
      o->codePage = static_cast<std::uint16_t>(n);
    }
  }
  if (o->pipe && !o->files.empty()) {
    *error = "-a reads standard input only; no files";
    return false;
  }
  return true;
}

// Order: -d, then OV_DICT_PATH (taken without checking the file exists), the current folder, each
// DPATH entry in turn, and two paths beside the program; empty when none holds the file.
std::string FindDictionary(const Options& o, const std::string& program_dir) {
  if (!o.dictionary.empty()) return o.dictionary;
  const std::string env = Env("OV_DICT_PATH");
  if (!env.empty()) return (std::filesystem::path(env) / "orthovig.dct").string();
  std::vector<std::filesystem::path> dirs = {"."};
  std::stringstream dpath(Env("DPATH"));
  // Empty DPATH entries, as from "a::b", are skipped.
  for (std::string d; std::getline(dpath, d, ':');) {
    if (!d.empty()) dirs.emplace_back(d);
  }
  for (const auto& d : dirs) {
    if (IsFile(d / "orthovig.dct")) return (d / "orthovig.dct").string();
  }
  if (!program_dir.empty()) {
    const std::filesystem::path dir(program_dir);
    // lexically_normal collapses the ".." steps in the returned path.
    for (const auto& p : {dir / ".." / "share" / "orthovigil" / "orthovig.dct", dir / ".." / ".." / "data" / "orthovig.dct"}) {
      if (IsFile(p)) return p.lexically_normal().string();
    }
  }
  return {};
}

// No search: without -p or OV_USER_PATH the result is empty and no user-word file is used.
std::string FindUserWords(const Options& o) {
  if (!o.userWords.empty()) return o.userWords;
  const std::string env = Env("OV_USER_PATH");
  if (!env.empty()) return (std::filesystem::path(env) / "words.usr").string();
  return {};
}

// Offsets count code-page bytes from the start of line.
std::vector<Word> SplitWords(const std::string& line) {
  std::vector<Word> out;
  ForEachWord(line, [&](std::size_t start, std::size_t length) { out.push_back({start, line.substr(start, length)}); });
  return out;
}

int Run(const Options& o, const std::string& program_dir, std::istream& in, std::ostream& out, std::ostream& err) {
  // A copy, so the resolved paths never change the caller's options.
  Options options = o;
  options.dictionary = FindDictionary(o, program_dir);
  options.userWords = FindUserWords(o);
  if (options.dictionary.empty()) {
    err << "vigcheck: no dictionary found (give one with -d, or set OV_DICT_PATH)\n";
    return kExitError;
  }
  // The dictionary must be open before any FindWord, MatchWord or AddWord in the checker, and it
  // stays open until CloseDictionary below.
  const auto status = InitDictionary(options.dictionary.c_str(), options.userWords.c_str(), 1);
  switch (status) {
    case words::kDictMissing:
      err << "vigcheck: " << options.dictionary << ": dictionary missing or unreadable\n";
      return kExitError;
    case words::kDictDamaged:
      err << "vigcheck: " << options.dictionary << ": not a dictionary, or damaged\n";
      return kExitError;
    case words::kDictEngineFailure:
      err << "vigcheck: " << options.dictionary << ": the dictionary engine failed (out of memory?)\n";
      return kExitError;
    // A missing user-word file is only reported when one was asked for.
    case words::kDictNoUserWords:
      if (!options.userWords.empty()) {
        err << "vigcheck: " << options.userWords << ": user-word file cannot be read or made; going on without it\n";
      }
      break;
    // Read-only matters only in pipe mode, the one mode that adds words.
    case words::kDictUserWordsReadOnly:
      if (options.pipe) err << "vigcheck: " << options.userWords << ": user-word file is read-only\n";
      break;
    default:
      break;
  }
  Checker checker(options, out, err);
  int result = kExitClean;
  if (options.pipe) {
    checker.Pipe(in);
  } else if (options.files.empty()) {
    if (!checker.List(in, "standard input")) result = kExitMisspelled;
  } else {
    bool unreadable = false;
    for (const auto& f : options.files) {
      std::ifstream file(f, std::ios::binary);
      // An unreadable file or a folder is reported and skipped; the other files are still checked,
      // and the exit status becomes the error one.
      if (!file || std::filesystem::is_directory(f)) {
        err << "vigcheck: " << f << ": cannot be read\n";
        unreadable = true;
        continue;
      }
      if (!checker.List(file, f)) result = kExitMisspelled;
      if (file.bad()) {
        err << "vigcheck: " << f << ": read error\n";
        unreadable = true;
      }
    }
    // The error status overrides the misspelled one.
    if (unreadable) result = kExitError;
  }
  // Closed after all checking, before the final status checks.
  CloseDictionary();
  // Invalid UTF-8 on any line, or a failed write to the output stream, also makes the exit status
  // the error one.
  if (checker.failed()) result = kExitError;
  if (!out) {
    err << "vigcheck: write error\n";
    result = kExitError;
  }
  return result;
}

}  // namespace vigcheck
