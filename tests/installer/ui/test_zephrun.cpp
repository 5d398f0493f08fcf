// SPDX-License-Identifier: GPL-3.0-or-later
// zephrun's flows offscreen, against temporary folders: installing this product's script
// from a copy of the built disk folder (placeholders for the deliverables not built yet),
// "keep existing", an archive with "../evil", cancelling during copying, installing without
// copying, removal with files of others, and the exit module.
#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../install_fixture.h"
#include "dictionary/treefile.h"
#include "installer/core/platform_profile.h"
#include "installer/core/product_script.h"
#include "installer/ui/app.h"
#include "installer/ui/controls.h"
#include "modal_script.h"
#include "platform/qt/queuepump.h"
#include "testing/tempdir.h"

using namespace installer;
using namespace installer::ui;
using installer::ui::testing::ModalScript;
using testing_support::ReadFile;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// Upper bound in milliseconds for each QTRY wait; a wait ends as soon as its condition holds.
constexpr int kTimeoutMs = 30000;

// A script with an exit module and one file, for the exit module's calls.
const char* const kExitScript = R"(
1   list    50
2   pairs
3   pairs
4   list
5   string  "Exiter"
6   string  "Exiter Installation"
7   string  "INFO"
10  numbers 20
11  string  "exit.so"
50  disk    1 51 52
51  string  "Exit disk"
52  string  "LABEL"
100 string  "$EXITER$"
20  entry   directory 100 0 0 100 21
21  list    22
22  entry   file 30 1 0 100 0
30  string  "a.txt"
)";

// Clicks at the indicator, as in the dialogs test: x = 6 near the left edge, y at half the height.
void ClickBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

}  // namespace

