// SPDX-License-Identifier: GPL-3.0-or-later
// The main window (see mainwin.h): widgets, the message windows, OrthovigilWndProc and the
// Qt events that feed it.
#include "main/ui/mainwin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <qdrawutil.h>

#include <cstring>

#include "help/controlid.h"
#include "main/core/startuptrace.h"
#include "main/core/windowrules.h"
#include "main/sound/sound.h"
#include "main/ui/msgbox.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/keys.h"
#include "platform/qt/controls.h"
#include "platform/qt/cptext.h"

namespace orthovig::ui {

using platform::FALSE;
using platform::HWND_OBJECT;
using platform::QMSG;
using platform::TRUE;
using platform::WM_CLOSE;
using platform::WM_DESTROY;
using platform::WM_QUIT;
using platform::WM_SETWINDOWPARAMS;
using platform::WM_TIMER;
using platform::WM_USER;

namespace {

constexpr const char* kMainClass = "Orthovigil";
constexpr const char* kStatusClass = "OrthovigilStatus";

// The WM_CHAR parameters of a Qt key event. Without a native key code (the offscreen
// platform of the tests) the key code of a US keyboard is used.
platform::WmCharParams WmCharOf(const QKeyEvent* e, USHORT codePage) {
  platform::DesktopKey key;
  key.keycode = e->nativeScanCode();
  key.keysym = e->nativeVirtualKey();
  if (key.keycode == 0) {
    static const unsigned char kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                               36, 37, 38, 50, 49, 24, 25, 16, 19,
                                               31, 20, 22, 47, 17, 45, 21, 44};
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
      key.keycode = kLetters[k - Qt::Key_A] + 8u;
      key.keysym = static_cast<ULONG>('a' + (k - Qt::Key_A));
    } else {
      struct Named {
        int qt;
        ULONG keycode;
        ULONG keysym;
      } static const kNamed[] = {
          {Qt::Key_PageDown, 117, 0xFF56}, {Qt::Key_PageUp, 112, 0xFF55},
          {Qt::Key_Escape, 9, 0xFF1B},     {Qt::Key_Return, 36, 0xFF0D},
          {Qt::Key_Enter, 104, 0xFF8D},    {Qt::Key_Tab, 23, 0xFF09},
          {Qt::Key_Backspace, 22, 0xFF08}, {Qt::Key_Space, 65, 0x20},
      };
      for (const Named& n : kNamed) {
        if (n.qt == k) {
          key.keycode = n.keycode;
          key.keysym = n.keysym;
        }
      }
    }
  }
  const QString text = e->text();
  if (!text.isEmpty() && text.at(0).isPrint()) key.character = text.at(0).unicode();
  const Qt::KeyboardModifiers m = e->modifiers();
  if (m & Qt::ShiftModifier) key.modifiers |= platform::KMOD_SHIFT;
  if (m & Qt::ControlModifier) key.modifiers |= platform::KMOD_CTRL;
  if (m & Qt::AltModifier) key.modifiers |= platform::KMOD_ALT;
  key.release = e->type() == QEvent::KeyRelease;
  key.autorepeat = e->isAutoRepeat();
  return platform::TranslateKey(key, codePage);
}

using platform::FromCp;

// The status line: a message wider than the line is drawn cut with an ellipsis (text()
// keeps it whole), so a long message never widens the fixed-size window.
class StatusLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect area = contentsRect();
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, static_cast<int>(alignment()),
               fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

}  // namespace

ReleaseWatcher::ReleaseWatcher(std::function<void(QMouseEvent*)> released)
    : released_(std::move(released)) {
  qApp->installEventFilter(this);
}

ReleaseWatcher::~ReleaseWatcher() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool ReleaseWatcher::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && !done_ &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    done_ = true;
    qApp->removeEventFilter(this);
    released_(static_cast<QMouseEvent*>(event));
  }
  return false;
}

