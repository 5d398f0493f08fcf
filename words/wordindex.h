// SPDX-License-Identifier: GPL-3.0-or-later
// In-memory index of the dictionary's words: exact lookup through a hash of case-folded
// words, a trie of the folded words and a trie of their sound-alike keys for the close-match
// search, and one commonness class per word. Words are code page bytes; ASCII letters
// compare without regard to case, as the dictionary file compares its keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace words {

// Longest word the index holds or looks up, in bytes.
inline constexpr std::size_t kMaxWordLength = 64;

// Commonness classes: 0 is the most common; kUnknownCommonness is a word no list rated
// (user words, rare words).
inline constexpr std::uint8_t kUnknownCommonness = 7;

// The byte with an ASCII upper-case letter turned into lower case; other bytes unchanged.
constexpr unsigned char FoldByte(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Writes the folded form of word into out (out is resized). Returns false when the word is
// empty or longer than kMaxWordLength.
bool FoldWord(std::string_view word, std::string& out);

// A trie of byte strings whose terminal nodes carry chains of word ids. Nodes keep their
// children in one sibling list in ascending byte order. Built once and extended in place.
class WordTrie {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Node {
    std::uint32_t child = kNone;    // first child, kNone for a leaf
    std::uint32_t sibling = kNone;  // next sibling (higher byte), kNone for the last
    std::uint32_t head = kNone;     // first word id ending here, kNone when none
    unsigned char ch = 0;           // the byte that leads here from the parent
  };

  WordTrie();

  // Adds id under key. The key must not be empty.
  void Insert(std::string_view key, std::uint32_t id);
  // Takes id out of the chain under key. Returns false when it was not there.
  bool Erase(std::string_view key, std::uint32_t id);

  const Node& At(std::uint32_t n) const { return nodes_[n]; }
  static constexpr std::uint32_t Root() { return 0; }
  // The id after id in its node's chain, kNone at the end.
  std::uint32_t Next(std::uint32_t id) const { return id < next_.size() ? next_[id] : kNone; }
  std::size_t NodeCount() const { return nodes_.size(); }
  // Renumbers the nodes so that siblings lie side by side and each family follows its
  // parent's, which makes walks touch far less memory. Later inserts still work.
  void Compact();
  std::size_t MemoryBytes() const;

 private:
  friend struct IndexFileAccess;  // indexfile.cpp writes and reads the members as they are
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> next_;  // chain link per word id
};

// The index. Ids are dense and stay valid; a removed word's id is never reused.
// Not synchronised: the owner serialises Add and Remove against readers.
class WordIndex {
 public:
  static constexpr std::uint32_t kNoWord = 0xFFFFFFFFu;

  WordIndex();

  // Adds word with its commonness class. Returns its id, or kNoWord when the word is empty
  // or too long. A word whose folded form is present already is not added twice: the
  // existing id is returned, its class becomes the more common of the two, and an
  // all-lower-case spelling replaces a capitalised one.
  std::uint32_t Add(std::string_view word, std::uint8_t commonness = kUnknownCommonness);
  // Adds as Add does, but leaves the word out of the search's parts (its sound-alike key and
  // the two tries) until BuildSearchParts: for a bulk load whose lookups are wanted first.
  // Find, Contains, Spelling and the commonness work at once. Not to be mixed with Add or
  // Remove before BuildSearchParts.
  std::uint32_t AddForLookup(std::string_view word, std::uint8_t commonness = kUnknownCommonness);
  // Makes the search's parts of every word added by AddForLookup (in id order, so the tries
  // come out as Add would have made them) and lays them out as Compact does. Touches nothing
  // Find, Contains, Spelling, Commonness or IsLive read, so it may run on another thread
  // while lookups go on (but not while anything changes or a search runs).
  void BuildSearchParts();
  // Makes room for n words without growing the hash on the way.
  void Reserve(std::size_t n);
  // Removes the word (any case). Returns false when it was not present.
  bool Remove(std::string_view word);
  // Id of the word (ASCII case ignored), or kNoWord.
  std::uint32_t Find(std::string_view word) const;
  bool Contains(std::string_view word) const { return Find(word) != kNoWord; }

  // Spelling as added (code page bytes), empty for a removed id.
  std::string_view Spelling(std::uint32_t id) const;
  std::uint8_t Commonness(std::uint32_t id) const { return commonness_[id]; }
  // The sound-alike key of the word (see SoundKey).
  std::string_view SoundKeyOf(std::uint32_t id) const {
    return std::string_view(keys_).substr(keyOffset_[id], keyLength_[id]);
  }
  // Sets the commonness class of the word (any case). Returns false when it is not present.
  bool SetCommonness(std::string_view word, std::uint8_t commonness);
  // Sets the commonness class of a live id. SetCommonness, SetCommonnessOf and Respell touch
  // nothing Find, Contains or IsLive read (lookups compare a folded copy of the spellings),
  // so they too may run while lookups go on on other threads.
  void SetCommonnessOf(std::uint32_t id, std::uint8_t commonness) {
    if (IsLive(id)) commonness_[id] = commonness;
  }
  // Gives a live word another spelling that differs from its own in ASCII case only.
  // Returns false (nothing changed) otherwise.
  bool Respell(std::uint32_t id, std::string_view spelling);
  bool IsLive(std::uint32_t id) const { return id < live_.size() && live_[id] != 0; }
  // Lays the tries out for fast searching; call after adding many words.
  void Compact();

  std::size_t Count() const { return count_; }
  std::uint32_t IdLimit() const { return static_cast<std::uint32_t>(live_.size()); }
  std::size_t MemoryBytes() const;

  const WordTrie& Letters() const { return letters_; }
  const WordTrie& Sounds() const { return sounds_; }

 private:
  friend struct IndexFileAccess;
  std::uint32_t FindFolded(std::string_view folded, std::uint64_t hash) const;
  std::string_view FoldedOf(std::uint32_t id) const {
    return std::string_view(folded_).substr(offset_[id], length_[id]);
  }
  std::uint32_t AddWord(std::string_view word, std::uint8_t commonness, bool search_parts);
  void AddSearchParts(std::uint32_t id, std::string_view folded);
  void Grow();
  void Rehash(std::size_t size);

  std::string text_;                    // spellings, back to back
  std::string folded_;                  // the same, folded: what lookups compare
  std::vector<std::uint32_t> offset_;   // per id: start in text_
  std::vector<std::uint8_t> length_;    // per id: spelling length
  std::vector<std::uint8_t> commonness_;
  std::string keys_;                    // sound-alike keys, back to back
  std::vector<std::uint32_t> keyOffset_;  // per id: start in keys_
  std::vector<std::uint8_t> keyLength_;   // per id: key length
  std::vector<std::uint8_t> live_;
  std::vector<std::uint32_t> slots_;    // open addressing: id, kNoWord empty, kTomb removed
  std::size_t count_ = 0;
  std::size_t used_ = 0;                // slots that are not empty (live or removed)
  WordTrie letters_;                    // folded words
  WordTrie sounds_;                     // sound-alike keys
};

}  // namespace words
