// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary engine's exports (dictionary/words.h). One session per process: the
// dictionary's words in an index that never changes once built, and an overlay (the user
// words and the dictionary words deleted since) that every change replaces whole. Readers
// copy the two pointers under a lock held for nothing else, so a lookup never waits for a
// search, a listing or a disk write; changes are serialised among themselves.
#include "dictionary/words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "dictionary/workcopy.h"
#include "words/commonness.h"
#include "words/engineint.h"
#include "words/indexfile.h"
#include "words/suggest.h"
#include "words/userfile.h"
#include "words/wordindex.h"

namespace words::engine {

static_assert(kExactnessLoosest == kMinExactness && kExactnessStrictest == kMaxExactness &&
              kExactnessDefault == kDefaultExactness && kScoreBest == kBestScore);

namespace {

std::atomic<PostMsgFn> g_post{nullptr};

// Guards g_session and every session's overlay pointer; held only to copy or swap them.
std::mutex g_state;
std::shared_ptr<Session> g_session;
// Raised (under g_state) by every change of either pointer, so that a thread's cached view
// is known to be current with one atomic load.
std::atomic<std::uint64_t> g_generation{1};

// The view each thread's lookups last took, and the generation it was taken at.
struct CachedView {
  std::uint64_t generation = 0;
  Snapshot snapshot;
};
thread_local CachedView t_view;

// Serialises the changes: open, close, add, delete.
std::mutex g_change;

std::string Fold(std::string_view word) {
  std::string out(word);
  for (auto& c : out) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
  return out;
}

bool DeletedFromMain(const Overlay& o, std::string_view word) {
  return !o.deleted.empty() && o.deleted.count(Fold(word)) != 0;
}

std::string SideFileBeside(const std::string& dictionary) {
  const std::filesystem::path p(dictionary);
  return (p.has_parent_path() ? p.parent_path() / "commonness.txt" : std::filesystem::path("commonness.txt")).string();
}

bool Writable(const std::string& path) {
  const std::string target = dictionary::ReplaceTarget(path);
  return ::access(target.c_str(), F_OK) == 0 && dictionary::MayReplace(target);
}

bool Running(volatile ULONG* flag) {
  return flag == nullptr || std::atomic_ref<ULONG>(const_cast<ULONG&>(*flag)).load(std::memory_order_relaxed) != 0;
}

}  // namespace

Snapshot TakeSnapshot() {
  std::lock_guard lock(g_state);
  Snapshot s;
  s.session = g_session;
  if (s.session) s.overlay = s.session->overlay;
  return s;
}

const Snapshot& CurrentView() {
  if (t_view.generation != g_generation.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_state);
    t_view.generation = g_generation.load(std::memory_order_relaxed);
    t_view.snapshot.session = g_session;
    t_view.snapshot.overlay = g_session ? g_session->overlay : nullptr;
  }
  return t_view.snapshot;
}

void Install(std::shared_ptr<Session> session) {
  std::shared_ptr<Session> old;
  {
    std::lock_guard lock(g_state);
    old = std::move(g_session);
    g_session = std::move(session);
    g_generation.fetch_add(1, std::memory_order_release);
  }
  // The old session (its index) is freed here, outside the lock, unless a reader holds it.
}

void ReplaceOverlay(Session& session, std::shared_ptr<const Overlay> overlay) {
  std::shared_ptr<const Overlay> old;
  std::lock_guard lock(g_state);
  old = std::move(session.overlay);
  session.overlay = std::move(overlay);
  g_generation.fetch_add(1, std::memory_order_release);
}

USHORT LoadMainIndex(std::string_view bytes, WordIndex* index) {
  // About 16 bytes of file per word: the hash is made large enough at once.
  index->Reserve(bytes.size() / 16);
  std::string word;
  const auto error = dictionary::ScanTreeBytes(bytes, [&](std::string_view key, uint8_t data) {
    word.assign(key);
    word += dictionary::SuffixText(data);
    (void)index->AddForLookup(word, kUnknownCommonness);
  });
  if (error != dictionary::TreeScanError::kNone) return kDictDamaged;
  return kDictOpen;
}

