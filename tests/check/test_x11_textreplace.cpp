// SPDX-License-Identifier: GPL-3.0-or-later
// Replace in the field itself, in real editors: a private Xvfb with openbox, a private
// session bus with the accessibility bus, mousepad (GTK 3) and featherpad (Qt), typed into
// with xdotool. The checking thread runs on the x11 hooks; Replace is asked as the main
// window asks for it. After each Replace the test types "X" (it lands where the caret is)
// and saves with Ctrl+S: the file must hold exactly the expected text. Covered: the cases
// that keystrokes can only refuse (the caret moved by Home, End, arrows, a click; text on a
// later line; the word not the last of its line), a word that is gone, an abbreviation.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/check/accessibility.h"
#include "main/check/textreplace.h"
#include "testing/tempdir.h"
#include "testing/xdesktop.h"
#include "testing/a11ybus.h"
#include "tests/check/checkfixture.h"

namespace orthovig {
namespace {

using testing_support::After;
using testing_support::PollUntil;
using testing_support::Process;
using testing_support::XDesktop;

// The saved text, without the line end featherpad adds at the end of a file it saves.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct Case {
  const char* name;
  const char* typed;                 // typed into the empty field (xdotool type)
  const char* word;                  // then reported
  std::vector<std::string> keys;     // keys pressed after it ("click": a click in the field)
  const char* replacement;           // Replace with
  FieldOutcome outcome;
  const char* expected;              // the saved file, "X" typed after Replace included
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"caret at the line's start (Home)", "the cow\nthe wrold is big", "wrold", {"Home"},
       "world", FieldOutcome::kReplaced, "the cow\nXthe world is big"},
      {"caret back at the end (End)", "the wrold is big", "wrold",
       {"Left", "Left", "Left", "Left", "End"}, "world", FieldOutcome::kReplaced,
       "the world is bigX"},
      {"caret moved by arrows", "the wrold is big", "wrold", {"Left", "Left", "Left"},
       "world", FieldOutcome::kReplaced, "the world is Xbig"},
      {"caret moved by a click", "the cow\nthe wrold is big", "wrold", {"click"}, "world",
       FieldOutcome::kReplaced, "the cow\nthe world is bigX"},
      {"text typed on a later line", "My freind is big\nhello cow", "freind", {}, "friend",
       FieldOutcome::kReplaced, "My friend is big\nhello cowX"},
      {"a longer word, not the last in the line", "the wrold is big", "wrold", {},
       "wonderful", FieldOutcome::kReplaced, "the wonderful is bigX"},
      {"a capital kept", "Wrold is big", "Wrold", {"Home"}, "world", FieldOutcome::kReplaced,
       "XWorld is big"},
      {"after characters beyond Latin-1 and the 16-bit range (offsets differ)",
       "\u00e4\u20ac\U0001F600 the wrold is big", "wrold", {"Home", "Right"}, "world",
       FieldOutcome::kReplaced, "\u00e4X\u20ac\U0001F600 the world is big"},
      {"the word is gone", "the wrold is big", "wrold",
       {"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
        "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "c",
        "o", "w"},
       "world", FieldOutcome::kGone, "the cowX"},
  };
  return cases;
}

class FieldDesktopTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!testing_support::AccessibilityBus::Installed(&why_)) GTEST_SKIP() << why_;
    const std::string program = GetParam();
    if (testing_support::RunProgram({"sh", "-c", "command -v " + program}, {}) != 0)
      GTEST_SKIP() << program << " is not installed (scripts/setup --test installs it)";
    ASSERT_TRUE(desktop_.Start(&why_)) << why_;
    ASSERT_TRUE(bus_.Start(desktop_, dir_.File("session-bus").string()))
        << "the session bus daemon did not start";
    setenv("DISPLAY", desktop_.Display().c_str(), 1);
    setenv("ORTHOVIGIL_HOOK", "x11", 1);
    focus_ = std::make_shared<AccessibilityFocus>();
    replacer_ = std::make_shared<TextReplacer>(focus_);
    ASSERT_TRUE(PollUntil(
        [&] { return focus_->CurrentState() == AccessibilityFocus::State::kFollowing; },
        After(20000)));
    // What the Misc page's setting does at start: Qt programs started after it publish
    // their fields.
    ASSERT_TRUE(replacer_->SwitchAccessibility(true));
  }

  // Starts the editor on file and waits until its field has the focus on the bus.
  void StartEditor(const std::filesystem::path& file) {
    std::vector<std::string> env = bus_.Env();
    env.push_back("XDG_CONFIG_HOME=" + dir_.File("config").string());
    env.push_back("XDG_DATA_HOME=" + dir_.File("data").string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    editor_ = Process({GetParam(), file.string()}, env);
    ASSERT_TRUE(editor_.Valid());
    pid_ = static_cast<ULONG>(editor_.Pid());
    ASSERT_TRUE(PollUntil([&] { return focus_->FocusedProcess() == pid_; }, After(20000)))
        << GetParam() << "'s field never had the focus on the accessibility bus";
  }

  std::string why_;
  testing_support::TempDir dir_;
  XDesktop desktop_;
  testing_support::AccessibilityBus bus_;
  std::shared_ptr<AccessibilityFocus> focus_;
  std::shared_ptr<TextReplacer> replacer_;
  Process editor_;
  ULONG pid_ = 0;
};

