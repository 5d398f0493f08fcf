// SPDX-License-Identifier: GPL-3.0-or-later
// The help window of a help instance: a text browser showing the HTML panels of one help
// library, with Contents, Back, Forward and Close. While it is open it owns a message-layer
// viewport window; the panels of a library that names a communication object have it
// called with that viewport (vighelp.h), and closing the window destroys the viewport.
#pragma once

#include <QWidget>
#include <string>

#include "platform/messages.h"

class QTextBrowser;

namespace helpmgr {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  // hab: the GUI thread's anchor block (0: no viewport window, no communication object).
  HelpWindow(platform::HAB hab, std::string library, const QString& title);
  ~HelpWindow() override;

  // Shows panel (which must exist) and brings the window up.
  void ShowPanel(platform::USHORT panel);
  platform::USHORT Panel() const { return panel_; }
  platform::HWND Viewport() const { return viewport_; }
  QTextBrowser* Browser() const { return browser_; }
  // Closes the window as the user would.
  void Dismiss();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OpenViewport();
  void CloseViewport();

  platform::HAB hab_;
  std::string library_;  // lower case, without ".hlp"
  QTextBrowser* browser_;
  platform::USHORT panel_ = 0;
  platform::HWND viewport_ = 0;  // exists while the window is shown
};

// The communication object of a library ("vighelp" for the checker's panels), or empty.
std::string CommunicationObject(const std::string& library);

// Calls the communication object's IPFMain for a viewport window: loads libvighelp.so (beside
// the executable, else where it was built, else by name) once and hands it the program's
// platform functions. False when the library cannot be loaded. GUI thread.
bool CallCommunicationObject(const std::string& object, platform::HAB hab,
                             platform::HWND viewport);

}  // namespace helpmgr
