// SPDX-License-Identifier: GPL-3.0-or-later
// The match dialog offscreen with a scripted engine on the scan thread: opening with and
// without a word, the ordering by score, usMaxMatches, selecting while scanning, Cancel and
// Escape while scanning, Replace with the capital of the matched word, Copy, the slider and
// the stored exactness, an empty word, a second scan, and a scan that outlives its dialog
// (every word the engine handed out is released).
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "main/matchdlg/matchdlg.h"
#include "main/ui/mainwin.h"
#include "main/ui/msgbox.h"
#include "platform/qt/queuepump.h"

using namespace orthovig;
using namespace orthovig::ui;

namespace {

// A scripted engine: reports its matches through the request's callback, optionally waits
// for the stop flag first, and posts UM_MATCHDONE as the engine does.
struct ScriptedEngine {
  std::vector<std::pair<std::string, USHORT>> matches;
  bool waitForStop = false;    // report nothing until the stop flag is set
  int afterStop = 0;           // matches still reported once stopped (an engine that lags)
  std::atomic<int> allocated{0};
  std::atomic<int> freed{0};
  std::atomic<int> calls{0};
  std::atomic<int> reportedBeforeStop{-1};  // how many were reported when stop was first seen
  std::mutex mu;
  std::string lastWord;
  int lastExactness = 0;

  char* Make(const std::string& w) {
    ++allocated;
    return strdup(w.c_str());
  }

  ULONG Match(words::MatchRequest* r) {
    ++calls;
    {
      std::lock_guard<std::mutex> lock(mu);
      lastWord = r->word;
      lastExactness = r->exactness;
    }
    ULONG found = 0;
    if (waitForStop) {
      while (__atomic_load_n(&r->stop, __ATOMIC_SEQ_CST) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      for (int i = 0; i < afterStop; ++i) {
        r->callback(Make("late" + std::to_string(i)), 5);
        ++found;
      }
    } else {
      int n = 0;
      for (const auto& [word, score] : matches) {
        if (__atomic_load_n(&r->stop, __ATOMIC_SEQ_CST) != 0) {
          if (reportedBeforeStop < 0) reportedBeforeStop = n;
          break;
        }
        r->callback(Make(word), score);
        ++found;
        ++n;
      }
      if (__atomic_load_n(&r->stop, __ATOMIC_SEQ_CST) != 0 && reportedBeforeStop < 0) {
        reportedBeforeStop = n;
      }
    }
    platform::WinPostMsg(r->window, words::UM_MATCHDONE, found != 0 ? 1 : 0, 0);
    return found;
  }

  MatchEngine Engine() {
    MatchEngine e;
    e.matchWord = [this](words::MatchRequest* r) { return Match(r); };
    e.freeWord = [this](char* w) {
      if (w != nullptr) ++freed;
      std::free(w);
    };
    return e;
  }
};

// The scan has run and ended (the opening scan starts only once its message is handled).
bool ScanEnded(const MatchDialog& d) {
  const QString status = d.Status()->text();
  return !d.Scanning() &&
         (status == "A Match was found" || status == "No Matches were found");
}

QStringList Listed(const MatchDialog& d) {
  QStringList out;
  for (int i = 0; i < d.List()->count(); ++i) out << d.List()->item(i)->text();
  return out;
}

}  // namespace

class MatchDialogTest : public QObject {
  Q_OBJECT

 private:
  HAB hab_ = 0;
  platform::HMQ hmq_ = 0;
  std::unique_ptr<platform::QueuePump> pump_;
  std::vector<std::string> boxes_;
  Settings settings_;

  void Defaults() {
    settings_ = Settings{};
    SetDefaultSettings(settings_.Record);
  }

  // Opens a dialog (not modal: the test drives it) and records its result.
  std::unique_ptr<MatchDialog> Open(const std::string& word, ScriptedEngine& engine,
                                    int* result) {
    auto d = std::make_unique<MatchDialog>(hab_, settings_, word, engine.Engine(), nullptr);
    connect(d.get(), &QDialog::finished, this, [result](int r) { *result = r; });
    d->show();
    return d;
  }

