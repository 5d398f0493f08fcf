// SPDX-License-Identifier: GPL-3.0-or-later
// The REXX library's engine calls (engine.h), answered by libwords.so.
#include <algorithm>
#include <cstring>

#include "dictionary/words.h"
#include "rexx/engine.h"

namespace rxvig {
namespace {

// The search running on this thread: the engine's callback carries no context of its own,
// and MatchWord calls it on the thread that asked.
thread_local MatchSink tSink = nullptr;
thread_local words::MatchRequest* tRequest = nullptr;

words::ULONG OnEngineMatch(char* word, words::USHORT score) {
  if (tSink != nullptr && !tSink(word, score)) tRequest->stop = 1;
  FreeWord(word);
  return 0;
}

}  // namespace

int EngineOpen(const char* dictionary, const char* userWords, const char* third) {
  return OpenDictionary(dictionary, userWords, third);
}

int EngineLookUp(const char* word) { return LookUpWord(word); }

int EngineAdd(const char* word) { return static_cast<int>(AddWord(word)); }

void EngineEnd() { EndDictionary(); }

void EngineMatch(const char* word, std::uint16_t exactness, MatchSink sink) {
  char copy[256];
  std::strncpy(copy, word, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  words::MatchRequest request{};
  request.word = copy;
  request.window = 0;
  // The engine's exactness is signed; anything above its range is its strictest.
  request.exactness = static_cast<words::SHORT>(std::min<std::uint16_t>(exactness, 0x7FFF));
  request.stop = 0;
  request.callback = &OnEngineMatch;
  tSink = sink;
  tRequest = &request;
  MatchWord(&request);
  tSink = nullptr;
  tRequest = nullptr;
}

}  // namespace rxvig
