// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the dictionary engine: the session, its overlay of changes, and the steps the
// exports (engine.cpp) are made of. Not for callers; they use dictionary/words.h.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictionary/words.h"
#include "words/indexfile.h"
#include "words/suggest.h"
#include "words/wordindex.h"

namespace words::engine {

// What changed since the dictionary was read: never changed once published; a change
// publishes a new one.
struct Overlay {
  WordIndex user;                            // the user-word file's words
  std::unordered_set<std::string> deleted;   // folded dictionary words deleted from the file
};

// The state of a session's search build: made by the first caller that needs it.
struct SearchBuild {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;  // guarded by mutex
  bool done = false;     // guarded by mutex
  bool ok = false;       // guarded by mutex
  int process = 0;       // the process whose thread makes it (a forked child has no such thread)
  std::shared_ptr<WordIndex> index;  // the session's main index, which the build completes
  std::string side;                  // the commonness file; empty for none
  IndexSource source;                // what the index file is made from
  IndexPaths paths;                  // where the index file is written after the build
};

// One open dictionary.
struct Session {
  std::string dictionary;                     // dictionary file path
  std::string userWords;                      // user-word file path; empty when none
  bool dictionaryWritable = false;            // DeleteWord may change the dictionary file
  bool userWritable = false;                  // AddWord and DeleteWord may write userWords
  std::shared_ptr<const WordIndex> main;      // the dictionary's words; never changed
  std::shared_ptr<const Overlay> overlay;     // guarded by the engine's state lock

  // The commonness side file (its classes and spellings) and the search's parts of main (its
  // tries and sound-alike keys) are read and made when the first search, listing or
  // dictionary deletion needs them (a session that only looks words up never makes them),
  // then written to the index file (indexfile.h) so that later opens read them whole.
  // build->index is main, which nothing else changes until WaitForSearch has returned.
  // A session whose main index came from the index file has no build.
  void PrepareSearchBuild(std::shared_ptr<SearchBuild> build);
  // Makes the search's parts on the calling thread when nobody has, else waits until the
  // thread that does has made them. False when making them failed (out of memory): then
  // there is nothing to search.
  bool WaitForSearch();

  // Searchers over main, kept between searches (each holds scratch as large as the index).
  Suggester* AcquireSuggester();
  void ReleaseSuggester(Suggester* s);
  std::mutex poolMutex;
  std::vector<std::unique_ptr<Suggester>> pool;

 private:
  std::shared_ptr<SearchBuild> build_;
};

// A consistent view for one operation.
struct Snapshot {
  std::shared_ptr<Session> session;           // null when nothing is open
  std::shared_ptr<const Overlay> overlay;
};

// One word found by a search or a listing.
struct Found {
  std::string word;
  USHORT score;
  USHORT mark;
};

// A copy of the current view (for operations that run long or call out).
Snapshot TakeSnapshot();
// The calling thread's cached view, brought up to date when anything changed since it was
// taken: one atomic load when nothing did. Valid until the thread's next call; only for
// operations that call nothing that could take a view again. (An idle thread's view keeps
// a closed session's memory until the thread's next lookup or its end.)
const Snapshot& CurrentView();
void Install(std::shared_ptr<Session> session);
void ReplaceOverlay(Session& session, std::shared_ptr<const Overlay> overlay);
std::mutex& ChangeMutex();
void SetPost(PostMsgFn post);

// Reads the dictionary file's bytes into index, for lookups only: the side file and the
// search's parts are left to the session's search build. kDictOpen or kDictDamaged.
USHORT LoadMainIndex(std::string_view bytes, WordIndex* index);
// Builds a session; the InitDictionary codes (98 comes as std::bad_alloc).
USHORT Open(const char* dictionary, const char* user_words, const char* side_file,
            std::shared_ptr<Session>* out);
bool PostWait(HWND window, ULONG msg, MPARAM mp1, MPARAM mp2, const std::function<bool()>& keep_going);
std::vector<Found> FindMatches(const Snapshot& snap, std::string_view word, int exactness,
                               const StopFn& stop);
std::vector<Found> StemWords(const Snapshot& snap, std::string_view stem, volatile ULONG* running);
LONG Look(const Snapshot& snap, std::string_view word);
bool DeleteFromDictionary(Session& session, std::string_view word);

// Deletes the entry of word from the dictionary file at path, on a copy that replaces the
// file by rename (wordfile.cpp). True when the file no longer holds the word.
bool DeleteFromTreeFile(const std::string& path, std::string_view word);

}  // namespace words::engine
