// SPDX-License-Identifier: GPL-3.0-or-later
// The settings notebook with the help libraries wired as the checker wires them: its
// strings in the program's resource module, each page and the dialog registered for bubble
// help, and its Help button and F1 showing panels of the checker's help.
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest>
#include <cstring>

#include "help/helpmgr.h"
#include "help/helptables.h"
#include "help/strings.h"
#include "help/vigbbhlp.h"
#include "main/notebook/notebookdlg.h"
#include "main/notebook/strings.h"

using namespace orthovig;
using namespace orthovig::notebook;

class NotebookHelp : public QObject {
  Q_OBJECT

 private slots:
  void bubblesAndPanels() {
    vigbbhlp::ResourceModule module("orthovig");
    module.AddStrings(vigbbhlp::kMainWindowStrings);
    module.AddStrings(vigbbhlp::kMatchDialogStrings);
    for (const auto& e : kNotebookStrings) module.AddString(static_cast<ULONG>(e.id), e.text);

    helpmgr::HWNDHELP help = helpmgr::WinCreateHelpInstance(0, helpmgr::OrthovigHelpInit(), nullptr);
    Settings settings;
    SetDefaultSettings(settings.Record);
    NotebookContext context;
    context.showHelp = [help](int panel) {
      helpmgr::HelpSendMsg(help, helpmgr::HM_DISPLAY_HELP, static_cast<helpmgr::MPARAM>(panel),
                           helpmgr::HM_RESOURCEID);
    };
    context.registerBubbleHelp = [&module](QWidget* w) { vigbbhlp::URegister(w, &module, 0, 1); };
    context.deregisterBubbleHelp = [](QWidget* w) { vigbbhlp::UDeregister(w); };
    context.checkWav = [](const char*) { return true; };
    context.beep = [](ULONG, ULONG) {};

    {
      Noteboo1kDlgProc dialog(nullptr, settings, context);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QVERIFY(vigbbhlp::QueryBubbleState().registrations >= 2);  // the dialog and its page

      auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ctl1"));
      QVERIFY(ok != nullptr);
      QTest::mousePress(ok, Qt::RightButton, {}, ok->rect().center());
      QCOMPARE(vigbbhlp::QueryBubbleState().text,
               std::string("Accepts any changes and dismisses the dialog"));
      QTest::mouseRelease(ok, Qt::RightButton, {}, ok->rect().center());
      QVERIFY(!vigbbhlp::QueryBubbleState().shown);

      // A control of the first page, with the page's own registration.
      auto* popup = dialog.findChild<QWidget*>(QStringLiteral("ctl312"));
      QVERIFY(popup != nullptr);
      QTest::mousePress(popup, Qt::RightButton, {}, popup->rect().center());
      QCOMPARE(vigbbhlp::QueryBubbleState().text,
               std::string("Popup the window even if it is minimized"));
      QTest::mouseRelease(popup, Qt::RightButton, {}, popup->rect().center());

      // The Help button shows the notebook's panel; F1 that of the focus control.
      QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ctl901")), Qt::LeftButton);
      QCOMPARE(helpmgr::CurrentPanel(help), USHORT{500});
      auto* float_radio = dialog.findChild<QRadioButton*>(QStringLiteral("ctl305"));
      QVERIFY(float_radio != nullptr);
      dialog.activateWindow();
      float_radio->setFocus();
      QTest::keyClick(float_radio, Qt::Key_F1);
      QCOMPARE(helpmgr::CurrentPanel(help), USHORT{305});
      auto* browser = helpmgr::QueryHelpWindow(help)->findChild<QTextBrowser*>();
      QVERIFY(browser->toPlainText().contains(QStringLiteral("Float window for")));
    }
    QCOMPARE(vigbbhlp::QueryBubbleState().registrations, 0);
    helpmgr::WinDestroyHelpInstance(help);
  }
};

QTEST_MAIN(NotebookHelp)
#include "test_notebook_help.moc"
