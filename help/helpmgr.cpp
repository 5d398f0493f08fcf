// SPDX-License-Identifier: GPL-3.0-or-later
// The help manager (helpmgr.h): the panel index of each help library, help instances and
// their associations, the F1 filter, and the help window (helpwindow.h).
#include "help/helpmgr.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "help/controlid.h"
#include "help/helpwindow.h"
#include "help/vighelp.h"
#include "platform/instance.h"

// Help instances that show HTML panels compiled in as Qt resources. FindLibrary scans a library's
// resource folder once, indexing panel anchors and the communication-object meta tag, and caches
// the result under a lock. Instances live in a process-wide registry; while any instance has an
// associated window, one application event filter turns an unmodified F1 into a WM_HELP
// notification and a help-table lookup through DisplayHelpFor. Display creates the HelpWindow on
// first use; it shows the panel in a text browser, opens a viewport object window and, when the
// library names the vighelp object, loads that library once and calls it with the viewport.
static void InitHelpPanels() { Q_INIT_RESOURCE(helppanels); }

namespace helpmgr {

namespace {

// ---------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------

struct PanelPlace {
  // Starts with ":/help/<key>/", as QDirIterator returns it; ShowPanel prefixes "qrc" to make a
  // URL.
  QString file;    // resource path of the HTML file
  QString anchor;  // "panel-NNN"
};

// One library's index, filled once by FindLibrary and never changed or erased afterwards, so
// references into it stay valid.
struct Library {
  std::map<USHORT, PanelPlace> panels;
  std::vector<USHORT> ids;  // sorted
  std::string communication_object;
};

// Lowercases ASCII letters and drops a trailing ".hlp": "ORTHOVIG.HLP" gives "orthovig", the
// resource folder name. A bare ".hlp" is kept, since the name must be longer than four characters.
std::string LibraryKey(const std::string& name) {
  std::string key;
  for (char c : name) key += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".hlp") == 0) key.resize(key.size() - 4);
  return key;
}

// The static mutex serializes lookups and the first scan of each library, which lets PanelIds and
// PanelExists be called from any thread.
const Library& FindLibrary(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, Library> libraries;
  std::lock_guard lock(mutex);
  const std::string key = LibraryKey(name);
  auto it = libraries.find(key);
  if (it != libraries.end()) return it->second;
  // Registers the helppanels resource so the :/help folders exist for QDirIterator.
  InitHelpPanels();
  Library lib;
  static const QRegularExpression anchor(QStringLiteral("(?:name|id)=\"panel-(\\d+)\""));
  static const QRegularExpression object(
      QStringLiteral("<meta name=\"communication-object\" content=\"([a-z0-9_]+)\""));
  const QString dir = QStringLiteral(":/help/%1").arg(QString::fromStdString(key));
  // No subdirectory flag, so only HTML files directly in the library folder are scanned.
  QDirIterator files(dir, {QStringLiteral("*.html")}, QDir::Files);
  while (files.hasNext()) {
    const QString path = files.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString html = QString::fromUtf8(f.readAll());
    for (auto m = anchor.globalMatch(html); m.hasNext();) {
      const auto match = m.next();
      // emplace keeps the first file found for an id; a later duplicate anchor is ignored, and
      // which file is first depends on the iterator's order.
      const USHORT id = static_cast<USHORT>(match.captured(1).toUInt());
      lib.panels.emplace(id, PanelPlace{path, QStringLiteral("panel-%1").arg(id)});
    }
    const auto o = object.match(html);
    // When several files carry the meta tag, the last one scanned wins.
    if (o.hasMatch()) lib.communication_object = o.captured(1).toStdString();
  }
  // Map iteration is in key order, so ids comes out sorted and without duplicates.
  for (const auto& [id, place] : lib.panels) lib.ids.push_back(id);
  return libraries.emplace(key, std::move(lib)).first->second;
}

// ---------------------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------------------

struct Association {
  // Turns null when the widget is destroyed; WinAssociateHelpInstance drops such entries.
  QPointer<QWidget> window;
  // 0 means this association gets no WM_HELP or HM_NOTIFY.
  HWND notify = 0;
};

