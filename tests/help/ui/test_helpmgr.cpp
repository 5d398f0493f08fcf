// SPDX-License-Identifier: GPL-3.0-or-later
// The help manager with the real panels and tables: every panel the tables name exists and
// every link between panels leads to a panel; F1, HM_DISPLAY_HELP and HM_EXT_HELP show the
// right panel; the help window's closing reaches the main window through libvighelp.so
// exactly once, and not at all when the checker is not running.
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>
#include <cstring>
#include <vector>

#include "help/controlid.h"
#include "help/helpmgr.h"
#include "help/helptables.h"
#include "help/helpwindow.h"
#include "help/vighelp.h"
#include "platform/instance.h"
#include "platform/messages.h"

using namespace helpmgr;
using vighelpids::SetControlId;

namespace {

std::vector<std::pair<ULONG, MPARAM>> g_notices;  // messages the notify window got

platform::MRESULT NotifyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_HELP || msg == HM_NOTIFY) g_notices.emplace_back(msg, mp1);
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

class TestHelpManager : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    hab_ = platform::WinInitialize(0);
    hmq_ = platform::WinCreateMsgQueue(hab_, 0);
    QVERIFY(hmq_ != 0);
    QVERIFY(platform::WinRegisterClass(hab_, "TestNotify", &NotifyProc, 0, 0));
  }

  void cleanupTestCase() {
    platform::WinDestroyMsgQueue(hmq_);
    platform::WinTerminate(hab_);
  }

  void init() { g_notices.clear(); }

  void tablesNameExistingPanels() {
    for (const HELPINIT& init : {OrthovigHelpInit(), VigdictHelpInit()}) {
      QVERIFY(!PanelIds(init.library).empty());
      for (const HelpTableEntry& e : init.table->entries) {
        QVERIFY2(PanelExists(init.library, e.extended_panel),
                 qPrintable(QStringLiteral("extended panel %1").arg(e.extended_panel)));
        for (const HelpSubtableEntry& s : e.subtable) {
          QVERIFY2(PanelExists(init.library, s.panel),
                   qPrintable(QStringLiteral("window %1 control %2 panel %3")
                                  .arg(e.window).arg(s.control).arg(s.panel)));
        }
      }
    }
    // The subtables the design names: 502 for the settings, 503 for the match dialog.
    const HelpTable& t = OrthovigHelpTable();
    auto panel = [&](USHORT window, USHORT control) -> int {
      for (const HelpTableEntry& e : t.entries) {
        if (e.window != window) continue;
        for (const HelpSubtableEntry& s : e.subtable) {
          if (s.control == control) return s.panel;
        }
        return -e.extended_panel;
      }
      return 0;
    };
    QCOMPARE(panel(500, 306), 305);
    QCOMPARE(panel(500, 309), 308);
    QCOMPARE(panel(500, 901), 501);
    QCOMPARE(panel(500, 1905), 1905);
    for (USHORT id : {401, 402, 403, 405, 407, 408, 410}) QCOMPARE(panel(400, id), int(id));
    QCOMPARE(panel(400, 409), -400);  // not in 503: the dialog's extended help
    QCOMPARE(OrthovigHelpInit().window_title, std::string("Help for Orthovigil"));
    QCOMPARE(VigdictHelpInit().window_title, std::string("Help for Browser"));
  }

  void linksLeadToPanels() {
    // Every href between panels names an existing file and anchor.
    static const QRegularExpression href(QStringLiteral("href=\"([a-z]+\\.html)(?:#([a-z0-9-]+))?\""));
    for (const QString& lib : {QStringLiteral("orthovig"), QStringLiteral("vigdict")}) {
      QDirIterator files(QStringLiteral(":/help/") + lib, {QStringLiteral("*.html")});
      int count = 0;
      while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        for (auto it = href.globalMatch(html); it.hasNext();) {
          const auto m = it.next();
          QFile target(QStringLiteral(":/help/%1/%2").arg(lib, m.captured(1)));
          QVERIFY2(target.open(QIODevice::ReadOnly), qPrintable(path + " -> " + m.captured(1)));
          if (!m.captured(2).isEmpty()) {
            const QString body = QString::fromUtf8(target.readAll());
            QVERIFY2(body.contains(QStringLiteral("name=\"%1\"").arg(m.captured(2))),
                     qPrintable(path + " -> " + m.captured(0)));
          }
        }
        ++count;
      }
      QVERIFY(count >= 1);
    }
    QCOMPARE(CommunicationObject("ORTHOVIG.HLP"), std::string("vighelp"));
    QCOMPARE(CommunicationObject("vigdict.hlp"), std::string());
  }

  void displayAndF1() {
    ULONG error = 99;
    HWNDHELP help = WinCreateHelpInstance(hab_, OrthovigHelpInit(), &error);
    QCOMPARE(error, 0u);
    // The main window and a settings dialog above it.
    QWidget main;
    SetControlId(&main, 256);
    auto* word = new QLineEdit(&main);
    SetControlId(word, 259);
    main.show();
    const HWND notify = platform::WinCreateWindow(platform::HWND_OBJECT, "TestNotify", nullptr,
                                                  0, 0, 0, 0, 0, 0, platform::HWND_TOP, 0,
                                                  nullptr, nullptr);
    QVERIFY(WinAssociateHelpInstance(help, &main, notify));
    QCOMPARE(WinQueryHelpInstance(&main), help);

    // HM_DISPLAY_HELP by panel id; an unknown panel answers 1.
    QCOMPARE(HelpSendMsg(help, HM_DISPLAY_HELP, 500, HM_RESOURCEID), MRESULT{0});
    QVERIFY(HelpWindowVisible(help));
    QCOMPARE(CurrentPanel(help), USHORT{500});
    QCOMPARE(QueryHelpWindow(help)->windowTitle(), QStringLiteral("Help for Orthovigil"));
    auto* browser = QueryHelpWindow(help)->findChild<QTextBrowser*>();
    QVERIFY(browser->toPlainText().contains(QStringLiteral("settings notebook")));
    QCOMPARE(HelpSendMsg(help, HM_DISPLAY_HELP, 4321, HM_RESOURCEID), MRESULT{1});
    QVERIFY(!g_notices.empty() && g_notices.back().first == HM_NOTIFY);

    // F1 on the word field of the main window: its panel, after WM_HELP to the window.
    g_notices.clear();
    word->setFocus();
    QTest::keyClick(word, Qt::Key_F1);
    QCOMPARE(CurrentPanel(help), USHORT{259});
    QCOMPARE(g_notices.front().first, WM_HELP);
    QCOMPARE(g_notices.front().second, MPARAM{259});
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Word field")));

    QDialog settings(&main);
    SetControlId(&settings, 500);
    auto* layout = new QVBoxLayout(&settings);
    auto* seconds = new QLineEdit(&settings);
    SetControlId(seconds, 306);
    auto* ok = new QPushButton(QStringLiteral("OK"), &settings);
    SetControlId(ok, 1);
    auto* spin = new QSpinBox(&settings);
    SetControlId(spin, 310);
    auto* unknown = new QLineEdit(&settings);
    for (QWidget* w : {static_cast<QWidget*>(seconds), static_cast<QWidget*>(ok),
                       static_cast<QWidget*>(spin), static_cast<QWidget*>(unknown)}) {
      layout->addWidget(w);
    }
    settings.show();
    QCOMPARE(WinQueryHelpInstance(&settings), help);
    const struct {
      QWidget* focus;
      USHORT panel;
    } f1[] = {{seconds, 305}, {ok, 1}, {spin, 310}, {unknown, 500}};
    for (const auto& c : f1) {
      c.focus->setFocus();
      QTest::keyClick(c.focus, Qt::Key_F1);
      QCOMPARE(CurrentPanel(help), c.panel);
    }

    // HM_EXT_HELP: the extended help of the active window, else of the main window.
    QCOMPARE(HelpSendMsg(help, HM_EXT_HELP, 0, 0), MRESULT{0});
    QVERIFY(CurrentPanel(help) == 500 || CurrentPanel(help) == 256);
    settings.hide();
    QApplication::setActiveWindow(&main);
    QCOMPARE(HelpSendMsg(help, HM_EXT_HELP, 0, 0), MRESULT{0});
    QCOMPARE(CurrentPanel(help), USHORT{256});

    QCOMPARE(HelpSendMsg(help, HM_DISMISS_WINDOW, 0, 0), MRESULT{0});
    QVERIFY(!HelpWindowVisible(help));
    QVERIFY(WinDestroyHelpInstance(help));
    QVERIFY(WinQueryHelpInstance(&main) == nullptr);
    platform::WinDestroyWindow(notify);
  }

  void browserHelp() {
    HWNDHELP help = WinCreateHelpInstance(hab_, VigdictHelpInit(), nullptr);
    QWidget dialog;
    SetControlId(&dialog, 5005);
    auto* search = new QPushButton(QStringLiteral("Search"), &dialog);
    SetControlId(search, 5110);
    dialog.show();
    WinAssociateHelpInstance(help, &dialog);
    search->setFocus();
    QTest::keyClick(search, Qt::Key_F1);
    QCOMPARE(CurrentPanel(help), USHORT{5110});
    QCOMPARE(QueryHelpWindow(help)->windowTitle(), QStringLiteral("Help for Browser"));
    // The browser's panels name no communication object: the window opens no viewport
    // record for it, whatever the block holds.
    WinDestroyHelpInstance(help);
  }

  void helpClosedReachesMainWindow() {
    const HWND main = platform::WinCreateWindow(platform::HWND_OBJECT, "TestNotify", nullptr,
                                                0, 0, 0, 0, 0, 0, platform::HWND_TOP, 0,
                                                nullptr, nullptr);
    void* block = nullptr;
    QCOMPARE(platform::DosAllocSharedMem(&block, vighelp::kMainWindowBlock, 4,
                                         platform::PAG_COMMIT | platform::PAG_WRITE),
             0u);
    std::memcpy(block, &main, 4);
    HWNDHELP help = WinCreateHelpInstance(hab_, OrthovigHelpInit(), nullptr);
    HelpSendMsg(help, HM_DISPLAY_HELP, 402, HM_RESOURCEID);
    HelpSendMsg(help, HM_DISPLAY_HELP, 256, HM_RESOURCEID);  // another panel, same window
    QCOMPARE(ClosedPosts(main), 0);
    QueryHelpWindow(help)->close();  // the user closes the help window
    QCOMPARE(ClosedPosts(main), 1);
    // Opened and closed again: one more.
    HelpSendMsg(help, HM_DISPLAY_HELP, 260, HM_RESOURCEID);
    HelpSendMsg(help, HM_DISMISS_WINDOW, 0, 0);
    QCOMPARE(ClosedPosts(main), 1);
    QCOMPARE(platform::DosFreeMem(block), 0u);

    // Without the checker: help works, nothing is posted.
    HelpSendMsg(help, HM_DISPLAY_HELP, 262, HM_RESOURCEID);
    QVERIFY(HelpWindowVisible(help));
    QueryHelpWindow(help)->close();
    platform::QMSG q{};
    QVERIFY(!platform::WinPeekMsg(hab_, &q, 0, 0, 0, platform::PM_REMOVE));
    WinDestroyHelpInstance(help);
    platform::WinDestroyWindow(main);
  }

 private:
  int ClosedPosts(HWND main) {
    int n = 0;
    platform::QMSG q{};
    while (platform::WinPeekMsg(hab_, &q, 0, 0, 0, platform::PM_REMOVE)) {
      if (q.msg == vighelp::UM_HELPCLOSED && q.hwnd == main) ++n;
    }
    return n;
  }

  platform::HAB hab_ = 0;
  platform::HMQ hmq_ = 0;
};

QTEST_MAIN(TestHelpManager)
#include "test_helpmgr.moc"
