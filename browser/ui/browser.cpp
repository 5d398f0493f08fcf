// SPDX-License-Identifier: GPL-3.0-or-later
// DictDialog and Browser (see browser.h).
#include "browser/ui/browser.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/ui/artwork.h"
#include "browser/ui/wordview.h"
#include "platform/instance.h"
#include "platform/qt/controls.h"

namespace vigdict::ui {

using namespace platform;

namespace {

// The search-mode spin button: the array "similarity", "stem", read only, wrapping.
class ModeSpinBox : public QSpinBox {
 public:
  // The range runs from kModeSimilarity to kModeStem and wraps, so stepping past either end lands
  // on the other. The read-only line edit leaves the arrows and keys as the only way to change the
  // mode. The minimum width fits the longer name plus room for the arrows.
  explicit ModeSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(kModeSimilarity, kModeStem);
    setWrapping(true);
    lineEdit()->setReadOnly(true);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("similarity")) + 48);
  }

 protected:
  // Only kModeStem shows its own name; any other value shows the similarity name, so the text
  // always comes from one of the two entries.
  QString textFromValue(int value) const override {
    return QString::fromLatin1(kModeNames[value == kModeStem ? kModeStem : kModeSimilarity]);
  }
  // Any text other than the stem name reads back as kModeSimilarity.
  int valueFromText(const QString& text) const override {
    return text == QLatin1String(kModeNames[kModeStem]) ? kModeStem : kModeSimilarity;
  }
  // Only the two exact names pass, so typed or pasted text that differs in any way is refused.
  QValidator::State validate(QString& text, int&) const override {
    return text == QLatin1String(kModeNames[0]) || text == QLatin1String(kModeNames[1])
               ? QValidator::Acceptable
               : QValidator::Invalid;
  }
};

// The slider's scale under it: ticks at 50, 75 and 99 (the engine's loosest, default and
// strictest), "very inexact" at 55 and "more exact" at 93, placed where the slider's arm
// stands for those values.
class SliderScale : public QWidget {
 public:
  // The height leaves room for a tick, a gap and one line of text.
  SliderScale(QSlider* slider, QWidget* parent) : QWidget(parent), slider_(slider) {
    setMinimumHeight(fontMetrics().height() + kTick + 3);
  }

  // Works out where the slider draws its handle centre for value, in this widget's coordinates.
  // The style gives the groove and handle rectangles; the handle's travel is the groove width less
  // the handle width. For example, with a groove at x 0 and 200 wide, a 20-wide handle and the
  // range 50..99, the span is 180, value 75 lands about 92 along it, and x is 0 + 10 + 92, about
  // 102.
  int Position(int value) const {
    QStyleOptionSlider option;
    option.initFrom(slider_);
    option.orientation = Qt::Horizontal;
    option.minimum = slider_->minimum();
    option.maximum = slider_->maximum();
    option.sliderPosition = option.sliderValue = value;
    const QRect groove = slider_->style()->subControlRect(QStyle::CC_Slider, &option,
                                                          QStyle::SC_SliderGroove, slider_);
    const QRect handle = slider_->style()->subControlRect(QStyle::CC_Slider, &option,
                                                          QStyle::SC_SliderHandle, slider_);
    const int span = groove.width() - handle.width();
    const int x = groove.x() + handle.width() / 2 +
                  QStyle::sliderPositionFromValue(option.minimum, option.maximum, value, span);
    // Both widgets' own coordinates are mapped through global coordinates, so the result holds
    // wherever the layout places the scale relative to the slider.
    return mapFromGlobal(slider_->mapToGlobal(QPoint(x, 0))).x();
  }

