// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary browser offscreen against a scripted engine: the lock shared with the
// checker, opening the dictionary, searching and stopping, deleting, adding, the list's
// colours and the busy animation.
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "../scripted_engine.h"
#include "browser/ui/browser.h"
#include "browser/ui/wordview.h"
#include "platform/instance.h"
#include "platform/qt/controls.h"
#include "platform/qt/queuepump.h"
#include "testing/tempdir.h"

using namespace vigdict;
using namespace vigdict::ui;
using namespace platform;
using vigdict::testing::ScriptedEngine;

namespace {

using platform::Control;

// One message box the browser asked for, recorded in place of showing it.
struct Box {
  QString text, title;
  BoxKind kind;
};

}  // namespace

// Runs the browser offscreen with a ScriptedEngine and recording services, so each test can script
// the engine's words and see every box and beep; each test makes a fresh engine and temporary
// folder in init, and cleanup ends any browser left running.
class BrowserTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    hab_ = WinInitialize(0);
    QVERIFY(hab_ != 0);
    hmq_ = WinCreateMsgQueue(hab_, kDialogQueueSize);
    QVERIFY(hmq_ != 0);
    // The pump hands this test thread's message queue to Qt's event loop, so the browser's posted
    // messages are handled while QTRY_ and qWaitFor spin; with SetQuitsApplication(false) ending
    // one browser does not quit the test application.
    pump_ = std::make_unique<QueuePump>(hab_, hmq_);
    pump_->SetQuitsApplication(false);
  }

  void cleanupTestCase() {
    pump_.reset();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  // Each test gets a new folder holding a file named orthovig.dct and a new engine, so counters
  // such as closes and stemCalls start at zero.
  void init() {
    tmp_ = std::make_unique<testing_support::TempDir>();
    QVERIFY(testing_support::WriteFile(tmp_->File("orthovig.dct"), "dictionary"));
    engine_ = std::make_unique<ScriptedEngine>();
    boxes_.clear();
    beeps_.clear();
    boxAnswer_ = MBID_OK;
    services_ = {};
    services_.engine = engine_.get();
    // With every variable unset the dictionary can only be found in currentFolder, the temporary
    // folder.
    services_.environment = [](const char*) -> const char* { return nullptr; };
    services_.currentFolder = tmp_->Path().string();
    // Boxes are recorded, not shown, and answer boxAnswer_ (OK unless a test sets it), so a
    // question box needs no user.
    services_.messageBox = [this](QWidget*, const QString& text, const QString& title,
                                  BoxKind kind) {
      boxes_.push_back({text, title, kind});
      return boxAnswer_;
    };
    services_.beep = [this](ULONG freq, ULONG ms) { beeps_.push_back({freq, ms}); };
    services_.alarm = [] {};
  }

  // Release comes before End because a held search waits in ScriptedEngine::Hold until released;
  // without it the search thread would never return.
  void cleanup() {
    if (browser_) {
      engine_->Release();
      browser_->End();
      browser_.reset();
    }
  }

  // --- start and the dictionary ---------------------------------------------------------

  void RefusedWhileTheCheckerHoldsTheLock() {
    void* checker = nullptr;  // the checker's single-instance block
    // Allocating the shared block under kSharedBlockName plays the part of a running checker
    // holding the single-instance lock.
    QCOMPARE(DosAllocSharedMem(&checker, kSharedBlockName, 4, PAG_COMMIT | PAG_WRITE), NO_ERROR);
    {
      Browser browser(services_, hab_);
      // Start fails while the block exists, leaves no dialog and never opens the dictionary.
      QVERIFY(!browser.Start());
      QCOMPARE(browser.Dialog(), nullptr);
    }
    QCOMPARE(boxes_.size(), 1u);
    // The holder is named (here this test program holds the lock).
    QCOMPARE(boxes_[0].text,
             QString("VigDict cannot run at same time as Orthovigil: %1 (process %2) is running. "
                     "Close it first.")
                 .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                 .arg(QCoreApplication::applicationPid()));
    QCOMPARE(boxes_[0].title, QString("VigDict Error"));
    QCOMPARE(boxes_[0].kind, BoxKind::kError);
    QVERIFY(engine_->initDictionary.empty());
    QCOMPARE(DosFreeMem(checker), NO_ERROR);

    // Once the checker has gone the browser starts, and holds the lock against it.
    StartBrowser();
    // Allocation now reports ERROR_ALREADY_EXISTS, so the started browser holds the same named
    // block.
    QCOMPARE(DosAllocSharedMem(&checker, kSharedBlockName, 4, PAG_COMMIT), ERROR_ALREADY_EXISTS);
    browser_->End();
    // After End the name is free again, so End gives the lock back.
    QCOMPARE(DosAllocSharedMem(&checker, kSharedBlockName, 4, PAG_COMMIT), NO_ERROR);
    QCOMPARE(DosFreeMem(checker), NO_ERROR);
  }

  // Rows map the engine's InitDictionary answer to what the dialog shows: 0, 7 and 3 all open the
  // dictionary, 3 labels the user-word file "*none*", and 1 and 2 fail with a box.
  void OpensTheDictionaryAndNamesTheUserWordFile_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("failure");
    QTest::newRow("opened") << 0 << "WORDS.USR" << "";
    QTest::newRow("other answers open too") << 7 << "WORDS.USR" << "";
    QTest::newRow("no user-word file") << 3 << "*none*" << "";
    QTest::newRow("dictionary unreadable") << 1 << "" << "Unable to initialize Dictionary";
    QTest::newRow("dictionary damaged") << 2 << "" << "Unable to initialize Dictionary";
  }
  void OpensTheDictionaryAndNamesTheUserWordFile() {
    QFETCH(int, answer);
    QFETCH(QString, label);
    QFETCH(QString, failure);
    engine_->initAnswer = static_cast<USHORT>(answer);
    // No waiting for the open here, since in the failing rows the dictionary never opens and
    // StartBrowser would only wait and warn.
    DictDialog* dialog = StartBrowser(false);
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(!engine_->initDictionary.empty());
    QCOMPARE(engine_->initDictionary, tmp_->File("orthovig.dct").string());
    QCOMPARE(engine_->initUserWords, tmp_->File("words.usr").string());
    // The engine is always asked with flag 1.
    QCOMPARE(engine_->initFlag, 1);
    if (failure.isEmpty()) {
      QCOMPARE(Control<QLabel>(dialog, IDC_USERLABEL)->text(), label);
      QVERIFY(dialog->DictionaryOpen());
      QVERIFY(boxes_.empty());
    } else {
      QTRY_VERIFY(!dialog->isVisible());
      QCOMPARE(dialog->result(), DictDialog::kFailed);
      QCOMPARE(boxes_.size(), 1u);
      QCOMPARE(boxes_[0].text, failure);
      QCOMPARE(boxes_[0].title, QString("VIGDICT Error"));
      QVERIFY(!dialog->DictionaryOpen());
      // After a failed open the dialog closes with kFailed and Run returns 1.
      QCOMPARE(browser_->Run(), 1);
    }
  }

  // With no dictionary file in the only searched folder the browser boxes "Could not find
  // dictionary", never calls InitDictionary and Run returns 1.
  void WithoutADictionaryItEnds() {
    std::filesystem::remove(tmp_->File("orthovig.dct"));
    StartBrowser(false);
    QTRY_VERIFY(!browser_->Dialog()->isVisible());
    QCOMPARE(boxes_.size(), 1u);
    QCOMPARE(boxes_[0].text, QString("Could not find dictionary"));
    QCOMPARE(boxes_[0].title, QString("VIGDICT Error"));
    QVERIFY(engine_->initDictionary.empty());
    QCOMPARE(browser_->Run(), 1);
  }

  // Checks the dialog's starting state: Add and Delete off, Search the default button, and the
  // mode spin box cycling similarity, stem, similarity.
  void StartsWithTheControlsAsTheyShouldBe() {
    DictDialog* dialog = StartBrowser();
    QCOMPARE(dialog->windowTitle(), QString("ORTHOVIGIL Dictionary Viewer v1.2"));
    QVERIFY(!Control<QPushButton>(dialog, IDC_ADD)->isEnabled());
    QVERIFY(!Control<QPushButton>(dialog, IDC_DELETE)->isEnabled());
    QVERIFY(Control<QPushButton>(dialog, IDC_SEARCH)->isDefault());
    QCOMPARE(Control<QPushButton>(dialog, IDC_SEARCH)->text(), QString("&Search"));
    auto* mode = Control<QSpinBox>(dialog, IDC_MODE);
    QCOMPARE(mode->text(), QString("similarity"));
    mode->stepUp();
    QCOMPARE(mode->text(), QString("stem"));
    mode->stepUp();
    QCOMPARE(mode->text(), QString("similarity"));
    auto* slider = Control<QSlider>(dialog, IDC_EXACTNESS);
    // The engine's range: every position of the arm is an exactness the engine tells apart.
    QCOMPARE(slider->minimum(), 50);
    QCOMPARE(slider->maximum(), 99);
    QCOMPARE(slider->value(), 75);
    QCOMPARE(Control<QLabel>(dialog, IDC_EXACTVALUE)->text(), QString("75"));
    // 40 is below the slider's minimum, so QSlider clamps it to 50 and the label follows.
    slider->setValue(40);
    QCOMPARE(Control<QLabel>(dialog, IDC_EXACTVALUE)->text(), QString("50"));
    slider->setValue(99);
    QCOMPARE(Control<QLabel>(dialog, IDC_EXACTVALUE)->text(), QString("99"));
    QCOMPARE(Control<QLabel>(dialog, IDC_BUILD)->text(), QString("61"));
    QCOMPARE(Control<QLabel>(dialog, IDC_DICTLABEL)->text(), QString("ORTHOVIG.DCT"));
    QCOMPARE(Control<QLabel>(dialog, IDC_STATUS)->text(), QString(" "));
    QCOMPARE(Control<QLabel>(dialog, IDC_ANIMATION)->pixmap().size(), QSize(48, 48));
    QCOMPARE(dialog->ObjectWindow() != 0, true);
    char cls[64] = {};
    WinQueryClassName(dialog->ObjectWindow(), sizeof cls, cls);
    QCOMPARE(QString(cls), QString("VigDictObjectWindow"));
  }

  // --- searching --------------------------------------------------------------------------

  void AnEmptyFieldStillSearches_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("similarity") << kModeSimilarity;
    QTest::newRow("stem") << kModeStem;
  }
  // Rows cover both modes; the engine posts cat, Ant, bee, and the list shows them ascending with
  // case ignored.
  void AnEmptyFieldStillSearches() {
    QFETCH(int, mode);
    engine_->words = {{"cat", 0}, {"Ant", 1}, {"bee", 0}};
    DictDialog* dialog = StartBrowser();
    Control<QSpinBox>(dialog, IDC_MODE)->setValue(mode);
    QVERIFY(Control<QLineEdit>(dialog, IDC_WORD)->text().isEmpty());
    Click(dialog, IDC_SEARCH);
    // The status text ends in a space, and its count is the number of words listed.
    QTRY_COMPARE(Status(dialog), QString("3 words found "));
    // An empty field still reaches the engine, as an empty word.
    QCOMPARE(engine_->lastWord, std::string());
    QCOMPARE(mode == kModeStem ? engine_->stemCalls.load() : engine_->matchCalls.load(), 1);
    if (mode == kModeSimilarity) QCOMPARE(engine_->lastExactness, 75);
    QCOMPARE(Listed(dialog), (QStringList{"Ant", "bee", "cat"}));
    QVERIFY(dialog->Idle());
    QVERIFY(Control<QPushButton>(dialog, IDC_ADD)->isEnabled());
    QVERIFY(Control<QPushButton>(dialog, IDC_EXIT)->isEnabled());
    QCOMPARE(Control<QPushButton>(dialog, IDC_SEARCH)->text(), QString("&Search"));
  }

  // The field's text goes to the engine converted to code page 850, with the slider's value as
  // exactness.
  void TheSearchUsesTheFieldTheModeAndTheExactness() {
    DictDialog* dialog = StartBrowser();
    Control<QLineEdit>(dialog, IDC_WORD)->setText(QString::fromUtf8("d\u00e9j\u00e0 vu and more"));
    Control<QSlider>(dialog, IDC_EXACTNESS)->setValue(90);
    Click(dialog, IDC_SEARCH);
    QTRY_VERIFY(dialog->Idle());
    QTRY_COMPARE(engine_->matchCalls.load(), 1);
    QCOMPARE(engine_->lastWord, std::string("d\x82j\x85 vu and more"));  // code page 850
    QCOMPARE(engine_->lastExactness, 90);
    // A stem is the first 19 characters.
    Control<QSpinBox>(dialog, IDC_MODE)->setValue(kModeStem);
    // 26 letters are typed, and in stem mode the engine gets only the first 19, "a" to "s".
    Control<QLineEdit>(dialog, IDC_WORD)->setText("abcdefghijklmnopqrstuvwxyz");
    Click(dialog, IDC_SEARCH);
    QTRY_COMPARE(engine_->stemCalls.load(), 1);
    QTRY_VERIFY(dialog->Idle());
    QCOMPARE(engine_->lastWord, std::string("abcdefghijklmnopqrs"));
  }

  // The engine posts five words, holds until stopped, then posts two late words and waits for
  // Release.
  void StopCountsWhatWasListedAndTheNextSearchWaitsForTheLast() {
    engine_->words = {{"a", 0}, {"b", 1}, {"c", 0}, {"d", 0}, {"e", 1}};
    engine_->holdAfter = 5;
    engine_->lateWords = {{"late", 0}, {"later", 1}};
    DictDialog* dialog = StartBrowser();
    Control<QSpinBox>(dialog, IDC_MODE)->setValue(kModeStem);
    Click(dialog, IDC_SEARCH);
    QCOMPARE(Status(dialog), QString("Searching......"));
    QCOMPARE(Control<QPushButton>(dialog, IDC_SEARCH)->text(), QString("&Stop"));
    QVERIFY(!Control<QPushButton>(dialog, IDC_EXIT)->isEnabled());
    QTRY_COMPARE(dialog->Model().rowCount(), 5);
    QTRY_VERIFY(engine_->holding.load());

    // A second click on the same button stops the search: the dialog goes idle at once and counts
    // the 5 listed words, and the late words posted after the stop are never listed.
    Click(dialog, IDC_SEARCH);  // Stop
    QVERIFY(dialog->Idle());
    QCOMPARE(Control<QPushButton>(dialog, IDC_SEARCH)->text(), QString("&Search"));
    QVERIFY(Control<QPushButton>(dialog, IDC_EXIT)->isEnabled());
    QTRY_COMPARE(Status(dialog), QString("5 words found "));
    QVERIFY(!dialog->Animating());
    QCOMPARE(dialog->AnimationFrame(), 0);

    // The engine is still busy with the stopped search: a new one waits for it.
    engine_->words = {{"new", 0}};
    engine_->holdAfter = SIZE_MAX;
    // The stopped search's thread is still held, so the new search is not started: stemCalls stays
    // 1, the button is off and the old five rows stay until Release lets the old thread end.
    Click(dialog, IDC_SEARCH);
    QCOMPARE(Status(dialog), QString("Waiting for the last search to stop..."));
    QVERIFY(!Control<QPushButton>(dialog, IDC_SEARCH)->isEnabled());
    QCOMPARE(engine_->stemCalls.load(), 1);
    QCOMPARE(dialog->Model().rowCount(), 5);
    engine_->Release();
    // Only then does the second stem search run, and its single word replaces the list.
    QTRY_COMPARE(Status(dialog), QString("1 words found "));
    QCOMPARE(engine_->stemCalls.load(), 2);
    QCOMPARE(Listed(dialog), QStringList{"new"});
    QVERIFY(Control<QPushButton>(dialog, IDC_SEARCH)->isEnabled());
  }

  // One word and then a hold keep the search running long enough for the animation to reach frame
  // 2 within 5 seconds.
  void TheAnimationRunsWhileSearching() {
    engine_->words = {{"a", 0}};
    engine_->holdAfter = 1;
    DictDialog* dialog = StartBrowser();
    Control<QSpinBox>(dialog, IDC_MODE)->setValue(kModeStem);
    const QImage first = Control<QLabel>(dialog, IDC_ANIMATION)->pixmap().toImage();
    Click(dialog, IDC_SEARCH);
    QTRY_VERIFY(dialog->Animating());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->AnimationFrame() >= 2, 5000);
    QVERIFY(Control<QLabel>(dialog, IDC_ANIMATION)->pixmap().toImage() != first);
    // Stopping halts the animation and puts frame 0's image back, the same one shown before the
    // search.
    Click(dialog, IDC_SEARCH);
    QTRY_VERIFY(!dialog->Animating());
    QCOMPARE(dialog->AnimationFrame(), 0);
    QCOMPARE(Control<QLabel>(dialog, IDC_ANIMATION)->pixmap().toImage(), first);
  }

  // --- the list ---------------------------------------------------------------------------

  void UserWordsAreRedAndDictionaryWordsBlue() {
    // A mark of 0 is a dictionary word drawn in kMainWordColour, a mark of 1 a user word in
    // kUserWordColour; each row's grabbed pixels must hold its own colour and not the other's.
    engine_->words = {{"mainword", 0}, {"userword", 1}};
    DictDialog* dialog = StartBrowser();
    Click(dialog, IDC_SEARCH);
    QTRY_COMPARE(Status(dialog), QString("2 words found "));
    QListView* list = dialog->List();
    for (int row = 0; row < 2; ++row) {
      const QModelIndex index = dialog->Model().index(row, 0);
      const QRect rect = list->visualRect(index);
      QVERIFY(!rect.isEmpty());
      // Items are as wide as the longest text times (average character width + 2).
      QStyleOptionViewItem option;
      option.initFrom(list);
      // Both texts are 8 characters long, so each item is 8 times the average character width plus
      // 2.
      QCOMPARE(list->itemDelegate()->sizeHint(option, index).width(),
               8 * (list->fontMetrics().averageCharWidth() + 2));
      const QImage image = list->viewport()->grab(rect).toImage();
      const QColor expected = row == 0 ? kMainWordColour : kUserWordColour;
      QVERIFY2(HasColour(image, expected), qPrintable(QString("row %1").arg(row)));
      QVERIFY(!HasColour(image, row == 0 ? kUserWordColour : kMainWordColour));
    }
  }

  // --- deleting and adding ----------------------------------------------------------------

  void DeletingStopsAtTheFirstFailure() {
    // The list sorts to one, three, two, zero, and deleting "three" is set to fail.
    engine_->words = {{"one", 0}, {"three", 1}, {"two", 0}, {"zero", 0}};
    engine_->failDeletes = {"three"};
    DictDialog* dialog = StartBrowser();
    Click(dialog, IDC_SEARCH);
    QTRY_COMPARE(Status(dialog), QString("4 words found "));
    QVERIFY(!Control<QPushButton>(dialog, IDC_DELETE)->isEnabled());
    Select(dialog, {0, 1, 2});  // one, three, two
    QVERIFY(Control<QPushButton>(dialog, IDC_DELETE)->isEnabled());

    // Cancel at the question leaves the engine untouched.
    boxAnswer_ = MBID_CANCEL;
    Click(dialog, IDC_DELETE);
    QCOMPARE(boxes_.size(), 1u);
    QCOMPARE(boxes_[0].text,
             QString("This will delete the selected words from the Dictionary or User Words File"));
    QCOMPARE(boxes_[0].title, QString("Delete Selected words"));
    QCOMPARE(boxes_[0].kind, BoxKind::kQuestion);
    QVERIFY(engine_->deleteCalls.empty());

    boxAnswer_ = MBID_OK;
    Click(dialog, IDC_DELETE);
    // Words are deleted in list order and the run stops at the first failure: "one" goes, "three"
    // fails, and "two" is never tried.
    QCOMPARE(engine_->deleteCalls, (std::vector<std::string>{"one", "three"}));
    QCOMPARE(Listed(dialog), (QStringList{"three", "two", "zero"}));
    QCOMPARE(Status(dialog), QString("three not deleted"));
    QCOMPARE(beeps_.size(), 1u);
    QCOMPARE(beeps_[0], std::make_pair(ULONG(100), ULONG(100)));
    // "three" and "two" stay selected, yet Delete is turned off and one beep of 100, 100 sounds.
    QCOMPARE(dialog->List()->selectionModel()->selectedRows().size(), 2);
    QVERIFY(!Control<QPushButton>(dialog, IDC_DELETE)->isEnabled());

    // Once it can be deleted, the rest goes.
    engine_->failDeletes.clear();
    // Rows 0 and 1 are now "three" and "two".
    Select(dialog, {0, 1});
    Click(dialog, IDC_DELETE);
    QCOMPARE(Listed(dialog), QStringList{"zero"});
    QCOMPARE(Status(dialog), QString("Word deleted"));
  }

  // The 21-character word is passed whole to DeleteWord, with none of the 19-character cut that
  // stem searches use.
  void DeletesTheWholeWordAsListed() {
    engine_->words = {{"internationalizations", 0}};
    DictDialog* dialog = StartBrowser();
    Click(dialog, IDC_SEARCH);
    QTRY_COMPARE(Status(dialog), QString("1 words found "));
    Select(dialog, {0});
    Click(dialog, IDC_DELETE);
    QCOMPARE(engine_->deleteCalls, std::vector<std::string>{"internationalizations"});
  }

  // Add does nothing until a search has finished; once on, it reports "Word added", and an engine
  // answer of 0 gives an "Add Error" box.
  void AddIsOpenAfterTheFirstSearchAndReports() {
    DictDialog* dialog = StartBrowser();
    auto* add = Control<QPushButton>(dialog, IDC_ADD);
    Control<QLineEdit>(dialog, IDC_WORD)->setText("Zyzzyva");
    Click(dialog, IDC_ADD);
    QVERIFY(engine_->addCalls.empty());
    Click(dialog, IDC_SEARCH);
    QTRY_VERIFY(add->isEnabled());
    Click(dialog, IDC_ADD);
    QCOMPARE(engine_->addCalls, std::vector<std::string>{"Zyzzyva"});
    QCOMPARE(Status(dialog), QString("Word added"));
    engine_->addAnswer = 0;
    Click(dialog, IDC_ADD);
    QCOMPARE(boxes_.size(), 1u);
    QCOMPARE(boxes_[0].text, QString("Unable to add word"));
    QCOMPARE(boxes_[0].title, QString("Add Error"));
  }

  // --- help ------------------------------------------------------------------------------

  void HelpGoesToTheHelpInstanceAndIsOffWithoutOne() {
    // Records what the browser asks of its help object, so the test can check the dialog is
    // attached and which control's help is shown.
    struct RecordingHelp : BrowserHelp {
      QDialog* attached = nullptr;
      std::vector<int> shown;
      void Attach(QDialog* dialog) override { attached = dialog; }
      void ShowHelp(int control) override { shown.push_back(control); }
    } help;
    services_.help = &help;
    DictDialog* dialog = StartBrowser();
    QCOMPARE(help.attached, static_cast<QDialog*>(dialog));
    QVERIFY(Control<QPushButton>(dialog, DID_HELP)->isEnabled());
    Click(dialog, DID_HELP);
    // The Help button asks for help with control 0.
    QCOMPARE(help.shown, std::vector<int>{0});
    browser_->End();

    services_.help = nullptr;
    dialog = StartBrowser();
    // Without a help object the Help button is off.
    QVERIFY(!Control<QPushButton>(dialog, DID_HELP)->isEnabled());
  }

  // --- the end ----------------------------------------------------------------------------

  void ExitEndsAndClosesTheDictionaryEvenWhileSearching() {
    // A search held after one word keeps the engine busy while the dialog is closed by reject,
    // since Exit is off during a search.
    engine_->words = {{"a", 0}};
    engine_->holdAfter = 1;
    DictDialog* dialog = StartBrowser();
    Control<QSpinBox>(dialog, IDC_MODE)->setValue(kModeStem);
    Click(dialog, IDC_SEARCH);
    QTRY_VERIFY(engine_->holding.load());
    QVERIFY(!Control<QPushButton>(dialog, IDC_EXIT)->isEnabled());
    dialog->reject();  // the window's close button, or Escape
    // Release lets the held search end; Run then returns 0 with the dictionary closed once and no
    // engine call still running.
    engine_->Release();
    QCOMPARE(browser_->Run(), 0);
    QCOMPARE(engine_->closes.load(), 1);
    QVERIFY(!engine_->running.load());

    // Exit, when idle.
    engine_->words.clear();
    engine_->holdAfter = SIZE_MAX;
    dialog = StartBrowser();
    Click(dialog, IDC_EXIT);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(browser_->Run(), 0);
    QCOMPARE(engine_->closes.load(), 2);
  }

 private:
  // Makes a new Browser over services_, replacing any earlier one, and gives nullptr if Start
  // refuses. waitForOpen spins events until DictionaryOpen, giving up after qWaitFor's default
  // timeout with only a warning, so the test's own checks decide.
  DictDialog* StartBrowser(bool waitForOpen = true) {
    browser_ = std::make_unique<Browser>(services_, hab_);
    if (!browser_->Start()) return nullptr;
    if (waitForOpen) {
      const bool opened = QTest::qWaitFor([this] { return browser_->Dialog()->DictionaryOpen(); });
      if (!opened) qWarning("the dictionary did not open");
    }
    return browser_->Dialog();
  }

  static void Click(DictDialog* dialog, int id) {
    QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton);
  }

  static QString Status(DictDialog* dialog) { return Control<QLabel>(dialog, IDC_STATUS)->text(); }

  // Reads each row's display text from the dialog's model, top to bottom.
  static QStringList Listed(DictDialog* dialog) {
    QStringList words;
    for (int row = 0; row < dialog->Model().rowCount(); ++row) {
      words << dialog->Model().index(row, 0).data().toString();
    }
    return words;
  }

  // Clears the selection first, so only the given rows end up selected.
  static void Select(DictDialog* dialog, std::initializer_list<int> rows) {
    auto* selection = dialog->List()->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
      selection->select(dialog->Model().index(row, 0), QItemSelectionModel::Select);
    }
  }

  // A pixel counts as the colour when each of its red, green and blue is within 39 of it, so
  // blended pixels close to the colour still match.
  static bool HasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
            std::abs(c.blue() - colour.blue()) < 40) {
          return true;
        }
      }
    }
    return false;
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  std::unique_ptr<QueuePump> pump_;
  std::unique_ptr<testing_support::TempDir> tmp_;
  std::unique_ptr<ScriptedEngine> engine_;
  BrowserServices services_;
  std::unique_ptr<Browser> browser_;
  std::vector<Box> boxes_;
  std::vector<std::pair<ULONG, ULONG>> beeps_;
  // What the recorded message box answers; init sets it back to OK for each test.
  int boxAnswer_ = MBID_OK;
};

// Makes a Qt application and runs every private slot of BrowserTest, with init and cleanup around
// each one.
QTEST_MAIN(BrowserTest)
#include "test_browser.moc"
