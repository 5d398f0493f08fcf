// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's modal dialogs (see dialogs.h).
#include "installer/ui/dialogs.h"

#include <sys/stat.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "installer/core/drives.h"
#include "installer/core/messages.h"
#include "installer/ui/controls.h"

namespace installer::ui {

namespace {

// Shows the text literally (PlainText format), so a path or message holding "<" is never read as
// rich text; an id of 0 leaves the label without a control id.
QLabel* Static(QWidget* parent, const QString& text, int id = 0) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (id != 0) SetControlId(label, id);
  return label;
}

// With autoDefault off, Enter goes only to the button a dialog marks with setDefault (OK or
// Continue), not to whichever button has focus.
QPushButton* Button(QWidget* parent, const char* text, int id) {
  auto* button = new QPushButton(UiText(text), parent);
  button->setAutoDefault(false);
  SetControlId(button, id);
  return button;
}

// OK-style and Cancel buttons in a row; returns the row.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  // The stretch after the buttons keeps them together at the left of the row.
  auto* row = new QHBoxLayout;
  for (QPushButton* button : buttons) row->addWidget(button);
  row->addStretch(1);
  return row;
}

QCheckBox* CheckBox(QWidget* parent, const char* text, int id, bool checked) {
  auto* box = new QCheckBox(UiText(text), parent);
  SetControlId(box, id);
  box->setChecked(checked);
  return box;
}

}  // namespace

// --- Error and Information -------------------------------------------------------------

MessageDialog::MessageDialog(QWidget* owner, Kind kind, const Text& message) : QDialog(owner) {
  // The kind picks both the template id (DLG_ERROR or DLG_INFORMATION) and the title, so tests can
  // find either dialog by id.
  SetControlId(this, kind == kError ? DLG_ERROR : DLG_INFORMATION);
  setWindowTitle(kind == kError ? QStringLiteral("Error") : QStringLiteral("Information"));
  auto* icon = new QLabel(this);
  const QStyle::StandardPixmap pixmap =
      kind == kError ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
  icon->setPixmap(style()->standardIcon(pixmap).pixmap(32, 32));
  QLabel* text = Static(this, PlainText(message.Str()), IDC_MESSAGE);
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  // The message can be selected with the mouse and copied, but not edited.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* ok = Button(this, "~OK", DID_OK);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(ButtonRow({ok}));
}

void ShowMessage(QWidget* owner, MessageDialog::Kind kind, const Text& message) {
  // The beep comes before the dialog opens; exec() blocks until OK, and the dialog on the stack is
  // destroyed on return.
  QApplication::beep();  // WA_ERROR / WA_NOTE
  MessageDialog dialog(owner, kind, message);
  dialog.exec();
}

// --- drive spin button -----------------------------------------------------------------

ItemSpinBox::ItemSpinBox(QWidget* parent) : QSpinBox(parent) {
  // Wrapping lets stepping past the last drive go back to the first; the read-only field means the
  // value only changes by stepping.
  setWrapping(true);
  lineEdit()->setReadOnly(true);
}

void ItemSpinBox::SetItems(const QStringList& items) {
  items_ = items;
  // The range follows the list, e.g. three drives give 0..2; an empty list gives 0..0, and then
  // CurrentItem returns an empty string because textFromValue checks the bounds.
  setRange(0, items_.isEmpty() ? 0 : static_cast<int>(items_.size()) - 1);
  setValue(0);
  // Puts the first item's text into the field so it shows the new list.
  lineEdit()->setText(textFromValue(value()));
}

QString ItemSpinBox::CurrentItem() const { return textFromValue(value()); }

QString ItemSpinBox::textFromValue(int value) const {
  // Any value outside the list maps to an empty string instead of reaching past the end of items_.
  return value >= 0 && value < items_.size() ? items_.at(value) : QString();
}

int ItemSpinBox::valueFromText(const QString& text) const {
  const qsizetype index = items_.indexOf(text);
  // A text that is not in the list keeps the current value rather than moving the spin button.
  return index < 0 ? value() : static_cast<int>(index);
}

// Every text is accepted, because the field is read-only and its text always comes from
// textFromValue.
QValidator::State ItemSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

// --- directory dialog ------------------------------------------------------------------