 protected:
  // Positions are taken at each paint, so the ticks and labels follow the slider when the dialog
  // is resized.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (int value : {kLoosestExactness, kDefaultExactness, kStrictestExactness}) {
      const int x = Position(value);
      p.drawLine(x, 0, x, kTick);
    }
    // The labels' baseline sits below the ticks: tick height, a 2-pixel gap, then the font's
    // ascent.
    const int baseline = kTick + 2 + fontMetrics().ascent();
    DrawCentred(p, Position(55), baseline, QStringLiteral("very inexact"));
    DrawCentred(p, Position(93), baseline, QStringLiteral("more exact"));
  }

 private:
  static constexpr int kTick = 4;

  // Centres text on x but keeps it inside the widget. With width 300, text 80 wide and x 290, the
  // left edge would be 250 and is clamped to 220; text wider than the widget starts at 0.
  void DrawCentred(QPainter& p, int x, int baseline, const QString& text) {
    const int w = fontMetrics().horizontalAdvance(text);
    const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
    p.drawText(left, baseline, text);
  }

  QSlider* slider_;
};

// Lets only characters of the dictionary's code page into the word field.
class CodePageValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Invalid rejects the whole edit, so a paste holding even one character outside the code page
  // changes nothing.
  State validate(QString& text, int&) const override {
    for (QChar c : text) {
      if (!InCodePage(c)) return Invalid;
    }
    return Acceptable;
  }
};

QLabel* StaticText(const char* text, QWidget* parent) {
  auto* label = new QLabel(UiText(text), parent);
  return label;
}

}  // namespace

// --- default services --------------------------------------------------------------------

int ShowMessageBox(QWidget* owner, const QString& text, const QString& title, BoxKind kind) {
  // A question offers OK and Cancel; any answer other than OK, closing the box included, comes
  // back as MBID_CANCEL.
  QMessageBox box(kind == BoxKind::kQuestion ? QMessageBox::Question : QMessageBox::Warning,
                  title, text,
                  kind == BoxKind::kQuestion ? QMessageBox::Ok | QMessageBox::Cancel
                                             : QMessageBox::Ok,
                  owner);
  // Plain text shows the message exactly as given, with nothing read as markup.
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Ok ? MBID_OK : MBID_CANCEL;
}

void SoundAlarm() { QApplication::beep(); }

// --- the dialog ----------------------------------------------------------------------------

