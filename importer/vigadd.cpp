// SPDX-License-Identifier: GPL-3.0-or-later
// vigadd: adds the words of a text file to a dictionary file, creating it when needed.
// The run works on a copy of the dictionary beside it and renames the checked copy over
// the original at the end, so a run that is killed leaves the dictionary as it was, and a
// finished one leaves it with all of the run's words. The copy is held in memory while the
// tree is open (ImageFileOpen) and reaches its file in one pass when the tree is closed,
// before the check, the sync and the rename. See importer/README.md.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dictionary/fileio.h"
#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "dictionary/workcopy.h"
#include "importer/wordlist.h"

namespace {

using namespace dictionary;

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr char kTempMark[] = ".vigadd-";

void PrintErrorReport(FILE* out) {
  const TreeError& e = TreeLastError();
  std::fprintf(out, "errorcode = %d\n", static_cast<int>(e.errorcode));
  std::fprintf(out, "function = %d\n", static_cast<int>(e.function));
  std::fprintf(out, "context = %d\n", static_cast<int>(e.context));
  std::fprintf(out, "buffer = %d\n", static_cast<int>(e.buffer));
  std::fprintf(out, "errorno = %d\n", errno);
  std::fprintf(out, "os_errorno = %d\n", FileLastOsError());
}

// Starts writing the file's data to the disk without waiting for it, so the write runs while
// the copy is checked; the fsync before the rename then waits for what is left.
void StartWriteBack(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

// Reads the whole word list in text mode (CR LF becomes LF): a regular file in one read of
// its size, anything else (a pipe, /dev/stdin, a /proc file that says it is empty) until its
// end. 0, or the errno of the failure (EISDIR for a folder); *no_memory when the buffer could
// not be had.
int ReadWordList(const char* name, std::string* text, bool* no_memory) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : ENOENT;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return e;
  }
  size_t got = 0;
  int error = 0;
  try {
    text->assign(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0, '\0');
    for (;;) {
      if (got == text->size()) text->resize(got < (1 << 16) ? (1 << 16) : got * 2);
      const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    *no_memory = true;
    error = ENOMEM;
  }
  ::close(fd);
  if (error != 0) {
    text->clear();
    return error;
  }
  // Drops each CR that stands before an LF, in place.
  if (std::memchr(text->data(), '\r', got) == nullptr) {
    text->resize(got);
    return 0;
  }
  size_t kept = 0;
  for (size_t i = 0; i < got; ++i) {
    if ((*text)[i] == '\r' && i + 1 < got && (*text)[i + 1] == '\n') continue;
    (*text)[kept++] = (*text)[i];
  }
  text->resize(kept);
  return 0;
}

class Run {
 public:
  // A dictionary named through a symbolic link is replaced where the link points (the
  // working copy lies beside that file); the link stays. Messages give the name as typed.
  Run(std::string list, std::string dictionary, bool listing)
      : list_(std::move(list)), named_(std::move(dictionary)), listing_(listing) {
    dictionary_ = ReplaceTarget(named_);
    temp_ = WorkingCopyName(dictionary_, kTempMark);
  }
  ~Run() {
    if (!temp_kept_) ::unlink(temp_.c_str());
  }
  int Main();

 private:
  // The word as the user wrote it, for messages.
  std::string Shown(const std::string& word) const { return converted_ ? importer::CodePage850ToUtf8(word) : word; }
  int OpenDictionary();
  int Commit();

  std::string list_, named_, dictionary_, temp_;
  bool listing_;
  bool converted_ = false;
  bool temp_kept_ = false;
  TreeHandle handle_ = TreeHandle::kNone;
};

int Run::OpenDictionary() {
  struct stat st {};
  if (::stat(dictionary_.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      std::fprintf(stdout, "\nERROR: Unable to open dictionary file %s: %s\n", named_.c_str(), std::strerror(errno));
      return kExitError;
    }
    std::fprintf(stdout, "\nOrthovigil dictionary not found - creating %s\n", named_.c_str());
    handle_ = TreeCreate(temp_, nullptr, 512);
    if (handle_ == TreeHandle::kNone) {
      std::fprintf(stdout, "\nERROR: Unable to creat dictionary file\n");
      return kExitError;
    }
    return 0;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stdout, "\nERROR: Unable to open dictionary file %s: not a regular file; it is left as it is\n",
                 named_.c_str());
    return kExitError;
  }
  // The file itself must be writable: a folder the user may write does not make a dictionary
  // the user may not write replaceable.
  if (!MayReplace(dictionary_)) {
    std::fprintf(stdout, "\nERROR: Unable to open dictionary file %s: %s; it is left as it is\n", named_.c_str(),
                 std::strerror(errno));
    return kExitError;
  }
  if (!CopyFile(dictionary_, temp_)) {
    std::fprintf(stdout, "\nERROR: Unable to open dictionary file %s: %s\n", named_.c_str(), std::strerror(errno));
    return kExitError;
  }
  handle_ = TreeOpen(temp_, true, nullptr);
  if (handle_ == TreeHandle::kNone) {
    const TreeError& e = TreeLastError();
    const char* why = e.errorcode == TreeErrorCode::kPageSize
                          ? "its page size is larger than 512 bytes"
                          : (e.errorcode == TreeErrorCode::kCheckWord || e.errorcode == TreeErrorCode::kCorrupt
                                 ? "its header is damaged"
                                 : ToText(e.errorcode));
    std::fprintf(stdout, "\nERROR: Unable to open dictionary file %s: %s; it is left as it is\n", named_.c_str(), why);
    return kExitError;
  }
  return 0;
}