class F1Filter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override;
};

// Live instances, also used to check that a handle is still valid, plus the single F1 filter
// present while any instance has an association.
struct Registry {
  std::vector<HelpInstance*> instances;
  std::unique_ptr<F1Filter> filter;
};

Registry& Reg() {
  static Registry registry;
  return registry;
}

}  // namespace

class HelpInstance {
 public:
  HAB hab = 0;
  HELPINIT init;
  std::vector<Association> associations;
  std::unique_ptr<HelpWindow> window;

  // Linear search through the table; the first entry with this window id wins, and null is
  // returned when there is no table.
  const HelpTableEntry* Entry(USHORT id) const {
    if (init.table == nullptr) return nullptr;
    for (const HelpTableEntry& e : init.table->entries) {
      if (e.window == id) return &e;
    }
    return nullptr;
  }

  // Returns 1 without creating a window when the library lacks the panel. Otherwise it shows the
  // panel and sends HM_NOTIFY synchronously to each association with a notify window, so notify
  // handlers run before Display returns.
  MRESULT Display(USHORT panel) {
    if (!PanelExists(init.library, panel)) return 1;
    if (!window) {
      window = std::make_unique<HelpWindow>(hab, init.library,
                                            QString::fromStdString(init.window_title));
    }
    window->ShowPanel(panel);
    for (const Association& a : associations) {
      if (a.notify != 0) platform::WinSendMsg(a.notify, HM_NOTIFY, panel, 0);
    }
    return 0;
  }

  // The associated window that w belongs to (itself or an ancestor); null when none.
  const Association* AssociationOf(const QWidget* w) const {
    // Walks up the parent chain so a dialog whose parents lead to an associated window matches;
    // the nearest matching ancestor wins.
    for (const QWidget* x = w; x != nullptr; x = x->parentWidget()) {
      for (const Association& a : associations) {
        if (a.window == x) return &a;
      }
    }
    return nullptr;
  }
};