DictDialog::DictDialog(BrowserServices& services, HAB hab)
    : QDialog(nullptr), services_(services), hab_(hab) {
  // Each control gets its numeric id, the number that Command and the WM_CONTROL messages use.
  SetControlId(this, ID_DICTDLG);
  setWindowTitle(QString::fromLatin1(kTitle));
  setWindowIcon(BrowserIcon());

  word_ = new QLineEdit(this);
  SetControlId(word_, IDC_WORD);
  // The validator and the length limit together keep the field to text that fits the dictionary's
  // code page.
  word_->setMaxLength(kWordFieldLimit);
  word_->setValidator(new CodePageValidator(word_));
  word_->setPlaceholderText(QStringLiteral("word or beginning of words"));
  word_->setClearButtonEnabled(true);
  auto* stemLabel = StaticText("S~tem:", this);
  stemLabel->setBuddy(word_);

  mode_ = new ModeSpinBox(this);
  SetControlId(mode_, IDC_MODE);
  auto* byLabel = StaticText("b~y", this);
  byLabel->setBuddy(mode_);

  slider_ = new QSlider(Qt::Horizontal, this);
  SetControlId(slider_, IDC_EXACTNESS);
  slider_->setRange(kLoosestExactness, kStrictestExactness);
  slider_->setPageStep(5);
  slider_->setTickPosition(QSlider::NoTicks);
  exactValue_ = new QLabel(this);
  SetControlId(exactValue_, IDC_EXACTVALUE);
  exactValue_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100")) + 6);
  exactValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = exactValue_->font();
  bold.setBold(true);
  exactValue_->setFont(bold);
  auto* exactLabel = StaticText("Match ~Exactness:", this);
  exactLabel->setBuddy(slider_);
  auto* scale = new SliderScale(slider_, this);

  // Search is the default button, so Enter starts or stops a search. The other buttons lose
  // auto-default so that focusing one of them does not take Enter over.
  search_button_ = new QPushButton(UiText(kTextSearch), this);
  SetControlId(search_button_, IDC_SEARCH);
  search_button_->setDefault(true);
  add_ = new QPushButton(QStringLiteral("Add"), this);
  SetControlId(add_, IDC_ADD);
  delete_ = new QPushButton(QStringLiteral("Delete"), this);
  SetControlId(delete_, IDC_DELETE);
  help_ = new QPushButton(QStringLiteral("Help"), this);
  SetControlId(help_, DID_HELP);
  exit_ = new QPushButton(QStringLiteral("Exit"), this);
  SetControlId(exit_, IDC_EXIT);
  for (QPushButton* button : {add_, delete_, help_, exit_}) button->setAutoDefault(false);
  const int buttonWidth = fontMetrics().horizontalAdvance(QStringLiteral("Search")) + 40;
  for (QPushButton* button : {search_button_, add_, delete_, help_, exit_}) {
    button->setMinimumWidth(buttonWidth);
  }

  model_ = new WordListModel(this);
  list_ = new QListView(this);
  SetControlId(list_, IDC_WORDLIST);
  list_->setModel(model_);
  // The delegate is given the model it draws from.
  list_->setItemDelegate(new WordDelegate(*model_, list_));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // All rows share one height, so the view need not measure every word.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setMinimumSize(260, 220);
  auto* listLabel = StaticText("~Word list", this);
  listLabel->setBuddy(list_);

  animation_ = new QLabel(this);
  SetControlId(animation_, IDC_ANIMATION);
  animation_->setFixedSize(kFrameSize, kFrameSize);

  dictLabel_ = new QLabel(QString::fromLatin1(kTextDictionary), this);
  SetControlId(dictLabel_, IDC_DICTLABEL);
  userLabel_ = new QLabel(QStringLiteral("words.usr"), this);
  SetControlId(userLabel_, IDC_USERLABEL);
  for (QLabel* label : {dictLabel_, userLabel_}) {
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold);
  }
  status_ = new QLabel(this);
  SetControlId(status_, IDC_STATUS);
  status_->setTextFormat(Qt::PlainText);
  status_->setMinimumHeight(fontMetrics().height() + 4);
  build_ = new QLabel(this);
  SetControlId(build_, IDC_BUILD);
  build_->setTextFormat(Qt::PlainText);

  // Layout: the search line and the exactness at the top; the list with the buttons and
  // the animation beside it; the files, the build and the status line at the bottom.
  auto* top = new QGridLayout;
  top->addWidget(stemLabel, 0, 0);
  top->addWidget(word_, 0, 1);
  top->addWidget(byLabel, 0, 2);
  top->addWidget(mode_, 0, 3);
  top->addWidget(exactLabel, 1, 0);
  auto* sliderBox = new QVBoxLayout;
  sliderBox->setSpacing(0);
  sliderBox->addWidget(slider_);
  sliderBox->addWidget(scale);
  top->addLayout(sliderBox, 1, 1, 1, 2);
  top->addWidget(exactValue_, 1, 3, Qt::AlignLeft | Qt::AlignTop);
  top->setColumnStretch(1, 1);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(search_button_);
  buttons->addWidget(add_);
  buttons->addWidget(delete_);
  buttons->addSpacing(8);
  buttons->addWidget(help_);
  buttons->addWidget(exit_);
  buttons->addStretch(1);
  buttons->addWidget(animation_, 0, Qt::AlignHCenter);

  auto* listBox = new QVBoxLayout;
  listBox->setSpacing(2);
  listBox->addWidget(listLabel);
  listBox->addWidget(list_, 1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(listBox, 1);
  middle->addLayout(buttons);

  auto* files = new QHBoxLayout;
  files->addWidget(StaticText("Dictionary:", this));
  files->addWidget(dictLabel_);
  files->addSpacing(16);
  files->addWidget(StaticText("User words:", this));
  files->addWidget(userLabel_);
  files->addStretch(1);
  files->addWidget(StaticText("Build:", this));
  files->addWidget(build_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(4);
  layout->addLayout(middle, 1);
  layout->addLayout(files);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);
  layout->addWidget(status_);
  setTabOrder(word_, mode_);
  setTabOrder(mode_, slider_);
  setTabOrder(slider_, list_);
  setTabOrder(list_, search_button_);

  // The controls report to the dialog procedure.
  connect(search_button_, &QPushButton::clicked, this, [this] { Command(IDC_SEARCH); });
  connect(add_, &QPushButton::clicked, this, [this] { Command(IDC_ADD); });
  connect(delete_, &QPushButton::clicked, this, [this] { Command(IDC_DELETE); });
  connect(help_, &QPushButton::clicked, this, [this] { Command(DID_HELP); });
  connect(exit_, &QPushButton::clicked, this, [this] { Command(IDC_EXIT); });
  connect(slider_, &QSlider::valueChanged, this, [this] {
    // Slider moves reach the dialog procedure as WM_CONTROL with SLN_CHANGE; Proc then updates the
    // number shown beside the slider. Without the message window nothing is sent.
    if (hwnd_) (void)WinSendMsg(hwnd_, WM_CONTROL, MPFROM2SHORT(IDC_EXACTNESS, SLN_CHANGE), 0);
  });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Selection changes arrive as LN_SELECT, which Proc turns into an update of the Delete button.
    if (hwnd_) (void)WinSendMsg(hwnd_, WM_CONTROL, MPFROM2SHORT(IDC_WORDLIST, LN_SELECT), 0);
  });
  // When the model reports a new longest text, the view lays its items out again so its width and
  // scrolling follow.
  connect(model_, &WordListModel::longestChanged, list_, [this] { list_->doItemsLayout(); });

  // The class keeps 4 window bytes, which hold the dialog pointer stored under QWL_USER so that
  // VigDictDlgProc can find this object. If registration or creation fails, hwnd_ stays 0 and
  // Initialize returns false.
  if (WinRegisterClass(hab_, kDialogClass, VigDictDlgProc, 0, 4)) {
    hwnd_ = WinCreateWindow(HWND_OBJECT, kDialogClass, kTitle, 0, 0, 0, 0, 0, 0, HWND_TOP,
                            ID_DICTDLG, nullptr, nullptr);
    if (hwnd_) WinSetWindowPtr(hwnd_, QWL_USER, this);
  }
}

