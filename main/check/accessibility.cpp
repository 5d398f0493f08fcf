// SPDX-License-Identifier: GPL-3.0-or-later
// AccessibilityFocus: follows the focus events of the accessibility bus on a thread of its
// own, with libdbus-1 loaded at run time (design and states in accessibility.h).
//
// How the bus is reached: the session bus (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) names the accessibility bus (org.a11y.Bus.GetAddress, which starts
// the bus launcher when it is installed); AT_SPI_BUS_ADDRESS names it directly. On that bus
// the follower registers for the focus events with the registry (toolkits send only the
// events someone registered for), listens to them, and asks the newly focused object for its
// role and the bus for the process behind it. Only the follower thread touches libdbus.
#include "main/check/accessibility.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hook/hook.h"
#include "main/sound/sharedlibrary.h"

namespace orthovig {
namespace {

constexpr int kRetryMs = 30000;          // wait before looking for the bus again
constexpr int kStartBusTimeoutMs = 2000;  // GetAddress may start the bus launcher
constexpr int kCallTimeoutMs = 500;       // any other call on a bus
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";
constexpr const char* kBusName = "org.freedesktop.DBus";

// The functions of libdbus-1 the follower uses, typed from the library's own header.
#define VIG_DBUS_FUNCTIONS(X)                                                              \
  X(dbus_threads_init_default) X(dbus_error_init) X(dbus_error_free)                       \
  X(dbus_connection_open_private) X(dbus_connection_close) X(dbus_connection_unref)         \
  X(dbus_bus_register) X(dbus_bus_add_match) X(dbus_connection_send_with_reply_and_block)  \
  X(dbus_connection_read_write) X(dbus_connection_pop_message)                              \
  X(dbus_connection_get_is_connected) X(dbus_connection_get_unix_fd)                        \
  X(dbus_message_new_method_call) X(dbus_message_append_args) X(dbus_message_unref)         \
  X(dbus_message_is_signal) X(dbus_message_get_sender) X(dbus_message_get_path)             \
  X(dbus_message_iter_init) X(dbus_message_iter_get_arg_type) X(dbus_message_iter_get_basic) \
  X(dbus_message_iter_next) X(dbus_error_is_set)

struct DBusLibrary {
  SharedLibrary library;
#define VIG_DBUS_MEMBER(name) decltype(&::name) name = nullptr;
  VIG_DBUS_FUNCTIONS(VIG_DBUS_MEMBER)
#undef VIG_DBUS_MEMBER

