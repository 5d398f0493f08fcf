// SPDX-License-Identifier: GPL-3.0-or-later
// librxvig.so: the REXX functions of the dictionary (open, find, add, match into a stem,
// close) and the two that register and deregister them, for the Regina interpreter. The
// REXX-side contract of each function is in rexx/README.md; the engine is reached through
// engine.h.
//
// Regina finds this library as module "RXVIG" (librxvig.so on the loader's search path) and
// its entries under the upper-case names below. A function returns 0 when it has written its
// result and 40 (which the interpreter reports as "Incorrect call to routine") when its
// arguments are wrong. Nothing here throws out of an entry.
#define INCL_RXSHV
#define INCL_RXFUNC
#include <rexxsaa.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "rexx/engine.h"

#define RXVIG_EXPORT extern "C" __attribute__((visibility("default")))

namespace rxvig {
namespace {

constexpr APIRET kDone = 0;            // the result is written
constexpr APIRET kIncorrectCall = 40;  // wrong arguments (REXX error 40)

constexpr std::size_t kBufferSize = 256;               // the engine's string buffers
constexpr std::size_t kMaxArgument = kBufferSize - 1;  // longest string argument
constexpr std::size_t kMaxStem = kBufferSize - 2;      // longest stem name (a period may follow)
constexpr std::uint16_t kDefaultExactness = 75;        // when the exactness is omitted

constexpr const char* kModule = "RXVIG";
constexpr const char* kFunctionNames[] = {
    "RxOVOpenDictionary",  "RxOVFindWord",   "RxOVAddWord",     "RxOVMatchWord",
    "RxOVCloseDictionary", "LoadRxVigFuncs", "UnLoadRxVigFuncs"};

// The running match. Shared by every caller in the process; guard serializes match calls,
// so the engine's callback (which carries no context) finds the stem of its own call.
struct MatchState {
  std::mutex guard;             // held for the whole of one match call
  char stem[kBufferSize] = {};  // stem name ending in ".", NUL-terminated
  unsigned long index = 0;      // number of the next match variable; 0 between calls
  unsigned long count = 0;      // variables set in the running call; 0 between calls
  bool failed = false;          // a match variable could not be set (the search stopped)
};

MatchState& Match() {
  static MatchState state;
  return state;
}

// A string argument that is present and not empty.
bool Given(const RXSTRING& arg) { return RXVALIDSTRING(arg); }

// An argument fits a C string buffer: at most max bytes and no NUL inside (a NUL would cut
// the word short and the engine would answer for another word).
bool Fits(const RXSTRING& arg, std::size_t max) {
  std::size_t length = RXSTRLEN(arg);  // 0 for an omitted argument
  return length <= max && (length == 0 || std::memchr(arg.strptr, '\0', length) == nullptr);
}

// Copies a checked argument into a NUL-terminated buffer ("" when omitted).
void CopyArgument(const RXSTRING& arg, char (&buffer)[kBufferSize]) {
  std::size_t length = arg.strptr ? arg.strlength : 0;
  if (length) std::memcpy(buffer, arg.strptr, length);
  buffer[length] = '\0';
}

// Writes text as the function's result. The interpreter hands over a buffer of its own
// (256 bytes in Regina); a longer text gets a block from RexxAllocateMemory, which the
// interpreter frees. Returns false when no memory could be had.
bool SetResult(PRXSTRING result, std::string_view text) {
  if (text.size() > result->strlength || result->strptr == nullptr) {
    auto* block = static_cast<char*>(RexxAllocateMemory(text.size() + 1));
    if (block == nullptr) return false;
    result->strptr = block;
  }
  if (!text.empty()) std::memcpy(result->strptr, text.data(), text.size());
  result->strlength = text.size();
  return true;
}

APIRET Answer(PRXSTRING result, std::string_view text) {
  return SetResult(result, text) ? kDone : kIncorrectCall;
}

// Flags of the variable pool that mean the request failed (a new variable is no failure).
constexpr ULONG kPoolFailure = RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF;

// Sends one request to the variable pool of the calling program, the name taken
// symbolically (as the program would write it: "RESULT.1.word"). value is written for a
// set and filled for a fetch. Returns true when the request succeeded.
bool Pool(UCHAR code, const std::string& name, RXSTRING value) {
  SHVBLOCK block{};
  block.shvnext = nullptr;
  block.shvcode = code;
  MAKERXSTRING(block.shvname, const_cast<char*>(name.data()), name.size());
  block.shvnamelen = name.size();
  block.shvvalue = value;
  block.shvvaluelen = value.strlength;
  APIRET rc = RexxVariablePool(&block);
  return ((rc | block.shvret) & kPoolFailure) == 0;
}

bool SetVariable(const std::string& name, std::string_view value) {
  RXSTRING text;
  MAKERXSTRING(text, const_cast<char*>(value.data()), value.size());
  return Pool(RXSHV_SYSET, name, text);
}

// True when name is a variable name the calling program could use (probed by reading it;
// a value longer than the probe's buffer is only truncated).
bool UsableName(const std::string& name) {
  char probe[16];
  RXSTRING value;
  MAKERXSTRING(value, probe, sizeof probe);
  return Pool(RXSHV_SYFET, name, value);
}

// The exactness argument: omitted or empty means the default; otherwise a REXX number whose
// value is a whole number 0..65535 ("75", " 80 ", "75.0", "+75", "7.5E1"), blanks around it
// and after its sign allowed. Returns false for anything else (such as "7.5" or "high").
bool ParseExactness(const RXSTRING& arg, std::uint16_t& exactness) {
  if (!Given(arg)) {
    exactness = kDefaultExactness;
    return true;
  }
  std::string_view text(arg.strptr, arg.strlength);
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto trim = [&](std::string_view& t) {
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  };
  trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    trim(text);
  }
  // The mantissa's digits without its period, and how many of them stand after the period.
  std::string digits;
  long fraction = 0;
  bool period = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (digit(text[i])) {
      digits += text[i];
      if (period) ++fraction;
    } else if (text[i] == '.' && !period) {
      period = true;
    } else {
      break;
    }
  }
  if (digits.empty() || digits.size() > 400) return false;
  long exponent = 0;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 9) return false;
    for (; i < text.size(); ++i) {
      if (!digit(text[i])) return false;
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  // value = digits * 10^(exponent - fraction): whole when every digit below the units is 0.
  const long shift = exponent - fraction;
  unsigned long value = 0;
  const long units = static_cast<long>(digits.size()) + shift;  // digits above the point
  for (long k = 0; k < static_cast<long>(digits.size()); ++k) {
    const int d = digits[static_cast<std::size_t>(k)] - '0';
    if (k >= units) {
      if (d != 0) return false;  // a fraction
      continue;
    }
    value = value * 10 + static_cast<unsigned long>(d);
    if (value > 0xFFFF) return false;
  }
  for (long k = static_cast<long>(digits.size()); k < units; ++k) {
    if (value == 0) break;  // zeros stay zero, however large the exponent
    value *= 10;
    if (value > 0xFFFF) return false;
  }
  if (negative && value != 0) return false;
  exactness = static_cast<std::uint16_t>(value);
  return true;
}

