// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary engine libwords.so: every lookup, addition, deletion, close-match search
// and stem listing of the checker, the browser and the REXX library goes through these
// exports. The engine reads the dictionary tree file (treefile.h, words coded as in
// wordcode.h) into an in-memory index, keeps the user's own words in a plain-text file, and
// changes the tree file only to delete a word. See words/README.md.
//
// Words are code-page text, NUL-terminated. They compare as the dictionary file compares
// keys: ASCII letters without regard to case, every other byte exactly. A word is at most
// 64 bytes of word characters (letters, the apostrophe, the accented letters 0x80-0xA7 and
// 0xE1 of code pages 437 and 850).
//
// Threads: every export may be called from any thread. Lookups never wait for a search, a
// listing, a file write or a deletion: they take the engine's state under a lock held for
// a pointer copy only.
//
// Words handed out: a match word given to a callback and a word posted in a message are
// allocated with malloc. The receiver frees a callback's word with FreeWord and a posted
// word with free (the two are the same heap: either call releases either word).
#pragma once

#include "platform/types.h"

#if defined(WORDS_BUILDING)
#define WORDS_API __attribute__((visibility("default")))
#else
#define WORDS_API
#include "platform/messages.h"
#endif

namespace words {

using platform::BOOL;
using platform::HWND;
using platform::LONG;
using platform::MPARAM;
using platform::SHORT;
using platform::ULONG;
using platform::USHORT;

// Messages the engine posts (WM_USER + n).
inline constexpr ULONG UM_STEMWORD = platform::WM_USER + 7;   // ListStemWords: one word;
                                                              // mp1 the word (malloc, the
                                                              // receiver frees it), mp2 the
                                                              // mark in the high 16 bits
inline constexpr ULONG UM_MATCHWORD = platform::WM_USER + 8;  // MatchWord (no callback): one
                                                              // match; mp1 the word (malloc),
                                                              // mp2 the score in the low 16
                                                              // bits, the mark in the high 16
inline constexpr ULONG UM_MATCHDONE = platform::WM_USER + 9;  // MatchWord ended (stopped or
                                                              // not): mp1 non-zero when at
                                                              // least one match was found;
                                                              // mp2 0

// Marks: where a word lives (high 16 bits of mp2).
inline constexpr USHORT kMarkDictionary = 0;  // the dictionary file
inline constexpr USHORT kMarkUserWord = 1;    // the user-word file

// InitDictionary and OpenDictionary results. 1, 2 and 98 mean nothing was opened; every
// other value means the dictionary is open.
inline constexpr USHORT kDictOpen = 0;              // dictionary and user-word file open
inline constexpr USHORT kDictMissing = 1;           // dictionary file missing or unreadable
inline constexpr USHORT kDictDamaged = 2;           // not a dictionary, damaged, unsupported
inline constexpr USHORT kDictNoUserWords = 3;       // open; the user-word file could be
                                                    // neither read nor created (or no path
                                                    // was given): AddWord fails
inline constexpr USHORT kDictReadOnly = 4;          // open; the dictionary file cannot be
                                                    // written: DeleteWord of its words fails
inline constexpr USHORT kDictUserWordsReadOnly = 5; // open; the user-word file was read but
                                                    // cannot be written: AddWord fails
inline constexpr USHORT kDictEngineFailure = 98;    // out of memory or another inner failure

// LookUpWord results.
inline constexpr LONG kLookUpNotFound = 0;     // in neither dictionary
inline constexpr LONG kLookUpDictionary = 1;   // in the dictionary file
inline constexpr LONG kLookUpUserWord = 2;     // in the user-word file only
inline constexpr LONG kLookUpNotOpen = -1;     // no dictionary is open
inline constexpr LONG kLookUpNotAWord = -2;    // empty, too long, or not word characters

// AddWord results: non-zero means the word is known afterwards.
inline constexpr ULONG kAddFailed = 0;   // not added: not a word, no dictionary open, no
                                         // writable user-word file, or the write failed
inline constexpr ULONG kAdded = 1;       // added to the user-word file and on disk
inline constexpr ULONG kAddKnown = 2;    // already in one of the dictionaries; nothing written

// Exactness of a close-match search: 50 .. 99 (values outside are taken as the nearest
// bound), larger is stricter: 99 admits about one edit, 75 (the default) about two, 50 three
// and a half. A stricter search gives a subset of the matches of a looser one.
inline constexpr SHORT kExactnessLoosest = 50;
inline constexpr SHORT kExactnessStrictest = 99;
inline constexpr SHORT kExactnessDefault = 75;

// Scores: 16-bit, 1 .. 30000, higher is closer. Matches are reported best first.
inline constexpr USHORT kScoreBest = 30000;

// Receives one match on the searching thread: the word (malloc; the receiver frees it with
// FreeWord) and its score. The return value is not used by the engine.
using MatchCallback = ULONG (*)(char* word, USHORT score);

// A close-match request: five fields in this order.
struct MatchRequest {
  char* word;              // the word to match; the caller's, left unchanged
  HWND window;             // receives UM_MATCHWORD (without callback) and UM_MATCHDONE; 0: none
  SHORT exactness;         // 50 .. 99, larger is stricter
  USHORT reserved;         // alignment; 0
  volatile ULONG stop;     // set non-zero (by the caller, from any thread, or by its callback)
                           // to end the search; polled before each match and during the walk.
                           // Another thread writes it with an atomic store.
  MatchCallback callback;  // called for each match; 0: matches are posted to window
};

// Function-name tables for the fault logger: the same layout as its ModuleFunctionTable
// (module name, count, entries ended by a null address, reserved 0).
struct FunctionEntry {
  const void* address;  // first instruction; null ends the table
  const char* name;
};
struct FunctionTable {
  const char* module_name;
  ULONG count;
  const FunctionEntry* entries;
  ULONG reserved;
};

// The message layer of the process. The library holds none of its own: it posts through the
// one the program links, which every program including this header hands over as it starts
// (kWordsMessageLayer below). Until then posts fail (posted words are freed again).
using PostMsgFn = BOOL (*)(HWND, ULONG, MPARAM, MPARAM);

}  // namespace words

