// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory word index: spellings in one string, an open-addressing hash of folded
// words for exact lookup, and the two tries the close-match search walks.
#include "words/wordindex.h"

#include <cstring>

#include "words/soundkey.h"

namespace words {

namespace {

// kEmpty is the same value as kNoWord, so a probe that reaches an empty slot can return it
// directly as "not found". kTomb marks the slot of a removed word, so probes for other words keep
// going past it.
constexpr std::uint32_t kEmpty = WordIndex::kNoWord;
constexpr std::uint32_t kTomb = 0xFFFFFFFEu;

// Hash of the folded bytes of word (FNV-1a over 8 bytes at a time, then mixed).
std::uint64_t HashFolded(std::string_view folded) {
  // The length goes into the seed because the zero-padded tail cannot tell "ab" from "ab" plus a
  // zero byte; with the length mixed in, the two hash differently.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ folded.size();
  std::size_t i = 0;
  for (; i + 8 <= folded.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, folded.data() + i, 8);
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  // Copies the 0 to 7 bytes left after the 8-byte blocks into a zeroed word; when none are left,
  // the memcpy copies nothing.
  std::uint64_t tail = 0;
  std::memcpy(&tail, folded.data() + i, folded.size() - i);
  h = (h ^ tail) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 32;
  return h;
}

// Folds the stored spelling byte by byte and compares it with a key that is already folded.
// Respell uses this to require that a new spelling folds to the same bytes as the old one.
bool EqualFolded(std::string_view spelling, std::string_view folded) {
  if (spelling.size() != folded.size()) return false;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(spelling[i])) !=
        static_cast<unsigned char>(folded[i])) {
      return false;
    }
  }
  return true;
}

// Only ASCII A to Z count as capitals; a code-page accented capital leaves the word "all lower".
bool IsAllLower(std::string_view word) {
  for (unsigned char c : word) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

}  // namespace

bool FoldWord(std::string_view word, std::string& out) {
  if (word.empty() || word.size() > kMaxWordLength) return false;
  out.resize(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    out[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(word[i])));
  }
  return true;
}

// ---- WordTrie ----

WordTrie::WordTrie() { nodes_.emplace_back(); }

// At each byte, walks the parent's sibling list, which is in ascending order, and inserts a new
// node at its sorted place when the byte is missing. For example, 'b' goes between existing 'a'
// and 'c'. The id is then pushed onto the front of the end node's chain.
void WordTrie::Insert(std::string_view key, std::uint32_t id) {
  std::uint32_t n = Root();
  for (unsigned char c : key) {
    std::uint32_t* link = &nodes_[n].child;
    while (*link != kNone && nodes_[*link].ch < c) link = &nodes_[*link].sibling;
    if (*link == kNone || nodes_[*link].ch != c) {
      Node fresh;
      fresh.ch = c;
      fresh.sibling = *link;
      const auto added = static_cast<std::uint32_t>(nodes_.size());
      *link = added;  // written before nodes_ grows and moves
      nodes_.push_back(fresh);
      n = added;
    } else {
      n = *link;
    }
  }
  // next_ is indexed by word id, so it grows to cover id; the added entries hold kNone, which
  // reads as the end of a chain.
  if (next_.size() <= id) next_.resize(id + 1, kNone);
  next_[id] = nodes_[n].head;
  nodes_[n].head = id;
}

// Only unlinks id from the end node's chain. The nodes stay, so a key whose chain is empty still
// has its path in the trie.
bool WordTrie::Erase(std::string_view key, std::uint32_t id) {
  std::uint32_t n = Root();
  for (unsigned char c : key) {
    std::uint32_t m = nodes_[n].child;
    while (m != kNone && nodes_[m].ch < c) m = nodes_[m].sibling;
    if (m == kNone || nodes_[m].ch != c) return false;
    n = m;
  }
  std::uint32_t* link = &nodes_[n].head;
  while (*link != kNone && *link != id) link = &next_[*link];
  if (*link == kNone) return false;
  *link = next_[id];
  next_[id] = kNone;
  return true;
}