  // False when libdbus-1 is missing or lacks a function.
  bool Load() {
    if (!library.Open("libdbus-1.so.3")) return false;
    bool ok = true;
#define VIG_DBUS_GET(name) ok = library.Get(#name, &name) && ok;
    VIG_DBUS_FUNCTIONS(VIG_DBUS_GET)
#undef VIG_DBUS_GET
    return ok && dbus_threads_init_default();
  }
};

// Owners of libdbus objects (the library outlives them all).
struct MessageUnref {
  const DBusLibrary* d;
  void operator()(DBusMessage* m) const { d->dbus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

struct ConnectionClose {
  const DBusLibrary* d;
  void operator()(DBusConnection* c) const {
    d->dbus_connection_close(c);
    d->dbus_connection_unref(c);
  }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionClose>;

// A DBusError freed with the object.
struct Error {
  explicit Error(const DBusLibrary& d) : d_(d) { d_.dbus_error_init(&e); }
  ~Error() { d_.dbus_error_free(&e); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  DBusError e;

 private:
  const DBusLibrary& d_;
};

// value escaped for a D-Bus address: bytes other than [-0-9A-Za-z_/.\\*] as %XX.
std::string EscapeAddressValue(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : value) {
    if (std::isalnum(ch) || std::strchr("-_/.\\*", ch)) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// The session bus's address, or "" when this session has none.
std::string SessionBusAddress() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + EscapeAddressValue(path);
}

class Follower {
 public:
  Follower(const DBusLibrary& d, std::atomic<unsigned long long>& focus,
           std::atomic<ULONG>& changes, int stopFd)
      : d_(d), focus_(focus), changes_(changes), stopFd_(stopFd) {}

  // A private connection to the bus at address, registered on it; null when that fails.
  ConnectionPtr Connect(const std::string& address) const {
    Error err(d_);
    ConnectionPtr conn(d_.dbus_connection_open_private(address.c_str(), &err.e),
                       ConnectionClose{&d_});
    if (!conn || !d_.dbus_bus_register(conn.get(), &err.e)) return ConnectionPtr(nullptr, {&d_});
    return conn;
  }

  // Calls method with an optional string argument; the reply, or null on error or timeout.
  MessagePtr Call(DBusConnection* conn, const char* dest, const char* path, const char* iface,
                  const char* method, const char* arg, int timeoutMs) const {
    MessagePtr call(d_.dbus_message_new_method_call(dest, path, iface, method),
                    MessageUnref{&d_});
    if (!call) return MessagePtr(nullptr, {&d_});
    if (arg && !d_.dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &arg,
                                            DBUS_TYPE_INVALID))
      return MessagePtr(nullptr, {&d_});
    Error err(d_);
    return MessagePtr(
        d_.dbus_connection_send_with_reply_and_block(conn, call.get(), timeoutMs, &err.e),
        MessageUnref{&d_});
  }

  // The first argument of reply when it has type `type` (a basic type), into *out.
  bool FirstArg(DBusMessage* reply, int type, void* out) const {
    DBusMessageIter it;
    if (!reply || !d_.dbus_message_iter_init(reply, &it)) return false;
    if (d_.dbus_message_iter_get_arg_type(&it) != type) return false;
    d_.dbus_message_iter_get_basic(&it, out);
    return true;
  }

  // The accessibility bus's address, or "" when this session has none running or startable.
  std::string AccessibilityBusAddress(const std::string& sessionAddress) const {
    ConnectionPtr session = Connect(sessionAddress);
    if (!session) return {};
    MessagePtr reply = Call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                            "GetAddress", nullptr, kStartBusTimeoutMs);
    const char* address = nullptr;
    if (!FirstArg(reply.get(), DBUS_TYPE_STRING, &address) || !address) return {};
    return address;
  }

  // Follows the focus on the accessibility bus until the connection is lost (false) or the
  // stop pipe is written (true). state becomes kFollowing once the events are registered.
  bool Follow(const std::string& address, std::atomic<AccessibilityFocus::State>& state) {
    ConnectionPtr conn = Connect(address);
    if (!conn) return false;
    DBusConnection* c = conn.get();
    const char* rules[] = {
        "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',"
        "arg0='focused'",
        "type='signal',interface='org.a11y.atspi.Event.Focus'",
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged'",
    };
    for (const char* rule : rules) {
      Error err(d_);
      d_.dbus_bus_add_match(c, rule, &err.e);
      if (d_.dbus_error_is_set(&err.e)) return false;
    }
    // Toolkits send the events that a listener registered with the registry. A registry
    // that does not answer leaves only the toolkits that send every event.
    for (const char* event : {"object:state-changed:focused", "focus:"})
      (void)Call(c, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                 "org.a11y.atspi.Registry", "RegisterEvent", event, kCallTimeoutMs);
    int fd = -1;
    if (!d_.dbus_connection_get_unix_fd(c, &fd)) return false;
    state.store(AccessibilityFocus::State::kFollowing);
    for (;;) {
      while (DBusMessage* raw = d_.dbus_connection_pop_message(c)) {
        MessagePtr message(raw, MessageUnref{&d_});
        if (!Handle(c, message.get())) return Forget(false);
      }
      if (!d_.dbus_connection_get_is_connected(c)) return Forget(false);
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return Forget(false);
      }
      if (fds[1].revents) return Forget(true);
      if (!d_.dbus_connection_read_write(c, 0)) return Forget(false);
    }
  }

 private:
  // One message from the bus; false when it says the connection is gone.
  bool Handle(DBusConnection* c, DBusMessage* m) {
    if (d_.dbus_message_is_signal(m, "org.freedesktop.DBus.Local", "Disconnected")) return false;
    const char* sender = d_.dbus_message_get_sender(m);
    const char* path = d_.dbus_message_get_path(m);
    if (d_.dbus_message_is_signal(m, kBusName, "NameOwnerChanged")) {
      // The process of the focused object left the bus: its focus is gone with it.
      DBusMessageIter it;
      const char* name = nullptr;
      if (d_.dbus_message_iter_init(m, &it) &&
          d_.dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        d_.dbus_message_iter_get_basic(&it, &name);
        if (name && name == sender_) SetFocus({}, {}, 0, false);
      }
      return true;
    }
    if (!sender || !path) return true;
    if (d_.dbus_message_is_signal(m, kEventFocus, "Focus")) {
      Focused(c, sender, path);
    } else if (d_.dbus_message_is_signal(m, kEventObject, "StateChanged")) {
      DBusMessageIter it;
      const char* kind = nullptr;
      dbus_int32_t gained = 0;
      if (!d_.dbus_message_iter_init(m, &it) ||
          d_.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
        return true;
      d_.dbus_message_iter_get_basic(&it, &kind);
      if (!kind || std::strcmp(kind, "focused") != 0 || !d_.dbus_message_iter_next(&it) ||
          d_.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32)
        return true;
      d_.dbus_message_iter_get_basic(&it, &gained);
      if (gained) {
        Focused(c, sender, path);
      } else if (sender == sender_ && path == path_) {
        SetFocus({}, {}, 0, false);
      }
    }
    return true;
  }

  // The object path of the connection sender got the focus: asks its role and process.
  void Focused(DBusConnection* c, const char* sender, const char* path) {
    dbus_uint32_t role = 0;
    dbus_uint32_t pid = 0;
    MessagePtr reply =
        Call(c, sender, path, "org.a11y.atspi.Accessible", "GetRole", nullptr, kCallTimeoutMs);
    if (!FirstArg(reply.get(), DBUS_TYPE_UINT32, &role)) role = 0;
    reply = Call(c, kBusName, "/org/freedesktop/DBus", kBusName, "GetConnectionUnixProcessID",
                 sender, kCallTimeoutMs);
    if (!FirstArg(reply.get(), DBUS_TYPE_UINT32, &pid)) pid = 0;
    SetFocus(sender, path, pid, role == kAtspiRolePasswordText);
  }

  void SetFocus(std::string sender, std::string path, ULONG pid, bool password) {
    sender_ = std::move(sender);
    path_ = std::move(path);
    focus_.store((static_cast<unsigned long long>(pid) << 1) | (password ? 1u : 0u));
    changes_.fetch_add(1);
  }

  bool Forget(bool stopped) {
    focus_.store(0);
    sender_.clear();
    path_.clear();
    return stopped;
  }

  const DBusLibrary& d_;
  std::atomic<unsigned long long>& focus_;
  std::atomic<ULONG>& changes_;
  int stopFd_;
  std::string sender_;  // bus name of the focused object's connection; "" none known
  std::string path_;    // its object path
};

// Waits ms milliseconds; true when the stop pipe was written meanwhile.
bool WaitForStop(int stopFd, int ms) {
  pollfd fd = {stopFd, POLLIN, 0};
  int r;
  do r = ::poll(&fd, 1, ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

AccessibilityFocus::AccessibilityFocus() {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    stopPipe_[0] = stopPipe_[1] = -1;
    state_.store(State::kUnavailable);
    return;
  }
  // The environment is read here, on the caller's thread, never while others may change it.
  std::string session = SessionBusAddress();
  const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
  std::string directAddress = direct ? direct : "";
  if (session.empty() && directAddress.empty()) {
    state_.store(State::kUnavailable);
    return;
  }
  try {
    thread_ = std::thread(
        [this, session, directAddress] { Run(session, directAddress); });
  } catch (...) {
    state_.store(State::kUnavailable);
  }
}

AccessibilityFocus::~AccessibilityFocus() {
  if (thread_.joinable()) {
    const char byte = 1;
    while (::write(stopPipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

bool AccessibilityFocus::IsPasswordFocused(ULONG pid) const {
  const unsigned long long focus = focus_.load();
  if (!(focus & 1u)) return false;
  const ULONG owner = static_cast<ULONG>(focus >> 1);
  return pid == 0 || owner == 0 || pid == owner;
}

ULONG AccessibilityFocus::FocusedProcess() const {
  return static_cast<ULONG>(focus_.load() >> 1);
}

void AccessibilityFocus::Run(const std::string& session, const std::string& directAddress) {
  DBusLibrary d;
  if (!d.Load()) {
    state_.store(State::kUnavailable);
    return;
  }
  Follower follower(d, focus_, focusChanges_, stopPipe_[0]);
  for (;;) {
    state_.store(State::kConnecting);
    const std::string address =
        !directAddress.empty() ? directAddress : follower.AccessibilityBusAddress(session);
    if (!address.empty() && follower.Follow(address, state_)) return;
    state_.store(State::kConnecting);
    if (WaitForStop(stopPipe_[0], kRetryMs)) return;
  }
}

std::function<bool(HWND hwnd)> MakeAccessibilityPasswordProbe() {
  auto focus = std::make_shared<AccessibilityFocus>();
  return [focus](HWND hwnd) {
    vighook::DesktopWindowInfo info;
    const ULONG pid = vighook::QueryDesktopWindow(hwnd, &info) ? info.pid : 0;
    return focus->IsPasswordFocused(pid);
  };
}

}  // namespace orthovig