// Shutdown guards itself with shutDown_, so running it here after Browser::End has already run
// does nothing more.
DictDialog::~DictDialog() { Shutdown(); }

// The frames are made before frame 0 is shown, and the object window is started only once the
// message window exists, since it is handed hwnd_.
bool DictDialog::Initialize() {
  if (!hwnd_) return false;
  frames_ = BusyFrames();
  ShowFrame(0);
  if (!object_.Start(hwnd_)) return false;
  dictLabel_->setText(QString::fromLatin1(kTextDictionary));
  add_->setEnabled(false);
  delete_->setEnabled(false);
  SetStatus(QStringLiteral(" "));
  idle_ = true;
  mode_->setValue(kModeSimilarity);
  slider_->setValue(kDefaultExactness);
  exactValue_->setText(QString::number(slider_->value()));
  build_->setText(QString::fromLatin1(kBuildText));
  help_->setEnabled(services_.help != nullptr);
  (void)WinPostMsg(hwnd_, UM_OPENDICTIONARY, 0, 0);
  return true;
}

// The order matters. The timer stops and the pointer is cleared first, so late messages fall to
// the default procedure. The search thread is asked to stop and joined before the object window
// quits. The dictionary is closed last, once no search thread is left that was handed the engine.
void DictDialog::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (hwnd_) {
    (void)WinStopTimer(hab_, hwnd_, kAnimationTimer);
    WinSetWindowPtr(hwnd_, QWL_USER, nullptr);
    // Senders blocked on the window return now, so the object window can drain its queue
    // while the search thread ends.
    WinDestroyWindow(hwnd_);
    hwnd_ = 0;
  }
  if (search_) {
    RequestStop(*search_);
    if (search_->thread.joinable()) search_->thread.join();
    search_.reset();
  }
  object_.Quit();
  if (dictionaryOpen_) {
    services_.engine->CloseDictionary();
    dictionaryOpen_ = false;
  }
}

