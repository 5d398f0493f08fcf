// SPDX-License-Identifier: GPL-3.0-or-later
// The main window offscreen, driven by the messages the checking thread, the hooks and the
// sound server post, and by the clicks and keys of a user: start of the checking thread and
// its failures, misspellings (newest first, the same word twice), the pop-up behaviours and
// their timers, Add, Match, the menus, Esc, Close, the hot keys and the status line.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "main/core/windowrules.h"
#include "main/sound/sound.h"
#include "main/ui/mainwin.h"
#include "main/ui/msgbox.h"
#include "platform/qt/queuepump.h"

using namespace orthovig;
using namespace orthovig::ui;
using platform::HWND;
using platform::MPARAM;
using platform::MRESULT;
using platform::QMSG;

namespace {

// One message box the window tried to show, captured by the shower that initTestCase installs in
// place of a real dialog.
struct Box {
  std::string title;
  std::string text;
  BoxIcon icon;
};

// One call to the hook services, in order: load is true for loadHook and false for unloadHook.
struct HookCall {
  bool load;
  ULONG arg;  // load: the object window; unload: fReleaseAll
};

// Everything the window calls outside itself, recorded.
struct Recorder {
  // Value startChecker returns; false makes the thread start fail.
  bool checkerStarts = true;
  // Returned by buildKeyboardTable; startFailuresEndTheProgram sets 1 to 3 for its keyboard
  // failures and leaves 0 otherwise.
  int keyboardResult = 0;
  // Returned by loadHook; 0 makes loading the hooks fail.
  ULONG hookResult = 1;
  int checkerStarted = 0;
  std::vector<HookCall> hooks;
  // Words addWord accepts; any other word is refused with 0 and is not recorded in added.
  std::set<std::string> addable;
  std::vector<std::string> added;
  std::vector<std::string> played;
  std::vector<HWND> focused;
  int matchResult = 1;
  std::string matchReplacement;
  std::vector<std::string> matchWords;
  // The value of CheckingPaused seen while a dialog service runs, so a test can tell that checking
  // was paused during the dialog and resumed after it.
  ULONG pausedInDialog = 0;
  int settingsResult = 1;
  int profileWrites = 0;
  // Position passed to the most recent writeProfile call.
  SWP lastWritten{};
  HWND objectWindow = 0;
  HWND soundWindow = 0;
  // Returned by writeProfile; false makes the save fail.
  bool profileWritable = true;
};

// Window procedure of the sink windows: it only hands each message to the default procedure, so
// the sinks act as targets whose queued messages the tests look at.
MRESULT SinkProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// True when a message for hwnd is waiting (it is taken).
bool TakePosted(HAB hab, HWND hwnd, ULONG msg, MPARAM* mp1 = nullptr) {
  // PM_REMOVE with the range msg..msg takes at most one matching message per call, so callers loop
  // while it returns true to empty the queue.
  QMSG q{};
  if (!platform::WinPeekMsg(hab, &q, hwnd, msg, msg, platform::PM_REMOVE)) return false;
  if (mp1 != nullptr) *mp1 = q.mp1;
  return true;
}

// Packs a key message parameter: the scan code in the top byte, a 1 in bit 16 and the flags below
// it; for example Chord(0x26, 0x0034) is 0x26000000 | 0x10000 | 0x34 = 0x26010034.
ULONG Chord(ULONG scan, ULONG flags) { return (scan << 24) | (1u << 16) | flags; }

}  // namespace

