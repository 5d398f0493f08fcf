// SPDX-License-Identifier: GPL-3.0-or-later
// The match dialog "Orthovigil Match Listing": a close-match scan of the dictionary on a
// thread of its own (StartMatchWord -> MatchWord -> MatchCallback -> UM_MATCHWORD), the
// matches listed best first, at most usMaxMatches of them; Replace (with the capital of the
// matched word), Copy to the clipboard, another scan with another word or exactness.
//
// States (MatchDlgProc):
//
//   Idle --UM_MATCHSTART / Match with a word--> Scanning
//   Scanning --a match selected / beyond usMaxMatches / Cancel--> Stopping (stop flag set)
//   Scanning, Stopping --UM_MATCHDONE--> Idle
//   Idle --Cancel, Escape, Replace, Copy--> ended;  Scanning, Stopping --Replace, Copy--> ended
//
// Each scan has its own request and thread, and each dialog its own message window, whose
// handle is never reused: a scan that outlives its dialog can reach no later dialog. The
// dialog's end stops its scan and waits for the thread (the engine polls the stop flag
// between matches), then releases every match still waiting in the queue for it.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dictionary/words.h"
#include "main/core/settings.h"
#include "main/core/windowrules.h"
#include "platform/messages.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace orthovig::ui {

using platform::HAB;
using platform::HWND;
using platform::MPARAM;
using platform::MRESULT;
using platform::ULONG;

// The dialog's own messages.
inline constexpr ULONG UM_MATCHSTART = platform::WM_USER;         // start the opening scan
inline constexpr ULONG UM_MATCHWORD = words::UM_MATCHWORD;        // mp1 word, mp2 score
inline constexpr ULONG UM_MATCHDONE = words::UM_MATCHDONE;        // mp1 non-zero: found
inline constexpr ULONG UM_MATCHREPLACE = platform::WM_USER + 22;  // replace with the selection

// Controls and results.
inline constexpr ULONG ID_MATCHDLG = 400;
inline constexpr ULONG ID_MATCHWORD = 401;
inline constexpr ULONG ID_MATCHLIST = 402;
inline constexpr ULONG ID_MATCHBUTTON = 403;
inline constexpr ULONG ID_MATCHSTATUS = 404;
inline constexpr ULONG ID_COPY = 405;
inline constexpr ULONG ID_SLIDER = 406;
inline constexpr ULONG ID_EXACTNESS = 407;
inline constexpr ULONG ID_REPLACE = 409;
inline constexpr ULONG ID_MATCHCANCEL = 410;
inline constexpr ULONG LN_SELECT = 1;
inline constexpr ULONG LN_ENTER = 5;
inline constexpr ULONG SLN_CHANGE = 1;

// The dictionary engine as the dialog uses it. Empty members: the exports of libwords.so.
struct MatchEngine {
  // Runs on the scan thread.
  std::function<ULONG(words::MatchRequest*)> matchWord;
  // Releases a word the engine handed out (any thread).
  std::function<void(char*)> freeWord;
};

// One scan: its request, its counter and where its matches go. Owned by the dialog; the
// scan thread reads it until MatchWord returns.
struct MatchScan {
  words::MatchRequest request{};  // request.word points into word
  std::string word;               // the word of the scan (code page)
  std::atomic<ULONG> reported{0}; // matches the engine reported so far
  USHORT maxMatches = 50;         // most matches listed
  HWND window = 0;                // the dialog's message window
  MatchEngine engine;
};

// The callback of every scan (scan thread): counts the match, posts it to the scan's dialog
// while no more than maxMatches were reported, else sets the stop flag and releases the
// word. A word that cannot be posted is released. Returns the post's result, or non-zero
// for a match beyond the limit.
ULONG MatchCallback(char* word, USHORT score);

// The body of a scan thread: registers the fault handler, calls MatchWord with the scan's
// request and removes the handler.
void StartMatchWord(MatchScan* scan);

class MatchDialog : public QDialog {
  Q_OBJECT

 public:
  // word: the word to scan at once (code page; empty: none). settings outlive the dialog;
  // usMatchExactness and swpMatchDlg are written. GUI thread with hab and a queue whose
  // messages are drained (a QueuePump).
  MatchDialog(HAB hab, Settings& settings, const std::string& word, MatchEngine engine,
              QWidget* owner, USHORT codePage = 850);
  ~MatchDialog() override;

  // Runs the dialog modally and returns its result: 409 Replace (replacement then holds
  // the word to type), 405 Copy, 1 Cancel, 2 Escape.
  int Run(std::string* replacement);

  // The procedure of the dialog's message window.
  static MRESULT MatchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  [[nodiscard]] HWND Hwnd() const { return hwnd_; }
  [[nodiscard]] bool Scanning() const { return scanning_; }
  [[nodiscard]] bool StopRequested() const;
  [[nodiscard]] const std::string& Replacement() const { return replacement_; }
  QLineEdit* WordEntry() const { return word_; }
  QListWidget* List() const { return list_; }
  QPushButton* MatchButton() const { return match_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* CancelButton() const { return cancel_; }
  QSlider* Slider() const { return slider_; }
  QLabel* Status() const { return status_; }
  QLabel* ExactnessText() const { return exactness_; }

 protected:
  void reject() override;  // Escape
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MRESULT Proc(ULONG msg, MPARAM mp1, MPARAM mp2);
  void Command(ULONG id);
  void StartScan();
  void EndScanThread();           // stops the scan and waits for its thread
  void ReleaseWaitingMatches();   // FreeWord for each UM_MATCHWORD still queued
  void SetScanControls(bool idle);
  void Finish(int result);
  void SetStatus(const char* text);
  std::string SelectedText() const;  // code page; empty when nothing is selected
  void FreeWordNow(char* word);

  HAB hab_;
  Settings& settings_;
  MatchEngine engine_;
  USHORT code_page_;
  HWND hwnd_ = 0;
  bool scanning_ = false;             // from a scan's start to its UM_MATCHDONE
  std::unique_ptr<MatchScan> scan_;   // the current (or last) scan
  std::thread thread_;                // its thread
  MatchList matches_;                 // what the list shows, with the scores
  char matched_[kMatchedWordSize] = {};  // the word of the current scan
  std::string replacement_;
  int result_ = -1;

  QLineEdit* word_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* match_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* exactness_ = nullptr;
};

}  // namespace orthovig::ui
