// SPDX-License-Identifier: GPL-3.0-or-later
// The index file (format and invariants in indexfile.h).
#include "words/indexfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>


namespace words {

// Trie nodes are copied to and from the file as raw 16-byte records, and SaveIndexFile clears
// bytes 13 to 15 of each one, so both depend on this size.
static_assert(sizeof(WordTrie::Node) == 16, "trie nodes are written as they lie in memory");

namespace {

// LoadIndexFile compares all eight bytes with the file's first eight, so a file that doesn't begin
// with exactly these is rejected.
constexpr char kMagic[8] = {'O', 'V', 'I', 'D', 'X', 0, 0, 1};
// Stored in native byte order, like every section. A file written on a machine of the other order
// reads back as 0x04030201 and is rejected.
constexpr std::uint32_t kByteOrder = 0x01020304u;
constexpr std::uint32_t kSections = 14;
// Equals sizeof(Header): 8 magic bytes, two 4-byte fields and ten 8-byte fields make 96.
constexpr std::size_t kHeader = 96;
// The table of (offset, length) pairs follows the header: 96 + 14 * 16 = 320, which is where the
// first section starts.
constexpr std::size_t kTable = kHeader + kSections * 16;

// Written and read as raw bytes. The five dictionary and commonness fields decide whether the file
// still matches its sources, count and used are restored into the index, and bodySum covers every
// byte after the header.
struct Header {
  char magic[8];
  std::uint32_t byteOrder;
  std::uint32_t sections;
  std::uint64_t dictionarySize;
  std::int64_t dictionaryTime;
  std::uint64_t dictionarySum;
  std::uint64_t commonnessSize;
  std::int64_t commonnessTime;
  std::uint64_t count;
  std::uint64_t used;
  std::uint64_t fileSize;
  std::uint64_t bodySum;
  std::uint64_t zero;
};
static_assert(sizeof(Header) == kHeader);

// Align8 never pads more than 7 bytes, so 8 zeros always suffice.
constexpr char kZeros[8] = {};  // the padding before a section

// Rounds up to a multiple of 8; for example 13 becomes 16 and 16 stays 16.
std::size_t Align8(std::size_t n) { return (n + 7) & ~static_cast<std::size_t>(7); }

}  // namespace

namespace {

// Checksum64 over bytes that come in pieces; total is the length of all of them.
class Checksum {
 public:
  // Seeding with the total length means inputs that differ only by trailing zero bytes still get
  // different sums, even though Final zero-fills the tail.
  explicit Checksum(std::uint64_t total) : h_(0x9E3779B97F4A7C15ull ^ total) {}
  void Update(const char* data, std::size_t size) {
    // Bytes held over from the previous piece complete a word first, so the sum doesn't depend on
    // how the bytes are split. ReadSections relies on this to match the single-piece Checksum64
    // that SaveIndexFile computes.
    while (have_ > 0 && size > 0) {
      buffer_[have_++] = *data++;
      --size;
      if (have_ == 8) {
        Word(buffer_);
        have_ = 0;
      }
    }
    for (; size >= 8; data += 8, size -= 8) Word(data);
    std::memcpy(buffer_, data, size);
    have_ = size;
  }
  // The 0 to 7 leftover bytes are zero-filled into one last word before mixing. Final leaves the
  // state as it is, so call it once.
  std::uint64_t Final() {
    std::uint64_t tail = 0;
    std::memcpy(&tail, buffer_, have_);
    std::uint64_t h = (h_ ^ tail) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
  }

