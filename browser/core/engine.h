// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary operations the browser uses, behind one small interface: the program
// binds it to the dictionary engine library; the tests give it a scripted engine.
#pragma once

#include "platform/types.h"

namespace vigdict {

using platform::BOOL;
using platform::HWND;
using platform::ULONG;
using platform::USHORT;

// The engine's match request, field for field.
struct MatchRequest {
  char* pszWord = nullptr;        // the word to match; owned by the caller
  HWND hwnd = 0;                  // window that gets UM_MATCHWORD and UM_MATCHDONE, or 0
  USHORT usExactness = 75;        // larger is stricter
  ULONG fStop = 0;                // set non-zero by the caller to end the search
  void (*pfnCallback)(const char* word, USHORT score) = nullptr;  // 0: post instead
};

// InitDictionary answers: 1 and 2 fail, 3 opened without the user-word file.
inline constexpr USHORT kInitMissing = 1;
inline constexpr USHORT kInitDamaged = 2;
inline constexpr USHORT kInitNoUserWords = 3;

class DictionaryEngine {
 public:
  virtual ~DictionaryEngine() = default;

  // Opens the dictionary and the user-word file (flag 1: the browser). Answers a status as
  // above. GUI thread.
  virtual USHORT InitDictionary(const char* dictionary, const char* userWords, USHORT flag) = 0;
  // Closes what InitDictionary opened. GUI thread, with no search running.
  virtual void CloseDictionary() = 0;
  // Posts UM_MATCHWORD to request->hwnd for each word close to request->pszWord, then
  // UM_MATCHDONE; stops early once request->fStop is non-zero. Search thread.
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
