// SPDX-License-Identifier: GPL-3.0-or-later
// Replace and abbreviations in real programs, as a user meets them: a private Xvfb with
// openbox, a terminal (xterm running `cat > FILE`), a GTK editor (mousepad) and a Qt editor
// (featherpad), the layouts us, de and us altgr-intl, the checking thread on the bundled
// dictionary with the x11 hooks. Each row is (layout, keys typed, action, final text): the
// misspelled word replaced and everything else exactly as typed, or, where nothing may be
// played, the text as typed and the status line saying why. A row runs in each program it
// names, with a fresh file; the rows of one program are one test (three run side by side).
// Rows that wait on the playback side of the hooks are skipped with the reason
// (ORTHOVIGIL_MATRIX_PENDING=1 runs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "main/check/checkthread.h"
#include "main/check/replace.h"
#include "main/check/wordsengine.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"
#include "tests/check/checkfixture.h"

namespace {

using namespace check_test;
using testing_support::After;
using testing_support::PollUntil;
using testing_support::Process;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::XDesktop;

enum Program : unsigned { kXterm = 1, kMousepad = 2, kFeatherpad = 4 };
constexpr unsigned kAll = kXterm | kMousepad | kFeatherpad;
// Programs where the caret keys edit: in `cat > FILE` they put escape sequences into the line.
constexpr unsigned kEditors = kMousepad | kFeatherpad;

// What the user does, in order.
struct Step {
  enum Kind {
    kType,          // xdotool type: letters, digits, blank, '.', ',' and tab only (its line
                    // end is a Linefeed key, which no keyboard has: use K("Return"))
    kKey,           // xdotool key (one chord, "+"-joined)
    kHold,          // a key held down 100 ms, as people press the space bar
    kAwaitPlayback  // until the checker's playback (an abbreviation) has been typed
  } kind;
  std::string what;
};
Step T(std::string s) { return {Step::kType, std::move(s)}; }
Step K(std::string s) { return {Step::kKey, std::move(s)}; }
Step Hold(std::string s) { return {Step::kHold, std::move(s)}; }
Step AwaitPlayback() { return {Step::kAwaitPlayback, {}}; }

struct Row {
  const char* name;
  const char* layout;       // setxkbmap -layout, with " variant" after a blank
  std::vector<Step> keys;
  const char* reported;     // ReportedWord before the action; "" not looked at
  const char* replacement;  // Replace by this word; nullptr: no Replace
  std::string expected;     // the program's text at the end
  bool refused;             // nothing is played and the status line says why
  unsigned programs;
  const char* pending;      // non-null: what the row waits for (skipped)
};

const Row kRows[] = {
    {"WordsAfterTheWordStay", "us", {T("I hvae a cat")}, "hvae", "have", "I have a cat", false,
     kAll, nullptr},
    {"PunctuationAndCapitalsStay", "us", {T("Yes, thsi Cat sat.")}, "thsi", "this",
     "Yes, this Cat sat.", false, kAll, nullptr},
    {"BackspaceInTheTrail", "us", {T("I hvae a catt"), K("BackSpace")}, "hvae", "have",
     "I have a cat", false, kAll, nullptr},
    {"LockKeysTypeNothing", "us",
     {T("Halo wrold "), K("Num_Lock"), K("Num_Lock"), K("Scroll_Lock"), K("Caps_Lock"),
      T("abc"), K("Caps_Lock")},
     "wrold", "world", "Halo world ABC", false, kAll, nullptr},
    {"LinesAfterTheWordRefused", "us",
     {T("My freind has a cat."), K("Return"), T("Two more lines."), K("Return"), T("And a half")},
     "freind", "friend",
     "My freind has a cat.\nTwo more lines.\nAnd a half", true, kAll, nullptr},
    {"TabAfterTheWordRefused", "us", {T("I hvae\ta cat")}, "hvae", "have", "I hvae\ta cat",
     true, kAll, nullptr},
    {"HomeRefused", "us", {T("First line stays."), K("Return"), T("I hvae a cat"), K("Home")}, "hvae", "have",
     "First line stays.\nI hvae a cat", true, kEditors, nullptr},
    {"EndRefused", "us", {T("I hvae a cat"), K("End")}, "hvae", "have", "I hvae a cat", true,
     kEditors, nullptr},
    {"PageUpRefused", "us", {T("I hvae a cat"), K("Prior")}, "hvae", "have", "I hvae a cat",
     true, kEditors, nullptr},
    {"CtrlLeftRefused", "us", {T("I hvae a cat"), K("ctrl+Left")}, "hvae", "have",
     "I hvae a cat", true, kEditors, nullptr},
    {"AbbreviationKeepsItsSeparator", "us", {T("brb "), AwaitPlayback(), T("soon")}, "", nullptr,
     "be right back soon", false, kAll, nullptr},
    {"AbbreviationWithHeldSpace", "us", {T("ok brb"), Hold("space"), AwaitPlayback(), T("now")},
     "", nullptr, "ok be right back now", false, kAll, nullptr},
    {"ReplaceWithCapsLockOn", "us", {T("I hvae a cat"), K("Caps_Lock")}, "hvae", "have",
     "I have a cat", false, kAll, nullptr},
    {"TypedAndReplacedWithCapsLockOn", "us", {K("Caps_Lock"), T("i hvae a cat")}, "HVAE",
     "HAVE", "I HAVE A CAT", false, kAll, nullptr},
    {"GermanLayout", "de", {T("Ich zahle, wrold zu")}, "wrold", "world", "Ich zahle, world zu",
     false, kAll, nullptr},
    {"GermanAltGrIsAShift", "de", {T("Halo wrold a"), K("ISO_Level3_Shift+q"), T("b")}, "wrold",
     "world", "Halo world a@b", false, kAll, nullptr},
    {"GermanAccentTypedBack", "de", {T("a nice cafr here")}, "cafr", "caf\x82",
     "a nice caf\xc3\xa9 here", false, kAll, nullptr},
    {"AltGrIntlAccentsInAWord", "us altgr-intl",
     {T("my r"), K("ISO_Level3_Shift+e"), T("sum"), K("ISO_Level3_Shift+e"), T(" is hree now")},
     "hree", "here", "my r\xc3\xa9sum\xc3\xa9 is here now", false, kAll, nullptr},
};

// Key presses that one step sends (each is answered once by the checker).
size_t Presses(const Step& step) {
  switch (step.kind) {
    case Step::kType: {
      size_t n = 0;
      for (char c : step.what) n += (c >= 'A' && c <= 'Z') ? 2 : 1;
      return n;
    }
    case Step::kKey: {
      size_t n = 1;
      for (char c : step.what) n += c == '+';
      return n;
    }
    case Step::kHold:
      return 1;
    case Step::kAwaitPlayback:
      return 0;
  }
  return 0;
}

const char* ProgramName(unsigned p) {
  return p == kXterm ? "xterm" : p == kMousepad ? "mousepad" : "featherpad";
}

struct Case {
  const Row* row;
  unsigned program;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.row->name << " in " << ProgramName(c.program); }

std::vector<Case> AllCases() {
  std::vector<Case> out;
  for (const Row& row : kRows)
    for (unsigned p : {kXterm, kMousepad, kFeatherpad})
      if (row.programs & p) out.push_back({&row, p});
  return out;
}

class X11Matrix : public X11DesktopSuite<::testing::TestWithParam<Case>> {
 protected:
  void TearDown() override {
    if (h_) h_->Stop();
    program_.Stop();
    h_.reset();
    // The next row starts with Caps Lock off.
    std::string state;
    if (ready_ && RunProgram({"xset", "q"}, Env(), &state) == 0 &&
        state.find("Caps Lock:   on") != std::string::npos)
      (void)desktop_->Xdotool({"key", "Caps_Lock"});
  }

