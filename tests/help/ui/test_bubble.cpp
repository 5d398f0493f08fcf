// SPDX-License-Identifier: GPL-3.0-or-later
// Bubble help on a dialog built like the match dialog: the bubble appears with the
// control's text while the right button is held, disappears on release, a command or a
// change of activation, and the pictures live from the first registration to the last
// deregistration. With VIG_SCREENSHOT_DIR set, a picture of the bubble over the dialog is
// written there.
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "help/controlid.h"
#include "help/strings.h"
#include "help/vigbbhlp.h"

using namespace vigbbhlp;
using vighelpids::SetControlId;

namespace {

// A dialog with the match dialog's word field, list box, Replace and Cancel.
struct MatchLike {
  QDialog dialog;
  QLineEdit* word;
  QListWidget* list;
  QPushButton* replace;
  QPushButton* cancel;
  MatchLike() {
    SetControlId(&dialog, 400);
    auto* layout = new QVBoxLayout(&dialog);
    word = new QLineEdit(&dialog);
    SetControlId(word, 401);
    list = new QListWidget(&dialog);
    SetControlId(list, 402);
    list->addItems({QStringLiteral("the"), QStringLiteral("tea"), QStringLiteral("ten")});
    replace = new QPushButton(QStringLiteral("Replace"), &dialog);
    SetControlId(replace, 409);
    cancel = new QPushButton(QStringLiteral("Ca&ncel"), &dialog);
    SetControlId(cancel, 410);
    for (QWidget* w : {static_cast<QWidget*>(word), static_cast<QWidget*>(list),
                       static_cast<QWidget*>(replace), static_cast<QWidget*>(cancel)}) {
      layout->addWidget(w);
    }
    dialog.resize(320, 260);
    dialog.move(100, 200);
    dialog.show();
  }
};

QPoint Centre(QWidget* w) { return w->rect().center(); }

void RightPress(QWidget* w) { QTest::mousePress(w, Qt::RightButton, {}, Centre(w)); }
void RightRelease(QWidget* w) { QTest::mouseRelease(w, Qt::RightButton, {}, Centre(w)); }

}  // namespace

