// SPDX-License-Identifier: GPL-3.0-or-later
// The communication object: a viewport window subclassed by IPFMain posts exactly one
// UM_HELPCLOSED to the main window named in the shared block when it is destroyed, and
// nothing when the checker is not running.
#include <gtest/gtest.h>

#include <cstring>

#include "help/vighelp.h"
#include "platform/instance.h"
#include "platform/messages.h"

namespace vighelp {
namespace {

using namespace platform;

int g_viewport_messages = 0;
int g_viewport_destroys = 0;

MRESULT ViewportProc(HWND, ULONG msg, MPARAM, MPARAM) {
  ++g_viewport_messages;
  if (msg == WM_DESTROY) ++g_viewport_destroys;
  return msg == WM_CREATE ? 0 : 7;
}

MRESULT MainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class VigHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, "TestViewport", &ViewportProc, 0, 0));
    ASSERT_TRUE(WinRegisterClass(hab_, "TestMain", &MainProc, 0, 0));
    static const IPFPlatform functions = {&DosGetNamedSharedMem, &DosFreeMem,
                                          &WinSubclassWindow, &WinPostMsg};
    SetIPFPlatform(&functions);
    g_viewport_messages = 0;
    g_viewport_destroys = 0;
  }
  void TearDown() override {
    SetIPFPlatform(nullptr);
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }
  HWND Viewport() {
    return WinCreateWindow(HWND_OBJECT, "TestViewport", nullptr, 0, 0, 0, 0, 0, 0, HWND_TOP,
                           0, nullptr, nullptr);
  }
  // Number of UM_HELPCLOSED messages waiting for main.
  int ClosedPosts(HWND main) {
    int n = 0;
    QMSG q{};
    while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) {
      if (q.msg == UM_HELPCLOSED && q.hwnd == main && q.mp1 == 0 && q.mp2 == 0) ++n;
    }
    return n;
  }
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(VigHelp, ClosingHelpPostsOnce) {
  const HWND main = WinCreateWindow(HWND_OBJECT, "TestMain", nullptr, 0, 0, 0, 0, 0, 0,
                                    HWND_TOP, 0, nullptr, nullptr);
  void* block = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&block, kMainWindowBlock, 4, PAG_COMMIT | PAG_WRITE), 0u);
  std::memcpy(block, &main, 4);

  const HWND viewport = Viewport();
  ACVP record{};
  record.cb = sizeof record;
  record.hWndParent = viewport;
  EXPECT_EQ(IPFMain(&record), 0u);
  EXPECT_EQ(IPFMain(&record), 0u);  // a second panel in the same viewport: no second subclass
  // Other messages pass to the window's own procedure with its answer.
  EXPECT_EQ(WinSendMsg(viewport, WM_USER + 5, 0, 0), 7u);
  EXPECT_EQ(ClosedPosts(main), 0);
  WinDestroyWindow(viewport);
  EXPECT_EQ(g_viewport_destroys, 1) << "WM_DESTROY still reaches the window's own procedure";
  EXPECT_EQ(ClosedPosts(main), 1);

  // Two viewports at once each keep their own previous procedure and post once each.
  const HWND a = Viewport();
  const HWND b = Viewport();
  record.hWndParent = a;
  IPFMain(&record);
  record.hWndParent = b;
  IPFMain(&record);
  EXPECT_EQ(WinSendMsg(a, WM_USER, 0, 0), 7u);
  WinDestroyWindow(b);
  WinDestroyWindow(a);
  EXPECT_EQ(ClosedPosts(main), 2);
  EXPECT_EQ(DosFreeMem(block), 0u);
  WinDestroyWindow(main);
}

TEST_F(VigHelp, NothingWithoutChecker) {
  const HWND viewport = Viewport();
  ACVP record{};
  record.hWndParent = viewport;
  EXPECT_EQ(IPFMain(&record), 0u);
  EXPECT_EQ(WinSendMsg(viewport, WM_USER, 0, 0), 7u) << "the window works as usual";
  WinDestroyWindow(viewport);
  EXPECT_EQ(g_viewport_destroys, 1);
  QMSG q{};
  EXPECT_FALSE(WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) << "nothing posted anywhere";
}

TEST_F(VigHelp, FunctionTable) {
  EXPECT_STREQ(intaddIPF.module_name, "vighelp");
  EXPECT_EQ(intaddIPF.count, 2u);
  EXPECT_STREQ(intaddIPF.entries[0].name, "IPFMain");
  EXPECT_EQ(intaddIPF.entries[0].address, reinterpret_cast<const void*>(&IPFMain));
  EXPECT_STREQ(intaddIPF.entries[1].name, "IPFSubProc");
  EXPECT_EQ(intaddIPF.entries[2].address, nullptr);
  EXPECT_EQ(intaddIPF.reserved, 1u);
}

}  // namespace
}  // namespace vighelp
