// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the end path, offscreen: a second copy (or the browser holding the block) is
// refused with its box, /LOG in capitals redirects both outputs, a profile with
// fStartDisabled starts with the box cleared, and the orderly end releases the hooks, ends
// the checking thread, posts the event semaphore and frees the single-instance block.
#include <QCheckBox>
#include <QFileInfo>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/ui/msgbox.h"
#include "main/ui/startup.h"
#include "platform/instance.h"
#include "platform/semaphore.h"
#include "testing/tempdir.h"

using namespace orthovig;
using namespace orthovig::ui;
namespace fs = std::filesystem;

namespace {

struct Box {
  std::string title;
  std::string text;
};

// Keeps standard output and error and puts them back afterwards.
class SavedOutputs {
 public:
  SavedOutputs() : out_(dup(1)), err_(dup(2)) {}
  ~SavedOutputs() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }

 private:
  int out_;
  int err_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private:
  std::vector<Box> boxes_;
  int unloads_ = 0;
  ULONG lastReleaseAll_ = 99;
  int stops_ = 0;
  int hookLoads_ = 0;

  StartupConfig Config(const std::string& profile) {
    StartupConfig c;
    c.profileName = profile;
    c.services.startChecker = [] { return true; };
    c.services.loadHook = [this](HAB, HWND, HWND, ULONG) {
      ++hookLoads_;
      return ULONG(1);
    };
    c.services.unloadHook = [this](HAB, ULONG all, ULONG) {
      ++unloads_;
      lastReleaseAll_ = all;
    };
    c.services.writeProfile = [](Settings&, const SWP&) { return true; };
    c.stopChecker = [this] { ++stops_; };
    return c;
  }

 private slots:
  void initTestCase() {
    SetMessageBoxShower([this](QWidget*, const std::string& title, const std::string& text,
                               BoxIcon) { boxes_.push_back({title, text}); });
  }

  void cleanupTestCase() { SetMessageBoxShower({}); }

  void init() {
    boxes_.clear();
    unloads_ = 0;
    stops_ = 0;
    hookLoads_ = 0;
    lastReleaseAll_ = 99;
  }

  void secondCopyIsRefused() {
    testing_support::TempDir dir;
    // Another checker (or the dictionary browser) holds the block.
    void* held = nullptr;
    QCOMPARE(platform::DosAllocSharedMem(&held, kSharedBlockName, 4, platform::PAG_COMMIT), 0u);
    Checker checker;
    Startup startup(Config((dir.Path() / "orthovig.ini").string()), checker);
    const char* argv[] = {"orthovig"};
    QVERIFY(!startup.Begin(1, argv));
    QVERIFY(startup.Window() == nullptr);
    QCOMPARE(startup.End(), 1);
    QCOMPARE(int(boxes_.size()), 1);
    QCOMPARE(boxes_[0].title, std::string("Orthovigil Error"));
    // The holder is named: here this test program.
    const std::string self =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    QCOMPARE(boxes_[0].text, "Only one copy of Orthovigil allowed: " + self + " (process " +
                                 std::to_string(::getpid()) + ") is running. Close it first.");
    QCOMPARE(unloads_, 0);  // the running copy's hooks are not touched
    QCOMPARE(stops_, 0);
    QCOMPARE(platform::DosFreeMem(held), 0u);  // still the holder's block
  }

