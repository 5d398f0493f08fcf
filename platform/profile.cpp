// SPDX-License-Identifier: GPL-3.0-or-later
// Profiles: the text file format, its reader and atomic writer, and the handle table.
//
// FILE FORMAT (UTF-8 free: every byte outside printable ASCII is escaped)
//
//   # comment line (also blank lines): ignored, not kept on rewrite
//   [APP]                      starts the section of application APP
//   KEY = "TEXT"               a string value: the bytes of TEXT followed by one zero byte
//   KEY = bytes "DATA"         a binary value: exactly the bytes of DATA, nothing added
//
// Inside quotes, a byte 0x20..0x7E other than '\' and '"' stands for itself; every other
// byte is written \xHH (two hex digits, upper case on writing, either case on reading).
// APP and KEY use the same escape, and also escape '[', ']', '=', '#' and a space at either
// end of the name, so any name of bytes 1..255 survives. The writer uses the string form
// for every value that ends in a zero byte and the bytes form otherwise, so a round trip
// is exact. Surrounding blanks of a line and a trailing CR are ignored on reading.
//
// Invariants:
//   (1) the file on disk is always a complete file: it is replaced only by rename() of a
//       fully written and fsync'ed temporary file from the same folder;
//   (2) one in-memory profile exists per canonical path in this process; all handles on
//       the path share it, and it is re-read when the file changed under it (inode, size
//       or modification time differ from those of the last read or write);
//   (3) the in-memory profile changes only after its new file was written successfully.
//
// A line that fits none of the forms (or a key line before any valid section) is skipped
// with the warning "orthovigil: FILE:LINE: damaged profile line skipped" on stderr. The
// first write that replaces such a file first keeps a copy of it as FILE.bad.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/unixfd.h"

namespace platform {
namespace {

using Bytes = std::string;
using Section = std::map<std::string, Bytes>;    // key -> value bytes
using Content = std::map<std::string, Section>;  // application -> its keys

constexpr char kHex[] = "0123456789ABCDEF";

// ---- escaping ---------------------------------------------------------------------------

void AppendEscaped(std::string& out, unsigned char b) {
  out += '\\';
  out += 'x';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

std::string EscapeValue(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E && b != '\\' && b != '"') {
      out += c;
    } else {
      AppendEscaped(out, b);
    }
  }
  return out;
}

std::string EscapeName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    const bool edgeSpace = b == ' ' && (i == 0 || i + 1 == name.size());
    const bool special = b == '\\' || b == '"' || b == '[' || b == ']' || b == '=' || b == '#';
    if (b >= 0x20 && b <= 0x7E && !special && !edgeSpace) {
      out += name[i];
    } else {
      AppendEscaped(out, b);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the escape. Returns nothing for a bad escape or a raw '"'.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 3 >= text.size()) return std::nullopt;
    if (text[i + 1] != 'x' && text[i + 1] != 'X') return std::nullopt;
    const int hi = HexDigit(text[i + 2]);
    const int lo = HexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// ---- parsing and writing the text ---------------------------------------------------------

// Parses one value: "TEXT" or bytes "DATA".
std::optional<Bytes> ParseValue(std::string_view v) {
  bool binary = false;
  if (v.starts_with("bytes")) {
    const std::string_view rest = Trim(v.substr(5));
    if (rest.size() == v.size() - 5) return std::nullopt;  // no blank after "bytes"
    v = rest;
    binary = true;
  }
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::nullopt;
  std::optional<Bytes> bytes = Unescape(v.substr(1, v.size() - 2));
  if (bytes && !binary) bytes->push_back('\0');
  return bytes;
}

// Parses the file text into content. Reports each damaged line on stderr; returns true
// when at least one line was damaged.
bool Parse(const std::string& path, std::string_view text, Content& content) {
  bool damaged = false;
  std::optional<std::string> app;  // current section; none before the first valid header
  std::size_t lineNo = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNo;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;

    bool ok = false;
    if (line.front() == '[') {
      app.reset();
      if (line.back() == ']' && line.size() >= 2) {
        app = Unescape(line.substr(1, line.size() - 2));
        if (app) content[*app];  // an empty section is kept
      }
      ok = app.has_value();
    } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos && app) {
      const std::optional<std::string> key = Unescape(Trim(line.substr(0, eq)));
      std::optional<Bytes> value = ParseValue(Trim(line.substr(eq + 1)));
      if (key && value) {
        content[*app][*key] = std::move(*value);
        ok = true;
      }
    }
    if (!ok) {
      damaged = true;
      std::fprintf(stderr, "orthovigil: %s:%zu: damaged profile line skipped\n", path.c_str(),
                   lineNo);
    }
  }
  return damaged;
}

