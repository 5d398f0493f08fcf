// SPDX-License-Identifier: GPL-3.0-or-later
// Directory creation, the one-step file copy and the copy of one script entry (see copy.h).
#include "installer/core/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "installer/core/messages.h"
#include "platform/unixfd.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// Follows links, so a link to a folder counts as a folder.
bool IsFolder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a link counts as existing even when what it points to is missing.
bool Exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Writes until all size bytes are out, because write may take fewer than asked; an interrupted
// call is retried and any other error gives false.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Walks the script tree in pre-order. The first failure is left in error, and every later call
// then returns at once. Only ENTRY_DIRECTORY entries are visited, so the children of any other
// entry are never reached.
void CreateEntryDirectories(const InstallScript& script, const ScriptEntry& entry,
                            std::string_view directory, Text& error) {
  if (!error.Empty() || entry.type != ENTRY_DIRECTORY) return;
  if (entry.directory && !entry.directory->empty()) {
    std::string failed;
    if (!CreateDirectoryPath(script.Expand(*entry.directory, directory), failed)) {
      error = FormatText(kTextCannotCreateDirectory, {failed});
      return;
    }
  }
  for (const ScriptEntry& child : entry.children) {
    CreateEntryDirectories(script, child, directory, error);
  }
}

// Source time later than target time (nanoseconds count).
bool IsNewer(const struct stat& source, const struct stat& target) {
  // Seconds decide first and equal seconds fall to nanoseconds: 100 s 5 ns against 100 s 3 ns is
  // newer, and equal times are not.
  if (source.st_mtim.tv_sec != target.st_mtim.tv_sec) {
    return source.st_mtim.tv_sec > target.st_mtim.tv_sec;
  }
  return source.st_mtim.tv_nsec > target.st_mtim.tv_nsec;
}

}  // namespace

bool CreateDirectoryPath(const fs::path& path, std::string& failed) {
  fs::path partial;
  // Builds the path one part at a time, so /opt/app/bin checks /, /opt, /opt/app and /opt/app/bin
  // in turn; an empty part (from a trailing slash) and any existing folder are passed over.
  for (const fs::path& part : path.lexically_normal()) {
    partial /= part;
    if (part.empty() || IsFolder(partial)) continue;
    // EEXIST on a folder means it appeared meanwhile and is accepted; EEXIST on a non-folder, or
    // any other error, names that part as failed.
    if (::mkdir(partial.c_str(), 0755) != 0 && !(errno == EEXIST && IsFolder(partial))) {
      failed = partial.string();
      return false;
    }
  }
  return true;
}

Text CreateInstallDirectories(const InstallScript& script, std::string_view directory) {
  std::string failed;
  if (!CreateDirectoryPath(std::string(directory), failed)) {
    return FormatText(kTextCannotCreateDirectory, {failed});
  }
  Text error;
  if (script.Root() != nullptr) CreateEntryDirectories(script, *script.Root(), directory, error);
  return error;
}

bool CopyFileReplacing(const fs::path& source, const fs::path& target) {
  platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  // The temporary file lies beside the target so the final rename stays within one file system;
  // mkostemp fills the six X's with a unique suffix and creates the file.
  std::string temp_name = target.string() + ".zephrun-XXXXXX";
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  platform::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.valid()) return false;
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    ok = WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  // Copies the permission bits without the set-id and sticky bits, and both times. With equal
  // modification times IsNewer is false, so a later "older files only" run leaves a just-copied
  // file alone.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ok = ok && ::fchmod(out.get(), st.st_mode & 0777) == 0 && ::futimens(out.get(), times) == 0 &&
       ::fsync(out.get()) == 0;
  // Reset runs whatever ok is, and its failure fails the copy too.
  ok = out.Reset() && ok;
  ok = ok && ::rename(temp.data(), target.c_str()) == 0;
  // On any failure the temporary file is removed and the target keeps its old content.
  if (!ok) ::unlink(temp.data());
  return ok;
}

CopyResult CopyEntry(const InstallScript& script, const CopyRequest& request,
                     const ArchiveEngine& engine) {
  CopyResult result;
  const ScriptEntry& entry = *request.entry;
  const std::string name = entry.name.value_or("");
  const std::string directory =
      script.Expand(entry.directory.value_or(""), request.install_directory);
  const std::string target = directory + "/" + name;
  const std::string source = request.source_directory + name;
  auto fail = [&](Text text) {
    result.ok = false;
    result.error = std::move(text);
    return result;
  };

  struct stat source_st {};
  // stat follows links, so a source link is copied as the file it points to; an empty name is
  // reported as a missing source.
  if (name.empty() || ::stat(source.c_str(), &source_st) != 0) {
    return fail(FormatText(kTextFileNotFound, {source}));
  }
  struct stat target_st {};
  const bool target_exists = ::lstat(target.c_str(), &target_st) == 0;
  bool copy = true;
  switch (request.mode) {
    case UpdateMode::kAllFiles: break;
    case UpdateMode::kOlderOnly: copy = !target_exists || IsNewer(source_st, target_st); break;
    case UpdateMode::kKeepExisting: copy = !target_exists; break;
  }
  if (copy && !CopyFileReplacing(source, target)) {
    return fail(FormatText(kTextCannotCopyFile, {source, target}));
  }

  // An archive is unpacked even when the update mode skipped the copy, from the target already in
  // place.
  if (entry.type == ENTRY_ARCHIVE) {
    if (engine.Unpack(target, directory) != ArchiveError::kOk) {
      return fail(FormatText(kTextCannotDecompress, {target}));
    }
    // Each child must exist after unpacking; the first missing one fails the entry, and the
    // archive is then left on disk.
    for (const ScriptEntry& child : entry.children) {
      // Where unzip put it: the archive's own directory.
      const std::string child_path = directory + "/" + child.name.value_or("");
      if (!Exists(child_path)) return fail(FormatText(kTextMissingAfterDecompress, {child_path}));
    }
    (void)::unlink(target.c_str());
  }
  return result;
}

}  // namespace installer
