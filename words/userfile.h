// SPDX-License-Identifier: GPL-3.0-or-later
// The user-word file: plain text in the code page, one word a line (LF, or CR LF when read).
// Reading skips damaged lines (not a word) with a warning and never fails on them. Adding
// appends one line and syncs it to disk before it reports success; removing writes the
// remaining lines, byte for byte, to a copy beside the file and renames it over the file,
// so a crash leaves the old file or the new one. Several processes may use one file at once:
// every change holds an flock on the file from its read to its sync or rename (readers a
// shared one), so an acknowledged addition or removal is never undone by another's.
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
// one first. False when the file cannot be opened, written or synced; a write or sync that
// fails (a full disk) cuts the file back to its old size, so no fragment of the word stays.
[[nodiscard]] bool AppendUserWord(const std::string& path, std::string_view word);

// Rewrites the file without the lines that hold word (ASCII case ignored); every other line
// is kept byte for byte, damaged ones included. Writes a temporary file of a unique name
// beside the file ("<file>.XXXXXX"), syncs it, renames it over the file and syncs the folder.
// A symbolic link is followed: the file it names is replaced, the link stays. A file that
// cannot be written itself is never replaced. *removed: lines taken out. False when anything
// failed (the old file is then unchanged).
[[nodiscard]] bool RemoveUserWord(const std::string& path, std::string_view word, std::size_t* removed);

}  // namespace words
