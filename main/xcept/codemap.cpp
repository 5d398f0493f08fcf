// SPDX-License-Identifier: GPL-3.0-or-later
// The code map of the fault handler: the executable's ELF function symbols, read from
// /proc/self/exe at start-up, the dynamic loader's view of shared objects, and the module
// function tables (see codemap.h for the lookup order).
#include "main/xcept/codemap.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "main/xcept/safetext.h"
#include "platform/unixfd.h"

namespace orthovig {
namespace {

// Reads exactly size bytes at offset; false on any shortfall.
bool ReadAt(int fd, void* out, std::size_t size, off_t offset) {
  // pread may return fewer bytes than asked, so it is called again at the advanced offset. A
  // return of 0 (end of file) or -1 fails the whole read.
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, offset);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Demangled form of a C++ symbol name; other names unchanged.
std::string Demangle(const char* name) {
  // Only names with the C++ mangling prefix are tried, and a name the demangler rejects is kept as
  // it is. The buffer from __cxa_demangle is malloc-allocated, so free releases it.
  if (std::strncmp(name, "_Z", 2) != 0) return name;
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (text == nullptr) return name;
  std::string result = text;
  std::free(text);
  return result;
}

// "dir/wordassembler.cpp" -> "wordassembler".
std::string SourceStem(const char* file) {
  // Cuts at the first dot, so "dir/a.b.cpp" gives "a". A name whose only dot is its first
  // character, such as ".cpp", is kept whole.
  std::string name = file;
  const auto slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const auto dot = name.find('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Copies text into out (cut to fit, zero-terminated), the first length bytes only.
void CopyText(const char* text, std::size_t length, char* out, std::size_t out_size) {
  // Stops at whichever comes first: length bytes, out_size - 1 bytes or a zero byte. With out_size
  // 4, "abcdef" becomes "abc".
  if (out_size == 0) return;
  std::size_t n = 0;
  while (n < length && n + 1 < out_size && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// The object file name without the ".so" suffix and its version: "libwords.so.1" -> "libwords".
void CopyLibraryStem(const char* base_name, char* out, std::size_t out_size) {
  std::size_t length = 0;
  // Stops at the first ".so" that ends the name or is followed by a dot, so "lib.sonic.so" passes
  // ".son" and gives "lib.sonic". A name without that suffix is copied whole.
  while (base_name[length] != '\0') {
    if (base_name[length] == '.' && base_name[length + 1] == 's' && base_name[length + 2] == 'o' &&
        (base_name[length + 3] == '\0' || base_name[length + 3] == '.')) {
      break;
    }
    ++length;
  }
  CopyText(base_name, length, out, out_size);
}

// What CollectMainObject gathers about the first object the loader reports: its load bias and the
// ranges of its executable segments.
struct MainObject {
  bool seen = false;
  std::uintptr_t bias = 0;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> code;
};

int CollectMainObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* main = static_cast<MainObject*>(data);
  if (main->seen) return 1;  // the main program is reported first
  main->seen = true;
  main->bias = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    // Each executable, loadable segment runs from bias plus virtual address for its size in
    // memory.
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) != 0) {
      const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
      main->code.emplace_back(start, start + ph.p_memsz);
    }
  }
  return 1;
}

}  // namespace

void CopyBaseName(const char* path, char* out, std::size_t out_size) {
  // A null path is treated as empty, and the base name is whatever follows the last slash:
  // "/usr/bin/app" gives "app", and "dir/" gives an empty name.
  if (path == nullptr) path = "";
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') base = p + 1;
  }
  CopyText(base, SafeLength(base), out, out_size);
}

