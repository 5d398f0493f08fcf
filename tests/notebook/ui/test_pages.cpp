// SPDX-License-Identifier: GPL-3.0-or-later
// The settings pages offscreen, through their controls: number fields and spin buttons, the
// radio group, the Beep/Wav page's enabling, the exclusion and inclusion lists with their
// limits and the '.' filter, the hot keys with Bind and Unbind, and the abbreviations with
// their three refusals and Change.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "fixture.h"
#include "main/notebook/controls.h"
#include "main/notebook/notebookdlg.h"

using namespace orthovig;
using namespace orthovig::notebook;
using namespace notebook_testing;

// Drives the settings notebook offscreen through its controls. init gives each test fresh settings
// and an empty recorder, and cleanup destroys the dialog. The dialog writes straight into *s_, so
// checks made after Closed() read what OK stored.
class PagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Settings> s_;
  // Collects what the dialog reports through the context it is given, such as the beeps checked in
  // rec_.beeps. It is reset in init, so counts start empty in each test.
  Recorder rec_;
  // Holds the one open dialog. Open assigns a new one, and the earlier dialog is destroyed on that
  // assignment, so page pointers taken from it must not be used afterwards.
  std::unique_ptr<Noteboo1kDlgProc> dlg_;

  // Opens the notebook on a row; returns its page.
  NotebookPage* Open(int row) {
    // The dialog works on *s_ itself, so a test must set any record fields before calling Open,
    // and s_ must outlive dlg_.
    dlg_ = std::make_unique<Noteboo1kDlgProc>(nullptr, *s_, rec_.Context());
    dlg_->show();
    // Key clicks and focus checks need an active window. If activation times out, Open returns
    // nullptr rather than a page.
    if (!QTest::qWaitForWindowActive(dlg_.get())) return nullptr;
    // The turn comes before PageWindow, so the page asked for is the one now shown.
    dlg_->RequestTurn(row);
    return dlg_->PageWindow(row);
  }
  // OK is clicked like any other button, so validation runs along the same path a user's click
  // takes.
  void PressOk() { Click(dlg_.get(), DID_OK); }
  static void Click(QWidget* window, int id) {
    auto* button = Control<QAbstractButton>(window, id);
    // The failure message carries the control id, so a missing control can be told from the
    // report.
    QVERIFY2(button != nullptr, qPrintable(QString::number(id)));
    // Clicks 6 pixels in from the left edge, centred vertically, which is a point inside any
    // button whatever its width.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  static void Type(QWidget* window, int id, const QString& text) {
    auto* edit = Control<QLineEdit>(window, id);
    edit->setFocus();
    edit->selectAll();
    // Select-all followed by typing replaces the whole field. An empty text is typed as Delete on
    // that selection, because keyClicks with an empty string would type nothing and leave the old
    // text in place.
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
  }
  // True only when the dialog is both hidden and accepted. A refused OK leaves it visible, so this
  // stays false.
  bool Closed() const { return !dlg_->isVisible() && dlg_->result() == QDialog::Accepted; }
  // Copies the visible rows of a list widget, top to bottom.
  static QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
  // Reads each stored entry as Latin-1, so every code-page byte becomes exactly one QChar. For
  // example, the byte 0x82 comes back as U+0082 and is not decoded.
  static QStringList Entries(const StringList& list) {
    QStringList entries;
    for (int i = 0; i < list.Count; ++i) entries << QString::fromLatin1(list.Entry(i));
    return entries;
  }

 private slots:
  void init() {
    // Every test begins from FreshSettings, which the checks below show holds 3 seconds for both
    // floating and reset, 4 letters and 50 matches.
    s_ = FreshSettings();
    rec_ = Recorder();
  }
  // Destroys the dialog so that no window is left open when the next test starts.
  void cleanup() { dlg_.reset(); }

  // ---- "Mi~sspelled" and "Mis~c" ----

  void FloatSecondsSevenIsStored() {
    NotebookPage* page = Open(0);
    // The field shows the stored 3. Its two-character limit fits the range 1 to 99 named in the
    // refusal message.
    QCOMPARE(Control<QLineEdit>(page, IDC_FLOATSECS)->text(), QString("3"));
    QCOMPARE(Control<QLineEdit>(page, IDC_FLOATSECS)->maxLength(), 2);
    Type(page, IDC_FLOATSECS, "7");
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->Record.usFloatSeconds, 7);
  }

  // Three refusals: "" and "0" in row 0's floating-seconds field, and "00" in row 8's
  // reset-seconds field. Each case takes fresh settings and a new dialog.
  void EmptyOrZeroSecondsAreRefusedAndNothingIsStored() {
    struct Case {
      int row;
      int field;
      const char* text;
    };
    const Case cases[] = {{0, IDC_FLOATSECS, ""}, {0, IDC_FLOATSECS, "0"},
                          {8, IDC_RESETSECS, "00"}};
    for (const Case& c : cases) {
      s_ = FreshSettings();
      // The seconds' own option is on.
      s_->Record.fPopupUntilKey = 0;
      s_->Record.fFloatForSeconds = 1;
      s_->Record.fResetWord = 1;
      NotebookPage* page = Open(c.row);
      // Toggles the cycle-colour box on page 0 so that the check can show a refused OK stores
      // nothing from any page. If page 0 has no window yet, the opened page is clicked instead.
      Click(dlg_->PageWindow(0) != nullptr ? dlg_->PageWindow(0) : page, IDC_CYCLECOLOR);
      Type(page, c.field, c.text);
      dlg_->RequestTurn(10);  // refused values are found on any page
      // Records each message box shown while it is in scope. It is created after typing, so only
      // boxes raised by OK are counted.
      MessageBoxes boxes;
      PressOk();
      // Polled, since the box may appear only after the click has returned to the event loop.
      QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
      QCOMPARE(boxes.seen[0], QString("Settings: Enter a number of seconds from 1 to 99."));
      QVERIFY(dlg_->isVisible());
      // The dialog turns back from row 10 to the row of the refused field, and that field gets the
      // focus.
      QCOMPARE(dlg_->CurrentRow(), c.row);
      QTRY_COMPARE(QApplication::focusWidget(), Control<QWidget>(page, c.field));
      // fCycleColor starts at 0 and the click above toggled it. It still being 0 shows nothing was
      // written.
      QCOMPARE(s_->Record.fCycleColor, 0u);  // nothing stored
      QCOMPARE(s_->Record.usFloatSeconds, 3);
      QCOMPARE(s_->Record.usResetSeconds, 3);
      // Mended, OK goes through.
      Type(page, c.field, "12");
      PressOk();
      QTRY_VERIFY(Closed());
      QCOMPARE(s_->Record.fCycleColor, 1u);
    }
  }

  // With their options off in the fresh settings, a 0 in either seconds field raises no box. The 0
  // is not stored either, and both values stay at 3.
  void ZeroSecondsOfAnOptionThatIsOffDoNotBlockOk() {
    const std::pair<int, int> fields[] = {{0, IDC_FLOATSECS}, {8, IDC_RESETSECS}};
    for (const auto& [row, field] : fields) {
      s_ = FreshSettings();  // floating for seconds and the word reset are off
      NotebookPage* page = Open(row);
      Type(page, field, "0");
      MessageBoxes boxes;
      PressOk();
      QTRY_VERIFY(Closed());
      QVERIFY(boxes.seen.empty());
      QCOMPARE(s_->Record.usFloatSeconds, 3);  // the stored values stay
      QCOMPARE(s_->Record.usResetSeconds, 3);
    }
  }

  // Clicking "always float" unchecks the default "popup until key" radio. After OK, only
  // fAlwaysFloat is 1 of the three fields.
  void RadioGroupStoresExactlyOne() {
    NotebookPage* page = Open(0);
    QVERIFY(Control<QRadioButton>(page, IDC_POPUPKEY)->isChecked());
    Click(page, IDC_ALWAYSFLOAT);
    QVERIFY(!Control<QRadioButton>(page, IDC_POPUPKEY)->isChecked());
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->Record.fAlwaysFloat, 1u);
    QCOMPARE(s_->Record.fPopupUntilKey, 0u);
    QCOMPARE(s_->Record.fFloatForSeconds, 0u);
  }

  // Works out the limits from the keys. Five Downs from 4 stop at 2, and six Ups from 2 stop at 5,
  // so letters run from 2 to 5. Ten PageDowns from 50 stop at 25, and ten PageUps stop at 100.
  void SpinButtonsStayWithinTheirLimits() {
    NotebookPage* page = Open(8);
    auto* letters = Control<QSpinBox>(page, IDC_MINLETTERS);
    auto* matches = Control<QSpinBox>(page, IDC_MAXMATCHES);
    QCOMPARE(letters->value(), 4);
    QCOMPARE(matches->value(), 50);
    for (int i = 0; i < 5; ++i) QTest::keyClick(letters, Qt::Key_Down);
    QCOMPARE(letters->value(), 2);
    for (int i = 0; i < 6; ++i) QTest::keyClick(letters, Qt::Key_Up);
    QCOMPARE(letters->value(), 5);
    QTest::keyClicks(letters, "9");  // the entry takes no typing
    QCOMPARE(letters->value(), 5);
    for (int i = 0; i < 10; ++i) QTest::keyClick(matches, Qt::Key_PageDown);
    QCOMPARE(matches->value(), 25);
    for (int i = 0; i < 10; ++i) QTest::keyClick(matches, Qt::Key_PageUp);
    QCOMPARE(matches->value(), 100);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->Record.usMinLetters, 5);
    QCOMPARE(s_->Record.usMaxMatches, 100);
  }

  void MiscCheckBoxesStoreTheirFields() {
    NotebookPage* page = Open(8);
    // Pairs each check-box id with a pointer to its SettingsRecord member, so one loop can check
    // the starting state of all eight boxes and toggle them.
    const std::pair<int, ULONG SettingsRecord::*> boxes[] = {
        {IDC_RESETWORD, &SettingsRecord::fResetWord},
        {IDC_RESETCLICK, &SettingsRecord::fResetClick},
        {IDC_DESTRUCTIVEBS, &SettingsRecord::fDestructiveBackspace},
        {IDC_VULGARITY, &SettingsRecord::fVulgarityWarning},
        {IDC_STARTMIN, &SettingsRecord::fStartMinimized},
        {IDC_STARTDISABLED, &SettingsRecord::fStartDisabled},
        {IDC_APOSTROPHE, &SettingsRecord::fApostrophe},
        {IDC_FASTBS, &SettingsRecord::fFastBackspace}};
    std::vector<ULONG> before;
    for (const auto& [id, field] : boxes) {
      before.push_back(s_->Record.*field);
      // Each box must start out matching its field, with any nonzero value shown as checked.
      QCOMPARE(Control<QCheckBox>(page, id)->isChecked(), s_->Record.*field != 0);
      Click(page, id);
    }
    PressOk();
    QTRY_VERIFY(Closed());
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
      // Each field must be its old value flipped. Since the flags are 0 or 1, ^ 1u turns 0 into 1
      // and 1 into 0.
      QCOMPARE(s_->Record.*boxes[i].second, before[i] ^ 1u);
    }
  }

  // ---- "~Beep/Wav" ----

  void BeepWavControlsExcludeEachOther() {
    // The first three fields are written into the record. The four bools give the expected enabled
    // state of the WAV controls, the Beep box, the beep-type spin box and the five custom fields.
    struct Case {
      ULONG useMMPM;
      USHORT beep;
      USHORT type;
      bool wav, beepBox, typeSpin, custom;  // enabled
    };
    // Type 0 is Custom and type 2 is Note, as the spin-box text and the stored value in the next
    // test show. The custom fields are enabled only when MMPM is off, Beep is on and the type is
    // 0.
    const Case cases[] = {
        {1, 0, 0, true, false, false, false},  // MMPM: the speaker is off
        {0, 1, 1, false, true, true, false},   // Beep with Warning: no custom fields
        {0, 1, 0, false, true, true, true},    // Beep with Custom
        {0, 0, 2, true, true, true, false},    // neither, type Note
    };
    for (const Case& c : cases) {
      s_ = FreshSettings();
      s_->Record.fUseMMPM = c.useMMPM;
      s_->Record.fBeep = c.beep;
      s_->Record.usBeepType = c.type;
      NotebookPage* page = Open(1);
      QCOMPARE(Control<QWidget>(page, IDC_USEMMPM)->isEnabled(), c.wav);
      QCOMPARE(Control<QWidget>(page, IDC_WRONGWAV)->isEnabled(), c.wav);
      QCOMPARE(Control<QWidget>(page, IDC_VULGARWAV)->isEnabled(), c.wav);
      QCOMPARE(Control<QWidget>(page, IDC_BEEP)->isEnabled(), c.beepBox);
      QCOMPARE(Control<QWidget>(page, IDC_BEEPTYPE)->isEnabled(), c.typeSpin);
      // The five custom-sound fields share a single expectation.
      for (int id : {IDC_BEEP1FREQ, IDC_BEEP1DUR, IDC_BEEPPAUSE, IDC_BEEP2FREQ, IDC_BEEP2DUR}) {
        QCOMPARE(Control<QWidget>(page, id)->isEnabled(), c.custom);
      }
    }
  }

  void UncheckingMmpmWithTypeNoteLeavesTheCustomFieldsOff() {
    s_->Record.fUseMMPM = 1;
    s_->Record.fBeep = 0;
    s_->Record.usBeepType = 2;
    NotebookPage* page = Open(1);
    QCOMPARE(Control<QSpinBox>(page, IDC_BEEPTYPE)->text(), QString("Note"));
    // Unchecking MMPM enables Beep and the type spin box. The custom fields stay off because the
    // type is still Note.
    Click(page, IDC_USEMMPM);
    QVERIFY(Control<QWidget>(page, IDC_BEEP)->isEnabled());
    QVERIFY(Control<QWidget>(page, IDC_BEEPTYPE)->isEnabled());
    QVERIFY(!Control<QWidget>(page, IDC_BEEP1FREQ)->isEnabled());
    // Custom: the fields follow; Beep: the WAV controls go.
    QTest::keyClick(Control<QSpinBox>(page, IDC_BEEPTYPE), Qt::Key_Up);  // wraps to Custom
    QCOMPARE(Control<QSpinBox>(page, IDC_BEEPTYPE)->text(), QString("Custom"));
    QVERIFY(Control<QWidget>(page, IDC_BEEP1FREQ)->isEnabled());
    // Checking Beep disables the WAV controls.
    Click(page, IDC_BEEP);
    QVERIFY(!Control<QWidget>(page, IDC_USEMMPM)->isEnabled());
    QVERIFY(!Control<QWidget>(page, IDC_WRONGWAV)->isEnabled());
    Type(page, IDC_BEEP1FREQ, "440");
    Type(page, IDC_BEEPPAUSE, "50");
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->Record.fUseMMPM, 0u);
    QCOMPARE(s_->Record.fBeep, 1);
    // Custom, reached by wrapping up from Note, is stored as type 0.
    QCOMPARE(s_->Record.usBeepType, 0);
    QCOMPARE(s_->Record.usBeep1Freq, 440);
    QCOMPARE(s_->Record.usBeepPause, 50);
  }

  void AFrequencyBeyondSixteenBitsIsRefused() {
    // Type 0 (Custom) makes the frequency fields count. 70000 is above the limit of 65535, so OK
    // is refused.
    s_->Record.usBeepType = 0;
    NotebookPage* page = Open(1);
    Type(page, IDC_BEEP2FREQ, "70000");
    MessageBoxes boxes;
    PressOk();
    QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
    QCOMPARE(boxes.seen[0], QString("Settings: Enter a number of Hz from 0 to 65535."));
    QVERIFY(dlg_->isVisible());
    Type(page, IDC_BEEP2FREQ, "");  // empty is 0 Hz: no second beep
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->Record.usBeep2Freq, 0);
  }

  // ---- exclusion and inclusion ----

  void ARunningProgramPickedGoesIntoTheEntryField() {
    // Row 3 is the excluded-programs list. Its combo box of running programs must list this test's
    // own executable by file name.
    NotebookPage* page = Open(3);
    auto* running = Control<QComboBox>(page, IDC_RUNNING);
    QVERIFY(running != nullptr);
    const int self = running->findText(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // The test executable must appear at an index above 0.
    QVERIFY(self > 0);
    // Emits activated directly, as a user's pick would, to copy the item's text into the entry
    // field.
    emit running->activated(self);
    QCOMPARE(Control<QLineEdit>(page, IDC_ENTRY)->text(), running->itemText(self));
    Click(page, IDC_ADD);
    QCOMPARE(Items(Control<QListWidget>(page, IDC_LISTBOX)), QStringList{running->itemText(self)});
    // Opening row 4, the window-title list, replaces the dialog. That page has no combo box of
    // running programs.
    QVERIFY(Control<QComboBox>(Open(4), IDC_RUNNING) == nullptr);  // window titles: none
  }

  // The list shows names as they were typed, and OK stores them lowercased, so "NotePad" and "VI"
  // are stored as "notepad" and "vi".
  void NotePadIsStoredLowerCase() {
    NotebookPage* page = Open(3);
    QCOMPARE(Control<QLabel>(page, IDC_ENTRYLABEL)->text(), QString(kProgramEntryLabel));
    QCOMPARE(Control<QLabel>(page, IDC_LISTLABEL)->text(), QString("Excluded programs"));
    Type(page, IDC_ENTRY, "NotePad");
    Click(page, IDC_ADD);
    QCOMPARE(Items(Control<QListWidget>(page, IDC_LISTBOX)), QStringList{"NotePad"});
    QCOMPARE(Control<QLineEdit>(page, IDC_ENTRY)->text(), QString());
    // Enter in the field adds too.
    Type(page, IDC_ENTRY, "VI");
    QTest::keyClick(Control<QLineEdit>(page, IDC_ENTRY), Qt::Key_Return);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(Entries(s_->ExcludedExes), (QStringList{"notepad", "vi"}));
  }

  void ADotInAnExeNameBeepsTwiceAndIsDropped() {
    // On row 6 a typed '.' is dropped: "e.exe" becomes "eexe", and two beeps are recorded in the
    // order listed.
    NotebookPage* page = Open(6);
    Type(page, IDC_ENTRY, "e.exe");
    QCOMPARE(Control<QLineEdit>(page, IDC_ENTRY)->text(), QString("eexe"));
    QCOMPARE(rec_.beeps, (std::vector<std::pair<unsigned long, unsigned long>>{{524, 100},
                                                                                {262, 100}}));
    // A window title takes the dot.
    rec_.beeps.clear();
    // Row 7 holds included window titles. There the same entry field keeps the dot and nothing
    // beeps.
    dlg_->RequestTurn(7);
    NotebookPage* titles = dlg_->PageWindow(7);
    QCOMPARE(Control<QLabel>(titles, IDC_ENTRYLABEL)->text(), QString("Window Title to Include"));
    Type(titles, IDC_ENTRY, "a.b");
    QCOMPARE(Control<QLineEdit>(titles, IDC_ENTRY)->text(), QString("a.b"));
    QVERIFY(rec_.beeps.empty());
  }

  void EntriesBeyondSeventyNineCharactersAreCutWithANotice() {
    NotebookPage* page = Open(4);
    // An 80-character limit lets the 80th character in, and Add then cuts the entry to 79. Here 79
    // 'a' followed by 'b' is stored as 79 'a', with one notice, and the field is cleared.
    QCOMPARE(Control<QLineEdit>(page, IDC_ENTRY)->maxLength(), 80);
    const QString eighty = QString(79, 'a') + "b";
    Type(page, IDC_ENTRY, eighty);
    MessageBoxes boxes;
    Click(page, IDC_ADD);
    QCOMPARE(boxes.seen.size(), std::size_t(1));
    QVERIFY(boxes.seen[0].startsWith("Entry shortened: Entries hold at most 79 characters."));
    QCOMPARE(Control<QLineEdit>(page, IDC_ENTRY)->text(), QString());
    QCOMPARE(Items(Control<QListWidget>(page, IDC_LISTBOX)), QStringList{QString(79, 'a')});
  }

  void TheFiftyFirstEntryIsRefused() {
    // Fills the list to 50. Surplus holds one more entry, which the page does not show, so the
    // list counts 50.
    for (int i = 0; i < 50; ++i) QVERIFY(s_->ExcludedTitles.Append("t" + std::to_string(i)));
    s_->ExcludedTitles.Surplus = {"kept beyond fifty"};
    NotebookPage* page = Open(4);
    auto* list = Control<QListWidget>(page, IDC_LISTBOX);
    QCOMPARE(list->count(), 50);
    Type(page, IDC_ENTRY, "one more");
    MessageBoxes boxes;
    Click(page, IDC_ADD);
    QCOMPARE(boxes.seen, (std::vector<QString>{
                             "Too many entries: "
                             "Sorry, you cannot have more than 50 entries in this list!"}));
    QCOMPARE(list->count(), 50);
    // The refused text stays in the field, so after a deletion Add can be clicked again without
    // retyping.
    QCOMPARE(Control<QLineEdit>(page, IDC_ENTRY)->text(), QString("one more"));
    // Delete with no selection changes nothing; with one, the item goes and Add works.
    list->clearSelection();
    Click(page, IDC_DELETE);
    QCOMPARE(list->count(), 50);
    list->item(0)->setSelected(true);
    // Deleting row 0, "t0", leaves 49 rows. The next Add brings the count back to 50: t1 to t49
    // and then "one more", while the surplus entry is kept.
    Click(page, IDC_DELETE);
    QCOMPARE(list->count(), 49);
    Click(page, IDC_ADD);
    QCOMPARE(list->count(), 50);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->ExcludedTitles.Count, 50);
    QCOMPARE(QString(s_->ExcludedTitles.Entry(0)), QString("t1"));
    QCOMPARE(QString(s_->ExcludedTitles.Entry(49)), QString("one more"));
    QCOMPARE(s_->ExcludedTitles.Surplus.size(), std::size_t(1));
  }

  void TextOutsideTheCodePageIsRefused() {
    NotebookPage* page = Open(4);
    // Pasted text (typing goes through the keyboard): 850 has é, not €.
    Control<QLineEdit>(page, IDC_ENTRY)->setText(QString::fromUtf8("Caf\u00e9 \u20ac"));
    MessageBoxes boxes;
    Click(page, IDC_ADD);
    QCOMPARE(boxes.seen,
             (std::vector<QString>{
                 "Error in Add: The text holds a character that code page 850 does not have."}));
    QCOMPARE(Control<QListWidget>(page, IDC_LISTBOX)->count(), 0);
    // The upper-case É converts and is stored lowercased, like every other entry.
    Control<QLineEdit>(page, IDC_ENTRY)->setText(QString::fromUtf8("CAF\u00c9"));
    Click(page, IDC_ADD);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->ExcludedTitles.Count, 1);
    QCOMPARE(QByteArray(s_->ExcludedTitles.Entry(0)), QByteArray("caf\x82"));  // é in 850
  }

  // ---- "~Hot Keys" ----

  void HotKeysShowTheDefaultsAndTheKeys() {
    // Row 9 shows hot keys on, with the first function selected and its chord Ctrl+Alt+p. The key
    // combo box offers lowercase letters, digits and space, but not tab, '!' or capitals.
    NotebookPage* page = Open(9);
    QVERIFY(Control<QCheckBox>(page, IDC_HOTKEYSON)->isChecked());
    auto* functions = Control<QListWidget>(page, IDC_FUNCTIONS);
    QCOMPARE(Items(functions), (QStringList{"Switch to Orthovigil", "Switch Back"}));
    QCOMPARE(functions->currentRow(), 0);
    QCOMPARE(Control<QLabel>(page, IDC_FUNCNAME)->text(), QString("Switch to Orthovigil"));
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Ctrl+Alt+p"));
    QVERIFY(Control<QRadioButton>(page, IDC_ALT)->isChecked());
    auto* keys = Control<QComboBox>(page, IDC_KEYS);
    QCOMPARE(keys->currentText(), QString("p"));
    QStringList offered;
    for (int i = 0; i < keys->count(); ++i) offered << keys->itemText(i);
    QVERIFY(!offered.contains("\t"));
    QVERIFY(!offered.contains("!"));
    QVERIFY(!offered.contains("Q"));
    QVERIFY(offered.contains("1"));
    QVERIFY(offered.contains(" "));
    // Selecting a function reloads its name, its chord and the key in the combo box.
    functions->setCurrentRow(1);
    QCOMPARE(Control<QLabel>(page, IDC_FUNCNAME)->text(), QString("Switch Back"));
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Ctrl+Alt+l"));
    QCOMPARE(keys->currentText(), QString("l"));
  }

  void BothFunctionsOnOneChordAreRefusedWithAWarning() {
    NotebookPage* page = Open(9);
    auto* functions = Control<QListWidget>(page, IDC_FUNCTIONS);
    auto* keys = Control<QComboBox>(page, IDC_KEYS);
    functions->setCurrentRow(1);  // Switch Back, Ctrl+Alt+l
    // Alt with p is already Switch to Orthovigil's chord. Bind shows one warning and leaves Switch
    // Back at Ctrl+Alt+l.
    Click(page, IDC_ALT);
    keys->setCurrentIndex(keys->findText("p"));  // Switch to Orthovigil's key
    MessageBoxes boxes;
    Click(page, IDC_BIND);
    QTRY_COMPARE(boxes.seen.size(), std::size_t(1));
    QCOMPARE(boxes.seen[0],
             QString("Hot keys: Ctrl+Alt+p is already the key of \"Switch to Orthovigil\". "
                     "Choose another key."));
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Ctrl+Alt+l"));
    // The same letter with Shift is another chord.
    Click(page, IDC_SHIFT);
    keys->setCurrentIndex(keys->findText("p"));
    Click(page, IDC_BIND);
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Ctrl+Shift+p"));
    PressOk();
    QTRY_VERIFY(Closed());
    // The successful Bind showed no further box.
    QCOMPARE(boxes.seen.size(), std::size_t(1));
    QCOMPARE(s_->HotKeyTable[0].usModifier, 0x20);
    // Both entries keep the scan code of p and differ only in their modifier values.
    QCOMPARE(s_->HotKeyTable[1].usScanCode, s_->HotKeyTable[0].usScanCode);
    QCOMPARE(s_->HotKeyTable[1].usModifier, 0x08);
  }

  void BindAndUnbind() {
    NotebookPage* page = Open(9);
    auto* functions = Control<QListWidget>(page, IDC_FUNCTIONS);
    auto* keys = Control<QComboBox>(page, IDC_KEYS);
    functions->setCurrentRow(1);
    // Binds Switch Back to Ctrl+Shift+x, then unbinds Switch to Orthovigil and turns hot keys off.
    Click(page, IDC_SHIFT);
    keys->setCurrentIndex(keys->findText("x"));
    Click(page, IDC_BIND);
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Ctrl+Shift+x"));
    functions->setCurrentRow(0);
    Click(page, IDC_UNBIND);
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Nothing"));
    functions->setCurrentRow(1);
    functions->setCurrentRow(0);  // an unbound function shows its name and "Nothing"
    QCOMPARE(Control<QLabel>(page, IDC_FUNCNAME)->text(), QString("Switch to Orthovigil"));
    QCOMPARE(Control<QLabel>(page, IDC_KEYSTROKE)->text(), QString("Nothing"));
    Click(page, IDC_HOTKEYSON);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(s_->HotKeyTable[1].usScanCode, 0x2D);
    QCOMPARE(s_->HotKeyTable[1].usModifier, 0x08);
    // Unbind zeroes only the scan code, and the modifier stays. The record's hkSwitchBack copies
    // entry 1.
    QCOMPARE(s_->HotKeyTable[0].usScanCode, 0);
    QCOMPARE(s_->HotKeyTable[0].usModifier, 0x20);  // the modifier stays
    QCOMPARE(s_->Record.hkSwitchBack.usScanCode, 0x2D);
    QCOMPARE(s_->Record.fHotKeys, 0u);
    // Reopened, the page shows what was stored.
    NotebookPage* again = Open(9);
    QCOMPARE(Control<QLabel>(again, IDC_KEYSTROKE)->text(), QString("Nothing"));
    QVERIFY(!Control<QRadioButton>(again, IDC_ALT)->isChecked());
    QVERIFY(!Control<QRadioButton>(again, IDC_SHIFT)->isChecked());
    Control<QListWidget>(again, IDC_FUNCTIONS)->setCurrentRow(1);
    QCOMPARE(Control<QLabel>(again, IDC_KEYSTROKE)->text(), QString("Ctrl+Shift+x"));
    QVERIFY(Control<QRadioButton>(again, IDC_SHIFT)->isChecked());
  }

  // ---- "~Abbreviations" ----

  void FiftyAbbreviationsAreTheLimit() {
    // Abbreviations and ExpandsTo grow in step, so pair i is "a<i>" and "e<i>".
    for (int i = 0; i < 50; ++i) {
      QVERIFY(s_->Abbreviations.Append("a" + std::to_string(i)));
      QVERIFY(s_->ExpandsTo.Append("e" + std::to_string(i)));
    }
    NotebookPage* page = Open(10);
    // The tree shows all 50 stored pairs.
    QCOMPARE(Control<QTreeWidget>(page, IDC_CONTAINER)->topLevelItemCount(), 50);
    MessageBoxes boxes;
    // The limit is checked before the fields, so this box appears whatever they hold.
    Click(page, IDC_ABBREVADD);  // whatever the fields hold
    QCOMPARE(boxes.seen, (std::vector<QString>{
                             "Too many Abbreviations: "
                             "Sorry, you cannot have more than 50 abbreviations!"}));
    QCOMPARE(Control<QTreeWidget>(page, IDC_CONTAINER)->topLevelItemCount(), 50);
  }

  void EmptyAbbreviationsAreRefused() {
    NotebookPage* page = Open(10);
    MessageBoxes boxes;
    // An abbreviation of spaces alone counts as empty, as does an empty expansion. Both give the
    // same box, and nothing is added.
    Type(page, IDC_ABBREV, "   ");
    Type(page, IDC_EXPANSION, "something");
    Click(page, IDC_ABBREVADD);
    Type(page, IDC_ABBREV, "x");
    Type(page, IDC_EXPANSION, "");
    Click(page, IDC_ABBREVADD);
    QCOMPARE(boxes.seen, (std::vector<QString>{"Error in Add: Cannot add an empty string",
                                               "Error in Add: Cannot add an empty string"}));
    QCOMPARE(Control<QTreeWidget>(page, IDC_CONTAINER)->topLevelItemCount(), 0);
  }

  void TehIsTrimmedAndItsExpansionKeptAsTyped() {
    NotebookPage* page = Open(10);
    // Abbreviations are limited to 29 characters and expansions to 50.
    QCOMPARE(Control<QLineEdit>(page, IDC_ABBREV)->maxLength(), 29);
    QCOMPARE(Control<QLineEdit>(page, IDC_EXPANSION)->maxLength(), 50);
    // The abbreviation is trimmed to "teh", while the expansion keeps its spaces. Both fields are
    // cleared after Add.
    Type(page, IDC_ABBREV, "  teh  ");
    Type(page, IDC_EXPANSION, " the ");
    Click(page, IDC_ABBREVADD);
    QCOMPARE(Control<QLineEdit>(page, IDC_ABBREV)->text(), QString());
    QCOMPARE(Control<QLineEdit>(page, IDC_EXPANSION)->text(), QString());
    // Unchecking the abbreviations box clears both fAbbreviations and AbbreviationsOn.
    Click(page, IDC_ABBREVSON);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(Entries(s_->Abbreviations), QStringList{"teh"});
    QCOMPARE(Entries(s_->ExpandsTo), QStringList{" the "});
    QCOMPARE(s_->Record.fAbbreviations, 0u);
    QCOMPARE(s_->AbbreviationsOn, 0u);
  }

  void AnExistingAbbreviationIsReplacedOnlyOnYes() {
    // Stores the pairs "teh"/"teh!" and "adn"/"adn!".
    for (const char* pair : {"teh", "adn"}) {
      QVERIFY(s_->Abbreviations.Append(pair));
      QVERIFY(s_->ExpandsTo.Append(std::string(pair) + "!"));
    }
    NotebookPage* page = Open(10);
    auto* container = Control<QTreeWidget>(page, IDC_CONTAINER);
    // No: nothing changes and the fields keep their text.
    {
      MessageBoxes boxes;
      boxes.Answer(QMessageBox::No);
      // "TEH" matches the stored "teh" regardless of case, so Add asks before replacing it.
      Type(page, IDC_ABBREV, "TEH");
      Type(page, IDC_EXPANSION, "the");
      Click(page, IDC_ABBREVADD);
      QCOMPARE(boxes.seen,
               (std::vector<QString>{"Warning: String already defined - Do you want to modify?"}));
      QCOMPARE(container->topLevelItemCount(), 2);
      QCOMPARE(container->topLevelItem(0)->text(0), QString("teh"));
      QCOMPARE(Control<QLineEdit>(page, IDC_ABBREV)->text(), QString("TEH"));
    }
    // Yes: one pair, TEH, at the end.
    {
      MessageBoxes boxes;
      boxes.Answer(QMessageBox::Yes);
      // The fields still hold "TEH" and "the" from the refused round. On Yes, the old pair goes
      // and the new one is appended with its own case.
      Click(page, IDC_ABBREVADD);
      QCOMPARE(boxes.seen.size(), std::size_t(1));
    }
    QCOMPARE(container->topLevelItemCount(), 2);
    QCOMPARE(container->topLevelItem(0)->text(0), QString("adn"));
    QCOMPARE(container->topLevelItem(1)->text(0), QString("TEH"));
    QCOMPARE(container->topLevelItem(1)->text(1), QString("the"));
    // Change: Enter on a record loads it into the fields.
    container->setCurrentItem(container->topLevelItem(0));
    container->setFocus();
    // Enter on the selected row copies its pair into the fields and leaves the row in the tree.
    QTest::keyClick(container, Qt::Key_Return);
    QCOMPARE(Control<QLineEdit>(page, IDC_ABBREV)->text(), QString("adn"));
    QCOMPARE(Control<QLineEdit>(page, IDC_EXPANSION)->text(), QString("adn!"));
    // Delete without a selection changes nothing; with one it removes the pair.
    container->clearSelection();
    Click(page, IDC_ABBREVDELETE);
    QCOMPARE(container->topLevelItemCount(), 2);
    container->topLevelItem(0)->setSelected(true);
    // Removes "adn", so OK stores only the TEH pair.
    Click(page, IDC_ABBREVDELETE);
    PressOk();
    QTRY_VERIFY(Closed());
    QCOMPARE(Entries(s_->Abbreviations), QStringList{"TEH"});
    QCOMPARE(Entries(s_->ExpandsTo), QStringList{"the"});
  }
};

QTEST_MAIN(PagesTest)
#include "test_pages.moc"
