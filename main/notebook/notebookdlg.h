// SPDX-License-Identifier: GPL-3.0-or-later
// Noteboo1kDlgProc: the "Settings" dialog (template 500). Its notebook (501) shows the rows of
// the page table as tabs: the major tabs in a row along the top, and the two tab-only major
// tabs ("~Exclusion", "~Inclusion") holding their minor pages as tabs of their own. A page
// is created the first time it is shown; OK asks every created page to store its values and
// ends when all have answered; Cancel stores nothing.
//
//   Open --OK, every page's values acceptable--> Collecting (UM_SAVEPAGE to each loaded page)
//   Collecting --last UM_PAGESAVED--> Ended (result: accepted)
//   Open --Cancel, Escape, closing the window--> Ended (result: rejected)
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "main/notebook/core/pages.h"
#include "main/notebook/notebook.h"
#include "main/notebook/notedlgs.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace orthovig::notebook {

class Noteboo1kDlgProc : public QDialog {
  Q_OBJECT
 public:
  Noteboo1kDlgProc(QWidget* owner, Settings& settings, const NotebookContext& context);
  ~Noteboo1kDlgProc() override;

  // The row on top.
  [[nodiscard]] int CurrentRow() const { return currentRow_; }
  // The page of a row; null while it has not been shown (and for tab-only rows).
  [[nodiscard]] NotebookPage* PageWindow(int row) const;
  // The number of pages created so far.
  [[nodiscard]] int LoadedPages() const { return loaded_; }
  // The tab sizes in use.
  [[nodiscard]] const TabDimensions& Dimensions() const { return dimensions_; }
  // The notebook (501), and the tabs of a tab-only row's minor pages (null for other rows).
  [[nodiscard]] QTabWidget* Notebook() const { return notebook_; }
  [[nodiscard]] QTabWidget* MinorTabs(int row) const;
  // The status line's text.
  [[nodiscard]] QString StatusLine() const;

  // Turns to a row as the user does (a tab, the paging keys): a tab-only row leads on, and a
  // changed WAV name must be checked first. False when the turn was refused.
  bool RequestTurn(int row);

  // UM_PAGESAVED from a page.
  Q_INVOKABLE void PageSaved();

 private:
  void SetUpPage(int row);
  void SetTabDimensions();
  void TurnToFirstPage();
  void ControlMsg(int major, int minor);  // a tab was selected
  void SetNBPage(int row);
  NotebookPage* LoadAndAssociate(int row);
  int TallestPageHeight() const;  // the notebook's height for its tallest page
  void Msg(const std::string& text);
  void SyncTabs(int row);
  void TurnWhenChecked(int row);
  void Ok();
  void Help(int panel);

  NotebookShared shared_;
  QTabWidget* notebook_ = nullptr;
  std::array<QTabWidget*, kPageCount> minorTabs_{};   // per tab-only row
  std::array<QWidget*, kPageCount> holders_{};        // where a row's page goes
  std::array<NotebookPage*, kPageCount> pages_{};     // created pages
  QLabel* status_ = nullptr;
  TabDimensions dimensions_;
  int currentRow_ = kNoRow;
  int loaded_ = 0;          // pages created
  int answered_ = 0;        // UM_PAGESAVED received during this OK
  bool collecting_ = false; // OK pressed, answers awaited
  bool syncing_ = false;    // the tabs are being set by the program, not the user
  bool registered_ = false; // bubble help registered for the dialog
};

}  // namespace orthovig::notebook
