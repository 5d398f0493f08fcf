// SPDX-License-Identifier: GPL-3.0-or-later
// vigadd as a program: arguments, messages, duplicates, listing, refused dictionaries,
// exit status, UTF-8 lists, and runs killed at random moments.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "testing/tempdir.h"

extern char** environ;

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Result {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out, err;
};

pid_t Spawn(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv_s = {VIGADD_PATH};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Result Wait(const std::filesystem::path& dir, pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(dir / "stdout.txt");
  r.err = ReadFile(dir / "stderr.txt");
  return r;
}

Result Vigadd(const TempDir& dir, const std::vector<std::string>& args) {
  return Wait(dir.Path(), Spawn(dir.Path(), args));
}

// Looks every word up in a dictionary file; returns the words not found.
std::vector<std::string> Missing(const std::string& dictionary, const std::vector<std::string>& words) {
  using namespace dictionary;
  std::vector<std::string> missing;
  EXPECT_EQ(TreeInit(5, 512), 1);
  TreeHandle h = TreeOpen(dictionary, false, nullptr);
  EXPECT_NE(h, TreeHandle::kNone);
  for (const std::string& word : words) {
    std::string stem = word;
    const uint8_t code = EncodeWord(stem);
    uint8_t data = code;
    if (TreeFind(h, stem, &data) != kTreeFound) missing.push_back(word);
  }
  EXPECT_EQ(TreeShutdown(), 1);
  return missing;
}

TEST(Vigadd, UsageWithoutArguments) {
  TempDir dir;
  const Result r = Vigadd(dir, {});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "usage: vigadd wordlist.txt <dict name> \n");
  EXPECT_EQ(r.out, "");
}

TEST(Vigadd, CreatesThenReportsDuplicates) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("list.txt"), "alpha /* beta /* gamma */ delta */ epsilon\nAlpha\n"));
  Result r = Vigadd(dir, {"list.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\nOrthovigil dictionary not found - creating orthovig.dct\n"
            "Duplicate word: Alpha\n"
            "Total number of unique words in list.txt was 2");
  EXPECT_EQ(dictionary::CheckTreeFile(dir.File("orthovig.dct").string()), std::vector<std::string>{});
  r = Vigadd(dir, {"list.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Duplicate word: alpha\n"
            "Duplicate word: epsilon\n"
            "Duplicate word: Alpha\n"
            "Total number of unique words in list.txt was 0");
}

TEST(Vigadd, ArgumentForms) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("list.txt"), "\\xy one"));
  // Two arguments: the dictionary is the second.
  Result r = Vigadd(dir, {"list.txt", "mine.dct"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("mine.dct")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("orthovig.dct")));
  EXPECT_EQ(Missing(dir.File("mine.dct").string(), {"y", "one"}), std::vector<std::string>{});
  // Three arguments: listing mode on orthovig.dct; the second argument is not used.
  r = Vigadd(dir, {"list.txt", "mine.dct", "-l"});
  EXPECT_EQ(r.out,
            "\nOrthovigil dictionary not found - creating orthovig.dct\n"
            "Unique word: y \nUnique word: one \n"
            "Total number of unique words in list.txt was 2");
  // Four or more: as one argument.
  std::filesystem::remove(dir.File("orthovig.dct"));
  r = Vigadd(dir, {"list.txt", "a", "b", "c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Total number of unique words in list.txt was 2"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.File("orthovig.dct")));
}

// A list that cannot be read says why, before anything about the dictionary, and leaves
// nothing behind.
TEST(Vigadd, UnreadableWordLists) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  const struct {
    const char* list;
    const char* out;
  } rows[] = {
      {"nothere.txt", "\nERROR: Unable to open input file: nothere.txt: No such file or directory\n\nerrno: 2\n"},
      {"folder", "\nERROR: Unable to open input file: folder: Is a directory\n\nerrno: 21\n"},
  };
  for (const auto& row : rows) {
    const Result r = Vigadd(dir, {row.list});
    EXPECT_EQ(r.status, 1) << row.list;
    EXPECT_EQ(r.out, row.out);
    EXPECT_FALSE(std::filesystem::exists(dir.File("orthovig.dct"))) << "nothing half-made is left";
  }
}