// Copies the nodes depth-first into out, each family side by side. It keeps the pending list as a
// stack. The heads are word ids, so they and next_ need no change.
void WordTrie::Compact() {
  std::vector<Node> out;
  out.reserve(nodes_.size());
  out.push_back(nodes_[Root()]);
  // Each entry: a node already placed in out whose children still need placing.
  std::vector<std::uint32_t> pending = {0};
  while (!pending.empty()) {
    const std::uint32_t placed = pending.back();
    pending.pop_back();
    std::uint32_t old = out[placed].child;
    if (old == kNone) continue;
    const auto first = static_cast<std::uint32_t>(out.size());
    for (; old != kNone; old = nodes_[old].sibling) {
      out.push_back(nodes_[old]);
      // Each copied child first points to the next index; the last one is set back to kNone after
      // the loop.
      out.back().sibling = static_cast<std::uint32_t>(out.size());
    }
    out.back().sibling = kNone;
    out[placed].child = first;
    // Children are pushed last-first so the first child's family is placed next.
    for (auto k = static_cast<std::uint32_t>(out.size()); k-- > first;) pending.push_back(k);
  }
  nodes_.swap(out);
  nodes_.shrink_to_fit();
}

std::size_t WordTrie::MemoryBytes() const {
  return nodes_.capacity() * sizeof(Node) + next_.capacity() * sizeof(std::uint32_t);
}

// ---- WordIndex ----

WordIndex::WordIndex() : slots_(1024, kEmpty) {}

// Linear probing; mask works because slots_ always has a power-of-two size (1024, then doubled).
// The loop always ends: inserts keep used_, tombstones included, at or below three quarters of the
// slots, so an empty slot exists.
std::uint32_t WordIndex::FindFolded(std::string_view folded, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t id = slots_[i];
    if (id == kEmpty) return kNoWord;
    if (id != kTomb && FoldedOf(id) == folded) return id;
  }
}

void WordIndex::Grow() {
  std::size_t size = slots_.size();
  while (size < (count_ + 1) * 2) size *= 2;
  Rehash(size);
}

void WordIndex::Rehash(std::size_t size) {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(size, kEmpty);
  const std::size_t mask = size - 1;
  for (std::uint32_t id : old) {
    if (id == kEmpty || id == kTomb) continue;
    std::size_t i = HashFolded(FoldedOf(id)) & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = id;
  }
  // Only live ids were copied, so no tombstones remain.
  used_ = count_;
}

std::uint32_t WordIndex::Add(std::string_view word, std::uint8_t commonness) {
  return AddWord(word, commonness, true);
}

std::uint32_t WordIndex::AddForLookup(std::string_view word, std::uint8_t commonness) {
  return AddWord(word, commonness, false);
}

void WordIndex::Reserve(std::size_t n) {
  std::size_t size = slots_.size();
  while ((n + 1) * 4 > size * 3) size *= 2;
  if (size != slots_.size()) Rehash(size);
  // About 10 bytes of spelling per word: the texts grow without copying while a dictionary
  // is read in (the copies and their fresh pages were a tenth of the open).
  text_.reserve(n * 10);
  folded_.reserve(n * 10);
  offset_.reserve(n);
  length_.reserve(n);
  commonness_.reserve(n);
  live_.reserve(n);
}

// Appends to keyOffset_ and keyLength_ by position, so it must run for ids in ascending order. An
// empty sound key is stored with length 0 and left out of sounds_, whose Insert needs a key.
void WordIndex::AddSearchParts(std::uint32_t id, std::string_view folded) {
  letters_.Insert(folded, id);
  std::string key;
  SoundKey(folded, key);
  keyOffset_.push_back(static_cast<std::uint32_t>(keys_.size()));
  keyLength_.push_back(static_cast<std::uint8_t>(key.size()));
  keys_.append(key);
  if (!key.empty()) sounds_.Insert(key, id);
}

void WordIndex::BuildSearchParts() {
  const auto limit = static_cast<std::uint32_t>(offset_.size());
  keyOffset_.reserve(limit);
  keyLength_.reserve(limit);
  // Starts at the first id without search parts; removed ids still get an empty entry so the
  // per-id vectors stay aligned.
  for (auto id = static_cast<std::uint32_t>(keyOffset_.size()); id < limit; ++id) {
    if (!IsLive(id)) {  // removed: no key, in neither trie
      keyOffset_.push_back(static_cast<std::uint32_t>(keys_.size()));
      keyLength_.push_back(0);
      continue;
    }
    AddSearchParts(id, FoldedOf(id));
  }
  Compact();
}