// Each private slot is run by QtTest with init() before it, and most begin with Open(), so every
// case starts from a fresh window and a fresh Recorder.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  HAB hab_ = 0;
  platform::HMQ hmq_ = 0;
  std::vector<Box> boxes_;
  Recorder rec_;
  Settings settings_;
  Checker checker_;
  std::unique_ptr<MainWindow> w_;
  // Results of each dismissed signal, in order: 0 after Close, 1 after a start failure.
  std::vector<int> dismissals_;

  // Each service captures this and reads rec_ only when it is called, so a test can change rec_
  // after the window is built and the window sees the new values.
  MainServices Services() {
    MainServices s;
    // Counts the start and returns the configured outcome; the window reaches this only when its
    // posted UM_STARTCHECKER is handled, which is why tests call Drain() first.
    s.startChecker = [this] {
      ++rec_.checkerStarted;
      return rec_.checkerStarts;
    };
    s.buildKeyboardTable = [this] { return rec_.keyboardResult; };
    s.objectWindow = [this] { return rec_.objectWindow; };
    s.playWord = [this](const char* word) { rec_.played.emplace_back(word); };
    s.loadHook = [this](HAB, HWND, HWND object, ULONG) {
      rec_.hooks.push_back({true, object});
      return rec_.hookResult;
    };
    s.unloadHook = [this](HAB, ULONG all, ULONG) { rec_.hooks.push_back({false, all}); };
    s.setDesktopFocus = [this](HWND hwnd) {
      rec_.focused.push_back(hwnd);
      return platform::TRUE;
    };
    s.addWord = [this](const char* word) {
      if (rec_.addable.count(word) == 0) return 0;
      rec_.added.emplace_back(word);
      return 1;
    };
    // Stores the configured replacement through the out pointer and records the word and the pause
    // state at the moment the dialog runs.
    s.runMatchDialog = [this](QWidget*, const std::string& word, std::string* replacement) {
      rec_.matchWords.push_back(word);
      rec_.pausedInDialog = checker_.CheckingPaused.load();
      *replacement = rec_.matchReplacement;
      return rec_.matchResult;
    };
    s.runSettings = [this](QWidget*) {
      rec_.pausedInDialog = checker_.CheckingPaused.load();
      return rec_.settingsResult;
    };
    s.runAbout = [this](QWidget*) { rec_.pausedInDialog = checker_.CheckingPaused.load(); };
    s.soundWindow = [this] { return rec_.soundWindow; };
    s.writeProfile = [this](Settings&, const SWP& pos) {
      ++rec_.profileWrites;
      rec_.lastWritten = pos;
      return rec_.profileWritable;
    };
    return s;
  }

  // A fresh window with the settings' defaults changed by change.
  void Open(const std::function<void(Settings&)>& change = {}) {
    // The old window goes first, before settings_ and checker_ are reset under it.
    w_.reset();
    settings_ = Settings{};
    SetDefaultSettings(settings_.Record);
    // The hot-key table and switches are copied from Record before change runs, so a change to
    // those Record fields does not reach the copies.
    settings_.HotKeyTable[0] = settings_.Record.hkSwitchTo;
    settings_.HotKeyTable[1] = settings_.Record.hkSwitchBack;
    settings_.HotKeysOn = settings_.Record.fHotKeys;
    settings_.AbbreviationsOn = settings_.Record.fAbbreviations;
    if (change) change(settings_);
    // Checking starts paused exactly when fStartDisabled is set, matching the unchecked check box
    // that startDisabledInstallsNoHookUntilCheckedAndLeft expects.
    checker_.CheckingPaused.store(settings_.Record.fStartDisabled);
    checker_.TargetWindow.store(0);
    // Zeroed so the last byte stays a terminator after Misspell's strncpy of at most size - 1
    // bytes.
    std::memset(checker_.word.ReportedWord, 0, sizeof checker_.word.ReportedWord);
    rec_.hooks.clear();
    boxes_.clear();
    dismissals_.clear();
    w_ = std::make_unique<MainWindow>(hab_, settings_, checker_, Services());
    QVERIFY(w_->Valid());
    connect(w_.get(), &MainWindow::dismissed, this, [this](int r) { dismissals_.push_back(r); });
    w_->ShowAtStart();
    // Offscreen the shown window becomes active; then the user goes on typing elsewhere.
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    // Deactivation with 0 makes the window act as if the user went back to another program; the
    // hook calls this causes are cleared next, so tests count only their own.
    Send(WM_ACTIVATE, platform::MPFROM2SHORT(0, 0));
    rec_.hooks.clear();
  }

  MRESULT Send(ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0) {
    return platform::WinSendMsg(w_->Hwnd(), msg, mp1, mp2);
  }

  // Handles what is queued for the GUI thread (the checker's start included).
  void Drain() { (void)platform::WinDrainMsgQueue(hab_, nullptr); }

  void Misspell(const char* word) {
    // Writes the word where the checking thread would leave it, then sends UM_MISSPELLED
    // synchronously, so the window has handled it when Send returns.
    std::strncpy(checker_.word.ReportedWord, word, sizeof checker_.word.ReportedWord - 1);
    Send(UM_MISSPELLED);
  }

  QStringList ListedWords() const {
    QStringList words;
    for (int i = 0; i < w_->WordField()->count(); ++i) words << w_->WordField()->itemText(i);
    return words;
  }

  // The user is in another program: the main window is not active.
  void ElsewhereWith(QWidget& other) {
    other.show();
    other.activateWindow();
    // QTRY_VERIFY waits until the desktop has really moved activation away; hooks put in on the
    // way are then forgotten.
    QTRY_VERIFY(!w_->isActiveWindow());
    rec_.hooks.clear();
  }

  // Counts only load calls, ignoring releases.
  int Loads() const {
    int n = 0;
    for (const HookCall& c : rec_.hooks) n += c.load ? 1 : 0;
    return n;
  }

 private slots:
  void initTestCase() {
    hab_ = platform::WinInitialize(0);
    hmq_ = platform::WinCreateMsgQueue(hab_, 0);
    QVERIFY(hmq_ != 0);
    // Every message box is recorded in boxes_ instead of being shown, so no modal dialog blocks an
    // offscreen run.
    SetMessageBoxShower([this](QWidget*, const std::string& title, const std::string& text,
                               BoxIcon icon) { boxes_.push_back({title, text, icon}); });
    QVERIFY(platform::WinRegisterClass(hab_, "TestSink", SinkProc, 0, 0));
    // Two object windows on the test's own queue stand in for the checker's object window and the
    // sound window; messages posted to them wait there for TakePosted.
    rec_.objectWindow = platform::WinCreateWindow(platform::HWND_OBJECT, "TestSink", nullptr, 0,
                                                  0, 0, 0, 0, 0, platform::HWND_TOP, 1002,
                                                  nullptr, nullptr);
    rec_.soundWindow = platform::WinCreateWindow(platform::HWND_OBJECT, "TestSink", nullptr, 0,
                                                 0, 0, 0, 0, 0, platform::HWND_TOP, 1, nullptr,
                                                 nullptr);
    QVERIFY(rec_.objectWindow != 0 && rec_.soundWindow != 0);
  }

  void cleanupTestCase() {
    // The window is destroyed before its message queue and anchor block go away.
    w_.reset();
    SetMessageBoxShower({});
    platform::WinDestroyMsgQueue(hmq_);
    platform::WinTerminate(hab_);
  }

  // Positional initialisation follows Recorder's field order; checkerStarts, objectWindow and
  // soundWindow are carried over, the windows because they are made only once in initTestCase.
  void init() { rec_ = Recorder{rec_.checkerStarts, 0, 1, 0, {}, {}, {}, {}, {}, 1, {}, {}, 0, 1,
                                0, {}, rec_.objectWindow, rec_.soundWindow};
                rec_.checkerStarts = true; }

  void opensWithItsTextsAndStartsTheChecker() {
    Open();
    QCOMPARE(w_->windowTitle(), QString("Orthovigil"));
    QVERIFY(w_->CheckBox()->isChecked());
    QCOMPARE(w_->CheckBox()->text(), QString("Spell Checker On"));
    QCOMPARE(w_->StatusLine()->text(), QString());
    // The word field accepts at most 29 characters.
    QCOMPARE(w_->WordField()->lineEdit()->maxLength(), 29);
    QVERIFY(w_->MatchButton()->isDefault());
    QCOMPARE(w_->PopupAction(IDM_ABBREVIATIONS)->text(), QString("Abbreviations ON!"));
    QCOMPARE(w_->PopupAction(IDM_HOTKEYS)->text(), QString("Hotkeys ON!"));
    QCOMPARE(w_->TrayAction(IDM_HOTKEYS)->text(), QString("Hotkeys ON!"));
    QCOMPARE(w_->PopupAction(IDM_HELP)->text(), QString("&Help..."));
    QCOMPARE(w_->PopupAction(IDM_ABOUT)->text(), QString("&About..."));
    QCOMPARE(w_->PopupAction(IDM_SETTINGS)->text(), QString("&Settings..."));
    QCOMPARE(w_->TrayAction(IDM_ABOUT)->text(), QString("A&bout..."));
    QVERIFY(!w_->PopupAction(IDM_HELP)->isEnabled());  // no help in this run
    // Still 0: the start is posted, not done in the constructor.
    QCOMPARE(rec_.checkerStarted, 0);
    Drain();  // UM_STARTCHECKER
    QCOMPARE(rec_.checkerStarted, 1);
    QVERIFY(dismissals_.empty());
    // The checking thread is ready: the hooks go in with the object window.
    Send(UM_CHECKERREADY);
    QCOMPARE(Loads(), 1);
    QCOMPARE(rec_.hooks.back().arg, rec_.objectWindow);
    QVERIFY(!TakePosted(hab_, rec_.objectWindow, UM_STARTIDLETIMER));  // fResetWord is 0
  }

  void idleTimerStartsWithTheHooksWhenWordsAreReset() {
    // With fResetWord set, readiness also posts UM_STARTIDLETIMER to the object window.
    Open([](Settings& s) { s.Record.fResetWord = 1; });
    Send(UM_CHECKERREADY);
    QVERIFY(TakePosted(hab_, rec_.objectWindow, UM_STARTIDLETIMER));
  }

  // failure selects the case: 0 fails the thread start, 1 to 3 are keyboard results, values of
  // 0x1000 and up are failure messages sent as they are, and -1 makes loading the hooks fail.
  void startFailuresEndTheProgram_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("thread") << 0 << "ORTHOVIGIL Error" << "Could not start spell thread!";
    QTest::newRow("keyboard") << 1 << "Orthovigil Error" << "Unable to open keyboard";
    QTest::newRow("codepage") << 2 << "Orthovigil Error" << "DosDevIOCTL error getting codepage";
    QTest::newRow("scancode") << 3 << "Orthovigil Error" << "DosDevIOCTL error getting scancode";
    QTest::newRow("dictionary") << int(UM_DICTFAILED) << "PM Spell Checker"
                                << "Unable to init dictionary";
    QTest::newRow("queue") << int(UM_NOQUEUE) << "PM Spell Checker"
                           << "Unable to create 2nd message queue";
    QTest::newRow("object") << int(UM_NOOBJECTWINDOW) << "PM Spell Checker"
                            << "Unable to create Object Window";
    QTest::newRow("hook") << -1 << "PM Spell Checker" << "Unable to load hook";
  }

  void startFailuresEndTheProgram() {
    QFETCH(int, failure);
    QFETCH(QString, title);
    QFETCH(QString, text);
    rec_.checkerStarts = failure != 0;
    // Only 1 to 3 reach buildKeyboardTable as failures; every other case gets 0.
    rec_.keyboardResult = failure >= 1 && failure <= 3 ? failure : 0;
    rec_.hookResult = failure == -1 ? 0 : 1;
    const int alarms = AlarmCount();
    Open();
    Drain();
    // Message failures arrive after the start, as the checking thread would send them.
    if (failure >= 0x1000) Send(static_cast<ULONG>(failure));
    if (failure == -1) Send(UM_CHECKERREADY);
    QCOMPARE(int(boxes_.size()), 1);
    QCOMPARE(QString::fromStdString(boxes_[0].title), title);
    QCOMPARE(QString::fromStdString(boxes_[0].text), text);
    // Every failure shows exactly one box, dismisses with 1 and hides the window.
    QCOMPARE(dismissals_, std::vector<int>{1});
    QCOMPARE(w_->Result(), 1);
    QVERIFY(!w_->isVisible());
    // Only the thread and keyboard failures, 0 to 3, also raise the alarm; the others leave
    // AlarmCount unchanged.
    QCOMPARE(AlarmCount() - alarms, failure >= 0 && failure <= 3 ? 1 : 0);
    // Restored so a later case does not inherit a failing start.
    rec_.checkerStarts = true;
  }

  void startDisabledInstallsNoHookUntilCheckedAndLeft() {
    Open([](Settings& s) { s.Record.fStartDisabled = 1; });
    QVERIFY(!w_->CheckBox()->isChecked());
    Drain();
    Send(UM_CHECKERREADY);
    QCOMPARE(Loads(), 0);
    // Activate (1) and deactivate (0): while checking is paused, leaving installs no hooks.
    Send(WM_ACTIVATE, platform::MPFROM2SHORT(1, 0));
    Send(WM_ACTIVATE, platform::MPFROM2SHORT(0, 0));
    QCOMPARE(Loads(), 0);  // paused: leaving the window installs nothing
    Send(WM_ACTIVATE, platform::MPFROM2SHORT(1, 0));
    // Clicking the check box while the window is active turns checking on; the hooks then go in
    // only when the window is left.
    QTest::mouseClick(w_->CheckBox(), Qt::LeftButton, {}, QPoint(6, w_->CheckBox()->height() / 2));
    QVERIFY(w_->CheckBox()->isChecked());
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
    Send(WM_ACTIVATE, platform::MPFROM2SHORT(0, 0));
    QCOMPARE(Loads(), 1);
    // After leaving, the window no longer counts itself active.
    QVERIFY(!w_->MainActive());
  }

  void activationReleasesTheHooksAndStopsTheCycle() {
    Open([](Settings& s) { s.Record.fCycleColor = 1; });
    Misspell("hvae");
    // A timer message with id 400 advances the background colour; after the misspelling one tick
    // gives colour 1.
    Send(platform::WM_TIMER, 400);
    QCOMPARE(w_->BackgroundColor(), 1);
    Send(WM_ACTIVATE, platform::MPFROM2SHORT(1, 0));
    QVERIFY(w_->MainActive());
    // Activation resets the colour to 15 and releases the hooks with 0 as fReleaseAll.
    QCOMPARE(w_->BackgroundColor(), 15);
    QVERIFY(!rec_.hooks.empty());
    QVERIFY(!rec_.hooks.back().load);
    QCOMPARE(rec_.hooks.back().arg, 0u);  // input and hot-key hooks only
  }

  void misspellingsAreListedNewestFirstAlsoTwice() {
    Open();
    Misspell("hvae");
    Misspell("teh");
    Misspell("hvae");
    // Each report goes on top, and a repeated word is listed again rather than moved.
    QCOMPARE(ListedWords(), (QStringList{"hvae", "teh", "hvae"}));
    QCOMPARE(w_->WordField()->currentText(), QString("hvae"));
    QCOMPARE(w_->StatusLine()->text(), QString("Word not found in Dictionary"));
    // Set to 99 beforehand so the check proves TakePosted overwrote it with the posted 1.
    MPARAM sound = 99;
    QVERIFY(TakePosted(hab_, rec_.soundWindow, UM_PLAYSOUND, &sound));  // fBeep
    QCOMPARE(sound, MPARAM(1));
  }

  void misspellingInCodePageShowsAsUnicode() {
    Open();
    Misspell("caf\x82");  // 850: e acute
    QCOMPARE(w_->WordField()->itemText(0), QString::fromUtf8("caf\xc3\xa9"));
    // A second window with both sound switches off; what the first window posted to the sound
    // window is emptied before the silent check.
    Open([](Settings& s) {
      s.Record.fBeep = 0;
      s.Record.fUseMMPM = 0;
    });
    while (TakePosted(hab_, rec_.soundWindow, UM_PLAYSOUND)) {
    }
    Misspell("hvae");
    QVERIFY(!TakePosted(hab_, rec_.soundWindow, UM_PLAYSOUND));  // silent
  }

  void minimisedWindowPopsUpUntilTheNextKey() {
    Open([](Settings& s) {
      s.Record.fPopupIfMinimized = 1;
      s.Record.fPopupUntilKey = 1;
    });
    // Minimising hides the word field; a misspelling restores the window and shows the field again
    // when fPopupIfMinimized is set.
    w_->showMinimized();
    QTRY_VERIFY(w_->MainMinimized());
    QVERIFY(w_->WordField()->isHidden());
    Misspell("hvae");
    QVERIFY(!w_->isMinimized());
    QVERIFY(!w_->MainMinimized());
    QVERIFY(!w_->WordField()->isHidden());
    // With fPopupUntilKey the next processed key minimises the window again.
    Send(UM_KEYPROCESSED);
    QVERIFY(w_->isMinimized());
    QVERIFY(w_->MainMinimized());
    // Without fPopupIfMinimized the window stays minimised.
    Open([](Settings& s) { s.Record.fPopupIfMinimized = 0; });
    w_->showMinimized();
    QTRY_VERIFY(w_->MainMinimized());
    Misspell("hvae");
    QVERIFY(w_->isMinimized());
  }

  void floatEndsAfterItsSecondsAndTheColourCycles() {
    Open([](Settings& s) {
      s.Record.fFloatForSeconds = 1;
      s.Record.usFloatSeconds = 1;
      s.Record.fCycleColor = 1;
      s.Record.fPopupUntilKey = 0;
    });
    // The pump delivers real timer messages while QTRY waits, so the colour and float timers run
    // on their own here.
    platform::QueuePump pump(hab_, hmq_);
    pump.SetQuitsApplication(false);
    Misspell("hvae");
    // The colour timer really runs (every 300 ms), and the float ends after one second.
    QTRY_VERIFY_WITH_TIMEOUT(w_->BackgroundColor() != 15, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(w_->BackgroundColor(), 15, 5000);
    const int settled = w_->BackgroundColor();
    // 700 ms is more than two 300 ms colour periods, so an unchanged colour shows both timers
    // stopped.
    QTest::qWait(700);
    QCOMPARE(w_->BackgroundColor(), settled);  // both timers stopped
    // Keys do not end it when fPopupUntilKey is off.
    Misspell("teh");
    Send(platform::WM_TIMER, 400);
    Send(UM_KEYPROCESSED);
    QVERIFY(w_->BackgroundColor() != 15);
  }

  void colourCycleWrapsAndEndsAtTheNextKey() {
    Open([](Settings& s) { s.Record.fCycleColor = 1; });
    Misspell("hvae");
    // Fifteen ticks run the colour from 1 back to 15; the sixteenth wraps it to 1.
    for (int i = 0; i < 15; ++i) Send(platform::WM_TIMER, 400);
    QCOMPARE(w_->BackgroundColor(), 15);
    Send(platform::WM_TIMER, 400);
    QCOMPARE(w_->BackgroundColor(), 1);  // 15 wraps to 1
    QCOMPARE(MainWindow::IndexColor(1), QColor(0, 0, 0xff));
    // A processed key stops the cycle and resets the colour to 15.
    Send(UM_KEYPROCESSED);
    QCOMPARE(w_->BackgroundColor(), 15);
  }

  void escapeDoesNotCloseTheWindowButCloseDoes() {
    Open();
    w_->move(140, 90);
    QTest::keyClick(w_.get(), Qt::Key_Escape);
    // Escape is tried both on the window and inside the word field's editor; neither hides nor
    // dismisses.
    QTest::keyClick(w_->WordField()->lineEdit(), Qt::Key_Escape);
    QVERIFY(w_->isVisible());
    QVERIFY(dismissals_.empty());
    QVERIFY(w_->close());
    // Close dismisses with 0, copies the frame's x into swpMain and writes the profile once.
    QCOMPARE(dismissals_, std::vector<int>{0});
    QCOMPARE(settings_.Record.swpMain.x, w_->frameGeometry().x());
    QCOMPARE(rec_.profileWrites, 1);  // the position is kept for the next run
    QCOMPARE(rec_.lastWritten.x, settings_.Record.swpMain.x);
  }

  void addPutsTheWordIntoTheDictionary() {
    Open();
    rec_.addable = {"hvae"};
    Misspell("hvae");
    // An accepted word is added, reported on the status line, and the field is emptied.
    QTest::mouseClick(w_->AddButton(), Qt::LeftButton);
    QCOMPARE(rec_.added, std::vector<std::string>{"hvae"});
    QCOMPARE(w_->StatusLine()->text(), QString("hvae added to dictionary"));
    QCOMPARE(w_->WordField()->currentText(), QString());
    QVERIFY(boxes_.empty());
    // A word the engine refuses.
    w_->WordField()->setEditText("qqzx");
    QTest::mouseClick(w_->AddButton(), Qt::LeftButton);
    QCOMPARE(int(boxes_.size()), 1);
    QCOMPARE(boxes_[0].text, std::string("Unable to add word to Dictionary"));
    QCOMPARE(boxes_[0].title, std::string("PM Spell Checker"));
    QCOMPARE(w_->StatusLine()->text(), QString("qqzx not added to dictionary"));
    QCOMPARE(w_->WordField()->currentText(), QString("qqzx"));
    // Nothing to add: not added, and the engine is not asked.
    w_->WordField()->setEditText("");
    QTest::mouseClick(w_->AddButton(), Qt::LeftButton);
    QCOMPARE(rec_.added.size(), std::size_t(1));
    QCOMPARE(w_->StatusLine()->text(), QString(" not added to dictionary"));
  }

  void matchPausesCheckingAndReplaces() {
    Open();
    // The typed replacement goes through playWord; checking is paused during the dialog and
    // resumed after it, and ReportedWord holds the field's text.
    Misspell("Teh");
    rec_.matchResult = int(kMatchReplace);
    rec_.matchReplacement = "The";
    QTest::keyClick(w_->WordField()->lineEdit(), Qt::Key_Return);  // Match is the default
    QCOMPARE(rec_.matchWords, std::vector<std::string>{"Teh"});
    QCOMPARE(rec_.pausedInDialog, 1u);
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
    QCOMPARE(std::string(checker_.word.ReportedWord), std::string("Teh"));
    QCOMPARE(rec_.played, std::vector<std::string>{"The"});
    // Cancelled: nothing typed; an empty field opens the dialog without a word.
    rec_.matchResult = 1;
    w_->WordField()->setEditText("");
    QTest::mouseClick(w_->MatchButton(), Qt::LeftButton);
    QCOMPARE(rec_.matchWords.back(), std::string());
    QCOMPARE(std::string(checker_.word.ReportedWord), std::string());
    QCOMPARE(rec_.played.size(), std::size_t(1));
    // With checking switched off it stays off after the dialog.
    QTest::mouseClick(w_->CheckBox(), Qt::LeftButton, {}, QPoint(6, w_->CheckBox()->height() / 2));
    QTest::mouseClick(w_->MatchButton(), Qt::LeftButton);
    QCOMPARE(checker_.CheckingPaused.load(), 1u);
  }

  void menuSwitchesShowTheirState() {
    Open();
    // Each switch flips its setting and relabels both menus; WM_COMMAND with the same id flips it
    // back.
    w_->PopupAction(IDM_HOTKEYS)->trigger();
    QCOMPARE(settings_.HotKeysOn, 0u);
    QCOMPARE(w_->PopupAction(IDM_HOTKEYS)->text(), QString("Hotkeys OFF!"));
    QCOMPARE(w_->TrayAction(IDM_HOTKEYS)->text(), QString("Hotkeys OFF!"));
    w_->TrayAction(IDM_ABBREVIATIONS)->trigger();
    QCOMPARE(settings_.AbbreviationsOn, 0u);
    QCOMPARE(w_->PopupAction(IDM_ABBREVIATIONS)->text(), QString("Abbreviations OFF!"));
    Send(WM_COMMAND, IDM_ABBREVIATIONS);
    QCOMPARE(w_->TrayAction(IDM_ABBREVIATIONS)->text(), QString("Abbreviations ON!"));
    QCOMPARE(settings_.AbbreviationsOn, 1u);
  }

  void settingsAreAnnouncedAndSavedAfterOk() {
    Open();
    // Announcements left over from earlier work are emptied first, so the checks below see only
    // this dialog's.
    while (TakePosted(hab_, rec_.soundWindow, UM_SETTINGSCHANGED)) {
    }
    w_->PopupAction(IDM_SETTINGS)->trigger();
    QCOMPARE(rec_.pausedInDialog, 1u);
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
    // After OK the change is announced to both the sound window and the object window.
    QVERIFY(TakePosted(hab_, rec_.soundWindow, UM_SETTINGSCHANGED));
    QVERIFY(TakePosted(hab_, rec_.objectWindow, UM_SETTINGSCHANGED));
    QCOMPARE(rec_.profileWrites, 0);
    // The save is posted as WM_SAVEAPPLICATION, so it happens only when the queue is drained.
    Drain();  // WM_SAVEAPPLICATION
    QCOMPARE(rec_.profileWrites, 1);
    // Result 0 leaves the profile unwritten after draining.
    rec_.settingsResult = 0;  // Cancel: announced, not saved
    w_->PopupAction(IDM_SETTINGS)->trigger();
    Drain();
    QCOMPARE(rec_.profileWrites, 1);
    w_->PopupAction(IDM_ABOUT)->trigger();
    QCOMPARE(rec_.pausedInDialog, 1u);
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
  }

  void savingWhileMinimisedStoresTheRestoredPosition() {
    Open();
    w_->move(200, 150);
    const QRect normal = w_->frameGeometry();
    w_->showMinimized();
    QTRY_VERIFY(w_->MainMinimized());
    // The saved position is the restored frame, not the minimised one.
    Send(WM_SAVEAPPLICATION);
    QCOMPARE(rec_.lastWritten.x, normal.x());
    QCOMPARE(rec_.lastWritten.cx, normal.width());
  }

  void switchBackGivesTheFocusToTheTargetWindow() {
    Open();
    checker_.TargetWindow.store(0xD0000042u);
    // Flags 0x0034 with scan code 0x26: the switch-back chord; the focus change is posted, so
    // focused stays empty until Drain.
    Send(WM_CHAR, Chord(0x26, 0x0030 | 0x0004));  // Ctrl+Alt+L typed in the window
    QVERIFY(rec_.focused.empty());  // posted
    Drain();
    QCOMPARE(rec_.focused, std::vector<HWND>{0xD0000042u});
    // The release of the same chord changes nothing.
    Send(WM_CHAR, Chord(0x26, 0x0070));  // its release: nothing
    Drain();
    QCOMPARE(rec_.focused.size(), std::size_t(1));
    // Ctrl+PageDown in the word field does the same.
    QTest::keyClick(w_->WordField()->lineEdit(), Qt::Key_PageDown, Qt::ControlModifier);
    Drain();
    QCOMPARE(rec_.focused.size(), std::size_t(2));
    QVERIFY(!w_->MainActive());
  }

  void leavingTheWindowAfterSwitchBackPutsTheHooksBack() {
    Open();
    Drain();
    // Switch-back alone loads no hooks; they come back only when the desktop actually deactivates
    // the window.
    Send(UM_SWITCHBACK, 0xD0000042u);  // MainActive 0, the focus asked for the target
    QCOMPARE(Loads(), 0);
    QWidget other;  // the desktop gives the focus to another window
    other.show();
    other.activateWindow();
    QTRY_VERIFY(!w_->isActiveWindow());
    QCOMPARE(Loads(), 1);
  }

  void switchToHotKeyBringsUpTheWordField() {
    Open();
    Drain();
    // Posted before the hot key; handling the hot key removes it from the queue without processing
    // it.
    platform::WinPostMsg(w_->Hwnd(), UM_KEYPROCESSED, 0, 0);  // waiting: removed unprocessed
    // The switch-to chord records the foreground window from mp2 as the target, activates the
    // window and releases the hooks.
    Send(UM_HOTKEY, Chord(0x19, 0x0030), 0xD0000007u);
    QCOMPARE(checker_.TargetWindow.load(), 0xD0000007u);
    QVERIFY(w_->MainActive());
    QVERIFY(!rec_.hooks.back().load);
    QVERIFY(!TakePosted(hab_, w_->Hwnd(), UM_KEYPROCESSED));
    // "Hotkeys OFF!": the chord does nothing.
    Open();
    // Hot keys switched off: the same chord leaves the target at 0 and the window inactive.
    Send(WM_COMMAND, IDM_HOTKEYS);
    Send(UM_HOTKEY, Chord(0x19, 0x0030), 0xD0000009u);
    QCOMPARE(checker_.TargetWindow.load(), 0u);
    QVERIFY(!w_->MainActive());
    // Switch Back's chord arriving as a hot key does nothing either.
    Send(WM_COMMAND, IDM_HOTKEYS);
    Send(UM_HOTKEY, Chord(0x26, 0x0030), 0xD0000009u);
    QCOMPARE(checker_.TargetWindow.load(), 0u);
  }

  void statusLineTakesTextFromAnotherThread() {
    Open();
    // The pump lets the text set on another thread reach the status label while QTRY waits.
    platform::QueuePump pump(hab_, hmq_);
    pump.SetQuitsApplication(false);
    const HWND status = platform::WinWindowFromID(w_->Hwnd(), ID_STATUSLINE);
    QVERIFY(status != 0);
    // The status line is reached through its window id, as the checking thread would reach it.
    std::thread([status] { platform::WinSetWindowText(status, "hva has been cleared"); }).join();
    QTRY_COMPARE(w_->StatusLine()->text(), QString("hva has been cleared"));
  }

  void dialogsAndHelpFromTheTrayReleaseTheHooksAndPutThemBack() {
    Open();
    Drain();
    Send(UM_CHECKERREADY);
    int helpShown = 0;
    w_->EnableHelp([&helpShown](QWidget*) { ++helpShown; });
    QWidget other;
    ElsewhereWith(other);
    // Each tray dialog releases the hooks, runs paused, then loads them again because the user is
    // elsewhere: exactly two hook calls.
    for (ULONG item : {IDM_SETTINGS, IDM_ABOUT}) {
      rec_.hooks.clear();
      w_->TrayAction(item)->trigger();
      QCOMPARE(rec_.pausedInDialog, 1u);
      QCOMPARE(rec_.hooks.size(), std::size_t(2));
      QVERIFY(!rec_.hooks[0].load);  // released before the dialog ran
      QVERIFY(rec_.hooks[1].load);   // back after it: the user is elsewhere
      QCOMPARE(checker_.CheckingPaused.load(), 0u);
    }
    rec_.hooks.clear();
    // Help does not wait: it pauses and releases the hooks, and only UM_HELPCLOSED resumes
    // checking and loads them again.
    w_->TrayAction(IDM_HELP)->trigger();
    QCOMPARE(helpShown, 1);
    QCOMPARE(checker_.CheckingPaused.load(), 1u);
    QCOMPARE(rec_.hooks.size(), std::size_t(1));
    QVERIFY(!rec_.hooks[0].load);
    Send(UM_HELPCLOSED);
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
    QCOMPARE(rec_.hooks.size(), std::size_t(2));
    QVERIFY(rec_.hooks[1].load);
  }

  void helpClosedAfterTheUserLeftPutsTheHooksBack() {
    Open();
    Drain();
    Send(UM_CHECKERREADY);
    w_->EnableHelp([](QWidget*) {});
    w_->activateWindow();
    QTRY_VERIFY(w_->isActiveWindow());
    // Help opened while the window is active; leaving during help loads nothing, since checking is
    // still paused.
    w_->PopupAction(IDM_HELP)->trigger();
    QWidget other;  // the user goes to another program while the help is open
    ElsewhereWith(other);
    QCOMPARE(Loads(), 0);  // still paused
    // Closing help after the user left resumes checking and puts the hooks back.
    Send(UM_HELPCLOSED);
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
    QCOMPARE(Loads(), 1);
    QVERIFY(!w_->MainActive());
  }

  void aSecondDialogIsNotOpenedBesideTheFirst() {
    Open();
    MainServices s = Services();
    int abouts = 0;
    int settingsRuns = 0;
    s.runAbout = [&abouts](QWidget*) { ++abouts; };
    // Runs inside the Settings dialog: the tray entries triggered here must neither run About nor
    // open Settings a second time.
    s.runSettings = [this, &settingsRuns](QWidget*) {
      ++settingsRuns;
      // The tray menu stays usable beside the dialog: its dialogs wait for this one.
      w_->TrayAction(IDM_ABOUT)->trigger();
      w_->TrayAction(IDM_SETTINGS)->trigger();
      return 0;
    };
    // Rebuilt directly with the altered services; the window is neither shown nor connected to
    // dismissals_.
    w_.reset();
    w_ = std::make_unique<MainWindow>(hab_, settings_, checker_, s);
    w_->TrayAction(IDM_SETTINGS)->trigger();
    QCOMPARE(settingsRuns, 1);
    QCOMPARE(abouts, 0);
    // Once Settings has returned, About runs normally.
    w_->TrayAction(IDM_ABOUT)->trigger();
    QCOMPARE(abouts, 1);
  }

  void misspellingListKeepsTheNewest500() {
    Open();
    // kMisspellingListMax + 3 reports, wrd0 to wrd502: the newest stays at index 0 and the three
    // oldest, wrd0 to wrd2, are dropped, so the last kept item is wrd3.
    for (int i = 0; i < kMisspellingListMax + 3; ++i) Misspell(("wrd" + std::to_string(i)).c_str());
    QCOMPARE(w_->WordField()->count(), kMisspellingListMax);
    QCOMPARE(w_->WordField()->itemText(0), QString("wrd502"));
    QCOMPARE(w_->WordField()->itemText(kMisspellingListMax - 1), QString("wrd3"));
  }

  void longTextsNeitherWidenTheWindowNorAreCutInTheField() {
    Open();
    QLineEdit* field = w_->WordField()->lineEdit();
    // The editor is wide enough for the placeholder text plus 4 pixels; its width is printed if
    // not.
    QVERIFY2(field->width() >= field->fontMetrics().horizontalAdvance(kPlaceholderText) + 4,
             qPrintable(QString::number(field->width())));
    const QSize size = w_->size();
    const std::string longText(200, 'x');
    // A 200-character status text neither resizes the window nor is shortened, and the tooltip
    // carries the whole text.
    platform::WinSetWindowText(platform::WinWindowFromID(w_->Hwnd(), ID_STATUSLINE),
                               longText.c_str());
    QCoreApplication::processEvents();
    QCOMPARE(w_->size(), size);
    QCOMPARE(w_->StatusLine()->text(), QString::fromStdString(longText));
    QCOMPARE(w_->StatusLine()->toolTip(), QString::fromStdString(longText));  // whole there
    QVERIFY(!(w_->windowFlags() & Qt::WindowMaximizeButtonHint));
  }

  void popupMenuComesOnTheReleaseUnlessABubbleWasShown() {
    bool bubble = false;
    Open();
    w_->activateWindow();
    QTRY_VERIFY(w_->isActiveWindow());
    const QPoint spot = w_->StatusLine()->geometry().center();
    // A right press alone shows no menu; the menu comes on the release.
    QTest::mousePress(w_->windowHandle(), Qt::RightButton, {}, spot);
    QVERIFY(!w_->PopupMenu()->isVisible());  // the button is held: bubble-help time
    QTest::mouseRelease(w_->windowHandle(), Qt::RightButton, {}, spot);
    QTRY_VERIFY(w_->PopupMenu()->isVisible());
    w_->PopupMenu()->hide();
    // A press that showed a bubble brings no menu at all.
    MainServices s = Services();
    // bubbleShown is read at the click, so setting bubble after the window is built still takes
    // effect.
    s.bubbleShown = [&bubble] { return bubble; };
    w_.reset();
    w_ = std::make_unique<MainWindow>(hab_, settings_, checker_, s);
    w_->ShowAtStart();
    w_->activateWindow();
    QTRY_VERIFY(w_->isActiveWindow());
    bubble = true;
    QTest::mousePress(w_->windowHandle(), Qt::RightButton, {}, spot);
    QTest::mouseRelease(w_->windowHandle(), Qt::RightButton, {}, spot);
    QCoreApplication::processEvents();
    // With a bubble shown, neither the press nor the release brings the menu.
    QVERIFY(!w_->PopupMenu()->isVisible());
  }

  void aSaveThatFailsSaysSoInABox() {
    Open();
    rec_.profileWritable = false;
    Send(WM_SAVEAPPLICATION);
    // A failed write shows one error box naming the file; the successful save after it adds no
    // box.
    QCOMPARE(boxes_.size(), std::size_t(1));
    QCOMPARE(boxes_[0].icon, BoxIcon::kError);
    QVERIFY2(boxes_[0].text.find("could not be saved") != std::string::npos &&
                 boxes_[0].text.find("orthovig.ini") != std::string::npos,
             boxes_[0].text.c_str());
    rec_.profileWritable = true;
    Send(WM_SAVEAPPLICATION);
    QCOMPARE(boxes_.size(), std::size_t(1));
  }

  void aVulgarWordNoOneCouldHearIsShown() {
    Open();
    // A vulgar sound that could not be played puts kVulgarSilentText on the status line.
    Send(UM_SOUNDSILENT, kVulgarSound);
    QCOMPARE(w_->StatusLine()->text(), QString(kVulgarSilentText));
  }

  void trayMenuSwitchesCheckingAwayFromTheWindow() {
    Open();
    Drain();
    Send(UM_CHECKERREADY);
    rec_.hooks.clear();
    QAction* toggle = nullptr;
    // The checkable entry is taken as the checking switch; it starts checked, like the check box.
    for (QAction* a : w_->TrayMenu()->actions()) {
      if (a->isCheckable()) toggle = a;
    }
    QVERIFY(toggle != nullptr);
    QVERIFY(toggle->isChecked());
    // Switching off pauses, unchecks the window's check box and releases the hooks; switching on
    // resumes and loads them, since Open left the window inactive.
    toggle->trigger();  // off
    QCOMPARE(checker_.CheckingPaused.load(), 1u);
    QVERIFY(!w_->CheckBox()->isChecked());
    QCOMPARE(rec_.hooks.size(), std::size_t(1));
    QVERIFY(!rec_.hooks[0].load);
    toggle->trigger();  // on again
    QCOMPARE(checker_.CheckingPaused.load(), 0u);
    QVERIFY(rec_.hooks.back().load);
  }
};

// QTEST_MAIN creates the application and runs every private slot in turn; the moc file supplies
// the slot table.
QTEST_MAIN(MainWindowTest)
#include "test_mainwin.moc"
