// SPDX-License-Identifier: GPL-3.0-or-later
// The tree checker: reads a tree file as it lies on disk and reports every broken invariant
// of treefile.h as "page N: what (k)", k being the invariant's number. It never aborts and
// never trusts a field before checking its range.
#include <fstream>
#include <sstream>

#include "dictionary/treeint.h"

namespace dictionary {
namespace {

using internal::Get32;
using internal::kInternalSlot;
using internal::kLeafSlot;
using internal::kNodeHeader;
using internal::Node;

// An entry's key points into the checked bytes, which outlive the check.
struct Entry {
  std::string_view key;
  // The one-byte data value; Compare uses it to break ties between equal keys.
  uint8_t data = 0;
};

// Each Checker serves one check. Run reads the header, walks the tree from the root while filling
// seen_ and levels_, then checks the level chains, the leaf order across pages, the free list, and
// pages that nothing reaches.
class Checker {
 public:
  // A null compare falls back to TreeCompareKeys. Once max findings are held, Finding drops any
  // more and Walk stops descending.
  Checker(std::string_view bytes, TreeCompare compare, size_t max)
      : bytes_(bytes), compare_(compare ? compare : TreeCompareKeys), max_(max) {}

  std::vector<std::string> Run();

 private:
  bool Full() const { return findings_.size() >= max_; }
  // A finding reads like "page 7: empty leaf (9)". Past max_, findings are dropped silently, so
  // the list never grows beyond max_.
  void Finding(int32_t page, const std::string& what, int invariant) {
    if (Full()) return;
    findings_.push_back("page " + std::to_string(page) + ": " + what + " (" + std::to_string(invariant) + ")");
  }
  int CompareKeys(const Entry& a, const Entry& b) const {
    return internal::CompareKeys(compare_, reinterpret_cast<const uint8_t*>(a.key.data()), static_cast<int32_t>(a.key.size()),
                                 reinterpret_cast<const uint8_t*>(b.key.data()), static_cast<int32_t>(b.key.size()));
  }
  // Keys decide first, then the data byte. For example, two entries with equal keys and data 3 and
  // 5 compare as 3 - 5 = -2, which puts data 3 first.
  int Compare(const Entry& a, const Entry& b) const {
    const int c = CompareKeys(a, b);
    return c != 0 ? c : static_cast<int>(a.data) - static_cast<int>(b.data);
  }
  // Page n starts n * P bytes into the file, and page 0 is the header. Callers pass only page
  // numbers already checked against highest, which Run has checked against the file length.
  Node Page(int32_t n) const {
    return Node{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bytes_.data())) + static_cast<size_t>(n) * p_, p_};
  }
  // The key views bytes inside the page, so it stays valid for as long as bytes_ does.
  static Entry EntryOf(const Node& n, int32_t i) {
    return Entry{std::string_view(reinterpret_cast<const char*>(n.Key(i)), static_cast<size_t>(n.KeyLength(i))), n.Data(i)};
  }
  // Walks the subtree of page at depth; entries must lie in [low, high) (nullptr: open).
  // Returns false when the page could not be walked; *first gets its first leaf entry.
  bool Walk(int32_t page, int32_t depth, const Entry* low, const Entry* high, Entry* first, bool* has_first);
  // CheckNode checks one page on its own: its layout first, then slot padding and entry order.
  void CheckNode(int32_t page, const Node& n);

  std::string_view bytes_;
  TreeCompare compare_;
  size_t max_;
  std::vector<std::string> findings_;
  // P, read from the header by Run; it is 0 until then.
  int32_t p_ = 0;
  TreeHeader h_;
  // Both the tree walk and the free-list walk mark this, so a page found by both is reported, and
  // so is a cycle.
  std::vector<uint8_t> seen_;                  // per page: reached already
  // Row depth - 1 holds the pages met at that depth in walk order. Because children are walked
  // left to right, that is the order their prev and next links must follow.
  std::vector<std::vector<int32_t>> levels_;  // pages of each level, left to right
};

void Checker::CheckNode(int32_t page, const Node& n) {
  // A malformed page is reported under 5 when the message mentions a key and under 4 otherwise. It
  // returns early because slot offsets on such a page cannot be trusted.
  const std::string problem = internal::NodeProblem(n.d, p_, h_.highest);
  if (!problem.empty()) {
    const bool layout = problem.find("key") != std::string::npos;
    Finding(page, problem, layout ? 5 : 4);
    return;
  }
  for (int32_t i = 0; i < n.Entries(); ++i) {
    // Byte 7 of each slot is padding and must be zero.
    if (n.SlotAt(i)[7] != 0) Finding(page, "slot " + std::to_string(i) + " padding byte not zero", 10);
    if (i == 0) continue;
    const Entry a = EntryOf(n, i - 1), b = EntryOf(n, i);
    const int keys = CompareKeys(a, b);
    // This is the same order as Compare. A result of 0 or more flags a duplicate or a descent,
    // such as "b"/0 followed by "a"/0, or "a"/1 followed by "a"/1.
    const int order = keys != 0 ? keys : static_cast<int>(a.data) - static_cast<int>(b.data);
    if (order >= 0) Finding(page, "key " + std::to_string(i) + " not above key " + std::to_string(i - 1), 6);
  }
}

