// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's main window: the word field (misspelled words, newest first), Add, Match,
// the "Spell Checker On" box and the status line; the pop-up behaviours on a misspelling
// with their timers; the context menu and the tray icon with the items of the window menu;
// the hub of the program's private messages.
//
// The widget is a Qt dialog; its behaviour is OrthovigilWndProc, the procedure of a message
// window (class "Orthovigil") that the checking thread, the sound server and the hooks post
// to. Widget signals and Qt events reach that procedure as WM_COMMAND, WM_CONTROL,
// WM_ACTIVATE, WM_MINMAXFRAME, WM_CHAR, WM_CONTEXTMENU and WM_CLOSE. The status line is a
// child message window (id 258) too, so the checking thread can set its text with
// WinSetWindowText.
//
// Pop-up states on a misspelling (timers: 200 float every 500 ms, 300 end of the float,
// 400 colour cycle every 300 ms):
//
//   quiet --UM_MISSPELLED--> shown (on top; restored if minimised with fPopupIfMinimized)
//   shown --UM_KEYPROCESSED [fPopupUntilKey]--> quiet (to the bottom, or minimised again)
//   shown --WM_TIMER 300 [fFloatForSeconds]--> quiet (likewise)
//   shown --WM_ACTIVATE--> active (hooks released, timers stopped, colour normal)
//   active --WM_ACTIVATE off / UM_SWITCHBACK--> quiet (hooks installed unless paused)
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "main/check/checkthread.h"
#include "main/core/settings.h"
#include "platform/messages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMouseEvent;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;

