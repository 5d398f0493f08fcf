// SPDX-License-Identifier: GPL-3.0-or-later
// The checking thread on the simulated desktop: the thread's start and its failures, words
// typed into desktop windows reported or not (lists, password field, lock, vulgar words),
// the idle reset, the click that forgets the word, and abbreviations and replacements
// typed back into the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "hook/sim/simdesktop.h"
#include "main/check/checkthread.h"
#include "main/check/replace.h"
#include "main/check/wordsengine.h"
#include "main/sound/sound.h"
#include "platform/keys.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;

size_t KeyDowns(const std::string& text) {
  size_t n = 0;
  for (char ch : text)
    n += 1 + ((ch >= 'A' && ch <= 'Z') || std::strchr("~!@#$%^&*()_+{}|:\"<>?", ch) ? 1 : 0);
  return n;
}

void TypeInto(Harness& h, const std::string& text) {
  const size_t before = h.Count(UM_KEYPROCESSED) + h.Count(UM_MISSPELLED);
  ASSERT_TRUE(vighook::sim::SimType(text));
  ASSERT_TRUE(h.PumpUntil([&] {
    return h.Count(UM_KEYPROCESSED) + h.Count(UM_MISSPELLED) >= before + KeyDowns(text);
  })) << "not every key of \"" << text << "\" was answered";
}
using namespace vighook::sim;
using platform::KMOD_ALT;
using platform::KMOD_CTRL;

class CheckThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimReset();
    editor_ = SimCreateWindow({"editor", 4242, "Notes - Editor", "EditorFrame", 0});
    ASSERT_EQ(SimQueryFocus(), editor_);
  }
  void TearDown() override { h_.Stop(); }

  // Types text and waits until the checking thread has answered every key-down of it (a
  // character that needs Shift is two: the Shift key is forwarded too).
  void Type(const std::string& text) { TypeInto(h_, text); }
  std::string Reported() { return h_.checker.word.ReportedWord; }
  bool TextBecomes(HWND w, const std::string& text) {
    // Done when the text is there and the hooks are back (keys typed before would not be
    // seen).
    return h_.PumpUntil([&] {
      return SimWindowText(w) == text && !SimPlaybackRunning() && SimInstalled(SimHook::kInput);
    });
  }

  Harness h_;
  HWND editor_ = 0;
};

TEST_F(CheckThreadTest, MisspelledWordIsReportedAndKnownWordsAreNot) {
  ASSERT_TRUE(h_.Start());
  EXPECT_EQ(h_.dictionary.opens, 1);
  EXPECT_EQ(std::string(h_.checker.DictionaryPath), (h_.dir.Path() / "orthovig.dct").string());
  Type("hello speling teh ");
  ASSERT_EQ(h_.Count(UM_MISSPELLED), 1u);
  EXPECT_EQ(Reported(), "speling");
  EXPECT_EQ(h_.checker.word.TrailCount.load(), 5) << "the space and \"teh \"";
  EXPECT_EQ(h_.dictionary.LookedUp(), (std::vector<std::string>{"hello", "speling"}))
      << "a three-letter word is not looked up";
  EXPECT_EQ(h_.Received(UM_MISSPELLED)[0].hwnd, h_.main);
  h_.Stop();
  EXPECT_EQ(h_.dictionary.closes, 1);
}

TEST(CheckThreadStart, FailuresAreReportedToTheMainWindow) {
  vighook::sim::SimReset();
  {
    Harness h;
    unsetenv("OV_DICT_PATH");
    setenv("DPATH", h.dir.Path().c_str(), 1);  // holds no dictionary
    EXPECT_FALSE(h.Start());
    ASSERT_EQ(h.Count(UM_DICTFAILED), 1u);
    EXPECT_EQ(h.Received(UM_DICTFAILED)[0].mp1, 0u) << "not found";
    EXPECT_EQ(h.dictionary.opens, 0);
    h.Stop();
    unsetenv("DPATH");
  }
  for (USHORT code : {1, 2, 98}) {
    Harness h;
    h.dictionary.initCode = code;
    EXPECT_FALSE(h.Start());
    ASSERT_EQ(h.Count(UM_DICTFAILED), 1u);
    EXPECT_EQ(h.Received(UM_DICTFAILED)[0].mp1, code);
    h.Stop();
    EXPECT_TRUE(h.checker.threadEnded.load());
    EXPECT_EQ(h.dictionary.closes, 0);
  }
  {
    Harness h;
    h.dictionary.initCode = 3;  // any other code: opened
    EXPECT_TRUE(h.Start());
  }
}