// The page is marked seen before it is read, so a cycle ends at "reached twice" instead of
// recursing. The kMaxHeight test also bounds the recursion depth whatever the header claims.
bool Checker::Walk(int32_t page, int32_t depth, const Entry* low, const Entry* high, Entry* first, bool* has_first) {
  *has_first = false;
  if (Full()) return false;
  if (page < 1 || page > h_.highest) {
    Finding(page, "child page out of range", 2);
    return false;
  }
  if (seen_[static_cast<size_t>(page)]) {
    Finding(page, "reached twice", 2);
    return false;
  }
  seen_[static_cast<size_t>(page)] = 1;
  if (depth > h_.height || depth > internal::kMaxHeight) {
    Finding(page, "below the height of the tree", 3);
    return false;
  }
  const Node n = Page(page);
  // Depth never exceeds height here, so levels_ gains at most height rows.
  if (static_cast<size_t>(depth) > levels_.size()) levels_.resize(static_cast<size_t>(depth));
  levels_[static_cast<size_t>(depth - 1)].push_back(page);
  // A page must be a leaf exactly when it lies at the bottom level.
  if (n.IsLeaf() != (depth == h_.height)) {
    Finding(page, n.IsLeaf() ? "leaf above the bottom level" : "internal node at the bottom level", 3);
    return false;
  }
  const size_t before = findings_.size();
  CheckNode(page, n);
  // Descent stops only when the layout itself is broken. Order faults alone leave the entries
  // readable, so their bounds and children are still checked.
  if (findings_.size() != before && internal::NodeProblem(n.d, p_, h_.highest) != "") return false;
  const int32_t count = n.Entries();
  for (int32_t i = 0; i < count; ++i) {
    const Entry e = EntryOf(n, i);
    // Every entry must lie in [low, high) under Compare, the bounds that the ancestors' separators
    // set.
    if (low != nullptr && Compare(e, *low) < 0) Finding(page, "key " + std::to_string(i) + " below its parent's separator", 7);
    if (high != nullptr && Compare(e, *high) >= 0) Finding(page, "key " + std::to_string(i) + " not below the next separator", 7);
  }
  if (n.IsLeaf()) {
    // Only the root leaf of a one-level tree may be empty.
    if (count == 0 && !(page == h_.root && h_.height == 1)) Finding(page, "empty leaf", 9);
    if (count > 0) {
      *first = EntryOf(n, 0);
      *has_first = true;
    }
    return true;
  }
  if (n.Count() == -1) Finding(page, "internal node without entries (count -1)", 9);
  // The walk returns before reaching any child, so this node's children may later be reported as
  // unreachable.
  if (n.Leftmost() == 0) {
    Finding(page, "leftmost child 0", 9);
    return false;
  }
  // Leftmost child: bounded by this node's low bound and entry 0.
  Entry sub_first;
  bool sub_has = false;
  Entry e0;
  if (count > 0) e0 = EntryOf(n, 0);
  // The leftmost subtree is bounded above by entry 0. With no entries, it inherits this node's own
  // high bound.
  Walk(n.Leftmost(), depth + 1, low, count > 0 ? &e0 : high, &sub_first, &sub_has);
  // A node's first leaf entry is the first one of its leftmost subtree.
  if (sub_has) {
    *first = sub_first;
    *has_first = true;
  }
  for (int32_t i = 0; i < count; ++i) {
    const Entry e = EntryOf(n, i);
    Entry next;
    if (i + 1 < count) next = EntryOf(n, i + 1);
    // Child i covers [entry i, entry i + 1). The last child runs up to this node's high bound.
    Walk(n.Child(i), depth + 1, &e, i + 1 < count ? &next : high, &sub_first, &sub_has);
    // A separator must equal its child's first leaf entry exactly, data byte included. For
    // example, separator "m"/0 over a subtree starting at "m"/1 is reported.
    if (sub_has && Compare(sub_first, e) != 0) {
      Finding(page, "separator " + std::to_string(i) + " is not the first entry below its child", 7);
    }
  }
  return true;
}