namespace orthovig::ui {

using platform::BOOL;
using platform::HAB;
using platform::HWND;
using platform::MPARAM;
using platform::MRESULT;
using platform::ULONG;

// Window messages of the dialog procedures.
inline constexpr ULONG WM_ACTIVATE = 0x000D;        // mp1 low 16 bits: 1 activated, 0 not
inline constexpr ULONG WM_COMMAND = 0x0020;         // mp1 low 16 bits: command id
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_CONTROL = 0x0030;         // mp1: id | notification << 16
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_SAVEAPPLICATION = 0x003E;
inline constexpr ULONG WM_MINMAXFRAME = 0x0046;     // mp1: SWP flags of the new state
inline constexpr ULONG WM_CHAR = 0x007A;            // mp1, mp2 as platform/keys.h builds them
inline constexpr ULONG WM_CONTEXTMENU = 0x0093;     // mp1: x | y << 16, window coordinates
inline constexpr ULONG HM_NOTIFY = 0x0242;          // the help manager shows a panel

// SWP flags used by WM_MINMAXFRAME.
inline constexpr ULONG SWP_MINIMIZE = 0x0400;
inline constexpr ULONG SWP_RESTORE = 0x1000;

// Private messages of the main window beyond those of the checking thread
// (main/check/checkthread.h) and the sound server (main/sound/sound.h).
inline constexpr ULONG UM_HELPCLOSED = 0x1064;  // the help window was closed

// Controls, commands and menu items.
inline constexpr ULONG DID_CANCEL = 2;
inline constexpr ULONG ID_MAINWINDOW = 256;
inline constexpr ULONG ID_CHECKBOX = 257;
inline constexpr ULONG ID_STATUSLINE = 258;
inline constexpr ULONG ID_WORDFIELD = 259;
inline constexpr ULONG ID_ADD = 260;
inline constexpr ULONG ID_MATCH = 262;
inline constexpr ULONG IDM_ABOUT = 2000;
inline constexpr ULONG IDM_SETTINGS = 2001;
inline constexpr ULONG IDM_HELP = 2002;
inline constexpr ULONG IDM_HOTKEYS = 3001;
inline constexpr ULONG IDM_ABBREVIATIONS = 3002;
inline constexpr ULONG ID_POPUPMENU = 9000;
inline constexpr ULONG kMatchReplace = 409;  // the match dialog's result for Replace

// The word field's placeholder, and how many misspellings its list keeps (the newest).
inline constexpr const char* kPlaceholderText = "misspelled words appear here";
inline constexpr int kMisspellingListMax = 500;

// The status line when no sound could be made for a vulgar word.
inline constexpr const char* kVulgarSilentText = "Vulgar word typed (no sound could be made)";

// The box when the settings file cannot be written (path: the file).
std::string SettingsNotSavedText(const std::string& path);

// Timers.
inline constexpr ULONG kFloatTimer = 200;      // 500 ms: keep on top (fAlwaysFloat)
inline constexpr ULONG kFloatEndTimer = 300;   // usFloatSeconds: end of the float
inline constexpr ULONG kColorTimer = 400;      // 300 ms: colour cycle

// What the main window calls outside itself. Every member may be empty: the window then
// does without it (as noted). The program fills them with the checking thread, the hook
// library, the dictionary engine and the dialogs; tests fill them with recorders.
struct MainServices {
  // Starts the checking thread; false when it could not be started.
  std::function<bool()> startChecker;
  // Builds the keyboard table: 0, or 1/2/3 for the three keyboard failures.
  std::function<int()> buildKeyboardTable;
  // The checking thread's object window; 0 while there is none.
  std::function<HWND()> objectWindow;
  // Word replacement: replaces ReportedWord and what followed it in the target window.
  std::function<void(const char* word)> playWord;
  // The hook library (LoadHookProc, UnLoadHookProc, SetDesktopFocus).
  std::function<ULONG(HAB, HWND hwndMain, HWND hwndObject, ULONG fHotKeys)> loadHook;
  std::function<void(HAB, ULONG fReleaseAll, ULONG fHotKeys)> unloadHook;
  std::function<BOOL(HWND)> setDesktopFocus;
  // The dictionary engine's AddWord: non-zero when added. Empty: never added.
  std::function<int(const char* word)> addWord;
  // Runs the match dialog (modal, owner the main window) for word (empty: no word) and
  // returns its result; on kMatchReplace *replacement holds the word to type.
  std::function<int(QWidget* owner, const std::string& word, std::string* replacement)>
      runMatchDialog;
  // Makes edited the program's settings, which the checking thread reads at every key
  // (HandOverSettings). Empty: they are assigned.
  std::function<void(const Settings& edited)> handOverSettings;
  // The settings notebook: its result, 1 for OK (the settings are then handed over).
  std::function<int(QWidget* owner)> runSettings;
  // The product-information dialog.
  std::function<void(QWidget* owner)> runAbout;
  // Extended help. Empty: the program runs without help (the Help item is disabled). The
  // help window posts UM_HELPCLOSED to the main window when it closes.
  std::function<void(QWidget* owner)> showHelp;
  // Registers and deregisters the window's bubble help.
  std::function<void(QWidget*)> loadBubbleHelp;
  std::function<void(QWidget*)> unloadBubbleHelp;
  // True while a bubble-help bubble is on the screen. Empty: never.
  std::function<bool()> bubbleShown;
  // The sound server's window (UM_PLAYSOUND, UM_SETTINGSCHANGED); 0 when none.
  std::function<HWND()> soundWindow;
  // Writes the profile (main thread); false when it could not be written (the window then
  // says so). Empty: WriteProfileInfo on "orthovig.ini".
  std::function<bool(Settings&, const SWP&)> writeProfile;
};

// Calls released once, for the next right-button release anywhere in the program.
class ReleaseWatcher : public QObject {
 public:
  explicit ReleaseWatcher(std::function<void(QMouseEvent*)> released);
  ~ReleaseWatcher() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(QMouseEvent*)> released_;
  bool done_ = false;
};

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  // Creates the message windows (the caller's thread must have hab and a queue) and the
  // widgets, and runs WM_INITDLG. settings and checker outlive the window; the window
  // reads and writes the checker's CheckingPaused, TargetWindow and ReportedWord, and
  // becomes its setup.hwndMain. Check Valid() afterwards. GUI thread.
  MainWindow(HAB hab, Settings& settings, Checker& checker, MainServices services,
             USHORT codePage = 850);
  ~MainWindow() override;

  // False when the message window could not be made ("Error Loading Dialog ").
  [[nodiscard]] bool Valid() const { return hwnd_ != 0; }
  // The main window's message window: where the program's messages go.
  [[nodiscard]] HWND Hwnd() const { return hwnd_; }