  std::vector<std::string> Env() { return desktop_->Env(); }

  bool SetLayout(const std::string& layout) {
    if (layout == layout_) return true;
    std::vector<std::string> argv = {"setxkbmap", "-layout", layout.substr(0, layout.find(' '))};
    if (layout.find(' ') != std::string::npos) {
      argv.push_back("-variant");
      argv.push_back(layout.substr(layout.find(' ') + 1));
    }
    if (RunProgram(argv, Env()) != 0) return false;
    layout_ = layout;
    return true;
  }

  // Starts the program on a fresh empty file and waits until its window has the focus.
  bool StartProgram(unsigned program) {
    std::filesystem::path f = file_;
    if (program == kXterm) return !desktop_->StartTerminal("matrix terminal", f, &program_).empty();
    if (!testing_support::WriteFile(f, "")) return false;
    std::vector<std::string> env = Env();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");  // one instance per desktop
    env.push_back("NO_AT_BRIDGE=1");
    program_ = program == kMousepad ? Process({"mousepad", "--disable-server", f.string()}, env)
                                    : Process({"featherpad", f.string()}, env);
    return program_.Valid() && !desktop_->FocusWindowOf(program_).empty();
  }

  bool Answered(size_t keys) { return h_->KeysAnswered(keys); }
  bool PlaybacksDone(ULONG n) { return h_->PlaybacksDone(n); }