// True when name (without the period that may end it) is a REXX symbol that can name a stem:
// letters, digits and . ! ? _ (and Regina's @ # $), not starting with a digit or a period.
bool StemSymbol(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || (name.front() >= '0' && name.front() <= '9') || name.front() == '.') return false;
  for (char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool other = (c >= '0' && c <= '9') || std::strchr(".!?_@#$", c) != nullptr;
    if (!letter && !other) return false;
  }
  return true;
}

// The engine's callback for each match: sets stem.N.word and stem.N.index. Stops the
// search when a variable cannot be set.
bool OnMatch(const char* word, std::uint16_t score) {
  MatchState& state = Match();
  if (state.failed) return false;
  try {
    std::string prefix = state.stem + std::to_string(state.index);
    if (!SetVariable(prefix + ".word", word) ||
        !SetVariable(prefix + ".index", std::to_string(score))) {
      state.failed = true;
      return false;
    }
  } catch (...) {
    state.failed = true;
    return false;
  }
  ++state.index;
  ++state.count;
  return true;
}

// Runs body, turning any exception into an incorrect call.
template <typename Body>
APIRET Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return kIncorrectCall;
  }
}

APIRET OpenDictionary(ULONG argc, PRXSTRING argv, PRXSTRING result) {
  // Three arguments; a fourth only when it is omitted or empty, which is how a program omits
  // the third (Regina drops omitted arguments at the end of a call).
  if (argc < 3 || argc > 4 || (argc == 4 && RXSTRLEN(argv[3]) != 0)) return kIncorrectCall;
  if (!Given(argv[0]) || !Given(argv[1]) || RXZEROLENSTRING(argv[2])) return kIncorrectCall;
  for (int i = 0; i < 3; ++i) {
    if (!Fits(argv[i], kMaxArgument)) return kIncorrectCall;
  }
  char dictionary[kBufferSize], userWords[kBufferSize], third[kBufferSize];
  CopyArgument(argv[0], dictionary);
  CopyArgument(argv[1], userWords);
  CopyArgument(argv[2], third);
  return Answer(result, std::to_string(EngineOpen(dictionary, userWords, third)));
}

