// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog (see notebookdlg.h) and RunSettingsNotebook.
#include "main/notebook/notebook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "main/notebook/controls.h"
#include "main/notebook/notebookdlg.h"
#include "main/notebook/strings.h"
#include "main/sound/sound.h"
#include "main/sound/tone.h"
#include "main/sound/wavfile.h"
#include "platform/messages.h"

namespace orthovig {

namespace notebook {

namespace {

// Error codes passed to the diagnostics: the platform layer's codes for a window that does
// not exist and for a parameter the notebook refused.
constexpr unsigned kErrorInvalidWindow = static_cast<unsigned>(platform::WinError::kInvalidHwnd);
constexpr unsigned kErrorInvalidParameter =
    static_cast<unsigned>(platform::WinError::kInvalidParameter);

// A tab bar whose tabs all have one size: the notebook's tab dimensions, or more when the
// style needs more room for a text.
class NotebookTabBar : public QTabBar {
 public:
  explicit NotebookTabBar(QWidget* parent) : QTabBar(parent) {}
  void SetDimensions(int width, int height) {
    width_ = width;
    height_ = height;
  }

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size(width_, height_);
    for (int i = 0; i < count(); ++i) size = size.expandedTo(QTabBar::tabSizeHint(i));
    (void)index;
    return size;
  }
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

 private:
  int width_ = 0;
  int height_ = 0;
};

class NotebookTabWidget : public QTabWidget {
 public:
  explicit NotebookTabWidget(QWidget* parent) : QTabWidget(parent) {
    bar_ = new NotebookTabBar(this);
    setTabBar(bar_);
    setUsesScrollButtons(false);
  }
  NotebookTabBar* Bar() const { return bar_; }

 private:
  NotebookTabBar* bar_;
};

// The desktop's beep: a tone through the audio device, else the desktop bell.
void DefaultBeep(ULONG freq, ULONG durationMs) {
  static BeepOutput output(&SystemAudioBackends, [](ULONG, ULONG) {
    QApplication::beep();
    return true;
  });
  const BeepStep step{freq, durationMs};
  output.Play(std::span<const BeepStep>(&step, 1));
}

NotebookContext WithDefaults(const NotebookContext& context) {
  NotebookContext out = context;
  if (!out.checkWav) {
    out.checkWav = [](const char* name) {
      return GetWavHeader(name, nullptr) == SoundError::kOk;
    };
  }
  if (!out.beep) out.beep = &DefaultBeep;
  return out;
}

}  // namespace

Noteboo1kDlgProc::Noteboo1kDlgProc(QWidget* owner, Settings& settings,
                                   const NotebookContext& context)
    : QDialog(owner), shared_{settings, WithDefaults(context)} {
  setWindowTitle(QStringLiteral("Settings"));
  SetControlId(this, DLG_SETTINGS);
  // Blocks its owner only: the help window stays usable beside it.
  setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);

  // WM_INITDLG: the notebook, its pages, the buttons.
  shared_.wavUnchecked[0] = shared_.wavUnchecked[1] = false;
  auto* tabs = new NotebookTabWidget(this);
  notebook_ = tabs;
  SetControlId(notebook_, IDC_NOTEBOOK);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusLine"));
  status_->setAlignment(Qt::AlignCenter);
  auto* ok = new QPushButton(UiText("~OK"), this);
  SetControlId(ok, DID_OK);
  ok->setDefault(true);
  auto* cancel = new QPushButton(UiText("~Cancel"), this);
  SetControlId(cancel, DID_CANCEL);
  auto* help = new QPushButton(UiText("~Help"), this);
  SetControlId(help, IDC_HELP);
  help->setEnabled(static_cast<bool>(shared_.context.showHelp));

