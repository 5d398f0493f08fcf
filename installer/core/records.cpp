// SPDX-License-Identifier: GPL-3.0-or-later
// The record table and the parser of script text (format in records.h).
#include "installer/core/records.h"

#include <charconv>
#include <optional>
#include <vector>

#include "installer/core/script.h"

namespace installer {

bool RecordTable::Add(RecordId id, std::string bytes) {
  // Number 0 means no record; emplace never overwrites, so a second record of a number is refused
  // and the first one stays.
  if (id == 0) return false;
  return records_.emplace(id, std::move(bytes)).second;
}

const std::string* RecordTable::Find(RecordId id) const {
  auto it = records_.find(id);
  // The pointer refers into a map node, which does not move when later records are added.
  return it == records_.end() ? nullptr : &it->second;
}

const char* ToText(ScriptTextError error) {
  switch (error) {
    case ScriptTextError::kOk: return "no error";
    case ScriptTextError::kSyntax: return "syntax error";
    case ScriptTextError::kBadRecordNumber: return "record number not from 1 to 65535";
    case ScriptTextError::kBadNumber: return "number not from -32768 to 65535";
    case ScriptTextError::kWrongCount: return "wrong amount of numbers for this record kind";
    case ScriptTextError::kDuplicate: return "record number used twice";
  }
  return "unknown error";
}

std::uint16_t EntryTypeFromWord(std::string_view word) {
  if (word == "directory") return ENTRY_DIRECTORY;
  if (word == "file") return ENTRY_FILE;
  if (word == "archive") return ENTRY_ARCHIVE;
  return 0;
}

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

// '\r' counts as blank so lines ending in CRLF tokenize like LF lines.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits one line into words and quoted strings; false on a bad or unterminated string.
bool Tokenize(std::string_view line, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) { ++i; continue; }
    // '#' outside a string ends the line, also right after a word, since the word loop stops there
    // too.
    if (line[i] == '#') break;
    Token token;
    if (line[i] != '"') {
      while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') token.text += line[i++];
      tokens.push_back(std::move(token));
      continue;
    }
    token.quoted = true;
    ++i;
    for (;;) {
      // A string that reaches the end of the line without its closing quote is a syntax error.
      if (i >= line.size()) return false;
      char c = line[i++];
      if (c == '"') break;
      if (c != '\\') { token.text += c; continue; }
      if (i >= line.size()) return false;
      char e = line[i++];
      switch (e) {
        case '\\': token.text += '\\'; break;
        case '"': token.text += '"'; break;
        case 'n': token.text += '\n'; break;
        case 'r': token.text += '\r'; break;
        case 't': token.text += '\t'; break;
        case 'x': {
          // \x takes exactly two hex digits: "\x41" gives 4*16+1 = 65; one digit or none fails.
          int hi = i < line.size() ? HexValue(line[i]) : -1;
          int lo = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
          if (hi < 0 || lo < 0) return false;
          token.text += static_cast<char>(hi * 16 + lo);
          i += 2;
          break;
        }
        default: return false;
      }
    }
    // The closing quote must be followed by a blank, '#' or the line end, so "ab"c is rejected.
    if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') return false;
    tokens.push_back(std::move(token));
  }
  return true;
}

