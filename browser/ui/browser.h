// SPDX-License-Identifier: GPL-3.0-or-later
// The dictionary browser's window and start-up. DictDialog is the dialog (template 5005):
// its procedure VigDictDlgProc runs on the GUI thread, reached through a message-layer
// window whose queue a QueuePump drains; the widgets' signals come to it as WM_COMMAND and
// WM_CONTROL. Browser runs the program around it: the lock shared with the checker, the
// dialog, and the orderly end.
//
//   Idle --Search--> Searching --UM_SEARCHOVER (ended by itself)--> Idle
//                    Searching --Stop--> Idle (the count follows with UM_SEARCHOVER)
//   Idle --Search while the last search thread still runs--> Waiting --UM_THREADENDED-->
//   Searching
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/core/engine.h"
#include "browser/core/paths.h"
#include "browser/core/search.h"
#include "browser/core/wordlist.h"
#include "platform/messages.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QSpinBox;

namespace vigdict::ui {

class WordListModel;

// Message box kinds: OK with an exclamation icon, or OK and Cancel with a question icon.
enum class BoxKind { kError, kQuestion };
inline constexpr int MBID_OK = 1;
inline constexpr int MBID_CANCEL = 2;

// Help for the dialog, when there is a help instance (F1 on a control is the help
// instance's own business once the dialog is associated with it).
class BrowserHelp {
 public:
  virtual ~BrowserHelp() = default;
  // Called once the dialog exists: associates it with the help instance.
  virtual void Attach(QDialog* dialog) = 0;
  // Shows the help for a control of the dialog, or (0) for the dialog as a whole.
  virtual void ShowHelp(int control) = 0;
};

// What the browser works with; the program gives the real ones, tests their own.
struct BrowserServices {
  DictionaryEngine* engine = nullptr;   // not owned; outlives the browser
  EnvironmentLookup environment;        // OV_DICT_PATH, OV_USER_PATH, DPATH
  std::string currentFolder;            // searched first
  // Shows a message box owned by owner (may be null); answers MBID_OK or MBID_CANCEL.
  std::function<int(QWidget* owner, const QString& text, const QString& title, BoxKind kind)>
      messageBox;
  std::function<void(ULONG freq, ULONG durationMs)> beep;  // the deletion failure beep
  std::function<void()> alarm;                              // the error alarm
  BrowserHelp* help = nullptr;          // not owned; null: no help
};

// The default services' message box, beep and alarm.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& title, BoxKind kind);
void SoundAlarm();

class DictDialog : public QDialog {
  Q_OBJECT
 public:
  // The dialog's result when it ended for a failure (Exit gives Accepted, closing the
  // window Rejected).
  static constexpr int kFailed = 2;

  // Builds the controls and the dialog's message window; Initialize does the rest.
  DictDialog(BrowserServices& services, platform::HAB hab);
  ~DictDialog() override;

  // The dialog's initialisation: frames, object-window thread, labels, button states,
  // spin button and slider, build text; posts UM_OPENDICTIONARY. False when the message
  // window or the object window cannot be made. GUI thread.
  [[nodiscard]] bool Initialize();
  // Stops a running search, waits for the threads and closes the dictionary. Called once
  // the dialog has ended; harmless twice. GUI thread.
  void Shutdown();

  platform::HWND Window() const { return hwnd_; }
  platform::HWND ObjectWindow() const { return object_.Window(); }
  bool Idle() const { return idle_; }
  bool DictionaryOpen() const { return dictionaryOpen_; }
  int AnimationFrame() const { return shownFrame_; }
  bool Animating() const { return animating_; }
  const WordListModel& Model() const { return *model_; }
  QListView* List() const { return list_; }

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static platform::MRESULT VigDictDlgProc(platform::HWND hwnd, platform::ULONG msg,
                                          platform::MPARAM mp1, platform::MPARAM mp2);
  platform::MRESULT Proc(platform::ULONG msg, platform::MPARAM mp1, platform::MPARAM mp2);
  void Command(int id);
  void OpenDictionary();
  void SearchOrStop();
  void BeginSearch();
  void Stop();
  void SearchOver(platform::ULONG number);
  void ThreadEnded(platform::ULONG number);
  void ListWords(WordBatch* batch, platform::ULONG number);
  void DeleteSelected();
  void AddTyped();
  void ShowHelp(int panel);
  void ShowFrame(int frame);
  void SetStatus(const QString& text);
  void UpdateDeleteButton();
  void EndDialog(int result);
  int Box(const char* text, const char* title, BoxKind kind);

  BrowserServices& services_;
  platform::HAB hab_;
  platform::HWND hwnd_ = 0;
  ObjectWindowThread object_;
  DictionaryPaths paths_;
  std::unique_ptr<Search> search_;   // from a search's start until its thread is joined
  platform::ULONG searches_ = 0;     // number of the latest search
  bool pending_ = false;             // a Search waits for the last search thread's end
  bool idle_ = true;
  bool dictionaryOpen_ = false;
  bool shutDown_ = false;
  FrameCycle cycle_{kFrameCount};
  bool animating_ = false;
  int shownFrame_ = 0;
  std::vector<QPixmap> frames_;

  QLineEdit* word_;
  QSlider* slider_;
  QLabel* exactValue_;
  QSpinBox* mode_;
  QPushButton* search_button_;
  QPushButton* add_;
  QPushButton* delete_;
  QPushButton* help_;
  QPushButton* exit_;
  QListView* list_;
  WordListModel* model_;
  QLabel* dictLabel_;
  QLabel* userLabel_;
  QLabel* status_;
  QLabel* animation_;
  QLabel* build_;
};

// The program: takes the checker's lock, runs the dialog, ends in order.
class Browser {
 public:
  Browser(BrowserServices& services, platform::HAB hab);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Takes the lock and shows the dialog. False when the browser must end (the reason has
  // been shown in a message box).
  [[nodiscard]] bool Start();
  // Runs the dialog until it ends, then ends in order. Returns the exit status.
  int Run();
  // Ends: closes the dictionary, ends the object window, lets the lock go. Harmless twice.
  void End();

  DictDialog* Dialog() const { return dialog_.get(); }

 private:
  BrowserServices& services_;
  platform::HAB hab_;
  void* block_ = nullptr;  // the shared block held as the lock
  std::unique_ptr<DictDialog> dialog_;
};

}  // namespace vigdict::ui