namespace {

QIcon DrawOrthovigIcon(bool checkingOn) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QRadialGradient disc(s * 0.35, s * 0.3, s * 0.8);
    disc.setColorAt(0, checkingOn ? QColor(0x5b, 0x9b, 0xe6) : QColor(0xc8, 0xc8, 0xc8));
    disc.setColorAt(1, checkingOn ? QColor(0x1f, 0x4e, 0x9a) : QColor(0x80, 0x80, 0x80));
    p.setPen(QPen(QColor(0, 0, 0, 90), s / 32.0));
    p.setBrush(disc);
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    QPainterPath tick;
    tick.moveTo(s * 0.27, s * 0.52);
    tick.lineTo(s * 0.43, s * 0.68);
    tick.lineTo(s * 0.74, s * 0.33);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(checkingOn ? QColor(0x9c, 0xf0, 0x7a) : QColor(0xf4, 0xf4, 0xf4),
                  s / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    if (!checkingOn) {
      p.setPen(QPen(QColor(0xb0, 0x30, 0x30), s / 11.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.24, s * 0.76), QPointF(s * 0.76, s * 0.24));
    }
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

std::string SettingsNotSavedText(const std::string& path) {
  return "Your settings could not be saved: " + path +
         " cannot be written (it may be a folder, read-only, or the disk is full). The file "
         "was left as it was; the changes hold until Orthovigil ends.";
}

QIcon OrthovigIcon(bool checkingOn) {
  // Drawn once per state (the start alone asked for it four times), and the same icon each
  // time, so that setting it again is known to change nothing. Kept to the end of the
  // program: never destroyed after the application object.
  static QIcon* icons[2] = {};
  QIcon*& icon = icons[checkingOn ? 1 : 0];
  if (icon == nullptr) icon = new QIcon(DrawOrthovigIcon(checkingOn));
  return *icon;
}

QColor MainWindow::IndexColor(int index) {
  static const QColor kColors[16] = {
      QColor(0xff, 0xff, 0xff),  // 0 background (white)
      QColor(0x00, 0x00, 0xff),  // 1 blue
      QColor(0xff, 0x00, 0x00),  // 2 red
      QColor(0xff, 0x00, 0xff),  // 3 pink
      QColor(0x00, 0xff, 0x00),  // 4 green
      QColor(0x00, 0xff, 0xff),  // 5 cyan
      QColor(0xff, 0xff, 0x00),  // 6 yellow
      QColor(0x00, 0x00, 0x00),  // 7 neutral
      QColor(0x80, 0x80, 0x80),  // 8 dark grey
      QColor(0x00, 0x00, 0x80),  // 9 dark blue
      QColor(0x80, 0x00, 0x00),  // 10 dark red
      QColor(0x80, 0x00, 0x80),  // 11 dark pink
      QColor(0x00, 0x80, 0x00),  // 12 dark green
      QColor(0x00, 0x80, 0x80),  // 13 dark cyan
      QColor(0x80, 0x80, 0x00),  // 14 brown
      QColor(0xcc, 0xcc, 0xcc),  // 15 pale grey
  };
  return kColors[index >= 0 && index <= 15 ? index : 15];
}

MainWindow::MainWindow(HAB hab, Settings& settings, Checker& checker, MainServices services,
                       USHORT codePage)
    : QDialog(nullptr),
      hab_(hab),
      settings_(settings),
      checker_(checker),
      services_(std::move(services)),
      code_page_(codePage) {
  // Customised, so that the window manager offers minimise and close only (the window has
  // one size: no maximise button).
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(OrthovigIcon(true));

  word_field_ = new QComboBox(this);
  word_field_->setEditable(true);
  word_field_->setInsertPolicy(QComboBox::NoInsert);
  word_field_->setMinimumContentsLength(18);
  word_field_->setMaxVisibleItems(15);
  word_field_->setToolTip("List words that have been misspelled");
  word_field_->lineEdit()->setPlaceholderText(kPlaceholderText);
  word_field_->setCompleter(nullptr);  // the list is history, not a vocabulary
  {
    // Wide enough for the whole placeholder text, whatever the font.
    const QString placeholder = QString::fromLatin1(kPlaceholderText);
    QStyleOptionComboBox option;
    option.initFrom(word_field_);
    option.editable = true;
    const QFontMetrics metrics(word_field_->font());
    const QSize text(metrics.horizontalAdvance(placeholder) + 8, metrics.height());
    word_field_->setMinimumWidth(
        word_field_->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, word_field_).width());
  }
  add_ = new QPushButton("&Add", this);
  add_->setToolTip("Adds word in combo box to dictionary");
  add_->setAutoDefault(false);
  match_ = new QPushButton("&Match", this);
  match_->setToolTip("Press this to get closest match");
  match_->setDefault(true);
  check_ = new QCheckBox("Spell Checker On", this);
  check_->setToolTip("Turns spell checking on and off");
  status_ = new StatusLabel(this);
  status_->setText("Status Line");
  status_->setAlignment(Qt::AlignCenter);
  status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status_->setLineWidth(1);
  status_->setMinimumWidth(260);
  status_->setAutoFillBackground(true);
  status_->setContentsMargins(6, 2, 6, 2);
  // A long message is cut with an ellipsis (whole in the tool tip); the window keeps its size.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(word_field_, 1);
  top->addWidget(add_);
  top->addWidget(match_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 10);
  column->setSpacing(8);
  column->addLayout(top);
  column->addWidget(check_);
  column->addWidget(status_);
  setLayout(column);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  vighelpids::SetControlId(this, ID_MAINWINDOW);
  vighelpids::SetControlId(check_, ID_CHECKBOX);
  vighelpids::SetControlId(status_, ID_STATUSLINE);
  vighelpids::SetControlId(word_field_, ID_WORDFIELD);
  vighelpids::SetControlId(add_, ID_ADD);
  vighelpids::SetControlId(match_, ID_MATCH);

  connect(add_, &QPushButton::clicked, this, [this] { Command(ID_ADD); });
  connect(match_, &QPushButton::clicked, this, [this] { Command(ID_MATCH); });
  connect(check_, &QCheckBox::clicked, this, [this] {
    Proc(WM_CONTROL, platform::MPFROM2SHORT(ID_CHECKBOX, 1), 0);
  });
  for (QWidget* w : std::initializer_list<QWidget*>{this, word_field_, word_field_->lineEdit(),
                                                    add_, match_, check_}) {
    w->installEventFilter(this);
  }

  // The message windows.
  if (!platform::WinRegisterClass(hab_, kMainClass, OrthovigilWndProc, 0, 4) ||
      !platform::WinRegisterClass(hab_, kStatusClass, StatusWndProc, 0, 4)) {
    return;
  }
  const HWND hwnd = platform::WinCreateWindow(HWND_OBJECT, kMainClass, "Orthovigil", 0, 0, 0,
                                              0, 0, 0, platform::HWND_TOP, ID_MAINWINDOW,
                                              nullptr, nullptr);
  if (hwnd == 0) return;
  platform::WinSetWindowPtr(hwnd, platform::QWL_USER, this);
  hwnd_status_ = platform::WinCreateWindow(hwnd, kStatusClass, "", 0, 0, 0, 0, 0, hwnd,
                                           platform::HWND_TOP, ID_STATUSLINE, nullptr, nullptr);
  if (hwnd_status_ == 0) {
    platform::WinDestroyWindow(hwnd);
    return;
  }
  platform::WinSetWindowPtr(hwnd_status_, platform::QWL_USER, this);
  hwnd_ = hwnd;
  checker_.setup.hwndMain = hwnd_;

  // The pop-up menu (9000) and the tray menu with the window-menu items.
  popup_menu_ = new QMenu(this);
  popup_menu_->setObjectName("popupMenu");
  AddMenuItem(popup_menu_, IDM_HELP, "~Help...");
  AddMenuItem(popup_menu_, IDM_ABOUT, "~About...");
  AddMenuItem(popup_menu_, IDM_SETTINGS, "~Settings...");
  popup_menu_->addSeparator();
  AddMenuItem(popup_menu_, IDM_ABBREVIATIONS, "~Abbreviations");
  AddMenuItem(popup_menu_, IDM_HOTKEYS, "~Hotkeys");

  tray_menu_ = new QMenu(this);
  tray_menu_->setObjectName("trayMenu");
  QAction* show = tray_menu_->addAction("Show &Orthovigil");
  connect(show, &QAction::triggered, this, [this] {
    if (isMinimized()) {
      RestoreToRestoredPos();
    }
    showNormal();
    raise();
    activateWindow();
    word_field_->setFocus();
  });
  tray_check_ = tray_menu_->addAction("Spell Checker &On");
  tray_check_->setCheckable(true);
  connect(tray_check_, &QAction::triggered, this, [this](bool on) {
    check_->setChecked(on);
    Proc(WM_CONTROL, platform::MPFROM2SHORT(ID_CHECKBOX, 1), 0);
    // Away from the window the hooks follow the box at once.
    if (main_active_ == 0 && !in_dialog_) {
      if (checker_.CheckingPaused.load() != 0) {
        ReleaseHooks(0);
      } else {
        LoadHooks();
      }
    }
  });
  tray_menu_->addSeparator();
  AddMenuItem(tray_menu_, IDM_HELP, "~Help");
  tray_menu_->addSeparator();
  AddMenuItem(tray_menu_, IDM_ABOUT, "A~bout...");
  AddMenuItem(tray_menu_, IDM_SETTINGS, "~Settings...");
  tray_menu_->addSeparator();
  AddMenuItem(tray_menu_, IDM_ABBREVIATIONS, "~Abbreviations");
  AddMenuItem(tray_menu_, IDM_HOTKEYS, "~Hotkeys");
  tray_menu_->addSeparator();
  QAction* quit = tray_menu_->addAction("&Close Orthovigil");
  connect(quit, &QAction::triggered, this, [this] { close(); });
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(tray_menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [show](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger) show->trigger();
            });
  }

  InitDialog();
}

