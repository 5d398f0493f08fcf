// SPDX-License-Identifier: GPL-3.0-or-later
// The code map: this test program's own symbols, a shared object's symbols, and the module
// function tables with their ranges (an entry covers from just after its start up to the
// next entry's start; the highest covers nothing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "main/xcept/codemap.h"

namespace orthovig {
namespace {

volatile int g_sink = 0;

__attribute__((noinline)) void LocalFunction() { g_sink = g_sink + 1; }
__attribute__((noinline)) void OtherFunction() { g_sink = g_sink + 2; }

std::uintptr_t Address(void (*function)()) { return reinterpret_cast<std::uintptr_t>(function); }

TEST(CodeMapTest, NamesThisProgramsFunctionsFromItsSymbols) {
  const auto map = CodeMap::Load({});
  EXPECT_GT(map->SymbolCount(), 100u);
  EXPECT_STREQ(map->ExecutableName(), "xcept_test_codemap");
  EXPECT_NE(map->MainAddress(), 0u);
  EXPECT_TRUE(map->InProgramCode(Address(LocalFunction)));
  EXPECT_TRUE(map->InProgramCode(map->MainAddress()));

  LookupResult r;
  for (std::uintptr_t offset : {0, 1}) {  // the first instruction belongs to the function too
    ASSERT_TRUE(map->Lookup(Address(LocalFunction) + offset, false, r));
    EXPECT_STREQ(r.function, "orthovig::(anonymous namespace)::LocalFunction()");
    EXPECT_STREQ(r.component, "xcept_test_codemap");
    EXPECT_STREQ(r.module, "test_codemap");  // the source file of a local function
    EXPECT_EQ(r.start, Address(LocalFunction));
    EXPECT_GT(r.end, r.start);
    EXPECT_EQ(r.module_index, -1);
    EXPECT_FALSE(r.back_traced);
  }
  // A return address just past the function's end (a call that never returns, at its
  // very end) still belongs to the function; the address itself does not.
  const std::uintptr_t end = r.end;
  ASSERT_TRUE(map->Lookup(end, true, r));
  EXPECT_EQ(r.start, Address(LocalFunction));
  if (map->Lookup(end, false, r)) {
    EXPECT_NE(r.start, Address(LocalFunction));
  }

  ASSERT_TRUE(map->Lookup(map->MainAddress() + 1, false, r));
  EXPECT_STREQ(r.function, "main");
  EXPECT_STREQ(r.module, "xcept_test_codemap");  // a global symbol: the executable's name
  EXPECT_FALSE(map->Lookup(0, false, r));
}

TEST(CodeMapTest, NamesSharedObjectFunctionsThroughTheDynamicLoader) {
  const auto map = CodeMap::Load({});
  const auto address = reinterpret_cast<std::uintptr_t>(&getpid);
  EXPECT_FALSE(map->InProgramCode(address));
  LookupResult r;
  ASSERT_TRUE(map->Lookup(address + 1, false, r));
  EXPECT_EQ(std::string(r.component).rfind("libc.so", 0), 0u) << r.component;
  EXPECT_STREQ(r.module, "libc");
  EXPECT_EQ(r.start, address);
  EXPECT_NE(std::strstr(r.function, "getpid"), nullptr) << r.function;
}

// Table entries name addresses only inside the entry's own loaded object: the entries lie
// in an area of this program that no symbol covers (read-only data, outside the code).
alignas(4096) const unsigned char kArea[0x4000] = {1};
const void* At(std::uintptr_t offset) { return kArea + offset; }
std::uintptr_t Addr(std::uintptr_t offset) { return reinterpret_cast<std::uintptr_t>(kArea) + offset; }

const FunctionEntry kFirstEntries[] = {
    {At(0x3000), "C"},
    {At(0x1000), "A"},
    {At(0x2000), "B"},
    {nullptr, nullptr},
};
const FunctionEntry kSecondEntries[] = {
    {At(0x2800), "D"},
    {nullptr, "after the end"},
};
const FunctionEntry kProgramEntries[] = {
    {reinterpret_cast<const void*>(&LocalFunction), "LocalFunction"},
    {nullptr, nullptr},
};
const FunctionEntry kNoEntries[] = {{nullptr, nullptr}};
const ModuleFunctionTable kFirst = {"first", 3, kFirstEntries, 0};
const ModuleFunctionTable kSecond = {"second", 1, kSecondEntries, 0};
const ModuleFunctionTable kProgram = {"program", 1, kProgramEntries, 0};
const ModuleFunctionTable kEmpty = {"empty", 0, kNoEntries, 0};

TEST(CodeMapTest, AnAddressInNoObjectIsNeverCreditedToATableEntry) {
  const ModuleFunctionTable* tables[] = {&kFirst, &kSecond};
  const auto map = CodeMap::Load(tables);
  // Heap memory lies above every entry of this program's tables, yet in no object.
  auto heap = std::make_unique<unsigned char[]>(64);
  LookupResult r;
  EXPECT_FALSE(map->Lookup(reinterpret_cast<std::uintptr_t>(heap.get()), false, r));
  EXPECT_EQ(r.function, nullptr);
}

TEST(CodeMapTest, ModuleTablesCoverFromAfterAnEntryToTheNextOne) {
  const ModuleFunctionTable* tables[] = {&kFirst, nullptr, &kEmpty, &kSecond};
  const auto map = CodeMap::Load(tables);
  const struct {
    std::uintptr_t address;
    const char* function;  // null: not found
    const char* module;
    std::uintptr_t start, end;
    int module_index;
  } cases[] = {
      {0x1800, "A", "first", 0x1000, 0x2000, 0},
      {0x1001, "A", "first", 0x1000, 0x2000, 0},
      {0x1FFF, "A", "first", 0x1000, 0x2000, 0},
      {0x2000, nullptr, nullptr, 0, 0, 0},  // the exact start of an entry is not matched
      {0x2400, "B", "first", 0x2000, 0x2800, 0},
      {0x2900, "D", "second", 0x2800, 0x3000, 3},  // tables are merged by address
      {0x3800, nullptr, nullptr, 0, 0, 0},         // the highest entry covers nothing
      {0x0800, nullptr, nullptr, 0, 0, 0},         // below every entry
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    LookupResult r;
    const bool found = map->Lookup(Addr(c.address), false, r);
    ASSERT_EQ(found, c.function != nullptr);
    if (!found) continue;
    EXPECT_STREQ(r.function, c.function);
    EXPECT_STREQ(r.module, c.module);
    EXPECT_EQ(r.start, Addr(c.start));
    EXPECT_EQ(r.end, Addr(c.end));
    EXPECT_EQ(r.module_index, c.module_index);
  }
}

TEST(CodeMapTest, TableEntryAtASymbolsStartNamesFunctionAndModule) {
  const ModuleFunctionTable* tables[] = {&kFirst, &kProgram};
  const auto map = CodeMap::Load(tables);
  LookupResult r;
  ASSERT_TRUE(map->Lookup(Address(LocalFunction) + 1, false, r));
  EXPECT_STREQ(r.function, "LocalFunction");
  EXPECT_STREQ(r.module, "program");
  EXPECT_EQ(r.module_index, 1);
  EXPECT_EQ(r.start, Address(LocalFunction));
  ASSERT_TRUE(map->Lookup(Address(OtherFunction) + 1, false, r));
  EXPECT_STREQ(r.module, "test_codemap");
  EXPECT_EQ(r.module_index, -1);
}

TEST(CodeMapTest, BaseNameIsCutToFit) {
  char out[8];
  CopyBaseName("/usr/lib/libwords.so.1", out, sizeof out);
  EXPECT_STREQ(out, "libword");
  CopyBaseName("plain", out, sizeof out);
  EXPECT_STREQ(out, "plain");
  CopyBaseName("dir/", out, sizeof out);
  EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace orthovig