// Lists that are no regular file are read to their end: a pipe (also as /dev/stdin) and a
// /proc file, which tells its size as 0.
TEST(Vigadd, PipesAndProcFilesAreReadWhole) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("list.fifo").c_str(), 0600), 0);
  const pid_t pid = Spawn(dir.Path(), {"list.fifo", "piped.dct"});
  {
    // Opening the pipe waits for vigadd to open it; more than a pipe's buffer is written.
    const int fd = ::open(dir.File("list.fifo").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "pipe" + std::string(1, static_cast<char>('a' + i % 26)) + "\n";
    text += "lastword\n";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  Result r = Wait(dir.Path(), pid);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Total number of unique words in list.fifo was 27"), std::string::npos) << r.out;
  EXPECT_EQ(Missing(dir.File("piped.dct").string(), {"pipea", "pipez", "lastword"}), std::vector<std::string>{});

  r = Vigadd(dir, {"/proc/self/status", "proc.dct"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("was 0"), std::string::npos) << r.out;
  EXPECT_EQ(Missing(dir.File("proc.dct").string(), {"Name", "vigadd"}), std::vector<std::string>{});
}

// Runs vigadd as the user "nobody" (the tests run as root, who may write anything).
Result VigaddAsNobody(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv_s = {VIGADD_PATH};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open((dir.Path() / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open((dir.Path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.Path().c_str()) != 0) ::_exit(3);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::execv(argv[0], argv.data());
    ::_exit(4);
  }
  return Wait(dir.Path(), pid);
}

// A dictionary named through a symbolic link is replaced where the link points, and the
// link stays; a dictionary file the user may not write is left alone, even in a folder the
// user may write.
TEST(Vigadd, LinkedAndReadOnlyDictionaries) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("list.txt"), "alpha beta"));
  std::filesystem::create_directory(dir.File("real"));
  ASSERT_EQ(Vigadd(dir, {"list.txt", "real/words.dct"}).status, 0);
  std::filesystem::create_symlink("real/words.dct", dir.File("link.dct"));
  std::filesystem::create_symlink("link.dct", dir.File("link2.dct"));
  ASSERT_TRUE(WriteFile(dir.File("more.txt"), "gamma"));
  Result r = Vigadd(dir, {"more.txt", "link2.dct"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.dct")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link2.dct")));
  EXPECT_EQ(Missing(dir.File("real/words.dct").string(), {"alpha", "beta", "gamma"}), std::vector<std::string>{});
  for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "real")) {
    EXPECT_EQ(e.path().filename(), "words.dct") << "no working copy left";
  }

  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.File("real").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.File("real/words.dct").c_str(), 0444), 0);
  const std::string before = ReadFile(dir.File("real/words.dct"));
  ASSERT_TRUE(WriteFile(dir.File("other.txt"), "delta"));
  ASSERT_EQ(::chmod(dir.File("other.txt").c_str(), 0644), 0);
  for (const char* name : {"real/words.dct", "link.dct"}) {
    r = VigaddAsNobody(dir, {"other.txt", name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, std::string("\nERROR: Unable to open dictionary file ") + name +
                         ": Permission denied; it is left as it is\n");
    EXPECT_EQ(ReadFile(dir.File("real/words.dct")), before);
  }
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
}