MainWindow::~MainWindow() {
  if (hwnd_ != 0) {
    platform::WinSetWindowPtr(hwnd_status_, platform::QWL_USER, nullptr);
    const HWND hwnd = hwnd_;
    platform::WinDestroyWindow(hwnd);  // WM_DESTROY: bubble help deregistered
    platform::WinSetWindowPtr(hwnd, platform::QWL_USER, nullptr);
    checker_.setup.hwndMain = 0;
  }
}

QAction* MainWindow::AddMenuItem(QMenu* menu, ULONG id, const char* text) {
  QAction* action = menu->addAction(platform::UiText(text));
  action->setData(static_cast<uint>(id));
  connect(action, &QAction::triggered, this, [this, id] { Command(id); });
  return action;
}

QAction* MainWindow::PopupAction(ULONG id) const {
  if (popup_menu_ == nullptr) return nullptr;
  for (QAction* a : popup_menu_->actions()) {
    if (a->data().toUInt() == id && !a->isSeparator()) return a;
  }
  return nullptr;
}

QAction* MainWindow::TrayAction(ULONG id) const {
  if (tray_menu_ == nullptr) return nullptr;
  for (QAction* a : tray_menu_->actions()) {
    if (a->data().toUInt() == id && !a->isSeparator()) return a;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Message windows
// ---------------------------------------------------------------------------------------

MRESULT MainWindow::OrthovigilWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* self = static_cast<MainWindow*>(platform::WinQueryWindowPtr(hwnd, platform::QWL_USER));
  if (self == nullptr) return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
  return self->Proc(msg, mp1, mp2);
}

MRESULT MainWindow::StatusWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_SETWINDOWPARAMS) {
    auto* self =
        static_cast<MainWindow*>(platform::WinQueryWindowPtr(hwnd, platform::QWL_USER));
    if (self != nullptr) self->StatusWindowText();
    return 0;
  }
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void MainWindow::StatusWindowText() {
  char text[256] = {};
  platform::WinQueryWindowText(hwnd_status_, sizeof text, text);
  const QString full = FromCp(code_page_, text);
  status_->setText(full);
  const bool cut = status_->fontMetrics().horizontalAdvance(full) > status_->contentsRect().width();
  status_->setToolTip(cut ? full : QString());
}

