// SPDX-License-Identifier: GPL-3.0-or-later
// vigcrash: the crash dialog of Orthovigil. The fault handler of a crashing process starts
// it with the report as arguments (see crashdialog.h) and waits until it ends; the
// process then ends. The dialog shows the report and where the log is, with a button that
// copies both to the clipboard. Without a window system the same text goes to standard
// error.
#ifdef VIGCRASH_QT
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/xcept/crashdialog.h"

namespace orthovig {
namespace {

#ifdef VIGCRASH_QT
// True when a dialog can be seen: an X11 or Wayland display, and no platform that draws
// nowhere (a dialog nobody sees would keep the crashed process waiting for ever).
bool HaveDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr &&
      (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0)) {
    return false;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

// Shows the dialog (template 6000) and returns when the user closes it with Exit, Escape
// or the window's close button. Returns false when no dialog could be shown.
bool ShowCrashDialog(int argc, char** argv, const CrashReport& report) {
  if (!HaveDisplay()) return false;
  int qt_argc = 1;  // the report's arguments are not Qt's
  QApplication application(qt_argc, argv);
  (void)argc;
  const QString text = QString::fromLocal8Bit(CrashDialogText(report));

  QDialog dialog;
  dialog.setObjectName(QStringLiteral("dialog%1").arg(kDlgCrash));
  dialog.setWindowTitle(QString::fromLatin1(kCrashDialogTitle));
  auto* icon = new QLabel(&dialog);
  icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  auto* heading = new QLabel(
      QStringLiteral("Orthovigil has met a fault it cannot recover from and ends now."), &dialog);
  auto* where = new QLabel(
      QStringLiteral("The full report, with the backtrace and the loaded libraries, is in:\n") +
          QString::fromLocal8Bit(report.log_file),
      &dialog);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  where->setObjectName(QStringLiteral("control%1").arg(kCrashLogNote));
  auto* view = new QPlainTextEdit(text, &dialog);
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setMinimumSize(560, 360);
  auto* copy = new QPushButton(QStringLiteral("&Copy"), &dialog);
  auto* exit = new QPushButton(QStringLiteral("E&xit"), &dialog);
  exit->setObjectName(QStringLiteral("control%1").arg(kCrashExit));
  exit->setDefault(true);
  QObject::connect(copy, &QPushButton::clicked, [&] {
    QApplication::clipboard()->setText(text + QStringLiteral("\nLog: ") +
                                       QString::fromLocal8Bit(report.log_file) + "\n");
    copy->setText(QStringLiteral("Copied"));
  });
  QObject::connect(exit, &QPushButton::clicked, &dialog, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(heading);
  texts->addWidget(where);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(copy);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(top);
  layout->addWidget(view, 1);
  layout->addLayout(buttons);
  exit->setFocus();
  dialog.exec();
  return true;
}
#else
// The core-only build has no toolkit: the text form only.
bool ShowCrashDialog(int, char**, const CrashReport&) { return false; }
#endif

}  // namespace
}  // namespace orthovig

int main(int argc, char** argv) {
  orthovig::CrashReport report;
  const bool complete = orthovig::ParseCrashArguments(argc - 1, argv + 1, report);
  if (orthovig::ShowCrashDialog(argc, argv, report)) return 0;
  const std::string text = orthovig::CrashDialogText(report);
  std::fputs(text.c_str(), stderr);
  if (!complete) std::fputs("vigcrash: some details of the report could not be read\n", stderr);
  return 0;
}