std::vector<std::string> Checker::Run() {
  // The header holds P at offset 0, the six tree fields at offsets 4 to 24, and the check word at
  // 28.
  if (bytes_.size() < 32) {
    Finding(0, "file shorter than a header", 1);
    return findings_;
  }
  const auto* d = reinterpret_cast<const uint8_t*>(bytes_.data());
  p_ = Get32(d);
  // Without a usable P no page can be located, so the check ends here.
  if (p_ < 48 || p_ > (1 << 24)) {
    Finding(0, "page size " + std::to_string(p_) + " out of range", 1);
    return findings_;
  }
  if (bytes_.size() < static_cast<size_t>(p_)) {
    Finding(0, "file shorter than one page", 1);
    return findings_;
  }
  // A mismatch is reported, but the check goes on.
  if (TreeCheckWord(d) != static_cast<uint32_t>(Get32(d + 28))) Finding(0, "check word mismatch", 1);
  // Only the first nonzero header byte past offset 32 is reported.
  for (int32_t i = 32; i < p_; ++i) {
    if (d[i] != 0) {
      Finding(0, "header byte " + std::to_string(i) + " not zero", 1);
      break;
    }
  }
  h_ = TreeHeader{p_, Get32(d + 4), Get32(d + 8), Get32(d + 12), Get32(d + 16), Get32(d + 20), Get32(d + 24)};
  const int64_t pages_in_file = static_cast<int64_t>(bytes_.size()) / p_;
  // For example, P = 512 in a 2048-byte file gives 4 pages, 0 to 3, so highest may be at most 3.
  if (h_.highest < 0 || static_cast<int64_t>(h_.highest) + 1 > pages_in_file) {
    Finding(0, "highest page " + std::to_string(h_.highest) + " but the file holds " + std::to_string(pages_in_file) + " pages", 2);
    return findings_;
  }
  if (static_cast<int64_t>(bytes_.size()) != pages_in_file * p_) Finding(0, "file length not a whole number of pages", 2);
  // The root is 0 exactly when the height is 0. Anything else makes the walk meaningless, so the
  // check stops.
  if (h_.height < 0 || h_.height > internal::kMaxHeight || (h_.root == 0) != (h_.height == 0)) {
    Finding(0, "height " + std::to_string(h_.height) + " does not fit root " + std::to_string(h_.root), 3);
    return findings_;
  }
  // Page 0 is never marked, and the unreachable scan starts at 1.
  seen_.assign(static_cast<size_t>(h_.highest) + 1, 0);
  if (h_.root != 0) {
    Entry first;
    bool has_first;
    Walk(h_.root, 1, nullptr, nullptr, &first, &has_first);
    // Level chains and the leaf order across pages.
    for (size_t level = 0; level < levels_.size(); ++level) {
      const auto& pages = levels_[level];
      for (size_t i = 0; i < pages.size(); ++i) {
        const Node n = Page(pages[i]);
        // The first page of a level must have prev 0, and the last must have next 0.
        const int32_t want_prev = i == 0 ? 0 : pages[i - 1];
        const int32_t want_next = i + 1 == pages.size() ? 0 : pages[i + 1];
        if (n.Prev() != want_prev) Finding(pages[i], "previous link " + std::to_string(n.Prev()) + ", expected " + std::to_string(want_prev), 8);
        if (n.Next() != want_next) Finding(pages[i], "next link " + std::to_string(n.Next()) + ", expected " + std::to_string(want_next), 8);
      }
    }
    // Leaf checks run only when the walk reached the bottom level.
    if (levels_.size() == static_cast<size_t>(h_.height) && !levels_.back().empty()) {
      const auto& leaves = levels_.back();
      if (h_.first_leaf != leaves.front()) Finding(0, "first leaf " + std::to_string(h_.first_leaf) + ", expected " + std::to_string(leaves.front()), 8);
      if (h_.last_leaf != leaves.back()) Finding(0, "last leaf " + std::to_string(h_.last_leaf) + ", expected " + std::to_string(leaves.back()), 8);
      bool have_prev = false;
      Entry prev;
      for (int32_t page : leaves) {
        const Node n = Page(page);
        // Malformed leaves are skipped, since their entries cannot be read. The order check then
        // bridges over them.
        if (!internal::NodeProblem(n.d, p_, h_.highest).empty()) continue;
        if (n.Entries() > 0) {
          const Entry e = EntryOf(n, 0);
          // Each nonempty leaf's first entry must rise above the last entry of the previous
          // nonempty leaf.
          if (have_prev && Compare(prev, e) >= 0) Finding(page, "first key not above the previous leaf's last key", 6);
          prev = EntryOf(n, n.Entries() - 1);
          have_prev = true;
        }
      }
    }
  } else if (h_.first_leaf != 0 || h_.last_leaf != 0) {
    Finding(0, "empty tree with first or last leaf set", 8);
  }
  // Free list.
  int32_t steps = 0;
  // The range and seen tests end the loop on a cycle or a stray link, as does Full.
  for (int32_t page = h_.free_head; page != 0 && !Full(); ++steps) {
    if (page < 1 || page > h_.highest) {
      Finding(page, "free page out of range", 2);
      break;
    }
    if (seen_[static_cast<size_t>(page)]) {
      Finding(page, "free page reached twice", 2);
      break;
    }
    seen_[static_cast<size_t>(page)] = 1;
    const uint8_t* f = d + static_cast<size_t>(page) * p_;
    // A free page holds 0 at offset 0 and the next free page at offset 4.
    if (Get32(f) != 0) Finding(page, "free page without 0 at offset 0", 2);
    page = Get32(f + 4);
  }
  int32_t unreachable = 0;
  for (int32_t page = 1; page <= h_.highest; ++page) {
    // Only the first five unreachable pages are reported. The rest are counted but not listed.
    if (!seen_[static_cast<size_t>(page)] && ++unreachable <= 5) Finding(page, "not reachable from the root or the free list", 2);
  }
  return findings_;
}

}  // namespace

