// SPDX-License-Identifier: GPL-3.0-or-later
// ModalScript: answers the modal dialogs of a test in order. Each step names the dialog it
// expects (its template id) and what to do with it; a dialog that was not expected is
// recorded and closed, so a test never hangs on it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "installer/ui/controls.h"

namespace installer::ui::testing {

class ModalScript : public QObject {
 public:
  using Action = std::function<void(QDialog*)>;

  ModalScript() : previous_(current_) {
    current_ = this;
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
    timer_.start();
  }
  ~ModalScript() override { current_ = previous_; }

  // Expects the dialog with template id, then runs action on it.
  ModalScript& Then(int id, Action action) {
    steps_.push_back({id, std::move(action)});
    return *this;
  }
  // Expects the dialog with template id and presses its button.
  ModalScript& Press(int id, int button) {
    return Then(id, [button](QDialog* d) { Control<QPushButton>(d, button)->click(); });
  }

  bool Done() const { return steps_.empty(); }
  // "Error: text" or "Information: text" of each message dialog seen, in order.
  const std::vector<std::string>& Messages() const { return messages_; }
  // Dialogs that came when no step expected them (template ids).
  const std::vector<int>& Unexpected() const { return unexpected_; }

 private:
  struct Step {
    int id;
    Action action;
  };

  void Poll() {
    if (current_ != this) return;
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog == last_) return;
    last_ = dialog;
    const int id = dialog->property("controlId").toInt();
    if (id == DLG_ERROR || id == DLG_INFORMATION) {
      messages_.push_back(std::string(id == DLG_ERROR ? "Error: " : "Information: ") +
                          ToUtf8(Control<QLabel>(dialog, IDC_MESSAGE)->text()));
    }
    if (steps_.empty() || steps_.front().id != id) {
      unexpected_.push_back(id);
      dialog->reject();
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.action(dialog);
  }

  static inline ModalScript* current_ = nullptr;  // the script that acts
  ModalScript* previous_;
  QTimer timer_;
  QPointer<QDialog> last_;
  std::deque<Step> steps_;
  std::vector<std::string> messages_;
  std::vector<int> unexpected_;
};

}  // namespace installer::ui::testing