namespace {

// Called after every change to instances or associations. It installs the filter when the first
// association appears and removes it when none remain; nothing is installed while qApp is null.
void UpdateFilter() {
  Registry& reg = Reg();
  bool any = false;
  for (HelpInstance* i : reg.instances) any = any || !i->associations.empty();
  if (any && !reg.filter && qApp != nullptr) {
    reg.filter = std::make_unique<F1Filter>();
    qApp->installEventFilter(reg.filter.get());
  } else if (!any && reg.filter) {
    if (qApp != nullptr) qApp->removeEventFilter(reg.filter.get());
    reg.filter.reset();
  }
}

bool F1Filter::eventFilter(QObject* object, QEvent* event) {
  // Returning false lets the event go on; only a plain F1 press on a widget is handled, and
  // Shift+F1 or Ctrl+F1 pass through.
  if (event->type() != QEvent::KeyPress || !object->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  auto* widget = static_cast<QWidget*>(object);
  QWidget* top = widget->window();
  for (HelpInstance* instance : Reg().instances) {
    const Association* a = instance->AssociationOf(top);
    if (a == nullptr) continue;
    // The top window's focus widget is preferred to the widget that got the key. A negative
    // control id, meaning none was found, is sent and looked up as 0.
    QWidget* focus = top->focusWidget() != nullptr ? top->focusWidget() : widget;
    const int control = vighelpids::NearestControlId(focus, top);
    if (a->notify != 0) {
      platform::WinSendMsg(a->notify, WM_HELP, static_cast<MPARAM>(control < 0 ? 0 : control), 0);
    }
    int window_id = vighelpids::ControlId(top);
    // A dialog without its own table entry falls back to the associated window's id: F1 in an
    // unlisted dialog above window 256 looks up entry 256 with the dialog's control id.
    if (window_id < 0 || instance->Entry(static_cast<USHORT>(window_id)) == nullptr) {
      window_id = a->window ? vighelpids::ControlId(a->window) : -1;
    }
    if (window_id >= 0) {
      DisplayHelpFor(instance, static_cast<USHORT>(window_id),
                     static_cast<USHORT>(control < 0 ? 0 : control));
    }
    // The first instance whose association covers the window consumes the key, even when no window
    // id was found.
    return true;
  }
  return false;
}

}  // namespace

HWNDHELP WinCreateHelpInstance(HAB hab, const HELPINIT& init, ULONG* error) {
  // The instance is registered even when code is nonzero; the caller must still pass it to
  // WinDestroyHelpInstance, which holds the matching delete.
  auto* instance = new HelpInstance;
  instance->hab = hab;
  instance->init = init;
  ULONG code = 0;
  if (init.table == nullptr) {
    code = 2;
  } else if (PanelIds(init.library).empty()) {
    code = 1;
  }
  if (error != nullptr) *error = code;
  Reg().instances.push_back(instance);
  return instance;
}

BOOL WinDestroyHelpInstance(HWNDHELP instance) {
  if (instance == nullptr) return 0;
  Registry& reg = Reg();
  const auto it = std::find(reg.instances.begin(), reg.instances.end(), instance);
  if (it == reg.instances.end()) return 0;
  // Erasing first means the F1 filter can no longer reach this instance while its window is torn
  // down.
  reg.instances.erase(it);
  if (instance->window) instance->window->Dismiss();
  instance->window.reset();
  delete instance;
  // The deleted instance's associations are gone, so the filter may no longer be needed.
  UpdateFilter();
  return 1;
}

BOOL WinAssociateHelpInstance(HWNDHELP instance, QWidget* window, HWND notify) {
  if (window == nullptr) return 0;
  for (HelpInstance* i : Reg().instances) {
    // A window belongs to at most one instance: its existing association is removed from every
    // instance first, along with entries whose widget has been destroyed. A null instance stops
    // after this, which ends the association.
    std::erase_if(i->associations, [window](const Association& a) {
      return a.window == window || a.window.isNull();
    });
  }
  if (instance != nullptr) {
    // An unknown handle returns 0, but the window's old association has already been removed.
    if (std::find(Reg().instances.begin(), Reg().instances.end(), instance) ==
        Reg().instances.end()) {
      return 0;
    }
    instance->associations.push_back(Association{window, notify});
  }
  UpdateFilter();
  return 1;
}

HWNDHELP WinQueryHelpInstance(const QWidget* window) {
  for (const QWidget* x = window; x != nullptr; x = x->parentWidget()) {
    for (HelpInstance* i : Reg().instances) {
      for (const Association& a : i->associations) {
        if (a.window == x) return i;
      }
    }
  }
  // Fallback for unassociated windows: exactly one instance with associations is returned; with
  // none or with two or more, the result is null.
  HelpInstance* only = nullptr;
  int count = 0;
  for (HelpInstance* i : Reg().instances) {
    if (!i->associations.empty()) {
      only = i;
      ++count;
    }
  }
  return count == 1 ? only : nullptr;
}

MRESULT DisplayHelpFor(HWNDHELP instance, USHORT window, USHORT control) {
  if (instance == nullptr) return 1;
  const HelpTableEntry* entry = instance->Entry(window);
  if (entry == nullptr) return 1;
  // The first subtable row for the control wins; a control without a row gets the window's
  // extended panel.
  for (const HelpSubtableEntry& s : entry->subtable) {
    if (s.control == control) return instance->Display(s.panel);
  }
  return instance->Display(entry->extended_panel);
}

MRESULT HelpSendMsg(HWNDHELP instance, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (instance == nullptr) return 1;
  switch (msg) {
    case HM_DISPLAY_HELP:
      // Only resource ids are supported; mp1 is masked to its low 16 bits before the panel lookup.
      if (mp2 != HM_RESOURCEID) return 1;
      return instance->Display(static_cast<USHORT>(mp1 & 0xFFFF));
    case HM_EXT_HELP: {
      const QWidget* active = QApplication::activeWindow();
      const int id = vighelpids::ControlId(active);
      // Tried in order: the active window's entry when that window belongs to this instance, then
      // each associated window, then the table's first entry.
      if (id >= 0 && instance->AssociationOf(active) != nullptr) {
        if (const HelpTableEntry* e = instance->Entry(static_cast<USHORT>(id))) {
          return instance->Display(e->extended_panel);
        }
      }
      for (const Association& a : instance->associations) {
        const int wid = vighelpids::ControlId(a.window);
        if (wid < 0) continue;
        if (const HelpTableEntry* e = instance->Entry(static_cast<USHORT>(wid))) {
          return instance->Display(e->extended_panel);
        }
      }
      if (instance->init.table != nullptr && !instance->init.table->entries.empty()) {
        return instance->Display(instance->init.table->entries.front().extended_panel);
      }
      return 1;
    }
    case HM_DISMISS_WINDOW:
      if (instance->window) instance->window->Dismiss();
      return 0;
    default:
      return 1;
  }
}

QWidget* QueryHelpWindow(HWNDHELP instance) {
  return instance != nullptr ? instance->window.get() : nullptr;
}

USHORT CurrentPanel(HWNDHELP instance) {
  return (instance != nullptr && instance->window) ? instance->window->Panel() : 0;
}

bool HelpWindowVisible(HWNDHELP instance) {
  return instance != nullptr && instance->window && instance->window->isVisible();
}

// Goes through FindLibrary and its lock; the span points into the cached Library and stays valid
// for the rest of the run.
std::span<const USHORT> PanelIds(const std::string& library) {
  return FindLibrary(library).ids;
}

bool PanelExists(const std::string& library, USHORT panel) {
  return FindLibrary(library).panels.count(panel) != 0;
}

std::string CommunicationObject(const std::string& library) {
  return FindLibrary(library).communication_object;
}

// ---------------------------------------------------------------------------------------
// The help window
// ---------------------------------------------------------------------------------------

namespace {

constexpr const char* kViewportClass = "VigHelpViewport";

platform::MRESULT ViewportWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return platform::WinDefWindowProc(hwnd, msg, mp1, mp2);
}

using IPFMainFn = ULONG (*)(const vighelp::ACVP*);
using SetPlatformFn = void (*)(const vighelp::IPFPlatform*);

std::string ExecutableFolder() {
  char path[4096];
  // readlink does not add a terminator, so one byte is kept for it; an empty result means the
  // folder is unknown and that candidate is skipped.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  std::string s(path);
  const auto slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

IPFMainFn LoadCommunicationObject() {
  static IPFMainFn ipf_main = nullptr;
  static bool tried = false;
  // tried makes the first search final: after a failure, later calls return null without trying
  // again.
  if (tried) return ipf_main;
  tried = true;
  std::vector<std::string> candidates;
  const std::string exe = ExecutableFolder();
  // Search order: beside the executable, then the build path when one is defined, then the bare
  // name, which dlopen looks up on the library search path.
  if (!exe.empty()) candidates.push_back(exe + "/" + vighelp::kLibraryName);
#ifdef VIGHELP_BUILD_PATH
  candidates.push_back(VIGHELP_BUILD_PATH);
#endif
  candidates.push_back(vighelp::kLibraryName);
  for (const std::string& c : candidates) {
    void* handle = ::dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) continue;
    auto set = reinterpret_cast<SetPlatformFn>(::dlsym(handle, vighelp::kSetPlatformSymbol));
    auto main = reinterpret_cast<IPFMainFn>(::dlsym(handle, vighelp::kIPFMainSymbol));
    // A library lacking either symbol is closed and the next candidate is tried.
    if (set == nullptr || main == nullptr) {
      ::dlclose(handle);
      continue;
    }
    // Static, so the pointer handed to set stays valid after this function returns.
    static const vighelp::IPFPlatform functions = {
        &platform::DosGetNamedSharedMem, &platform::DosFreeMem, &platform::WinSubclassWindow,
        &platform::WinPostMsg};
    set(&functions);
    ipf_main = main;  // the library stays loaded for the rest of the run
    break;
  }
  return ipf_main;
}

}  // namespace

