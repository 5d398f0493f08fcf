// SPDX-License-Identifier: GPL-3.0-or-later
// Install script records: the table of numbered records compiled into the installer, and the
// parser of the readable script text the table is generated from (installer/*.script).
//
// A record is a byte string under a record number 1..65535: a string record holds its bytes
// and a terminating zero; a number record holds 16-bit signed numbers, little-endian.
//
// Script text, one record a line ('#' starts a comment outside a string):
//   NUMBER string  "text"             string record (escapes \\ \" \n \r \t \xHH)
//   NUMBER numbers N...               number record of the numbers as written
//   NUMBER list    N...               record list: the count, then the numbers
//   NUMBER pairs   A B ...            pair list: the count of pairs, then the numbers
//   NUMBER entry   TYPE N N N N N     ScriptEntry; TYPE is directory, file or archive
//   NUMBER disk    N N N              DiskRecord
//   NUMBER object  N N N N N N        ObjectRecord
// Numbers are decimal or 0x-hexadecimal, from -32768 to 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace installer {

using RecordId = std::uint16_t;  // record number; 0 is no record

// The records of one script. Records are never changed once added.
class RecordTable {
 public:
  // Adds a record. Returns false when id is 0 or a record of that number exists already.
  [[nodiscard]] bool Add(RecordId id, std::string bytes);
  // The bytes of record id, or null when the table holds no such record (always for 0).
  // The pointer stays valid for the life of the table.
  const std::string* Find(RecordId id) const;
  const std::map<RecordId, std::string>& All() const { return records_; }

 private:
  std::map<RecordId, std::string> records_;  // record number -> bytes
};

enum class ScriptTextError {
  kOk = 0,
  kSyntax,           // unknown record kind, missing or unterminated string, stray text
  kBadRecordNumber,  // not a number from 1 to 65535
  kBadNumber,        // not a number from -32768 to 65535
  kWrongCount,       // an entry, disk, object or pair list with the wrong amount of numbers
  kDuplicate,        // the same record number twice
};
const char* ToText(ScriptTextError error);

// Parses script text into records added to out.
// [in] text: the script; [out] out: receives the records; [out] error_line: 1-based line
// of the first fault (0 on success). Returns kOk or the first fault's code; records of the
// lines before it stay in out. Any thread may call.
[[nodiscard]] ScriptTextError ParseScriptText(std::string_view text, RecordTable& out,
                                              int& error_line);

// The value of a script entry type word ("directory", "file", "archive"), or 0.
std::uint16_t EntryTypeFromWord(std::string_view word);

}  // namespace installer
