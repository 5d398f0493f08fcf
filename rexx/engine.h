// SPDX-License-Identifier: GPL-3.0-or-later
// What the REXX function library asks of the dictionary engine. engine_words.cpp answers
// through libwords.so; the tests may link another answer. Every call comes from the thread
// of a REXX program; none of them throws.
#pragma once

#include <cstdint>

namespace rxvig {

// Receives one close match: the word (valid only during the call) and its score. Returns
// false to ask the engine to stop the search.
using MatchSink = bool (*)(const char* word, std::uint16_t score);

// Opens the dictionary, the user-word file and the third string (each at most 255 bytes,
// NUL-terminated; the third may be ""). Returns the engine's status unchanged.
int EngineOpen(const char* dictionary, const char* userWords, const char* third);

// Looks a word up. Returns the engine's status unchanged.
int EngineLookUp(const char* word);

// Adds a word to the user words. Returns the engine's status unchanged.
int EngineAdd(const char* word);

// Closes what EngineOpen opened.
void EngineEnd();

// Lists the words close to word (exactness: larger is stricter), calling sink once per match
// before it returns. The engine releases each word after sink has seen it.
void EngineMatch(const char* word, std::uint16_t exactness, MatchSink sink);

}  // namespace rxvig
