// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary engine libwords.so seen through the checker's DictionaryEngine.
#pragma once

#include "main/check/checkthread.h"

namespace orthovig {

// Calls InitDictionary, CloseDictionary and FindWord of libwords.so. Stateless: one
// instance serves the whole program. Any thread, as the engine allows.
class WordsDictionary final : public DictionaryEngine {
 public:
  USHORT InitDictionary(const char* dictionaryPath, const char* userWordsPath,
                        USHORT flag) override;
  void CloseDictionary() override;
  int FindWord(const char* word) override;
};

}  // namespace orthovig