TEST_F(CheckThreadTest, WordsAreLookedUpInTheRealDictionary) {
  WordsDictionary words;
  h_.checker.setup.dictionary = &words;
  setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);  // the user words stay in the test's folder
  ASSERT_TRUE(h_.Start());
  Type("The quick brown fox jumps over the lazzy dog. Recieve this ");
  ASSERT_EQ(h_.Count(UM_MISSPELLED), 2u);
  EXPECT_EQ(Reported(), "Recieve");
  h_.Stop();
}

TEST_F(CheckThreadTest, DictionaryFoundThroughDpath) {
  unsetenv("OV_DICT_PATH");
  unsetenv("OV_USER_PATH");
  ASSERT_TRUE(testing_support::WriteFile(h_.dir.File("orthovig.dct"), "x"));
  ASSERT_TRUE(testing_support::WriteFile(h_.dir.File("words.usr"), "x"));
  setenv("DPATH", ("/nonexistent:" + h_.dir.Path().string()).c_str(), 1);
  EXPECT_EQ(GetWordsPath(h_.checker), 0);
  EXPECT_EQ(std::string(h_.checker.DictionaryPath), h_.dir.File("orthovig.dct").string());
  EXPECT_EQ(std::string(h_.checker.UserWordsPath), h_.dir.File("words.usr").string());
  std::filesystem::remove(h_.dir.File("words.usr"));
  EXPECT_EQ(GetWordsPath(h_.checker), 0);
  EXPECT_STREQ(h_.checker.UserWordsPath, "words.usr");
  setenv("OV_DICT_PATH", std::string(300, 'd').c_str(), 1);
  EXPECT_EQ(GetWordsPath(h_.checker), 1) << "a path that does not fit is refused, not cut";
  unsetenv("DPATH");
}

struct ListCase {
  const char* name;
  std::vector<std::string> excludedExes, excludedTitles, includedExes, includedTitles;
  bool checked;
};

TEST_F(CheckThreadTest, ExclusionAndInclusionLists) {
  const ListCase cases[] = {
      {"no lists", {}, {}, {}, {}, true},
      {"excluded exe, other case", {"EDITOR"}, {}, {}, {}, false},
      {"excluded other exe", {"mail"}, {}, {}, {}, true},
      {"excluded title fragment", {}, {"editor"}, {}, {}, false},
      {"excluded title needs lower case", {}, {"Editor"}, {}, {}, true},
      {"empty title entry matches all", {}, {""}, {}, {}, false},
      {"included exe", {}, {}, {"Editor"}, {}, true},
      {"included other exe wins over exclusions", {"mail"}, {}, {"mail"}, {}, false},
      {"inclusion lists decide alone", {"editor"}, {"notes"}, {"editor"}, {}, true},
      {"included title", {}, {}, {"vi"}, {"notes"}, true},
      {"included neither", {}, {}, {"vi"}, {"mail"}, false},
  };
  ASSERT_TRUE(h_.Start());
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetList(h_.settings.ExcludedExes, c.excludedExes);
    SetList(h_.settings.ExcludedTitles, c.excludedTitles);
    SetList(h_.settings.IncludedExes, c.includedExes);
    SetList(h_.settings.IncludedTitles, c.includedTitles);
    platform::WinPostMsg(h_.checker.hwndObject.load(), UM_SETTINGSCHANGED, 0, 0);
    const size_t before = h_.Count(UM_MISSPELLED);
    Type("wrnog ");
    EXPECT_EQ(h_.Count(UM_MISSPELLED) - before, c.checked ? 1u : 0u);
  }
}

