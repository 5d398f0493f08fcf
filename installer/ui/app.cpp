// SPDX-License-Identifier: GPL-3.0-or-later
// InstallerApp and ProgressDialog (see app.h).
#include "installer/ui/app.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "installer/core/config_editor.h"
#include "installer/core/drives.h"
#include "installer/core/messages.h"
#include "installer/ui/controls.h"

namespace installer::ui {

using namespace platform;

namespace {

// Window class names for the two object windows: the frame's message window and the progress
// dialog's reply window.
constexpr const char* kFrameClass = "ZephrunFrame";
constexpr const char* kProgressClass = "ZephrunProgress";

// The main frame: closing it is WM_CLOSE to the frame's message window (which quits).
class MainFrame : public QMainWindow {
 public:
  // Keeps a pointer to the application's handle, not a copy, so a close request sees the handle
  // once Create has set it.
  explicit MainFrame(HWND* hwnd) : hwnd_(hwnd) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The frame never closes itself. The request goes to the message window as WM_CLOSE, and it is
    // dropped while that window does not exist yet.
    event->ignore();
    if (*hwnd_ != 0) (void)WinPostMsg(*hwnd_, WM_CLOSE, 0, 0);
  }

 private:
  HWND* hwnd_;
};

// Sets the config and desktop-object bits, plus exactly one flag for the update mode. For example,
// update_config with kOlderOnly gives INSTALL_UPDATE_CONFIG | INSTALL_OLDER_ONLY.
ULONG InstallFlags(const DirectoryChoices& choices) {
  ULONG flags = (choices.update_config ? INSTALL_UPDATE_CONFIG : 0) |
                (choices.create_objects ? INSTALL_DESKTOP_OBJECTS : 0);
  switch (choices.mode) {
    case UpdateMode::kAllFiles: return flags | INSTALL_ALL_FILES;
    case UpdateMode::kOlderOnly: return flags | INSTALL_OLDER_ONLY;
    case UpdateMode::kKeepExisting: return flags | INSTALL_KEEP_EXISTING;
  }
  return flags;
}

}  // namespace

// --- progress dialog -------------------------------------------------------------------