void Session::PrepareSearchBuild(std::shared_ptr<SearchBuild> build) { build_ = std::move(build); }

bool Session::WaitForSearch() {
  if (!build_) return true;
  SearchBuild& b = *build_;
  const int me = static_cast<int>(::getpid());
  std::unique_lock lock(b.mutex);
  if (b.started) {
    // A child forked while its parent built has nobody to finish the build: nothing to search.
    if (b.process != me) return b.done && b.ok;
    b.cv.wait(lock, [&b] { return b.done; });
    return b.ok;
  }
  b.started = true;
  b.process = me;
  lock.unlock();
  bool ok = true;
  try {
    if (!b.side.empty()) (void)LoadCommonness(b.side, *b.index, nullptr, true);
    b.index->BuildSearchParts();
    // The next open reads what was made here. Beside the dictionary when its folder may be
    // written, else in the user's cache folder; a failure to write it only costs speed.
    if (!SaveIndexFile(b.paths.beside, b.source, *b.index)) (void)SaveIndexFile(b.paths.cache, b.source, *b.index);
  } catch (...) {
    ok = false;
  }
  lock.lock();
  b.done = true;
  b.ok = ok;
  lock.unlock();
  b.cv.notify_all();
  return ok;
}

USHORT Open(const char* dictionary, const char* user_words, const char* side_file,
            std::shared_ptr<Session>* out) {
  if (dictionary == nullptr || *dictionary == '\0') return kDictMissing;
  auto session = std::make_shared<Session>();
  session->dictionary = dictionary;
  auto main = std::make_shared<WordIndex>();
  const std::string side = (side_file != nullptr && *side_file != '\0') ? std::string(side_file)
                                                                         : SideFileBeside(dictionary);
  std::string bytes;
  struct stat st {};
  if (!dictionary::ReadWholeFile(session->dictionary, &bytes) || ::stat(dictionary, &st) != 0) return kDictMissing;
  auto build = std::make_shared<SearchBuild>();
  build->source.dictionarySize = bytes.size();
  build->source.dictionaryTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  build->source.dictionarySum = Checksum64(bytes);
  if (::stat(side.c_str(), &st) == 0) {
    build->side = side;
    build->source.commonnessSize = static_cast<std::uint64_t>(st.st_size);
    build->source.commonnessTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  build->paths = IndexFilePaths(session->dictionary);
  // A sound index file made from this very dictionary and commonness file holds everything;
  // else the dictionary is decoded for lookups and the rest is made when a search needs it.
  if (!LoadIndexFile(build->paths.beside, build->source, main.get()) &&
      !LoadIndexFile(build->paths.cache, build->source, main.get())) {
    const USHORT status = LoadMainIndex(bytes, main.get());
    if (status != kDictOpen) return status;
    build->index = main;
    session->PrepareSearchBuild(std::move(build));
  }
  std::string().swap(bytes);
  session->main = std::move(main);
  session->dictionaryWritable = Writable(session->dictionary);
  auto overlay = std::make_shared<Overlay>();
  USHORT result = session->dictionaryWritable ? kDictOpen : kDictReadOnly;
  if (user_words == nullptr || *user_words == '\0') {
    result = kDictNoUserWords;
  } else {
    session->userWords = user_words;
    UserFileLoad load = LoadUserWords(session->userWords);
    if (load.status == UserFileStatus::kUnusable) {
      session->userWords.clear();
      result = kDictNoUserWords;
    } else {
      for (const auto& w : load.words) (void)overlay->user.Add(w, kUnknownCommonness);
      session->userWritable = load.status == UserFileStatus::kWritable;
      if (!session->userWritable) result = kDictUserWordsReadOnly;
    }
  }
  session->overlay = std::move(overlay);
  *out = std::move(session);
  return result;
}

Suggester* Session::AcquireSuggester() {
  {
    std::lock_guard lock(poolMutex);
    if (!pool.empty()) {
      Suggester* s = pool.back().release();
      pool.pop_back();
      return s;
    }
  }
  const LanguageRules& language = LanguageOfDictionary(dictionary);
  return new Suggester(*main, WeightsFor(language), language);
}

void Session::ReleaseSuggester(Suggester* s) {
  std::lock_guard lock(poolMutex);
  pool.emplace_back(s);
}

// Posts through the program's message layer. A full queue is waited on while keep_going
// says so; a post that keeps failing for 2 s gives up (the receiver is gone or stuck).
bool PostWait(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2, const std::function<bool()>& keep_going) {
  const PostMsgFn post = g_post.load();
  if (post == nullptr || window == 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (post(window, msg, mp1, mp2) != 0) return true;
    if (!keep_going() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<Found> FindMatches(const Snapshot& snap, std::string_view word, int exactness,
                               const StopFn& stop) {
  std::vector<Found> found;
  if (!snap.session) return found;
  Session& session = *snap.session;
  const Overlay& overlay = *snap.overlay;
  if (!session.WaitForSearch()) return found;
  Suggester* s = session.AcquireSuggester();
  std::unique_ptr<Suggester, std::function<void(Suggester*)>> hold(
      s, [&session](Suggester* p) { session.ReleaseSuggester(p); });
  for (const Match& m : s->Find(word, exactness, stop)) {
    const std::string_view spelling = session.main->Spelling(m.id);
    if (DeletedFromMain(overlay, spelling)) continue;
    found.push_back({std::string(spelling), m.score, kMarkDictionary});
  }
  if (overlay.user.Count() > 0) {
    Suggester user(overlay.user);
    for (const Match& m : user.Find(word, exactness, stop)) {
      const std::string_view spelling = overlay.user.Spelling(m.id);
      if (session.main->Contains(spelling) && !DeletedFromMain(overlay, spelling)) continue;
      found.push_back({std::string(spelling), m.score, kMarkUserWord});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.score > b.score; });
  }
  return found;
}

namespace {

// Appends, in trie order, the live ids under the node of the folded prefix.
void CollectStem(const WordIndex& index, std::string_view folded_stem, volatile ULONG* running,
                 std::vector<std::uint32_t>* out) {
  const WordTrie& trie = index.Letters();
  std::uint32_t n = WordTrie::Root();
  for (unsigned char c : folded_stem) {
    std::uint32_t child = trie.At(n).child;
    while (child != WordTrie::kNone && trie.At(child).ch < c) child = trie.At(child).sibling;
    if (child == WordTrie::kNone || trie.At(child).ch != c) return;
    n = child;
  }
  std::size_t visited = 0;
  bool stopped = false;
  auto walk = [&](auto&& self, std::uint32_t node) -> void {
    if (stopped) return;
    if ((++visited & 1023) == 0 && !Running(running)) {
      stopped = true;
      return;
    }
    for (std::uint32_t id = trie.At(node).head; id != WordTrie::kNone; id = trie.Next(id)) {
      if (index.IsLive(id)) out->push_back(id);
    }
    for (std::uint32_t c = trie.At(node).child; c != WordTrie::kNone; c = trie.At(c).sibling) self(self, c);
  };
  walk(walk, n);
}

}  // namespace

std::vector<Found> StemWords(const Snapshot& snap, std::string_view stem, volatile ULONG* running) {
  std::vector<Found> result;
  if (!snap.session || stem.size() > kMaxWordLength) return result;
  if (!snap.session->WaitForSearch()) return result;
  const std::string folded = Fold(stem);
  const WordIndex& main = *snap.session->main;
  const Overlay& overlay = *snap.overlay;
  std::vector<std::uint32_t> a, b;
  CollectStem(main, folded, running, &a);
  CollectStem(overlay.user, folded, running, &b);
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && DeletedFromMain(overlay, main.Spelling(a[i]))) {
      ++i;
      continue;
    }
    if (j < b.size()) {
      const std::string_view u = overlay.user.Spelling(b[j]);
      if (main.Contains(u) && !DeletedFromMain(overlay, u)) {
        ++j;
        continue;
      }
    }
    bool take_main = j >= b.size();
    if (!take_main && i < a.size()) take_main = Fold(main.Spelling(a[i])) < Fold(overlay.user.Spelling(b[j]));
    if (take_main) {
      result.push_back({std::string(main.Spelling(a[i++])), 0, kMarkDictionary});
    } else {
      result.push_back({std::string(overlay.user.Spelling(b[j++])), 0, kMarkUserWord});
    }
  }
  return result;
}

LONG Look(const Snapshot& snap, std::string_view word) {
  if (!snap.session) return kLookUpNotOpen;
  if (word.empty() || word.size() > kMaxWordLength) return kLookUpNotAWord;
  if (snap.session->main->Contains(word) && !DeletedFromMain(*snap.overlay, word)) return kLookUpDictionary;
  if (snap.overlay->user.Contains(word)) return kLookUpUserWord;
  return kLookUpNotFound;
}

// Deletes one word of the dictionary file (engine mutex held). True when the file no longer
// holds it.
bool DeleteFromDictionary(Session& session, std::string_view word) {
  if (!session.dictionaryWritable) return false;
  return DeleteFromTreeFile(session.dictionary, word);
}

std::mutex& ChangeMutex() { return g_change; }
void SetPost(PostMsgFn post) { g_post.store(post); }

}  // namespace words::engine