TEST_F(CheckThreadTest, SettingsOkWhileKeysAreCheckedHandsThemOverWithoutARace) {
  ASSERT_TRUE(h_.Start());
  // The user types on while the settings notebook's OK is pressed again and again: each OK
  // hands a changed copy over (run under ThreadSanitizer, a write racing the checking
  // thread's reads fails the test).
  const std::string typed = "wrnog hello wrnog hello wrnog hello wrnog hello ";
  const size_t before = h_.Count(UM_KEYPROCESSED) + h_.Count(UM_MISSPELLED);
  ASSERT_TRUE(SimType(typed));
  for (int ok = 0; ok < 40; ++ok) {
    Settings edited = h_.settings;
    SetList(edited.ExcludedTitles, {ok % 2 == 0 ? "mail" : "other"});
    SetList(edited.Abbreviations, {"brb" + std::to_string(ok)});
    SetList(edited.ExpandsTo, {"be right back"});
    HandOverSettings(h_.checker, edited);
    (void)h_.PumpUntil([] { return true; }, 0);
  }
  ASSERT_TRUE(h_.PumpUntil(
      [&] { return h_.Count(UM_KEYPROCESSED) + h_.Count(UM_MISSPELLED) >= before + typed.size(); }));
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 4u);
  EXPECT_STREQ(h_.settings.Abbreviations.Entry(0), "brb39");
  // The last OK excludes the editor: its words are no longer checked.
  Settings edited = h_.settings;
  SetList(edited.ExcludedTitles, {"notes"});
  HandOverSettings(h_.checker, edited);
  EXPECT_STREQ(h_.settings.ExcludedTitles.Entry(0), "notes");
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 4u);
}

TEST_F(CheckThreadTest, VerdictIsCachedPerWindowUntilTheSettingsChange) {
  ASSERT_TRUE(h_.Start());
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u);
  SetList(h_.settings.ExcludedTitles, {"notes"});
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 2u) << "the cached verdict holds";
  platform::WinPostMsg(h_.checker.hwndObject.load(), UM_SETTINGSCHANGED, 0, 0);
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 2u);
}

TEST_F(CheckThreadTest, PasswordFieldIsNotCheckedButAbbreviationsExpand) {
  SetList(h_.settings.Abbreviations, {"btw"});
  SetList(h_.settings.ExpandsTo, {"by the way"});
  const HWND field =
      SimCreateWindow({"browser", 4343, "Login", "#6", vighook::ES_UNREADABLE});
  SimSetFocus(field);
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  Type("secretpw ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 0u);
  EXPECT_TRUE(h_.dictionary.LookedUp().empty()) << "nothing typed there reaches the dictionary";
  SimSetWindowText(field, "");
  Type("btw ");
  EXPECT_TRUE(TextBecomes(field, "by the way")) << SimWindowText(field);
  // The same class without the style bit is an ordinary entry field.
  const HWND entry = SimCreateWindow({"browser", 4343, "Search", "#6", 0});
  SimSetFocus(entry);
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u);
}

TEST_F(CheckThreadTest, AccessibilityProbeMarksPasswordFocus) {
  std::atomic<bool> password{true};
  h_.checker.setup.passwordProbe = [&](HWND hwnd) { return hwnd == editor_ && password.load(); };
  ASSERT_TRUE(h_.Start());
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 0u);
  password = false;  // the focus moved on to an ordinary field of the same window
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u);
  // Back into the password field: the window's cached verdict does not outweigh the probe.
  password = true;
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u) << "a word typed in the password field was checked";
}

TEST_F(CheckThreadTest, AfterTheLockTheWindowStaysUncheckedUntilTheSettingsChange) {
  ASSERT_TRUE(h_.Start());
  SimSetLocked(true);
  ASSERT_TRUE(SimType("secret "));  // the lock screen's: never forwarded
  SimSetLocked(false);
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 0u);
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 0u) << "the window keeps its verdict";
  EXPECT_EQ(QueryHwndLockup(), 0u) << "the marker was reset";
  platform::WinPostMsg(h_.checker.hwndObject.load(), UM_SETTINGSCHANGED, 0, 0);
  Type("wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u);
  for (const std::string& w : h_.dictionary.LookedUp()) EXPECT_NE(w, "secret");
}

