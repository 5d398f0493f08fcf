// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: opens arbitrary bytes as a dictionary file and finds and inserts words
// in it (testing/dictexercise.h). Bad files must end in error codes only: no crash, no
// sanitizer report, no page left pinned; a file that the checker passes must stay sound
// and keep every word inserted. Anything else aborts. Run it with bench/fuzz-dictionary.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/dictexercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = testing_support::ExerciseDictionaryBytes(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_dictionary: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
