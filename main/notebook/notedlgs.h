// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of the settings notebook, built in code with the control ids and texts of their
// templates. Each page fills its controls from the settings when it is created (the first
// time its tab is shown) and stores them only when the notebook asks (OK). Rules that need no
// widget are in core/checks.h and core/hotkeys.h. GUI thread only.
#pragma once

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "main/core/settings.h"
#include "main/notebook/core/checks.h"
#include "main/notebook/core/hotkeys.h"
#include "main/notebook/core/pages.h"
#include "main/notebook/notebook.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace orthovig::notebook {

// What the notebook and its pages share while it is open.
struct NotebookShared {
  Settings& settings;         // the program's settings; written only by StorePage
  NotebookContext context;    // the caller's context, every empty callback given its default
  bool wavUnchecked[2] = {};  // a WAV name (1902, 1903) changed and not yet checked: the
                              // notebook does not turn the page and OK waits for the check
};

// Shows a message box over parent (title, text, buttons) and returns the button pressed.
QMessageBox::StandardButton ShowMessage(QWidget* parent, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// A page of the notebook: the dialog of one row of the page table.
class NotebookPage : public QWidget {
  Q_OBJECT
 public:
  NotebookPage(int row, NotebookShared& shared, QWidget* parent);
  ~NotebookPage() override;

  [[nodiscard]] int Row() const { return row_; }
  [[nodiscard]] const NBPAGE& PageRow() const { return kPageTable[row_]; }

  // Before OK stores anything: null when every value can be stored, otherwise the first
  // field whose value cannot, with the reason in *message. Shows nothing.
  [[nodiscard]] virtual QWidget* Refusal(QString* message) {
    (void)message;
    return nullptr;
  }

  // UM_SAVEPAGE: stores the controls into the settings, then invokes the slot PageSaved of
  // notebook (UM_PAGESAVED), queued.
  Q_INVOKABLE void SavePage(QObject* notebook);

 protected:
  // Stores the controls into the settings.
  virtual void StorePage() = 0;
  // Ends the construction: registers bubble help (or sets the tool tips). Called last by
  // every page's constructor.
  void LoadBubbleHelp();
  // Enter and Escape inside a page end nothing.
  void keyPressEvent(QKeyEvent* event) override;
  // edit when its text is no value of field (with the reason in *message), else null.
  static QWidget* RefusedNumber(QLineEdit* edit, const NumberField& field, QString* message);

  NotebookShared& shared_;
  Settings& settings_;
  USHORT codePage_;

 private:
  int row_;
  bool registered_ = false;
};

// Creates the page of a row (LoadAndAssociate); null for a tab-only row.
NotebookPage* CreatePage(int row, NotebookShared& shared, QWidget* parent);

// "Mi~sspelled" (template 938).
class MisspellDlgProc : public NotebookPage {
  Q_OBJECT
 public:
  MisspellDlgProc(int row, NotebookShared& shared, QWidget* parent);
  QWidget* Refusal(QString* message) override;

 protected:
  void StorePage() override;

 private:
  QCheckBox* popupMin_;
  QRadioButton* popupKey_;
  QRadioButton* floatFor_;
  QLineEdit* floatSeconds_;
  QRadioButton* alwaysFloat_;
  QCheckBox* cycleColor_;
};

// "Mis~c" (template 300).
class MiscDlgProc : public NotebookPage {
  Q_OBJECT
 public:
  MiscDlgProc(int row, NotebookShared& shared, QWidget* parent);
  QWidget* Refusal(QString* message) override;

 protected:
  void StorePage() override;

 private:
  QSpinBox* minLetters_;
  QCheckBox* resetWord_;
  QLineEdit* resetSeconds_;
  QCheckBox* resetClick_;
  QCheckBox* destructive_;
  QCheckBox* vulgarity_;
  QCheckBox* startMin_;
  QCheckBox* startDisabled_;
  QCheckBox* apostrophe_;
  QCheckBox* fastBackspace_;
  QCheckBox* skipAddresses_;
  QSpinBox* maxMatches_;
  QCheckBox* replaceInField_;
  QCheckBox* autostart_;  // not in the record: the autostart entry itself is the setting
};

// "~Beep/Wav" (template 1900).
class MMPMDlgProc : public NotebookPage {
  Q_OBJECT
 public:
  MMPMDlgProc(int row, NotebookShared& shared, QWidget* parent);
  ~MMPMDlgProc() override;
  QWidget* Refusal(QString* message) override;
  // Checks the WAV field (0: 1902, 1: 1903) now if its name is unchecked; true when it is
  // checked (or needs no check). On failure the focus is back in the field. With repeat
  // false a name whose check has already failed is not checked again (no second message):
  // a warning beep sounds and the result is false.
  bool CheckWavField(int field, bool repeat = true);

 protected:
  void StorePage() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UseMMPMClicked();
  void BeepClicked();
  void TypeChanged();
  void EnableBeepControls(bool enable);
  void EnableCustomFields(bool enable);
  void EnableWavControls(bool enable);

  QCheckBox* useMMPM_;
  QLineEdit* wav_[2];
  QCheckBox* beep_;
  QSpinBox* beepType_;
  std::vector<std::pair<QLineEdit*, NumberField>> custom_;  // 1906..1910
  bool checksWav_;          // the system version checks WAV names
  bool pendingCheck_[2] = {};  // a check of the field is posted and has not run
  QString failedName_[2];      // the name whose check failed last (empty: none)
  bool destroying_ = false; // the page is going: edits no longer mark a name unchecked
};

// The exclusion and inclusion pages (template 700), four rows.
class ListDlgPage : public NotebookPage {
  Q_OBJECT
 public:
  ListDlgPage(bool exclude, int row, NotebookShared& shared, QWidget* parent);

 protected:
  void StorePage() override;

 private:
  void Add();
  void Delete();

  ListPageKind kind_;
  QLineEdit* entry_;
  QListWidget* list_;
};

// ExcludeDlgProc: the "~Exclusion" pages.
class ExcludeDlgProc : public ListDlgPage {
  Q_OBJECT
 public:
  ExcludeDlgProc(int row, NotebookShared& shared, QWidget* parent)
      : ListDlgPage(true, row, shared, parent) {}
};

// IncludeDlgProc: the "~Inclusion" pages.
class IncludeDlgProc : public ListDlgPage {
  Q_OBJECT
 public:
  IncludeDlgProc(int row, NotebookShared& shared, QWidget* parent)
      : ListDlgPage(false, row, shared, parent) {}
};

// ExcludeSubProc (IncludeSubProc alike): the EXE-name entry field swallows a typed '.' with
// two beeps.
class ExcludeSubProc : public QObject {
  Q_OBJECT
 public:
  ExcludeSubProc(NotebookShared& shared, QObject* parent) : QObject(parent), shared_(shared) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NotebookShared& shared_;
};
using IncludeSubProc = ExcludeSubProc;

// "~Hot Keys" (template 800).
class HotKeyDlgProc : public NotebookPage {
  Q_OBJECT
 public:
  HotKeyDlgProc(int row, NotebookShared& shared, QWidget* parent);

 protected:
  void StorePage() override;

 private:
  void ShowFunction(int function);  // LN_SELECT
  void Bind();
  void Unbind();
  void CheckModifier(const HotKey& key);
  QString Chord(const HotKey& key) const;

  HotKey work_[2];  // working copy of HotKeyTable, scan codes kept in 8 bits
  QCheckBox* hotKeysOn_;
  QListWidget* functions_;
  QRadioButton* shift_;
  QRadioButton* alt_;
  QButtonGroup* modifiers_;
  QComboBox* keys_;
  QLabel* functionName_;
  QLabel* keyStroke_;
};

// "~Abbreviations" (template 1000).
class AbbrevDlgProc : public NotebookPage {
  Q_OBJECT
 public:
  AbbrevDlgProc(int row, NotebookShared& shared, QWidget* parent);

 protected:
  void StorePage() override;

 private:
  void InitLangContainer();
  void AddAbbrevRecord(const std::string& abbreviation, const std::string& expansion);
  void Add();
  void Delete();
  void Change();  // CN_ENTER

  QCheckBox* active_;
  QLineEdit* abbrev_;
  QLineEdit* expansion_;
  QTreeWidget* container_;
};

}  // namespace orthovig::notebook
