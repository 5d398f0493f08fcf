// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the fault report, the walk back through the stack and the crash dialog's
// arguments (see report.h). Runs inside the signal handler: no allocation, no stdio.
#include "main/xcept/report.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>

#include "main/xcept/crashdialog.h"

namespace orthovig {
namespace {

// Caps both frame-pointer walks and the unwinder's frame count, so a corrupt or circular stack
// still yields a bounded report.
constexpr int kMaxTracedFrames = 64;

// One machine word of the stack. Frames of other functions are read on purpose, so the
// address sanitizer must not check this load.
__attribute__((no_sanitize("address"))) std::uintptr_t ReadStackWord(std::uintptr_t address) {
  // The volatile load keeps the compiler from merging or dropping reads of memory it cannot see
  // being written.
  return *reinterpret_cast<const volatile std::uintptr_t*>(address);
}

// A frame (saved frame pointer, then return address) lies wholly inside the stack.
bool FrameReadable(std::uintptr_t frame, StackBounds stack) {
  // Both words, the saved frame pointer and the return address, must lie in the stack and be
  // word-aligned. Checking high >= 2 words first keeps high - 2 words from wrapping. With 8-byte
  // words and high 0x7000, the frame must be at most 0x6ff0.
  return frame != 0 && frame % sizeof(std::uintptr_t) == 0 && frame >= stack.low &&
         stack.high >= 2 * sizeof(std::uintptr_t) &&
         frame <= stack.high - 2 * sizeof(std::uintptr_t);
}

void Flush(int fd, SafeText& buffer) {
  // Write errors are ignored, but the buffer is cleared either way, so the next text starts empty.
  // A negative fd simply discards the text.
  if (fd >= 0) (void)WriteAll(fd, buffer.Data(), buffer.Size());
  buffer.Clear();
}

void FormatFrame(SafeText& out, const char* first_line, const LookupResult& frame) {
  out.Append(first_line);
  SafeFormat(
      out, "Module: %s Function: %s\r\nFunction start: 0x%016X\r\nFunction end:   0x%016X\r\n\r\n",
      {frame.module, frame.function, frame.start, frame.end});
}

// True when return_address follows a direct call (E8 rel32) of target in the program's code.
__attribute__((no_sanitize("address"))) bool FollowsCallTo(std::uintptr_t return_address,
                                                           std::uintptr_t target,
                                                           const CodeMap& map) {
  // A direct call is 5 bytes: E8, then a 4-byte little-endian displacement counted from the next
  // instruction, which is the return address.
  constexpr std::uintptr_t kCallLength = 5;
  // Both the first and the last byte of the supposed call must lie in program code before any byte
  // is read.
  if (return_address < kCallLength || !map.InProgramCode(return_address - kCallLength) ||
      !map.InProgramCode(return_address - 1)) {
    return false;
  }
  const auto* call = reinterpret_cast<const volatile unsigned char*>(return_address - kCallLength);
  if (call[0] != 0xE8) return false;
  std::uint32_t displacement = 0;
  // Starting from call[4], the bytes are assembled so that call[4] becomes the most significant
  // one, which decodes the little-endian field.
  for (int i = 4; i >= 1; --i) displacement = displacement << 8 | call[i];
  // Going through int32 sign-extends backward calls. A displacement of 0xFFFFFF00 becomes -256, so
  // the target is the return address minus 256.
  const auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(displacement));
  return return_address + static_cast<std::uintptr_t>(offset) == target;
}

// A function that faults before it has set up its frame, or that the compiler built
// without one (small leaf functions), leaves its return address near the top of the stack,
// below the frame that the frame pointer still names (its caller's). Finds it there, taking
// only a word that follows a direct call of the failing function. 0 when there is none.
std::uintptr_t FramelessReturnAddress(const FaultRecord& fault, const CodeMap& map,
                                      StackBounds stack, std::uintptr_t function_start) {
  // Looks at no more than 8 words from esp, and stops at ebp, where the caller's intact frame
  // begins.
  constexpr int kWordsSearched = 8;
  std::uintptr_t slot = fault.esp;
  for (int i = 0; i < kWordsSearched; ++i, slot += sizeof(std::uintptr_t)) {
    if (slot >= fault.ebp || !FrameReadable(slot, stack)) break;
    const std::uintptr_t word = ReadStackWord(slot);
    if (FollowsCallTo(word, function_start, map)) return word;
  }
  return 0;
}

// The stack walk after a named failing function.
void TraceStack(int fd, const FaultRecord& fault, const CodeMap& map, StackBounds stack,
                const LookupResult& failing, SafeText& buffer) {
  if (const std::uintptr_t return_address =
          FramelessReturnAddress(fault, map, stack, failing.start)) {
    LookupResult caller;
    if (map.Lookup(return_address, true, caller)) {
      FormatTracedFrame(buffer, caller);
      Flush(fd, buffer);
      // Once main is reached the walk stops, and the frame-pointer chain is not examined at all.
      if (caller.start == map.MainAddress()) return;
    }
  }
  // Each frame holds the saved frame pointer in word 0 and the return address in word 1.
  std::uintptr_t frame = fault.ebp;
  for (int depth = 0; depth < kMaxTracedFrames && FrameReadable(frame, stack); ++depth) {
    const std::uintptr_t return_address = ReadStackWord(frame + sizeof(std::uintptr_t));
    if (return_address == 0) break;
    LookupResult caller;
    // A return address that names no function prints nothing, but the walk still climbs past it.
    if (map.Lookup(return_address, true, caller)) {
      FormatTracedFrame(buffer, caller);
      Flush(fd, buffer);
      if (caller.start == map.MainAddress()) break;  // nothing of the program lies beyond
    }
    const std::uintptr_t next = ReadStackWord(frame);
    // The stack grows down, so each saved frame must lie strictly higher; otherwise a corrupt or
    // looping chain ends the walk.
    if (next <= frame) break;
    frame = next;
  }
}

// The back-trace after an unnamed failing address outside the program's code.
void BackTrace(int fd, const FaultRecord& fault, const CodeMap& map, StackBounds stack,
               SafeText& buffer, LookupResult& failing) {
  // Used when the failing address is neither named nor in program code. It looks for the first
  // return address into the program so that a program function can be credited.
  std::uintptr_t return_address = 0;
  // A call through a bad pointer faults on the instruction fetch; its return address is
  // then the word at the top of the stack.
  if (fault.exception_address == fault.fault_address && FrameReadable(fault.esp, stack)) {
    const std::uintptr_t top = ReadStackWord(fault.esp);
    // The byte before a return address belongs to the call instruction, so checking top - 1 tests
    // whether a call in program code pushed it.
    if (map.InProgramCode(top - 1)) return_address = top;
  }
  if (return_address == 0) {
    std::uintptr_t frame = fault.ebp;
    if (!FrameReadable(frame, stack)) return;
    // Climbs until a frame's return address points into program code. If none does within 64
    // frames or the chain breaks, the last frame reached is used anyway.
    for (int depth = 0; depth < kMaxTracedFrames; ++depth) {
      if (map.InProgramCode(ReadStackWord(frame + sizeof(std::uintptr_t)) - 1)) break;
      const std::uintptr_t next = ReadStackWord(frame);
      if (next <= frame || !FrameReadable(next, stack)) break;
      frame = next;
    }
    return_address = ReadStackWord(frame + sizeof(std::uintptr_t));
  }
  LookupResult caller;
  if (map.Lookup(return_address, true, caller)) {
    FormatBackTracedFrame(buffer, caller);
    Flush(fd, buffer);
    // The failing function becomes the program caller. back_traced is set even when the lookup
    // fails, in which case failing stays unnamed.
    failing = caller;
  }
  failing.back_traced = true;
}

// These are the cause keys that ParseCrashArguments and CrashDialogFields understand. The last
// return covers values outside the enum.
const char* CauseKey(FaultKind kind) {
  switch (kind) {
    case FaultKind::kDivideByZero:
      return "divide";
    case FaultKind::kReadAccess:
      return "read";
    case FaultKind::kWriteAccess:
      return "write";
    case FaultKind::kUnknownAccess:
      return "unknown";
  }
  return "unknown";
}

}  // namespace

