// SPDX-License-Identifier: GPL-3.0-or-later
// The bubble-help library (vigbbhlp.h). One application-wide event filter stands in for
// the subclass procedure: it turns the right button, commands and activation changes of a
// registered window into messages of UWndProc. The bubble is a small shaped top-level
// window of its own that shows without taking the focus, so the screen under it comes back
// unchanged when it is hidden.
#include "help/vigbbhlp.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstring>
#include <list>
#include <memory>

#include "help/bubblelines.h"
#include "help/controlid.h"

namespace vigbbhlp {

void ResourceModule::AddStrings(std::span<const StringResource> strings) {
  for (const StringResource& s : strings) strings_[s.id] = s.text != nullptr ? s.text : "";
}

void ResourceModule::AddString(ULONG id, const char* text) {
  strings_[id] = text != nullptr ? text : "";
}

const std::string* ResourceModule::FindString(ULONG id) const {
  const auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : &it->second;
}

LONG WinLoadString(HMODULE module, ULONG id, LONG bufferMax, char* buffer) {
  if (module == nullptr || buffer == nullptr || bufferMax < 1) return 0;
  const std::string* text = module->FindString(id);
  if (text == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t n = std::min(text->size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<LONG>(n);
}

namespace {

// The bubble's picture size (mask and image), and the text's margins.
constexpr int kBubbleWidth = 174;
constexpr int kBubbleHeight = 71;
constexpr int kTextMargin = 6;

// The speech-bubble outline: a rounded body with a tail down to the lower-left corner,
// where the pointer is.
QPainterPath BubbleShape() {
  QPainterPath body;
  body.addRoundedRect(QRectF(3, 1, kBubbleWidth - 5, kBubbleHeight - 16), 18, 18);
  QPainterPath tail;
  tail.moveTo(16, kBubbleHeight - 20);
  tail.lineTo(0.5, kBubbleHeight - 0.5);
  tail.lineTo(40, kBubbleHeight - 16);
  tail.closeSubpath();
  return body.united(tail).simplified();
}

class BubbleWindow : public QWidget {
 public:
  BubbleWindow(const QImage& image, const QBitmap& mask)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint),
        image_(image) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(image.size());
    setMask(mask);
    setObjectName(QStringLiteral("vigbbhlpBubble"));
  }
  void SetLines(const std::vector<std::string>& lines, const QFont& font) {
    lines_ = lines;
    font_ = font;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
    p.setFont(font_);
    p.setPen(Qt::black);
    const QFontMetrics fm(font_);
    int top = kTextMargin;
    for (const std::string& line : lines_) {
      const QRect r(kTextMargin, top, width() - 2 * kTextMargin, fm.height());
      p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(line.c_str()));
      top += fm.height();
    }
  }

 private:
  QImage image_;
  std::vector<std::string> lines_;
  QFont font_;
};

// One registration.
struct Entry {
  QWidget* window = nullptr;          // the registered window (key; may be gone)
  QPointer<QWidget> guard;            // null once the window is destroyed
  bool shown = false;                 // this window's bubble is on the screen
  ULONG third = 0;                    // kept without effect
  ULONG fourth = 0;
  HMODULE module = nullptr;           // where the texts come from
  QPointer<QWidget> shown_for;        // the control whose bubble shows
  QRect area;                         // the bubble's place on the screen
  QMetaObject::Connection destroyed;  // deregisters a window destroyed while registered
};

class BubbleFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override;
};

struct Library {
  std::list<Entry> entries;                 // in registration order
  std::unique_ptr<BubbleFilter> filter;     // installed while entries exist
  QImage image;                             // the bubble picture; null when released
  QBitmap mask;                             // its shape
  int loads = 0;
  std::unique_ptr<BubbleWindow> bubble;     // made at the first show after a load
  std::string text;
  std::vector<std::string> lines;
};

Library& Lib() {
  static Library library;
  return library;
}

