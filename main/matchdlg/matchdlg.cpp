// SPDX-License-Identifier: GPL-3.0-or-later
// The match dialog (see matchdlg.h): widgets, MatchDlgProc, the scan thread and its
// callback.
#include "main/matchdlg/matchdlg.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <cstring>

#include "help/controlid.h"
#include "main/ui/mainwin.h"
#include "main/ui/msgbox.h"
#include "main/xcept/xcept.h"
#include "platform/codepage.h"
#include "platform/qt/cptext.h"

namespace orthovig::ui {

using platform::HWND_OBJECT;
using platform::QMSG;

namespace {

constexpr const char* kMatchClass = "OrthovigilMatch";

thread_local MatchScan* t_scan = nullptr;  // the scan the calling scan thread runs

void SetStop(words::MatchRequest& request) { __atomic_store_n(&request.stop, 1u, __ATOMIC_SEQ_CST); }
ULONG StopOf(const words::MatchRequest& request) {
  return __atomic_load_n(&request.stop, __ATOMIC_SEQ_CST);
}

ULONG EngineMatchWord(const MatchEngine& e, words::MatchRequest* r) {
  return e.matchWord ? e.matchWord(r) : ::MatchWord(r);
}

void EngineFreeWord(const MatchEngine& e, char* word) {
  if (e.freeWord) {
    e.freeWord(word);
  } else {
    ::FreeWord(word);
  }
}

}  // namespace

ULONG MatchCallback(char* word, USHORT score) {
  MatchScan* scan = t_scan;
  if (scan == nullptr) return 1;  // not a scan thread: nothing to deliver to (the word leaks
                                  // rather than being freed with an unknown engine)
  const ULONG reported = scan->reported.fetch_add(1) + 1;
  if (reported <= scan->maxMatches) {
    if (platform::WinPostMsg(scan->window, UM_MATCHWORD, platform::MPFROMP(word),
                             platform::MPFROMLONG(score))) {
      return 1;
    }
    EngineFreeWord(scan->engine, word);  // the dialog is gone or its queue is full
    return 0;
  }
  SetStop(scan->request);
  EngineFreeWord(scan->engine, word);
  return 1;
}

void StartMatchWord(MatchScan* scan) {
  ExceptionRegistration registration;
  t_scan = scan;
  (void)EngineMatchWord(scan->engine, &scan->request);
  t_scan = nullptr;
}

// ---------------------------------------------------------------------------------------

MatchDialog::MatchDialog(HAB hab, Settings& settings, const std::string& word,
                         MatchEngine engine, QWidget* owner, USHORT codePage)
    : QDialog(owner),
      hab_(hab),
      settings_(settings),
      engine_(std::move(engine)),
      code_page_(codePage) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("Orthovigil Match Listing");
  setToolTip("This is the Match dialog");

