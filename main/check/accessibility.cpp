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
#include "main/check/dbuslink.h"

namespace orthovig {
namespace {

constexpr int kRetryMs = 30000;          // wait before looking for the bus again
constexpr int kStartBusTimeoutMs = 2000;  // GetAddress may start the bus launcher
constexpr int kCallTimeoutMs = 500;       // any other call on a bus
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";
constexpr const char* kBusName = "org.freedesktop.DBus";

using Error = DBusErrorHolder;

constexpr size_t kRememberedProcesses = 8;

}  // namespace

// What the follower remembers for the replacer: the last focused object of each process.
class FocusMemory {
 public:
  explicit FocusMemory(AccessibilityFocus& f) : f_(f) {}
  void SetBus(const std::string& address) {
    std::lock_guard<std::mutex> lock(f_.memoryMu_);
    f_.busAddress_ = address;
    if (address.empty()) f_.remembered_.clear();
  }
  void Focused(ULONG pid, const std::string& sender, const std::string& path) {
    if (pid == 0 || pid == static_cast<ULONG>(::getpid())) return;
    std::lock_guard<std::mutex> lock(f_.memoryMu_);
    auto& r = f_.remembered_;
    for (auto it = r.begin(); it != r.end(); ++it) {
      if (it->pid == pid) {
        r.erase(it);
        break;
      }
    }
    r.insert(r.begin(), AccessibilityFocus::Remembered{pid, {sender, path}});
    if (r.size() > kRememberedProcesses) r.pop_back();
  }
  void Left(const std::string& sender) {
    std::lock_guard<std::mutex> lock(f_.memoryMu_);
    auto& r = f_.remembered_;
    for (auto it = r.begin(); it != r.end();) {
      it = it->object.sender == sender ? r.erase(it) : it + 1;
    }
  }

 private:
  AccessibilityFocus& f_;
};

namespace {

class Follower {
 public:
  Follower(const DBusLibrary& d, std::atomic<unsigned long long>& focus,
           std::atomic<ULONG>& changes, int stopFd, FocusMemory& memory)
      : d_(d), focus_(focus), changes_(changes), stopFd_(stopFd), memory_(memory) {}

  ConnectionPtr Connect(const std::string& address) const { return DBusConnect(d_, address); }

  // Calls method with an optional string argument; the reply, or null on error or timeout.
  MessagePtr Call(DBusConnection* conn, const char* dest, const char* path, const char* iface,
                  const char* method, const char* arg, int timeoutMs) const {
    if (arg) return DBusCall(d_, conn, dest, path, iface, method, {DBusArg::Str(arg)}, timeoutMs);
    return DBusCall(d_, conn, dest, path, iface, method, {}, timeoutMs);
  }

  bool FirstArg(DBusMessage* reply, int type, void* out) const {
    return DBusFirstArg(d_, reply, type, out);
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
    memory_.SetBus(address);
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
        if (name && *name == ':') memory_.Left(name);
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
    memory_.Focused(pid, sender, path);
  }

  void SetFocus(std::string sender, std::string path, ULONG pid, bool password) {
    sender_ = std::move(sender);
    path_ = std::move(path);
    focus_.store((static_cast<unsigned long long>(pid) << 1) | (password ? 1u : 0u));
    changes_.fetch_add(1);
  }

  bool Forget(bool stopped) {
    memory_.SetBus({});
    focus_.store(0);
    sender_.clear();
    path_.clear();
    return stopped;
  }

  const DBusLibrary& d_;
  std::atomic<unsigned long long>& focus_;
  std::atomic<ULONG>& changes_;
  int stopFd_;
  FocusMemory& memory_;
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

bool AccessibilityFocus::LastFocusOf(ULONG pid, ObjectRef* object,
                                     std::string* busAddress) const {
  std::lock_guard<std::mutex> lock(memoryMu_);
  if (busAddress_.empty()) return false;
  for (const Remembered& r : remembered_) {
    if (r.pid != pid) continue;
    if (object) *object = r.object;
    if (busAddress) *busAddress = busAddress_;
    return true;
  }
  return false;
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
  FocusMemory memory(*this);
  Follower follower(d, focus_, focusChanges_, stopPipe_[0], memory);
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
  return MakeAccessibilityPasswordProbe(std::make_shared<AccessibilityFocus>());
}

std::function<bool(HWND hwnd)> MakeAccessibilityPasswordProbe(
    std::shared_ptr<AccessibilityFocus> focus) {
  return [focus](HWND hwnd) {
    vighook::DesktopWindowInfo info;
    const ULONG pid = vighook::QueryDesktopWindow(hwnd, &info) ? info.pid : 0;
    return focus->IsPasswordFocused(pid);
  };
}

}  // namespace orthovig
