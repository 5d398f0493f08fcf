// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and the alarm (see msgbox.h).
#include "main/ui/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/codepage.h"

namespace orthovig::ui {

namespace {

// Function-local static, so the shower is built on first use, whether SetMessageBoxShower or
// ShowBox comes first.
MessageBoxShower& Shower() {
  static MessageBoxShower shower;
  return shower;
}

// Raised by each Alarm and read by AlarmCount; nothing here resets it.
int g_alarms = 0;

// If the conversion reports any error, the unconverted bytes are used, so the box still shows
// something.
std::string ToUtf8(const std::string& cpText) {
  platform::CpText utf8 = platform::CpToUtf8(850, cpText);
  return utf8.error == platform::DosError::None ? utf8.text : cpText;
}

}  // namespace

void SetMessageBoxShower(MessageBoxShower shower) { Shower() = std::move(shower); }

void ShowBox(QWidget* owner, const std::string& title, const std::string& text, BoxIcon icon) {
  const std::string utf8Title = ToUtf8(title);
  const std::string utf8Text = ToUtf8(text);
  // A set shower gets the converted title and text and the icon in place of the Qt box, and
  // ShowBox returns as soon as the shower does.
  if (Shower()) {
    Shower()(owner, utf8Title, utf8Text, icon);
    return;
  }
  // Error boxes get the critical icon and a Cancel button; the information icon maps to
  // Information, and anything else maps to Warning, each with OK.
  QMessageBox box(icon == BoxIcon::kError         ? QMessageBox::Critical
                  : icon == BoxIcon::kInformation ? QMessageBox::Information
                                                  : QMessageBox::Warning,
                  QString::fromStdString(utf8Title), QString::fromStdString(utf8Text),
                  icon == BoxIcon::kError ? QMessageBox::Cancel : QMessageBox::Ok, owner);
  // A box blocks the window it belongs to, never the help window beside it.
  if (owner != nullptr) box.setWindowModality(Qt::WindowModal);
  box.exec();
}

void Message(QWidget* owner, const std::string& text) {
  ShowBox(owner, "PM Spell Checker", text, BoxIcon::kExclamation);
}

void DispErrorMsg(QWidget* owner, const std::string& text) {
  ShowBox(owner, "Error", text, BoxIcon::kError);
}

void Alarm(AlarmKind) {
  ++g_alarms;
  QApplication::beep();
}

int AlarmCount() { return g_alarms; }

}  // namespace orthovig::ui
