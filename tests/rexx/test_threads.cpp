// SPDX-License-Identifier: GPL-3.0-or-later
// RxOVMatchWord called by REXX programs on several threads of one process at once (Regina
// runs one interpreter per thread): each program's matches land in its own stem, complete.
#define INCL_RXSHV
#define INCL_RXFUNC
#include <rexxsaa.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a REXX program held in memory; returns its result string (or "rc N" when the
// interpreter failed).
std::string RunRexx(const std::string& source) {
  RXSTRING instore[2];
  MAKERXSTRING(instore[0], const_cast<char*>(source.data()), source.size());
  MAKERXSTRING(instore[1], nullptr, 0);
  char buffer[256];
  RXSTRING result;
  MAKERXSTRING(result, buffer, sizeof buffer);
  SHORT code = 0;
  APIRET rc = RexxStart(0, nullptr, "threads.rexx", instore, "SYSTEM", RXCOMMAND, nullptr,
                        &code, &result);
  if (rc != 0) return "rc " + std::to_string(rc);
  std::string text(result.strptr ? result.strptr : "", result.strptr ? result.strlength : 0);
  if (result.strptr != buffer && result.strptr != nullptr) RexxFreeMemory(result.strptr);
  return text;
}

// A program that matches into its own stem many times and counts what went astray. The
// scripted engine answers "apple" and "apply" for "aple", scored with the exactness.
std::string MatchProgram(const std::string& stem, int exactness) {
  const std::string e = std::to_string(exactness);
  return "call RxFuncAdd 'LoadRxVigFuncs', '" RXVIG_SCRIPTED_LIBRARY "', 'LoadRxVigFuncs'\n"
         "call LoadRxVigFuncs\n"
         "bad = 0\n"
         "do n = 1 to 1000\n"
         "  drop " + stem + ".\n"
         "  call RxOVMatchWord 'aple', " + e + ", '" + stem + "'\n"
         "  if " + stem + ".0 \\== 2 then bad = bad + 1\n"
         "  else if " + stem + ".1.word \\== 'apple' | " + stem + ".2.word \\== 'apply' |,\n"
         "       " + stem + ".1.index \\== " + e + " | " + stem + ".2.index \\== " + e +
         " then bad = bad + 1\n"
         "end\n"
         "return bad\n";
}

TEST(RexxThreads, MatchesOnSeveralThreadsLandInTheirOwnStems) {
  constexpr int kThreads = 4;
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results] {
      results[t] = RunRexx(MatchProgram("STEM" + std::to_string(t), 60 + t));
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], "0") << "thread " << t << ": matches gone astray (or interpreter rc)";
  }
}

}  // namespace
