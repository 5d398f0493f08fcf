// SPDX-License-Identifier: GPL-3.0-or-later
// The accessibility password probe without an accessibility bus: it answers false at once
// and never waits (the desktop test with a real bus is test_x11_accessibility.cpp).
#include <gtest/gtest.h>

#include <cstdlib>

#include "main/check/accessibility.h"
#include "testing/tempdir.h"

namespace orthovig {
namespace {

class NoBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("AT_SPI_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);  // no bus socket in it
  }
  testing_support::TempDir dir_;
};

TEST_F(NoBusTest, NoSessionBusMeansNothingIsFollowed) {
  AccessibilityFocus focus;
  EXPECT_EQ(focus.CurrentState(), AccessibilityFocus::State::kUnavailable)
      << "without a session bus there is nothing to look for";
  EXPECT_FALSE(focus.IsPasswordFocused(0));
  EXPECT_FALSE(focus.IsPasswordFocused(1234));
  EXPECT_EQ(focus.FocusedProcess(), 0u);
}

TEST_F(NoBusTest, ProbeAnswersFalseForAnyWindow) {
  const auto probe = MakeAccessibilityPasswordProbe();
  ASSERT_TRUE(probe);
  for (HWND hwnd : {HWND{0}, HWND{0xD0000001u}, HWND{0x12345u}}) EXPECT_FALSE(probe(hwnd));
}

TEST_F(NoBusTest, UnreachableBusAnswersFalseAndStopsAtOnce) {
  // A session bus that is named but does not answer: the follower retries in the
  // background, the answer is false meanwhile, and the destructor does not wait for a retry.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.File("no-bus").string()).c_str(), 1);
  AccessibilityFocus focus;
  EXPECT_NE(focus.CurrentState(), AccessibilityFocus::State::kFollowing);
  EXPECT_FALSE(focus.IsPasswordFocused(0));
}

TEST_F(NoBusTest, AccessibilityBusGivenDirectlyButAbsent) {
  setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + dir_.File("no-a11y").string()).c_str(), 1);
  AccessibilityFocus focus;
  EXPECT_NE(focus.CurrentState(), AccessibilityFocus::State::kUnavailable)
      << "a named accessibility bus is looked for, even without a session bus";
  EXPECT_FALSE(focus.IsPasswordFocused(0));
}

}  // namespace
}  // namespace orthovig