int Run::Commit() {
  StartWriteBack(temp_);
  const std::vector<std::string> findings = CheckTreeFile(temp_);
  if (!findings.empty()) {
    std::fprintf(stderr, "\nERROR: the updated dictionary failed its check (%s); %s is left as it was\n",
                 findings.front().c_str(), named_.c_str());
    return kExitError;
  }
  if (!SyncPath(temp_, false) || ::rename(temp_.c_str(), dictionary_.c_str()) != 0) {
    std::fprintf(stderr, "\nERROR: Unable to replace dictionary file %s: %s\n", named_.c_str(), std::strerror(errno));
    return kExitError;
  }
  temp_kept_ = true;
  (void)SyncPath(FolderOf(dictionary_), true);
  return 0;
}

// While it lives, the working copy is opened as an in-memory image (and every other file as
// usual); the previous opener comes back at its end.
class WorkingCopyImage {
 public:
  explicit WorkingCopyImage(const std::string& temp)
      : previous_(SetFileOpener([temp](const std::string& name, FileMode mode) -> std::unique_ptr<FileIo> {
          if (name != temp) return PosixFileOpen(name, mode);
          std::unique_ptr<FileIo> file = ImageFileOpen(name, mode);
          // Too large to hold in memory: work on the file itself.
          if (!file && FileLastOsError() == ENOMEM) file = PosixFileOpen(name, mode);
          return file;
        })) {}
  ~WorkingCopyImage() { SetFileOpener(std::move(previous_)); }
  WorkingCopyImage(const WorkingCopyImage&) = delete;
  WorkingCopyImage& operator=(const WorkingCopyImage&) = delete;

 private:
  FileOpener previous_;
};

int Run::Main() {
  if (TreeInit(5, 512) != 1) {
    std::fprintf(stdout, "\nERROR: Unable to init btree file\n");
    return kExitError;
  }
  // The word list is read before the dictionary is touched: a list that cannot be read
  // leaves no trace (no "creating" message, no file).
  std::string text;
  bool no_memory = false;
  if (const int e = ReadWordList(list_.c_str(), &text, &no_memory); e != 0) {
    if (no_memory) {
      std::fprintf(stdout, "\nERROR: Unable to allocate memory\n");
    } else {
      std::fprintf(stdout, "\nERROR: Unable to open input file: %s: %s\n", list_.c_str(), std::strerror(e));
      std::fprintf(stdout, "\nerrno: %ld\n", static_cast<long>(e));
    }
    (void)TreeShutdown();
    return kExitError;
  }
  // Every path out of Main shuts the library down (closing the copy) before this ends.
  const WorkingCopyImage image(temp_);
  RemoveStaleCopies(dictionary_, kTempMark);
  if (const int rc = OpenDictionary(); rc != 0) {
    (void)TreeShutdown();
    return rc;
  }
  if (importer::IsUtf8WithNonAscii(text)) {
    importer::Utf8To850InPlace(text);
    converted_ = true;
  }
  unsigned long added = 0;
  int failed_inserts = 0;
  importer::WordReader reader(text);
  while (!reader.AtEnd()) {
    const std::string word = reader.Next();
    if (word.empty()) continue;
    std::string stem = word;
    const uint8_t code = EncodeWord(stem);
    uint8_t data = code;
    const int found = TreeFind(handle_, stem, &data);
    if (found == kTreeFound) {
      std::fprintf(stdout, "Duplicate word: %s%s\n", Shown(stem).c_str(), Shown(std::string(SuffixText(code))).c_str());
    } else if (found == kTreeNotFound || found == kTreeBeyondEnd) {
      if (TreeInsert(handle_, stem, code) == 1) {
        ++added;
        if (listing_) std::fprintf(stdout, "Unique word: %s \n", Shown(word).c_str());
      } else {
        ++failed_inserts;
        std::fprintf(stderr, "Unable to add word: %s\n", Shown(word).c_str());
        PrintErrorReport(stderr);
      }
    } else {
      PrintErrorReport(stdout);
      (void)TreeShutdown();
      return kExitError;
    }
  }
  const int closed = TreeClose(handle_);
  if (closed != 1) {
    std::fprintf(stderr, "\n");
    PrintErrorReport(stderr);
  }
  const int shut = TreeShutdown();
  if (closed != 1 || shut != 1) {
    std::fprintf(stderr, "\nERROR: the dictionary could not be written; %s is left as it was\n", named_.c_str());
    return kExitError;
  }
  // The total is only told for words that are in the dictionary now.
  if (Commit() != 0) return kExitError;
  std::fprintf(stdout, "Total number of unique words in %s was %lu", list_.c_str(), added);
  return failed_inserts > 0 ? kExitError : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int args = argc - 1;
  if (args == 0) {
    std::fprintf(stderr, "usage: vigadd wordlist.txt <dict name> \n");
    return kExitUsage;
  }
  std::string dictionary = "orthovig.dct";
  bool listing = false;
  if (args == 2) dictionary = argv[2];
  if (args == 3) listing = true;
  Run run(argv[1], dictionary, listing);
  const int rc = run.Main();
  std::fflush(stdout);
  return rc;
}