void MainWindow::SetStatus(const std::string& cpText) {
  // Through the status window, so its text and the label stay the same.
  platform::WinSetWindowText(hwnd_status_, cpText.c_str());
}

void MainWindow::Post(HWND hwnd, ULONG msg) {
  if (hwnd != 0) (void)platform::WinPostMsg(hwnd, msg, 0, 0);
}

// ---------------------------------------------------------------------------------------
// OrthovigilWndProc
// ---------------------------------------------------------------------------------------

void MainWindow::InitDialog() { Proc(WM_INITDLG, 0, 0); }

MRESULT MainWindow::Proc(ULONG msg, MPARAM mp1, MPARAM mp2) {
  const SettingsRecord& r = settings_.Record;
  switch (msg) {
    case WM_INITDLG: {
      main_minimized_ = 0;
      check_->setChecked(checker_.CheckingPaused.load() == 0);
      word_field_->lineEdit()->setMaxLength(kWordFieldLimit);
      setWindowTitle("Orthovigil");
      SetStatus("");
      UpdateSwitchTexts();
      UpdateTray();
      if (PopupAction(IDM_HELP) != nullptr) PopupAction(IDM_HELP)->setEnabled(bool(services_.showHelp));
      if (TrayAction(IDM_HELP) != nullptr) TrayAction(IDM_HELP)->setEnabled(bool(services_.showHelp));
      word_field_->lineEdit()->setSelection(0, kWordFieldLimit);
      (void)platform::WinPostMsg(hwnd_, UM_STARTCHECKER, 0, 0);
      return TRUE;
    }

    case UM_STARTCHECKER: {
      if (!services_.startChecker || !services_.startChecker()) {
        Alarm(AlarmKind::kError);
        ShowBox(this, "ORTHOVIGIL Error", "Could not start spell thread!", BoxIcon::kError);
        Dismiss(1);
        return 0;
      }
      const int keyboard = services_.buildKeyboardTable ? services_.buildKeyboardTable() : 0;
      static const char* const kKeyboardTexts[] = {
          nullptr, "Unable to open keyboard", "DosDevIOCTL error getting codepage",
          "DosDevIOCTL error getting scancode"};
      if (keyboard >= 1 && keyboard <= 3) {
        Alarm(AlarmKind::kError);
        ShowBox(this, "Orthovigil Error", kKeyboardTexts[keyboard], BoxIcon::kError);
        Dismiss(1);
      }
      return 0;
    }

    case UM_CHECKERREADY:
      if (checker_.CheckingPaused.load() == 0) {
        const HWND object = services_.objectWindow ? services_.objectWindow() : 0;
        const ULONG loaded =
            services_.loadHook ? services_.loadHook(hab_, hwnd_, object, r.fHotKeys) : 0;
        if (loaded == 0) {
          Message(this, "Unable to load hook");
          Dismiss(1);
          return 0;
        }
        StartupMark("hooks-installed");
        if (r.fResetWord != 0) Post(object, UM_STARTIDLETIMER);
        if (r.fAlwaysFloat != 0) StartTimer(kFloatTimer, 500);
      }
      return 0;

    case UM_DICTFAILED:
    case UM_NOQUEUE:
    case UM_NOOBJECTWINDOW:
      Message(this, msg == UM_DICTFAILED ? "Unable to init dictionary"
                    : msg == UM_NOQUEUE  ? "Unable to create 2nd message queue"
                                         : "Unable to create Object Window");
      Dismiss(1);
      return 0;

    case UM_MISSPELLED: {
      minimized_at_report_ = main_minimized_;
      SetStatus("Word not found in Dictionary");
      char word[kReportedWordSize + 1] = {};
      std::memcpy(word, checker_.word.ReportedWord, kReportedWordSize);
      word_field_->insertItem(0, FromCp(code_page_, word));
      // The newest kMisspellingListMax stay: a checker running for weeks must not grow.
      while (word_field_->count() > kMisspellingListMax) {
        word_field_->removeItem(word_field_->count() - 1);
      }
      word_field_->setCurrentIndex(0);
      if (r.fPopupIfMinimized != 0 && main_minimized_ != 0) RestoreToRestoredPos();
      if (r.fBeep != 0 || r.fUseMMPM != 0) {
        const HWND sound = services_.soundWindow ? services_.soundWindow() : 0;
        if (sound != 0) {
          (void)platform::WinPostMsg(sound, UM_PLAYSOUND, platform::MPFROMLONG(kIncorrectSound), 0);
        }
      }
      if (r.fCycleColor != 0) {
        ToTop();
        StartTimer(kColorTimer, 300);
      }
      if (r.fFloatForSeconds != 0) {
        ToTop();
        StartTimer(kFloatEndTimer, static_cast<ULONG>(r.usFloatSeconds) * 1000u);
      } else if (r.fPopupUntilKey != 0) {
        ToTop();
      }
      return 0;
    }

    case UM_KEYPROCESSED:
      if (r.fPopupUntilKey == 0) return 0;
      StopTimer(kColorTimer);
      if (background_ != kNormalBackground) ApplyBackground(kNormalBackground);
      if (main_minimized_ == 0 && main_active_ == 0 && frameGeometry().x() > -2000) ToBottom();
      if (minimized_at_report_ != 0 && main_active_ == 0) {
        Minimize();
        minimized_at_report_ = 0;
      }
      return 0;

    case WM_TIMER:
      switch (platform::LONGFROMMP(mp1)) {
        case kFloatTimer:
          ToTop();
          break;
        case kFloatEndTimer:
          StopTimer(kFloatEndTimer);
          if (r.fCycleColor != 0) StopTimer(kColorTimer);
          ApplyBackground(kNormalBackground);
          if (minimized_at_report_ != 0 && main_active_ == 0) {
            Minimize();
            minimized_at_report_ = 0;
          } else {
            ToBottom();
          }
          break;
        case kColorTimer:
          ApplyBackground(NextBackgroundColor(background_));
          break;
        default:
          break;
      }
      return 0;

    case WM_ACTIVATE:
      if (platform::SHORT1FROMMP(mp1) == 1) {
        ReleaseHooks(0);
        ToTop();
        main_active_ = 1;
        StopTimer(kFloatTimer);
        StopTimer(kColorTimer);
        if (background_ != kNormalBackground) ApplyBackground(kNormalBackground);
        StopTimer(kFloatEndTimer);
      } else {
        // Left while paused (help, a dialog): the hooks come back when the pause ends.
        main_active_ = 0;
        if (checker_.CheckingPaused.load() == 0) {
          LoadHooks();
          if (r.fAlwaysFloat != 0) StartTimer(kFloatTimer, 500);
        }
      }
      return 0;

    case WM_COMMAND:
      Command(platform::SHORT1FROMMP(mp1));
      return 0;

    case WM_CONTROL:
      if (platform::SHORT1FROMMP(mp1) == ID_CHECKBOX && platform::SHORT2FROMMP(mp1) == 1) {
        checker_.CheckingPaused.store(check_->isChecked() ? 0 : 1);
        UpdateTray();
      }
      return 0;

    case WM_HELP:
    case HM_NOTIFY:
      // Checking stays off while the program's help is shown.
      checker_.CheckingPaused.store(1);
      UpdateTray();
      return 0;

    case UM_HELPCLOSED:
      ResumeChecking(true);
      return 0;

    case WM_CHAR:
      if (IsSwitchBackKey(settings_, platform::LONGFROMMP(mp1))) {
        (void)platform::WinPostMsg(hwnd_, UM_SWITCHBACK,
                                   platform::MPFROMLONG(checker_.TargetWindow.load()), 0);
      }
      return 0;

    case UM_SWITCHBACK:
      main_active_ = 0;
      if (r.fAlwaysFloat != 0) {
        StartTimer(kFloatTimer, 500);
      } else {
        ToBottom();
      }
      if (services_.setDesktopFocus) services_.setDesktopFocus(platform::LONGFROMMP(mp1));
      return 0;

    case UM_HOTKEY: {
      // Switch to Orthovigil: the word field gets the focus.
      if (r.fHotKeys == 0 || !IsSwitchToChord(settings_, platform::LONGFROMMP(mp1))) return 0;
      main_active_ = 1;
      checker_.TargetWindow.store(platform::LONGFROMMP(mp2));
      ReleaseHooks(0);
      QMSG pending{};
      (void)platform::WinPeekMsg(hab_, &pending, 0, WM_USER, WM_USER + 50, platform::PM_REMOVE);
      if (main_minimized_ != 0) {
        RestoreToRestoredPos();
      } else {
        ToTop();
      }
      activateWindow();
      word_field_->setFocus(Qt::ShortcutFocusReason);
      word_field_->lineEdit()->selectAll();
      return 0;
    }

    case UM_SOUNDSILENT:
      // A vulgar word and no sound could be made for it: the window says it instead.
      SetStatus(kVulgarSilentText);
      ToTop();
      return 0;

    case UM_SOUNDREADY:
      if (services_.loadBubbleHelp) services_.loadBubbleHelp(this);
      return 0;

    case WM_MINMAXFRAME: {
      const ULONG fl = platform::LONGFROMMP(mp1);
      word_field_->setVisible((fl & SWP_MINIMIZE) == 0);
      if ((fl & SWP_MINIMIZE) != 0) {
        restored_pos_ = CurrentSwp();
        main_minimized_ = 1;
      } else if ((fl & SWP_RESTORE) != 0) {
        main_minimized_ = 0;
      }
      return 0;
    }

    case WM_CONTEXTMENU: {
      ToTop();
      activateWindow();
      const QPoint at(static_cast<short>(platform::SHORT1FROMMP(mp1)),
                      static_cast<short>(platform::SHORT2FROMMP(mp1)));
      popup_menu_->popup(mapToGlobal(at));
      return 0;
    }

    case WM_CLOSE:
      settings_.Record.swpMain = CurrentSwp();
      return 0;

    case WM_SAVEAPPLICATION: {
      SWP pos = main_minimized_ != 0 ? restored_pos_ : CurrentSwp();
      const bool saved = services_.writeProfile
                             ? services_.writeProfile(settings_, pos)
                             : WriteProfileInfo(hab_, settings_, pos) == SettingsError::Ok;
      // The profile replaces its file whole or not at all: a failed save leaves the old
      // file, and the user must know that the changes are not kept.
      if (!saved) {
        ShowBox(isVisible() ? this : nullptr, "Orthovigil",
                SettingsNotSavedText(platform::ConfigFolder() + "/" + kProfileName),
                BoxIcon::kError);
      }
      return 0;
    }

    case WM_DESTROY:
      if (services_.unloadBubbleHelp) services_.unloadBubbleHelp(this);
      return 0;

    default:
      return platform::WinDefWindowProc(hwnd_, msg, mp1, mp2);
  }
}