// Messages are routed through the pointer stored under QWL_USER. Once Shutdown has cleared it, a
// late UM_LISTWORDS batch is still emptied, as ListWords empties every batch it gets.
MRESULT DictDialog::VigDictDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* self = static_cast<DictDialog*>(WinQueryWindowPtr(hwnd, QWL_USER));
  if (!self) {
    if (msg == UM_LISTWORDS) PVOIDFROMMP<WordBatch>(mp1)->clear();
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  return self->Proc(msg, mp1, mp2);
}

// Each message number is handled here and answers 0; everything else goes to the default window
// procedure.
MRESULT DictDialog::Proc(ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      Command(SHORT1FROMMP(mp1));
      return 0;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == IDC_EXACTNESS) {
        exactValue_->setText(QString::number(slider_->value()));
      } else if (SHORT1FROMMP(mp1) == IDC_WORDLIST) {
        UpdateDeleteButton();
      }
      return 0;
    case UM_OPENDICTIONARY:
      OpenDictionary();
      return 0;
    case UM_SEARCHBEGUN:
      // Only the latest search starts the animation, and only while it still runs. A search that
      // was stopped, or replaced by a newer one, before this message arrived shows no animation.
      if (LONGFROMMP(mp1) == searches_ && !idle_) {
        cycle_.Reset();
        animating_ = true;
        (void)WinStartTimer(hab_, hwnd_, kAnimationTimer, kAnimationPeriodMs);
      }
      return 0;
    case WM_TIMER:
      // Ticks still queued after the animation has stopped are ignored through animating_.
      if (LONGFROMMP(mp1) == kAnimationTimer && animating_) ShowFrame(cycle_.Tick());
      return 0;
    case UM_LISTWORDS:
      ListWords(PVOIDFROMMP<WordBatch>(mp1), LONGFROMMP(mp2));
      return 0;
    case UM_SEARCHOVER:
      SearchOver(LONGFROMMP(mp1));
      return 0;
    case UM_THREADENDED:
      ThreadEnded(LONGFROMMP(mp1));
      return 0;
    default:
      return WinDefWindowProc(hwnd_, msg, mp1, mp2);
  }
}

// Command is reached from clicks, from WM_COMMAND and from the Del key, so it checks whether a
// button is enabled before acting. Disabled buttons therefore do nothing whichever way they are
// reached; Exit, for example, cannot end the dialog during a search.
void DictDialog::Command(int id) {
  switch (id) {
    case IDC_SEARCH: SearchOrStop(); break;
    case IDC_ADD: if (add_->isEnabled()) AddTyped(); break;
    case IDC_DELETE: if (delete_->isEnabled()) DeleteSelected(); break;
    case DID_HELP: ShowHelp(0); break;
    case IDC_EXIT: if (exit_->isEnabled()) EndDialog(QDialog::Accepted); break;
    default: break;
  }
}