QFont BubbleFont() {
  QFont font(QStringLiteral("Helvetica"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(10);
  return font;
}

void LoadPictures(Library& lib) {
  const QPainterPath shape = BubbleShape();
  QImage mask(kBubbleWidth, kBubbleHeight, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(shape, Qt::black);
  }
  lib.mask = QBitmap::fromImage(mask.createAlphaMask());
  lib.image = QImage(kBubbleWidth, kBubbleHeight, QImage::Format_ARGB32_Premultiplied);
  lib.image.fill(Qt::transparent);
  {
    QPainter p(&lib.image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kBubbleHeight);
    fill.setColorAt(0, QColor(255, 255, 232));
    fill.setColorAt(1, QColor(255, 246, 190));
    p.fillPath(shape, fill);
    p.setPen(QPen(QColor(90, 90, 60), 1.5));
    p.drawPath(shape);
  }
  ++lib.loads;
}

void ReleasePictures(Library& lib) {
  lib.bubble.reset();
  lib.image = QImage();
  lib.mask = QBitmap();
  lib.text.clear();
  lib.lines.clear();
}

// The first entry of window; null when it has none.
Entry* FindEntry(const QWidget* window) {
  for (Entry& e : Lib().entries) {
    if (e.window == window) return &e;
  }
  return nullptr;
}

// The registered window nearest to widget (itself or an ancestor); null when none.
QWidget* RegisteredAncestor(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (FindEntry(w) != nullptr) return w;
  }
  return nullptr;
}

void HideBubble(Entry& e) {
  Library& lib = Lib();
  if (e.shown) {
    if (lib.bubble) lib.bubble->hide();
    e.shown = false;
    lib.text.clear();
    lib.lines.clear();
  }
  e.shown_for = nullptr;
}

void ShowBubble(Entry& e, QWidget* control, const QPoint* at) {
  Library& lib = Lib();
  if (e.shown || control == nullptr) return;
  const int id = vighelpids::NearestControlId(control, e.window);
  if (id < 0) return;
  char text[kBubbleTextMax] = {};
  if (WinLoadString(e.module, static_cast<ULONG>(id), kBubbleTextMax, text) == 0) return;
  if (lib.image.isNull()) LoadPictures(lib);
  if (!lib.bubble) lib.bubble = std::make_unique<BubbleWindow>(lib.image, lib.mask);
  e.shown_for = control;
  const QPoint pointer = at != nullptr ? *at : QCursor::pos();
  // The lower-left corner of the bubble at the pointer.
  e.area = QRect(pointer.x(), pointer.y() - kBubbleHeight + 1, kBubbleWidth, kBubbleHeight);
  const QFont font = BubbleFont();
  const QFontMetrics fm(font);
  lib.text = text;
  lib.lines = BreakBubbleLines(text, kBubbleWidth - 2 * kTextMargin, [&fm](std::string_view s) {
    return fm.horizontalAdvance(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())));
  });
  lib.bubble->SetLines(lib.lines, font);
  lib.bubble->move(e.area.topLeft());
  lib.bubble->show();
  lib.bubble->raise();
  e.shown = true;
}

