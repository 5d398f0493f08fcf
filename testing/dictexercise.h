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

}  // namespace testing_support