TEST_F(CheckThreadTest, VulgarWordAsksForTheSoundAndIsNotLookedUp) {
  ASSERT_TRUE(h_.Start());
  Type("Fuck ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 0u);
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.Count(UM_PLAYSOUND) == 1; }));
  EXPECT_EQ(h_.Received(UM_PLAYSOUND)[0].hwnd, h_.sound);
  EXPECT_EQ(h_.Received(UM_PLAYSOUND)[0].mp1, kVulgarSound);
  EXPECT_TRUE(h_.dictionary.LookedUp().empty());
  h_.settings.Record.fVulgarityWarning = 0;
  Type("fuck ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 1u) << "looked up like any word";
  EXPECT_EQ(h_.Count(UM_PLAYSOUND), 1u);
}

TEST_F(CheckThreadTest, IdleResetClearsTheWordAndSaysSo) {
  h_.settings.Record.fResetWord = 1;
  h_.settings.Record.usResetSeconds = 1;
  h_.settings.Record.fResetClick = 1;
  std::vector<ULONG> beeps;
  h_.checker.setup.beep = [&](ULONG freq, ULONG ms) { beeps.push_back(freq * 1000 + ms); };
  ASSERT_TRUE(h_.Start());
  Type("wron");
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.StatusText() == "wron has been cleared"; }, 10000))
      << "status: " << h_.StatusText();
  EXPECT_EQ(h_.checker.word.WordCursor, 0);
  Type("g ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 0u) << "\"g\" alone is a new, short word";
  ASSERT_TRUE(h_.PumpUntil([&] { return !beeps.empty(); }, 100)) << "beep recorded on time";
  EXPECT_EQ(beeps[0], 5000u * 1000 + 60);
}

TEST_F(CheckThreadTest, AbbreviationIsReplacedByItsExpansion) {
  SetList(h_.settings.Abbreviations, {"btw", "asap"});
  SetList(h_.settings.ExpandsTo, {"by the way"});  // asap has no expansion
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  Type("I said btw ");
  ASSERT_TRUE(TextBecomes(editor_, "I said by the way")) << SimWindowText(editor_);
  // 4 Backspace pairs (the abbreviation and the space after it), then the expansion.
  const auto played = SimPlayedRecords();
  ASSERT_GE(played.size(), 10u);
  int backspaces = 0;
  for (const QMSG& q : played)
    if (q.msg == vighook::WM_VIOCHAR && (q.mp1 >> 24) == 0x0E && !(q.mp1 & platform::KC_KEYUP))
      ++backspaces;
  EXPECT_EQ(backspaces, 4);
  EXPECT_STREQ(h_.checker.word.ReportedWord, "btw");
  EXPECT_EQ(h_.checker.word.TrailCount.load(), 0) << "after a replacement the distance is unknown";
  EXPECT_TRUE(SimInstalled(SimHook::kInput)) << "the hooks are back after the playback";
  // Keys typed after the playback are checked again; an abbreviation without an
  // expansion is an ordinary word.
  const size_t before = h_.Count(UM_MISSPELLED);
  Type(" asap wrnog ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED) - before, 2u);
  EXPECT_EQ(Reported(), "wrnog");
  EXPECT_EQ(SimWindowText(editor_), "I said by the way asap wrnog ");
}

TEST_F(CheckThreadTest, ReplaceTypesTheNewWordOverTheReportedOne) {
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  Type("say helo ");
  ASSERT_EQ(Reported(), "helo");
  EXPECT_EQ(PlayWord(h_.checker, "Hello!"), PlayResult::kPlayed);
  EXPECT_EQ(h_.checker.TargetWindow.load(), editor_);
  EXPECT_TRUE(TextBecomes(editor_, "say Hello!")) << SimWindowText(editor_);
  // A second replacement does not know where the word is any more: nothing is typed.
  EXPECT_EQ(PlayWord(h_.checker, "hullo"), PlayResult::kPositionUnknown);
  EXPECT_EQ(h_.StatusText(), kPositionUnknownText);
  EXPECT_EQ(SimWindowText(editor_), "say Hello!");
}

TEST_F(CheckThreadTest, ThreeRecordQueueIsPlayedInOrder) {
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  Type("ab");
  PlaybackQueue& queue = h_.checker.playbackQueue;
  UCHAR missing = 0;
  ASSERT_EQ(BuildPlayback(h_.checker.keyboardTable, 1, "", true, queue, &missing),
            PlayResult::kPlayed);
  ASSERT_EQ(queue.count, 3u);
  h_.checker.TargetWindow.store(editor_);
  ASSERT_TRUE(platform::WinPostMsg(h_.checker.hwndObject.load(), UM_PLAYBACK, 3, 0));
  ASSERT_TRUE(TextBecomes(editor_, "a"));
  const auto played = SimPlayedRecords();
  ASSERT_EQ(played.size(), 4u) << "record 0, record 0, record 1, record 2";
  EXPECT_EQ(played[0].msg, 0u);
  EXPECT_EQ(played[1].msg, 0u);
  EXPECT_EQ(played[2].mp1, queue.records[1].mp1);
  EXPECT_EQ(played[3].mp1, queue.records[2].mp1);
  EXPECT_EQ(h_.checker.playbacksDone.load(), 1u);
}

TEST_F(CheckThreadTest, UpDownAndClicksMakeTheDistanceUnknown) {
  ASSERT_TRUE(h_.Start());
  ASSERT_EQ(BuildKeyboardTable(h_.checker), 0);
  Type("helo ");
  ASSERT_TRUE(SimPress(platform::XK_Up));
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.checker.word.TrailCount.load() == 0; }));
  EXPECT_EQ(PlayWord(h_.checker, "hello"), PlayResult::kPositionUnknown);
  EXPECT_EQ(SimWindowText(editor_), "helo ");

  Type("x wrnog ab");
  ASSERT_EQ(Reported(), "wrnog");
  EXPECT_EQ(h_.checker.word.TrailCount.load(), 3);
  SimClick(1);
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.checker.word.TrailCount.load() == 0; }));
  EXPECT_EQ(h_.checker.word.WordLength, 0) << "the word being typed is forgotten";
  Type("cd ");
  EXPECT_EQ(h_.Count(UM_MISSPELLED), 2u) << "\"cd\" is not \"abcd\"";
  EXPECT_EQ(PlayWord(h_.checker, "wrong"), PlayResult::kPositionUnknown);
}