  // Dismissed: the dialog's result (WinDismissDlg); -1 while it runs.
  [[nodiscard]] int Result() const { return result_; }
  // Sets the window's position from swpMain (and minimises it when asked) and shows it.
  void ShowAtStart();
  // Help became available (the help instance exists): the Help items call show.
  void EnableHelp(std::function<void(QWidget* owner)> show);

  // The procedure of the message window; public so that tests and the program can send to
  // it directly. GUI thread.
  static MRESULT OrthovigilWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  // Read-only views for the tests and the tray.
  QComboBox* WordField() const { return word_field_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* MatchButton() const { return match_; }
  QCheckBox* CheckBox() const { return check_; }
  QLabel* StatusLine() const { return status_; }
  QMenu* PopupMenu() const { return popup_menu_; }
  QMenu* TrayMenu() const { return tray_menu_; }
  QSystemTrayIcon* Tray() const { return tray_; }
  int BackgroundColor() const { return background_; }
  bool MainActive() const { return main_active_ != 0; }
  bool MainMinimized() const { return main_minimized_ != 0; }
  // The menu action with a command id in the pop-up menu (tray: the tray menu's).
  QAction* PopupAction(ULONG id) const;
  QAction* TrayAction(ULONG id) const;
  // The palette colour of a colour index 1..15.
  static QColor IndexColor(int index);

 signals:
  // The dialog was dismissed with a result (the program leaves its event loop).
  void dismissed(int result);

 protected:
  void reject() override;                 // Esc: WM_COMMAND DID_CANCEL (ignored)
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MRESULT Proc(ULONG msg, MPARAM mp1, MPARAM mp2);
  void InitDialog();
  void Command(ULONG id);
  void Dismiss(int result);
  void SetStatus(const std::string& cpText);
  void ApplyBackground(int index);
  void ToTop();
  void ToBottom();
  void Minimize();
  void RestoreToRestoredPos();
  void StartTimer(ULONG id, ULONG ms);
  void StopTimer(ULONG id);
  void UpdateSwitchTexts();
  void UpdateTray();
  // CheckingPaused := 0 when the box is checked; with hooks, and the main window not
  // active, the hooks are installed again.
  void ResumeChecking(bool hooks);
  // Around one of the window's dialogs: false (the open one raised) while one runs; else
  // checking paused and the hooks released until EndDialog.
  bool BeginDialog();
  void EndDialog(bool hooks);
  void LoadHooks();
  void ReleaseHooks(ULONG releaseAll);
  void Post(HWND hwnd, ULONG msg);
  QAction* AddMenuItem(QMenu* menu, ULONG id, const char* text);
  std::string WordFieldText(int maxChars) const;  // code page
  SWP CurrentSwp() const;
  QRect RectFromSwp(const SWP& swp) const;
  void StatusWindowText();  // mirror the status message window into the label

  static MRESULT StatusWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  HAB hab_;
  Settings& settings_;
  Checker& checker_;
  MainServices services_;
  USHORT code_page_;
  HWND hwnd_ = 0;         // the message window ("Orthovigil")
  HWND hwnd_status_ = 0;  // its child 258 ("OrthovigilStatus")
  int result_ = -1;
  bool painted_ = false;  // the first paint has been traced (OV_TRACE_STARTUP)

  // Main-window state.
  ULONG main_active_ = 0;
  ULONG main_minimized_ = 0;
  ULONG minimized_at_report_ = 0;
  SWP restored_pos_{};       // position before the last minimise
  int background_ = 15;      // colour index, 15 the normal pale grey

  QComboBox* word_field_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* match_ = nullptr;
  QCheckBox* check_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* popup_menu_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QAction* tray_check_ = nullptr;
  bool in_dialog_ = false;  // a modal dialog of the window is open
  std::unique_ptr<ReleaseWatcher> menu_on_release_;  // the pop-up menu waits for a release
};

// frame (a window's frame rectangle, desktop coordinates) moved onto the screen that holds
// most of it, or onto the primary screen when it is on none, and inside its available area.
QRect KeptOnScreen(QRect frame);

// The program's icon: a green tick in a blue disc when checking is on, a grey disc when off.
QIcon OrthovigIcon(bool checkingOn);

}  // namespace orthovig::ui