  auto* wordLabel = new QLabel("&Word:", this);
  word_ = new QLineEdit(this);
  word_->setMaxLength(kMatchedWordSize - 1);
  word_->setToolTip("The match is run against the word in this field");
  wordLabel->setBuddy(word_);
  match_ = new QPushButton("&Match", this);
  match_->setAutoDefault(false);
  match_->setToolTip("Starts another match");
  auto* listLabel = new QLabel("Matches", this);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setToolTip("Shows the matches with the best match first");
  list_->setMinimumHeight(170);
  status_ = new QLabel("Status Line", this);
  status_->setAlignment(Qt::AlignCenter);
  status_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  status_->setLineWidth(1);
  status_->setToolTip("Shows the status of the matching");
  status_->setMinimumWidth(280);
  auto* exactLabel = new QLabel("Search Exactness:", this);
  exactness_ = new QLabel("999", this);
  exactness_->setToolTip("The lower the number the more matches");
  exactness_->setMinimumWidth(28);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, kMaxExactness - kMinExactness);  // 50 increments
  slider_->setSingleStep(1);
  slider_->setPageStep(5);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setTickInterval(25);
  slider_->setToolTip("What does this do?");
  auto* inexact = new QLabel("inexact", this);
  auto* exact = new QLabel("exact", this);
  copy_ = new QPushButton("&Copy", this);
  copy_->setAutoDefault(false);
  copy_->setToolTip("Copies the selected word to the clipboard");
  replace_ = new QPushButton("Replace", this);
  replace_->setDefault(true);
  replace_->setToolTip("Replaces the incorrect word");
  cancel_ = new QPushButton("Ca&ncel", this);
  cancel_->setAutoDefault(false);

  auto* wordRow = new QHBoxLayout;
  wordRow->addWidget(wordLabel);
  wordRow->addWidget(word_, 1);
  wordRow->addWidget(match_);
  auto* exactRow = new QHBoxLayout;
  exactRow->addWidget(exactLabel);
  exactRow->addWidget(exactness_);
  exactRow->addStretch(1);
  auto* scale = new QHBoxLayout;
  scale->addWidget(inexact);
  scale->addStretch(1);
  scale->addWidget(exact);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(replace_);
  buttons->addWidget(copy_);
  buttons->addWidget(cancel_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 12);
  column->addLayout(wordRow);
  column->addWidget(listLabel);
  column->addWidget(list_, 1);
  column->addWidget(status_);
  column->addLayout(exactRow);
  column->addWidget(slider_);
  column->addLayout(scale);
  column->addSpacing(4);
  column->addLayout(buttons);

  vighelpids::SetControlId(this, ID_MATCHDLG);
  vighelpids::SetControlId(word_, ID_MATCHWORD);
  vighelpids::SetControlId(list_, ID_MATCHLIST);
  vighelpids::SetControlId(match_, ID_MATCHBUTTON);
  vighelpids::SetControlId(status_, ID_MATCHSTATUS);
  vighelpids::SetControlId(copy_, ID_COPY);
  vighelpids::SetControlId(slider_, ID_SLIDER);
  vighelpids::SetControlId(exactness_, ID_EXACTNESS);
  vighelpids::SetControlId(replace_, ID_REPLACE);
  vighelpids::SetControlId(cancel_, ID_MATCHCANCEL);

  connect(match_, &QPushButton::clicked, this, [this] { Command(ID_MATCHBUTTON); });
  connect(copy_, &QPushButton::clicked, this, [this] { Command(ID_COPY); });
  connect(replace_, &QPushButton::clicked, this, [this] {
    (void)platform::WinPostMsg(hwnd_, UM_MATCHREPLACE, 0, 0);
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { Command(ID_MATCHCANCEL); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!list_->selectedItems().isEmpty()) {
      Proc(ui::WM_CONTROL, platform::MPFROM2SHORT(ID_MATCHLIST, LN_SELECT), 0);
    }
  });
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // Enter on the keyboard cursor's match (or a double click) picks that match.
    if (item != nullptr && !item->isSelected()) item->setSelected(true);
    Proc(ui::WM_CONTROL, platform::MPFROM2SHORT(ID_MATCHLIST, LN_ENTER), 0);
  });
  connect(slider_, &QSlider::valueChanged, this, [this] {
    Proc(ui::WM_CONTROL, platform::MPFROM2SHORT(ID_SLIDER, SLN_CHANGE), 0);
  });
  list_->installEventFilter(this);
  word_->installEventFilter(this);

  if (!platform::WinRegisterClass(hab_, kMatchClass, MatchDlgProc, 0, 4)) return;
  hwnd_ = platform::WinCreateWindow(HWND_OBJECT, kMatchClass, nullptr, 0, 0, 0, 0, 0, 0,
                                    platform::HWND_TOP, ID_MATCHDLG, nullptr, nullptr);
  if (hwnd_ == 0) return;
  platform::WinSetWindowPtr(hwnd_, platform::QWL_USER, this);

  // WM_INITDLG.
  SettingsRecord& r = settings_.Record;
  r.usMatchExactness = OpeningExactness(r.usMatchExactness);
  {
    const QSignalBlocker block(slider_);
    slider_->setValue(r.usMatchExactness - kMinExactness);
  }
  exactness_->setText(QString::number(r.usMatchExactness));
  if (!word.empty()) {
    scan_ = std::make_unique<MatchScan>();
    scan_->word = word.substr(0, kMatchedWordSize - 1);
    scan_->request.exactness = static_cast<words::SHORT>(r.usMatchExactness);
    (void)platform::WinPostMsg(hwnd_, UM_MATCHSTART, 0, 0);
    SetStatus("Dictionary scan started......");
    word_->setText(platform::FromCp(code_page_, scan_->word));
    std::strncpy(matched_, scan_->word.c_str(), sizeof matched_ - 1);
    cancel_->setEnabled(false);
  }
  copy_->setEnabled(false);
  replace_->setEnabled(false);
  list_->setFocus();
  adjustSize();
  const SWP& swp = r.swpMatchDlg;
  const QScreen* screen = owner != nullptr && owner->screen() != nullptr ? owner->screen()
                                                                        : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect avail = screen->availableGeometry();
    QPoint at;
    if (swp.cx == 0 && swp.cy == 0 && swp.x == 0 && swp.y == 0) {
      at = avail.center() - QPoint(width() / 2, height() / 2);  // never placed before
    } else {
      at = QPoint(swp.x, screen->geometry().height() - swp.y - height());
    }
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
    move(at);
  }
}