// Loops over partial writes and retries after EINTR. Returns false on any other error or on a
// write of zero bytes.
bool WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void FormatReportHead(SafeText& out, const FaultRecord& f) {
  SafeFormat(out, "Except.Log :\r\nAccess violation occurred at CS:EIP = 0x%04X:%016X\r\n",
             {f.cs, f.exception_address});
  switch (f.kind) {
    case FaultKind::kDivideByZero:
      out.Append("Integer divide by zero\r\n");
      break;
    case FaultKind::kReadAccess:
      SafeFormat(out, "Invalid Read Access occurred at 0x%04X:%016X", {f.ds, f.fault_address});
      break;
    case FaultKind::kWriteAccess:
      SafeFormat(out, "Invalid Write Access occurred at 0x%04X:%016X", {f.ds, f.fault_address});
      break;
    case FaultKind::kUnknownAccess:
      SafeFormat(out, "Invalid Unknown occurred at 0x%04X:%016X\r\n", {f.ds, f.fault_address});
      break;
  }
  SafeFormat(
      out,
      "\r\n\r\nRegister dump:\r\n"
      "EAX = 0x%016X    EBX = 0x%016X    ECX = 0x%016X    EDX = 0x%016X\r\n"
      "EBP = 0x%016X    EDI = 0x%016X    ESI = 0x%016X    ESP = 0x%016X\r\n"
      " CS = 0x%04X         DS = 0x%04X         ES = 0x%04X         FS = 0x%04X\r\n"
      " GS = 0x%04X         SS = 0x%04X\r\n",
      {f.eax, f.ebx, f.ecx, f.edx, f.ebp, f.edi, f.esi, f.esp, f.cs, f.ds, f.es, f.fs, f.gs, f.ss});
  SafeFormat(out,
             "R8  = 0x%016X    R9  = 0x%016X    R10 = 0x%016X    R11 = 0x%016X\r\n"
             "R12 = 0x%016X    R13 = 0x%016X    R14 = 0x%016X    R15 = 0x%016X\r\n"
             "EFLAGS = 0x%016X\r\n\r\n",
             {f.r8, f.r9, f.r10, f.r11, f.r12, f.r13, f.r14, f.r15, f.eflags});
  // Writes the month name, then day and year, each zero-padded to at least two digits.
  SafeFormat(out, "%s-%02d-%02d %02d:%02d:%02d.%02d\r\nPID: %u  TID: %u\r\n\r\n",
             {MonthName(f.time.month), f.time.day, f.time.year, f.time.hour, f.time.minute,
              f.time.second, f.time.hundredths, f.pid, f.tid});
}

