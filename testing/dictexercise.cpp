// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary exercise of dictexercise.h, over in-memory files.
#include "testing/dictexercise.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "dictionary/fileio.h"
#include "dictionary/treefile.h"

namespace testing_support {
namespace {

using namespace dictionary;

// The in-memory files, by name; an open file works on its entry directly.
std::map<std::string, std::string>& Files() {
  static std::map<std::string, std::string> files;
  return files;
}

// Reads and writes made so far in this exercise, and the budget: a million, and forty for
// each page of the input and word tried (a walk along a level may visit every page for
// every word). Past it every operation fails: a run that needs that many is going round in
// circles, and failing ends it quickly.
int64_t g_operations = 0;
int64_t g_budget = 0;

// Whether the files say they read back their own bytes (as the importer's in-memory working
// copy does), so the cache keeps pages' soundness notes across evictions: chosen per input.
bool g_reads_back_own = false;

class MemoryFile final : public FileIo {
 public:
  explicit MemoryFile(std::string* bytes) : bytes_(bytes) {}
  int64_t Seek(int64_t offset) override {
    if (offset < 0) return -1;
    at_ = offset;
    return at_;
  }
  int64_t Read(void* data, int64_t size) override {
    if (size < 0 || ++g_operations > g_budget) return -1;
    const int64_t length = static_cast<int64_t>(bytes_->size());
    const int64_t n = at_ >= length ? 0 : std::min(size, length - at_);
    if (n > 0) std::memcpy(data, bytes_->data() + at_, static_cast<size_t>(n));
    at_ += n;
    return n;
  }
  int64_t Write(const void* data, int64_t size) override {
    // These files never need more than a few megabytes; a larger write fails, as a full
    // disk would.
    if (size < 0 || at_ + size > (int64_t{64} << 20) || ++g_operations > g_budget) return -1;
    if (static_cast<size_t>(at_ + size) > bytes_->size()) bytes_->resize(static_cast<size_t>(at_ + size), '\0');
    std::memcpy(bytes_->data() + at_, data, static_cast<size_t>(size));
    at_ += size;
    return size;
  }
  bool Close() override { return true; }
  // True when asked for: only the one writable handle on a file writes it (the checker and
  // read-only handles only read).
  bool ReadsBackOwnBytes() const override { return g_reads_back_own; }

 private:
  std::string* bytes_;
  int64_t at_ = 0;
};

std::unique_ptr<FileIo> OpenMemory(const std::string& name, FileMode mode) {
  auto it = Files().find(name);
  if (it == Files().end()) {
    if (mode != FileMode::kCreate) return nullptr;
    it = Files().emplace(name, std::string()).first;
  }
  if (mode == FileMode::kCreate) it->second.clear();
  return std::make_unique<MemoryFile>(&it->second);
}

// Installs the in-memory opener for its lifetime.
class MemoryScope {
 public:
  MemoryScope() : previous_(SetFileOpener(OpenMemory)) {}
  ~MemoryScope() {
    (void)SetFileOpener(std::move(previous_));
    Files().clear();
  }
  MemoryScope(const MemoryScope&) = delete;
  MemoryScope& operator=(const MemoryScope&) = delete;