// A quoted token is never a number. A leading '-' is taken off, then "0x" selects base 16 when
// digits follow: "-0x10" gives -16, while "0x" alone is read in base 10 and fails on the 'x'. An
// empty rest or a value that overflows long also fails.
std::optional<long> ParseNumber(const Token& token) {
  if (token.quoted) return std::nullopt;
  std::string_view s = token.text;
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

// Two bytes, low first; values wrap into 16 bits, so -1 and 65535 both give FF FF.
void AppendNumber(std::string& bytes, long value) {
  auto bits = static_cast<std::uint16_t>(value);
  bytes += static_cast<char>(bits & 0xFF);
  bytes += static_cast<char>(bits >> 8);
}

// Turns the tokens after the record number into record bytes.
ScriptTextError BuildRecord(const std::vector<Token>& tokens, std::string& bytes) {
  // tokens[0] is the record number, tokens[1] the unquoted kind word.
  if (tokens.size() < 2 || tokens[1].quoted) return ScriptTextError::kSyntax;
  const std::string& kind = tokens[1].text;
  if (kind == "string") {
    if (tokens.size() != 3 || !tokens[2].quoted) return ScriptTextError::kSyntax;
    // The string's bytes plus a terminating zero; an embedded \x00 is kept as written.
    bytes = tokens[2].text;
    bytes += '\0';
    return ScriptTextError::kOk;
  }
  std::size_t first = 2;
  std::uint16_t entry_type = 0;
  if (kind == "entry") {
    if (tokens.size() < 3) return ScriptTextError::kWrongCount;
    // A quoted type word yields 0 and so a syntax error.
    entry_type = EntryTypeFromWord(tokens[2].quoted ? std::string_view() : tokens[2].text);
    if (entry_type == 0) return ScriptTextError::kSyntax;
    first = 3;
  }
  std::vector<long> numbers;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    std::optional<long> n = ParseNumber(tokens[i]);
    // A quoted token where a number belongs is a syntax error; a bad unquoted one is kBadNumber.
    if (!n) return tokens[i].quoted ? ScriptTextError::kSyntax : ScriptTextError::kBadNumber;
    if (*n < -32768 || *n > 65535) return ScriptTextError::kBadNumber;
    numbers.push_back(*n);
  }
  std::size_t want = 0;  // 0: any amount
  if (kind == "entry") {
    // want counts the written numbers; the entry type put in front makes six numbers in the
    // record.
    want = 5;
    numbers.insert(numbers.begin(), entry_type);
  } else if (kind == "disk") {
    want = 3;
  } else if (kind == "object") {
    want = 6;
  } else if (kind == "list") {
    // The count goes first: "list 3 4" gives 02 00 03 00 04 00.
    numbers.insert(numbers.begin(), static_cast<long>(numbers.size()));
  } else if (kind == "pairs") {
    if (numbers.size() % 2 != 0) return ScriptTextError::kWrongCount;
    // "pairs 1 2 3 4" holds two pairs, so the count is 2, followed by the four numbers.
    numbers.insert(numbers.begin(), static_cast<long>(numbers.size() / 2));
  } else if (kind != "numbers") {
    return ScriptTextError::kSyntax;
  }
  // Compared against the written tokens, because numbers may already hold an inserted type or
  // count.
  if (want != 0 && tokens.size() - first != want) return ScriptTextError::kWrongCount;
  // Caps a record at 32767 numbers, so a list count fits a signed 16-bit number.
  if (numbers.size() > 32767) return ScriptTextError::kWrongCount;
  bytes.clear();
  for (long n : numbers) AppendNumber(bytes, n);
  return ScriptTextError::kOk;
}

}  // namespace

ScriptTextError ParseScriptText(std::string_view text, RecordTable& out, int& error_line) {
  error_line = 0;
  int line_number = 0;
  // A last line without '\n' is still parsed; a trailing '\n' adds no extra line.
  while (!text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    std::vector<Token> tokens;
    ScriptTextError error = ScriptTextError::kOk;
    std::string bytes;
    if (!Tokenize(line, tokens)) {
      error = ScriptTextError::kSyntax;
    } else if (tokens.empty()) {
      // Blank and comment-only lines add nothing but still count for error_line.
      continue;
    } else if (std::optional<long> id = ParseNumber(tokens[0]); !id || *id < 1 || *id > 65535) {
      error = ScriptTextError::kBadRecordNumber;
    } else if (error = BuildRecord(tokens, bytes); error == ScriptTextError::kOk) {
      // With the number already checked to be at least 1, Add can fail here only on a duplicate.
      if (!out.Add(static_cast<RecordId>(*id), std::move(bytes))) {
        error = ScriptTextError::kDuplicate;
      }
    }
    if (error != ScriptTextError::kOk) {
      error_line = line_number;
      // Parsing stops at the first fault; records of earlier lines remain in out.
      return error;
    }
  }
  return ScriptTextError::kOk;
}

}  // namespace installer