void MainWindow::Command(ULONG id) {
  const SettingsRecord& r = settings_.Record;
  switch (id) {
    case DID_CANCEL:  // Esc: the main window stays
      return;

    case ID_ADD: {
      const std::string word = WordFieldText(kAddWordChars);
      const bool added = !word.empty() && services_.addWord && services_.addWord(word.c_str()) != 0;
      if (added) {
        SetStatus(AddedStatusText(word, true));
        word_field_->setEditText(QString());
      } else {
        Message(this, "Unable to add word to Dictionary");
        SetStatus(AddedStatusText(word, false));
      }
      word_field_->setFocus();
      return;
    }

    case ID_MATCH: {
      const std::string word = WordFieldText(kAddWordChars);
      std::memset(checker_.word.ReportedWord, 0, kReportedWordSize);
      std::memcpy(checker_.word.ReportedWord, word.data(),
                  std::min<std::size_t>(word.size(), kReportedWordSize - 1));
      if (!BeginDialog()) return;
      std::string replacement;
      const int result =
          services_.runMatchDialog ? services_.runMatchDialog(this, word, &replacement) : 1;
      // A replacement puts the hooks back itself once it has been typed.
      EndDialog(false);
      if (result == static_cast<int>(kMatchReplace)) {
        main_active_ = 0;
        ToBottom();
        if (services_.playWord) services_.playWord(replacement.c_str());
      } else {
        word_field_->setFocus();
        if (r.fAlwaysFloat != 0) StartTimer(kFloatTimer, 500);
      }
      return;
    }

    case IDM_ABOUT:
      if (!BeginDialog()) return;
      if (services_.runAbout) services_.runAbout(this);
      EndDialog(true);
      return;

    case IDM_SETTINGS: {
      if (!BeginDialog()) return;
      const int result = services_.runSettings ? services_.runSettings(this) : 0;
      EndDialog(true);
      const HWND object = services_.objectWindow ? services_.objectWindow() : 0;
      if (r.fResetWord != 0) Post(object, UM_STARTIDLETIMER);
      if (r.fAlwaysFloat != 0) StartTimer(kFloatTimer, 500);
      Post(services_.soundWindow ? services_.soundWindow() : 0, UM_SETTINGSCHANGED);
      Post(object, UM_SETTINGSCHANGED);
      if (result == 1) (void)platform::WinPostMsg(hwnd_, WM_SAVEAPPLICATION, 0, 0);
      UpdateSwitchTexts();
      return;
    }

    case IDM_HELP:
      if (!services_.showHelp) return;
      // Checking stays off while the help is shown (opened from the tray too): UM_HELPCLOSED
      // puts it back.
      checker_.CheckingPaused.store(1);
      ReleaseHooks(0);
      UpdateTray();
      services_.showHelp(this);
      return;

    case IDM_HOTKEYS:
    case IDM_ABBREVIATIONS: {
      // The checking thread reads both switches at every key: they change through it.
      Settings edited = settings_;
      ULONG& on = id == IDM_HOTKEYS ? edited.HotKeysOn : edited.AbbreviationsOn;
      on = on != 0 ? 0 : 1;
      if (services_.handOverSettings) {
        services_.handOverSettings(edited);
      } else {
        settings_ = edited;
      }
      UpdateSwitchTexts();
      return;
    }

    default:
      return;
  }
}