// QTest calls initTestCase once, then init, one slot and cleanup for each slot, then
// cleanupTestCase. So every slot gets a fresh temporary folder, a fresh copy of the disk, an empty
// Orthovigil section in the profile and a new app.
class ZephrunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The platform handles and the pump are made once for the whole run. Quitting the application
    // is turned off on the pump, so the Exit test's quit only shows up as quitReceived and the
    // later slots still run.
    hab_ = platform::WinInitialize(0);
    hmq_ = platform::WinCreateMsgQueue(hab_, 0);
    QVERIFY(hmq_ != 0);
    pump_ = std::make_unique<platform::QueuePump>(hab_, hmq_);
    pump_->SetQuitsApplication(false);
    // Every slot and MakeDisk read the entries of this script.
    QVERIFY(InstallScript::Load(ProductScriptRecords(), script_) == ScriptError::kOk);
  }

  // Teardown runs in the reverse order of initTestCase: the pump goes before the queue it serves,
  // and the queue goes before WinTerminate.
  void cleanupTestCase() {
    pump_.reset();
    platform::WinDestroyMsgQueue(hmq_);
    platform::WinTerminate(hab_);
  }

  void init() {
    dir_ = std::make_unique<testing_support::TempDir>();
    disk_ = dir_->Path() / "disk1";
    // The install path contains a space ("My Apps"), so paths with spaces are exercised in the
    // launchers and in the profile.
    install_ = dir_->Path() / "My Apps" / "ORTHOVIG";
    MakeDisk();
    // An empty section means "not installed", and the Remove item checked below is disabled on
    // that basis.
    QVERIFY(profile_.DeleteSection("Orthovigil"));
    app_ = MakeApp(script_, disk_);
    QVERIFY(app_->Create());
    app_->Frame()->show();
    QVERIFY(app_->MenuItem(IDM_INSTALL)->isEnabled());
    QVERIFY(!app_->MenuItem(IDM_REMOVE)->isEnabled());
  }

  void cleanup() {
    // The app goes first, then the temporary folder that all its settings point into.
    app_.reset();
    dir_.reset();
  }

  void MainWindowShowsTheUserInformationAndTheMenu() {
    QCOMPARE(app_->Frame()->windowTitle(), QString("Orthovigil v1.2.2 Installation"));
    QVERIFY(app_->Client()->toPlainText().startsWith("Orthovigil v1.2.2 - a system-wide"));
    QVERIFY(app_->Client()->isReadOnly());
    QCOMPARE(app_->MenuItem(IDM_INSTALL)->text(), QString("&Install ...\tCtrl+I"));
    QCOMPARE(app_->MenuItem(IDM_REMOVE)->shortcut(), QKeySequence("Ctrl+R"));
    QCOMPARE(app_->MenuItem(IDM_EXIT)->shortcut(), QKeySequence("Ctrl+E"));
    // The spy is attached before Exit is triggered; QTRY then waits for the quit to arrive through
    // the pump.
    QSignalSpy quit(pump_.get(), &platform::QueuePump::quitReceived);
    app_->MenuItem(IDM_EXIT)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kTimeoutMs);
  }

  void InstallsEveryFileTheDictionaryAndTheLaunchers() {
    ModalScript dialogs;
    Install(dialogs);
    QVERIFY(dialogs.Unexpected().empty());
    QCOMPARE(dialogs.Messages(),
             std::vector<std::string>{"Information: Press OK to finish installation"});
    // Each entry of disk 1 must be present with the same bytes as on the disk. Archive entries are
    // the exception: they must be absent once they have been unpacked.
    for (const ScriptEntry* entry : script_.Disks()[0].entries) {
      const std::string name = *entry->name;
      if (entry->type == ENTRY_ARCHIVE) {
        QVERIFY2(!fs::exists(install_ / name), "the archive is deleted after unpacking");
        continue;
      }
      QVERIFY2(fs::exists(install_ / name), name.c_str());
      QCOMPARE(ReadFile(install_ / name), ReadFile(disk_ / name));
    }
    // A placeholder dictionary is compared by content. A built dictionary is checked by
    // CheckTreeFile instead, and its first finding, if any, becomes the failure message.
    if (placeholderDictionary_) {
      QCOMPARE(ReadFile(install_ / "orthovig.dct"), std::string("placeholder dictionary"));
    } else {
      const auto findings = dictionary::CheckTreeFile((install_ / "orthovig.dct").string());
      QVERIFY2(findings.empty(), findings.empty() ? "" : findings.front().c_str());
    }
    // The slider is expected to stop at (n−1)·100/n with integer division: 10 entries give 90, and
    // 7 entries give 600/7 = 85.
    QCOMPARE(app_->Progress()->SliderPosition(),
             int((script_.Disks()[0].entries.size() - 1) * 100 /
                 script_.Disks()[0].entries.size()));
    QVERIFY(!app_->Progress()->isVisible());

    const DesktopFolders& folders = app_->Settings().desktop;
    // Each launcher is written twice: to the applications folder and to an "Orthovigil" folder on
    // the desktop.
    for (const char* id : {"ORTHOVIGIL_EXE", "VIGDICT_EXE", "ORTHOVIGIL_INF"}) {
      const std::string file = std::string(id) + ".desktop";
      QVERIFY2(fs::exists(folders.applications / file), id);
      QVERIFY2(fs::exists(folders.desktop / "Orthovigil" / file), id);
    }
    const std::string launcher = ReadFile(folders.applications / "ORTHOVIGIL_EXE.desktop");
    // The Exec line quotes the program path, because the install path contains a space.
    QVERIFY(launcher.find("Exec=\"" + install_.string() + "/orthovig\"") != std::string::npos);
    QCOMPARE(profile_.QueryInstallationDirectory("Orthovigil"), install_.string());
    QVERIFY(app_->MenuItem(IDM_REMOVE)->isEnabled());
  }

  void KeepExistingLeavesAFileUnchanged() {
    ModalScript first;
    Install(first);
    QVERIFY(WriteFile(install_ / "README", "my own edits"));
    // README gets the user's text and an old time, so keep-existing must leave it even though it
    // differs from the disk copy.
    QVERIFY(fixture::SetTime(install_ / "README", 1000000000));
    // A missing file shows that keep-existing still copies what is absent.
    fs::remove(install_ / "wrong.wav");

    ModalScript second;
    // Steps are given here, so Install() adds none of its defaults.
    second.Then(DLG_DIRECTORY, [](QDialog* d) {
      Control<QRadioButton>(d, IDC_KEEPFILES)->setChecked(true);
      Control<QPushButton>(d, DID_OK)->click();
    });
    second.Press(DLG_INFORMATION, DID_OK);
    Install(second);
    QVERIFY(second.Unexpected().empty());
    QCOMPARE(ReadFile(install_ / "README"), std::string("my own edits"));
    QVERIFY2(fs::exists(install_ / "wrong.wav"), "a missing file is copied");
    QVERIFY(fs::exists(install_ / "orthovig.dct"));
    QCOMPARE(second.Messages(),
             std::vector<std::string>{"Information: Press OK to finish installation"});
  }

  // The archive is rebuilt with "zz/evil", and that stored name is then rewritten to "../evil".
  // The rest of the disk is unchanged, so entries after DCT.ZIP are still there to be skipped.
  void ArchiveWithParentPathIsRefused() {
    const fs::path work = dir_->Path() / "work";
    fs::create_directories(work / "zz");
    QVERIFY(WriteFile(work / "orthovig.dct", "dictionary"));
    QVERIFY(WriteFile(work / "zz" / "evil", "escaped"));
    fs::remove(disk_ / "DCT.ZIP");
    QVERIFY(fixture::Zip(disk_ / "DCT.ZIP", work, {"orthovig.dct", "zz/evil"}));
    QVERIFY(fixture::PatchName(disk_ / "DCT.ZIP", "zz/evil", "../evil"));

    ModalScript dialogs;
    // The run must stop at the Error box. A finishing Information box would show up in
    // Unexpected().
    dialogs.Press(DLG_DIRECTORY, DID_OK).Press(DLG_ERROR, DID_OK);
    app_->MenuItem(IDM_INSTALL)->trigger();
    WaitIdle(dialogs);
    QVERIFY(dialogs.Unexpected().empty());
    // The message names the archive inside the install directory, so the archive was copied there
    // before unpacking was refused.
    QCOMPARE(dialogs.Messages(),
             std::vector<std::string>{"Error: Can not start decompression with " +
                                      (install_ / "DCT.ZIP").string()});
    // None of the archive's members is written: nothing lands beside the install directory and
    // nothing inside it. The later entry is never copied, the profile is not written, and the menu
    // and progress window are back as before.
    QVERIFY(!fs::exists(install_.parent_path() / "evil"));
    QVERIFY(!fs::exists(install_ / "orthovig.dct"));
    QVERIFY2(!fs::exists(install_ / "libvighelp.so"), "nothing after the failed archive");
    QVERIFY(profile_.QueryInstallationDirectory("Orthovigil").empty());
    QVERIFY(!app_->MenuItem(IDM_REMOVE)->isEnabled());
    QVERIFY(!app_->Progress()->isVisible());
  }

  // A flag captured by reference records whether the Cancel click itself re-enables Install. The
  // wait below needs both that flag and every step having run.
  void CancelDuringCopyingStopsAfterTheFileInWork() {
    bool install_enabled_at_once = false;
    ModalScript dialogs;
    // Started elsewhere, zephrun asks for the disk; the copy starts right after the box.
    StartElsewhere();
    dialogs.Press(DLG_DIRECTORY, DID_OK).Then(DLG_DISK, [&](QDialog* d) {
      Control<QLineEdit>(d, IDC_SOURCE)->setText(QString::fromStdString(disk_.string()));
      Control<QPushButton>(d, DID_OK)->click();
      // As soon as the first entry is requested, the user cancels.
      QTimer::singleShot(0, [&] {
        QVERIFY(app_->Progress()->isVisible());
        Control<QPushButton>(app_->Progress(), DID_CANCEL)->click();
        install_enabled_at_once = app_->MenuItem(IDM_INSTALL)->isEnabled();
      });
    });
    app_->MenuItem(IDM_INSTALL)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.Done() && install_enabled_at_once, kTimeoutMs);
    // Flush must succeed both before and after the pause.
    QVERIFY(app_->Progress()->Worker().Flush());
    QTest::qWait(50);  // a stray UM_FILEDONE would request more; none may follow
    QVERIFY(app_->Progress()->Worker().Flush());

    // Counts entries present in the install directory by name. README, the file in work, must be
    // there, and the copy must stop short of all entries.
    int copied = 0;
    for (const ScriptEntry* entry : script_.Disks()[0].entries) {
      copied += fs::exists(install_ / *entry->name) ? 1 : 0;
    }
    QVERIFY2(fs::exists(install_ / "README"), "the file in work is completed");
    QVERIFY(copied >= 1);
    QVERIFY(copied < int(script_.Disks()[0].entries.size()));
    QVERIFY2(dialogs.Messages().empty(), "no finishing step");
    QVERIFY(dialogs.Unexpected().empty());
    // A cancelled run writes nothing to the profile.
    QVERIFY(profile_.QueryInstallationDirectory("Orthovigil").empty());
    QVERIFY(!app_->Progress()->isVisible());
  }

  // Install may start again at once: answers of the cancelled run do not move the new one.
  void InstallAgainRightAfterCancelCompletes() {
    ModalScript dialogs;
    // The new app starts outside the disk folder, so each run asks for the disk. The second run
    // therefore answers the disk box again too.
    StartElsewhere();
    dialogs.Press(DLG_DIRECTORY, DID_OK).Then(DLG_DISK, [&](QDialog* d) {
      Control<QLineEdit>(d, IDC_SOURCE)->setText(QString::fromStdString(disk_.string()));
      Control<QPushButton>(d, DID_OK)->click();
      QTimer::singleShot(0, [&] { Control<QPushButton>(app_->Progress(), DID_CANCEL)->click(); });
    });
    app_->MenuItem(IDM_INSTALL)->trigger();
    // The first run is over once its steps have run and the progress window is hidden; the second
    // run starts only then.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.Done() && !app_->Progress()->isVisible(), kTimeoutMs);

    ModalScript again;
    again.Press(DLG_DIRECTORY, DID_OK).Then(DLG_DISK, [&](QDialog* d) {
      Control<QLineEdit>(d, IDC_SOURCE)->setText(QString::fromStdString(disk_.string()));
      Control<QPushButton>(d, DID_OK)->click();
    });
    again.Press(DLG_INFORMATION, DID_OK);
    Install(again);
    QVERIFY(again.Unexpected().empty());
    QCOMPARE(again.Messages(),
             std::vector<std::string>{"Information: Press OK to finish installation"});
    // Only file entries are checked, because archives are deleted after unpacking.
    for (const ScriptEntry* entry : script_.Disks()[0].entries) {
      if (entry->type == ENTRY_FILE) {
        QVERIFY2(fs::exists(install_ / *entry->name), entry->name->c_str());
      }
    }
    QVERIFY(fs::exists(install_ / "orthovig.dct"));
    QCOMPARE(profile_.QueryInstallationDirectory("Orthovigil"), install_.string());
  }

  void WithoutCopyingGoesStraightToTheFinishingStep() {
    ModalScript dialogs;
    dialogs.Then(DLG_DIRECTORY, [](QDialog* d) {
      // The box starts checked, so this click unchecks "Copy product files".
      ClickBox(Control<QCheckBox>(d, IDC_COPYFILES));
      Control<QPushButton>(d, DID_OK)->click();
    });
    dialogs.Press(DLG_INFORMATION, DID_OK);
    Install(dialogs);
    QVERIFY(dialogs.Unexpected().empty());
    // Without copying, install_ is never created, yet the profile records it and the launchers are
    // still written.
    QVERIFY2(!fs::exists(install_), "no directory is made");
    QCOMPARE(profile_.QueryInstallationDirectory("Orthovigil"), install_.string());
    QVERIFY(fs::exists(app_->Settings().desktop.applications / "ORTHOVIGIL_EXE.desktop"));
  }

  void RemovalKeepsFilesOfOthersAndDeletesTheRest() {
    ModalScript none;
    none.Press(DLG_ERROR, DID_OK);
    // No section exists, so removal must stop with the Error box before asking anything.
    app_->MenuItem(IDM_REMOVE)->setEnabled(true);  // as a stale menu would offer it
    app_->MenuItem(IDM_REMOVE)->trigger();
    WaitIdle(none);
    QCOMPARE(none.Messages(), std::vector<std::string>{"Error: The product is not yet installed"});

    ModalScript install;
    Install(install);
    QVERIFY(WriteFile(install_ / "my notes.txt", "mine"));
    // The foreign file is written to show it survives; vulgar.wav is removed to show removal goes
    // on past a listed file that is gone.
    fs::remove(install_ / "vulgar.wav");  // a listed file that is gone is passed over

    ModalScript dialogs;
    dialogs.Press(DLG_REMOVE, DID_OK).Press(DLG_INFORMATION, DID_OK);
    app_->MenuItem(IDM_REMOVE)->trigger();
    WaitIdle(dialogs);
    QVERIFY(dialogs.Unexpected().empty());
    QCOMPARE(dialogs.Messages(),
             std::vector<std::string>{"Information: Orthovigil is now removed."});
    QCOMPARE(ReadFile(install_ / "my notes.txt"), std::string("mine"));
    // The directory itself remains, holding only the foreign file.
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(install_)) {
      left.push_back(item.path().filename().string());
    }
    QCOMPARE(left, std::vector<std::string>{"my notes.txt"});
    const DesktopFolders& folders = app_->Settings().desktop;
    // The desktop folder, the launcher and the merged menu file are all removed, and the profile
    // section is cleared.
    QVERIFY(!fs::exists(folders.desktop / "ORTHOVIGIL_FOLDER"));
    QVERIFY(!fs::exists(folders.applications / "ORTHOVIGIL_EXE.desktop"));
    QVERIFY(!fs::exists(folders.menus / "ORTHOVIGIL_FOLDER.menu"));
    QVERIFY(profile_.QueryInstallationDirectory("Orthovigil").empty());
    QVERIFY(!app_->MenuItem(IDM_REMOVE)->isEnabled());
  }

  void ExitModuleIsCalledAfterInstallingAndMayRefuseTheRemoval() {
    // The exit script has one disk holding one file, "a.txt", plus the exit module "exit.so"
    // copied from the sample build.
    InstallScript script = fixture::LoadText(kExitScript);
    QVERIFY(script.Root() != nullptr);
    const fs::path disk = dir_->Path() / "exitdisk";
    fs::create_directories(disk);
    QVERIFY(WriteFile(disk / "LABEL", ""));
    QVERIFY(WriteFile(disk / "a.txt", "a"));
    fs::copy_file(ZEPHRUN_SAMPLE_EXIT_MODULE, disk / "exit.so");
    ::setenv("ZEPHENTRY_LOG_DIR", dir_->Path().c_str(), 1);
    QVERIFY(profile_.DeleteSection("Exiter"));
    // The old app is released before the one with the exit script is made.
    app_.reset();
    app_ = MakeApp(script, disk);
    QVERIFY(app_->Create());
    install_ = dir_->Path() / "My Apps" / "ORTHOVIG";  // the -d preset of MakeApp

    ModalScript dialogs;
    dialogs.Press(DLG_DIRECTORY, DID_OK).Press(DLG_INFORMATION, DID_OK);
    app_->MenuItem(IDM_INSTALL)->trigger();
    WaitIdle(dialogs);
    QVERIFY(dialogs.Unexpected().empty());
    const std::string log = (dir_->Path() / "zephentry.log").string();
    QCOMPARE(ReadFile(log), "1 " + install_.string() + " 8\n");  // "all files"

    // With "veto" present, the module refuses the removal. Only a second log line is added, no
    // message box appears, and the files, the profile and the Remove item all stay.
    QVERIFY(WriteFile(dir_->Path() / "veto", ""));
    ModalScript removal;
    removal.Press(DLG_REMOVE, DID_OK);
    app_->MenuItem(IDM_REMOVE)->trigger();
    WaitIdle(removal);
    QVERIFY(removal.Unexpected().empty());
    QVERIFY(removal.Messages().empty());
    // Flags: "Remove INI entries" and "Remove product files".
    QCOMPARE(ReadFile(log), "1 " + install_.string() + " 8\n2 " + install_.string() + " 12\n");
    QVERIFY(fs::exists(install_ / "a.txt"));
    QCOMPARE(profile_.QueryInstallationDirectory("Exiter"), install_.string());
    QVERIFY(app_->MenuItem(IDM_REMOVE)->isEnabled());
    // The Exiter section and the variable are cleared so that later slots see neither.
    QVERIFY(profile_.DeleteSection("Exiter"));
    ::unsetenv("ZEPHENTRY_LOG_DIR");
  }

 private:
  // A copy of the built disk folder; deliverables not built yet get placeholders, the
  // dictionary a placeholder inside DCT.ZIP.
  void MakeDisk() {
    // Every item of ZEPHRUN_DISK_DIR is copied, and LABEL and LICENSE must be among them. An entry
    // that is still missing gets a placeholder: a zip holding a placeholder dictionary for an
    // archive, and the text "placeholder NAME" for any other entry.
    fs::create_directories(disk_);
    for (const auto& item : fs::directory_iterator(ZEPHRUN_DISK_DIR)) {
      fs::copy(item.path(), disk_ / item.path().filename());
    }
    QVERIFY(fs::exists(disk_ / "LABEL"));
    QVERIFY(fs::exists(disk_ / "LICENSE"));
    for (const ScriptEntry* entry : script_.Disks()[0].entries) {
      const std::string name = *entry->name;
      if (fs::exists(disk_ / name)) continue;
      if (entry->type == ENTRY_ARCHIVE) {
        const fs::path work = dir_->Path() / "dictionary";
        fs::create_directories(work);
        QVERIFY(WriteFile(work / "orthovig.dct", "placeholder dictionary"));
        QVERIFY(fixture::Zip(disk_ / name, work, {"orthovig.dct"}));
        placeholderDictionary_ = true;
      } else {
        QVERIFY(WriteFile(disk_ / name, "placeholder " + name));
      }
    }
  }

  bool placeholderDictionary_ = false;  // DCT.ZIP holds a placeholder, not the bundled file

  // Every folder the app writes to lies inside the temporary folder. preset_directory is install_,
  // and current_directory is the folder the app treats as its start.
  std::unique_ptr<InstallerApp> MakeApp(const InstallScript& script, const fs::path& disk) {
    InstallerSettings settings;
    settings.preset_directory = install_.string();
    settings.current_directory = disk.string();
    settings.home_default = (dir_->Path() / "ORTHOVIG").string();
    settings.desktop.applications = dir_->Path() / "data" / "applications";
    settings.desktop.directories = dir_->Path() / "data" / "desktop-directories";
    settings.desktop.menus = dir_->Path() / "config" / "menus" / "applications-merged";
    settings.desktop.desktop = dir_->Path() / "Desktop";
    settings.config_file = dir_->Path() / "environment";
    // The test reads the same profile file through profile_ to check what the app wrote.
    return std::make_unique<InstallerApp>(hab_, script, profile_, std::move(settings));
  }

  // zephrun started from a folder that is not the disk: the disk box is asked for.
  void StartElsewhere() {
    // The new app's start folder has no LABEL, so the disk box is asked for. This must be called
    // before the Install item is triggered.
    const fs::path elsewhere = dir_->Path() / "elsewhere";
    fs::create_directories(elsewhere);
    app_.reset();
    app_ = MakeApp(script_, elsewhere);
    QVERIFY(app_->Create());
  }

  // Waits until every expected dialog came and the menu is restored.
  void WaitIdle(const ModalScript& dialogs) {
    // A flow is over when every step has run, Install is enabled again, and no modal dialog is
    // left open.
    QTRY_VERIFY_WITH_TIMEOUT(dialogs.Done() && app_->MenuItem(IDM_INSTALL)->isEnabled() &&
                                 QApplication::activeModalWidget() == nullptr,
                             kTimeoutMs);
  }

  // Runs Install with the dialog steps given; a plain installation from the disk folder
  // into install_ when none are given.
  void Install(ModalScript& dialogs) {
    // An empty script gets the plain steps: OK on the directory dialog, then OK on the finishing
    // Information box.
    if (dialogs.Done()) {
      dialogs.Press(DLG_DIRECTORY, DID_OK).Press(DLG_INFORMATION, DID_OK);
    }
    app_->MenuItem(IDM_INSTALL)->trigger();
    WaitIdle(dialogs);
  }

  // hab_, hmq_ and pump_ live for the whole run.
  platform::HAB hab_ = 0;
  platform::HMQ hmq_ = 0;
  std::unique_ptr<platform::QueuePump> pump_;
  InstallScript script_;
  PlatformUserProfile profile_;
  // dir_, disk_, install_ and app_ are made anew in each init.
  std::unique_ptr<testing_support::TempDir> dir_;
  fs::path disk_;
  fs::path install_;
  std::unique_ptr<InstallerApp> app_;
};

// QTEST_MAIN provides main(), which makes the QApplication and runs the slots.
QTEST_MAIN(ZephrunTest)
#include "test_zephrun.moc"