MatchDialog::~MatchDialog() {
  EndScanThread();
  if (hwnd_ != 0) {
    ReleaseWaitingMatches();
    platform::WinSetWindowPtr(hwnd_, platform::QWL_USER, nullptr);
    platform::WinDestroyWindow(hwnd_);
  }
}

bool MatchDialog::StopRequested() const { return scan_ && StopOf(scan_->request) != 0; }

void MatchDialog::EndScanThread() {
  if (scan_) SetStop(scan_->request);
  if (thread_.joinable()) thread_.join();
}

void MatchDialog::ReleaseWaitingMatches() {
  QMSG q{};
  while (platform::WinPeekMsg(hab_, &q, hwnd_, UM_MATCHWORD, UM_MATCHWORD, platform::PM_REMOVE)) {
    FreeWordNow(platform::PVOIDFROMMP<char>(q.mp1));
  }
}

void MatchDialog::FreeWordNow(char* word) { EngineFreeWord(engine_, word); }

int MatchDialog::Run(std::string* replacement) {
  if (hwnd_ == 0) return 1;
  // Blocks the main window only: the help window stays usable beside it.
  if (parentWidget() != nullptr) setWindowModality(Qt::WindowModal);
  const int result = exec();
  if (replacement != nullptr) *replacement = result == static_cast<int>(ID_REPLACE) ? replacement_ : std::string();
  return result;
}

MRESULT MatchDialog::MatchDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* self = static_cast<MatchDialog*>(platform::WinQueryWindowPtr(hwnd, platform::QWL_USER));
  if (self == nullptr) {
    // A dialog that is gone: a match still on its way is released.
    if (msg == UM_MATCHWORD) ::FreeWord(platform::PVOIDFROMMP<char>(mp1));
    return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  return self->Proc(msg, mp1, mp2);
}

void MatchDialog::SetScanControls(bool idle) {
  slider_->setEnabled(idle);
  match_->setEnabled(idle);
  cancel_->setEnabled(idle);
  if (!idle) {
    copy_->setEnabled(false);
    replace_->setEnabled(false);
  }
}

void MatchDialog::StartScan() {
  if (thread_.joinable()) thread_.join();  // the last scan has posted its UM_MATCHDONE
  scan_->request.word = scan_->word.data();
  scan_->request.window = hwnd_;
  scan_->request.callback = &MatchCallback;
  scan_->window = hwnd_;
  scan_->engine = engine_;
  const USHORT most = settings_.Record.usMaxMatches;
  scan_->maxMatches = most == 0 ? 50 : most;
  scanning_ = true;
  SetScanControls(false);
  MatchScan* scan = scan_.get();
  thread_ = std::thread(StartMatchWord, scan);
}

void MatchDialog::SetStatus(const char* text) { status_->setText(QString::fromLatin1(text)); }

std::string MatchDialog::SelectedText() const {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return {};
  const int row = list_->row(selected.first());
  if (row < 0 || row >= matches_.Count()) return {};
  return matches_.Word(row).substr(0, kReplacementSize - 1);
}

MRESULT MatchDialog::Proc(ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case UM_MATCHSTART:
      if (scan_) StartScan();
      return 0;

    case UM_MATCHWORD: {
      char* word = platform::PVOIDFROMMP<char>(mp1);
      const auto score = static_cast<SHORT>(platform::SHORT1FROMMP(mp2));
      if (word != nullptr) {
        const int at = matches_.Insert(word, score);
        auto* item = new QListWidgetItem(platform::FromCp(code_page_, word));
        item->setData(Qt::UserRole, int(score));
        list_->insertItem(at, item);
        // The keyboard cursor rests on the best match (not selected: the scan goes on), so
        // Enter picks it.
        list_->selectionModel()->setCurrentIndex(list_->model()->index(0, 0),
                                                 QItemSelectionModel::NoUpdate);
        FreeWordNow(word);
      }
      return 0;
    }

    case UM_MATCHDONE: {
      slider_->setEnabled(true);
      cancel_->setEnabled(true);
      scanning_ = false;
      // The keyboard cursor's match (the best one unless the user moved) is now selected,
      // so Replace and Copy can be clicked for what is highlighted.
      if (list_->count() > 0 && list_->selectedItems().isEmpty()) {
        QListWidgetItem* cursor = list_->currentItem() != nullptr ? list_->currentItem() : list_->item(0);
        cursor->setSelected(true);
      }
      if (platform::SHORT1FROMMP(mp1) != 0) {
        SetStatus("A Match was found");
      } else {
        SetStatus("No Matches were found");
        Alarm(AlarmKind::kNote);
      }
      match_->setEnabled(true);
      return 0;
    }

    case UM_MATCHREPLACE: {
      const std::string chosen = SelectedText();
      if (chosen.empty()) return 0;
      replacement_ = ReplacementFor(matched_, chosen, code_page_);
      Finish(static_cast<int>(ID_REPLACE));
      return 0;
    }

    case ui::WM_CONTROL: {
      const ULONG id = platform::SHORT1FROMMP(mp1);
      const ULONG note = platform::SHORT2FROMMP(mp1);
      if (id == ID_MATCHLIST && note == LN_SELECT) {
        copy_->setEnabled(true);
        replace_->setEnabled(true);
        if (scanning_ && scan_ && StopOf(scan_->request) == 0) SetStop(scan_->request);
      } else if (id == ID_MATCHLIST && note == LN_ENTER) {
        (void)platform::WinPostMsg(hwnd_, UM_MATCHREPLACE, 0, 0);
      } else if (id == ID_SLIDER && note == SLN_CHANGE) {
        settings_.Record.usMatchExactness =
            static_cast<USHORT>(slider_->value() + kMinExactness);
        exactness_->setText(QString::number(settings_.Record.usMatchExactness));
      }
      return 0;
    }

    case ui::WM_COMMAND:
      Command(platform::SHORT1FROMMP(mp1));
      return 0;

    default:
      return platform::WinDefWindowProc(hwnd_, msg, mp1, mp2);
  }
}

