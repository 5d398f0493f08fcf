// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a sequence of inserts (page size, pool, then keys and
// data bytes) into a new dictionary file (testing/dictexercise.h). Every insert must go in,
// and the file must then pass the checker and hold every entry; anything else aborts. Run it
// with bench/fuzz-dictionary SECONDS WORKERS insert.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/dictexercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = testing_support::ExerciseInsertSequence(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz_dictionary_insert: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
