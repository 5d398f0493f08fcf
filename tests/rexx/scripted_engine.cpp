// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted dictionary engine for the REXX library's tests: it shows what the library hands
// over. OpenDictionary answers the length of its third string; the words are "apple",
// "apply", "maple" and whatever is added; a word is found (1) or not (0); adding answers 1;
// a match lists every word with the first letter of the asked one, each scored with the
// exactness it was asked with, and stops when told to. Closing forgets the added words.
#include <set>
#include <string>
#include <thread>

#include "rexx/engine.h"

namespace rxvig {
namespace {

const std::set<std::string> kStartWords = {"apple", "apply", "maple"};

std::set<std::string>& Words() {
  static std::set<std::string> words = kStartWords;
  return words;
}

void Reset() { Words() = kStartWords; }

}  // namespace

int EngineOpen(const char*, const char*, const char* third) {
  Reset();
  return static_cast<int>(std::string(third).size());
}

int EngineLookUp(const char* word) { return Words().count(word) ? 1 : 0; }

int EngineAdd(const char* word) {
  Words().insert(word);
  return 1;
}

void EngineEnd() { Reset(); }

void EngineMatch(const char* word, std::uint16_t exactness, MatchSink sink) {
  for (const std::string& candidate : Words()) {
    if (candidate[0] != word[0]) continue;
    std::this_thread::yield();  // lets searches on other threads interleave with this one
    if (!sink(candidate.c_str(), exactness)) return;
  }
}

}  // namespace rxvig