void MatchDialog::Command(ULONG id) {
  switch (id) {
    case ID_MATCHBUTTON: {
      if (scanning_) return;
      SetScanControls(false);
      const std::string text = platform::ToCpReplacing(code_page_, word_->text());
      if (text.empty()) {
        Message(this, "Must enter a word to match");
        match_->setEnabled(true);
        slider_->setEnabled(true);
        cancel_->setEnabled(true);
        return;
      }
      list_->clear();
      matches_.Clear();
      if (thread_.joinable()) thread_.join();
      scan_ = std::make_unique<MatchScan>();
      scan_->word = text.substr(0, kMatchedWordSize - 1);
      std::memset(matched_, 0, sizeof matched_);
      std::strncpy(matched_, scan_->word.c_str(), sizeof matched_ - 1);
      SetStatus("Dictionary scan started......");
      settings_.Record.usMatchExactness = static_cast<USHORT>(slider_->value() + kMinExactness);
      scan_->request.exactness = static_cast<words::SHORT>(settings_.Record.usMatchExactness);
      StartScan();
      return;
    }

    case ID_COPY: {
      const std::string chosen = SelectedText();
      if (chosen.empty()) return;
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (clipboard == nullptr) {
        DispErrorMsg(this, "WinOpenClipbrd error - ");
      } else {
        clipboard->setText(platform::FromCp(code_page_, chosen));
      }
      Finish(static_cast<int>(ID_COPY));
      return;
    }

    case ID_MATCHCANCEL:
      if (scanning_) {
        if (scan_ && StopOf(scan_->request) == 0) SetStop(scan_->request);
        return;
      }
      Finish(1);
      return;

    case DID_CANCEL:  // Escape: ignored while a scan runs
      if (!scanning_) Finish(static_cast<int>(DID_CANCEL));
      return;

    default:
      return;
  }
}

void MatchDialog::Finish(int result) {
  if (result_ != -1) return;
  result_ = result;
  // WM_DESTROY: the position is kept for the next dialog.
  const QScreen* screen = this->screen();
  const int height = screen != nullptr ? screen->geometry().height() : 0;
  const QRect frame = frameGeometry();
  SWP& swp = settings_.Record.swpMatchDlg;
  swp.x = frame.x();
  swp.y = height - (frame.y() + frame.height());
  swp.cx = frame.width();
  swp.cy = frame.height();
  done(result);
}

void MatchDialog::reject() { Command(DID_CANCEL); }

void MatchDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The matches take the keyboard: arrows move among them, Enter replaces.
  QTimer::singleShot(0, this, [this] {
    activateWindow();
    list_->setFocus(Qt::ActiveWindowFocusReason);
  });
}

void MatchDialog::closeEvent(QCloseEvent* e) {
  // No system menu: the window manager's close counts as Escape.
  Command(DID_CANCEL);
  e->ignore();
}

void MatchDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  qDrawShadeRect(&p, rect().adjusted(2, 2, -2, -2), palette(), false, 1);
  p.setPen(palette().mid().color());
  p.drawRect(rect().adjusted(5, 5, -6, -6));
}

bool MatchDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == list_ && key->key() == Qt::Key_Enter) {
      // MatchLBSubProc: the keypad Enter replaces.
      (void)platform::WinPostMsg(hwnd_, UM_MATCHREPLACE, 0, 0);
      return true;
    }
    if (watched == word_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      // Enter in the word field scans for the word typed there.
      Command(ID_MATCHBUTTON);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace orthovig::ui
