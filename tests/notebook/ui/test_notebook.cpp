// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog offscreen: the first page, tabs and paging, pages created on demand,
// OK collecting the shown pages only, Cancel, the WAV page holding the notebook, the tab
// sizes, help, and one run through RunSettingsNotebook whose values reach the profile file.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <set>

#include "fixture.h"
#include "main/notebook/controls.h"
#include "main/notebook/notebookdlg.h"
#include "main/sound/sound.h"
#include "testing/tempdir.h"

using namespace orthovig;
using namespace orthovig::notebook;
using namespace notebook_testing;

namespace {

// Tests that drive the real settings dialog offscreen with mouse and key events, then check which
// row is on top and which settings values were written. Before each slot, init builds fresh
// default settings and an empty Recorder. Open builds a Noteboo1kDlgProc from those settings and
// the Recorder's context, and cleanup destroys it. A slot therefore sees only what its own Open
// and clicks did. The helpers here click a tab at its centre, read the focused widget's controlId
// property, and copy a whole SettingsRecord into bytes so two records can be compared field for
// field.
void ClickTab(QTabWidget* tabs, int index) {
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
}

// Returns -1 when nothing has focus. A focused widget without a controlId logs a warning and then
// yields 0, because an invalid QVariant converts to 0.
int FocusId() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return -1;
  if (!focus->property("controlId").isValid()) qWarning() << "focus on" << focus;
  return focus->property("controlId").toInt();
}

