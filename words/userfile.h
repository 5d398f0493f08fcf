// SPDX-License-Identifier: GPL-3.0-or-later
// The user-word file: plain text in the code page, one word a line (LF, or CR LF when read).
// Reading skips damaged lines (not a word) with a warning and never fails on them. Adding
// appends one line and syncs it to disk before it reports success; removing writes the
// remaining lines, byte for byte, to a copy beside the file and renames it over the file,
// so a crash leaves the old file or the new one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace words {

// True for a word the engine stores: 1..kMaxWordLength bytes, each a word byte of the
// dictionary coding (letters, apostrophe, accented letters).
bool IsStorableWord(std::string_view word);

enum class UserFileStatus {
  kWritable = 0,  // read (or created empty); additions and removals can be written
  kReadOnly,      // read, but the file or its folder cannot be written
  kUnusable,      // could neither be read nor created
};

struct UserFileLoad {
  UserFileStatus status = UserFileStatus::kUnusable;
  std::vector<std::string> words;  // the words of the good lines, in file order
  std::size_t skipped = 0;         // damaged lines skipped (each warned about)
};

// Reads the file at path, creating it empty (and syncing its folder) when missing.
// Warnings for damaged lines go to standard error: "<path>: line N skipped: <why>".
UserFileLoad LoadUserWords(const std::string& path);

// Appends word as one line and syncs the file. A file whose last line lacks its newline gets
// one first. False (nothing or only a partial line written, which the next read skips) when
// the file cannot be opened, written or synced.
[[nodiscard]] bool AppendUserWord(const std::string& path, std::string_view word);

// Rewrites the file without the lines that hold word (ASCII case ignored); every other line
// is kept byte for byte, damaged ones included. Writes "<path>.new", syncs it, renames it over
// path and syncs the folder. *removed: lines taken out. False when anything failed (the old
// file is then unchanged).
[[nodiscard]] bool RemoveUserWord(const std::string& path, std::string_view word, std::size_t* removed);

}  // namespace words