bool CallCommunicationObject(const std::string& object, HAB hab, HWND viewport) {
  // Only the object named "vighelp" is known; any other name returns false without loading
  // anything.
  if (object != "vighelp") return false;
  const IPFMainFn ipf_main = LoadCommunicationObject();
  if (ipf_main == nullptr) return false;
  vighelp::ACVP record{};
  record.cb = sizeof record;
  record.hAB = hab;
  record.hWndParent = viewport;
  // The record is zero-initialized before cb, hAB and hWndParent are set; the return value of
  // ipf_main is ignored.
  ipf_main(&record);
  return true;
}

HelpWindow::HelpWindow(HAB hab, std::string library, const QString& title)
    : QWidget(nullptr, Qt::Window), hab_(hab), library_(LibraryKey(library)) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("helpWindow"));
  resize(640, 520);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
  auto* close = new QPushButton(QStringLiteral("C&lose"), this);
  for (QPushButton* b : {contents, back, forward}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(close);
  layout->addLayout(bar);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);
  // Relative links inside a panel resolve against the library's resource folder.
  browser_->setSearchPaths({QStringLiteral(":/help/%1").arg(QString::fromStdString(library_))});
  layout->addWidget(browser_, 1);
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(contents, &QPushButton::clicked, this, [this] {
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/%1/index.html")
                                 .arg(QString::fromStdString(library_))));
  });
  connect(close, &QPushButton::clicked, this, &HelpWindow::Dismiss);
  // Links out of the help (web addresses) are not followed inside the help window.
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() != QLatin1String("qrc") && !url.isRelative()) {
      browser_->setSource(browser_->source());
    }
  });
}