void FormatFailingFunction(SafeText& out, const LookupResult& function) {
  SafeFormat(
      out,
      "Component: %s Module: %s Function: %s\r\nFunction start: 0x%016X\r\n"
      "Function end:   0x%016X\r\n\r\n",
      {function.component, function.module, function.function, function.start, function.end});
}

void FormatTracedFrame(SafeText& out, const LookupResult& frame) {
  FormatFrame(out, "Tracing back through stack\r\n", frame);
}

void FormatBackTracedFrame(SafeText& out, const LookupResult& frame) {
  FormatFrame(out, "Back traced through stack\r\n", frame);
}

void FormatReportTail(SafeText& out, std::uint64_t main_address, std::uint64_t handler_address) {
  SafeFormat(out, "main( )             : 0x%016X\r\nExceptionHandler( ) : 0x%016X\r\n-----\r\n\r\n",
             {main_address, handler_address});
}

void FormatBacktraceLine(SafeText& out, int number, std::uint64_t address,
                         const LookupResult& frame) {
  SafeFormat(out, "#%02u 0x%016X %s %s\r\n",
             {static_cast<unsigned>(number), address, frame.component[0] != 0 ? frame.component : "?",
              frame.found ? frame.function : "?"});
}

void FormatLoadedObject(SafeText& out, std::uint64_t base, const unsigned char* build_id,
                        std::size_t build_id_size, const char* path) {
  SafeFormat(out, "0x%016X ", {base});
  // "-" marks an object without a build id; otherwise each id byte is written as two hex digits.
  if (build_id_size == 0) out.AppendChar('-');
  for (std::size_t i = 0; i < build_id_size; ++i) out.AppendHex(build_id[i], 2, false);
  SafeFormat(out, " %s\r\n", {path});
}

