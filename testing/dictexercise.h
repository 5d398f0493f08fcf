// SPDX-License-Identifier: GPL-3.0-or-later
// Exercises the tree library on arbitrary bytes taken as a dictionary file: opens them
// (held in memory behind the file interface, never on disk; for half of the inputs, chosen
// by a hash of the bytes, with the header's check word made to match), finds and inserts words
// through one or two handles, flushes, closes and shuts the library down. The fuzz target
// (bench/dictionary) runs it on every input, and the regression tests on the inputs that
// once found a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Runs the exercise. Returns "" when the library behaved: only error codes for a bad
// file, no page left pinned, and for a file that the checker passes, every insert made
// (or refused as a duplicate or a key too long), the file still passing the checker
// afterwards and every inserted word found in it. Otherwise, what went wrong.
// The tree library must not be initialised on entry; it is shut down on return.
// Replaces the process-wide file opener while it runs.
std::string ExerciseDictionaryBytes(const uint8_t* data, size_t size);

// Takes arbitrary bytes as a sequence of inserts into a new dictionary (in memory): the
// first byte chooses the page size (48 to 512), the second the number of buffers (4 to 7),
// then each entry is a length byte, that many key bytes (the length taken modulo the largest
// key the page size allows plus one) and a data byte. Every entry not already present must
// go in; afterwards the file must pass the checker and hold every entry, and no page may
// stay pinned. Returns "" when all holds, else what went wrong.
std::string ExerciseInsertSequence(const uint8_t* data, size_t size);

}  // namespace testing_support
