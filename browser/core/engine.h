// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary operations the browser uses, behind one small interface: the program
// binds it to the dictionary engine library; the tests give it a scripted engine.
#pragma once

#include "dictionary/words.h"
#include "platform/types.h"

namespace vigdict {

using platform::BOOL;
using platform::HWND;
using platform::ULONG;
using platform::USHORT;

// The engine's match request.
using MatchRequest = words::MatchRequest;

// InitDictionary answers: 1 and 2 fail, 3 opened without the user-word file; any other
// means open.
inline constexpr USHORT kInitMissing = words::kDictMissing;
inline constexpr USHORT kInitDamaged = words::kDictDamaged;
inline constexpr USHORT kInitNoUserWords = words::kDictNoUserWords;

class DictionaryEngine {
 public:
  virtual ~DictionaryEngine() = default;

  // Opens the dictionary and the user-word file (flag 1: the browser). Answers a status as
  // above. GUI thread.
  virtual USHORT InitDictionary(const char* dictionary, const char* userWords, USHORT flag) = 0;
  // Closes what InitDictionary opened. GUI thread, with no search running.
  virtual void CloseDictionary() = 0;
  // Posts UM_MATCHWORD to request->window for each word close to request->word, then
  // UM_MATCHDONE; stops early once request->stop is non-zero. Search thread.
  virtual void MatchWord(MatchRequest* request) = 0;
  // Posts UM_STEMWORD or UM_MATCHWORD to hwnd for each word found for stem; stops early
  // once *running is 0. Search thread.
  virtual void ListStemWords(HWND hwnd, const char* dictionary, const char* stem,
                             ULONG* running) = 0;
  // Non-zero when the word was added / deleted. GUI thread.
  virtual BOOL AddWord(const char* word) = 0;
  virtual BOOL DeleteWord(const char* word) = 0;
};

}  // namespace vigdict

namespace vigdict {

// The dictionary engine library, libwords.so.
class LibWordsEngine : public DictionaryEngine {
 public:
  USHORT InitDictionary(const char* dictionary, const char* userWords, USHORT flag) override;
  void CloseDictionary() override;
  void MatchWord(MatchRequest* request) override;
  void ListStemWords(HWND hwnd, const char* dictionary, const char* stem,
                     ULONG* running) override;
  BOOL AddWord(const char* word) override;
  BOOL DeleteWord(const char* word) override;
};

}  // namespace vigdict