std::string Serialize(const Content& content) {
  std::string out =
      "# Orthovigil profile: [application] sections of key = \"string\" or key = bytes \"data\"\n"
      "# lines; bytes outside printable ASCII, '\\' and '\"' are written \\xHH.\n";
  for (const auto& [app, keys] : content) {
    out += '[' + EscapeName(app) + "]\n";
    for (const auto& [key, value] : keys) {
      out += EscapeName(key);
      if (!value.empty() && value.back() == '\0') {
        out += " = \"" + EscapeValue(std::string_view(value).substr(0, value.size() - 1));
      } else {
        out += " = bytes \"" + EscapeValue(value);
      }
      out += "\"\n";
    }
  }
  return out;
}

// ---- files --------------------------------------------------------------------------------

// What identifies one version of the file on disk.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  mode_t mode = 0600;  // permission bits; 0600 for a file still to be created

  static FileStamp Of(const struct stat& st) {
    const long long mtimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return {true, st.st_dev, st.st_ino, st.st_size, mtimeNs, st.st_mode & 07777};
  }
  bool SameVersion(const FileStamp& o) const {
    return exists == o.exists &&
           (!exists || (dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs));
  }
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Replaces path with bytes atomically: temporary file in the same folder, fsync, rename,
// fsync of the folder. On failure the old file is untouched and no temporary file is left.
bool WriteAtomic(const std::string& path, std::string_view bytes, mode_t mode, FileStamp* written) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = dir + (dir.ends_with('/') ? "" : "/") + "." + base + ".XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  const bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) &&
                  ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &st) == 0 && fd.Reset() &&
                  ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    fd.Reset();
    ::unlink(tmp.c_str());
    return false;
  }
  if (written) *written = FileStamp::Of(st);
  UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());  // the rename is done; this makes it durable
  return true;
}

// ---- one profile file ---------------------------------------------------------------------

class ProfileFile {
 public:
  explicit ProfileFile(std::string path) : path_(std::move(path)) {}

  // Reads the file. False when it exists but cannot be read.
  bool Load() {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno != ENOENT && errno != ENOTDIR) return false;  // missing: empty profile
      content_.clear();
      stamp_ = FileStamp{};
      damaged_ = false;
      return true;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string text;
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    Content content;
    damaged_ = Parse(path_, text, content);
    badKept_ = false;
    damagedText_ = damaged_ ? std::move(text) : std::string();
    content_ = std::move(content);
    stamp_ = FileStamp::Of(st);
    return true;
  }

  // Re-reads the file when another writer replaced it since our last read or write.
  void Refresh() {
    struct stat st {};
    FileStamp now;
    if (::stat(path_.c_str(), &st) == 0) {
      now = FileStamp::Of(st);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return;
    }
    if (!now.SameVersion(stamp_)) Load();
  }

  const Bytes* Find(const char* app, const char* key) {
    if (!app || !key) return nullptr;
    const auto a = content_.find(app);
    if (a == content_.end()) return nullptr;
    const auto k = a->second.find(key);
    return k == a->second.end() ? nullptr : &k->second;
  }

  // Stores or deletes (value null) a key, or deletes an application (key null), writing the
  // file first. False when the file could not be written; nothing changed then.
  bool Change(const char* app, const char* key, const Bytes* value) {
    Content next = content_;
    if (!key) {
      if (next.erase(app) == 0) return true;
    } else if (!value) {
      const auto a = next.find(app);
      if (a == next.end() || a->second.erase(key) == 0) return true;
      if (a->second.empty()) next.erase(a);
    } else {
      next[app][key] = *value;
    }
    if (damaged_ && !badKept_) {
      if (!WriteAtomic(path_ + ".bad", damagedText_, stamp_.mode, nullptr)) return false;
      badKept_ = true;
    }
    FileStamp written;
    if (!WriteAtomic(path_, Serialize(next), stamp_.mode, &written)) return false;
    content_ = std::move(next);
    stamp_ = written;
    damaged_ = false;
    damagedText_.clear();
    return true;
  }

  std::mutex mutex;  // serialises every call on this file

 private:
  const std::string path_;   // canonical path of the file
  Content content_;          // the entries as last read or written
  FileStamp stamp_;          // version on disk that content_ reflects
  bool damaged_ = false;     // the file read had damaged lines and was not rewritten yet
  bool badKept_ = false;     // the FILE.bad copy of the damaged file was written
  std::string damagedText_;  // the damaged file's bytes, for FILE.bad
};