// Either failure ends the dialog with kFailed, and Run turns that into exit status 1. Any other
// result counts as opened and sets dictionaryOpen_, so Shutdown will close it.
void DictDialog::OpenDictionary() {
  paths_ = FindDictionaryPaths(services_.environment, services_.currentFolder);
  if (!paths_.found) {
    (void)Box(kTextNoDictionary, kTitleVIGDICTError, BoxKind::kError);
    EndDialog(kFailed);
    return;
  }
  dictLabel_->setToolTip(QString::fromStdString(paths_.dictionary));
  const USHORT rc =
      services_.engine->InitDictionary(paths_.dictionary.c_str(), paths_.userWords.c_str(), 1);
  if (rc == kInitMissing || rc == kInitDamaged) {
    (void)Box(kTextInitFailed, kTitleVIGDICTError, BoxKind::kError);
    EndDialog(kFailed);
    return;
  }
  dictionaryOpen_ = true;
  // kInitNoUserWords still opens the main dictionary; the user-words label then shows the none
  // text and no path.
  if (rc == kInitNoUserWords) {
    userLabel_->setText(QString::fromLatin1(kTextNone));
    userLabel_->setToolTip(QString());
  } else {
    userLabel_->setText(QString::fromLatin1(kTextUserWords));
    userLabel_->setToolTip(QString::fromStdString(paths_.userWords));
  }
}

// One button both searches and stops. While a search runs it stops it. Repeated clicks while
// waiting are ignored. If a stopped search's thread has not ended, the new search waits, and
// ThreadEnded starts it.
void DictDialog::SearchOrStop() {
  if (!idle_) {
    Stop();
    return;
  }
  if (pending_) return;
  if (search_) {
    // The last search was stopped and its thread has not ended yet.
    pending_ = true;
    search_button_->setEnabled(false);
    SetStatus(QString::fromLatin1(kTextWaiting));
    return;
  }
  BeginSearch();
}

// The list is cleared and the controls locked before the search gets its number.
void DictDialog::BeginSearch() {
  search_button_->setText(UiText(kTextStop));
  search_button_->setEnabled(true);
  SetStatus(QStringLiteral(" "));
  idle_ = false;
  exit_->setEnabled(false);
  delete_->setEnabled(false);
  add_->setEnabled(false);
  model_->Clear();

  auto search = std::make_unique<Search>();
  // Each search gets a new number. Messages tagged with an older number are then ignored by
  // SearchOver, ListWords and UM_SEARCHBEGUN.
  search->number = ++searches_;
  const std::string typed = ToCodePage(word_->text());
  search->block.hwndObject = object_.Window();
  // snprintf cuts the path and the stem to their fields and always ends them with a terminator.
  std::snprintf(search->block.szDictionary, sizeof search->block.szDictionary, "%s",
                paths_.dictionary.c_str());
  std::snprintf(search->block.szStem, sizeof search->block.szStem, "%s", typed.c_str());
  search->block.fRunning = 1;
  SetStatus(QString::fromLatin1(kTextSearching));
  search->mode = mode_->value();
  search->request.word = ::strdup(typed.c_str());
  search->request.window = object_.Window();
  search->request.exactness = static_cast<SHORT>(slider_->value());
  search->request.stop = 0;
  search->request.callback = nullptr;

  (void)PostSurely(object_.Window(), UM_BEGINSEARCH, MPFROMLONG(search->number), 0);
  // The object window is told the number before any thread starts. A failed copy of the word or a
  // failed thread start sounds the alarm and then posts the same stop and end messages a real
  // thread's end would bring.
  if (!search->request.word || !StartSearchThread(*services_.engine, *search, hwnd_)) {
    if (services_.alarm) services_.alarm();
    // No thread: end the search at once, as a stop would.
    std::free(search->request.word);
    search->request.word = nullptr;
    search->block.fRunning = 0;
    idle_ = true;
    search_button_->setText(UiText(kTextSearch));
    exit_->setEnabled(true);
    (void)PostSurely(object_.Window(), WM_SEM1, MPFROMLONG(search->number), 0);
    (void)PostSurely(object_.Window(), UM_SEARCHTHREADEND, MPFROMLONG(search->number), 0);
  }
  // search_ is kept even without a thread, so ThreadEnded can release it when the end for this
  // number comes back.
  search_ = std::move(search);
}