  syncing_ = true;  // adding the first tab of a tab widget selects it: no page turn yet
  for (int row = 0; row < kPageCount; ++row) SetUpPage(row);
  syncing_ = false;
  SetTabDimensions();
  // Room for the tallest page from the start, so the dialog has one height whichever page
  // it opens on and keeps it as pages load.
  notebook_->setMinimumHeight(std::max(dimensions_.height + 18 * notebook_->fontMetrics().lineSpacing(),
                                       TallestPageHeight()));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notebook_, 1);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &Noteboo1kDlgProc::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { Help(DLG_SETTINGS); });
  connect(notebook_, &QTabWidget::currentChanged, this,
          [this](int index) { ControlMsg(index, -1); });
  // Paging keys: Ctrl or Alt with PageDown/PageUp, and Ctrl+Tab/Ctrl+Shift+Tab.
  const auto addPaging = [this](const QKeySequence& keys, bool forward) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this, forward] {
      const int row = forward ? PageAfter(currentRow_) : PageBefore(currentRow_);
      if (row != kNoRow) RequestTurn(row);
    });
  };
  addPaging(QKeySequence(Qt::CTRL | Qt::Key_PageDown), true);
  addPaging(QKeySequence(Qt::CTRL | Qt::Key_PageUp), false);
  addPaging(QKeySequence(Qt::ALT | Qt::Key_PageDown), true);
  addPaging(QKeySequence(Qt::ALT | Qt::Key_PageUp), false);
  addPaging(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
  addPaging(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false);
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, [this] {
    for (QWidget* w = QApplication::focusWidget(); w != nullptr && w != this->parentWidget();
         w = w->parentWidget()) {
      const QVariant id = w->property("controlId");
      if (id.isValid()) {
        Help(HelpPanelOf(id.toInt()));
        return;
      }
    }
    Help(DLG_SETTINGS);
  });

  if (shared_.context.registerBubbleHelp) {
    shared_.context.registerBubbleHelp(this);
    registered_ = true;
  } else {
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(notebook_),
                       static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)}) {
      if (const char* text = NotebookString(w->property("controlId").toInt())) {
        w->setToolTip(QString::fromLatin1(text));
      }
    }
  }
  TurnToFirstPage();
}

Noteboo1kDlgProc::~Noteboo1kDlgProc() {
  // WM_DESTROY: the pages go first, while the shared state they use still exists.
  loaded_ = answered_ = 0;
  for (NotebookPage*& page : pages_) {
    delete page;
    page = nullptr;
  }
  if (registered_ && shared_.context.deregisterBubbleHelp) {
    shared_.context.deregisterBubbleHelp(this);
  }
}

NotebookPage* Noteboo1kDlgProc::PageWindow(int row) const {
  return row >= 0 && row < kPageCount ? pages_[static_cast<std::size_t>(row)] : nullptr;
}

QTabWidget* Noteboo1kDlgProc::MinorTabs(int row) const {
  return row >= 0 && row < kPageCount ? minorTabs_[static_cast<std::size_t>(row)] : nullptr;
}

QString Noteboo1kDlgProc::StatusLine() const { return status_->text(); }

void Noteboo1kDlgProc::SetUpPage(int row) {
  const NBPAGE& page = kPageTable[row];
  const auto r = static_cast<std::size_t>(row);
  if (page.usTabType & BKA_MAJOR) {
    QWidget* content = nullptr;
    if (page.fTabOnly) {
      auto* minor = new NotebookTabWidget(notebook_);
      minor->setDocumentMode(true);
      minorTabs_[r] = minor;
      const int major = PositionOfRow(row).major;
      connect(minor, &QTabWidget::currentChanged, this,
              [this, major](int index) { ControlMsg(major, index); });
      content = minor;
    } else {
      content = new QWidget(notebook_);
      (new QVBoxLayout(content))->setContentsMargins(0, 0, 0, 0);
      holders_[r] = content;
    }
    if (notebook_->addTab(content, UiText(page.szTabText)) < 0) {
      Msg(FormatMsg("BKM_INSERTPAGE RC(%X)", kErrorInvalidParameter));
    }
    return;
  }
  // A minor page goes into the tabs of the tab-only row before it.
  int owner = row;
  while (owner >= 0 && kPageTable[owner].fTabOnly == 0) --owner;
  QTabWidget* minor = owner >= 0 ? minorTabs_[static_cast<std::size_t>(owner)] : nullptr;
  if (minor == nullptr) {
    Msg(FormatMsg("BKM_INSERTPAGE RC(%X)", kErrorInvalidParameter));
    return;
  }
  auto* content = new QWidget(minor);
  (new QVBoxLayout(content))->setContentsMargins(0, 0, 0, 0);
  holders_[r] = content;
  if (minor->addTab(content, UiText(page.szTabText)) < 0) {
    Msg(FormatMsg("BKM_SETTABTEXT RC(%X)", kErrorInvalidParameter));
  }
}