DirectoryDialog::DirectoryDialog(QWidget* owner, const InstallScript& script,
                                 const std::vector<std::string>& drives,
                                 const std::string& known, const std::string& home_default)
    : QDialog(owner) {
  SetControlId(this, DLG_DIRECTORY);
  setWindowTitle(QStringLiteral("Installation directory"));
  QLabel* prompt = Static(this, QStringLiteral("Please enter destination drive and directory"));

  drive_ = new ItemSpinBox(this);
  SetControlId(drive_, IDC_DRIVE);
  QStringList items;
  for (const std::string& drive : drives) items << PlainText(drive);
  drive_->SetItems(items);
  directory_ = new QLineEdit(this);
  SetControlId(directory_, IDC_DIRECTORY);
  directory_->setMaxLength(260);
  directory_->setMinimumWidth(260);

  // A known directory selects its drive; otherwise the default name goes on the drive of
  // the user's home folder.
  const std::string& shown = known.empty() ? home_default : known;
  std::size_t index = 0;
  std::string rest;
  // When SplitOnDrive succeeds, index selects the drive and rest goes into the field; otherwise
  // drive 0, set by SetItems, stays selected and only the script's default directory name is
  // shown.
  if (SplitOnDrive(drives, shown, index, rest)) {
    drive_->setValue(static_cast<int>(index));
    directory_->setText(PlainText(rest));
  } else {
    directory_->setText(PlainText(script.DefaultDirectoryName()));
  }

  copy_files_ = CheckBox(this, "Copy product files", IDC_COPYFILES, true);
  // The config and objects boxes are checked and visible only when the script has config entries
  // or objects; a hidden box stays unchecked, so Continue reports false for it.
  config_ = CheckBox(this, "Update config.sys", IDC_CONFIG, !script.ConfigEntries().empty());
  config_->setVisible(!script.ConfigEntries().empty());
  objects_ = CheckBox(this, "Create desktop objects", IDC_OBJECTS, !script.Objects().empty());
  objects_->setVisible(!script.Objects().empty());

  auto* group = new QGroupBox(UiText("Update"), this);
  SetControlId(group, IDC_GROUP);
  auto* group_layout = new QVBoxLayout(group);
  const char* mode_texts[3] = {"all files", "older files only", "keep existing"};
  auto* mode_group = new QButtonGroup(this);
  // Radio button i gets control id IDC_ALLFILES + i (504, 505, 506) and button-group id i;
  // Continue reads the choice back by that index.
  for (int i = 0; i < 3; ++i) {
    modes_[i] = new QRadioButton(UiText(mode_texts[i]), group);
    SetControlId(modes_[i], IDC_ALLFILES + i);
    mode_group->addButton(modes_[i], i);
    group_layout->addWidget(modes_[i]);
  }
  // "all files" is the default mode.
  modes_[0]->setChecked(true);

  QPushButton* ok = Button(this, "~Continue", DID_OK);
  ok->setDefault(true);
  QPushButton* cancel = Button(this, "~Cancel", DID_CANCEL);
  connect(ok, &QPushButton::clicked, this, &DirectoryDialog::Continue);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // clicked fires only on a user click, not on setChecked, so the modes start enabled to match the
  // checked box.
  connect(copy_files_, &QCheckBox::clicked, this, &DirectoryDialog::CopyFilesClicked);

  auto* place = new QHBoxLayout;
  place->addWidget(drive_);
  place->addWidget(directory_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addLayout(place);
  layout->addWidget(copy_files_);
  layout->addWidget(config_);
  layout->addWidget(objects_);
  layout->addWidget(group);
  layout->addLayout(ButtonRow({ok, cancel}));
  directory_->setFocus();
}

void DirectoryDialog::CopyFilesClicked() {
  const bool on = copy_files_->isChecked();
  // Without product files to copy, the update mode has no meaning, so all three buttons follow the
  // box.
  for (QRadioButton* mode : modes_) mode->setEnabled(on);
}

void DirectoryDialog::Continue() {
  choices_.copy_files = copy_files_->isChecked();
  choices_.update_config = config_->isChecked();
  choices_.create_objects = objects_->isChecked();
  // Radio 1 gives kOlderOnly, radio 2 gives kKeepExisting, and anything else, including radio 0,
  // gives kAllFiles.
  choices_.mode = modes_[1]->isChecked()   ? UpdateMode::kOlderOnly
                  : modes_[2]->isChecked() ? UpdateMode::kKeepExisting
                                           : UpdateMode::kAllFiles;
  // The whole text is taken (the field holds at most 260 characters): a directory cut
  // short would be another directory.
  choices_.directory = JoinDrive(ToUtf8(drive_->CurrentItem()), ToUtf8(directory_->text()));
  // accept() is called only after every field of choices_ is set, which is what makes Choices()
  // valid once the dialog is accepted.
  accept();
}

// --- disk prompt -----------------------------------------------------------------------

DiskPrompt::DiskPrompt(QWidget* owner, const std::string& disk_name, const std::string& marker,
                       const std::string& default_directory)
    : QDialog(owner), marker_(marker) {
  SetControlId(this, DLG_DISK);
  setWindowTitle(QStringLiteral("Insert Disk"));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(32, 32));
  source_ = new QLineEdit(this);
  SetControlId(source_, IDC_SOURCE);
  source_->setMaxLength(260);
  source_->setMinimumWidth(300);
  std::string preset = default_directory;
  // The preset always ends with "/", e.g. "/media/disk1" becomes "/media/disk1/"; an empty default
  // becomes "/".
  if (preset.empty() || preset.back() != '/') preset += '/';
  source_->setText(PlainText(preset));
  QPushButton* ok = Button(this, "~OK", DID_OK);
  ok->setDefault(true);
  QPushButton* cancel = Button(this, "~Cancel", DID_CANCEL);
  connect(ok, &QPushButton::clicked, this, &DiskPrompt::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* texts = new QVBoxLayout;
  texts->addWidget(Static(this, QStringLiteral("Please give the folder that holds")));
  texts->addWidget(Static(this, PlainText(disk_name), IDC_DISKNAME));
  texts->addWidget(Static(this, QStringLiteral("(the installation disk folder, or a mounted medium)")));
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(source_);
  layout->addLayout(ButtonRow({ok, cancel}));
  source_->setFocus();
  QApplication::beep();  // WA_NOTE
}

void DiskPrompt::Ok() {
  std::string directory = ToUtf8(source_->text());
  // An empty field does nothing and leaves the dialog open.
  if (directory.empty()) return;
  if (directory.back() != '/') directory += '/';
  struct stat st {};
  // The disk is accepted only if its marker file exists in the folder, e.g. "/mnt/cd/" + marker;
  // otherwise an information message is shown and the dialog stays open for another try.
  if (::stat((directory + marker_).c_str(), &st) != 0) {
    ShowMessage(this, MessageDialog::kInformation, Text(kTextWrongDisk));
    return;
  }
  std::error_code ec;
  // A relative entry such as "disk1/" is resolved against the current directory; if that fails,
  // the typed text is kept as it is.
  std::filesystem::path absolute = std::filesystem::absolute(directory, ec);
  directory_ = ec ? directory : absolute.string();
  // The trailing "/" is added again so Directory() always ends with one, whatever absolute()
  // returned.
  if (directory_.back() != '/') directory_ += '/';
  accept();
}

// --- remove dialog ---------------------------------------------------------------------

RemoveDialog::RemoveDialog(QWidget* owner, const InstallScript& script) : QDialog(owner) {
  SetControlId(this, DLG_REMOVE);
  setWindowTitle(QStringLiteral("Remove product"));
  // As in the directory dialog, the config and objects boxes appear, checked, only when the script
  // has entries for them; INI entries and files are always offered and checked.
  const bool has_config = !script.ConfigEntries().empty();
  const bool has_objects = !script.Objects().empty();
  QCheckBox* config = CheckBox(this, "Update config.sys", IDC_RM_CONFIG, has_config);
  config->setVisible(has_config);
  QCheckBox* objects = CheckBox(this, "Remove desktop objects", IDC_RM_OBJECTS, has_objects);
  objects->setVisible(has_objects);
  QCheckBox* ini = CheckBox(this, "Remove INI entries", IDC_RM_INI, true);
  QCheckBox* files = CheckBox(this, "Remove product files", IDC_RM_FILES, true);
  QLabel* note = Static(
      this,
      QStringLiteral("NOTE : Because it is not possible to remove a running program, you should "
                     "start the removal procedure from the installation media and not from the "
                     "installed version of this installation program."),
      IDC_RM_NOTE);
  note->setWordWrap(true);
  note->setMinimumWidth(320);
  QPushButton* ok = Button(this, "~OK", DID_OK);
  ok->setDefault(true);
  QPushButton* cancel = Button(this, "~Cancel", DID_CANCEL);
  // OK copies all four boxes into choices_ before accepting; Cancel leaves choices_ at its
  // defaults.
  connect(ok, &QPushButton::clicked, this, [=, this] {
    choices_.update_config = config->isChecked();
    choices_.remove_objects = objects->isChecked();
    choices_.remove_ini = ini->isChecked();
    choices_.remove_files = files->isChecked();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // The widgets are stacked in this order, with the note last, just above the button row.
  for (QWidget* w : {static_cast<QWidget*>(config), static_cast<QWidget*>(objects),
                     static_cast<QWidget*>(ini), static_cast<QWidget*>(files),
                     static_cast<QWidget*>(note)}) {
    layout->addWidget(w);
  }
  layout->addLayout(ButtonRow({ok, cancel}));
}

}  // namespace installer::ui
