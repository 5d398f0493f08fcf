// SPDX-License-Identifier: GPL-3.0-or-later
// The installer program apart from start-up: InstallerApp (main window with the user
// information text, menu and accelerators, the Install and Remove commands, the finishing
// step) and ProgressDialog (the copy run, disk by disk, driving the CopyWorker thread).
// Both have a message-layer window for their private messages (copy_worker.h); their
// procedures run on the GUI thread, whose queue a QueuePump drains.
//
// Install:  directory dialog -> [directories -> UM_STARTCOPY -> disk prompt -> UM_COPYFILE
//           ... UM_FILEDONE ... -> next disk prompt ...] -> UM_INSTALLDONE -> finishing step
// Cancel (button, cancelled disk prompt, UM_COPYFAILED) ends the run; the menu is restored.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string>

#include "installer/core/archive.h"
#include "installer/core/copy_worker.h"
#include "installer/core/desktop.h"
#include "installer/core/exit_module.h"
#include "installer/core/script.h"
#include "installer/core/user_profile.h"
#include "installer/ui/dialogs.h"
#include "platform/messages.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QSlider;

namespace installer::ui {

inline constexpr platform::ULONG WM_COMMAND = 0x0020;  // mp1: command id

// What the program is started with and where it works.
struct InstallerSettings {
  std::string preset_directory;       // -d value (absolute), or empty
  std::string current_directory;      // the installation medium the program started from
  std::string home_default;           // proposed directory: the default name in $HOME
  DesktopFolders desktop;             // where desktop objects go
  std::filesystem::path config_file;  // the environment file the editor works on
  ArchiveEngine engine;               // unpacks the archives
};

class InstallerApp;

// "Install progress" (template 1002): modeless, hidden while not copying.
class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  ProgressDialog(InstallerApp& app, QWidget* owner);
  ~ProgressDialog() override;  // ends the worker (the entry in work is completed first)

  // Creates the message window and starts the worker. False when either fails.
  [[nodiscard]] bool Start();
  platform::HWND Window() const { return hwnd_; }
  bool Cancelled() const { return cancelled_; }
  void ClearCancelled() { cancelled_ = false; }
  CopyWorker& Worker() { return worker_; }
  // The copy run's values, for the tests.
  int SliderPosition() const;

 private:
  static platform::MRESULT ProgressWndProc(platform::HWND hwnd, platform::ULONG msg,
                                           platform::MPARAM mp1, platform::MPARAM mp2);
  void StartCopy();
  void FileDone(unsigned run);
  void CopyFailed(unsigned run, std::unique_ptr<Text> error);
  void Cancel();
  // Moves disk_ to the first disk from first on that has entries; false when none is left.
  bool SeekDisk(std::size_t first);
  bool PromptDisk();
  void ShowEntry(int slider);
  void RequestEntry();

  InstallerApp& app_;
  CopyWorker worker_;
  platform::HWND hwnd_ = 0;
  std::size_t disk_ = 0;        // index into the script's disk table
  std::size_t entry_ = 0;       // index into that disk's entries
  std::string source_;          // current source directory, ends with "/"
  bool cancelled_ = false;      // the run was cancelled (button, prompt, failure)
  unsigned run_ = 0;            // number of the current run; answers of older runs are dropped
  QLabel* disk_name_;
  QLabel* description_;
  QSlider* slider_;
};

class InstallerApp {
 public:
  // script outlives the object; hab is the GUI thread's anchor block; profile is the user
  // profile view (outlives the object).
  InstallerApp(platform::HAB hab, const InstallScript& script, UserProfile& profile,
               InstallerSettings settings);
  ~InstallerApp();
  InstallerApp(const InstallerApp&) = delete;
  InstallerApp& operator=(const InstallerApp&) = delete;

  // Creates the main window, its message window and menu, the progress dialog and its
  // worker, and shows the user information file of the current directory. False when the
  // message windows or the worker cannot be made. GUI thread.
  [[nodiscard]] bool Create();

  QMainWindow* Frame() { return frame_.get(); }
  platform::HWND FrameWindow() const { return hwnd_; }
  ProgressDialog* Progress() { return progress_; }
  QAction* MenuItem(int id) const;
  QPlainTextEdit* Client() const { return client_; }

  // Install enabled; Remove only while the profile holds an installation directory.
  void RestoreMenu();
  void ShowError(const Text& text);
  void ShowInformation(const Text& text);
  void LoadExitModule(const std::string& directory);

  const InstallScript& Script() const { return script_; }
  const InstallerSettings& Settings() const { return settings_; }
  const DirectoryChoices& Choices() const { return choices_; }
  const std::string& InstallDirectory() const { return install_directory_; }
  void SetSourceDirectory(const std::string& source) { source_directory_ = source; }

 private:
  static platform::MRESULT ZephrunWndProc(platform::HWND hwnd, platform::ULONG msg,
                                          platform::MPARAM mp1, platform::MPARAM mp2);
  void DisableMenu();
  void Install();
  void Remove();
  void Finish();
  void ShowUserInformation();

  platform::HAB hab_;
  const InstallScript& script_;
  UserProfile& profile_;
  InstallerSettings settings_;
  std::unique_ptr<QMainWindow> frame_;
  QPlainTextEdit* client_ = nullptr;
  ProgressDialog* progress_ = nullptr;  // child of frame_
  platform::HWND hwnd_ = 0;             // the frame's message window
  DirectoryChoices choices_;            // of the last directory dialog
  std::string install_directory_;       // chosen by Continue, or read from the profile
  std::string source_directory_;        // the directory named for the first disk
  ExitModule exit_module_;
};

}  // namespace installer::ui