  void normalRunAndOrderlyEnd() {
    testing_support::TempDir dir;
    Checker checker;
    Startup startup(Config((dir.Path() / "orthovig.ini").string()), checker);
    const char* argv[] = {"orthovig"};
    QVERIFY(startup.Begin(1, argv));
    QVERIFY(startup.Window() != nullptr);
    QCOMPARE(checker.setup.hwndMain, startup.Window()->Hwnd());
    QCOMPARE(checker.setup.settings, &startup.GetSettings());
    QVERIFY(startup.Window()->CheckBox()->isChecked());
    // A second start meanwhile is refused.
    void* second = nullptr;
    QCOMPARE(platform::DosAllocSharedMem(&second, kSharedBlockName, 4, platform::PAG_COMMIT),
             platform::ERROR_ALREADY_EXISTS);
    platform::HEV sem = 0;
    QCOMPARE(platform::DosOpenEventSem(kEventSemName, &sem), 0u);
    // The user closes the window.
    QTimer::singleShot(0, startup.Window(), [&] { startup.Window()->close(); });
    QCOMPARE(startup.Run(), 0);
    QCOMPARE(startup.End(), 0);
    QCOMPARE(unloads_, 1);
    QCOMPARE(lastReleaseAll_, 1u);  // every hook and the library's backend
    QCOMPARE(stops_, 1);
    QVERIFY(boxes_.empty());
    ULONG posts = 0;
    QCOMPARE(platform::DosQueryEventSem(sem, &posts), 0u);
    QCOMPARE(posts, 1u);  // a waiter learns that the checker has ended
    QCOMPARE(platform::DosCloseEventSem(sem), 0u);
    void* again = nullptr;
    QCOMPARE(platform::DosAllocSharedMem(&again, kSharedBlockName, 4, platform::PAG_COMMIT), 0u);
    QCOMPARE(platform::DosFreeMem(again), 0u);
  }

  void logOptionInCapitalsRedirectsBothOutputs() {
    testing_support::TempDir dir;
    Checker checker;
    StartupConfig config = Config((dir.Path() / "orthovig.ini").string());
    config.logOut = (dir.Path() / "spelllog.out").string();
    config.logErr = (dir.Path() / "spelllog.err").string();
    {
      SavedOutputs saved;
      Startup startup(std::move(config), checker);
      const char* argv[] = {"orthovig", "/LOG"};
      QVERIFY(startup.Begin(2, argv));
      QVERIFY(startup.LogRedirected());
      std::printf("to the log\n");
      std::fprintf(stderr, "errors to the log\n");
      std::fflush(stdout);
      std::fflush(stderr);
      (void)startup.End();
    }
    // (the test framework's own warning lines go to standard output too)
    QVERIFY(ReadAll(dir.Path() / "spelllog.out").find("to the log\n") != std::string::npos);
    QVERIFY(ReadAll(dir.Path() / "spelllog.out").find("errors") == std::string::npos);
    QCOMPARE(ReadAll(dir.Path() / "spelllog.err"), std::string("errors to the log\n"));
  }

  void startDisabledFromTheProfile() {
    testing_support::TempDir dir;
    const std::string profile = (dir.Path() / "orthovig.ini").string();
    {
      Settings stored;
      SetDefaultSettings(stored.Record);
      stored.Record.fStartDisabled = 1;
      QCOMPARE(WriteProfileInfo(0, stored, SWP{}, profile.c_str()), SettingsError::Ok);
    }
    Checker checker;
    Startup startup(Config(profile), checker);
    const char* argv[] = {"orthovig"};
    QVERIFY(startup.Begin(1, argv));
    QCOMPARE(checker.CheckingPaused.load(), 1u);
    QVERIFY(!startup.Window()->CheckBox()->isChecked());
    platform::WinSendMsg(startup.Window()->Hwnd(), UM_CHECKERREADY, 0, 0);
    QCOMPARE(hookLoads_, 0);  // no hook until the user switches checking on
    QCOMPARE(startup.End(), 0);
  }

  void failureMessageEndsWithStatusOne() {
    testing_support::TempDir dir;
    Checker checker;
    Startup startup(Config((dir.Path() / "orthovig.ini").string()), checker);
    const char* argv[] = {"orthovig"};
    QVERIFY(startup.Begin(1, argv));
    QTimer::singleShot(0, startup.Window(), [&] {
      platform::WinPostMsg(startup.Window()->Hwnd(), UM_DICTFAILED, 0, 0);
    });
    QCOMPARE(startup.Run(), 1);
    QCOMPARE(startup.End(), 1);
    QCOMPARE(int(boxes_.size()), 1);
    QCOMPARE(boxes_[0].text, std::string("Unable to init dictionary"));
    QCOMPARE(stops_, 1);  // the same end path: the thread is awaited
  }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
