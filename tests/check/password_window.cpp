// SPDX-License-Identifier: GPL-3.0-or-later
// A window with a plain entry field and a password field (in that order of the focus
// chain), for the accessibility tests: started on the test's own X server and session bus,
// it shows the window, takes the focus into the plain field and waits; Tab moves the focus.
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Orthovigil password fields");
  auto* layout = new QVBoxLayout(&window);
  auto* plain = new QLineEdit(&window);
  plain->setAccessibleName("plain");
  auto* password = new QLineEdit(&window);
  password->setAccessibleName("password");
  password->setEchoMode(QLineEdit::Password);
  layout->addWidget(plain);
  layout->addWidget(password);
  window.show();
  window.activateWindow();
  plain->setFocus();
  return app.exec();
}