 private:
  FileOpener previous_;
};

// A small deterministic generator, seeded from the input.
struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Words to find and insert: runs of letters taken from the file itself (so they land near
// its keys), then made-up words with shared stems, and keys too long for small pages and
// for any page.
std::vector<std::pair<std::string, uint8_t>> Words(const uint8_t* data, size_t size, Random& random) {
  std::vector<std::pair<std::string, uint8_t>> words;
  std::string run;
  for (size_t i = 0; i <= size && words.size() < 24; ++i) {
    const uint8_t c = i < size ? data[i] : 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      run += static_cast<char>(c);
    } else {
      if (!run.empty()) words.emplace_back(run, static_cast<uint8_t>(random.Next() % 166));
      run.clear();
    }
  }
  static const char* const kStems[] = {"", "a", "con", "contra", "pre", "Pre", "x", "zz"};
  const int made = 16 + static_cast<int>(random.Next() % 48);
  for (int i = 0; i < made; ++i) {
    std::string w = kStems[random.Next() % 8];
    const int extra = static_cast<int>(random.Next() % 9);
    for (int j = 0; j < extra; ++j) w += static_cast<char>('a' + random.Next() % 6);
    words.emplace_back(w, static_cast<uint8_t>(random.Next() % 256));
  }
  words.emplace_back(std::string(40, 'q'), 1);
  words.emplace_back(std::string(600, 'q'), 1);
  return words;
}

bool ValidFind(int r) { return r == kTreeFound || r == kTreeNotFound || r == kTreeBeyondEnd || r == -1; }

std::string Run(const uint8_t* data, size_t size) {
  const std::string name = "exercise.dct";
  Files()[name].assign(reinterpret_cast<const char*>(data), size);
  uint64_t seed = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  Random random{seed};

  // For half of the inputs the header's check word is made to match, so that damaged header
  // fields (root, highest page, leaves, free list, height) get past it to the library.
  std::string& bytes = Files()[name];
  if (bytes.size() >= 32 && (seed >> 63) == 0) {
    const uint32_t word = TreeCheckWord(reinterpret_cast<const uint8_t*>(bytes.data()));
    for (int i = 0; i < 4; ++i) bytes[28 + static_cast<size_t>(i)] = static_cast<char>(word >> (8 * i));
  }
  // The checker reads anything without faulting; a file it passes is a sound tree.
  const bool sound = CheckTreeBytes(Files()[name]).empty();
  const int32_t buffers = 4 + static_cast<int32_t>(random.Next() % 4);
  g_reads_back_own = (seed >> 62 & 1) != 0;
  if (TreeInit(buffers, 512) != 1) return "TreeInit failed";
  const TreeHandle h = TreeOpen(name, true, nullptr);
  const TreeHandle second = h != TreeHandle::kNone ? TreeOpen(name, false, nullptr) : TreeHandle::kNone;
  if (sound && h == TreeHandle::kNone) return std::string("a sound file did not open: ") + ToText(TreeLastError().errorcode);

  std::vector<std::pair<std::string, uint8_t>> inserted;
  if (h != TreeHandle::kNone) {
    const std::vector<std::pair<std::string, uint8_t>> words = Words(data, size, random);
    TreeHeader header;
    (void)TreeGetHeader(h, &header);
    const int64_t pages = static_cast<int64_t>(size) / std::max(header.page_size, 48) + 1;
    g_budget = 1000000 + 40 * pages * static_cast<int64_t>(words.size());
    for (const auto& [word, code] : words) {
      uint8_t d = code;
      const int found = TreeFind(h, word, &d);
      if (!ValidFind(found)) return "TreeFind returned " + std::to_string(found);
      if (second != TreeHandle::kNone && random.Next() % 4 == 0) {
        uint8_t d2 = code;
        if (!ValidFind(TreeFind(second, word, &d2))) return "TreeFind on the second handle returned a bad result";
        (void)TreeSavePosition(second);
      }
      if (found == kTreeNotFound || found == kTreeBeyondEnd) {
        const int r = TreeInsert(h, word, code);
        if (r == 1) {
          inserted.emplace_back(word, code);
        } else if (r != -1) {
          return "TreeInsert returned " + std::to_string(r);
        } else if (sound && TreeLastError().errorcode != TreeErrorCode::kBadKey) {
          return "insert of \"" + word + "\" into a sound file failed: " + ToText(TreeLastError().errorcode);
        }
      }
      if (TreePinnedCount() != 0) return "a page stayed pinned after \"" + word + "\"";
    }
    if (second != TreeHandle::kNone) {
      uint8_t d = 0;
      (void)TreeRestorePosition(second, &d);
    }
    if (TreeFlush(h) != 1 && sound) return "flushing a sound file failed";
  }
  if (TreePinnedCount() != 0) return "a page stayed pinned";
  if (TreeShutdown() != 1 && sound) return "shutting down after a sound file failed";
  if (!sound) return "";

  // Still a sound tree, holding every word inserted.
  const std::vector<std::string> findings = CheckTreeBytes(Files()[name]);
  if (!findings.empty()) return "the inserts damaged a sound file: " + findings.front();
  if (TreeInit(4, 512) != 1) return "TreeInit failed";
  const TreeHandle again = TreeOpen(name, false, nullptr);
  if (again == TreeHandle::kNone) return "the file did not open again";
  for (const auto& [word, code] : inserted) {
    uint8_t d = code;
    if (TreeFind(again, word, &d) != kTreeFound) {
      (void)TreeShutdown();
      return "an inserted word is missing: " + word;
    }
  }
  if (TreeShutdown() != 1) return "shutdown failed";
  return "";
}

std::string RunInserts(const uint8_t* data, size_t size) {
  static const int32_t kPageSizes[] = {48, 49, 56, 64, 100, 128, 256, 512};
  if (size < 2) return "";
  const int32_t page_size = kPageSizes[data[0] % 8];
  const int32_t buffers = 4 + data[1] % 4;
  g_reads_back_own = (data[1] & 4) != 0;
  const std::string name = "inserts.dct";
  if (TreeInit(buffers, 512) != 1) return "TreeInit failed";
  const TreeHandle h = TreeCreate(name, nullptr, page_size);
  if (h == TreeHandle::kNone) return std::string("TreeCreate failed: ") + ToText(TreeLastError().errorcode);
  const int32_t longest = page_size - 32;
  std::vector<std::pair<std::string, uint8_t>> entries;
  for (size_t at = 2; at < size;) {
    const size_t length = data[at++] % static_cast<size_t>(longest + 1);
    if (at + length + 1 > size) break;
    std::string key(reinterpret_cast<const char*>(data + at), length);
    const uint8_t code = data[at + length];
    at += length + 1;
    uint8_t d = code;
    const int found = TreeFind(h, key, &d);
    if (found == kTreeFound) continue;
    if (found != kTreeNotFound && found != kTreeBeyondEnd) {
      return "TreeFind of entry " + std::to_string(entries.size()) + " returned " + std::to_string(found) + ": " +
             ToText(TreeLastError().errorcode);
    }
    if (TreeInsert(h, key, code) != 1) {
      return "insert of entry " + std::to_string(entries.size()) + " failed: " + ToText(TreeLastError().errorcode) +
             " (context " + std::to_string(static_cast<int>(TreeLastError().context)) + ")";
    }
    entries.emplace_back(std::move(key), code);
    if (TreePinnedCount() != 0) return "a page stayed pinned";
  }
  if (TreeClose(h) != 1) return std::string("close failed: ") + ToText(TreeLastError().errorcode);
  if (TreeShutdown() != 1) return "shutdown failed";
  const std::vector<std::string> findings = CheckTreeBytes(Files()[name]);
  if (!findings.empty()) return "the inserts broke the tree: " + findings.front();
  if (TreeInit(4, 512) != 1) return "TreeInit failed";
  const TreeHandle again = TreeOpen(name, false, nullptr);
  if (again == TreeHandle::kNone) return "the file did not open again";
  for (const auto& [key, code] : entries) {
    uint8_t d = code;
    if (TreeFind(again, key, &d) != kTreeFound) return "an inserted entry is missing";
  }
  if (TreeShutdown() != 1) return "shutdown failed";
  return "";
}

}  // namespace

std::string ExerciseInsertSequence(const uint8_t* data, size_t size) {
  MemoryScope scope;
  g_operations = 0;
  g_budget = INT64_MAX;
  std::string fault = RunInserts(data, size);
  if (TreePool() != nullptr) (void)TreeShutdown();
  return fault;
}

std::string ExerciseDictionaryBytes(const uint8_t* data, size_t size) {
  MemoryScope scope;
  g_operations = 0;
  g_budget = 1000000;  // raised by Run once it knows the pages and words
  std::string fault = Run(data, size);
  if (fault.empty() && g_operations > g_budget) {
    fault = "more than " + std::to_string(g_budget) + " reads and writes: the library went round in circles";
  }
  if (TreePool() != nullptr) (void)TreeShutdown();  // after an early return
  return fault;
}

}  // namespace testing_support