TEST(Vigadd, DamagedOrForeignDictionaryIsNeverReplaced) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("list.txt"), "word"));
  ASSERT_EQ(Vigadd(dir, {"list.txt", "good.dct"}).status, 0);
  std::string damaged = ReadFile(dir.File("good.dct"));
  damaged[5] ^= 0x40;
  ASSERT_TRUE(WriteFile(dir.File("damaged.dct"), damaged));
  std::string big(1024, '\0');
  big[1] = 4;
  big[29] = 4;
  ASSERT_TRUE(WriteFile(dir.File("big.dct"), big));
  const struct {
    const char* name;
    const char* why;
  } rows[] = {{"damaged.dct", "its header is damaged"}, {"big.dct", "its page size is larger than 512 bytes"}};
  for (const auto& row : rows) {
    const std::string before = ReadFile(dir.File(row.name));
    const Result r = Vigadd(dir, {"list.txt", row.name});
    EXPECT_EQ(r.status, 1) << row.name;
    EXPECT_NE(r.out.find(std::string("Unable to open dictionary file ") + row.name + ": " + row.why), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(dir.File(row.name)), before) << row.name;
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    if (e.path().filename().string().find(".vigadd-") != std::string::npos) left.push_back(e.path().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "no working copies left behind";
}

TEST(Vigadd, Utf8ListIsConvertedAndEchoedInUtf8) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("list.txt"), "caf\xC3\xA9 na\xC3\xAFve caf\xC3\xA9 price\xE2\x82\xAC" "ten"));
  const Result r = Vigadd(dir, {"list.txt", "x", "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\nOrthovigil dictionary not found - creating orthovig.dct\n"
            "Unique word: caf\xC3\xA9 \nUnique word: na\xC3\xAFve \nDuplicate word: caf\xC3\xA9\n"
            "Unique word: price \nUnique word: ten \n"
            "Total number of unique words in list.txt was 4");
  EXPECT_EQ(Missing(dir.File("orthovig.dct").string(), {"caf\x82", "na\x8Bve"}), std::vector<std::string>{});
}

// Words in the killed runs' lists: enough for a tree of three levels, so that runs write many
// pages. The sanitizer build runs vigadd several times slower and takes fewer; the kills
// cover the same moments either way.
#ifdef VIG_SANITIZED
constexpr int kKillWords = 3000;
#else
constexpr int kKillWords = 12000;
#endif