  void Select(MatchDialog& d, int row) {
    d.List()->setCurrentRow(row);
    d.List()->item(row)->setSelected(true);
  }

 private slots:
  void initTestCase() {
    hab_ = platform::WinInitialize(0);
    hmq_ = platform::WinCreateMsgQueue(hab_, 0);
    QVERIFY(hmq_ != 0);
    pump_ = std::make_unique<platform::QueuePump>(hab_, hmq_);
    pump_->SetQuitsApplication(false);
    SetMessageBoxShower([this](QWidget*, const std::string&, const std::string& text, BoxIcon) {
      boxes_.push_back(text);
    });
  }

  void cleanupTestCase() {
    SetMessageBoxShower({});
    pump_.reset();
    platform::WinDestroyMsgQueue(hmq_);
    platform::WinTerminate(hab_);
  }

  void init() {
    Defaults();
    boxes_.clear();
  }

  void opensWithoutAWordIdle() {
    ScriptedEngine engine;
    int result = -1;
    auto d = Open("", engine, &result);
    QCOMPARE(d->windowTitle(), QString("Orthovigil Match Listing"));
    QCOMPARE(d->List()->count(), 0);
    QCOMPARE(d->Status()->text(), QString("Status Line"));
    QVERIFY(!d->CopyButton()->isEnabled());
    QVERIFY(!d->ReplaceButton()->isEnabled());
    QVERIFY(d->CancelButton()->isEnabled());
    QVERIFY(d->MatchButton()->isEnabled());
    QVERIFY(d->ReplaceButton()->isDefault());
    QCOMPARE(d->ExactnessText()->text(), QString("75"));
    QTest::qWait(50);
    QCOMPARE(engine.calls.load(), 0);
    QVERIFY(!d->Scanning());
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    QCOMPARE(result, 1);
  }

  void matchesAreListedByScoreAndTheScanEnds() {
    ScriptedEngine engine;
    engine.matches = {{"ten", 10}, {"thirty", 30}, {"twenty", 20}, {"thirtytoo", 30}};
    int result = -1;
    auto d = Open("thrity", engine, &result);
    QVERIFY(!d->CancelButton()->isEnabled());  // until the scan ends
    QCOMPARE(d->Status()->text(), QString("Dictionary scan started......"));
    QCOMPARE(d->WordEntry()->text(), QString("thrity"));
    QTRY_COMPARE(d->Status()->text(), QString("A Match was found"));
    QCOMPARE(Listed(*d), (QStringList{"thirty", "thirtytoo", "twenty", "ten"}));
    QCOMPARE(d->List()->item(2)->data(Qt::UserRole).toInt(), 20);
    QVERIFY(d->CancelButton()->isEnabled());
    QVERIFY(d->MatchButton()->isEnabled());
    QVERIFY(d->Slider()->isEnabled());
    // The best match, where the keyboard cursor rests, is highlighted: Replace and Copy work.
    QCOMPARE(d->List()->selectedItems().size(), 1);
    QCOMPARE(d->List()->selectedItems().first()->text(), QString("thirty"));
    QVERIFY(d->ReplaceButton()->isEnabled());
    QVERIFY(d->CopyButton()->isEnabled());
    QCOMPARE(engine.lastExactness, 75);
    QCOMPARE(engine.freed.load(), engine.allocated.load());
    // Escape ends the idle dialog without a replacement.
    QTest::keyClick(d->List(), Qt::Key_Escape);
    QCOMPARE(result, int(DID_CANCEL));
  }

  void atMostUsMaxMatchesAreListed() {
    settings_.Record.usMaxMatches = 25;
    ScriptedEngine engine;
    for (int i = 0; i < 40; ++i) engine.matches.push_back({"w" + std::to_string(i), USHORT(100 - i)});
    int result = -1;
    auto d = Open("w", engine, &result);
    QTRY_VERIFY(ScanEnded(*d));
    QCOMPARE(d->List()->count(), 25);
    QCOMPARE(d->List()->item(0)->text(), QString("w0"));
    QCOMPARE(d->List()->item(24)->text(), QString("w24"));
    QVERIFY(d->StopRequested());                   // the 26th report set the stop flag
    QCOMPARE(engine.reportedBeforeStop.load(), 26);  // the engine stopped right after it
    QCOMPARE(engine.freed.load(), engine.allocated.load());
  }

