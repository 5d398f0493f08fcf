// SPDX-License-Identifier: GPL-3.0-or-later
// The accessibility password probe on a real desktop: a private Xvfb with openbox, a
// private session bus that starts the accessibility bus and its registry, and a Qt window
// with a plain and a password entry field. Tab moves the focus between them (xdotool); the
// probe must follow, and the checking thread on the x11 hooks must report a misspelling
// typed in the plain field and none typed in the password field. Waits by polling with
// deadlines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "main/check/accessibility.h"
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

class AccessibilityDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::AccessibilityBus::Installed(&why_)) GTEST_SKIP() << why_;
    ASSERT_TRUE(desktop_.Start(&why_)) << why_;
    if (!bus_.Start(desktop_, dir_.File("session-bus").string()))
      GTEST_SKIP() << "the session bus daemon could not be started on this machine";
  }

  // The Qt window, on this desktop and bus, with its accessibility switched on.
  Process StartWindow() {
    std::vector<std::string> env = bus_.Env();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "QT_ACCESSIBILITY=1",
                           "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    return Process({PASSWORD_WINDOW}, env);
  }

  std::string why_;
  testing_support::TempDir dir_;
  XDesktop desktop_;
  testing_support::AccessibilityBus bus_;  // ended before the desktop
};

TEST_F(AccessibilityDesktopTest, FollowsTheFocusIntoAndOutOfAPasswordField) {
  auto focus = std::make_unique<AccessibilityFocus>();
  ASSERT_TRUE(PollUntil(
      [&] { return focus->CurrentState() == AccessibilityFocus::State::kFollowing; },
      After(20000)))
      << "the accessibility bus was not found through the session bus";
  const auto probe = MakeAccessibilityPasswordProbe();

  Process window = StartWindow();
  ASSERT_TRUE(window.Valid());
  const ULONG pid = static_cast<ULONG>(window.Pid());
  ASSERT_TRUE(PollUntil([&] { return focus->FocusedProcess() == pid; }, After(20000)))
      << "the window's first focus never arrived over the accessibility bus";
  EXPECT_FALSE(focus->IsPasswordFocused(pid)) << "the plain field has the focus first";

  // Tab: into the password field.
  ULONG changes = focus->FocusChanges();
  ASSERT_TRUE(desktop_.Xdotool({"key", "Tab"}));
  ASSERT_TRUE(PollUntil([&] { return focus->IsPasswordFocused(pid); }, After(10000)))
      << "the password field's focus was not seen";
  EXPECT_GT(focus->FocusChanges(), changes);
  EXPECT_TRUE(focus->IsPasswordFocused(0)) << "a window whose process is not known";
  EXPECT_FALSE(focus->IsPasswordFocused(pid + 1))
      << "the password field belongs to another process than this window";
  // The checker's probe, with its own follower: a window the registry does not know.
  EXPECT_TRUE(PollUntil([&] { return probe(0); }, After(10000)));

  // Tab: back to the plain field.
  changes = focus->FocusChanges();
  ASSERT_TRUE(desktop_.Xdotool({"key", "Tab"}));
  ASSERT_TRUE(PollUntil(
      [&] { return focus->FocusChanges() > changes && focus->FocusedProcess() == pid; },
      After(10000)));
  EXPECT_TRUE(PollUntil([&] { return !focus->IsPasswordFocused(pid); }, After(10000)));
  EXPECT_TRUE(PollUntil([&] { return !probe(0); }, After(10000)));

  // Into the password field again, then the program ends: its focus ends with it.
  ASSERT_TRUE(desktop_.Xdotool({"key", "Tab"}));
  ASSERT_TRUE(PollUntil([&] { return focus->IsPasswordFocused(pid); }, After(10000)));
  window.Stop();
  EXPECT_TRUE(PollUntil([&] { return !focus->IsPasswordFocused(0); }, After(10000)))
      << "the focus of a program that left the bus was kept";
}

TEST_F(AccessibilityDesktopTest, WordsTypedInAPasswordFieldAreNotChecked) {
  setenv("DISPLAY", desktop_.Display().c_str(), 1);
  setenv("ORTHOVIGIL_HOOK", "x11", 1);
  check_test::Harness h;
  AccessibilityFocus focus;  // a second follower, to know when the focus has moved
  h.checker.setup.passwordProbe = MakeAccessibilityPasswordProbe();
  ASSERT_TRUE(PollUntil(
      [&] { return focus.CurrentState() == AccessibilityFocus::State::kFollowing; },
      After(20000)));
  Process window = StartWindow();
  ASSERT_TRUE(window.Valid());
  const ULONG pid = static_cast<ULONG>(window.Pid());
  ASSERT_TRUE(PollUntil([&] { return focus.FocusedProcess() == pid; }, After(20000)));
  ASSERT_TRUE(h.Start());
  const auto answers = [&] { return h.Count(UM_KEYPROCESSED) + h.Count(UM_MISSPELLED); };
  // The order of the answers is the order of the keys: once all keys are answered, every
  // word end has been judged.
  size_t keys = 0;
  const auto type = [&](const std::string& text) {
    keys += text.size();
    return desktop_.Xdotool({"type", "--delay", "0", text});
  };
  const auto tab = [&](bool intoPassword) {
    ++keys;
    return desktop_.Xdotool({"key", "Tab"}) &&
           PollUntil([&] { return focus.IsPasswordFocused(pid) == intoPassword; },
                     After(10000));
  };

  ASSERT_TRUE(type("wrold "));
  ASSERT_TRUE(h.PumpUntil([&] { return h.Count(UM_MISSPELLED) == 1; }));
  ASSERT_TRUE(tab(true));
  ASSERT_TRUE(type("secrte "));
  ASSERT_TRUE(tab(false));
  ASSERT_TRUE(type("plian "));
  ASSERT_TRUE(h.PumpUntil([&] { return answers() >= keys; }))
      << answers() << " of " << keys << " keys answered";
  EXPECT_EQ(h.Count(UM_MISSPELLED), 2u) << "the word typed in the password field was checked";
  EXPECT_STREQ(h.checker.word.ReportedWord, "plian");
  h.Stop();
}

}  // namespace
}  // namespace orthovig
