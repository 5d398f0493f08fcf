// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/check/wordsengine.h"

#include "dictionary/words.h"

namespace orthovig {

USHORT WordsDictionary::InitDictionary(const char* dictionaryPath, const char* userWordsPath,
                                       USHORT flag) {
  // The leading :: picks the engine's free function; without it the call would resolve to this
  // member and call itself.
  return ::InitDictionary(dictionaryPath, userWordsPath, flag);
}

void WordsDictionary::CloseDictionary() { ::CloseDictionary(); }

// Any nonzero engine result is folded to 1, so callers see only 0 or 1.
int WordsDictionary::FindWord(const char* word) { return ::FindWord(word) != 0 ? 1 : 0; }

}  // namespace orthovig