HelpWindow::~HelpWindow() { CloseViewport(); }

void HelpWindow::ShowPanel(USHORT panel) {
  const Library& lib = FindLibrary(library_);
  const auto it = lib.panels.find(panel);
  // An unknown panel leaves the window, its page and panel_ unchanged.
  if (it == lib.panels.end()) return;
  panel_ = panel;
  QUrl url(QStringLiteral("qrc") + it->second.file);
  url.setFragment(it->second.anchor);
  browser_->setSource(url);
  browser_->scrollToAnchor(it->second.anchor);
  if (!isVisible()) show();
  raise();
  activateWindow();
  // Called on every panel shown; it does nothing when a viewport is already open.
  OpenViewport();
}

void HelpWindow::Dismiss() {
  hide();
  CloseViewport();
}

void HelpWindow::closeEvent(QCloseEvent* event) {
  CloseViewport();
  QWidget::closeEvent(event);
}

void HelpWindow::hideEvent(QHideEvent* event) {
  // Minimizing hides the window spontaneously; the help is still open then.
  if (!event->spontaneous()) CloseViewport();
  QWidget::hideEvent(event);
}

void HelpWindow::OpenViewport() {
  // At most one viewport at a time; a zero hab_ means no viewport is made at all.
  if (viewport_ != 0 || hab_ == 0) return;
  // The class is registered on each open; the viewport is an object window with no size, parent or
  // owner.
  platform::WinRegisterClass(hab_, kViewportClass, &ViewportWndProc, 0, 0);
  viewport_ = platform::WinCreateWindow(platform::HWND_OBJECT, kViewportClass, nullptr, 0, 0,
                                        0, 0, 0, 0, platform::HWND_TOP, 0, nullptr, nullptr);
  if (viewport_ == 0) return;
  const std::string object = FindLibrary(library_).communication_object;
  if (!object.empty()) CallCommunicationObject(object, hab_, viewport_);
}

void HelpWindow::CloseViewport() {
  if (viewport_ == 0) return;
  const HWND viewport = viewport_;
  // viewport_ is cleared before the destroy, so a call that reaches CloseViewport again during
  // destruction returns at once.
  viewport_ = 0;
  platform::WinDestroyWindow(viewport);
}

}  // namespace helpmgr