// ---------------------------------------------------------------------------------------
// The exports.
// ---------------------------------------------------------------------------------------
using namespace words;
using namespace words::engine;

namespace {

USHORT OpenSession(const char* dictionary, const char* user_words, const char* side) {
  try {
    std::lock_guard lock(ChangeMutex());
    std::shared_ptr<Session> session;
    const USHORT status = Open(dictionary, user_words, side, &session);
    Install(session);  // a failed open leaves nothing open
    return status;
  } catch (const std::bad_alloc&) {
    Install(nullptr);
    return kDictEngineFailure;
  } catch (...) {
    Install(nullptr);
    return kDictEngineFailure;
  }
}

void CloseSession() {
  // Called from the fault logger too: never wait long for a change under way (every change
  // is on disk when its call returns, so there is nothing to write here).
  // (try_lock in a loop rather than try_lock_for, which ThreadSanitizer cannot follow.)
  std::unique_lock lock(ChangeMutex(), std::defer_lock);
  for (int i = 0; !lock.try_lock(); ++i) {
    if (i == 1000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Install(nullptr);
}

}  // namespace

extern "C" {

USHORT InitDictionary(const char* dictionary, const char* userWords, USHORT /*flag*/) {
  return OpenSession(dictionary, userWords, nullptr);
}

void CloseDictionary(void) { CloseSession(); }

LONG OpenDictionary(const char* dictionary, const char* userWords, const char* commonness) {
  return OpenSession(dictionary, userWords, commonness);
}

void EndDictionary(void) { CloseSession(); }

ULONG FindWord(const char* word) {
  if (word == nullptr) return 0;
  try {
    const LONG s = Look(CurrentView(), word);
    return (s == kLookUpDictionary || s == kLookUpUserWord) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

LONG LookUpWord(const char* word) {
  if (word == nullptr) return kLookUpNotAWord;
  try {
    const Snapshot& view = CurrentView();
    if (view.session && !IsStorableWord(word)) return kLookUpNotAWord;
    return Look(view, word);
  } catch (...) {
    return kLookUpNotFound;
  }
}

ULONG AddWord(const char* word) {
  if (word == nullptr || !IsStorableWord(word)) return kAddFailed;
  try {
    std::lock_guard lock(ChangeMutex());
    const Snapshot snap = TakeSnapshot();
    if (!snap.session) return kAddFailed;
    const LONG s = Look(snap, word);
    if (s == kLookUpDictionary || s == kLookUpUserWord) return kAddKnown;
    if (!snap.session->userWritable) return kAddFailed;
    auto overlay = std::make_shared<Overlay>(*snap.overlay);
    (void)overlay->user.Add(word, kUnknownCommonness);
    if (!AppendUserWord(snap.session->userWords, word)) return kAddFailed;
    ReplaceOverlay(*snap.session, std::move(overlay));
    return kAdded;
  } catch (...) {
    return kAddFailed;
  }
}

ULONG DeleteWord(const char* word) {
  if (word == nullptr || !IsStorableWord(word)) return 0;
  try {
    std::lock_guard lock(ChangeMutex());
    const Snapshot snap = TakeSnapshot();
    if (!snap.session) return 0;
    const LONG s = Look(snap, word);
    if (s == kLookUpUserWord || (s == kLookUpDictionary && snap.overlay->user.Contains(word))) {
      if (!snap.session->userWritable) return 0;
      auto overlay = std::make_shared<Overlay>(*snap.overlay);
      (void)overlay->user.Remove(word);
      std::size_t removed = 0;
      if (!RemoveUserWord(snap.session->userWords, word, &removed)) return 0;
      ReplaceOverlay(*snap.session, std::move(overlay));
      return 1;
    }
    if (s != kLookUpDictionary) return 0;
    if (!snap.session->WaitForSearch()) return 0;  // the side file's spelling is wanted
    auto overlay = std::make_shared<Overlay>(*snap.overlay);
    std::string folded(word);
    for (auto& c : folded) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    overlay->deleted.insert(folded);
    if (!DeleteFromDictionary(*snap.session, snap.session->main->Spelling(snap.session->main->Find(word)))) return 0;
    ReplaceOverlay(*snap.session, std::move(overlay));
    return 1;
  } catch (...) {
    return 0;
  }
}

void FreeWord(char* word) { std::free(word); }

ULONG MatchWord(MatchRequest* request) {
  if (request == nullptr) return 0;
  ULONG reported = 0;
  bool found_any = false;
  bool receiver_gone = false;
  volatile ULONG* stop_flag = &request->stop;
  auto stopped = [stop_flag] {
    return std::atomic_ref<ULONG>(const_cast<ULONG&>(*stop_flag)).load(std::memory_order_relaxed) != 0;
  };
  const HWND window = request->window;
  const MatchCallback callback = request->callback;
  try {
    if (request->word != nullptr && (callback != nullptr || window != 0)) {
      const Snapshot snap = TakeSnapshot();
      const std::vector<Found> found = FindMatches(snap, request->word, request->exactness, stopped);
      found_any = !found.empty();
      const auto going = [&stopped] { return !stopped(); };
      for (const Found& f : found) {
        if (stopped()) break;
        char* w = strdup(f.word.c_str());
        if (w == nullptr) break;
        if (callback != nullptr) {
          (void)callback(w, f.score);
        } else if (!PostWait(window, UM_MATCHWORD, platform::MPFROMP(w),
                             platform::MPFROM2SHORT(f.score, f.mark), going)) {
          std::free(w);
          receiver_gone = !stopped();
          break;
        }
        ++reported;
      }
    }
  } catch (...) {
  }
  if (window != 0) {
    // The end is posted even after a stop (the receiver waits for it); to a receiver that
    // took nothing for 2 s it is tried once.
    (void)PostWait(window, UM_MATCHDONE, (found_any || reported > 0) ? 1 : 0, 0,
                   [receiver_gone] { return !receiver_gone; });
  }
  return reported;
}

ULONG ListStemWords(HWND window, const char* dictionaryName, const char* stem, volatile ULONG* running) {
  if (stem == nullptr || window == 0) return 0;
  ULONG posted = 0;
  try {
    Snapshot snap = TakeSnapshot();
    if (!snap.session && dictionaryName != nullptr && *dictionaryName != '\0') {
      // No session: list from the named file alone, for this call.
      std::shared_ptr<Session> session;
      const USHORT status = Open(dictionaryName, nullptr, nullptr, &session);
      if (status != kDictNoUserWords) return 0;
      snap.session = session;
      snap.overlay = session->overlay;
    }
    for (const Found& f : StemWords(snap, stem, running)) {
      if (!Running(running)) break;
      char* w = strdup(f.word.c_str());
      if (w == nullptr) break;
      if (!PostWait(window, UM_STEMWORD, platform::MPFROMP(w), platform::MPFROM2SHORT(0, f.mark),
                    [running] { return Running(running); })) {
        std::free(w);
        break;
      }
      ++posted;
    }
  } catch (...) {
  }
  return posted;
}

void SetWordsMessageLayer(PostMsgFn post) { SetPost(post); }

}  // extern "C"