void MainWindow::ResumeChecking(bool hooks) {
  if (check_->isChecked()) checker_.CheckingPaused.store(0);
  UpdateTray();
  // Checking is on again while the user is elsewhere (the dialog or help was used from the
  // tray, or the user went to another program meanwhile): the hooks go back at once, as no
  // deactivation of the main window will come to do it.
  if (hooks && checker_.CheckingPaused.load() == 0 && !in_dialog_ && main_active_ == 0 &&
      !isActiveWindow()) {
    LoadHooks();
  }
}

bool MainWindow::BeginDialog() {
  if (in_dialog_) {
    // One dialog at a time (the tray menu stays usable beside it): that one comes up.
    if (QWidget* open = QApplication::activeModalWidget()) {
      open->raise();
      open->activateWindow();
    }
    return false;
  }
  in_dialog_ = true;
  checker_.CheckingPaused.store(1);
  // Opened from the tray, the main window was not active: the hooks are still in.
  ReleaseHooks(0);
  UpdateTray();
  return true;
}

void MainWindow::EndDialog(bool hooks) {
  in_dialog_ = false;
  ResumeChecking(hooks);
}

void MainWindow::LoadHooks() {
  if (!services_.loadHook) return;
  const HWND object = services_.objectWindow ? services_.objectWindow() : 0;
  (void)services_.loadHook(hab_, hwnd_, object, settings_.Record.fHotKeys);
}