class TestBubble : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    module_ = std::make_unique<ResourceModule>("orthovig");
    module_->AddStrings(kMainWindowStrings);
    module_->AddStrings(kMatchDialogStrings);
  }

  void cleanup() {
    QCOMPARE(QueryBubbleState().registrations, 0);
    module_.reset();
  }

  void stringTables() {
    // Every text of the main window and the match dialog is there and loads whole.
    const std::pair<ULONG, const char*> expected[] = {
        {257, "Turns spell checking on and off"},
        {259, "List words that have been misspelled"},
        {260, "Adds word in combo box to dictionary"},
        {262, "Press this to get closest match"},
        {400, "This is the Match dialog"},
        {401, "The match is run against the word in this field"},
        {402, "Shows the matches with the best match first"},
        {403, "Starts another match"},
        {404, "Shows the status of the matching"},
        {405, "Copies the selected word to the clipboard"},
        {406, "What does this do?"},
        {407, "The lower the number the more matches"},
        {409, "Replaces the incorrect word"},
    };
    for (const auto& [id, text] : expected) {
      char buffer[kBubbleTextMax];
      QCOMPARE(WinLoadString(module_.get(), id, kBubbleTextMax, buffer),
               static_cast<LONG>(std::strlen(text)));
      QCOMPARE(QByteArray(buffer), QByteArray(text));
    }
    char buffer[kBubbleTextMax] = "x";
    QCOMPARE(WinLoadString(module_.get(), 410, kBubbleTextMax, buffer), 0);
    QCOMPARE(WinLoadString(nullptr, 402, kBubbleTextMax, buffer), 0);
    // A text longer than 127 characters is cut by the load.
    ResourceModule big("big");
    const std::string long_text(200, 'a');
    const StringResource entry[] = {{1, long_text.c_str()}};
    big.AddStrings(entry);
    QCOMPARE(WinLoadString(&big, 1, kBubbleTextMax, buffer), 127);
    QCOMPARE(std::strlen(buffer), std::size_t{127});
  }

  void showAndHide() {
    MatchLike m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.dialog));
    const QImage before = m.dialog.grab().toImage();
    QCOMPARE(URegister(&m.dialog, module_.get(), 0, 1), 1u);

    // Cancel (410) has no string: no bubble.
    RightPress(m.cancel);
    QVERIFY(!QueryBubbleState().shown);
    RightRelease(m.cancel);

    // The list box (402) shows its text, lower-left corner at the pointer.
    RightPress(m.list->viewport());  // a part of the list: the list's id is found
    BubbleState s = QueryBubbleState();
    QVERIFY(s.shown);
    QCOMPARE(s.text, std::string("Shows the matches with the best match first"));
    QVERIFY(s.bubble_window != nullptr && s.bubble_window->isVisible());
    const QPoint pointer = m.list->viewport()->mapToGlobal(Centre(m.list->viewport()));
    QCOMPARE(s.bubble_window->geometry().bottomLeft(), pointer);
    QVERIFY(s.lines.size() >= 2);  // wrapped at word boundaries
    std::string joined;
    for (const std::string& l : s.lines) joined += (joined.empty() ? "" : " ") + l;
    QCOMPARE(joined, s.text);
    if (qEnvironmentVariableIsSet("VIG_SCREENSHOT_DIR")) Screenshot(m.dialog, *s.bubble_window);

    // A second press while it shows changes nothing.
    RightPress(m.word);
    QCOMPARE(QueryBubbleState().text, s.text);

    // Release hides it; the dialog looks as before.
    RightRelease(m.list->viewport());
    s = QueryBubbleState();
    QVERIFY(!s.shown);
    QVERIFY(!s.bubble_window->isVisible());
    QCOMPARE(m.dialog.grab().toImage(), before);

    // A command (a click on a button) hides the bubble first.
    RightPress(m.word);
    QCOMPARE(QueryBubbleState().text, std::string("The match is run against the word in this field"));
    QTest::mouseClick(m.replace, Qt::LeftButton);
    QVERIFY(!QueryBubbleState().shown);
    RightRelease(m.word);

    // So does a change of activation.
    RightPress(m.replace);
    QVERIFY(QueryBubbleState().shown);
    UWndProc(&m.dialog, WM_ACTIVATE, 0, 0);
    QVERIFY(!QueryBubbleState().shown);
    RightRelease(m.replace);

    QCOMPARE(UDeregister(&m.dialog), 1u);
  }

  void picturesFollowRegistrations() {
    const int loads = QueryBubbleState().picture_loads;
    QVERIFY(!QueryBubbleState().pictures_loaded);
    MatchLike a;
    MatchLike b;
    URegister(&a.dialog, module_.get(), 0, 1);
    URegister(&b.dialog, module_.get(), 0, 1);
    QVERIFY(QueryBubbleState().pictures_loaded);
    QCOMPARE(QueryBubbleState().picture_loads, loads + 1);
    UDeregister(&a.dialog);
    QVERIFY(QueryBubbleState().pictures_loaded);
    UDeregister(&b.dialog);
    QVERIFY(!QueryBubbleState().pictures_loaded);
    QVERIFY(QueryBubbleState().bubble_window == nullptr);
    URegister(&a.dialog, module_.get(), 0, 1);
    QCOMPARE(QueryBubbleState().picture_loads, loads + 2);
    // Deregistering an unknown window is ignored.
    QCOMPARE(UDeregister(&b.dialog), 1u);
    QCOMPARE(QueryBubbleState().registrations, 1);
    UDeregister(&a.dialog);
  }

  void twiceRegisteredAndNested() {
    MatchLike m;
    QVERIFY(QTest::qWaitForWindowExposed(&m.dialog));
    // A page inside the dialog with its own strings: the nearest registration works.
    ResourceModule pages("pages");
    const StringResource page_strings[] = {{401, "Page text"}};
    pages.AddStrings(page_strings);
    auto* page = new QWidget(&m.dialog);
    m.word->setParent(page);
    URegister(&m.dialog, module_.get(), 0, 1);
    URegister(&m.dialog, module_.get(), 0, 1);
    QCOMPARE(QueryBubbleState().registrations, 2);
    URegister(page, &pages, 0, 1);
    page->setGeometry(0, 0, 200, 40);
    m.word->setGeometry(0, 0, 200, 30);
    page->show();
    RightPress(m.word);
    QCOMPARE(QueryBubbleState().text, std::string("Page text"));
    RightRelease(m.word);
    QVERIFY(!QueryBubbleState().shown);
    // Destroying a registered window ends its registration.
    delete page;
    QCOMPARE(QueryBubbleState().registrations, 2);
    UDeregister(&m.dialog);
    UDeregister(&m.dialog);
  }

  void functionTable() {
    QCOMPARE(QByteArray(intaddVigbbhlp.module_name), QByteArray("vigbbhlp"));
    QCOMPARE(intaddVigbbhlp.count, 3u);
    QCOMPARE(QByteArray(intaddVigbbhlp.entries[1].name), QByteArray("URegister"));
    QVERIFY(intaddVigbbhlp.entries[3].address == nullptr);
    QCOMPARE(intaddVigbbhlp.reserved, 1u);
  }

 private:
  // The dialog with the bubble over it, as the screen shows them.
  static void Screenshot(QDialog& dialog, QWidget& bubble) {
    const QRect frame = dialog.geometry().united(bubble.geometry()).adjusted(-8, -8, 8, 8);
    QImage screen(frame.size(), QImage::Format_ARGB32);
    screen.fill(QColor(58, 110, 165));
    QPainter p(&screen);
    p.drawImage(dialog.geometry().topLeft() - frame.topLeft(), dialog.grab().toImage());
    const QPoint at = bubble.geometry().topLeft() - frame.topLeft();
    p.setClipRegion(bubble.mask().translated(at));
    p.drawImage(at, bubble.grab().toImage());
    p.end();
    screen.save(qEnvironmentVariable("VIG_SCREENSHOT_DIR") + QStringLiteral("/bubble.png"));
  }

  std::unique_ptr<ResourceModule> module_;
};

QTEST_MAIN(TestBubble)
#include "test_bubble.moc"
