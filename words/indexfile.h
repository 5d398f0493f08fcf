// SPDX-License-Identifier: GPL-3.0-or-later
// The index file: a dictionary's word index (wordindex.h) with its search parts made, kept
// on disk so that an open reads it in one go instead of decoding the dictionary and building
// the hash, the sound-alike keys and the two tries again (some 0.1-0.2 s for the bundled
// dictionary). It is made the first time a search needs the parts, and is only a cache: it
// names the dictionary (and commonness file) it was made from by size, modification time and
// (the dictionary) a checksum of its bytes, and is ignored when any of them differ.
//
// FORMAT DETAILS
//
// The file is written and read by one machine's engine: integers are in the machine's byte
// order, which the byte-order word tells apart (a file from another order is ignored).
//
// Header (96 bytes):
//   OFFSET  WIDTH  FIELD
//        0  8      magic "OVIDX\0\0\1" (the last byte is the format's version)
//        8  uint32 byte-order word 0x01020304
//       12  uint32 number of sections (kSections, 14)
//       16  uint64 dictionary file size in bytes
//       24  int64  dictionary modification time, nanoseconds since 1970
//       32  uint64 dictionary checksum (Checksum64 of all its bytes)
//       40  uint64 commonness file size in bytes; 0 when none was read
//       48  int64  commonness file modification time (ns); 0 when none was read
//       56  uint64 the index's word count (WordIndex::count_)
//       64  uint64 the hash's used slots (WordIndex::used_)
//       72  uint64 total file size in bytes
//       80  uint64 checksum (Checksum64) of every byte after the header
//       88  8      zero
// Section table (kSections entries of 16 bytes, at 96):
//        0  uint64 offset of the section from the start of the file (a multiple of 8)
//        8  uint64 length in bytes
// Sections, in this order, each the raw bytes of one member of the index: spellings,
// folded spellings, spelling offsets (uint32 per id), spelling lengths (uint8 per id),
// commonness (uint8 per id), sound-alike keys, key offsets (uint32 per id), key lengths
// (uint8 per id), live marks (uint8 per id), hash slots (uint32), letter-trie nodes
// (16 bytes each: child, sibling, head, byte, 3 zero), letter-trie id chain (uint32 per id),
// sound-trie nodes, sound-trie id chain.
//
// INVARIANTS (checked before a file is used; any failure makes the engine build afresh)
//  (1) magic, byte-order word, section count and total size match; the checksum matches.
//  (2) sections lie inside the file, in order, without overlap, 8-aligned.
//  (3) every per-id section holds the same number of ids, the id count of the index; the
//      element sections' lengths are multiples of their element sizes.
//  (4) the hash holds a power-of-two number of slots, more than the used count.
//  (5) each trie has at least its root node.
//  (6) size, time and checksum name the dictionary being opened, and size and time the
//      commonness file being used.
//  (7) every stored number points inside what it numbers: spellings and keys inside their
//      strings, hash slots and trie chains at ids, trie links at nodes (child and sibling
//      links may still form loops only through damage the checksum would show).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "words/wordindex.h"

namespace words {

// A checksum of bytes (64 bits, eight bytes at a time).
std::uint64_t Checksum64(std::string_view bytes);

// Which dictionary and commonness file an index was made from.
struct IndexSource {
  std::uint64_t dictionarySize = 0;     // bytes
  std::int64_t dictionaryTime = 0;      // modification time, ns since 1970
  std::uint64_t dictionarySum = 0;      // Checksum64 of the dictionary's bytes
  std::uint64_t commonnessSize = 0;     // bytes; 0 when no commonness file was read
  std::int64_t commonnessTime = 0;      // ns; 0 when none was read
  bool operator==(const IndexSource&) const = default;
};

// The index files' paths for a dictionary: beside it ("<dictionary>.vigidx") and in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache: "orthovigil/<hash of the
// dictionary's absolute path>.vigidx"). Either may be empty (no home, no cache folder).
struct IndexPaths {
  std::string beside;
  std::string cache;
};
IndexPaths IndexFilePaths(const std::string& dictionary);

// Reads the index file at path into *index when it is sound and made from source
// (invariants (1)-(6)); false otherwise (*index is then untouched). Any thread.
[[nodiscard]] bool LoadIndexFile(const std::string& path, const IndexSource& source, WordIndex* index);

// Writes index (search parts made) to path, through a temporary file of a unique name
// beside it that is renamed over path, so a reader sees the old file or the whole new one.
// Creates the cache folder when path lies in it. False when it could not be written.
[[nodiscard]] bool SaveIndexFile(const std::string& path, const IndexSource& source, const WordIndex& index);

}  // namespace words