  void selectingWhileScanningStopsTheScan() {
    ScriptedEngine engine;
    engine.waitForStop = true;
    engine.afterStop = 2;
    int result = -1;
    auto d = Open("teh", engine, &result);
    QTRY_VERIFY(d->Scanning());
    // A match from an earlier report is listed; picking it asks the engine to stop.
    platform::WinSendMsg(d->Hwnd(), UM_MATCHWORD, platform::MPFROMP(engine.Make("the")), 40);
    QCOMPARE(d->List()->count(), 1);
    QVERIFY(!d->StopRequested());
    Select(*d, 0);
    QVERIFY(d->StopRequested());
    QVERIFY(d->CopyButton()->isEnabled());
    QVERIFY(d->ReplaceButton()->isEnabled());
    QVERIFY(!d->MatchButton()->isEnabled());  // still Stopping
    QTRY_VERIFY(ScanEnded(*d));
    QCOMPARE(d->List()->count(), 3);
    QCOMPARE(d->List()->item(0)->text(), QString("the"));  // the best stays first
  }

  void cancelAndEscapeWhileScanning() {
    ScriptedEngine engine;
    engine.waitForStop = true;
    int result = -1;
    auto d = Open("teh", engine, &result);
    QTRY_VERIFY(d->Scanning());
    QTest::keyClick(d->List(), Qt::Key_Escape);  // ignored while scanning
    QCOMPARE(result, -1);
    QVERIFY(!d->CancelButton()->isEnabled());
    // The Cancel command (the button is disabled while a scan runs; the command still stops).
    platform::WinSendMsg(d->Hwnd(), WM_COMMAND, ID_MATCHCANCEL, 0);
    QVERIFY(d->StopRequested());
    QCOMPARE(result, -1);  // the dialog stays until the engine has ended
    QTRY_VERIFY(ScanEnded(*d));
    QCOMPARE(d->Status()->text(), QString("No Matches were found"));
    QVERIFY(d->isVisible());
    QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    QCOMPARE(result, 1);
  }

  void replaceTakesTheCapitalOfTheMatchedWord_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Teh") << "Teh" << "The";
    QTest::newRow("teh") << "teh" << "the";
  }

