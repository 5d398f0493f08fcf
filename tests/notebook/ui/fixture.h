// SPDX-License-Identifier: GPL-3.0-or-later
// What the notebook tests share: settings with the defaults, a US keyboard table, a
// recorder of beeps and WAV checks, and MessageBoxes, which answers the message boxes that
// come up and keeps what they said.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/core/settings.h"
#include "main/notebook/notebook.h"

namespace notebook_testing {

using orthovig::NotebookContext;
using orthovig::NotebookKey;
using orthovig::Settings;

// Settings as a fresh profile gives them.
inline std::unique_ptr<Settings> FreshSettings() {
  auto s = std::make_unique<Settings>();
  orthovig::SetDefaultSettings(s->Record);
  s->HotKeyTable[0] = s->Record.hkSwitchTo;
  s->HotKeyTable[1] = s->Record.hkSwitchBack;
  s->HotKeysOn = s->Record.fHotKeys;
  s->AbbreviationsOn = s->Record.fAbbreviations;
  std::strcpy(s->WrongWav, "wrong.wav");
  std::strcpy(s->VulgarWav, "vulgar.wav");
  return s;
}

// The keys of a US layout as the keyboard table holds them: unshifted characters with
// flag 0, the shifted punctuation with flag 9, Tab and space.
inline std::vector<NotebookKey> UsKeyboard() {
  std::vector<NotebookKey> keys;
  const auto row = [&keys](const char* plain, const char* shifted, unsigned short first) {
    for (int i = 0; plain[i] != 0; ++i) {
      keys.push_back({static_cast<unsigned char>(plain[i]),
                      static_cast<unsigned short>(first + i), 0});
      if (shifted != nullptr && shifted[i] != ' ') {
        keys.push_back({static_cast<unsigned char>(shifted[i]),
                        static_cast<unsigned short>(first + i), 9});
      }
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  keys.push_back({'\t', 0x0F, 0});
  row("qwertyuiop[]", "          {}", 0x10);
  row("asdfghjkl;'`", "         :\"~", 0x1E);
  row("\\zxcvbnm,./", "|       <>?", 0x2B);
  keys.push_back({' ', 0x39, 0});
  return keys;
}

// Beeps and WAV checks of the notebook.
struct Recorder {
  std::vector<std::pair<unsigned long, unsigned long>> beeps;
  std::vector<std::string> wavChecks;
  std::vector<int> help;

  NotebookContext Context(bool realWavCheck = false) {
    NotebookContext context;
    context.keyboardTable = UsKeyboard();
    context.beep = [this](unsigned long f, unsigned long ms) { beeps.emplace_back(f, ms); };
    context.showHelp = [this](int panel) { help.push_back(panel); };
    if (!realWavCheck) {
      context.checkWav = [this](const char* name) {
        wavChecks.emplace_back(name);
        return std::string(name).find("missing") == std::string::npos;
      };
    }
    return context;
  }
};

// Answers each message box that becomes the active modal window: with the next queued
// button, else OK (or the box's first button). Keeps "title: text" of each.
class MessageBoxes : public QObject {
 public:
  MessageBoxes() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }
  void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
  std::vector<QString> seen;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == last_) return;
    last_ = box;
    seen.push_back(box->windowTitle() + ": " + box->text());
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    QAbstractButton* button = box->button(answer);
    if (button == nullptr) button = box->buttons().front();
    button->click();
  }

  QTimer timer_;
  QPointer<QMessageBox> last_;
  std::deque<QMessageBox::StandardButton> answers_;
};

}  // namespace notebook_testing