void MainWindow::ReleaseHooks(ULONG releaseAll) {
  if (services_.unloadHook) services_.unloadHook(hab_, releaseAll, settings_.Record.fHotKeys);
}

void MainWindow::Dismiss(int result) {
  if (result_ != -1) return;
  result_ = result;
  StopTimer(kFloatTimer);
  StopTimer(kFloatEndTimer);
  StopTimer(kColorTimer);
  hide();
  if (tray_ != nullptr) tray_->hide();
  emit dismissed(result);
}

void MainWindow::EnableHelp(std::function<void(QWidget*)> show) {
  services_.showHelp = std::move(show);
  for (QAction* a : {PopupAction(IDM_HELP), TrayAction(IDM_HELP)}) {
    if (a != nullptr) a->setEnabled(bool(services_.showHelp));
  }
}

void MainWindow::UpdateSwitchTexts() {
  for (QMenu* menu : {popup_menu_, tray_menu_}) {
    if (menu == nullptr) continue;
    for (QAction* a : menu->actions()) {
      if (a->data().toUInt() == IDM_ABBREVIATIONS) {
        a->setText(AbbreviationsMenuText(settings_.AbbreviationsOn));
      } else if (a->data().toUInt() == IDM_HOTKEYS) {
        a->setText(HotkeysMenuText(settings_.HotKeysOn));
      }
    }
  }
}

void MainWindow::UpdateTray() {
  const bool on = checker_.CheckingPaused.load() == 0;
  if (tray_check_ != nullptr) tray_check_->setChecked(check_->isChecked());
  const QIcon icon = OrthovigIcon(on);
  if (tray_ != nullptr) {
    if (tray_->icon().cacheKey() != icon.cacheKey()) tray_->setIcon(icon);
    tray_->setToolTip(on ? "Orthovigil: spell checking is on" : "Orthovigil: spell checking is off");
    if (result_ == -1 && isVisible()) tray_->show();
  }
  // Setting it sends every size of it to the display: only when it changes.
  if (windowIcon().cacheKey() != icon.cacheKey()) setWindowIcon(icon);
}

// ---------------------------------------------------------------------------------------
// Window placement and colour
// ---------------------------------------------------------------------------------------

void MainWindow::ApplyBackground(int index) {
  background_ = index;
  QPalette pal = palette();
  const QColor back = IndexColor(index);
  pal.setColor(QPalette::Window, back);
  pal.setColor(QPalette::WindowText, back.lightness() < 110 ? Qt::white : Qt::black);
  setPalette(pal);
  update();
}

void MainWindow::ToTop() {
  if (isVisible()) raise();
}

void MainWindow::ToBottom() {
  if (isVisible()) lower();
}

void MainWindow::Minimize() { showMinimized(); }

void MainWindow::RestoreToRestoredPos() {
  showNormal();
  if (restored_pos_.cx > 0 && restored_pos_.cy > 0) {
    const QRect rect = RectFromSwp(restored_pos_);
    move(rect.topLeft());
  }
  raise();
}

void MainWindow::StartTimer(ULONG id, ULONG ms) {
  (void)platform::WinStartTimer(hab_, hwnd_, id, ms == 0 ? 1 : ms);
}

void MainWindow::StopTimer(ULONG id) { (void)platform::WinStopTimer(hab_, hwnd_, id); }

SWP MainWindow::CurrentSwp() const {
  // Desktop coordinates with the origin at the bottom left, as the profile stores them.
  SWP swp{};
  const QRect frame = isMinimized() && restored_pos_.cx > 0 ? RectFromSwp(restored_pos_)
                                                            : frameGeometry();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen != nullptr ? screen->geometry().height() : 0;
  swp.x = frame.x();
  swp.y = height - (frame.y() + frame.height());
  swp.cx = frame.width();
  swp.cy = frame.height();
  swp.hwnd = hwnd_;
  return swp;
}

QRect MainWindow::RectFromSwp(const SWP& swp) const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int height = screen != nullptr ? screen->geometry().height() : 0;
  const int cy = swp.cy > 0 ? swp.cy : frameGeometry().height();
  return QRect(swp.x, height - swp.y - cy, swp.cx > 0 ? swp.cx : frameGeometry().width(), cy);
}

QRect KeptOnScreen(QRect frame) {
  // The screen holding most of the window; the primary one when it is on none (a screen
  // that is gone, a resolution made smaller).
  const QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry().intersected(frame);
    const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  if (best == nullptr) best = QGuiApplication::primaryScreen();
  if (best == nullptr) return frame;
  const QRect avail = best->availableGeometry();
  frame.moveLeft(std::clamp(frame.left(), avail.left(),
                            std::max(avail.left(), avail.right() - frame.width() + 1)));
  frame.moveTop(std::clamp(frame.top(), avail.top(),
                           std::max(avail.top(), avail.bottom() - frame.height() + 1)));
  return frame;
}

