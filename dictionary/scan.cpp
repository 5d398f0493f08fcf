// SPDX-License-Identifier: GPL-3.0-or-later
// Reading every entry of a tree file in order, straight from its bytes: the header, the
// shape of the tree above its leaves, then the leaf chain from the first leaf to the last.
// The dictionary engine loads its index this way (one read of the file, no page cache).
// Each page is checked as the library checks a node it reads; a chain that is longer than
// the file, ends early or goes out of order is damage. The full check (keys against their
// separators, the free list) stays with the checker (check.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "dictionary/treefile.h"
#include "dictionary/treeint.h"

namespace dictionary {

using internal::Get32;
using internal::Node;

bool ReadWholeFile(const std::string& name, std::string* out) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  std::string bytes;
  if (ok && S_ISREG(st.st_mode)) bytes.resize(static_cast<size_t>(st.st_size));
  // Usually one read of the file's size; a file that grows or a short read is read on.
  size_t have = 0;
  while (ok) {
    ssize_t got;
    if (have < bytes.size()) {
      got = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (got > 0) have += static_cast<size_t>(got);
    } else {
      char more[1 << 16];
      got = ::read(fd, more, sizeof more);
      if (got > 0) {
        bytes.append(more, static_cast<size_t>(got));
        have = bytes.size();
      }
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
  }
  ::close(fd);
  if (!ok) return false;
  bytes.resize(have);
  *out = std::move(bytes);
  return true;
}

namespace {

// The shape of the tree from the root down to its leaves, one level at a time: every node
// above the leaves is a sound internal node, each level is chained through prev/next in
// exactly the order of its parents' child links (invariant (8)), and after `height` levels
// come the leaves (invariant (3)), the first and last of them the header's. Only the pages
// above the leaves are read here, a few per hundred of the file; the leaf scan checks each
// leaf and that its chain runs through *leaves (the leaf pages in order) exactly.
bool ShapeSound(const uint8_t* d, int32_t p, int32_t highest, int32_t root, int32_t height, int32_t first,
                int32_t last, std::vector<int32_t>* leaves) {
  if (root < 1 || root > highest || height < 1 || height > internal::kMaxHeight) return false;
  std::vector<int32_t> level{root}, below;
  for (int32_t depth = 1; depth < height; ++depth) {
    for (size_t i = 0; i < level.size(); ++i) {
      const int32_t page = level[i];
      if (page < 1 || page > highest) return false;
      const uint8_t* pd = d + static_cast<size_t>(page) * static_cast<size_t>(p);
      if (!internal::NodeSound(pd, p, highest)) return false;
      const Node n{const_cast<uint8_t*>(pd), p};
      if (n.IsLeaf() || n.Count() < 0) return false;
      if (n.Prev() != (i == 0 ? 0 : level[i - 1]) || n.Next() != (i + 1 == level.size() ? 0 : level[i + 1])) {
        return false;
      }
      below.push_back(n.Leftmost());
      for (int32_t k = 0; k < n.Entries(); ++k) below.push_back(n.Child(k));
      // More pages than the file holds: a loop in the child links.
      if (below.size() > static_cast<size_t>(highest)) return false;
    }
    level.swap(below);
    below.clear();
  }
  if (level.front() != first || level.back() != last) return false;
  *leaves = std::move(level);
  return true;
}

}  // namespace

TreeScanError ScanTreeBytes(std::string_view bytes, const TreeEntryFn& entry) {
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 32) return TreeScanError::kDamaged;
  const int32_t p = Get32(d);
  if (p < 48 || TreeCheckWord(d) != static_cast<uint32_t>(Get32(d + 28))) return TreeScanError::kDamaged;
  if (bytes.size() % static_cast<size_t>(p) != 0) return TreeScanError::kDamaged;
  const int32_t root = Get32(d + 4), highest = Get32(d + 8), first = Get32(d + 12), last = Get32(d + 16);
  const int32_t height = Get32(d + 24);
  if (highest < 0 || static_cast<size_t>(highest) + 1 > bytes.size() / static_cast<size_t>(p)) return TreeScanError::kDamaged;
  if (root == 0) return (height == 0) ? TreeScanError::kNone : TreeScanError::kDamaged;
  if (first < 1 || first > highest || last < 1 || last > highest) return TreeScanError::kDamaged;
  std::vector<int32_t> leaves;
  if (!ShapeSound(d, p, highest, root, height, first, last, &leaves)) return TreeScanError::kDamaged;
  int32_t page = first;
  int32_t previous = 0;
  int32_t visited = 0;
  std::string prev_key;
  int prev_data = -1;
  while (page != 0) {
    if (page < 1 || page > highest || ++visited > highest) return TreeScanError::kDamaged;
    // The chain runs through the leaves the tree above them names, in their order.
    if (static_cast<size_t>(visited) > leaves.size() || leaves[static_cast<size_t>(visited) - 1] != page) {
      return TreeScanError::kDamaged;
    }
    uint8_t* pd = const_cast<uint8_t*>(d) + static_cast<size_t>(page) * static_cast<size_t>(p);
    if (!internal::NodeProblem(pd, p, highest).empty()) return TreeScanError::kDamaged;
    const Node n{pd, p};
    if (!n.IsLeaf() || n.Prev() != previous) return TreeScanError::kDamaged;
    for (int32_t i = 0; i < n.Entries(); ++i) {
      const uint8_t* key = n.Key(i);
      const int32_t length = n.KeyLength(i);
      if (prev_data >= 0) {
        const int c = TreeCompareKeys(reinterpret_cast<const uint8_t*>(prev_key.data()),
                                      static_cast<int32_t>(prev_key.size()), key, length);
        if (c > 0 || (c == 0 && prev_data >= n.Data(i))) return TreeScanError::kDamaged;
      }
      prev_key.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
      prev_data = n.Data(i);
      entry(std::string_view(prev_key), n.Data(i));
    }
    previous = page;
    if (n.Next() == 0 && page != last) return TreeScanError::kDamaged;
    page = n.Next();
  }
  if (static_cast<size_t>(visited) != leaves.size()) return TreeScanError::kDamaged;
  return TreeScanError::kNone;
}

TreeScanError ScanTreeFile(const std::string& name, const TreeEntryFn& entry) {
  std::string bytes;
  if (!ReadWholeFile(name, &bytes)) return TreeScanError::kUnreadable;
  return ScanTreeBytes(bytes, entry);
}

}  // namespace dictionary