 private:
  // memcpy allows unaligned input; the word is read in native order, so sums differ between byte
  // orders.
  void Word(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h_ = (h_ ^ v) * 0x100000001B3ull;
    h_ ^= h_ >> 29;
  }
  std::uint64_t h_;
  char buffer_[8] = {};
  std::size_t have_ = 0;
};

}  // namespace

std::uint64_t Checksum64(std::string_view bytes) {
  Checksum sum(bytes.size());
  sum.Update(bytes.data(), bytes.size());
  return sum.Final();
}

// The members of the index, in the file's section order.
struct IndexFileAccess {
  // Calls f(member) for each section's member of index, in order.
  template <typename Index, typename F>
  static void Members(Index& index, F&& f) {
    // The call order is the section order. LoadIndexFile and SaveIndexFile refer to sections by
    // position (2 offsets, 9 slots, 10 and 12 nodes, 11 and 13 next), so reordering must update
    // them.
    f(index.text_);
    f(index.folded_);
    f(index.offset_);
    f(index.length_);
    f(index.commonness_);
    f(index.keys_);
    f(index.keyOffset_);
    f(index.keyLength_);
    f(index.live_);
    f(index.slots_);
    f(index.letters_.nodes_);
    f(index.letters_.next_);
    f(index.sounds_.nodes_);
    f(index.sounds_.next_);
  }
  static std::size_t CountOf(const WordIndex& index) { return index.count_; }
  static std::size_t UsedOf(const WordIndex& index) { return index.used_; }
  // (7) every stored number points inside what it numbers, so that no lookup or walk of a
  // file that passed its checksum by chance (or was made by hand) reads out of bounds.
  static bool Bounded(const WordIndex& x) {
    // LoadIndexFile has already checked that length_, keyOffset_ and keyLength_ have this many
    // elements, so indexing them by id stays in range.
    const std::size_t ids = x.offset_.size();
    for (std::size_t id = 0; id < ids; ++id) {
      if (x.offset_[id] + std::size_t{x.length_[id]} > x.text_.size() ||
          x.offset_[id] + std::size_t{x.length_[id]} > x.folded_.size() ||
          x.keyOffset_[id] + std::size_t{x.keyLength_[id]} > x.keys_.size()) {
        return false;
      }
    }
    for (std::uint32_t slot : x.slots_) {
      // Slot values of 0xFFFFFFFE and above pass as they are; every other slot must name an
      // existing id.
      if (slot < 0xFFFFFFFEu && slot >= ids) return false;
    }
    // child and sibling must index nodes_, and head must index next_. next_'s own entries are also
    // checked against next_'s size, with kNone allowed throughout.
    for (const WordTrie* t : {&x.letters_, &x.sounds_}) {
      const std::size_t nodes = t->nodes_.size();
      for (const WordTrie::Node& node : t->nodes_) {
        if ((node.child != WordTrie::kNone && node.child >= nodes) ||
            (node.sibling != WordTrie::kNone && node.sibling >= nodes) ||
            (node.head != WordTrie::kNone && node.head >= t->next_.size())) {
          return false;
        }
      }
      for (std::uint32_t id : t->next_) {
        if (id != WordTrie::kNone && id >= t->next_.size()) return false;
      }
    }
    return true;
  }
  // count_ and used_ are stored in no section; they come from the header.
  static void SetCounts(WordIndex& index, std::size_t count, std::size_t used) {
    index.count_ = count;
    index.used_ = used;
  }
};

namespace {

template <typename T>
std::string_view Bytes(const std::vector<T>& v) {
  // The file holds each vector's memory image, which ReadSections reads straight back.
  return {reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)};
}
std::string_view Bytes(const std::string& s) { return s; }

template <typename T>
std::size_t ElementSize(const std::vector<T>&) {
  return sizeof(T);
}
std::size_t ElementSize(const std::string&) { return 1; }


}  // namespace