std::vector<std::string> CheckTreeBytes(std::string_view bytes, TreeCompare compare, size_t max_findings) {
  return Checker(bytes, compare, max_findings).Run();
}

std::vector<std::string> CheckTreeFile(const std::string& name, TreeCompare compare, size_t max_findings) {
  std::ifstream in(name, std::ios::binary);
  // An unreadable file gives a single finding instead of an empty, sound-looking result.
  if (!in) return {"file " + name + ": cannot be read"};
  // Read whole in one go where the size is known, else as a stream.
  std::string data;
  in.seekg(0, std::ios::end);
  // If tellg fails it returns -1, and the else branch then reads the stream instead.
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size >= 0 && in) {
    data.resize(static_cast<size_t>(size));
    in.read(data.data(), static_cast<std::streamsize>(size));
    // The string shrinks to the bytes actually read, in case the file shrank after tellg.
    data.resize(static_cast<size_t>(in.gcount()));
  } else {
    // The failure state must be cleared before rdbuf can copy the stream.
    in.clear();
    std::ostringstream s;
    s << in.rdbuf();
    data = s.str();
  }
  return CheckTreeBytes(data, compare, max_findings);
}

std::vector<std::string> CheckTree(TreeHandle handle, size_t max_findings) {
  const std::string name = TreeFileName(handle);
  TreeCompare compare = nullptr;
  // The compare of the matching handle is used; with no match it stays null, and the checker then
  // uses TreeCompareKeys.
  for (auto& h : internal::Lib().handles) {
    if (h->id == handle) compare = h->compare;
  }
  // The checker reads the file on disk, not the cache, so changed pages must be written first.
  if (TreeFlush(handle) != 1) {
    return {std::string("flush before the check failed: ") + ToText(TreeLastError().errorcode)};
  }
  return CheckTreeFile(name, compare, max_findings);
}

}  // namespace dictionary

namespace dictionary {

std::string DumpTreeBytes(std::string_view bytes) {
  std::ostringstream out;
  if (bytes.size() < 32) return "short file\n";
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  const int32_t p = internal::Get32(d);
  // Unlike the checker, the dump only requires P of at least 48 and no larger than the bytes. It
  // does not test the check word.
  if (p < 48 || static_cast<size_t>(p) > bytes.size()) return "bad page size\n";
  out << "P=" << p << " root=" << internal::Get32(d + 4) << " highest=" << internal::Get32(d + 8)
      << " first=" << internal::Get32(d + 12) << " last=" << internal::Get32(d + 16)
      << " free=" << internal::Get32(d + 20) << " height=" << internal::Get32(d + 24) << "\n";
  const size_t pages = bytes.size() / static_cast<size_t>(p);
  for (size_t page = 1; page < pages; ++page) {
    const Node n{const_cast<uint8_t*>(d) + page * static_cast<size_t>(p), p};
    out << page << ": ";
    // The page count stands in for highest, so pages past the header's highest are still shown.
    if (!internal::NodeProblem(n.d, p, static_cast<int32_t>(pages)).empty()) {
      out << "(not a node: " << internal::NodeProblem(n.d, p, static_cast<int32_t>(pages)) << ")\n";
      continue;
    }
    out << (n.IsLeaf() ? "leaf" : "node") << " prev=" << n.Prev() << " next=" << n.Next();
    if (!n.IsLeaf()) out << " leftmost=" << n.Leftmost();
    out << " [";
    for (int32_t i = 0; i < n.Entries(); ++i) {
      // Keys are printed as raw bytes, each followed by "/data". Internal nodes add "->child", as
      // in "cat/0->5".
      out << (i ? " " : "") << std::string(reinterpret_cast<const char*>(n.Key(i)), static_cast<size_t>(n.KeyLength(i)))
          << "/" << int(n.Data(i));
      if (!n.IsLeaf()) out << "->" << n.Child(i);
    }
    out << "]\n";
  }
  return out.str();
}

}  // namespace dictionary