// Waits until the run's standard output holds at least `bytes` bytes, or `text` when given,
// or the run has ended. False when it ended (or a deadline of two minutes passed) first.
bool AwaitOutput(const std::filesystem::path& dir, pid_t pid, uintmax_t bytes, const std::string& text = "") {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  const std::filesystem::path out = dir / "stdout.txt";
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(out, ec);
    if (!ec && size >= bytes && (text.empty() || ReadFile(out).find(text) != std::string::npos)) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// A run killed at any moment leaves the dictionary as it was or with all of the run's words.
// The runs list every word they add (listing mode), so that the kills can be spread over the
// inserts by how far a run has got rather than by the clock, which the machine's load skews:
// a third land at an evenly chosen point of the listing (from the start of the run to the
// total); a third after the total, while the dictionary is written, checked and put in
// place; a third after it is in place, while the run ends.
TEST(Vigadd, KilledRunsLeaveTheDictionaryWholeOrUnchanged) {
  TempDir dir;
  std::mt19937 random(7);
  std::vector<std::string> first, second;
  std::string first_text, second_text;
  for (int i = 0; i < kKillWords; ++i) {
    std::string w;
    for (int j = 0; j < 4 + static_cast<int>(random() % 8); ++j) w += static_cast<char>('a' + random() % 26);
    (i < kKillWords / 10 ? first : second).push_back(w);
    (i < kKillWords / 10 ? first_text : second_text) += w + "\n";
  }
  ASSERT_TRUE(WriteFile(dir.File("first.txt"), first_text));
  ASSERT_TRUE(WriteFile(dir.File("second.txt"), second_text));
  ASSERT_EQ(Vigadd(dir, {"first.txt"}).status, 0);
  const std::string before = ReadFile(dir.File("orthovig.dct"));
  // One whole run: how much it lists before the total, how long it then takes to put the
  // new dictionary in place (its working copy is renamed over the dictionary) and to end.
  using Clock = std::chrono::steady_clock;
  const auto us = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
  const std::vector<std::string> listing = {"second.txt", "-", "-l"};  // orthovig.dct, listing
  const pid_t probe = Spawn(dir.Path(), listing);
  ASSERT_TRUE(AwaitOutput(dir.Path(), probe, 0, "Total number"));
  const auto total_at = Clock::now();
  const auto copy = dir.File("orthovig.dct.vigadd-" + std::to_string(probe));
  while (std::filesystem::exists(copy) && us(Clock::now() - total_at) < 60000000) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // The quickest time seen from the total to the new dictionary: the kills aimed at that
  // window use it (disk syncs make it vary a lot from run to run).
  auto commit_us = us(Clock::now() - total_at);
  ASSERT_EQ(Wait(dir.Path(), probe).status, 0);
  const auto tail_us = us(Clock::now() - total_at);
  const std::string probe_out = ReadFile(dir.File("stdout.txt"));
  const uintmax_t listed = probe_out.find("Total number");
  ASSERT_NE(probe_out.find("Unique word: "), std::string::npos);
  constexpr int kRounds = 30;
  int killed = 0, finished = 0, killed_at_the_end = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(WriteFile(dir.File("orthovig.dct"), before));
    const pid_t pid = Spawn(dir.Path(), listing);
    bool total_seen = false;
    switch ((round + 2) % 3) {  // 2 (after the rename, measuring), 0 (listing), 1 (window)
      case 0:
        (void)AwaitOutput(dir.Path(), pid, random() % (listed + 1));
        break;
      case 1:
        total_seen = AwaitOutput(dir.Path(), pid, 0, "Total number");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (commit_us + 1)));
        break;
      default: {
        // Once the working copy is gone (renamed over the dictionary, or the run ended).
        total_seen = AwaitOutput(dir.Path(), pid, 0, "Total number");
        const auto seen_at = Clock::now();
        const auto copy_of_run = dir.File("orthovig.dct.vigadd-" + std::to_string(pid));
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        while (std::filesystem::exists(copy_of_run) && Clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (total_seen) commit_us = std::min(commit_us, us(Clock::now() - seen_at));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (std::max(tail_us - commit_us, decltype(tail_us){0}) + 1)));
        break;
      }
    }
    kill(pid, SIGKILL);
    (void)Wait(dir.Path(), pid);
    const std::string after = ReadFile(dir.File("orthovig.dct"));
    ASSERT_EQ(dictionary::CheckTreeFile(dir.File("orthovig.dct").string()), std::vector<std::string>{}) << round;
    if (after == before) {
      ++killed;
      if (total_seen) ++killed_at_the_end;
    } else {
      ++finished;
      ASSERT_EQ(Missing(dir.File("orthovig.dct").string(), second), std::vector<std::string>{}) << round;
      ASSERT_EQ(Missing(dir.File("orthovig.dct").string(), first), std::vector<std::string>{}) << round;
    }
  }
  EXPECT_GT(killed, 0) << "some kills landed before the end of a run";
  EXPECT_GE(finished, kRounds / 3) << "the runs killed after the dictionary was put in place have all their words";
  // A later run clears the copies that killed runs left behind.
  ASSERT_TRUE(WriteFile(dir.File("orthovig.dct"), before));
  ASSERT_EQ(Vigadd(dir, {"first.txt"}).status, 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(e.path().filename().string().find("orthovig.dct.vigadd-"), std::string::npos) << e.path();
  }
  std::cout << "killed " << killed << " (" << killed_at_the_end << " after the total), finished " << finished
            << " of " << kRounds << "; " << listed << " bytes listed; after the total, " << commit_us
            << " us to the new dictionary and " << tail_us << " us to the end\n";
}

}  // namespace