void Noteboo1kDlgProc::SetTabDimensions() {
  const QFontMetrics metrics = notebook_->tabBar()->fontMetrics();
  dimensions_ = notebook::SetTabDimensions(
      [&metrics](const char* text) {
        return metrics.horizontalAdvance(QString::fromLatin1(text));
      },
      metrics.lineSpacing());
  static_cast<NotebookTabWidget*>(notebook_)->Bar()->SetDimensions(dimensions_.majorWidth,
                                                                   dimensions_.height);
  for (QTabWidget* minor : minorTabs_) {
    if (minor == nullptr) continue;
    static_cast<NotebookTabWidget*>(minor)->Bar()->SetDimensions(dimensions_.minorWidth,
                                                                 dimensions_.height);
  }
}

void Noteboo1kDlgProc::TurnToFirstPage() {
  if (MajorTabCount() == 0) {
    Msg("TurnToFirstPage BKM_QUERYPAGEID Invalid page specified");
    return;
  }
  SetNBPage(FirstPageRow(shared_.settings.Record.ulFirstPage));
}

void Noteboo1kDlgProc::ControlMsg(int major, int minor) {
  if (syncing_) return;
  const int row = RowOfPosition(major, minor);
  if (row == kNoRow) return;
  const int shown = ResolvePageTurn(currentRow_, row);
  if (shown == kNoRow) {
    Msg("SetNBPage BKM_QUERYPAGEID Invalid page specified");
    SyncTabs(currentRow_);
    return;
  }
  RequestTurn(shown);
}

bool Noteboo1kDlgProc::RequestTurn(int row) {
  row = ResolvePageTurn(currentRow_, row);
  if (row == kNoRow) return false;
  if (row == currentRow_) {
    SyncTabs(row);
    return true;
  }
  // BKN_PAGESELECTEDPENDING: a changed WAV name keeps the Beep/Wav page on top. The check
  // runs as soon as this turn is over, and a name that passes lets the turn go ahead.
  if (shared_.wavUnchecked[0] || shared_.wavUnchecked[1]) {
    SyncTabs(currentRow_);
    QTimer::singleShot(0, this, [this, row] { TurnWhenChecked(row); });
    return false;
  }
  SetNBPage(row);
  return true;
}

void Noteboo1kDlgProc::TurnWhenChecked(int row) {
  for (int i = 0; i < kPageCount; ++i) {
    if (auto* mmpm = dynamic_cast<MMPMDlgProc*>(pages_[static_cast<std::size_t>(i)])) {
      if (!mmpm->CheckWavField(0, false) || !mmpm->CheckWavField(1, false)) return;
    }
  }
  if (!shared_.wavUnchecked[0] && !shared_.wavUnchecked[1]) SetNBPage(row);
}

void Noteboo1kDlgProc::SyncTabs(int row) {
  const TabPosition position = PositionOfRow(row);
  if (position.major < 0) return;
  syncing_ = true;
  notebook_->setCurrentIndex(position.major);
  if (position.minor >= 0) {
    const int owner = RowOfPosition(position.major, -1);
    if (QTabWidget* minor = MinorTabs(owner)) minor->setCurrentIndex(position.minor);
  }
  syncing_ = false;
}

void Noteboo1kDlgProc::SetNBPage(int row) {
  SyncTabs(row);
  currentRow_ = row;
  status_->setText(QString::fromLatin1(kPageTable[row].szStatusLineText));
  NotebookPage* page = PageWindow(row);
  if (page == nullptr) page = LoadAndAssociate(row);
  if (page == nullptr) return;
  auto* focus = Control<QWidget>(page, static_cast<int>(kPageTable[row].idFocus));
  if (focus == nullptr) {
    Msg(FormatMsg("SetNBPage WinSetFocus RC(%X)", kErrorInvalidWindow));
    return;
  }
  // A disabled control cannot hold the focus: the next one of the page in tab order takes it.
  if (!focus->isEnabled()) {
    for (QWidget* w = focus->nextInFocusChain(); w != nullptr && w != focus;
         w = w->nextInFocusChain()) {
      if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) &&
          (w->focusPolicy() & Qt::TabFocus) != 0) {
        focus = w;
        break;
      }
    }
  }
  focus->setFocus(Qt::TabFocusReason);
}