  void replaceTakesTheCapitalOfTheMatchedWord() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    ScriptedEngine engine;
    engine.matches = {{"the", 90}, {"ten", 60}};
    auto d = std::make_unique<MatchDialog>(hab_, settings_, typed.toStdString(), engine.Engine(),
                                           nullptr);
    QTimer::singleShot(0, d.get(), [&] {
      QTRY_VERIFY(ScanEnded(*d));
      // The best match, where the keyboard cursor rests, is highlighted: a click on
      // Replace takes it.
      QVERIFY(d->ReplaceButton()->isEnabled());
      QTest::mouseClick(d->ReplaceButton(), Qt::LeftButton);
    });
    std::string replacement;
    QCOMPARE(d->Run(&replacement), int(ID_REPLACE));
    QCOMPARE(QString::fromStdString(replacement), expected);
    QCOMPARE(d->List()->item(0)->text(), QString("the"));
  }

  void replaceWithoutSelectionDoesNothing() {
    ScriptedEngine engine;
    engine.matches = {{"the", 90}};
    int result = -1;
    auto d = Open("teh", engine, &result);
    QTRY_VERIFY(ScanEnded(*d));
    d->List()->clearSelection();
    platform::WinSendMsg(d->Hwnd(), UM_MATCHREPLACE, 0, 0);
    QCOMPARE(result, -1);
    Select(*d, 0);
    QTest::keyClick(d->List(), Qt::Key_Enter);  // keypad Enter in the list
    QTRY_COMPARE(result, int(ID_REPLACE));
  }

  void copyPutsTheListedMatchOnTheClipboard() {
    ScriptedEngine engine;
    engine.matches = {{"the", 90}};
    int result = -1;
    auto d = Open("Teh", engine, &result);
    QTRY_VERIFY(ScanEnded(*d));
    Select(*d, 0);
    QTest::mouseClick(d->CopyButton(), Qt::LeftButton);
    QCOMPARE(result, int(ID_COPY));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("the"));  // not capitalised
    QVERIFY(d->Replacement().empty());
  }

  void storedExactnessAndTheSliderEnds() {
    settings_.Record.usMatchExactness = 0;
    ScriptedEngine engine;
    engine.matches = {{"the", 90}};
    int result = -1;
    auto d = Open("", engine, &result);
    QCOMPARE(settings_.Record.usMatchExactness, USHORT(75));
    QCOMPARE(d->ExactnessText()->text(), QString("75"));
    QCOMPARE(d->Slider()->value(), 25);  // the arm in the middle
    d->Slider()->setValue(d->Slider()->minimum());
    QCOMPARE(settings_.Record.usMatchExactness, USHORT(50));
    QCOMPARE(d->ExactnessText()->text(), QString("50"));
    d->Slider()->setValue(d->Slider()->maximum());
    QCOMPARE(settings_.Record.usMatchExactness, USHORT(99));
    QCOMPARE(d->ExactnessText()->text(), QString("99"));
    // A scan started by Match takes the slider's exactness.
    d->WordEntry()->setText("teh");
    QTest::mouseClick(d->MatchButton(), Qt::LeftButton);
    QTRY_VERIFY(ScanEnded(*d));
    QCOMPARE(engine.lastExactness, 99);
    QCOMPARE(engine.lastWord, std::string("teh"));
  }

  void emptyWordAndASecondScan() {
    ScriptedEngine engine;
    engine.matches = {{"the", 90}, {"tea", 70}};
    int result = -1;
    auto d = Open("teh", engine, &result);
    QTRY_VERIFY(ScanEnded(*d));
    d->WordEntry()->clear();
    QTest::mouseClick(d->MatchButton(), Qt::LeftButton);
    QCOMPARE(boxes_, std::vector<std::string>{"Must enter a word to match"});
    QCOMPARE(d->List()->count(), 2);  // the list keeps its contents
    QVERIFY(d->MatchButton()->isEnabled());
    QVERIFY(d->CancelButton()->isEnabled());
    // A second scan starts from an empty list.
    engine.matches = {{"hat", 20}, {"have", 80}};
    d->WordEntry()->setText("hvae");
    QTest::keyClick(d->WordEntry(), Qt::Key_Return);
    QTRY_VERIFY(ScanEnded(*d));
    QCOMPARE(Listed(*d), (QStringList{"have", "hat"}));
    QCOMPARE(engine.calls.load(), 2);
  }

  void aScanThatOutlivesItsDialogReachesNoOther() {
    ScriptedEngine engine;
    engine.waitForStop = true;
    engine.afterStop = 5;  // the engine reports five more after the stop
    {
      int result = -1;
      auto d = Open("teh", engine, &result);
      QTRY_VERIFY(d->Scanning());
      platform::WinSendMsg(d->Hwnd(), UM_MATCHWORD, platform::MPFROMP(engine.Make("the")), 40);
      Select(*d, 0);
      QTest::mouseClick(d->CopyButton(), Qt::LeftButton);  // ends while the scan stops
      QCOMPARE(result, int(ID_COPY));
    }
    // Every word handed out is released, delivered or not.
    QCOMPARE(engine.freed.load(), engine.allocated.load());
    QCOMPARE(engine.allocated.load(), 6);
    ScriptedEngine second;
    second.matches = {{"new", 50}};
    int result = -1;
    auto d = Open("nwe", second, &result);
    QTRY_VERIFY(ScanEnded(*d));
    QTest::qWait(20);
    QCOMPARE(Listed(*d), QStringList{"new"});
  }

  void noMatchesSoundsTheNote() {
    ScriptedEngine engine;
    const int alarms = AlarmCount();
    int result = -1;
    auto d = Open("qqqq", engine, &result);
    QTRY_COMPARE(d->Status()->text(), QString("No Matches were found"));
    QCOMPARE(AlarmCount() - alarms, 1);
  }
};

QTEST_MAIN(MatchDialogTest)
#include "test_matchdlg.moc"
