// SPDX-License-Identifier: GPL-3.0-or-later
// The checker on a real X desktop: a private Xvfb with openbox and an xterm running
// `cat > FILE`, typed into with xdotool, the checking thread on the bundled dictionary and
// the x11 hooks. Misspellings are reported with the right window; an abbreviation and a
// replacement are typed back into the terminal; a hot-key chord never reaches it; a burst
// of 1000 keys loses none; a click forgets the distance to the reported word. Every wait
// polls with a deadline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "main/check/checkthread.h"
#include "main/check/replace.h"
#include "main/check/wordsengine.h"
#include "platform/keys.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;
using testing_support::After;
using testing_support::PollUntil;
using testing_support::Process;
using testing_support::ReadFile;
using testing_support::XDesktop;

constexpr char kTitle[] = "Orthovigil checker terminal";

class X11CheckTest : public X11DesktopSuite<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ready_) << why_;
    h_ = std::make_unique<Harness>();
    setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);
    h_->checker.setup.dictionary = &words_;
    file_ = h_->dir.File("typed.txt");
    window_ = desktop_->StartTerminal(kTitle, file_, &terminal_);
    ASSERT_FALSE(window_.empty()) << "the terminal did not come up with the focus";
  }
  void Start() {
    ASSERT_TRUE(h_->Start(false));
    ASSERT_EQ(BuildKeyboardTable(h_->checker), kKeyboardOk);
    ASSERT_EQ(InstallHooks(h_->checker), 1u);
  }
  void TearDown() override {
    if (h_) h_->Stop();
    terminal_.Stop();
    h_.reset();
  }

  bool Xdotool(const std::vector<std::string>& args) { return desktop_->Xdotool(args); }
  // Waits until every key of text (lower case, no Shift) was answered by the checker.
  bool Answered(size_t keys) { return h_->KeysAnswered(keys); }
  bool FileHolds(const std::string& text) {
    return PollUntil([&] { return ReadFile(file_) == text; }, After(20000));
  }
  bool PlaybacksDone(ULONG n) { return h_->PlaybacksDone(n); }

  WordsDictionary words_;
  std::unique_ptr<Harness> h_;
  std::filesystem::path file_;
  Process terminal_;
  std::string window_;
};


TEST_F(X11CheckTest, MisspellingIsReportedWithItsWindow) {
  Start();
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "hello wrold "}));
  ASSERT_TRUE(Answered(12));
  ASSERT_EQ(h_->Count(UM_MISSPELLED), 1u);
  EXPECT_STREQ(h_->checker.word.ReportedWord, "wrold");
  vighook::DesktopWindowInfo info;
  ASSERT_TRUE(vighook::QueryDesktopWindow(QueryHwndSpell(), &info));
  EXPECT_STREQ(info.exeName, "xterm");
  EXPECT_STREQ(info.title, kTitle);

  // The terminal excluded by its program name: nothing more is reported there.
  SetList(h_->settings.ExcludedExes, {"xterm"});
  platform::WinPostMsg(h_->checker.hwndObject.load(), UM_SETTINGSCHANGED, 0, 0);
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "wrold "}));
  ASSERT_TRUE(Answered(18));
  EXPECT_EQ(h_->Count(UM_MISSPELLED), 1u);
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("hello wrold wrold \n"));
}

TEST_F(X11CheckTest, AbbreviationIsExpandedInTheTerminal) {
  SetList(h_->settings.Abbreviations, {"btw"});
  SetList(h_->settings.ExpandsTo, {"by the way"});
  Start();
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "i said btw "}));
  ASSERT_TRUE(PlaybacksDone(1));
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "ok"}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("i said by the way ok\n")) << "got \"" << ReadFile(file_) << "\"";
  // The played keys were not observed: the only keys answered are the user's.
  EXPECT_TRUE(Answered(11 + 2 + 1));
  EXPECT_EQ(h_->Count(UM_KEYPROCESSED) + h_->Count(UM_MISSPELLED), 14u);
}

TEST_F(X11CheckTest, ReplaceTypesTheMatchOverTheMisspelling) {
  Start();
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "say helo "}));
  ASSERT_TRUE(Answered(9));
  ASSERT_STREQ(h_->checker.word.ReportedWord, "helo");
  EXPECT_EQ(PlayWord(h_->checker, "Hello!"), PlayResult::kPlayed);
  ASSERT_TRUE(PlaybacksDone(1));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("say Hello! \n")) << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(X11CheckTest, HotKeyChordNeverReachesTheTerminal) {
  Start();
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "ab"}));
  ASSERT_TRUE(Xdotool({"key", "ctrl+alt+p"}));
  ASSERT_TRUE(h_->PumpUntil([&] { return h_->Count(UM_HOTKEY) == 1; }));
  EXPECT_EQ((h_->Received(UM_HOTKEY)[0].mp1 >> 24) & 0xFF, 0x19u);
  EXPECT_EQ(h_->Received(UM_HOTKEY)[0].mp2, QueryHwndSpell());
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "cd"}));
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("abcd\n")) << "got \"" << ReadFile(file_) << "\"";
}