std::unique_ptr<CodeMap> CodeMap::Load(std::span<const ModuleFunctionTable* const> tables) {
  std::unique_ptr<CodeMap> map(new CodeMap());
  // Pool offset 0 holds a lone zero byte, so a symbol with module offset 0 reads as having no
  // source file.
  map->pool_.push_back('\0');
  map->ReadExecutableSymbols();
  if (!map->code_.empty()) {
    Dl_info info{};
    // This needs the code ranges filled by ReadExecutableSymbols. The object base for the first
    // range is what LookupTables compares table entries against for program addresses.
    if (dladdr(reinterpret_cast<void*>(map->code_.front().start), &info) != 0) {
      map->program_object_ = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
  }
  map->CollectTables(tables);
  return map;
}

std::uint32_t CodeMap::AddToPool(const std::string& text) {
  // Names are stored as offsets because later insertions can move the pool's storage.
  const auto offset = static_cast<std::uint32_t>(pool_.size());
  pool_.insert(pool_.end(), text.begin(), text.end());
  pool_.push_back('\0');
  return offset;
}

void CodeMap::ReadExecutableSymbols() {
  char path[PATH_MAX];
  // readlink does not terminate its result, so one byte is kept free for the terminator. On
  // failure the executable's path and name stay empty.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    exe_path_ = path;
    const auto slash = exe_path_.rfind('/');
    exe_name_ = slash == std::string::npos ? exe_path_ : exe_path_.substr(slash + 1);
  }

  MainObject main;
  dl_iterate_phdr(CollectMainObject, &main);
  load_bias_ = main.bias;
  for (const auto& [start, end] : main.code) code_.push_back({start, end});

  platform::UniqueFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return;
  Elf64_Ehdr header;
  // Only 64-bit ELF files with the expected section header size and at least one section are read.
  // Anything else leaves code ranges but no symbols.
  if (!ReadAt(fd.get(), &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) {
    return;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd.get(), sections.data(), sections.size() * sizeof(Elf64_Shdr),
              static_cast<off_t>(header.e_shoff))) {
    return;
  }
  const Elf64_Shdr* symtab = nullptr;
  // The full symbol table, which also lists local functions, is preferred; the dynamic table is
  // used only when there is no full one. Among several of one type, the last one wins.
  for (const auto& s : sections) {
    if (s.sh_type == SHT_SYMTAB) symtab = &s;
  }
  if (symtab == nullptr) {
    for (const auto& s : sections) {
      if (s.sh_type == SHT_DYNSYM) symtab = &s;
    }
  }
  if (symtab == nullptr || symtab->sh_link >= sections.size() ||
      symtab->sh_entsize != sizeof(Elf64_Sym)) {
    return;
  }
  const Elf64_Shdr& strtab = sections[symtab->sh_link];
  std::vector<Elf64_Sym> syms(symtab->sh_size / sizeof(Elf64_Sym));
  // One extra zero byte ends any name that runs to the end of the table. Names starting outside
  // the table are skipped below.
  std::vector<char> names(strtab.sh_size + 1, '\0');
  if (!ReadAt(fd.get(), syms.data(), syms.size() * sizeof(Elf64_Sym),
              static_cast<off_t>(symtab->sh_offset)) ||
      !ReadAt(fd.get(), names.data(), strtab.sh_size, static_cast<off_t>(strtab.sh_offset))) {
    return;
  }

  std::uint32_t current_file = 0;
  for (const auto& sym : syms) {
    if (sym.st_name >= strtab.sh_size) continue;
    const char* name = names.data() + sym.st_name;
    const int type = ELF64_ST_TYPE(sym.st_info);
    const int bind = ELF64_ST_BIND(sym.st_info);
    // A file symbol names the source of the local symbols after it. An empty name resets that to
    // no file.
    if (type == STT_FILE) {
      current_file = *name != '\0' ? AddToPool(SourceStem(name)) : 0;
      continue;
    }
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF ||
        sym.st_value == 0 || *name == '\0') {
      continue;
    }
    const std::uintptr_t start = load_bias_ + sym.st_value;
    if (bind == STB_GLOBAL && std::strcmp(name, "main") == 0) main_address_ = start;
    symbols_.push_back({start, start + sym.st_size, AddToPool(Demangle(name)),
                        bind == STB_LOCAL ? current_file : 0});
  }

  std::stable_sort(symbols_.begin(), symbols_.end(),
                   [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
  // After the stable sort, each start address keeps only its first symbol in table order, so
  // aliases leave a single name.
  symbols_.erase(std::unique(symbols_.begin(), symbols_.end(),
                             [](const Symbol& a, const Symbol& b) { return a.start == b.start; }),
                 symbols_.end());
  // A symbol without a size reaches to the next one.
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    // A zero-size last symbol keeps its end equal to its start, so FindSymbol never matches it.
    if (symbols_[i].end == symbols_[i].start && i + 1 < symbols_.size()) {
      symbols_[i].end = symbols_[i + 1].start;
    }
  }
}

void CodeMap::CollectTables(std::span<const ModuleFunctionTable* const> tables) {
  for (std::size_t index = 0; index < tables.size(); ++index) {
    const ModuleFunctionTable* table = tables[index];
    // Every table index gets a module name, even for a null table, so an entry's module_index
    // indexes table_modules_ directly.
    table_modules_.push_back(table != nullptr && table->module_name != nullptr ? table->module_name
                                                                               : "");
    if (table == nullptr || table->entries == nullptr) continue;
    // Each table ends at a null address. An entry whose object dladdr cannot find gets object 0,
    // which LookupTables never matches.
    for (const FunctionEntry* e = table->entries; e->address != nullptr; ++e) {
      Dl_info info{};
      const std::uintptr_t object =
          dladdr(e->address, &info) != 0 ? reinterpret_cast<std::uintptr_t>(info.dli_fbase) : 0;
      table_entries_.push_back({reinterpret_cast<std::uintptr_t>(e->address),
                                e->name != nullptr ? e->name : "", static_cast<int>(index),
                                object});
    }
  }
  std::stable_sort(table_entries_.begin(), table_entries_.end(),
                   [](const TableEntry& a, const TableEntry& b) { return a.start < b.start; });
}