TEST_F(CheckThreadTest, HotKeyChordIsTakenFromTheWindow) {
  ASSERT_TRUE(h_.Start());
  Type("ab");
  ASSERT_TRUE(SimPress('p', KMOD_CTRL | KMOD_ALT));
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.Count(UM_HOTKEY) == 1; }));
  const QMSG hk = h_.Received(UM_HOTKEY)[0];
  EXPECT_EQ(hk.hwnd, h_.main);
  EXPECT_EQ((hk.mp1 >> 24) & 0xFF, 0x19u);
  EXPECT_EQ(hk.mp2, editor_);
  EXPECT_EQ(SimWindowText(editor_), "ab") << "the chord never reached the window";
  // Hot keys switched off in the menu: still taken, UM_HOTKEY still posted (the main window
  // then does nothing).
  h_.settings.HotKeysOn = 0;
  ASSERT_TRUE(SimPress('l', KMOD_CTRL | KMOD_ALT));
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.Count(UM_HOTKEY) == 2; }));
  EXPECT_EQ(SimWindowText(editor_), "ab");
  // Not a chord of ours: reaches the window.
  ASSERT_TRUE(SimPress('q', KMOD_CTRL | KMOD_ALT));
  Type("c");
  EXPECT_EQ(h_.Count(UM_HOTKEY), 2u);
  EXPECT_EQ(SimWindowText(editor_), "abc");
}

TEST_F(CheckThreadTest, ChangedChordsAreGrabbedAfterTheSettingsChange) {
  ASSERT_TRUE(h_.Start());
  h_.settings.HotKeyTable[0] = HotKey{0x19, platform::KC_SHIFT};
  platform::WinPostMsg(h_.checker.hwndObject.load(), UM_SETTINGSCHANGED, 0, 0);
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.checker.CachedWindow == 0; }));
  ASSERT_TRUE(SimPress('p', KMOD_CTRL | platform::KMOD_SHIFT));
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.Count(UM_HOTKEY) == 1; }));
  ASSERT_TRUE(SimPress('p', KMOD_CTRL | KMOD_ALT));  // no hot key any more
  Type("z");
  EXPECT_EQ(h_.Count(UM_HOTKEY), 1u);
}

}  // namespace