ProgressDialog::ProgressDialog(InstallerApp& app, QWidget* owner)
    : QDialog(owner), app_(app), worker_(app.Script(), app.Settings().engine) {
  SetControlId(this, DLG_PROGRESS);
  setWindowTitle(QStringLiteral("Install progress"));
  disk_name_ = new QLabel(this);
  disk_name_->setTextFormat(Qt::PlainText);
  SetControlId(disk_name_, IDC_DISKNAME);
  auto* copying = new QLabel(QStringLiteral("Copying"), this);
  SetControlId(copying, IDC_GROUP);
  description_ = new QLabel(this);
  description_->setTextFormat(Qt::PlainText);
  description_->setMinimumWidth(260);
  SetControlId(description_, IDC_DESCRIPTION);
  slider_ = new QSlider(Qt::Horizontal, this);
  SetControlId(slider_, IDC_SLIDER);
  // FileDone sets entry_ * 100 / count, which stays below 100 while the disk still has entries
  // left, so 0..99 covers every value it shows.
  slider_->setRange(0, 99);  // 100 increments
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(10);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->setAttribute(Qt::WA_TransparentForMouseEvents);  // read-only
  auto* cancel = new QPushButton(UiText("~Cancel"), this);
  SetControlId(cancel, DID_CANCEL);
  connect(cancel, &QPushButton::clicked, this, &ProgressDialog::Cancel);

  auto* scale = new QHBoxLayout;
  scale->addWidget(new QLabel(QStringLiteral("0 %"), this));
  scale->addStretch(1);
  scale->addWidget(new QLabel(QStringLiteral("50 %"), this));
  scale->addStretch(1);
  scale->addWidget(new QLabel(QStringLiteral("100 %"), this));
  auto* entry = new QHBoxLayout;
  entry->addWidget(copying);
  entry->addWidget(description_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(disk_name_);
  layout->addLayout(entry);
  layout->addWidget(slider_);
  layout->addLayout(scale);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // Escape and the window's close button cancel the run.
  connect(this, &QDialog::rejected, this, &ProgressDialog::Cancel);
}

// The worker is stopped first, while the window named as reply_to in its requests still exists.
ProgressDialog::~ProgressDialog() {
  worker_.Stop();
  if (hwnd_ != 0) WinDestroyWindow(hwnd_);
}

// The user pointer is stored before the worker starts, so replies reaching ProgressWndProc can
// find the dialog. Returns false at the first step that fails.
bool ProgressDialog::Start() {
  const HAB hab = WinQueryAnchorBlock(app_.FrameWindow());
  if (!WinRegisterClass(hab, kProgressClass, ProgressWndProc, 0, 4)) return false;
  hwnd_ = WinCreateWindow(HWND_OBJECT, kProgressClass, nullptr, 0, 0, 0, 0, 0,
                          app_.FrameWindow(), HWND_TOP, DLG_PROGRESS, nullptr, nullptr);
  if (hwnd_ == 0) return false;
  WinSetWindowPtr(hwnd_, QWL_USER, this);
  return worker_.Start();
}

int ProgressDialog::SliderPosition() const { return slider_->value(); }

MRESULT ProgressDialog::ProgressWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Messages that arrive before the pointer is stored find self null and are dropped.
  auto* self = static_cast<ProgressDialog*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case UM_STARTCOPY:
      if (self) self->StartCopy();
      return 0;
    case UM_FILEDONE:
      if (self) self->FileDone(LONGFROMMP(mp1));
      return 0;
    case UM_COPYFAILED: {
      // Ownership of the posted Text is taken here even when self is null, so it is freed in every
      // case.
      std::unique_ptr<Text> error(PVOIDFROMMP<Text>(mp2));
      if (self) self->CopyFailed(LONGFROMMP(mp1), std::move(error));
      return 0;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Leaves disk_ on the first disk at or after first that has entries. When none is left it returns
// false, with disk_ equal to the disk count.
bool ProgressDialog::SeekDisk(std::size_t first) {
  // A disk without entries needs no prompt: it is passed over.
  const auto& disks = app_.Script().Disks();
  for (disk_ = first; disk_ < disks.size(); ++disk_) {
    if (!disks[disk_].entries.empty()) return true;
  }
  return false;
}

bool ProgressDialog::PromptDisk() {
  const DiskRecord& disk = app_.Script().Disks()[disk_];
  // The disk is where zephrun was started from: nothing to ask.
  struct stat st {};
  const std::string marker = disk.marker.value_or("");
  std::string here = source_;
  if (!here.empty() && here.back() != '/') here += '/';
  // The marker must be a regular file in the current source directory. An empty marker always
  // shows the prompt.
  if (!marker.empty() && ::stat((here + marker).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    source_ = here;  // as the box gives it: with the final "/"
    entry_ = 0;
    return true;
  }
  DiskPrompt prompt(app_.Frame(), disk.name.value_or(""), disk.marker.value_or(""), source_);
  // A cancelled prompt marks the run cancelled and re-enables the menu. false tells the caller to
  // stop without posting UM_INSTALLDONE.
  if (prompt.exec() != QDialog::Accepted) {
    cancelled_ = true;
    app_.RestoreMenu();
    return false;
  }
  source_ = prompt.Directory();
  entry_ = 0;
  return true;
}

void ProgressDialog::ShowEntry(int slider) {
  const DiskRecord& disk = app_.Script().Disks()[disk_];
  slider_->setValue(slider);
  disk_name_->setText(PlainText(disk.name.value_or("")));
  // An entry without a description shows an empty line.
  description_->setText(PlainText(disk.entries[entry_]->description.value_or("")));
}

void ProgressDialog::RequestEntry() {
  auto request = std::make_unique<CopyRequest>();
  // The request carries run_, so replies from an earlier, cancelled run can be told apart. If the
  // worker refuses the request, the run is cancelled.
  request->entry = app_.Script().Disks()[disk_].entries[entry_];
  request->source_directory = source_;
  request->install_directory = app_.InstallDirectory();
  request->mode = app_.Choices().mode;
  request->run = run_;
  request->reply_to = hwnd_;
  if (!worker_.Request(std::move(request))) {
    std::fprintf(stderr, "zephrun: the copy worker does not take requests\n");
    Cancel();
  }
}

void ProgressDialog::StartCopy() {
  // A new run number makes FileDone and CopyFailed ignore replies still in flight from an earlier
  // run.
  ++run_;
  disk_ = 0;
  entry_ = 0;
  hide();
  source_ = app_.Settings().current_directory;
  // If no disk holds any entries, nothing is copied and the installation finishes at once.
  if (!SeekDisk(0)) {
    (void)WinPostMsg(app_.FrameWindow(), UM_INSTALLDONE, 0, 0);
    return;
  }
  if (!PromptDisk()) return;
  app_.SetSourceDirectory(source_);
  // The exit module is loaded from the directory of the first disk used.
  if (app_.Script().ExitModule()) app_.LoadExitModule(source_);
  // Position 1 is shown for the first entry, before any copy has finished.
  ShowEntry(1);
  show();
  RequestEntry();
}

// Advances one entry per reply. With 4 entries, the slider shows 25, 50 and 75; after the fourth
// reply entry_ is 4, so the next disk is sought and prompted for, and its first entry is shown at
// 0.
void ProgressDialog::FileDone(unsigned run) {
  if (cancelled_ || run != run_) return;  // the run is over
  const std::size_t count = app_.Script().Disks()[disk_].entries.size();
  if (++entry_ >= count) {
    hide();
    if (!SeekDisk(disk_ + 1)) {
      (void)WinPostMsg(app_.FrameWindow(), UM_INSTALLDONE, 0, 0);
      return;
    }
    if (!PromptDisk()) return;
    show();
  }
  // Read again because disk_ may have moved on to a disk with a different count.
  const std::size_t now = app_.Script().Disks()[disk_].entries.size();
  ShowEntry(static_cast<int>(entry_ * 100 / now));
  RequestEntry();
}

void ProgressDialog::CopyFailed(unsigned run, std::unique_ptr<Text> error) {
  // Only a failure of the current, uncancelled run cancels it, but the error is shown whatever run
  // it came from.
  if (run == run_ && !cancelled_) Cancel();
  if (error) app_.ShowError(*error);
}

// Does not touch the worker: later replies are dropped by the cancelled_ check in FileDone.
void ProgressDialog::Cancel() {
  cancelled_ = true;
  hide();
  app_.RestoreMenu();
}

// --- main window -----------------------------------------------------------------------

InstallerApp::InstallerApp(HAB hab, const InstallScript& script, UserProfile& profile,
                           InstallerSettings settings)
    : hab_(hab), script_(script), profile_(profile), settings_(std::move(settings)) {}

InstallerApp::~InstallerApp() {
  // The progress dialog ends the worker before the frame and its message window go.
  if (frame_) {
    // Deleting the dialog while its parent frame exists removes it from the frame's children, so
    // the frame's own destruction does not delete it a second time.
    delete progress_;
    progress_ = nullptr;
  }
  if (hwnd_ != 0) WinDestroyWindow(hwnd_);
}

// Builds the frame, the text client and the menu, then the message window, then the progress
// dialog. Returns false if registration, window creation or the progress start fails.
bool InstallerApp::Create() {
  frame_ = std::make_unique<MainFrame>(&hwnd_);
  SetControlId(frame_.get(), ID_RESOURCES);
  frame_->setWindowTitle(PlainText(script_.TitleText()));
  frame_->setWindowIcon(frame_->style()->standardIcon(QStyle::SP_DriveHDIcon));
  frame_->resize(640, 440);

  client_ = new QPlainTextEdit(frame_.get());
  client_->setReadOnly(true);
  client_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QPalette palette = client_->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  client_->setPalette(palette);
  frame_->setCentralWidget(client_);

  QMenu* actions = frame_->menuBar()->addMenu(UiText("~Actions"));
  SetControlId(actions, IDM_ACTIONS);
  struct Item {
    int id;
    const char* text;
    const char* key;
  } items[] = {{IDM_INSTALL, "~Install ...\tCtrl+I", "Ctrl+I"},
               {IDM_REMOVE, "~Remove  ...\tCtrl+R", "Ctrl+R"},
               {IDM_EXIT, "~Exit\tCtrl+E", "Ctrl+E"}};
  for (const Item& item : items) {
    if (item.id == IDM_EXIT) actions->addSeparator();
    QAction* action = actions->addAction(UiText(item.text));
    SetControlId(action, item.id);
    action->setShortcut(QKeySequence(QString::fromLatin1(item.key)));
    // Every menu action is routed as WM_COMMAND through the message window, so ZephrunWndProc is
    // the only place commands are handled.
    QObject::connect(action, &QAction::triggered, [this, id = item.id] {
      (void)WinSendMsg(hwnd_, WM_COMMAND, MPFROMLONG(static_cast<ULONG>(id)), 0);
    });
  }

  if (!WinRegisterClass(hab_, kFrameClass, ZephrunWndProc, 0, 4)) return false;
  hwnd_ = WinCreateWindow(HWND_OBJECT, kFrameClass, script_.TitleText().c_str(), 0, 0, 0, 0, 0,
                          0, HWND_TOP, ID_RESOURCES, nullptr, nullptr);
  if (hwnd_ == 0) return false;
  // Until this pointer is set, ZephrunWndProc passes every message to the default handling.
  WinSetWindowPtr(hwnd_, QWL_USER, this);

  progress_ = new ProgressDialog(*this, frame_.get());
  if (!progress_->Start()) return false;
  client_->setFocus();
  // Enables Install, and enables Remove only when the profile already records an installation
  // directory.
  RestoreMenu();
  ShowUserInformation();
  return true;
}

// Null before Create has built the frame.
QAction* InstallerApp::MenuItem(int id) const {
  return frame_ ? Control<QAction>(frame_.get(), id) : nullptr;
}

void InstallerApp::ShowUserInformation() {
  std::string path = settings_.current_directory;
  if (!path.empty() && path.back() != '/') path += '/';
  // The user information file is looked up in the settings' current directory. If it cannot be
  // opened, the client stays empty.
  std::ifstream in(path + script_.UserInfoFile(), std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The final line break (or end-of-file mark) is not shown; the text itself is kept whole.
  if (!text.empty() && (text.back() == '\n' || text.back() == '\x1a')) text.pop_back();
  client_->setPlainText(PlainText(text));
}

void InstallerApp::DisableMenu() {
  MenuItem(IDM_INSTALL)->setEnabled(false);
  MenuItem(IDM_REMOVE)->setEnabled(false);
}

void InstallerApp::RestoreMenu() {
  MenuItem(IDM_INSTALL)->setEnabled(true);
  // Overwrites install_directory_ with the profile's value, replacing any directory chosen in the
  // dialog.
  install_directory_ = profile_.QueryInstallationDirectory(script_.ApplicationName());
  MenuItem(IDM_REMOVE)->setEnabled(!install_directory_.empty());
}

void InstallerApp::ShowError(const Text& text) {
  ShowMessage(frame_.get(), MessageDialog::kError, text);
}

void InstallerApp::ShowInformation(const Text& text) {
  ShowMessage(frame_.get(), MessageDialog::kInformation, text);
}

void InstallerApp::LoadExitModule(const std::string& directory) {
  // Errors raised while loading the module are shown through the Error dialog.
  exit_module_.Load(directory, *script_.ExitModule(), [this](const Text& t) { ShowError(t); });
}

MRESULT InstallerApp::ZephrunWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* self = static_cast<InstallerApp*>(WinQueryWindowPtr(hwnd, QWL_USER));
  if (self == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_COMMAND:
      switch (LONGFROMMP(mp1)) {
        case IDM_INSTALL: self->Install(); break;
        case IDM_REMOVE: self->Remove(); break;
        case IDM_EXIT: (void)WinPostMsg(hwnd, WM_QUIT, 0, 0); break;
        default: break;
      }
      return 0;
    case UM_INSTALLDONE:
      // Finish runs before RestoreMenu because RestoreMenu replaces install_directory_, which
      // Finish writes to the profile. After a cancelled run only the menu is restored.
      if (!self->progress_->Cancelled()) self->Finish();
      self->RestoreMenu();
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

void InstallerApp::Install() {
  DisableMenu();
  // A preset directory from the settings takes priority over the one recorded in the profile.
  const std::string known = !settings_.preset_directory.empty()
                                ? settings_.preset_directory
                                : profile_.QueryInstallationDirectory(script_.ApplicationName());
  DirectoryDialog dialog(frame_.get(), script_, MountPoints(), known, settings_.home_default);
  if (dialog.exec() != QDialog::Accepted) {
    RestoreMenu();
    return;
  }
  choices_ = dialog.Choices();
  install_directory_ = choices_.directory;
  if (choices_.copy_files) {
    // The target directories are created before any copy starts. Any error aborts and restores the
    // menu.
    Text error = CreateInstallDirectories(script_, install_directory_);
    if (!error.Empty()) {
      ShowError(error);
      RestoreMenu();
      return;
    }
    // Clears a cancellation left over from an earlier run, so that it does not stop Finish when
    // UM_INSTALLDONE arrives.
    progress_->ClearCancelled();
    (void)WinPostMsg(progress_->Window(), UM_STARTCOPY, 0, 0);
  } else {
    // Without copying, the install is finished directly, so the profile, config and desktop
    // objects are still handled.
    progress_->ClearCancelled();
    (void)WinPostMsg(hwnd_, UM_INSTALLDONE, 0, 0);
  }
}

void InstallerApp::Finish() {
  // A failed profile write is reported, but the rest of the installation still goes ahead.
  if (!profile_.WriteInstallationDirectory(script_.ApplicationName(), install_directory_)) {
    ShowError(Text(kTextCannotWriteProfile));
  }
  std::string copy_name;
  if (!script_.ConfigEntries().empty()) {
    // copy_name is filled by the editor and later fills the "%s" of the config message.
    ConfigError error = EditConfigForInstall(
        settings_.config_file, ExpandedConfigEntries(script_, install_directory_),
        choices_.update_config, copy_name);
    if (error != ConfigError::kOk) ShowError(Text(ToText(error)));
  }
  if (!script_.Objects().empty() && choices_.create_objects) {
    LauncherDesktop desktop(settings_.desktop);
    Text error = CreateDesktopObjects(script_, install_directory_, desktop);
    if (!desktop.CreatedFolders().empty()) {
      std::vector<std::string> made = profile_.QueryCreatedFolders(script_.ApplicationName());
      // New folders are appended after those already recorded, which keeps the list parents-first
      // across repeated installs.
      made.insert(made.end(), desktop.CreatedFolders().begin(), desktop.CreatedFolders().end());
      if (!profile_.WriteCreatedFolders(script_.ApplicationName(), made)) {
        ShowError(Text(kTextCannotWriteProfile));
      }
    }
    // An object error ends here, before the finish message is shown and before the exit module is
    // called.
    if (!error.Empty()) {
      ShowError(error);
      return;
    }
  }
  Text message(kTextFinish);
  if (!script_.ConfigEntries().empty()) {
    message.Append(" ");
    message.Append(FormatText(choices_.update_config ? kTextConfigUpdated : kTextConfigUnchanged,
                              {copy_name})
                       .Str());
  }
  ShowInformation(message);
  (void)exit_module_.Call(hab_, hwnd_, EXIT_AFTER_INSTALL, install_directory_,
                          InstallFlags(choices_));
}

void InstallerApp::Remove() {
  DisableMenu();
  const std::string directory = profile_.QueryInstallationDirectory(script_.ApplicationName());
  // Set before the check, so the dialogs and the removal use the profile's directory.
  install_directory_ = directory;
  if (directory.empty()) {
    ShowError(Text(kTextNotInstalled));
    RestoreMenu();
    return;
  }
  // For removal, the exit module is loaded from the current directory rather than from an
  // installation disk.
  if (script_.ExitModule()) LoadExitModule(settings_.current_directory);
  RemoveDialog dialog(frame_.get(), script_);
  if (dialog.exec() != QDialog::Accepted) {
    RestoreMenu();
    return;
  }
  const RemoveChoices& choices = dialog.Choices();
  // A return of 0 from the exit module cancels the removal before anything is deleted.
  if (exit_module_.Call(hab_, hwnd_, EXIT_BEFORE_REMOVE, directory, choices.Flags()) == 0) {
    RestoreMenu();
    return;
  }
  LauncherDesktop desktop(settings_.desktop);
  RemovalServices services;
  services.desktop = &desktop;
  services.profile = &profile_;
  services.config_file = settings_.config_file;
  services.report = [this](const Text& t) { ShowError(t); };
  // RunRemoval does the removal through these services. Its own errors go through report, and the
  // text it returns is shown as information.
  Text message = RunRemoval(script_, choices, directory, services);
  ShowInformation(message);
  RestoreMenu();
}

}  // namespace installer::ui