void MainWindow::ShowAtStart() {
  // swpMain is the frame's rectangle with its x, y at the bottom-left corner. The corner
  // is set before the window is shown, so that the window manager places the frame there
  // (moved after showing, the inside would go there and the window creep up by its title
  // bar at every start).
  const SWP& swp = settings_.Record.swpMain;
  layout()->activate();  // the window's fixed size, for a profile without one
  QRect frame = RectFromSwp(swp);
  // A profile from another font or screen may hold a smaller size than the window has now:
  // the window is kept on the screen at its real size (the bottom-left corner stays).
  if (frame.width() < width()) frame.setWidth(width());
  if (frame.height() < height()) frame.setTop(frame.bottom() - height() + 1);
  QRect kept = KeptOnScreen(frame);
  if (kept.topLeft() != frame.topLeft()) {
    // Brought back onto the screen: with room for a title bar, which the saved size may not
    // hold (the window manager had not told the frame), so that all of it is on the screen.
    const int title = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight),
                               fontMetrics().height() + 8);
    kept = KeptOnScreen(QRect(kept.topLeft(), QSize(kept.width(), kept.height() + title)));
  }
  move(kept.topLeft());
  // The user goes on typing where they were: the window does not take the focus.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  if (settings_.StartMinimized != 0) {
    restored_pos_ = CurrentSwp();
    showMinimized();
  }
  UpdateTray();
}

std::string MainWindow::WordFieldText(int maxChars) const {
  const QString text = word_field_->currentText().left(maxChars);
  return platform::ToCpReplacing(code_page_, text);
}

// ---------------------------------------------------------------------------------------
// Qt events
// ---------------------------------------------------------------------------------------

void MainWindow::reject() { Command(DID_CANCEL); }

void MainWindow::closeEvent(QCloseEvent* e) {
  if (result_ != -1) {
    e->accept();
    return;
  }
  Proc(WM_CLOSE, 0, 0);
  Proc(WM_SAVEAPPLICATION, 0, 0);
  e->accept();
  Dismiss(0);
}

void MainWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && hwnd_ != 0 && result_ == -1) {
    // Every change, as the desktop reports it: after Switch Back or a replacement
    // MainActive is 0 already, and leaving the window must still put the hooks back.
    Proc(WM_ACTIVATE, platform::MPFROM2SHORT(isActiveWindow() ? 1 : 0, 0), 0);
  } else if (e->type() == QEvent::WindowStateChange && hwnd_ != 0) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(e);
    const bool was = (change->oldState() & Qt::WindowMinimized) != 0;
    const bool now = isMinimized();
    if (now && !was) {
      Proc(WM_MINMAXFRAME, platform::MPFROMLONG(SWP_MINIMIZE), 0);
    } else if (!now && was) {
      Proc(WM_MINMAXFRAME, platform::MPFROMLONG(SWP_RESTORE), 0);
    }
  }
  QDialog::changeEvent(e);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  if (e->reason() == QContextMenuEvent::Mouse &&
      (QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
    // The desktop asks for the menu as the right button goes down, but a held right button
    // is bubble help: the menu waits for the release, and does not come at all when the
    // press showed a bubble.
    if (services_.bubbleShown && services_.bubbleShown()) return;
    if (!menu_on_release_) {
      menu_on_release_ = std::make_unique<ReleaseWatcher>([this](QMouseEvent* release) {
        const QPoint at = mapFromGlobal(release->globalPosition().toPoint());
        menu_on_release_.release()->deleteLater();  // not while it is calling us
        Proc(WM_CONTEXTMENU,
             platform::MPFROM2SHORT(static_cast<USHORT>(at.x()), static_cast<USHORT>(at.y())), 0);
      });
    }
    return;
  }
  Proc(WM_CONTEXTMENU,
       platform::MPFROM2SHORT(static_cast<USHORT>(e->pos().x()), static_cast<USHORT>(e->pos().y())),
       0);
}

void MainWindow::paintEvent(QPaintEvent*) {
  if (!painted_) StartupMark("window-painted");
  painted_ = true;
  if (main_minimized_ != 0) return;
  QPainter p(this);
  p.fillRect(rect(), IndexColor(background_));
  // A raised frame inside the window and an outline box within it.
  const QRect outer = rect();
  qDrawShadeRect(&p, outer, QPalette(QColor(0x80, 0x80, 0x80), Qt::white, Qt::white,
                                     QColor(0x80, 0x80, 0x80), QColor(0xa0, 0xa0, 0xa0),
                                     Qt::black, Qt::white),
                 false, 2);
  p.setPen(QColor(0x90, 0x90, 0x90));
  p.drawRect(outer.adjusted(4, 4, -5, -5));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && hwnd_ != 0) {
    auto* key = static_cast<QKeyEvent*>(event);
    const platform::WmCharParams params = WmCharOf(key, code_page_);
    // WordSubProc: Ctrl+PageDown in the word field steps back to the target window.
    const ULONG flags = params.mp1 & 0xFFFF;
    const ULONG vkey = params.mp2 >> 16;
    if ((watched == word_field_ || watched == word_field_->lineEdit()) &&
        (flags & platform::KC_CTRL) != 0 && (flags & platform::KC_KEYUP) == 0 &&
        (flags & platform::KC_VIRTUALKEY) != 0 && vkey == platform::VK_PAGEDOWN) {
      (void)platform::WinPostMsg(hwnd_, UM_SWITCHBACK,
                                 platform::MPFROMLONG(checker_.TargetWindow.load()), 0);
      return true;
    }
    if (!params.pending) Proc(WM_CHAR, params.mp1, params.mp2);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace orthovig::ui