void DictDialog::Stop() {
  // The object window hears of the stop before the search does: a word the search posts
  // once it has seen the stop then queues behind WM_SEM1 and is dropped, never listed.
  (void)PostSurely(object_.Window(), WM_SEM1, MPFROMLONG(searches_), 0);
  // Only the stop is requested here. Add stays disabled and the animation keeps running until
  // UM_SEARCHOVER for this number reaches SearchOver.
  if (search_) RequestStop(*search_);
  idle_ = true;
  search_button_->setText(UiText(kTextSearch));
  exit_->setEnabled(true);
}

// Only the latest search counts. "%i" in the text becomes the row count: with 12 words listed it
// reads 12. This enables Add and Exit, stops the animation and shows frame 0.
void DictDialog::SearchOver(ULONG number) {
  if (number != searches_) return;
  SetStatus(QString::fromLatin1(kTextWordsFound).replace(QStringLiteral("%i"),
                                                        QString::number(model_->rowCount())));
  exit_->setEnabled(true);
  add_->setEnabled(true);
  idle_ = true;
  // While a search is waiting, the button is disabled and its label is left alone; BeginSearch
  // sets it when the wait ends.
  if (!pending_) search_button_->setText(UiText(kTextSearch));
  animating_ = false;
  (void)WinStopTimer(hab_, hwnd_, kAnimationTimer);
  ShowFrame(0);
  UpdateDeleteButton();
}

// The end counts only for the search held in search_. The thread is joined and released; a waiting
// search then starts.
void DictDialog::ThreadEnded(ULONG number) {
  if (!search_ || search_->number != number) return;
  if (search_->thread.joinable()) search_->thread.join();
  search_.reset();
  if (pending_) {
    pending_ = false;
    BeginSearch();
  }
}

// Words from an older search are dropped, yet every batch is emptied.
void DictDialog::ListWords(WordBatch* batch, ULONG number) {
  if (number == searches_) model_->Insert(*batch);
  batch->clear();
}

// Asks once, then deletes the topmost selected row again and again. Removing a row shifts the ones
// below it, so with rows 2, 5 and 7 selected it deletes 2, then 4, then 5. A failure beeps, names
// the word and stops, leaving the rest selected.
void DictDialog::DeleteSelected() {
  if (Box(kTextDeleteAsk, kTitleDelete, BoxKind::kQuestion) != MBID_OK) return;
  for (;;) {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    int row = selected.front().row();
    for (const QModelIndex& index : selected) row = std::min(row, index.row());
    // The text is copied because the row is gone after Remove.
    const std::string word = model_->Words().At(static_cast<std::size_t>(row)).text;
    if (services_.engine->DeleteWord(word.c_str())) {
      SetStatus(QString::fromLatin1(kTextWordDeleted));
      model_->Remove(row);
      delete_->setEnabled(false);
    } else {
      if (services_.beep) services_.beep(kBeepFrequency, kBeepDuration);
      SetStatus(FromCodePage(word) + QString::fromLatin1(kTextNotDeleted));
      return;
    }
  }
}

// The typed word goes to the engine only; the list shown is not changed.
void DictDialog::AddTyped() {
  const std::string word = ToCodePage(word_->text());
  if (services_.engine->AddWord(word.c_str())) {
    SetStatus(QString::fromLatin1(kTextWordAdded));
  } else {
    (void)Box(kTextAddFailed, kTitleAddError, BoxKind::kError);
  }
}

void DictDialog::ShowHelp(int panel) {
  if (services_.help) services_.help->ShowHelp(panel);
}

// The frame number is recorded even when there is no picture for it, so AnimationFrame reports
// what was asked for.
void DictDialog::ShowFrame(int frame) {
  shownFrame_ = frame;
  if (frame >= 0 && static_cast<std::size_t>(frame) < frames_.size()) {
    animation_->setPixmap(frames_[static_cast<std::size_t>(frame)]);
  }
}

void DictDialog::SetStatus(const QString& text) { status_->setText(text); }