// The bytes of a settings record, to compare whole records.
QByteArray Bytes(const SettingsRecord& r) {
  // Every byte of the struct is copied, so two records compare equal only when all their bytes
  // match, including any padding.
  return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace

class NotebookTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Settings> s_;
  // Collects the beeps, WAV checks and help panels the dialog asks for; init replaces it so each
  // slot starts with empty lists.
  Recorder rec_;
  // Owned here so cleanup can destroy the dialog between slots, and some slots can reset it
  // mid-test to reopen on another page.
  std::unique_ptr<Noteboo1kDlgProc> dlg_;

  // With realWavCheck the context leaves checkWav unset, so the notebook's own WAV check runs
  // instead of the recorder's. The wait lets later focus checks see the dialog as the active
  // window.
  void Open(bool realWavCheck = false) {
    dlg_ = std::make_unique<Noteboo1kDlgProc>(nullptr, *s_, rec_.Context(realWavCheck));
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
  }
  void PressOk() {
    QTest::mouseClick(Control<QPushButton>(dlg_.get(), DID_OK), Qt::LeftButton);
  }

 private slots:
  // Runs before every test slot: 938 as the first page, the hot key table copied from the record,
  // and "wrong.wav"/"vulgar.wav" as the WAV names.
  void init() {
    s_ = FreshSettings();
    rec_ = Recorder();
  }
  void cleanup() { dlg_.reset(); }

  // 938 names no row, so the dialog falls back to row 0. Only that page is created; rows 1 to 10
  // have no window until shown. Focus goes to the row's focus control, 312, and the table's "~"
  // mnemonic marker shows as "&" in the Qt tab text.
  void AFreshProfileOpensOnTheFirstMajorPageOnly() {
    QCOMPARE(s_->Record.ulFirstPage, 938u);
    Open();
    QCOMPARE(dlg_->windowTitle(), QString("Settings"));
    QCOMPARE(dlg_->CurrentRow(), 0);
    QCOMPARE(dlg_->Notebook()->currentIndex(), 0);
    QCOMPARE(dlg_->Notebook()->tabText(0), QString("Mi&sspelled"));
    QCOMPARE(dlg_->StatusLine(), QString("When word is Misspelled"));
    QCOMPARE(dlg_->LoadedPages(), 1);
    for (int row = 1; row < kPageCount; ++row) QVERIFY(dlg_->PageWindow(row) == nullptr);
    QCOMPARE(FocusId(), 312);
    QCOMPARE(Control<QPushButton>(dlg_.get(), DID_OK)->text(), QString("&OK"));
    QVERIFY(Control<QPushButton>(dlg_.get(), DID_OK)->isDefault());
  }

  // Row 7 sits under major tab 3 as minor tab 1. The minor tab widget is looked up by the tab-only
  // row 5 that owns it.
  void ItReopensOnThePageLastOnTop() {
    s_->Record.ulFirstPage = 7;  // Inclusion, Window Titles
    Open();
    QCOMPARE(dlg_->CurrentRow(), 7);
    QCOMPARE(dlg_->Notebook()->currentIndex(), 3);
    QCOMPARE(dlg_->MinorTabs(5)->currentIndex(), 1);
    QCOMPARE(dlg_->StatusLine(), QString("Include Window Titles"));
    QCOMPARE(Control<QLabel>(dlg_->PageWindow(7), IDC_LISTLABEL)->text(),
             QString("Included Window Titles"));
    // OK keeps the position of the page on top.
    ClickTab(dlg_->Notebook(), 5);  // Hot Keys
    // Major tab 5 holds row 9, and OK stores that row as the first page.
    QCOMPARE(dlg_->CurrentRow(), 9);
    PressOk();
    QTRY_VERIFY(!dlg_->isVisible());
    QCOMPARE(s_->Record.ulFirstPage, 9u);
  }

  // Leaving the Exclusion tab on Window Titles (row 4) does not change what the tab opens later: a
  // new click shows row 3 and resets the minor index to 0.
  void TheExclusionTabShowsItsExesPageAndPagingBackSkipsIt() {
    Open();
    QTabWidget* minor = dlg_->MinorTabs(2);
    QVERIFY(minor != nullptr);
    ClickTab(dlg_->Notebook(), 2);
    ClickTab(minor, 1);  // left on Window Titles: the tab still opens EXEs next time
    QCOMPARE(dlg_->CurrentRow(), 4);
    ClickTab(dlg_->Notebook(), 0);
    QCOMPARE(dlg_->CurrentRow(), 0);
    ClickTab(dlg_->Notebook(), 2);
    QCOMPARE(dlg_->CurrentRow(), 3);
    QCOMPARE(minor->currentIndex(), 0);
    QCOMPARE(dlg_->StatusLine(), QString("Exclude Programs"));
    QCOMPARE(FocusId(), 925);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    // Ctrl+PageUp from row 3 skips the tab-only row 2 and lands on Beep/Wav, row 1.
    QCOMPARE(dlg_->CurrentRow(), 1);
    QCOMPARE(dlg_->StatusLine(), QString("Custom Beep - WAVs to Play"));
    QCOMPARE(FocusId(), 1904);  // 1901 is disabled while "Beep" is checked: the next control
    // Forward again through the pages with the keys.
    const int expected[] = {3, 4, 6, 7, 8, 9, 10, 10};
    // Each Ctrl+PageDown steps past tab-only row 5. The last press stays on row 10 because no page
    // follows it.
    for (int row : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
      QCOMPARE(dlg_->CurrentRow(), row);
    }
    // Rows 0, 1, 3, 4, 6, 7, 8, 9 and 10 have now been shown: every row that has a dialog, nine in
    // all.
    QCOMPARE(dlg_->LoadedPages(), 9);
    // The minor tabs themselves.
    ClickTab(dlg_->Notebook(), 3);
    QCOMPARE(dlg_->CurrentRow(), 6);
    ClickTab(dlg_->MinorTabs(5), 1);
    QCOMPARE(dlg_->CurrentRow(), 7);
  }

  // Only the first page is ever shown here, so OK may write only its controls. The values preset
  // on the Misc, Hot Keys and Exclusion pages must come back unchanged.
  void OkAfterOnePageStoresOnlyThatPage() {
    s_->Record.usMinLetters = 3;
    s_->Record.fHotKeys = 0;
    QVERIFY(s_->ExcludedExes.Append("zip"));
    Open();
    QTest::mouseClick(Control<QCheckBox>(dlg_.get(), IDC_CYCLECOLOR), Qt::LeftButton, {},
                      QPoint(6, 6));
    PressOk();
    QTRY_VERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));
    QCOMPARE(s_->Record.fCycleColor, 1u);
    QCOMPARE(s_->Record.usMinLetters, 3);  // the Misc page was never shown
    QCOMPARE(s_->Record.fHotKeys, 0u);
    QCOMPARE(s_->ExcludedExes.Count, 1);
    QCOMPARE(QString(s_->ExcludedExes.Entry(0)), QString("zip"));
  }

  // Clicking each of the seven major tabs creates one page per tab (0, 1, 3, 6, 8, 9, 10). Cancel
  // must then undo checkbox changes and the unbind on pages that were loaded.
  void CancelStoresNothing() {
    QVERIFY(s_->Abbreviations.Append("teh"));
    QVERIFY(s_->ExpandsTo.Append("the"));
    const QByteArray before = Bytes(s_->Record);
    const HotKey keys[2] = {s_->HotKeyTable[0], s_->HotKeyTable[1]};
    Open();
    for (int tab = 0; tab < dlg_->Notebook()->count(); ++tab) ClickTab(dlg_->Notebook(), tab);
    QCOMPARE(dlg_->LoadedPages(), 7);
    Control<QCheckBox>(dlg_.get(), IDC_CYCLECOLOR)->setChecked(true);
    Control<QCheckBox>(dlg_.get(), IDC_HOTKEYSON)->setChecked(false);
    QTest::mouseClick(Control<QPushButton>(dlg_.get(), IDC_UNBIND), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(dlg_.get(), DID_CANCEL), Qt::LeftButton);
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Rejected));
    // The whole record, the hot key scan codes and the abbreviation list all match their state
    // before Open.
    QCOMPARE(Bytes(s_->Record), before);
    QCOMPARE(s_->HotKeyTable[0].usScanCode, keys[0].usScanCode);
    QCOMPARE(s_->HotKeyTable[1].usScanCode, keys[1].usScanCode);
    QCOMPARE(s_->Abbreviations.Count, 1);
  }

  void OkWithoutShowingAPageLeavesItsValues() {
    QVERIFY(s_->IncludedTitles.Append("Mixed Case Kept"));
    s_->Record.fAbbreviations = 0;
    s_->AbbreviationsOn = 0;
    const QByteArray before = Bytes(s_->Record);
    Open();
    PressOk();
    QTRY_VERIFY(!dlg_->isVisible());
    SettingsRecord expected;
    std::memcpy(&expected, before.constData(), sizeof expected);
    expected.ulFirstPage = 0;  // the one field OK always writes: the page on top
    QCOMPARE(Bytes(s_->Record), Bytes(expected));
    QCOMPARE(QString(s_->IncludedTitles.Entry(0)), QString("Mixed Case Kept"));
    QCOMPARE(s_->AbbreviationsOn, 0u);
  }

  // Uses the real sound setup so the failing name produces a real "Error opening" message,
  // collected in shown. fBeep 0 keeps the WAV fields enabled, so focus lands on 1901.
  void TheBeepWavPageHoldsTheNotebookUntilTheNameChecks() {
    SoundServerSetup setup;
    setup.settings = s_.get();
    setup.soundFolder = VIG_SOUND_DIR;
    std::vector<std::string> shown;
    setup.showMessageBox = [&shown](const char*, const char* text) { shown.emplace_back(text); };
    SetSoundServerSetup(setup);
    s_->Record.fBeep = 0;
    Open(/*realWavCheck=*/true);
    ClickTab(dlg_->Notebook(), 1);
    QCOMPARE(FocusId(), 1901);
    auto* wrong = Control<QLineEdit>(dlg_.get(), IDC_WRONGWAV);
    QCOMPARE(wrong->text(), QString("wrong.wav"));
    wrong->setFocus();
    wrong->selectAll();
    QTest::keyClicks(wrong, "nosuch.wav");
    // Tab leaves the field and starts the name check. The check fails, and focus is put back into
    // the field.
    QTest::keyClick(wrong, Qt::Key_Tab);
    QTRY_COMPARE(shown.size(), std::size_t(1));
    QVERIFY2(shown[0].rfind("Error opening nosuch.wav", 0) == 0, shown[0].c_str());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(wrong));
    // Another tab is refused, twice: the same name is not checked again (no second box),
    // a warning beep sounds and the focus stays in the field.
    for (int click = 1; click <= 2; ++click) {
      rec_.beeps.clear();
      // Clicking Misc is refused. The notebook stays on tab 1 and row 1 and beeps, because the
      // name that already failed is not checked again.
      ClickTab(dlg_->Notebook(), 4);
      QCOMPARE(dlg_->Notebook()->currentIndex(), 1);
      QTRY_VERIFY(!rec_.beeps.empty());
      QCOMPARE(dlg_->CurrentRow(), 1);
      QCOMPARE(shown.size(), std::size_t(1));
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(wrong));
    }
    // A good name, and leaving the field, lets the user move on.
    wrong->selectAll();
    QTest::keyClicks(wrong, "vulgar.wav");
    QTest::keyClick(wrong, Qt::Key_Tab);
    ClickTab(dlg_->Notebook(), 4);
    // After a good name has been checked on leaving the field, the same click reaches Misc, row 8,
    // without a second message box.
    QTRY_COMPARE(dlg_->CurrentRow(), 8);
    QCOMPARE(shown.size(), std::size_t(1));
    PressOk();
    QTRY_VERIFY(!dlg_->isVisible());
    QCOMPARE(QString(s_->WrongWav), QString("vulgar.wav"));
    // Clears the process-wide sound setup so later slots do not use this test's settings pointer
    // or message-box callback.
    SetSoundServerSetup({});
  }

  // Opens once on each row that has a dialog and destroys the dialog before the next one. Every
  // such open must give the same window height.
  void TheDialogHasOneHeightWhicheverPageItReopensOn() {
    std::set<int> heights;
    for (ULONG row = 0; row < ULONG(kPageCount); ++row) {
      // Tab-only rows have idFocus 0 and no template, so they are skipped.
      if (kPageTable[row].idFocus == 0) continue;  // a tab-only row is never on top
      s_->Record.ulFirstPage = row;
      Open();
      QCOMPARE(dlg_->CurrentRow(), int(row));
      heights.insert(dlg_->height());
      dlg_.reset();
    }
    QCOMPARE(heights.size(), std::size_t(1));
  }

  // The recorder's check fails any name containing "missing". Turning the page checks the changed
  // name once, and the failure keeps row 1 on top.
  void OkChecksAChangedWavNameFirst() {
    s_->Record.fBeep = 0;
    Open();
    ClickTab(dlg_->Notebook(), 1);
    auto* vulgar = Control<QLineEdit>(dlg_.get(), IDC_VULGARWAV);
    vulgar->setFocus();
    vulgar->selectAll();
    QTest::keyClicks(vulgar, "missing.wav");
    ClickTab(dlg_->Notebook(), 0);  // refused: the name is checked and fails
    QTRY_COMPARE(rec_.wavChecks.size(), std::size_t(1));
    QCOMPARE(dlg_->CurrentRow(), 1);
    // OK is refused too; the same name is not checked twice: a warning beep.
    rec_.beeps.clear();
    // OK with the same failed name beeps instead of checking again. The dialog stays open, focus
    // returns to the field, and nothing is written.
    PressOk();
    QTRY_VERIFY(!rec_.beeps.empty());
    QCOMPARE(rec_.wavChecks.size(), std::size_t(1));
    QVERIFY(dlg_->isVisible());
    QCOMPARE(FocusId(), int(IDC_VULGARWAV));
    QCOMPARE(QString(s_->VulgarWav), QString("vulgar.wav"));
    vulgar->selectAll();
    QTest::keyClicks(vulgar, "fine.wav");
    // The changed name "fine.wav" is checked again, passes, and OK then stores it and closes the
    // dialog.
    PressOk();
    QTRY_VERIFY(!dlg_->isVisible());
    QCOMPARE(QString(s_->VulgarWav), QString("fine.wav"));
    QCOMPARE(rec_.wavChecks.back(), std::string("fine.wav"));
  }

  void TabsHaveTheWidestTextsWidthPlusTen() {
    Open();
    const QFontMetrics metrics = dlg_->Notebook()->tabBar()->fontMetrics();
    int major = 0;
    int minor = 0;
    // Measures each tab text as stored, "~" included. The conditional picks the major or the minor
    // running maximum according to the row's style bits.
    for (const NBPAGE& row : kPageTable) {
      const int width = metrics.horizontalAdvance(QString::fromLatin1(row.szTabText));
      (row.usTabType & BKA_MAJOR ? major : minor) = std::max(
          row.usTabType & BKA_MAJOR ? major : minor, width);
    }
    // Expected widths are the widest text of each style plus 10, and the height is line spacing
    // plus 12, as in SetTabDimensions.
    QCOMPARE(dlg_->Dimensions().majorWidth, major + 10);
    QCOMPARE(dlg_->Dimensions().minorWidth, minor + 10);
    QCOMPARE(dlg_->Dimensions().height, metrics.lineSpacing() + 12);
    QTabBar* bar = dlg_->Notebook()->tabBar();
    // Every major tab is at least that wide and all share tab 0's width; the Exclusion minor tabs
    // are equal to each other.
    for (int i = 0; i < bar->count(); ++i) {
      QVERIFY(bar->tabRect(i).width() >= major + 10);
      QCOMPARE(bar->tabRect(i).width(), bar->tabRect(0).width());
      QVERIFY(bar->tabRect(i).height() >= metrics.lineSpacing() + 12);
    }
    QTabBar* minorBar = dlg_->MinorTabs(2)->tabBar();
    QCOMPARE(minorBar->tabRect(0).width(), minorBar->tabRect(1).width());
    QVERIFY(minorBar->tabRect(0).width() >= minor + 10);
  }

  // The Help button asks for panel 500. F1 asks for the focused control's panel, looked up through
  // the help subtable, so the panel can differ from the control id.
  void HelpShowsTheNotebookPanelAndF1ThePanelOfTheControl() {
    Open();
    QTest::mouseClick(Control<QPushButton>(dlg_.get(), IDC_HELP), Qt::LeftButton);
    Control<QLineEdit>(dlg_.get(), IDC_FLOATSECS)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    Control<QRadioButton>(dlg_.get(), IDC_ALWAYSFLOAT)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(rec_.help, (std::vector<int>{500, 305, 307}));
    // Enter and Escape inside a page end nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(Control<QLineEdit>(dlg_.get(), IDC_FLOATSECS), Qt::Key_Return);
    QVERIFY(dlg_->isVisible());
  }

  // With the hooks set, each window is registered by its controlId: the dialog (500), the first
  // page (938) and, after RequestTurn(3), that row's page (700). Their tool tips are then left
  // empty.
  void BubbleHelpIsRegisteredForTheDialogAndEachPage() {
    std::vector<int> registered;
    std::vector<int> deregistered;
    NotebookContext context = rec_.Context();
    context.registerBubbleHelp = [&](QWidget* w) {
      registered.push_back(w->property("controlId").toInt());
    };
    context.deregisterBubbleHelp = [&](QWidget* w) {
      deregistered.push_back(w->property("controlId").toInt());
    };
    {
      Noteboo1kDlgProc dialog(nullptr, *s_, context);
      dialog.RequestTurn(3);
      QCOMPARE(registered, (std::vector<int>{500, 938, 700}));
      QVERIFY(Control<QWidget>(dialog.PageWindow(3), IDC_ADD)->toolTip().isEmpty());
    }
    // Destroying the dialog deregisters the same three windows. Their order is not fixed, so the
    // list is sorted before comparing.
    std::sort(deregistered.begin(), deregistered.end());
    QCOMPARE(deregistered, (std::vector<int>{500, 700, 938}));
    // Without the hooks the texts are tool tips.
    Open();
    dlg_->RequestTurn(3);
    QCOMPARE(Control<QWidget>(dlg_->PageWindow(3), IDC_ADD)->toolTip(),
             QString("Adds the item in the entry field to the listbox"));
    QCOMPARE(Control<QWidget>(dlg_.get(), DID_OK)->toolTip(),
             QString("Accepts any changes and dismisses the dialog"));
  }

  // The poll reads the block counters once the modal dialog is active, then rejects it so
  // RunSettingsNotebook returns false. The owner must get exactly one WindowBlocked event and the
  // parentless help window none.
  void TheNotebookBlocksItsOwnerOnlySoTheHelpWindowStaysUsable() {
    // Counts the WindowBlocked events a window gets.
    struct BlockWatch : QObject {
      int blocked = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowBlocked) ++blocked;
        return false;
      }
    };
    QWidget owner;  // the main window
    QWidget help;   // the help window has no parent
    owner.show();
    help.show();
    BlockWatch ownerWatch, helpWatch;
    owner.installEventFilter(&ownerWatch);
    help.installEventFilter(&helpWatch);
    int ownerBlocked = -1, helpBlocked = -1;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || ownerBlocked >= 0) return;
      ownerBlocked = ownerWatch.blocked;
      helpBlocked = helpWatch.blocked;
      dialog->reject();
    });
    poll.start();
    NotebookContext context = rec_.Context();
    QVERIFY(!RunSettingsNotebook(&owner, *s_, context));
    QCOMPARE(ownerBlocked, 1);
    QCOMPARE(helpBlocked, 0);
  }

  // Reading a profile file that is not there yet gives the defaults, with 4 minimum letters.
  void RunSettingsNotebookStoresTheValuesInTheProfileFile() {
    testing_support::TempDir dir;
    const std::string profile = dir.File("orthovig.ini").string();
    Settings settings;
    QVERIFY(GetProfileInfo(0, settings, profile.c_str()) == SettingsError::Ok);
    QCOMPARE(settings.Record.usMinLetters, 4);
    bool done = false;
    // The zero-delay timer runs inside RunSettingsNotebook's modal loop, after the dialog has
    // become the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<Noteboo1kDlgProc*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      ClickTab(dialog->Notebook(), 4);  // Misc
      auto* letters = Control<QSpinBox>(dialog, IDC_MINLETTERS);
      QTest::keyClick(letters, Qt::Key_Down);  // 4 -> 3
      ClickTab(dialog->Notebook(), 2);          // Exclusion, EXEs
      auto* entry = Control<QLineEdit>(dialog->PageWindow(3), IDC_ENTRY);
      QTest::keyClicks(entry, "Emacs");
      // The entry "Emacs" is stored as "emacs", as the reread check below shows.
      QTest::mouseClick(Control<QPushButton>(dialog->PageWindow(3), IDC_ADD), Qt::LeftButton);
      ClickTab(dialog->Notebook(), 6);  // Abbreviations
      QTest::keyClicks(Control<QLineEdit>(dialog, IDC_ABBREV), "btw");
      QTest::keyClicks(Control<QLineEdit>(dialog, IDC_EXPANSION), "by the way");
      QTest::mouseClick(Control<QPushButton>(dialog, IDC_ABBREVADD), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton>(dialog, DID_OK), Qt::LeftButton);
      done = true;
    });
    NotebookContext context = rec_.Context();
    QVERIFY(RunSettingsNotebook(nullptr, settings, context));
    QVERIFY(done);
    // Writes the edited settings, passing the record's own main-window position, then reads them
    // back into a separate object.
    QVERIFY(WriteProfileInfo(0, settings, settings.Record.swpMain, profile.c_str()) ==
            SettingsError::Ok);

    Settings reread;
    QVERIFY(GetProfileInfo(0, reread, profile.c_str()) == SettingsError::Ok);
    QCOMPARE(reread.Record.usMinLetters, 3);
    // Abbreviations, row 10, was on top when OK was pressed, so it becomes the first page.
    QCOMPARE(reread.Record.ulFirstPage, 10u);
    QCOMPARE(reread.ExcludedExes.Count, 1);
    QCOMPARE(QString(reread.ExcludedExes.Entry(0)), QString("emacs"));
    QCOMPARE(reread.Abbreviations.Count, 1);
    QCOMPARE(QString(reread.Abbreviations.Entry(0)), QString("btw"));
    QCOMPARE(QString(reread.ExpandsTo.Entry(0)), QString("by the way"));

    // Cancel: false, and nothing changes.
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr) dialog->reject();
    });
    // A rejected dialog returns false and leaves the reread settings as they were.
    QVERIFY(!RunSettingsNotebook(nullptr, reread, context));
    QCOMPARE(reread.Record.usMinLetters, 3);
  }
};

// Creates the QApplication and runs each private slot between init and cleanup. The moc include
// below is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(NotebookTest)
#include "test_notebook.moc"