bool BubbleFilter::eventFilter(QObject* object, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (!object->isWidgetType()) break;
      QWidget* window = RegisteredAncestor(static_cast<QWidget*>(object));
      if (window == nullptr) break;
      if (me->button() == Qt::RightButton) {
        const QPoint global = me->globalPosition().toPoint();
        QWidget* under = QApplication::widgetAt(global);
        if (under == nullptr || !(under == window || window->isAncestorOf(under))) {
          under = static_cast<QWidget*>(object);
        }
        return UWndProc(window, WM_BUTTON2DOWN, reinterpret_cast<MPARAM>(under),
                        reinterpret_cast<MPARAM>(&global)) != 0;
      }
      UWndProc(window, WM_COMMAND, 0, 0);
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::RightButton) break;
      // Wherever the release lands, every bubble goes.
      std::vector<QWidget*> shown;
      for (Entry& e : Lib().entries) {
        if (e.shown) shown.push_back(e.window);
      }
      for (QWidget* w : shown) UWndProc(w, WM_BUTTON2UP, 0, 0);
      break;
    }
    case QEvent::KeyPress: {
      if (!object->isWidgetType()) break;
      QWidget* window = RegisteredAncestor(static_cast<QWidget*>(object));
      if (window != nullptr) UWndProc(window, WM_COMMAND, 0, 0);
      break;
    }
    case QEvent::WindowDeactivate:
    case QEvent::WindowActivate:
    case QEvent::Hide: {
      if (!object->isWidgetType()) break;
      auto* w = static_cast<QWidget*>(object);
      if (FindEntry(w) != nullptr) UWndProc(w, WM_ACTIVATE, 0, 0);
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace

MRESULT UWndProc(QWidget* window, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Entry* e = FindEntry(window);
  if (e == nullptr) return 0;
  switch (msg) {
    case WM_BUTTON2DOWN:
      if (!e->shown) UWndProc(window, UM_SHOWBUBBLE, mp1, mp2);
      return 1;
    case WM_BUTTON2UP:
    case WM_COMMAND:
    case WM_ACTIVATE:
      UWndProc(window, UM_HIDEBUBBLE, 0, 0);
      return 0;
    case UM_HIDEBUBBLE:
      HideBubble(*e);
      return 0;
    case UM_SHOWBUBBLE:
      ShowBubble(*e, reinterpret_cast<QWidget*>(mp1), reinterpret_cast<const QPoint*>(mp2));
      return 0;
    default:
      return 0;
  }
}

BOOL URegister(QWidget* window, HMODULE module, ULONG third, ULONG fourth) {
  Library& lib = Lib();
  if (window == nullptr) return 1;
  if (lib.entries.empty()) {
    LoadPictures(lib);
    lib.filter = std::make_unique<BubbleFilter>();
    if (qApp != nullptr) qApp->installEventFilter(lib.filter.get());
  }
  Entry& e = lib.entries.emplace_back();
  e.window = window;
  e.guard = window;
  e.third = third;
  e.fourth = fourth;
  e.module = module;
  e.destroyed = QObject::connect(window, &QObject::destroyed, [window] {
    while (FindEntry(window) != nullptr) UDeregister(window);
  });
  return 1;
}

BOOL UDeregister(QWidget* window) {
  Library& lib = Lib();
  for (auto it = lib.entries.begin(); it != lib.entries.end(); ++it) {
    if (it->window != window) continue;
    HideBubble(*it);
    QObject::disconnect(it->destroyed);
    lib.entries.erase(it);
    if (lib.entries.empty()) {
      if (qApp != nullptr && lib.filter) qApp->removeEventFilter(lib.filter.get());
      lib.filter.reset();
      ReleasePictures(lib);
    }
    return 1;
  }
  return 1;
}

BubbleState QueryBubbleState() {
  Library& lib = Lib();
  BubbleState s;
  s.registrations = static_cast<int>(lib.entries.size());
  s.pictures_loaded = !lib.image.isNull();
  s.picture_loads = lib.loads;
  s.bubble_window = lib.bubble.get();
  for (const Entry& e : lib.entries) s.shown = s.shown || e.shown;
  s.text = lib.text;
  s.lines = lib.lines;
  return s;
}

namespace {
const orthovig::FunctionEntry kFunctions[] = {
    {reinterpret_cast<const void*>(&UDeregister), "UDeregister"},
    {reinterpret_cast<const void*>(&URegister), "URegister"},
    {reinterpret_cast<const void*>(&UWndProc), "UWndProc"},
    {nullptr, nullptr},
};
}  // namespace

const orthovig::ModuleFunctionTable intaddVigbbhlp = {"vigbbhlp", 3, kFunctions, 1};

}  // namespace vigbbhlp