void DictDialog::UpdateDeleteButton() {
  delete_->setEnabled(list_->selectionModel()->hasSelection());
}

void DictDialog::EndDialog(int result) { done(result); }

// With no message box service every box answers OK, so a deletion goes ahead without asking. A
// hidden dialog gets boxes with no owner.
int DictDialog::Box(const char* text, const char* title, BoxKind kind) {
  if (!services_.messageBox) return MBID_OK;
  return services_.messageBox(isVisible() ? this : nullptr, QString::fromLatin1(text),
                              QString::fromLatin1(title), kind);
}

void DictDialog::changeEvent(QEvent* event) {
  // The list is hidden while the dialog is minimised and shown again when it is restored.
  if (event->type() == QEvent::WindowStateChange) list_->setVisible(!isMinimized());
  QDialog::changeEvent(event);
}

void DictDialog::keyPressEvent(QKeyEvent* event) {
  // Del in the list deletes the selected words, as the Delete button does.
  if (event->key() == Qt::Key_Delete && focusWidget() == list_) {
    Command(IDC_DELETE);
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- the program ---------------------------------------------------------------------------

Browser::Browser(BrowserServices& services, HAB hab) : services_(services), hab_(hab) {}

Browser::~Browser() { End(); }

bool Browser::Start() {
  // A 4-byte named shared block is the lock. If it already exists another program holds it, and
  // the browser names that program when the holder can be found.
  const ULONG rc = DosAllocSharedMem(&block_, kSharedBlockName, 4, PAG_COMMIT | PAG_WRITE | PAG_READ);
  if (rc != NO_ERROR) {
    block_ = nullptr;
    QString text = QString::fromLatin1(rc == ERROR_ALREADY_EXISTS ? kTextCannotRun : kTextSharedMemError);
    // The program holding the lock is named, so the user knows what to close.
    const std::string holder =
        rc == ERROR_ALREADY_EXISTS ? platform::NamedBlockHolder(kSharedBlockName) : std::string();
    if (!holder.empty()) {
      text = QStringLiteral("VigDict cannot run at same time as Orthovigil: %1 is running. Close it first.")
                 .arg(QString::fromLocal8Bit(holder.c_str()));
    }
    if (services_.messageBox) {
      (void)services_.messageBox(nullptr, text,
                                 QString::fromLatin1(kTitleVigDictError), BoxKind::kError);
    }
    return false;
  }
  dialog_ = std::make_unique<DictDialog>(services_, hab_);
  const HWND hwndDialog = dialog_->Window();
  // The dialog's message-window handle is written into the block, so a program that opens the
  // block can read it.
  std::memcpy(block_, &hwndDialog, sizeof hwndDialog);
  if (!dialog_->Initialize()) {
    if (services_.messageBox) {
      (void)services_.messageBox(nullptr, QStringLiteral("The browser's windows cannot be made"),
                                 QString::fromLatin1(kTitleVigDictError), BoxKind::kError);
    }
    // End frees the block again, so a failed start leaves no lock held.
    End();
    return false;
  }
  if (services_.help) services_.help->Attach(dialog_.get());
  dialog_->show();
  return true;
}

int Browser::Run() {
  if (!dialog_) return 1;
  // A dialog already ended before it was shown, such as by OpenDictionary, is not run again; its
  // stored result is used. Only kFailed gives exit status 1; Exit and closing the window both give
  // 0.
  const int result = dialog_->isVisible() ? dialog_->exec() : dialog_->result();
  End();
  return result == DictDialog::kFailed ? 1 : 0;
}

void Browser::End() {
  // The dialog shuts down and is released before the block is freed, so the lock is held until the
  // dictionary is closed.
  if (dialog_) {
    dialog_->Shutdown();
    dialog_.reset();
  }
  if (block_) {
    (void)DosFreeMem(block_);
    block_ = nullptr;
  }
}

}  // namespace vigdict::ui
