// SPDX-License-Identifier: GPL-3.0-or-later
// The browser with the real dictionary engine on a dictionary made for the test: the user
// label without a user-word file, a stem listing with user words in red, a deletion that
// fails on a word already gone, an added word that the engine then knows.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "browser/ui/browser.h"
#include "browser/ui/wordview.h"
#include "dictionary/treefile.h"
#include "dictionary/wordcode.h"
#include "dictionary/words.h"
#include "platform/qt/controls.h"
#include "platform/qt/queuepump.h"
#include "testing/tempdir.h"

using namespace vigdict;
using namespace vigdict::ui;
using namespace platform;

namespace {

using platform::Control;

// Writes a dictionary file of words, coded as the importer codes them.
bool MakeDictionary(const std::string& path, const std::vector<std::string>& list) {
  if (dictionary::TreeInit(8, 512) != 1) return false;
  const dictionary::TreeHandle h = dictionary::TreeCreate(path, nullptr, 512);
  bool ok = h != dictionary::TreeHandle::kNone;
  for (const auto& w : list) {
    std::string stem = w;
    const uint8_t code = dictionary::EncodeWord(stem);
    ok = ok && dictionary::TreeInsert(h, stem, code) == 1;
  }
  if (h != dictionary::TreeHandle::kNone && dictionary::TreeClose(h) != 1) ok = false;
  return dictionary::TreeShutdown() == 1 && ok;
}

}  // namespace

class RealEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, kDialogQueueSize);
    QVERIFY(hmq_ != 0);
    pump_ = std::make_unique<QueuePump>(hab_, hmq_);
    pump_->SetQuitsApplication(false);
  }

  void cleanupTestCase() {
    pump_.reset();
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }

  void init() {
    tmp_ = std::make_unique<testing_support::TempDir>();
    QVERIFY(MakeDictionary(tmp_->File("orthovig.dct").string(),
                           {"apple", "apples", "applied", "apply", "banana", "help"}));
    vars_ = {{"OV_DICT_PATH", tmp_->Path().string()}, {"OV_USER_PATH", tmp_->Path().string()}};
    boxes_.clear();
    services_ = {};
    services_.engine = &engine_;
    services_.environment = [this](const char* name) -> const char* {
      const auto it = vars_.find(name);
      return it == vars_.end() ? nullptr : it->second.c_str();
    };
    services_.currentFolder = tmp_->Path().string();
    services_.messageBox = [this](QWidget*, const QString& text, const QString&, BoxKind) {
      boxes_ << text;
      return MBID_OK;
    };
    services_.beep = [](ULONG, ULONG) {};
  }

  void cleanup() {
    if (browser_) browser_->End();
    browser_.reset();
  }

  void WithoutAUserWordFileTheLabelSaysNone() {
    vars_["OV_USER_PATH"] = tmp_->File("no such folder").string();
    DictDialog* dialog = Start();
    QCOMPARE(Control<QLabel>(dialog, IDC_USERLABEL)->text(), QString("*none*"));
    vars_["OV_USER_PATH"] = tmp_->Path().string();
    browser_->End();
    dialog = Start();
    QCOMPARE(Control<QLabel>(dialog, IDC_USERLABEL)->text(), QString("WORDS.USR"));
  }

  void StemListingThenDeletingStopsAtAWordAlreadyGone() {
    DictDialog* dialog = Start();
    // Three user words, added through the browser.
    Search(dialog, kModeSimilarity);  // Add opens once a search has ended
    for (const char* word : {"applesauce", "applet", "appletree"}) {
      Control<QLineEdit>(dialog, IDC_WORD)->setText(word);
      Click(dialog, IDC_ADD);
      QCOMPARE(Status(dialog), QString("Word added"));
      QVERIFY(::FindWord(word));
    }

    Control<QLineEdit>(dialog, IDC_WORD)->setText("appl");
    Search(dialog, kModeStem);
    QCOMPARE(Listed(dialog), (QStringList{"apple", "apples", "applesauce", "applet", "appletree",
                                          "applied", "apply"}));
    QCOMPARE(Status(dialog), QString("7 words found "));
    QCOMPARE(dialog->Model().index(2, 0).data(kMarkRole).toInt(), int(words::kMarkUserWord));
    QCOMPARE(dialog->Model().index(0, 0).data(kMarkRole).toInt(), int(words::kMarkDictionary));

    // "applet" goes behind the browser's back; deleting the three stops there.
    QVERIFY(::DeleteWord("applet"));
    auto* selection = dialog->List()->selectionModel();
    for (int row : {2, 3, 4}) {
      selection->select(dialog->Model().index(row, 0), QItemSelectionModel::Select);
    }
    Click(dialog, IDC_DELETE);
    QCOMPARE(Status(dialog), QString("applet not deleted"));
    QCOMPARE(Listed(dialog), (QStringList{"apple", "apples", "applet", "appletree", "applied",
                                          "apply"}));
    QVERIFY(!::FindWord("applesauce"));
    QVERIFY(::FindWord("appletree"));

    // A word of the dictionary file goes as well.
    selection->clearSelection();
    selection->select(dialog->Model().index(5, 0), QItemSelectionModel::Select);  // apply
    Click(dialog, IDC_DELETE);
    QCOMPARE(Status(dialog), QString("Word deleted"));
    QVERIFY(!::FindWord("apply"));
    QVERIFY(::FindWord("applied"));
  }

  void CloseMatchesOfAMisspelling() {
    DictDialog* dialog = Start();
    Control<QLineEdit>(dialog, IDC_WORD)->setText("aplle");
    Search(dialog, kModeSimilarity);
    QVERIFY(Listed(dialog).contains("apple"));
    QVERIFY(!Listed(dialog).contains("banana"));
  }

 private:
  DictDialog* Start() {
    browser_ = std::make_unique<Browser>(services_, hab_);
    if (!browser_->Start()) return nullptr;
    (void)QTest::qWaitFor([this] { return browser_->Dialog()->DictionaryOpen(); });
    return browser_->Dialog();
  }

  static void Search(DictDialog* dialog, int mode) {
    Control<QSpinBox>(dialog, IDC_MODE)->setValue(mode);
    Click(dialog, IDC_SEARCH);
    QVERIFY(QTest::qWaitFor([dialog] { return dialog->Idle() && Status(dialog) != "Searching......"; }));
  }

  static void Click(DictDialog* dialog, int id) {
    QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton);
  }
  static QString Status(DictDialog* dialog) { return Control<QLabel>(dialog, IDC_STATUS)->text(); }
  static QStringList Listed(DictDialog* dialog) {
    QStringList words;
    for (int row = 0; row < dialog->Model().rowCount(); ++row) {
      words << dialog->Model().index(row, 0).data().toString();
    }
    return words;
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  std::unique_ptr<QueuePump> pump_;
  std::unique_ptr<testing_support::TempDir> tmp_;
  std::map<std::string, std::string> vars_;
  LibWordsEngine engine_;
  BrowserServices services_;
  std::unique_ptr<Browser> browser_;
  QStringList boxes_;
};

QTEST_MAIN(RealEngineTest)
#include "test_realengine.moc"