namespace {

struct LoadedObjectsWalk {
  int fd;
  SafeText* buffer;
};

// The build id of an object from its PT_NOTE segments in memory; 0 when it has none.
std::size_t FindBuildId(const dl_phdr_info* info, const unsigned char*& id) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
    const unsigned char* end = at + ph.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
      // Note names and descriptors are padded to 4 bytes, so a 5-byte size takes 8.
      const std::size_t name_size = (note->n_namesz + 3u) & ~3u;
      const std::size_t desc_size = (note->n_descsz + 3u) & ~3u;
      const unsigned char* name = at + sizeof(ElfW(Nhdr));
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && name + name_size <= end &&
          name[0] == 'G' && name[1] == 'N' && name[2] == 'U' &&
          name + name_size + note->n_descsz <= end) {
        id = name + name_size;
        return note->n_descsz;
      }
      at = name + name_size + desc_size;
    }
  }
  return 0;
}

int VisitLoadedObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* walk = static_cast<LoadedObjectsWalk*>(data);
  std::uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_vaddr < lowest) lowest = ph.p_vaddr;
  }
  // The base is the load address plus the lowest PT_LOAD address. An object with no PT_LOAD
  // segment falls back to dlpi_addr.
  const std::uintptr_t base = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
  const unsigned char* id = nullptr;
  const std::size_t id_size = FindBuildId(info, id);
  // The running program comes with an empty name, so it is labelled instead.
  const char* path = info->dlpi_name != nullptr && info->dlpi_name[0] != 0 ? info->dlpi_name
                                                                           : "(the program)";
  FormatLoadedObject(*walk->buffer, base, id, id_size, path);
  Flush(walk->fd, *walk->buffer);
  // Returning 0 keeps dl_iterate_phdr going through every loaded object.
  return 0;
}

struct BacktraceWalk {
  int fd;
  const CodeMap* map;
  SafeText* buffer;
  int number;
};

bool VisitFrame(void* data, std::uintptr_t address) {
  auto* walk = static_cast<BacktraceWalk*>(data);
  LookupResult frame;
  (void)walk->map->Lookup(address, walk->number > 0, frame);
  FormatBacktraceLine(*walk->buffer, walk->number, address, frame);
  Flush(walk->fd, *walk->buffer);
  // Returning false stops the unwinder after 64 lines.
  return ++walk->number < kMaxTracedFrames;
}

}  // namespace

void WriteLoadedObjects(int fd, SafeText& buffer) {
  buffer.Append("Loaded objects (base address, build id, path):\r\n");
  Flush(fd, buffer);
  LoadedObjectsWalk walk{fd, &buffer};
  dl_iterate_phdr(VisitLoadedObject, &walk);
  buffer.Append("\r\n");
  Flush(fd, buffer);
}

// Without an unwinder, no Backtrace or loaded-objects section is written.
void WriteReport(int fd, const FaultRecord& fault, const CodeMap& map, StackBounds stack,
                 std::uint64_t handler_address, SafeText& buffer, LookupResult& failing) {
  WriteReport(fd, fault, map, stack, handler_address, buffer, failing, nullptr, nullptr);
}