TEST_F(X11CheckTest, BurstOfAThousandKeysLosesNone) {
  Start();
  std::string text;
  const std::string words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ",
                               "dogs ", "wrold "};
  for (size_t i = 0; text.size() < 1000; ++i) text += words[i % 9];
  text.resize(1000);
  Process typist = desktop_->XdotoolAsync({"type", "--delay", "0", text});
  ASSERT_TRUE(typist.Valid());
  ASSERT_TRUE(Answered(1000)) << "answered " << h_->Count(UM_KEYPROCESSED) + h_->Count(UM_MISSPELLED);
  EXPECT_EQ(typist.Wait(After(20000)), 0);
  size_t wrold = 0;
  for (size_t at = text.find("wrold "); at != std::string::npos; at = text.find("wrold ", at + 1))
    ++wrold;
  EXPECT_EQ(h_->Count(UM_MISSPELLED), wrold);
  EXPECT_EQ(h_->Count(UM_KEYPROCESSED) + h_->Count(UM_MISSPELLED), 1000u);
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds(text + "\n"));
}

TEST_F(X11CheckTest, ClickForgetsWhereTheWordWas) {
  Start();
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "wrold ab"}));
  ASSERT_TRUE(Answered(8));
  ASSERT_EQ(std::string(ReadTrail(h_->checker.word).text), " ab");
  ASSERT_TRUE(Xdotool({"mousemove", "--window", window_, "20", "20", "click", "1"}));
  ASSERT_TRUE(h_->PumpUntil(
      [&] { return ReadTrail(h_->checker.word).state == TrailState::kUnknown; }));
  EXPECT_EQ(PlayWord(h_->checker, "world"), PlayResult::kPositionUnknown);
  EXPECT_EQ(h_->StatusText(), kPositionUnknownText);
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("wrold ab\n")) << "the terminal's text is left alone";
}

TEST_F(X11CheckTest, KeysTypedDuringAPlaybackComeAfterIt) {
  Start();
  ASSERT_TRUE(Xdotool({"type", "--delay", "0", "q"}));
  ASSERT_TRUE(Answered(1));
  // Delete the q, type "xy", wait 1.5 s, type "z".
  PlaybackQueue& queue = h_->checker.playbackQueue;
  UCHAR missing = 0;
  ASSERT_EQ(BuildPlayback(h_->checker.keyboardTable, 1, "xy", true, queue, &missing),
            PlayResult::kPlayed);
  for (KeyTemplate t : {kCharDown, kCharUp}) {
    QMSG q = KeystrokeTemplate(t);
    q.mp1 = (q.mp1 & 0xFFFF) | (ULONG{1} << 16) | (ULONG{0x2C} << 24);
    q.mp2 = (q.mp2 & 0xFFFF0000u) | 'z' | (ULONG{0x2C} << 8);
    q.time = 1500;
    queue.records[queue.count++] = q;
  }
  h_->checker.TargetWindow.store(QueryHwndSpell());
  ASSERT_TRUE(platform::WinPostMsg(h_->checker.hwndObject.load(), UM_PLAYBACK, queue.count, 0));
  // The user types "abc" on the keyboard itself while the queue plays (the typist waits
  // until the playback has taken the keyboard).
  const std::string out = (h_->dir.Path() / "typist.out").string();
  Process typist({DEVICE_TYPIST, "-f", "38", "56", "54"}, desktop_->Env(), out);
  ASSERT_TRUE(PollUntil([&] { return ReadFile(out) == "typed\n"; }, After(20000)))
      << "typist status " << typist.Wait(After(1000)) << " out \"" << ReadFile(out) << "\"";
  ASSERT_EQ(h_->checker.playbacksDone.load(), 0u) << "typed during the playback";
  ASSERT_TRUE(PlaybacksDone(1));
  ASSERT_TRUE(Answered(1 + 3)) << "the held keys are observed as they are typed";
  ASSERT_TRUE(Xdotool({"key", "Return"}));
  EXPECT_TRUE(FileHolds("xyzabc\n")) << "got \"" << ReadFile(file_) << "\"";
}

}  // namespace
