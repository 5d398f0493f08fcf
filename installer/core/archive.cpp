// SPDX-License-Identifier: GPL-3.0-or-later
// ZIP member checks and unpacking with unzip (see archive.h).
//
// End of central directory record (EOCD), little-endian:
//   0 sig 0x06054b50 | 4 disk | 6 directory disk | 8 entries here | 10 entries
//   12 directory size | 16 directory offset | 20 comment length | 22 comment
// ZIP64 locator (20 bytes before the EOCD): 0 sig 0x07064b50 | 8 offset of ZIP64 EOCD.
// ZIP64 EOCD: 0 sig 0x06064b50 | 32 entries | 40 directory size | 48 directory offset.
// Central directory header: 0 sig 0x02014b50 | 4 made by (high byte: host) | 28 name length
//   30 extra length | 32 comment length | 38 external attributes | 46 name.
#include "installer/core/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "installer/core/process.h"
#include "platform/unixfd.h"

namespace installer {

using platform::UniqueFd;

namespace {

// Le reads these from 4 bytes, lowest byte first, so 0x06054b50 sits in the file as the bytes 50
// 4b 05 06.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kHeaderSignature = 0x02014b50;
// Fixed parts only: kEndSize is the end record without its comment, and kHeaderSize is a directory
// header up to its name.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kHeaderSize = 46;
// 256u << 20 is 268435456 bytes. The whole directory is read into one string, so this bounds that
// allocation.
constexpr std::uint64_t kMaxDirectorySize = 256u << 20;  // far above any archive of ours

// unzip takes default options from these; none of them may change what it does here.
const std::vector<std::string> kUnzipVariables = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"};

// Builds the value from the highest byte down, each step shifting left by 8. For the bytes {0x34,
// 0x12} with bytes = 2, this gives 0x12, then 0x1234. Up to 8 bytes fit the result.
std::uint64_t Le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Fills out with exactly size bytes from offset. pread leaves the file position alone, and a short
// read resumes where it stopped. A read interrupted by EINTR is retried. An error, or the end of
// the file (n == 0) before size bytes, returns false, so a truncated file fails rather than
// yielding stale bytes.
bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The caller must make sure that at plus the bytes Le will read lie within s.
const unsigned char* Bytes(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// The last return is reached only for a value outside the listed enumerators.
const char* ToText(ArchiveError error) {
  switch (error) {
    case ArchiveError::kOk: return "no error";
    case ArchiveError::kCannotOpen: return "the archive cannot be read";
    case ArchiveError::kNotAnArchive: return "the file is not a readable ZIP archive";
    case ArchiveError::kUnsafeMember:
      return "the archive holds a member outside its folder or a link";
    case ArchiveError::kListFailed: return "the archive's member list cannot be confirmed";
    case ArchiveError::kCannotStart: return "the unzip program cannot be started";
    case ArchiveError::kUnpackFailed: return "unzip failed on the archive";
  }
  return "unknown error";
}

// Only the file-type bits of the upper 16 bits are compared, and host is not consulted. For
// example, 0xA1FF0000 gives mode 0120777, whose type is S_IFLNK.
bool ZipMember::IsLink() const {
  return ((external_attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Checks run in order: empty or NUL, a leading separator, a drive prefix such as "C:", then every
// component. "a/../b" fails on "..", while "a..b" and "..." pass.
bool IsSafeMemberName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  std::size_t start = 0;
  // The condition is <= so that the component after the last separator is checked too. A trailing
  // "/" yields an empty final component, which passes.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// members is cleared first. On a failure partway through the directory, it keeps the members read
// so far.
ArchiveError ReadZipMembers(int fd, std::vector<ZipMember>& members) {
  members.clear();
  struct stat st {};
  // Only regular files: the size and the pread offsets below need a real file length.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ArchiveError::kCannotOpen;
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kEndSize) return ArchiveError::kNotAnArchive;

  // The end record is within the last 22 + 65535 (longest comment) bytes.
  std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + 0xFFFF);
  std::string tail;
  if (!ReadAt(fd, size - tail_size, tail_size, tail)) return ArchiveError::kCannotOpen;
  // at starts one past the last possible record start, so the backward scan first tries tail_size
  // - 22. The match nearest the end wins, provided its comment length fits. For a 100-byte file
  // with no comment, at 78 passes: 78 + 22 + 0 = 100.
  std::size_t at = tail_size - kEndSize + 1;
  bool found = false;
  while (at-- > 0) {
    if (Le(Bytes(tail, at), 4) == kEndSignature &&
        at + kEndSize + Le(Bytes(tail, at + 20), 2) <= tail_size) {
      found = true;
      break;
    }
  }
  if (!found) return ArchiveError::kNotAnArchive;
  const unsigned char* end = Bytes(tail, at);
  std::uint64_t end_offset = size - tail_size + at;
  // Nonzero disk numbers mean a split archive, which is refused.
  if (Le(end + 4, 2) != 0 || Le(end + 6, 2) != 0) return ArchiveError::kNotAnArchive;
  // The total entry count at offset 10 is used, not the count for this disk.
  std::uint64_t count = Le(end + 10, 2);
  std::uint64_t directory_size = Le(end + 12, 4);
  std::uint64_t directory_end = end_offset;

  // Any field at its maximum marks ZIP64. The 32-bit directory offset is never used here, since
  // the directory is located from its end.
  if (count == 0xFFFF || directory_size == 0xFFFFFFFF || Le(end + 16, 4) == 0xFFFFFFFF) {
    std::string locator, end64;
    if (end_offset < 20 || !ReadAt(fd, end_offset - 20, 20, locator) ||
        Le(Bytes(locator), 4) != kZip64LocatorSignature) {
      return ArchiveError::kNotAnArchive;
    }
    // The ZIP64 end record must lie before the classic one. 56 bytes cover its fields up to the
    // end of the directory offset at 48.
    std::uint64_t end64_offset = Le(Bytes(locator, 8), 8);
    if (end64_offset >= end_offset || !ReadAt(fd, end64_offset, 56, end64) ||
        Le(Bytes(end64), 4) != kZip64EndSignature) {
      return ArchiveError::kNotAnArchive;
    }
    count = Le(Bytes(end64, 32), 8);
    directory_size = Le(Bytes(end64, 40), 8);
    // The directory now ends where the ZIP64 end record begins.
    directory_end = end64_offset;
  }
  // The directory ends where the end records begin; data prepended to the archive (as in
  // self-extracting files) only shifts the recorded offsets.
  if (directory_size > directory_end || directory_size > kMaxDirectorySize ||
      count > directory_size / kHeaderSize) {
    return ArchiveError::kNotAnArchive;
  }
  std::string directory;
  if (!ReadAt(fd, directory_end - directory_size, directory_size, directory)) {
    return ArchiveError::kCannotOpen;
  }

  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // pos never exceeds directory.size(), so these subtractions cannot wrap. A header with an
    // 8-byte name, 24 extra bytes and no comment spans 78 bytes.
    if (directory.size() - pos < kHeaderSize) return ArchiveError::kNotAnArchive;
    const unsigned char* h = Bytes(directory, pos);
    if (Le(h, 4) != kHeaderSignature) return ArchiveError::kNotAnArchive;
    std::size_t name_length = Le(h + 28, 2);
    std::size_t length = kHeaderSize + name_length + Le(h + 30, 2) + Le(h + 32, 2);
    if (directory.size() - pos < length) return ArchiveError::kNotAnArchive;
    ZipMember member;
    member.name = directory.substr(pos + kHeaderSize, name_length);
    // The host is the high byte of "made by" at offset 5.
    member.host = static_cast<std::uint8_t>(Le(h + 5, 1));
    member.external_attributes = static_cast<std::uint32_t>(Le(h + 38, 4));
    members.push_back(std::move(member));
    pos += length;
  }
  // Directory bytes after the counted entries are ignored.
  return ArchiveError::kOk;
}

// Refuses on the first unsafe name or link and reports that name. It then has unzip list the same
// open file and requires that list to agree.
ArchiveError ArchiveEngine::CheckOpen(int fd, std::string* offending) const {
  std::vector<ZipMember> members;
  if (ArchiveError error = ReadZipMembers(fd, members); error != ArchiveError::kOk) return error;
  for (const ZipMember& member : members) {
    if (!IsSafeMemberName(member.name) || member.IsLink()) {
      if (offending != nullptr) *offending = member.name;
      return ArchiveError::kUnsafeMember;
    }
  }

  // unzip's own list must name the same members: a file this reader misunderstands is
  // refused rather than trusted.
  int exit_code = -1;
  std::string listing;
  ProgramOptions options;
  options.capture_output = true;
  options.pass_fd = fd;
  // Clears unzip's option variables in the child so that they cannot alter the listing.
  options.unset_env = kUnzipVariables;
  ProcessError run = RunProgram({unzip_, "-Z1", "/proc/self/fd/3"}, options, exit_code, &listing);
  if (run == ProcessError::kCannotStart) return ArchiveError::kCannotStart;
  if (run != ProcessError::kOk || exit_code != 0) return ArchiveError::kListFailed;
  std::vector<std::string> names;
  std::string_view rest = listing;
  // One name per line. A final line without "\n" is still taken, and a trailing "\n" adds no empty
  // name, so "a\nb\n" gives {"a","b"}. An empty line in the middle becomes an empty name, which is
  // refused below.
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    names.emplace_back(rest.substr(0, nl));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  // Names are compared position by position, so unzip's order must match the directory's.
  if (names.size() != members.size()) return ArchiveError::kListFailed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!IsSafeMemberName(names[i])) {
      if (offending != nullptr) *offending = names[i];
      return ArchiveError::kUnsafeMember;
    }
    // unzip may convert names of other code pages; plain ASCII names must match exactly.
    if (IsAscii(names[i]) && IsAscii(members[i].name) && names[i] != members[i].name) {
      return ArchiveError::kListFailed;
    }
  }
  return ArchiveError::kOk;
}

ArchiveError ArchiveEngine::Check(const std::filesystem::path& archive,
                                  std::string* offending) const {
  // O_CLOEXEC keeps the descriptor out of programs started later, except where it is passed on
  // deliberately.
  UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return ArchiveError::kCannotOpen;
  return CheckOpen(fd.get(), offending);
}

ArchiveError ArchiveEngine::Unpack(const std::filesystem::path& archive,
                                   const std::filesystem::path& target,
                                   std::string* offending) const {
  UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return ArchiveError::kCannotOpen;
  // The descriptor that was checked is the one unzip unpacks, so replacing the file at the path in
  // between changes nothing.
  if (ArchiveError error = CheckOpen(fd.get(), offending); error != ArchiveError::kOk) {
    return error;
  }
  // A target starting with "-" would read as an option.
  std::error_code ec;
  // absolute turns "-x" into the current folder followed by "/-x". If it fails, the result is
  // kUnpackFailed.
  std::filesystem::path folder = std::filesystem::absolute(target, ec);
  if (ec) return ArchiveError::kUnpackFailed;
  int exit_code = -1;
  ProgramOptions options;
  options.pass_fd = fd.get();
  options.unset_env = kUnzipVariables;
  // -o overwrites without asking, -qq silences output, and -d names the folder. No output is
  // captured here.
  ProcessError run = RunProgram({unzip_, "-o", "-qq", "/proc/self/fd/3", "-d", folder.string()},
                                options, exit_code, nullptr);
  if (run == ProcessError::kCannotStart) return ArchiveError::kCannotStart;
  return run == ProcessError::kOk && exit_code == 0 ? ArchiveError::kOk
                                                     : ArchiveError::kUnpackFailed;
}

}  // namespace installer