// Returns two candidate paths: one beside the dictionary (for "/d/en.dic", "/d/en.dic.vigidx") and
// one under the cache directory. An empty dictionary leaves both empty.
IndexPaths IndexFilePaths(const std::string& dictionary) {
  IndexPaths paths;
  if (dictionary.empty()) return paths;
  paths.beside = dictionary + ".vigidx";
  std::string base;
  // Only absolute values count: a relative XDG_CACHE_HOME falls back to HOME, and with neither
  // there is no cache path.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  }
  if (!base.empty()) {
    std::error_code ec;
    // Normalising the absolute path lets one dictionary reached by different relative paths share
    // a cache name. If that fails, the raw string is hashed instead.
    const std::filesystem::path absolute = std::filesystem::absolute(dictionary, ec);
    const std::string name = ec ? dictionary : absolute.lexically_normal().string();
    char hex[17];
    // 16 hex digits plus the terminating NUL fill the 17 bytes.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Checksum64(name)));
    paths.cache = base + "/orthovigil/" + hex + ".vigidx";
  }
  return paths;
}

namespace {

// Reads size bytes at offset; false on a failure or a short file.
bool ReadAt(int fd, char* to, std::size_t size, std::uint64_t offset) {
  // Loops over short reads and retries EINTR; a return of 0 means the file ended early.
  while (size > 0) {
    const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Reads the sections straight into the members of *index (no second copy of the file),
// checking invariants (1)-(3) and summing the body as it goes.
bool ReadSections(int fd, const Header& h, WordIndex* index) {
  char table_bytes[kTable - kHeader];
  if (!ReadAt(fd, table_bytes, sizeof table_bytes, kHeader)) return false;
  std::uint64_t table[kSections][2];
  // Copying into a uint64 array avoids reading misaligned integers from the byte buffer.
  std::memcpy(table, table_bytes, sizeof table);
  // The total must be fileSize - kHeader to match SaveIndexFile's sum over everything after the
  // header.
  Checksum sum(h.fileSize - kHeader);
  sum.Update(table_bytes, sizeof table_bytes);
  std::uint64_t at = kTable;
  std::size_t i = 0;
  bool ok = true;
  IndexFileAccess::Members(*index, [&](auto& member) {
    const std::uint64_t offset = table[i][0], length = table[i][1];
    ++i;
    if (!ok) return;
    const std::size_t element = ElementSize(member);
    // Sections must come in order without overlap, be 8-aligned, lie inside the file and hold
    // whole elements. The gap must be under 8 bytes: after a section ending at 330, only offset
    // 336 is accepted. offset > fileSize is tested first so fileSize - offset cannot wrap.
    if (offset < at || offset % 8 != 0 || offset > h.fileSize || length > h.fileSize - offset ||
        length % element != 0 || offset - at >= 8) {
      ok = false;
      return;
    }
    // The padding is summed as zeros rather than read, so a file whose padding isn't zero fails
    // the checksum.
    sum.Update(kZeros, static_cast<std::size_t>(offset - at));  // the padding, written as zeros
    member.resize(static_cast<std::size_t>(length / element));
    char* to = reinterpret_cast<char*>(member.data());
    ok = ReadAt(fd, to, static_cast<std::size_t>(length), offset);
    if (ok) sum.Update(to, static_cast<std::size_t>(length));
    at = offset + length;
  });
  // The last section must end exactly at the end of the file; trailing bytes fail.
  return ok && at == h.fileSize && sum.Final() == h.bodySum;
}

}  // namespace

// Everything is read into a local index, and *index is replaced only after every check passes, so
// a failed load leaves it untouched.
bool LoadIndexFile(const std::string& path, const IndexSource& source, WordIndex* index) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  Header h;
  WordIndex loaded;
  bool ok = ::fstat(fd, &st) == 0 && ReadAt(fd, reinterpret_cast<char*>(&h), kHeader, 0);
  // (1), (6)
  ok = ok && std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.byteOrder == kByteOrder &&
       h.sections == kSections && h.fileSize == static_cast<std::uint64_t>(st.st_size) && h.fileSize >= kTable;
  // A file made from a dictionary or commonness file of another size, time or sum is rejected.
  ok = ok && IndexSource{h.dictionarySize, h.dictionaryTime, h.dictionarySum, h.commonnessSize, h.commonnessTime} == source;
  ok = ok && ReadSections(fd, h, &loaded);
  ::close(fd);
  if (!ok) return false;
  // (3)-(5): per-id sections agree; hash and tries have their shape. Elements per section:
  std::size_t n[kSections] = {};
  std::size_t i = 0;
  IndexFileAccess::Members(loaded, [&](auto& member) { n[i++] = member.size(); });
  // Sections 3, 4, 6, 7 and 8 are per-id, so each must have as many elements as there are spelling
  // offsets.
  const std::size_t ids = n[2];  // spelling offsets
  for (std::size_t s : {3, 4, 6, 7, 8}) {
    if (n[s] != ids) return false;
  }
  // Slots must be a nonzero power of two (1024 passes, while 1000 & 999 is nonzero and fails),
  // with used strictly below it and count no greater than ids.
  if (n[9] == 0 || (n[9] & (n[9] - 1)) != 0 || h.used >= n[9] || h.count > ids) return false;
  // Each trie needs at least one node, and its next_ can be no longer than ids.
  if (n[10] == 0 || n[12] == 0 || n[11] > ids || n[13] > ids) return false;
  if (!IndexFileAccess::Bounded(loaded)) return false;
  IndexFileAccess::SetCounts(loaded, static_cast<std::size_t>(h.count), static_cast<std::size_t>(h.used));
  *index = std::move(loaded);
  return true;
}

bool SaveIndexFile(const std::string& path, const IndexSource& source, const WordIndex& index) {
  if (path.empty()) return false;
  // The header and table start as zeros and are filled in only after all sections are appended,
  // when their offsets are known.
  std::string out(kTable, '\0');
  std::size_t k = 0;
  std::uint64_t table[kSections][2] = {};
  IndexFileAccess::Members(index, [&](const auto& member) {
    out.resize(Align8(out.size()), '\0');
    table[k][0] = out.size();
    table[k][1] = Bytes(member).size();
    out.append(Bytes(member));
    ++k;
  });
  // Trie nodes carry three bytes of padding: written as zeros, so equal indexes make equal files.
  for (std::size_t s : {10, 12}) {
    // Byte 13 of each 16-byte node starts its three padding bytes, so this walks nodes by stride
    // 16.
    for (std::uint64_t at = table[s][0] + 13; at < table[s][0] + table[s][1]; at += 16) {
      std::memset(out.data() + at, 0, 3);
    }
  }
  std::memcpy(out.data() + kHeader, table, sizeof table);
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.byteOrder = kByteOrder;
  h.sections = kSections;
  h.dictionarySize = source.dictionarySize;
  h.dictionaryTime = source.dictionaryTime;
  h.dictionarySum = source.dictionarySum;
  h.commonnessSize = source.commonnessSize;
  h.commonnessTime = source.commonnessTime;
  h.count = IndexFileAccess::CountOf(index);
  h.used = IndexFileAccess::UsedOf(index);
  h.fileSize = out.size();
  // The header is left out of the sum so that it can hold the sum.
  h.bodySum = Checksum64(std::string_view(out).substr(kHeader));
  std::memcpy(out.data(), &h, kHeader);

  const std::filesystem::path target(path);
  std::error_code ec;
  // Only the cache path's directory is created; an error is ignored, and mkostemp then fails.
  if (target.has_parent_path() && target.parent_path().filename() == "orthovigil") {
    std::filesystem::create_directories(target.parent_path(), ec);
  }
  // The temporary file sits in the target's directory, so rename replaces the target in one step
  // and readers see either the old file or the new one whole.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates files readable only by the owner; 0644 lets other users read the index.
  bool ok = ::fchmod(fd, 0644) == 0;
  for (std::size_t done = 0; ok && done < out.size();) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close always runs, and its failure also fails the save.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is removed and the old index file stays in place.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace words