  static std::string layout_;
  WordsDictionary words_;
  std::unique_ptr<Harness> h_;
  std::filesystem::path file_;
  Process program_;
};

std::string X11Matrix::layout_ = "us";

TEST_P(X11Matrix, FinalText) {
  const Row& row = *GetParam().row;
  const unsigned program = GetParam().program;
  // ORTHOVIGIL_MATRIX_PENDING=1 runs the pending rows too (to see whether they pass yet).
  const char* runPending = std::getenv("ORTHOVIGIL_MATRIX_PENDING");
  if (row.pending && !(runPending && *runPending == '1')) GTEST_SKIP() << row.pending;
  ASSERT_TRUE(ready_) << why_;
  // The layout is set before the checker starts: it reads the keyboard as it is then.
  ASSERT_TRUE(SetLayout(row.layout)) << row.layout;
  h_ = std::make_unique<Harness>();
  setenv("OV_DICT_PATH", VIG_DATA_DIR, 1);  // the bundled dictionary (the harness set its own)
  h_->checker.setup.dictionary = &words_;
  SetList(h_->settings.Abbreviations, {"brb"});
  SetList(h_->settings.ExpandsTo, {"be right back"});
  file_ = h_->dir.File("typed.txt");
  ASSERT_TRUE(StartProgram(program)) << ProgramName(program) << " did not come up with the focus";
  ASSERT_TRUE(h_->Start(false));
  ASSERT_EQ(BuildKeyboardTable(h_->checker), kKeyboardOk);
  ASSERT_EQ(InstallHooks(h_->checker), 1u);

  size_t presses = 0;
  ULONG playbacks = 0;
  for (const Step& step : row.keys) {
    presses += Presses(step);
    switch (step.kind) {
      case Step::kType:
        ASSERT_TRUE(desktop_->Xdotool({"type", "--delay", "5", step.what}));
        break;
      case Step::kKey:
        ASSERT_TRUE(desktop_->Xdotool({"key", step.what}));
        break;
      case Step::kHold:
        ASSERT_TRUE(desktop_->Xdotool({"keydown", step.what, "sleep", "0.1", "keyup", step.what}));
        break;
      case Step::kAwaitPlayback:
        ASSERT_TRUE(Answered(presses));
        ASSERT_TRUE(PlaybacksDone(++playbacks)) << h_->StatusText();
        break;
    }
  }
  ASSERT_TRUE(Answered(presses)) << "answered "
                                 << h_->Count(UM_KEYPROCESSED) + h_->Count(UM_MISSPELLED)
                                 << " of " << presses;
  if (*row.reported) {
    ASSERT_STREQ(h_->checker.word.ReportedWord, row.reported);
  }

  if (row.replacement) {
    const PlayResult result = PlayWord(h_->checker, row.replacement);
    if (row.refused) {
      EXPECT_NE(result, PlayResult::kPlayed);
      EXPECT_FALSE(h_->StatusText().empty()) << "the status line says why";
    } else {
      ASSERT_EQ(result, PlayResult::kPlayed) << h_->StatusText();
      ASSERT_TRUE(PlaybacksDone(++playbacks));
    }
  }
  EXPECT_EQ(h_->checker.playbacksDone.load(), playbacks) << "nothing else was played";

  // The program's text: the terminal sends its line at the end; the editors save.
  std::string expected = row.expected;
  if (program == kXterm) {
    ASSERT_TRUE(desktop_->Xdotool({"key", "Return"}));
    expected += "\n";
  } else {
    ASSERT_TRUE(desktop_->Xdotool({"key", "ctrl+s"}));
    if (program == kFeatherpad) expected += "\n";  // it ends the file with a line end
  }
  EXPECT_TRUE(PollUntil([&] { return ReadFile(file_) == expected; }, After(10000)))
      << "got \"" << ReadFile(file_) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Rows, X11Matrix, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row->name) + "_" +
                                  ProgramName(info.param.program);
                         });

}  // namespace