std::uint32_t WordIndex::AddWord(std::string_view word, std::uint8_t commonness, bool search_parts) {
  std::string folded;
  if (!FoldWord(word, folded)) return kNoWord;
  const std::uint64_t hash = HashFolded(folded);
  const std::uint32_t found = FindFolded(folded, hash);
  if (found != kNoWord) {
    if (commonness < commonness_[found]) commonness_[found] = commonness;
    // text_ and folded_ grow in step, so one offset_ serves both FoldedOf and Spelling. length_
    // stays the same because equal folded forms have equal lengths.
    if (!IsAllLower(Spelling(found)) && IsAllLower(word)) {
      offset_[found] = static_cast<std::uint32_t>(text_.size());
      text_.append(word);
      folded_.append(folded);
    }
    return found;
  }
  // Grows before the insert would push used_ past three quarters of the slots.
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();

  const auto id = static_cast<std::uint32_t>(offset_.size());
  offset_.push_back(static_cast<std::uint32_t>(text_.size()));
  // Fits in a byte because FoldWord rejected anything over kMaxWordLength (64).
  length_.push_back(static_cast<std::uint8_t>(word.size()));
  text_.append(word);
  folded_.append(folded);
  commonness_.push_back(commonness);
  live_.push_back(1);

  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i] != kEmpty && slots_[i] != kTomb) i = (i + 1) & mask;
  if (slots_[i] == kEmpty) ++used_;
  slots_[i] = id;
  ++count_;
  if (search_parts) AddSearchParts(id, folded);
  return id;
}

bool WordIndex::Remove(std::string_view word) {
  std::string folded;
  if (!FoldWord(word, folded)) return false;
  const std::uint64_t hash = HashFolded(folded);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t id = slots_[i];
    if (id == kEmpty) return false;
    if (id == kTomb || FoldedOf(id) != folded) continue;
    // A tombstone rather than kEmpty, so probes for words placed after this slot still reach them.
    // The id and its bytes are never reused.
    slots_[i] = kTomb;
    // Ids from AddForLookup have no key entry until BuildSearchParts.
    if (id < keyLength_.size()) {  // else its search parts were never made
      letters_.Erase(folded, id);
      if (keyLength_[id] != 0) sounds_.Erase(SoundKeyOf(id), id);
    }
    live_[id] = 0;
    --count_;
    return true;
  }
}

std::uint32_t WordIndex::Find(std::string_view word) const {
  if (word.empty() || word.size() > kMaxWordLength) return kNoWord;
  // Folds into a stack buffer instead of allocating; the length check above guarantees it fits.
  char folded[kMaxWordLength];
  for (std::size_t i = 0; i < word.size(); ++i) {
    folded[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(word[i])));
  }
  const std::string_view key(folded, word.size());
  return FindFolded(key, HashFolded(key));
}

std::string_view WordIndex::Spelling(std::uint32_t id) const {
  if (!IsLive(id)) return {};
  return std::string_view(text_).substr(offset_[id], length_[id]);
}

void WordIndex::Compact() {
  letters_.Compact();
  sounds_.Compact();
}

bool WordIndex::SetCommonness(std::string_view word, std::uint8_t commonness) {
  const std::uint32_t id = Find(word);
  if (id == kNoWord) return false;
  // Find returns only live ids, since removed slots hold kTomb.
  commonness_[id] = commonness;
  return true;
}

bool WordIndex::Respell(std::uint32_t id, std::string_view spelling) {
  // Same length and the same folded form, so folded_, the hash slot and the tries stay valid and
  // only text_ changes, for example "paris" to "Paris".
  if (!IsLive(id) || spelling.size() != length_[id]) return false;
  std::string folded;
  if (!FoldWord(spelling, folded) || !EqualFolded(Spelling(id), folded)) return false;
  std::memcpy(text_.data() + offset_[id], spelling.data(), spelling.size());
  return true;
}

std::size_t WordIndex::MemoryBytes() const {
  // Capacities times element size: 4 bytes for each uint32 vector, 1 for byte vectors and strings.
  return text_.capacity() + folded_.capacity() + offset_.capacity() * 4 + length_.capacity() +
         commonness_.capacity() + live_.capacity() + slots_.capacity() * 4 +
         keys_.capacity() + keyOffset_.capacity() * 4 + keyLength_.capacity() +
         letters_.MemoryBytes() + sounds_.MemoryBytes();
}

}  // namespace words
