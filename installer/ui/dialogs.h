// SPDX-License-Identifier: GPL-3.0-or-later
// The installer's modal dialogs, built in code with the control ids and texts of their
// templates: Error and Information, the directory dialog, the disk prompt and the remove
// dialog. Each is handed what it shows and gives back the user's choices; the flows that
// run them are in app.h. GUI thread only.
#pragma once

#include <QDialog>
#include <QSpinBox>
#include <QStringList>
#include <string>
#include <vector>

#include "installer/core/copy.h"
#include "installer/core/removal.h"
#include "installer/core/script.h"
#include "installer/core/text.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace installer::ui {

// "Error" (with the error sound) or "Information" (with the note sound): one word-wrapped
// message (511) and OK (1).
class MessageDialog : public QDialog {
  Q_OBJECT
 public:
  enum Kind { kError, kInformation };
  MessageDialog(QWidget* owner, Kind kind, const Text& message);
};

// Shows a message modally; returns when it is dismissed.
void ShowMessage(QWidget* owner, MessageDialog::Kind kind, const Text& message);

// A read-only spin button over a list of texts (the drives).
class ItemSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit ItemSpinBox(QWidget* parent = nullptr);
  void SetItems(const QStringList& items);
  QString CurrentItem() const;

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;

 private:
  QStringList items_;
};

// What the directory dialog gives back.
struct DirectoryChoices {
  bool copy_files = true;      // "Copy product files"
  bool update_config = false;  // "Update config.sys"
  bool create_objects = false; // "Create desktop objects"
  UpdateMode mode = UpdateMode::kAllFiles;
  std::string directory;       // drive + "/" + the entry field's text
};

// "Installation directory" (template 1000).
class DirectoryDialog : public QDialog {
  Q_OBJECT
 public:
  // drives: the mount points; known: the installation directory known from -d or the
  // profile (empty: none); home_default: the directory proposed for a first installation
  // (the default name in the user's home folder).
  DirectoryDialog(QWidget* owner, const InstallScript& script,
                  const std::vector<std::string>& drives, const std::string& known,
                  const std::string& home_default);
  // The choices; valid after the dialog was accepted.
  const DirectoryChoices& Choices() const { return choices_; }

 private:
  void Continue();
  void CopyFilesClicked();

  DirectoryChoices choices_;
  ItemSpinBox* drive_;
  QLineEdit* directory_;
  QCheckBox* copy_files_;
  QCheckBox* config_;
  QCheckBox* objects_;
  QRadioButton* modes_[3];
};

// "Insert Disk" (template 1001): the directory holding a disk, accepted when the disk's
// marker file is there.
class DiskPrompt : public QDialog {
  Q_OBJECT
 public:
  DiskPrompt(QWidget* owner, const std::string& disk_name, const std::string& marker,
             const std::string& default_directory);
  // The accepted directory, absolute and ending with "/".
  const std::string& Directory() const { return directory_; }

 private:
  void Ok();

  std::string marker_;
  std::string directory_;
  QLineEdit* source_;
};

// "Remove product" (template 1007).
class RemoveDialog : public QDialog {
  Q_OBJECT
 public:
  RemoveDialog(QWidget* owner, const InstallScript& script);
  // Valid after the dialog was accepted.
  const RemoveChoices& Choices() const { return choices_; }

 private:
  RemoveChoices choices_;
};

}  // namespace installer::ui
