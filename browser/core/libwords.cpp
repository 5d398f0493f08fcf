// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's dictionary operations bound to libwords.so (see engine.h).
#include "browser/core/engine.h"

#include "browser/core/ids.h"

namespace vigdict {

// The library's status is passed through unchanged, so callers compare it directly with
// kInitMissing, kInitDamaged and kInitNoUserWords.
USHORT LibWordsEngine::InitDictionary(const char* dictionary, const char* userWords,
                                      USHORT flag) {
  return ::InitDictionary(dictionary, userWords, flag);
}

void LibWordsEngine::CloseDictionary() { ::CloseDictionary(); }

// The library's result is dropped: the search thread decides whether the search ended by itself
// from fRunning alone.
void LibWordsEngine::MatchWord(MatchRequest* request) { (void)::MatchWord(request); }

void LibWordsEngine::ListStemWords(HWND hwnd, const char* dictionary, const char* stem,
                                   ULONG* running) {
  (void)::ListStemWords(hwnd, dictionary, stem, running);
}

// Any non-zero library result becomes 1, so a library answer of 2 is reported as 1 and callers can
// compare with TRUE.
BOOL LibWordsEngine::AddWord(const char* word) { return ::AddWord(word) != 0; }

BOOL LibWordsEngine::DeleteWord(const char* word) { return ::DeleteWord(word) != 0; }

}  // namespace vigdict

// The object window switches on these numbers, so they must equal what the library posts; a
// mismatch stops the build.
static_assert(vigdict::UM_STEMWORD == words::UM_STEMWORD);
static_assert(vigdict::UM_MATCHWORD == words::UM_MATCHWORD);
static_assert(vigdict::UM_MATCHDONE == words::UM_MATCHDONE);
