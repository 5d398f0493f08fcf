// SPDX-License-Identifier: GPL-3.0-or-later
// Names of code addresses for the fault handler: the running program's own function
// symbols (read from its ELF symbol table once, before any fault, into a sorted table),
// the dynamic loader's symbols for shared objects, and the module function tables that
// modules and libraries provide (platform/functiontable.h). Lookups allocate nothing and are async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/functiontable.h"
#include "platform/types.h"

namespace orthovig {

using platform::ULONG;

// What is known about one code address.
struct LookupResult {
  static constexpr std::size_t kNameSize = 64;

  bool found = false;              // a function was named
  bool back_traced = false;        // named through the first calling frame in program code
  char component[kNameSize] = {};  // file name of the executable or shared object
  char module[kNameSize] = {};     // module table name, source file stem or library stem
  const char* function = nullptr;  // function name; null when not found; never freed
  std::uintptr_t start = 0;        // first address of the function
  std::uintptr_t end = 0;          // first address after it
  int module_index = -1;           // index of the module table that named it; -1: symbols
};

// The map of the running program's code. Built once before any fault; read-only after.
class CodeMap {
 public:
  // Reads the running executable's function symbols (the full symbol table when present,
  // else the dynamic one), demangled, and collects the entries of tables (null pointers and
  // empty tables are allowed). Never fails: what cannot be read is left out. Allocates;
  // call it outside signal handlers. Any thread.
  static std::unique_ptr<CodeMap> Load(std::span<const ModuleFunctionTable* const> tables);

  // True when address lies in an executable segment of the main program. Async-signal-safe.
  bool InProgramCode(std::uintptr_t address) const;

  // Names the function that holds address. For a return address pass return_address true:
  // the call instruction before it is looked up, so a call at the very end of a function
  // is still credited to that function. In order: the executable's symbols; the symbols
  // of a loaded shared object (through the dynamic loader); the module tables, whose
  // entries cover from just after their start up to the next entry's start (the
  // highest entry covers nothing), and only addresses in the entry's own loaded object. A function named by symbols takes its name and module
  // name from a table entry with the same start, else its module name from its source
  // file, else from its object.
  // Returns result.found. Async-signal-safe, apart from the dynamic loader's lock taken
  // for addresses outside the executable.
  bool Lookup(std::uintptr_t address, bool return_address, LookupResult& result) const;

  // Address of the program's main function (0 when unknown). Async-signal-safe.
  std::uintptr_t MainAddress() const { return main_address_; }
  // Full path of the running executable ("" when unknown). Async-signal-safe.
  const char* ExecutablePath() const { return exe_path_.c_str(); }
  // File name of the running executable. Async-signal-safe.
  const char* ExecutableName() const { return exe_name_.c_str(); }
  // Number of function symbols read from the executable.
  std::size_t SymbolCount() const { return symbols_.size(); }

 private:
  struct Symbol {
    std::uintptr_t start;
    std::uintptr_t end;
    std::uint32_t name;    // offset in pool_
    std::uint32_t module;  // offset in pool_ of the source file stem; 0: none
  };
  struct TableEntry {
    std::uintptr_t start;
    const char* name;
    int module_index;
    std::uintptr_t object;  // base of the loaded object holding start; 0 when unknown
  };
  struct Segment {
    std::uintptr_t start;
    std::uintptr_t end;
  };

  CodeMap() = default;
  void ReadExecutableSymbols();
  void CollectTables(std::span<const ModuleFunctionTable* const> tables);
  std::uint32_t AddToPool(const std::string& text);
  const Symbol* FindSymbol(std::uintptr_t address) const;
  // Module name (and, through function, the entry's name) of a table entry starting at
  // start; null when no table lists that address.
  const char* TableModuleOf(std::uintptr_t start, int& module_index, const char*& function) const;
  // An entry names address only when both lie in the same loaded object (object: the
  // base of address's object; 0 for none, such as the heap).
  bool LookupTables(std::uintptr_t address, std::uintptr_t object, LookupResult& result) const;

  std::string exe_path_;
  std::string exe_name_;
  std::uintptr_t load_bias_ = 0;  // added to symbol values of a position-independent exe
  std::uintptr_t main_address_ = 0;
  std::uintptr_t program_object_ = 0;       // base of the executable's loaded object
  std::vector<Segment> code_;               // executable segments of the main program
  std::vector<Symbol> symbols_;             // sorted by start, no two with the same start
  std::vector<char> pool_;                  // zero-terminated names; offset 0 is ""
  std::vector<TableEntry> table_entries_;   // sorted by start
  std::vector<const char*> table_modules_;  // module name per table index
};

// Copies the file-name part of path (after the last '/') into out, cut to fit and
// zero-terminated. Async-signal-safe.
void CopyBaseName(const char* path, char* out, std::size_t out_size);

}  // namespace orthovig