bool CodeMap::InProgramCode(std::uintptr_t address) const {
  for (const Segment& s : code_) {
    if (address >= s.start && address < s.end) return true;
  }
  return false;
}

const CodeMap::Symbol* CodeMap::FindSymbol(std::uintptr_t address) const {
  // Last symbol starting at or below address.
  std::size_t low = 0;
  // low ends as the count of symbols starting at or below address. With starts 100, 200 and 300
  // and address 250, low is 2, and the symbol at 200 matches only if its end is above 250.
  std::size_t high = symbols_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (symbols_[mid].start <= address) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == 0) return nullptr;
  const Symbol& s = symbols_[low - 1];
  return address < s.end ? &s : nullptr;
}

const char* CodeMap::TableModuleOf(std::uintptr_t start, int& module_index,
                                   const char*& function) const {
  std::size_t low = 0;
  std::size_t high = table_entries_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    // Only an entry starting exactly at start counts, and its table name then replaces function.
    if (table_entries_[mid].start < start) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < table_entries_.size() && table_entries_[low].start == start) {
    module_index = table_entries_[low].module_index;
    function = table_entries_[low].name;
    return table_modules_[static_cast<std::size_t>(module_index)];
  }
  return nullptr;
}

bool CodeMap::LookupTables(std::uintptr_t address, std::uintptr_t object,
                           LookupResult& result) const {
  // Index of the first entry starting at or above address; the entry before it starts
  // below address, and address must lie strictly below the entry after that.
  std::size_t low = 0;
  std::size_t high = table_entries_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (table_entries_[mid].start < address) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // Each entry covers the range up to the next entry's start: with entries at 100 and 200, address
  // 150 gives low 1 and the range 100 to 200. The last entry has no such range.
  if (low == 0 || low >= table_entries_.size() || table_entries_[low].start <= address) {
    return false;
  }
  const TableEntry& entry = table_entries_[low - 1];
  // The entry must lie in the same loaded object as the address.
  if (object == 0 || entry.object != object) return false;
  result.found = true;
  result.function = entry.name;
  result.start = entry.start;
  result.end = table_entries_[low].start;
  result.module_index = entry.module_index;
  const char* module = table_modules_[static_cast<std::size_t>(entry.module_index)];
  CopyText(module, SafeLength(module), result.module, sizeof result.module);
  return true;
}

bool CodeMap::Lookup(std::uintptr_t address, bool return_address, LookupResult& result) const {
  result = LookupResult{};
  if (address == 0) return false;
  // A return address points just past its call, which can be the first byte of the next function.
  // Probing one byte back keeps it in the caller.
  const std::uintptr_t probe = return_address ? address - 1 : address;

  if (InProgramCode(probe)) {
    CopyBaseName(exe_name_.c_str(), result.component, sizeof result.component);
    if (const Symbol* s = FindSymbol(probe)) {
      result.found = true;
      result.function = pool_.data() + s->name;
      result.start = s->start;
      result.end = s->end;
      const char* module = TableModuleOf(s->start, result.module_index, result.function);
      // The module comes from a table entry at the symbol's exact start, else from the local
      // symbol's source file, else from the executable's name.
      if (module == nullptr) module = s->module != 0 ? pool_.data() + s->module : exe_name_.c_str();
      CopyText(module, SafeLength(module), result.module, sizeof result.module);
      return true;
    }
    return LookupTables(probe, program_object_, result);
  }

  Dl_info info{};
  void* sym_entry = nullptr;
  std::uintptr_t object = 0;
  // RTLD_DL_SYMENT also yields the ELF symbol entry, whose size gives the end. Without an entry
  // the range has zero length.
  if (dladdr1(reinterpret_cast<void*>(probe), &info, &sym_entry, RTLD_DL_SYMENT) != 0 &&
      info.dli_fname != nullptr) {
    CopyBaseName(info.dli_fname, result.component, sizeof result.component);
    object = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
      result.found = true;
      result.function = info.dli_sname;
      result.start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
      const auto* sym = static_cast<const ElfW(Sym)*>(sym_entry);
      result.end = result.start + (sym != nullptr ? sym->st_size : 0);
      const char* module = TableModuleOf(result.start, result.module_index, result.function);
      if (module != nullptr) {
        CopyText(module, SafeLength(module), result.module, sizeof result.module);
      } else {
        CopyLibraryStem(result.component, result.module, sizeof result.module);
      }
      return true;
    }
  } else {
    // With no object found, object stays 0, so the table lookup below fails and only the component
    // name is filled in.
    CopyBaseName(exe_name_.c_str(), result.component, sizeof result.component);
  }
  return LookupTables(probe, object, result);
}

}  // namespace orthovig