int Noteboo1kDlgProc::TallestPageHeight() const {
  // Each page is made once on a scratch copy of the settings, with no callbacks, measured
  // and thrown away; the fonts do not change while the program runs.
  static int tallest = 0;
  if (tallest > 0) return tallest;
  Settings scratch = shared_.settings;
  NotebookShared measuring{scratch, shared_.context};
  measuring.context.registerBubbleHelp = nullptr;
  measuring.context.deregisterBubbleHelp = nullptr;
  measuring.context.showHelp = nullptr;
  const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
  for (int row = 0; row < kPageCount; ++row) {
    std::unique_ptr<NotebookPage> page(CreatePage(row, measuring, nullptr));
    if (!page) continue;
    // A minor page sits under a second row of tabs.
    const bool minor = (kPageTable[row].usTabType & BKA_MINOR) != 0;
    const int height = dimensions_.height + page->sizeHint().height() + frame +
                       (minor ? dimensions_.height + frame : 0);
    tallest = std::max(tallest, height);
  }
  return tallest;
}

NotebookPage* Noteboo1kDlgProc::LoadAndAssociate(int row) {
  QWidget* holder = holders_[static_cast<std::size_t>(row)];
  if (holder == nullptr) return nullptr;
  NotebookPage* page = CreatePage(row, shared_, holder);
  if (page == nullptr) {
    Msg(FormatMsg("LoadAndAssociate WinLoadDlg RC(%X)", kErrorInvalidParameter));
    return nullptr;
  }
  holder->layout()->addWidget(page);
  page->show();
  pages_[static_cast<std::size_t>(row)] = page;
  ++loaded_;
  return page;
}

void Noteboo1kDlgProc::Msg(const std::string& text) {
  shared_.context.beep(SV_WARNINGFREQ, SV_WARNINGDURATION);
  ShowMessage(this, QStringLiteral("Orthovigil"), QString::fromStdString(text));
}

void Noteboo1kDlgProc::Ok() {
  if (collecting_) return;
  // Every value must be storable before any is stored: a refused one shows its page.
  for (int row = 0; row < kPageCount; ++row) {
    NotebookPage* page = PageWindow(row);
    if (page == nullptr) continue;
    QString message;
    if (QWidget* field = page->Refusal(&message)) {
      SetNBPage(row);
      ShowMessage(this, QString::fromLatin1(kNumberFieldTitle), message);
      activateWindow();  // back from the message box, with the focus in the field
      field->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  for (int row = 0; row < kPageCount; ++row) {
    auto* mmpm = dynamic_cast<MMPMDlgProc*>(PageWindow(row));
    if (mmpm == nullptr || (!shared_.wavUnchecked[0] && !shared_.wavUnchecked[1])) continue;
    if (currentRow_ != row) SetNBPage(row);
    if (!mmpm->CheckWavField(0, false) || !mmpm->CheckWavField(1, false)) return;
  }
  // The page on top is kept by its position in the table.
  answered_ = 0;
  shared_.settings.Record.ulFirstPage = static_cast<ULONG>(currentRow_);
  if (loaded_ == 0) {
    accept();
    return;
  }
  collecting_ = true;
  for (NotebookPage* page : pages_) {
    if (page == nullptr) continue;
    QMetaObject::invokeMethod(page, "SavePage", Qt::QueuedConnection,
                              Q_ARG(QObject*, this));
  }
}

void Noteboo1kDlgProc::PageSaved() {
  if (!collecting_) return;
  if (++answered_ == loaded_) {
    collecting_ = false;
    answered_ = 0;
    accept();
  }
}

void Noteboo1kDlgProc::Help(int panel) {
  if (shared_.context.showHelp) shared_.context.showHelp(panel);
}

}  // namespace notebook

bool RunSettingsNotebook(QWidget* owner, Settings& settings, const NotebookContext& context) {
  notebook::Noteboo1kDlgProc dialog(owner, settings, context);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace orthovig