TEST_P(FieldDesktopTest, ReplaceFindsTheWordWhereverTheCaretIs) {
  const std::filesystem::path file = dir_.File("notes.txt");
  ASSERT_NO_FATAL_FAILURE(StartEditor(file));
  check_test::Harness h;
  std::atomic<int> answers{0};
  std::atomic<FieldOutcome> last{FieldOutcome::kUnavailable};
  const auto field = MakeFieldReplacer(replacer_, &h.checker);
  h.checker.setup.replaceInField = [&](HWND target, const char* word, const char* newWord,
                                       LONG trail, std::string* why) {
    const FieldOutcome outcome = field(target, word, newWord, trail, why);
    last.store(outcome);
    answers.fetch_add(1);
    return outcome;
  };
  h.checker.setup.passwordProbe = MakeAccessibilityPasswordProbe(focus_);
  ASSERT_TRUE(h.Start());

  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const size_t reports = h.Count(UM_MISSPELLED);
    // Line by line: xdotool types a line end as a key that not every toolkit takes.
    std::stringstream lines(c.typed);
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
      if (!first) {
        ASSERT_TRUE(desktop_.Xdotool({"key", "Return"}));
      }
      // A character no key has is typed through a key code xdotool lends it; two in one
      // call reuse that code before a Qt program has read its first meaning, and the
      // characters are lost. One call for each.
      std::string plain;
      for (size_t i = 0; i <= line.size();) {
        const auto b = i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
        if (b != 0 && b < 0x80) {
          plain.push_back(line[i++]);
          continue;
        }
        if (!plain.empty()) {
          ASSERT_TRUE(desktop_.Xdotool({"type", "--delay", "20", plain}));
        }
        plain.clear();
        if (b == 0) break;
        const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        ASSERT_TRUE(desktop_.Xdotool({"type", "--delay", "60", line.substr(i, n)}));
        i += n;
      }
    }
    ASSERT_TRUE(h.PumpUntil([&] {
      return h.Count(UM_MISSPELLED) > reports && h.checker.word.ReportedWord == std::string(c.word);
    })) << "\"" << c.word << "\" was not reported";
    for (const std::string& key : c.keys) {
      if (key == "click") {
        // The middle of the window lies below the two short lines: the caret goes to the
        // end of the last one.
        ASSERT_TRUE(desktop_.Xdotool({"getactivewindow", "mousemove", "--window", "%1", "300",
                                      "250", "click", "1"}));
      } else {
        ASSERT_TRUE(desktop_.Xdotool({"key", "--delay", "20", key}));
      }
    }
    const int before = answers.load();
    ASSERT_TRUE(RequestReplace(h.checker, c.replacement));
    ASSERT_TRUE(h.PumpUntil([&] { return answers.load() > before; }));
    EXPECT_EQ(last.load(), c.outcome);
    if (c.outcome == FieldOutcome::kGone) {
      EXPECT_EQ(h.StatusText(), kWordGoneText);
    }
    ASSERT_TRUE(desktop_.Xdotool({"type", "--delay", "20", "X"}));
    ASSERT_TRUE(desktop_.Xdotool({"key", "--delay", "20", "ctrl+s"}));
    EXPECT_TRUE(PollUntil([&] { return ReadFile(file) == c.expected; }, After(10000)))
        << "saved: \"" << ReadFile(file) << "\"";
    // An empty field for the next case.
    ASSERT_TRUE(desktop_.Xdotool({"key", "--delay", "20", "ctrl+a", "BackSpace"}));
  }
  h.Stop();
}

TEST_P(FieldDesktopTest, AnAbbreviationIsExpandedInTheField) {
  const std::filesystem::path file = dir_.File("abbreviation.txt");
  ASSERT_NO_FATAL_FAILURE(StartEditor(file));
  check_test::Harness h;
  check_test::SetList(h.settings.Abbreviations, {"btw"});
  check_test::SetList(h.settings.ExpandsTo, {"by the way"});
  h.settings.AbbreviationsOn = 1;
  h.checker.setup.replaceInField = MakeFieldReplacer(replacer_, &h.checker);
  ASSERT_TRUE(h.Start());
  // Typed on as people type: the separator and the next word go on while the field is
  // edited.
  ASSERT_TRUE(desktop_.Xdotool({"type", "--delay", "40", "I said btw soon"}));
  ASSERT_TRUE(desktop_.Xdotool({"key", "--delay", "20", "ctrl+s"}));
  EXPECT_TRUE(PollUntil([&] { return ReadFile(file) == "I said by the way soon"; },
                        After(10000)))
      << "saved: \"" << ReadFile(file) << "\"";
  EXPECT_EQ(h.checker.playbacksDone.load(), 0u) << "no keystroke was played";
  h.Stop();
}

// The session's switch, as the Misc page's setting sets it (SetUp has switched it on).
TEST_P(FieldDesktopTest, TheSettingSwitchesTheSessionsAccessibility) {
  const auto enabled = [&] {
    std::string out;
    EXPECT_EQ(testing_support::RunProgram(
                  {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                   "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
                   "string:org.a11y.Status", "string:IsEnabled"},
                  bus_.Env(), &out),
              0);
    return out.find("boolean true") != std::string::npos;
  };
  EXPECT_TRUE(enabled());
  ASSERT_TRUE(replacer_->SwitchAccessibility(false));
  EXPECT_FALSE(enabled()) << "switched back off by the one that switched it on";
  ASSERT_TRUE(replacer_->SwitchAccessibility(true));
  TextReplacer other(focus_);
  ASSERT_TRUE(other.SwitchAccessibility(false));
  EXPECT_TRUE(enabled()) << "left on: someone else switched it on";
}

INSTANTIATE_TEST_SUITE_P(Editors, FieldDesktopTest,
                         ::testing::Values("mousepad", "featherpad"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace orthovig