extern "C" {

// Opens the dictionary file (dictionary) and the user-word file (userWords; created empty
// when missing; null or "" for none), replacing a session opened before. flag: 0 from the
// checker, 1 from the browser (both open the same way). The commonness side file
// "commonness.txt" beside the dictionary is read when present. Returns kDictOpen,
// kDictMissing, kDictDamaged, kDictNoUserWords, kDictReadOnly, kDictUserWordsReadOnly or
// kDictEngineFailure. Damaged lines of the user-word file are skipped with a warning on
// standard error.
WORDS_API words::USHORT InitDictionary(const char* dictionary, const char* userWords,
                                       words::USHORT flag);

// Closes what InitDictionary or OpenDictionary opened. Safe to call at any time, also with
// nothing open and while a fault is being logged; a search running on another thread ends
// on the state it started with.
WORDS_API void CloseDictionary(void);

// Non-zero when word is in the dictionary or among the user words.
WORDS_API words::ULONG FindWord(const char* word);

// Removes word: from the user-word file when it is there, else from the dictionary file.
// Non-zero when deleted. The dictionary file is changed on a copy beside it that replaces
// it by rename, so a crash leaves the old file or the new one.
WORDS_API words::ULONG DeleteWord(const char* word);

// Adds word to the user-word file, written through to disk before the return. Returns
// kAdded, kAddKnown or kAddFailed.
WORDS_API words::ULONG AddWord(const char* word);

// As InitDictionary (flag 1), with a third string: the commonness side file to read ("" for
// "commonness.txt" beside the dictionary). Returns the InitDictionary codes; a named side
// file that cannot be read is ignored (the search then ranks without commonness).
WORDS_API words::LONG OpenDictionary(const char* dictionary, const char* userWords,
                                     const char* commonness);

// Closes what OpenDictionary opened (the same as CloseDictionary).
WORDS_API void EndDictionary(void);

// Frees a word the engine handed out; null is ignored.
WORDS_API void FreeWord(char* word);

// Posts UM_STEMWORD to window for every word of both dictionaries that begins with stem
// (ASCII case ignored; "" lists every word), in word order (bytes compared with ASCII case
// ignored, a word before its longer continuations), mark in the high 16 bits of mp2. Stops
// early when *running becomes 0 (running may be null). dictionaryName: with a dictionary open
// it is not used (it may be a label); with none open it is read as a dictionary file for
// this listing. A full queue is waited on while *running stays non-zero, for at most 2 s per
// word (a receiver that takes nothing for that long ends the listing). Returns the number of
// words posted.
WORDS_API words::ULONG ListStemWords(words::HWND window, const char* dictionaryName,
                                     const char* stem, volatile words::ULONG* running);

// The dictionary status of word: kLookUpDictionary, kLookUpUserWord, kLookUpNotFound,
// kLookUpNotOpen or kLookUpNotAWord.
WORDS_API words::LONG LookUpWord(const char* word);

// Finds the words close to request->word, reports them best first (callback, else a post of
// UM_MATCHWORD to window), then posts UM_MATCHDONE to window when there is one. A match keeps
// the dictionary's spelling. Returns the number of matches reported. Runs on the caller's
// thread; lookups on other threads go on meanwhile.
WORDS_API words::ULONG MatchWord(words::MatchRequest* request);

// The fault logger's tables (exported as data, taken by address, never called).
WORDS_API extern const words::FunctionTable WordsFunctionTable1;   // user words and files
WORDS_API extern const words::FunctionTable WordsFunctionTable11;  // search and listing
WORDS_API extern const words::FunctionTable WordsFunctionTable14;  // the exports

}  // extern "C"

extern "C" WORDS_API void SetWordsMessageLayer(words::PostMsgFn post);

namespace words {

#if !defined(WORDS_BUILDING)
inline const bool kWordsMessageLayer = (SetWordsMessageLayer(&platform::WinPostMsg), true);
#endif

}  // namespace words