// Writes the head, then the failing function and stack trace, then the optional unwinder backtrace
// and loaded objects, then the tail. Each piece is flushed as soon as it is formatted, so earlier
// text has already reached fd if a later step faults. On return, failing holds what
// BuildDialogArguments needs.
void WriteReport(int fd, const FaultRecord& fault, const CodeMap& map, StackBounds stack,
                 std::uint64_t handler_address, SafeText& buffer, LookupResult& failing,
                 StackUnwinder unwinder, void* machine_context) {
  buffer.Clear();
  FormatReportHead(buffer, fault);
  Flush(fd, buffer);

  if (map.Lookup(fault.exception_address, false, failing)) {
    FormatFailingFunction(buffer, failing);
    Flush(fd, buffer);
    TraceStack(fd, fault, map, stack, failing, buffer);
  } else if (!map.InProgramCode(fault.exception_address)) {
    BackTrace(fd, fault, map, stack, buffer, failing);
  }

  if (unwinder != nullptr && machine_context != nullptr) {
    buffer.Append("Backtrace:\r\n");
    Flush(fd, buffer);
    BacktraceWalk walk{fd, &map, &buffer, 0};
    // A zero result from the unwinder prints "(no frames)".
    if (unwinder(machine_context, VisitFrame, &walk) == 0) buffer.Append("(no frames)\r\n");
    buffer.Append("\r\n");
    Flush(fd, buffer);
    WriteLoadedObjects(fd, buffer);
  }

  FormatReportTail(buffer, map.MainAddress(), handler_address);
  Flush(fd, buffer);
}

// Builds the dialog's arguments in the format ParseCrashArguments reads: numbers in hex without a
// prefix, and empty names when nothing was found. The argv strings point into arena, so arena must
// not be cleared while argv is in use.
int BuildDialogArguments(const char* program, const FaultRecord& f, const LookupResult& failing,
                         const char* log_file, SafeText& arena, char** argv, int max_args) {
  arena.Clear();
  int argc = 0;
  // Each argument starts where the arena stands and ends with its own zero byte.
  auto add = [&](const char* format, std::initializer_list<SafeArg> args) {
    // One slot is always kept for the closing null. With max_args 8, at most 7 arguments fit, and
    // those that do not fit are dropped from the end.
    if (argc + 1 >= max_args) return;
    const std::size_t at = arena.Size();
    SafeFormat(arena, format, args);
    arena.AppendChar('\0');
    argv[argc++] = const_cast<char*>(arena.Data()) + at;
  };
  add("%s", {program});
  add("cause=%s", {CauseKey(f.kind)});
  add("cs=%x", {f.cs});
  add("eip=%x", {f.exception_address});
  add("ds=%x", {f.ds});
  add("address=%x", {f.fault_address});
  add("component=%s", {failing.found ? failing.component : ""});
  add("module=%s", {failing.found ? failing.module : ""});
  add("function=%s", {failing.found ? failing.function : ""});
  add("start=%x", {failing.start});
  add("end=%x", {failing.end});
  // Written as 0 or 1; the reader treats only "1" as true.
  add("backtraced=%u", {failing.back_traced ? 1u : 0u});
  add("pid=%x", {f.pid});
  add("tid=%x", {f.tid});
  add("eax=%x", {f.eax});
  add("ebx=%x", {f.ebx});
  add("ecx=%x", {f.ecx});
  add("edx=%x", {f.edx});
  add("ebp=%x", {f.ebp});
  add("edi=%x", {f.edi});
  add("esi=%x", {f.esi});
  add("esp=%x", {f.esp});
  add("r8=%x", {f.r8});
  add("r9=%x", {f.r9});
  add("r10=%x", {f.r10});
  add("r11=%x", {f.r11});
  add("r12=%x", {f.r12});
  add("r13=%x", {f.r13});
  add("r14=%x", {f.r14});
  add("r15=%x", {f.r15});
  add("eflags=%x", {f.eflags});
  add("ss=%x", {f.ss});
  add("es=%x", {f.es});
  add("fs=%x", {f.fs});
  add("gs=%x", {f.gs});
  add("log=%s", {log_file});
  argv[argc] = nullptr;
  return argc;
}

}  // namespace orthovig
