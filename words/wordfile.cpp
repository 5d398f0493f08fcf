// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting a word from the dictionary file. The deletion works on a copy beside the file
// ("<name>.vigdel-<pid>"): the copy is changed through the tree library, checked, synced and
// renamed over the file (the linked file, for a symbolic link), and the folder is synced. A
// crash at any moment therefore leaves the old file or the new one (and at most a stale
// copy, removed by the next deletion).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "dictionary/workcopy.h"
#include "words/engineint.h"

namespace words::engine {

namespace {

constexpr char kCopyMark[] = ".vigdel-";

// The page size in a dictionary file's header; 0 when it cannot be read.
int32_t PageSizeOf(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  unsigned char b[4] = {};
  const bool ok = std::fread(b, 1, 4, f) == 4;
  std::fclose(f);
  return ok ? static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24)) : 0;
}

bool EndsWithFolded(std::string_view word, std::string_view ending) {
  if (ending.size() > word.size()) return false;
  const std::string_view tail = word.substr(word.size() - ending.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(tail[i])) != FoldByte(static_cast<unsigned char>(ending[i]))) return false;
  }
  return true;
}

// Deletes every entry of the open tree that spells word: each (stem, code) split of the word
// at one of the coding's endings, and the whole word without ending. Returns the number of
// entries deleted, or -1 on a tree failure.
int DeleteSpellings(dictionary::TreeHandle h, std::string_view word) {
  int deleted = 0;
  for (int code = 0; code <= dictionary::kSuffixCount; ++code) {
    const std::string_view ending = dictionary::SuffixText(code);
    if (code < dictionary::kSuffixCount && (ending.empty() || !EndsWithFolded(word, ending))) continue;
    const std::string_view stem = word.substr(0, word.size() - ending.size());
    const int r = dictionary::TreeDelete(h, stem, static_cast<uint8_t>(code));
    if (r < 0) return -1;
    if (r == 1) ++deleted;
  }
  return deleted;
}

}  // namespace

bool DeleteFromTreeFile(const std::string& named, std::string_view word) {
  // Through a symbolic link the linked file is replaced (the copy is made beside it, on its
  // file system); the link stays. A file the user may not write is left alone.
  const std::string path = dictionary::ReplaceTarget(named);
  if (!dictionary::MayReplace(path)) return false;
  dictionary::RemoveStaleCopies(path, kCopyMark);
  const int32_t page_size = PageSizeOf(path);
  if (page_size < 48 || page_size > (1 << 20)) return false;
  const std::string copy = dictionary::WorkingCopyName(path, kCopyMark);
  if (!dictionary::CopyFile(path, copy)) {
    ::unlink(copy.c_str());
    return false;
  }
  bool ok = dictionary::TreeInit(8, page_size) == 1;
  int deleted = 0;
  if (ok) {
    const dictionary::TreeHandle h = dictionary::TreeOpen(copy, true, nullptr);
    ok = h != dictionary::TreeHandle::kNone;
    if (ok) {
      deleted = DeleteSpellings(h, word);
      ok = deleted > 0;
      if (dictionary::TreeClose(h) != 1) ok = false;
    }
    if (dictionary::TreeShutdown() != 1) ok = false;
  }
  // The copy replaces the file only when the tree checker finds nothing wrong with it.
  ok = ok && dictionary::CheckTreeFile(copy, nullptr, 1).empty();
  ok = ok && dictionary::SyncPath(copy, false) && ::rename(copy.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(copy.c_str());
    return false;
  }
  (void)dictionary::SyncPath(dictionary::FolderOf(path), true);
  return true;
}

}  // namespace words::engine