// ---- handles ------------------------------------------------------------------------------

struct Registry {
  std::mutex mutex;                                          // guards everything below
  std::map<std::string, std::weak_ptr<ProfileFile>> byPath;  // canonical path -> profile
  std::map<HINI, std::shared_ptr<ProfileFile>> handles;      // open handles
  HINI next = 1;                                             // next handle value
  std::shared_ptr<ProfileFile> user;                         // the user profile, once opened
};

Registry& Reg() {
  static Registry* registry = new Registry;  // never destroyed: usable until process exit
  return *registry;
}

// Finds or loads the shared profile of a name. Null when it cannot be opened.
std::shared_ptr<ProfileFile> Acquire(Registry& reg, const char* name) {
  if (!name || !*name) return nullptr;
  std::string path;
  if (std::strchr(name, '/') == nullptr) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return nullptr;
    const std::string folder = ConfigFolder();
    if (folder.empty()) return nullptr;
    path = folder + "/" + name;
  } else {
    path = name;
  }
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  if (!ec) path = canonical.string();

  if (auto it = reg.byPath.find(path); it != reg.byPath.end()) {
    if (auto shared = it->second.lock()) return shared;
  }
  auto file = std::make_shared<ProfileFile>(path);
  if (!file->Load()) return nullptr;
  reg.byPath[path] = file;
  return file;
}

std::shared_ptr<ProfileFile> Lookup(HINI hini) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  if (hini == HINI_USERPROFILE) {
    if (!reg.user) reg.user = Acquire(reg, "user.ini");
    return reg.user;
  }
  const auto it = reg.handles.find(hini);
  return it == reg.handles.end() ? nullptr : it->second;
}

}  // namespace

HINI PrfOpenProfile(HAB /*hab*/, const char* name) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  std::shared_ptr<ProfileFile> file = Acquire(reg, name);
  if (!file) return 0;
  const HINI hini = reg.next++;
  reg.handles[hini] = std::move(file);
  return hini;
}

BOOL PrfCloseProfile(HINI hini) {
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  return reg.handles.erase(hini) ? 1 : 0;
}

BOOL PrfQueryProfileSize(HINI hini, const char* app, const char* key, ULONG* size) {
  if (!size) return 0;
  *size = 0;
  const std::shared_ptr<ProfileFile> file = Lookup(hini);
  if (!file) return 0;
  std::lock_guard lock(file->mutex);
  file->Refresh();
  const Bytes* value = file->Find(app, key);
  if (!value) return 0;
  *size = static_cast<ULONG>(value->size());
  return 1;
}

BOOL PrfQueryProfileData(HINI hini, const char* app, const char* key, void* buffer, ULONG* size) {
  if (!size) return 0;
  const ULONG room = buffer ? *size : 0;
  *size = 0;
  const std::shared_ptr<ProfileFile> file = Lookup(hini);
  if (!file) return 0;
  std::lock_guard lock(file->mutex);
  file->Refresh();
  const Bytes* value = file->Find(app, key);
  if (!value) return 0;
  const ULONG n = std::min<ULONG>(room, static_cast<ULONG>(value->size()));
  if (n) std::memcpy(buffer, value->data(), n);
  *size = n;
  return 1;
}

ULONG PrfQueryProfileString(HINI hini, const char* app, const char* key, const char* deflt,
                            char* buffer, ULONG size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  std::string text;
  bool found = false;
  if (const std::shared_ptr<ProfileFile> file = Lookup(hini)) {
    std::lock_guard lock(file->mutex);
    file->Refresh();
    if (const Bytes* value = file->Find(app, key)) {
      text = value->substr(0, value->find('\0'));
      found = true;
    }
  }
  if (!found) {
    if (!deflt) return 0;
    text = deflt;
  }
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<ULONG>(n + 1);
}

BOOL PrfWriteProfileData(HINI hini, const char* app, const char* key, const void* data,
                         ULONG size) {
  if (!app) return 0;
  const std::shared_ptr<ProfileFile> file = Lookup(hini);
  if (!file) return 0;
  std::optional<Bytes> value;
  if (data) value.emplace(static_cast<const char*>(data), size);
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->Change(app, key, value ? &*value : nullptr) ? 1 : 0;
}

BOOL PrfWriteProfileString(HINI hini, const char* app, const char* key, const char* value) {
  return PrfWriteProfileData(hini, app, key, value,
                             value ? static_cast<ULONG>(std::strlen(value) + 1) : 0);
}

}  // namespace platform