// The checks shared by the two functions of one word.
bool OneWord(ULONG argc, PRXSTRING argv, char (&word)[kBufferSize]) {
  if (argc != 1 || !Given(argv[0]) || !Fits(argv[0], kMaxArgument)) return false;
  CopyArgument(argv[0], word);
  return true;
}

APIRET FindWord(ULONG argc, PRXSTRING argv, PRXSTRING result) {
  char word[kBufferSize];
  if (!OneWord(argc, argv, word)) return kIncorrectCall;
  return Answer(result, std::to_string(EngineLookUp(word)));
}

APIRET AddWord(ULONG argc, PRXSTRING argv, PRXSTRING result) {
  char word[kBufferSize];
  if (!OneWord(argc, argv, word)) return kIncorrectCall;
  return Answer(result, std::to_string(EngineAdd(word)));
}

APIRET CloseDictionary(ULONG argc, PRXSTRING result) {
  if (argc != 0) return kIncorrectCall;
  EngineEnd();
  return Answer(result, "0");
}

APIRET MatchWord(ULONG argc, PRXSTRING argv, PRXSTRING result) {
  if (argc != 3 || !Given(argv[0]) || !Fits(argv[0], kMaxArgument)) return kIncorrectCall;
  if (!Given(argv[2]) || !Fits(argv[2], kMaxStem)) return kIncorrectCall;
  if (!StemSymbol(std::string_view(argv[2].strptr, argv[2].strlength))) return kIncorrectCall;
  std::uint16_t exactness = 0;
  if (!ParseExactness(argv[1], exactness)) return kIncorrectCall;
  char word[kBufferSize];
  CopyArgument(argv[0], word);

  MatchState& state = Match();
  std::lock_guard lock(state.guard);
  CopyArgument(argv[2], state.stem);
  std::size_t length = argv[2].strlength;
  if (state.stem[length - 1] != '.') {
    state.stem[length] = '.';
    state.stem[length + 1] = '\0';
  }
  std::string countName = std::string(state.stem) + "0";
  if (!UsableName(countName)) return kIncorrectCall;

  state.index = 1;
  state.count = 0;
  state.failed = false;
  EngineMatch(word, exactness, OnMatch);
  state.index = 0;
  unsigned long count = state.count;
  state.count = 0;
  if (!SetVariable(countName, std::to_string(count))) return kIncorrectCall;
  return Answer(result, "1");
}

APIRET LoadFunctions(ULONG argc, PRXSTRING result) {
  if (argc != 0) return kIncorrectCall;
  bool all = true;
  for (const char* name : kFunctionNames) {
    APIRET rc = RexxRegisterFunctionDll(name, kModule, name);
    if (rc != RXFUNC_OK && rc != RXFUNC_DEFINED) all = false;
  }
  return all ? Answer(result, "") : kIncorrectCall;
}

APIRET UnloadFunctions(ULONG argc, PRXSTRING result) {
  if (argc != 0) return kIncorrectCall;
  for (const char* name : kFunctionNames) {
    (void)RexxDeregisterFunction(name);  // a name not registered is fine
  }
  return Answer(result, "");
}

}  // namespace
}  // namespace rxvig

// The REXX external functions. name and queue are the interpreter's; argv holds argc
// arguments (an omitted one has a null pointer); result is written on success.

RXVIG_EXPORT APIRET APIENTRY RXOVOPENDICTIONARY(PCSZ, ULONG argc, PRXSTRING argv, PCSZ,
                                                PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::OpenDictionary(argc, argv, result); });
}

RXVIG_EXPORT APIRET APIENTRY RXOVFINDWORD(PCSZ, ULONG argc, PRXSTRING argv, PCSZ,
                                          PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::FindWord(argc, argv, result); });
}

RXVIG_EXPORT APIRET APIENTRY RXOVADDWORD(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::AddWord(argc, argv, result); });
}

RXVIG_EXPORT APIRET APIENTRY RXOVMATCHWORD(PCSZ, ULONG argc, PRXSTRING argv, PCSZ,
                                           PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::MatchWord(argc, argv, result); });
}

RXVIG_EXPORT APIRET APIENTRY RXOVCLOSEDICTIONARY(PCSZ, ULONG argc, PRXSTRING, PCSZ,
                                                 PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::CloseDictionary(argc, result); });
}

RXVIG_EXPORT APIRET APIENTRY LOADRXVIGFUNCS(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::LoadFunctions(argc, result); });
}

RXVIG_EXPORT APIRET APIENTRY UNLOADRXVIGFUNCS(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  return rxvig::Guarded([&] { return rxvig::UnloadFunctions(argc, result); });
}
