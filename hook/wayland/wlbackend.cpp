// SPDX-License-Identifier: GPL-3.0-or-later
// The wayland backend (design, states and threads in wlbackend.h).
#include "hook/wayland/wlbackend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wayland-client.h>

#include "hook/chordthread.h"
#include "hook/playkeys.h"
#include "hook/registry.h"
#include "hook/wayland/wlkeyboard.h"
#include "platform/codepage.h"
#include "platform/unixfd.h"
#include "input-method-unstable-v2-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace vighook {
namespace wayland {
namespace {

using platform::DesktopKey;

constexpr ULONG kKeysUpWaitMs = 1000;  // longest wait for the user's keys to go up before a
                                       // playback (else nothing is typed)
// A text field's state is trusted once it has not changed for this long (GTK may report
// the state of a key's event before the key's text).
constexpr std::int32_t kFieldQuietMs = 250;
constexpr uint32_t kKeyPressed = 1;    // wl_keyboard key states
constexpr uint32_t kKeyReleased = 0;

// One window of the compositor's window list.
struct Toplevel {
  class WaylandBackend* backend = nullptr;
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  HWND hwnd = 0;               // registry handle
  std::string title, appId;    // as last reported (UTF-8)
  bool activated = false;      // state of the last done
  bool pendingActivated = false;
};

// The executable name that the exclusion lists match for an app id: the last part of a
// reverse-domain id ("org.xfce.mousepad" -> "mousepad"), the id itself otherwise.
std::string ExeNameOfAppId(const std::string& appId) {
  const std::size_t dot = appId.rfind('.');
  if (dot == std::string::npos || dot + 1 >= appId.size()) return appId;
  return appId.substr(dot + 1);
}

class WaylandBackend final : public Backend {
 public:
  ~WaylandBackend() override { Stop(); }

  HookError Start(HookSink* sink) override;
  void Stop() override;
  HookError SetObserving(bool on) override {
    if (!running_.load()) return HookError::kNotRunning;
    observing_.store(on);
    return HookError::kNone;
  }
  HookError SetChords(bool on, const std::vector<HotKeyChord>& chords, ULONG* refused) override {
    if (refused) *refused = 0;  // the grab sees every key the compositor does not bind itself
    if (!running_.load()) return HookError::kNotRunning;
    std::lock_guard lock(chordsMu_);
    chords_ = on ? chords : std::vector<HotKeyChord>{};
    return HookError::kNone;
  }
  HookError SetLockWatch(bool /*on*/) override {
    return running_.load() ? HookError::kNone : HookError::kNotRunning;
  }
  bool Locked() override { return locked_.load(); }
  HWND Focus() override { return focus_.load(); }
  bool KeyChar(UCHAR scanCode, int shiftLevel, char32_t* character) override {
    if (!running_.load()) return false;
    *character = keyboard_.KeyChar(scanCode, shiftLevel);
    return true;
  }
  HookError StartPlayback(HWND target) override;
  bool CanType(char32_t character) override {
    bool can = false;
    const HookError e = RunOnThread([this, character, &can] {
      uint32_t keycode = 0, mods = 0;
      const uint32_t keysym = xkb_utf32_to_keysym(character);
      can = keysym != 0 && keyboard_.KeyForKeysym(keysym, &keycode, &mods);
      return HookError::kNone;
    });
    return e == HookError::kNone && can;
  }
  ULONG KeymapSerial() override { return keymapSerial_.load(); }
  HookError SetFocus(HWND hwnd) override;

  // Listener entry points (Wayland thread, or Start's thread before the thread runs).
  void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  void OnCapabilities(uint32_t caps);
  void OnActivate() { pendingActive_ = true; pendingSurrounding_ = false; }
  void OnDeactivate() { pendingActive_ = false; pendingSurrounding_ = false; }
  void OnSurrounding(const char* text, uint32_t cursor, uint32_t anchor) {
    pendingSurrounding_ = true;
    pendingText_ = text ? text : "";
    pendingCursor_ = cursor;
    pendingAnchor_ = anchor;
  }
  void OnDone() {
    ++doneCount_;
    keysSinceDone_ = 0;
    lastFieldChange_ = MonotonicMs();
    imActive_ = pendingActive_;
    haveSurrounding_ = pendingActive_ && pendingSurrounding_;
    surrounding_ = pendingText_;
    cursor_ = pendingCursor_;
    anchor_ = pendingAnchor_;
  }
  void OnUnavailable() { unavailable_ = true; }
  void OnKeymap(uint32_t format, int fd, uint32_t size);
  void OnKey(uint32_t time, uint32_t key, uint32_t state);
  void OnModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
  void OnRepeatInfo(int32_t rate, int32_t delay) {
    repeatRate_ = rate;
    repeatDelay_ = delay;
  }
  void OnToplevel(zwlr_foreign_toplevel_handle_v1* handle);
  void OnToplevelDone(Toplevel* t);
  void OnToplevelClosed(Toplevel* t);

 private:
  enum class Phase { kIdle, kWaiting };

  HookError RunOnThread(std::function<HookError()> fn);
  void ThreadMain();
  void RunTasks();
  int PollTimeoutMs();
  void Timers();
  bool MakeForwardingKeyboard();
  void Grab();
  void ReleaseGrab();
  bool IsChord(uint32_t keycode, const DesktopKey& key);
  void Observe(const DesktopKey& key, uint32_t time);
  void Play();
  void EndPlayback(const std::vector<QMSG>* fetched);
  bool PlayThroughInputMethod(const std::vector<PlayKey>& keys);
  bool PlayThroughKeyboard(const std::vector<PlayKey>& keys, std::string* why);
  bool OwnWindow(HWND hwnd);

  HookSink* sink_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<bool> observing_{false};
  std::atomic<bool> locked_{false};
  std::atomic<HWND> focus_{0};
  std::atomic<bool> threadDone_{false};  // the Wayland thread has ended

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_input_method_manager_v2* imManager_ = nullptr;
  zwp_virtual_keyboard_manager_v1* vkManager_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* toplevelManager_ = nullptr;
  zwp_input_method_v2* im_ = nullptr;
  zwp_input_method_keyboard_grab_v2* grab_ = nullptr;
  zwp_virtual_keyboard_v1* vkbd_ = nullptr;  // the one forwarding keyboard, made at the
                                             // start, kept to the end
  std::vector<std::unique_ptr<Toplevel>> toplevels_;

  // Input method state (Wayland thread): pending until done, then current.
  bool unavailable_ = false;
  bool pendingActive_ = false, pendingSurrounding_ = false;
  std::string pendingText_;
  uint32_t pendingCursor_ = 0, pendingAnchor_ = 0;
  bool imActive_ = false, haveSurrounding_ = false;
  std::string surrounding_;      // the focused field's text around the cursor (UTF-8)
  uint32_t cursor_ = 0, anchor_ = 0;  // byte offsets in surrounding_
  uint32_t doneCount_ = 0;       // serial of the next commit
  int keysSinceDone_ = 0;        // keys forwarded to an active field since its last state:
                                 // while not 0 its surrounding text may be stale
  ULONG lastFieldChange_ = 0;    // MonotonicMs of the field's last state or key

  // Keyboard (Wayland thread).
  bool hasKeyboard_ = false;
  std::string keymapText_;       // the keymap forwarded last
  WaylandKeyboard keyboard_;
  std::bitset<256> keysDown_;    // keys the user holds (grab key codes + 8)
  std::bitset<256> consumed_;    // chord keys taken from the program, release included
  HWND keyTarget_ = 0;           // focus when the current key went down
  int32_t repeatRate_ = 25, repeatDelay_ = 600;
  uint32_t repeatKey_ = 0;       // key being repeated by the program (0: none)
  ULONG repeatAt_ = 0;           // next repeat, MonotonicMs
  uint32_t repeatTime_ = 0;      // key time of the next repeat

  std::mutex chordsMu_;
  std::vector<HotKeyChord> chords_;  // guarded by chordsMu_
  std::unique_ptr<ChordThread> chordThread_;

  Phase phase_ = Phase::kIdle;
  ULONG phaseDeadline_ = 0;
  HWND playbackTarget_ = 0;               // the window the queue is typed into (0: the focus)
  std::atomic<ULONG> keymapSerial_{1};    // grows with each keymap of the grab (never 0)

  std::thread thread_;
  platform::UniqueFd wake_;
  std::mutex tasksMu_;
  std::deque<std::function<void()>> tasks_;
};

// ---- listeners ------------------------------------------------------------------------

WaylandBackend* Self(void* data) { return static_cast<WaylandBackend*>(data); }

const wl_registry_listener kRegistryListener = {
    [](void* d, wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
      Self(d)->OnGlobal(r, name, iface, version);
    },
    [](void*, wl_registry*, uint32_t) {},
};

const wl_seat_listener kSeatListener = {
    [](void* d, wl_seat*, uint32_t caps) { Self(d)->OnCapabilities(caps); },
    [](void*, wl_seat*, const char*) {},
};

const zwp_input_method_v2_listener kInputMethodListener = {
    [](void* d, zwp_input_method_v2*) { Self(d)->OnActivate(); },
    [](void* d, zwp_input_method_v2*) { Self(d)->OnDeactivate(); },
    [](void* d, zwp_input_method_v2*, const char* text, uint32_t cursor, uint32_t anchor) {
      Self(d)->OnSurrounding(text, cursor, anchor);
    },
    [](void*, zwp_input_method_v2*, uint32_t) {},
    [](void*, zwp_input_method_v2*, uint32_t, uint32_t) {},
    [](void* d, zwp_input_method_v2*) { Self(d)->OnDone(); },
    [](void* d, zwp_input_method_v2*) { Self(d)->OnUnavailable(); },
};

const zwp_input_method_keyboard_grab_v2_listener kGrabListener = {
    [](void* d, zwp_input_method_keyboard_grab_v2*, uint32_t format, int32_t fd, uint32_t size) {
      Self(d)->OnKeymap(format, fd, size);
    },
    [](void* d, zwp_input_method_keyboard_grab_v2*, uint32_t, uint32_t time, uint32_t key,
       uint32_t state) { Self(d)->OnKey(time, key, state); },
    [](void* d, zwp_input_method_keyboard_grab_v2*, uint32_t, uint32_t dep, uint32_t lat,
       uint32_t lock, uint32_t group) { Self(d)->OnModifiers(dep, lat, lock, group); },
    [](void* d, zwp_input_method_keyboard_grab_v2*, int32_t rate, int32_t delay) {
      Self(d)->OnRepeatInfo(rate, delay);
    },
};

Toplevel* TopOf(void* data) { return static_cast<Toplevel*>(data); }

const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    [](void* d, zwlr_foreign_toplevel_handle_v1*, const char* title) {
      TopOf(d)->title = title ? title : "";
    },
    [](void* d, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
      TopOf(d)->appId = appId ? appId : "";
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void* d, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
      bool activated = false;
      const auto* s = static_cast<const uint32_t*>(states->data);
      for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        activated = activated || s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
      TopOf(d)->pendingActivated = activated;
    },
    [](void* d, zwlr_foreign_toplevel_handle_v1*) {
      TopOf(d)->backend->OnToplevelDone(TopOf(d));
    },
    [](void* d, zwlr_foreign_toplevel_handle_v1*) {
      TopOf(d)->backend->OnToplevelClosed(TopOf(d));
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const zwlr_foreign_toplevel_manager_v1_listener kToplevelManagerListener = {
    [](void* d, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* h) {
      Self(d)->OnToplevel(h);
    },
    [](void*, zwlr_foreign_toplevel_manager_v1*) {},
};

// ---- start and stop -------------------------------------------------------------------

void WaylandBackend::OnGlobal(wl_registry* registry, uint32_t name, const char* interface,
                              uint32_t version) {
  const std::string iface(interface);
  if (iface == wl_seat_interface.name && !seat_) {
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    wl_seat_add_listener(seat_, &kSeatListener, this);
  } else if (iface == zwp_input_method_manager_v2_interface.name) {
    imManager_ = static_cast<zwp_input_method_manager_v2*>(
        wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1));
  } else if (iface == zwp_virtual_keyboard_manager_v1_interface.name) {
    vkManager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (iface == zwlr_foreign_toplevel_manager_v1_interface.name) {
    toplevelManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
    zwlr_foreign_toplevel_manager_v1_add_listener(toplevelManager_, &kToplevelManagerListener,
                                                  this);
  }
}

HookError WaylandBackend::Start(HookSink* sink) {
  if (running_.load()) return HookError::kNone;
  sink_ = sink;
  display_ = wl_display_connect(nullptr);
  if (!display_) return HookError::kNoDisplay;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  if (wl_display_roundtrip(display_) < 0) {
    Stop();
    return HookError::kNoDisplay;
  }
  if (!seat_ || !imManager_ || !vkManager_) {
    Stop();
    return HookError::kNoInputMethod;
  }
  // The forwarding keyboard first, made the seat's active keyboard by an event: sway 1.7
  // crashes when an input method grabs while the seat has no active keyboard (as after the
  // last one used went away, for example this backend's own at its previous stop).
  if (!MakeForwardingKeyboard()) {
    Stop();
    return HookError::kRefused;
  }
  im_ = zwp_input_method_manager_v2_get_input_method(imManager_, seat_);
  zwp_input_method_v2_add_listener(im_, &kInputMethodListener, this);
  if (hasKeyboard_) Grab();
  // Capabilities (and with them the grab), the input method's answer, the window list.
  for (int i = 0; i < 2; ++i) {
    if (wl_display_roundtrip(display_) < 0) {
      Stop();
      return HookError::kNoDisplay;
    }
  }
  if (unavailable_) {
    Stop();
    return HookError::kSeatTaken;
  }
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    Stop();
    return HookError::kRefused;
  }
  wake_ = platform::UniqueFd(fd);
  chordThread_ = std::make_unique<ChordThread>(sink);
  running_.store(true);
  threadDone_.store(false);
  thread_ = std::thread([this] { ThreadMain(); });
  return HookError::kNone;
}

void WaylandBackend::Stop() {
  if (running_.exchange(false)) {
    if (wake_.valid()) {
      const uint64_t one = 1;
      (void)!write(wake_.get(), &one, sizeof one);
    }
  }
  if (thread_.joinable()) thread_.join();
  chordThread_.reset();
  if (!display_) return;
  for (auto& t : toplevels_) {
    Registry().Remove(t->hwnd);
    if (zwlr_foreign_toplevel_handle_v1_get_version(t->handle) >= 2)
      zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
  }
  toplevels_.clear();
  focus_.store(0);
  if (grab_) zwp_input_method_keyboard_grab_v2_release(grab_);
  if (vkbd_) zwp_virtual_keyboard_v1_destroy(vkbd_);
  if (im_) zwp_input_method_v2_destroy(im_);
  if (toplevelManager_) zwlr_foreign_toplevel_manager_v1_stop(toplevelManager_);
  if (imManager_) zwp_input_method_manager_v2_destroy(imManager_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);  // frees the remaining proxies' memory with it
  display_ = nullptr;
  grab_ = nullptr;
  vkbd_ = nullptr;
  im_ = nullptr;
  seat_ = nullptr;
  imManager_ = nullptr;
  vkManager_ = nullptr;
  toplevelManager_ = nullptr;
  registry_ = nullptr;
}

// ---- the Wayland thread -----------------------------------------------------------------

HookError WaylandBackend::RunOnThread(std::function<HookError()> fn) {
  if (!running_.load()) return HookError::kNotRunning;
  auto task = std::make_shared<std::packaged_task<HookError()>>(std::move(fn));
  std::future<HookError> result = task->get_future();
  {
    std::lock_guard lock(tasksMu_);
    tasks_.push_back([task] { (*task)(); });
  }
  const uint64_t one = 1;
  (void)!write(wake_.get(), &one, sizeof one);
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    // The thread ended (the compositor went away) before it took the task.
    if (threadDone_.load() && result.wait_for(std::chrono::milliseconds(0)) !=
                                  std::future_status::ready)
      return HookError::kNotRunning;
  }
  return result.get();
}

void WaylandBackend::RunTasks() {
  uint64_t n = 0;
  (void)!read(wake_.get(), &n, sizeof n);
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(tasksMu_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

int WaylandBackend::PollTimeoutMs() {
  const ULONG now = MonotonicMs();
  int timeout = -1;
  auto until = [&](ULONG at) {
    const std::int32_t left = static_cast<std::int32_t>(at - now);
    const int ms = left > 0 ? left : 0;
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  if (repeatKey_) until(repeatAt_);
  if (phase_ == Phase::kWaiting) until(now + 5);
  return timeout;
}

void WaylandBackend::ThreadMain() {
  const int fd = wl_display_get_fd(display_);
  while (running_.load()) {
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int n = poll(fds, 2, PollTimeoutMs());
    if (n > 0 && (fds[0].revents & POLLIN)) {
      if (wl_display_read_events(display_) < 0) break;
    } else {
      wl_display_cancel_read(display_);
    }
    if (n > 0 && (fds[0].revents & (POLLERR | POLLHUP))) break;
    if (wl_display_dispatch_pending(display_) < 0) break;
    if (n > 0 && (fds[1].revents & POLLIN)) RunTasks();
    Timers();
  }
  if (running_.load()) {
    // The compositor went away: nothing more is observed; a waiting playback ends.
    std::fprintf(stderr, "vighook: the Wayland compositor closed the connection\n");
    if (phase_ == Phase::kWaiting) EndPlayback(nullptr);
    focus_.store(0);
    running_.store(false);
  }
  // Tasks still queued get their answer; later ones are refused by RunOnThread.
  threadDone_.store(true);
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(tasksMu_);
    left.swap(tasks_);
  }
  for (auto& task : left) task();
}

void WaylandBackend::Timers() {
  const ULONG now = MonotonicMs();
  if (repeatKey_ && static_cast<std::int32_t>(now - repeatAt_) >= 0) {
    // The program repeats a held key by itself (Wayland clients do); the checker sees the
    // same repeats, at the same rate.
    const DesktopKey key = keyboard_.Translate(repeatKey_, false, true);
    Observe(key, repeatTime_);
    const ULONG step = repeatRate_ > 0 ? 1000 / static_cast<ULONG>(repeatRate_) : 1000;
    repeatAt_ += step;
    repeatTime_ += step;
  }
  if (phase_ == Phase::kWaiting) {
    // Played once every key is up and the field has reported the text those keys made
    // (else, at the deadline, the text is not trusted: keys are played instead).
    const bool expired = static_cast<std::int32_t>(now - phaseDeadline_) >= 0;
    // GTK may report the state of a key's event before the key's text: the field must also
    // have been quiet a while.
    const bool settled = keysSinceDone_ == 0 &&
                         static_cast<std::int32_t>(now - lastFieldChange_) >= kFieldQuietMs;
    if (keysDown_.none() && (!imActive_ || settled || expired)) {
      Play();
    } else if (expired) {
      // A key still held: nothing is typed, and the checker says why.
      sink_->PlaybackAbort(PLAYBACK_KEYSHELD);
      phase_ = Phase::kIdle;
    }
  }
}

// ---- keys ---------------------------------------------------------------------------------

void WaylandBackend::OnCapabilities(uint32_t caps) {
  hasKeyboard_ = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (hasKeyboard_) Grab();
  else ReleaseGrab();
}

bool WaylandBackend::MakeForwardingKeyboard() {
  // The keymap of the user's settings (XKB_DEFAULT_LAYOUT ..., else US) until the grab
  // reports the keyboard's own.
  XkbContextPtr ctx(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  XkbKeymapPtr keymap(ctx ? xkb_keymap_new_from_names(ctx.get(), nullptr,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS)
                          : nullptr);
  if (!keymap) return false;
  char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!text) return false;
  keymapText_ = text;
  std::free(text);
  const std::size_t size = keymapText_.size() + 1;
  platform::UniqueFd fd(memfd_create("orthovigil-keymap", MFD_CLOEXEC));
  if (!fd.valid() || write(fd.get(), keymapText_.c_str(), size) != static_cast<ssize_t>(size) ||
      !keyboard_.Load(keymapText_))
    return false;
  vkbd_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(vkManager_, seat_);
  zwp_virtual_keyboard_v1_keymap(vkbd_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.get(),
                                 static_cast<uint32_t>(size));
  zwp_virtual_keyboard_v1_modifiers(vkbd_, 0, 0, 0, 0);
  return wl_display_roundtrip(display_) >= 0;
}

void WaylandBackend::Grab() {
  if (grab_ || !im_) return;
  grab_ = zwp_input_method_v2_grab_keyboard(im_);
  zwp_input_method_keyboard_grab_v2_add_listener(grab_, &kGrabListener, this);
}

void WaylandBackend::ReleaseGrab() {
  if (!grab_) return;
  zwp_input_method_keyboard_grab_v2_release(grab_);
  grab_ = nullptr;
  keysDown_.reset();
  consumed_.reset();
  repeatKey_ = 0;
}

void WaylandBackend::OnKeymap(uint32_t format, int fd, uint32_t size) {
  std::string text;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      text.assign(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), size));
      munmap(p, size);
    }
  }
  if (!text.empty() && text != keymapText_ && keyboard_.Load(text)) {
    keymapText_ = text;
    keymapSerial_.fetch_add(1);
    zwp_virtual_keyboard_v1_keymap(vkbd_, format, fd, size);
  }
  close(fd);
}

void WaylandBackend::OnModifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                                 uint32_t group) {
  keyboard_.SetModifiers(depressed, latched, locked, group);
  if (vkbd_) zwp_virtual_keyboard_v1_modifiers(vkbd_, depressed, latched, locked, group);
}

bool WaylandBackend::IsChord(uint32_t keycode, const DesktopKey& key) {
  if (!(key.modifiers & platform::KMOD_CTRL)) return false;
  const bool shift = key.modifiers & platform::KMOD_SHIFT;
  const bool alt = key.modifiers & platform::KMOD_ALT;
  const UCHAR scan = platform::ScanCodeOfKeycode(keycode);
  std::lock_guard lock(chordsMu_);
  for (const HotKeyChord& c : chords_) {
    if (!c.scanCode || c.scanCode != scan) continue;
    if (c.modifier == platform::KC_SHIFT && shift && !alt) return true;
    if (c.modifier == platform::KC_ALT && alt && !shift) return true;
  }
  return false;
}

void WaylandBackend::Observe(const DesktopKey& key, uint32_t time) {
  if (observing_.load() && !locked_.load()) sink_->KeyObserved(keyTarget_, key, time);
}

void WaylandBackend::OnKey(uint32_t time, uint32_t key, uint32_t state) {
  const uint32_t keycode = key + 8;
  if (keycode > 255) {
    // Beyond the key tables (no scan code, no character): handed on, not observed.
    zwp_virtual_keyboard_v1_key(vkbd_, time, key, state);
    return;
  }
  const bool release = state == kKeyReleased;
  const bool repeat = !release && keysDown_.test(keycode);
  keysDown_.set(keycode, !release);
  if (!release) {
    keyTarget_ = focus_.load();
    // Keys that go to no window of the list go to a locker (sway 1.7's swaylock takes the
    // input inhibitor and unfocuses every window) or to a launcher or panel: the desktop
    // counts as locked until a window has the focus again, and nothing typed is observed.
    if (!keyTarget_ && toplevelManager_ && !locked_.exchange(true)) sink_->LockChanged(true);
  }
  const DesktopKey dk = keyboard_.Translate(keycode, release, repeat);
  if (release ? consumed_.test(keycode) : !locked_.load() && IsChord(keycode, dk)) {
    consumed_.set(keycode, !release);
    chordThread_->Push({keyTarget_, dk, time});
    return;
  }
  zwp_virtual_keyboard_v1_key(vkbd_, time, key, release ? kKeyReleased : kKeyPressed);
  if (!release && imActive_ && !keyboard_.IsModifierKey(keycode)) {
    ++keysSinceDone_;
    lastFieldChange_ = MonotonicMs();
  }
  if (!release && keyboard_.Repeats(keycode) && repeatRate_ > 0) {
    repeatKey_ = keycode;
    repeatAt_ = MonotonicMs() + static_cast<ULONG>(repeatDelay_);
    repeatTime_ = time + static_cast<uint32_t>(repeatDelay_);
  } else if (release ? repeatKey_ == keycode : !keyboard_.IsModifierKey(keycode)) {
    repeatKey_ = 0;
  }
  Observe(dk, time);
}

// ---- windows --------------------------------------------------------------------------

void WaylandBackend::OnToplevel(zwlr_foreign_toplevel_handle_v1* handle) {
  auto t = std::make_unique<Toplevel>();
  t->backend = this;
  t->handle = handle;
  static std::atomic<std::uint64_t> nextId{1};
  t->hwnd = Registry().HandleOf(nextId.fetch_add(1));
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, t.get());
  toplevels_.push_back(std::move(t));
}

bool WaylandBackend::OwnWindow(HWND hwnd) {
  WindowFacts facts;
  return Registry().Facts(hwnd, &facts) && facts.pid == static_cast<ULONG>(getpid());
}

void WaylandBackend::OnToplevelDone(Toplevel* t) {
  WindowFacts facts;
  facts.title = t->title;
  facts.className = t->appId;
  facts.exeName = ExeNameOfAppId(t->appId);
  // The window list names no process; the checker's own windows are known by its name.
  static const std::string ownName = ExecutableNameOfProcess(static_cast<ULONG>(getpid()));
  if (!facts.exeName.empty() && facts.exeName == ownName)
    facts.pid = static_cast<ULONG>(getpid());
  Registry().SetFacts(t->hwnd, facts);
  t->activated = t->pendingActivated;
  if (t->activated) {
    focus_.store(t->hwnd);
    if (locked_.exchange(false)) sink_->LockChanged(false);
  } else if (focus_.load() == t->hwnd) {
    focus_.store(0);
  }
}

void WaylandBackend::OnToplevelClosed(Toplevel* t) {
  if (focus_.load() == t->hwnd) focus_.store(0);
  Registry().Remove(t->hwnd);
  if (zwlr_foreign_toplevel_handle_v1_get_version(t->handle) >= 2)
    zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
  toplevels_.erase(std::remove_if(toplevels_.begin(), toplevels_.end(),
                                  [t](const auto& p) { return p.get() == t; }),
                   toplevels_.end());
}

HookError WaylandBackend::SetFocus(HWND hwnd) {
  return RunOnThread([this, hwnd] {
    for (const auto& t : toplevels_) {
      if (t->hwnd != hwnd) continue;
      zwlr_foreign_toplevel_handle_v1_activate(t->handle, seat_);
      wl_display_flush(display_);
      return HookError::kNone;
    }
    return HookError::kUnknownWindow;
  });
}

// ---- playback -------------------------------------------------------------------------

HookError WaylandBackend::StartPlayback(HWND target) {
  return RunOnThread([this, target] {
    if (phase_ != Phase::kIdle) return HookError::kBusy;
    if (!vkbd_) return HookError::kNoExtension;
    playbackTarget_ = target;
    phase_ = Phase::kWaiting;
    phaseDeadline_ = MonotonicMs() + kKeysUpWaitMs;
    return HookError::kNone;
  });
}

// Takes the rest of the queue from the playback hook (when fetched is null) and lets the
// hook release itself, which posts UM_PLAYBACKDONE.
void WaylandBackend::EndPlayback(const std::vector<QMSG>* fetched) {
  if (!fetched) {
    for (int guard = 0; guard <= static_cast<int>(kPlaybackQueueSize) + 2; ++guard) {
      if (!sink_->PlaybackInstalled() || sink_->PlaybackAtEnd()) break;
      QMSG q{};
      q.time = MonotonicMs();
      sink_->PlaybackStep(1, &q);
    }
  }
  QMSG last{};
  last.time = MonotonicMs();
  if (sink_->PlaybackInstalled()) sink_->PlaybackStep(1, &last);
  phase_ = Phase::kIdle;
}

void WaylandBackend::Play() {
  std::vector<QMSG> records;
  for (;;) {
    QMSG q{};
    q.time = MonotonicMs();
    sink_->PlaybackStep(0, &q);
    if (!sink_->PlaybackInstalled()) {
      phase_ = Phase::kIdle;  // abandoned (hooks released meanwhile)
      return;
    }
    records.push_back(q);
    if (sink_->PlaybackAtEnd()) break;
    QMSG next{};
    next.time = MonotonicMs();
    sink_->PlaybackStep(1, &next);
  }
  std::vector<PlayKey> keys;
  for (const QMSG& q : records) {
    const PlayKey k = DecodeRecord(q, HookCodePage());
    if (k.kind != PlayKey::Kind::kNone && !k.modifier) keys.push_back(k);
  }
  std::string why;
  const HWND target = focus_.load();
  if (!target || OwnWindow(target) || (playbackTarget_ && target != playbackTarget_)) {
    // The target does not hold the focus: nothing is typed, and the checker says why.
    sink_->PlaybackAbort(PLAYBACK_NOFOCUS);
    phase_ = Phase::kIdle;
    return;
  } else if (locked_.load()) {
    why = "the desktop is locked";
  } else if (!PlayThroughInputMethod(keys)) {
    (void)PlayThroughKeyboard(keys, &why);
  }
  if (!why.empty()) std::fprintf(stderr, "vighook: nothing was typed: %s\n", why.c_str());
  wl_display_flush(display_);
  EndPlayback(&records);
}

// Backspaces and then characters, as one deletion and one commit in a text-input field
// whose text before the cursor is known: exact, whatever the keyboard. False (and nothing
// done) when the field or the keys do not allow it.
bool WaylandBackend::PlayThroughInputMethod(const std::vector<PlayKey>& keys) {
  if (!imActive_ || !haveSurrounding_ || keysSinceDone_ != 0 ||
      static_cast<std::int32_t>(MonotonicMs() - lastFieldChange_) < kFieldQuietMs ||
      cursor_ != anchor_ ||
      cursor_ > surrounding_.size())
    return false;
  std::size_t backspaces = 0;
  std::string text;
  bool typing = false;
  for (const PlayKey& k : keys) {
    if (k.kind == PlayKey::Kind::kRelease) continue;
    if (!typing && k.keysym == platform::XK_BackSpace && !k.character) {
      ++backspaces;
      continue;
    }
    if (!k.character || k.character < 0x20 || k.character == 0x7F) return false;
    typing = true;
    platform::AppendUtf8(text, k.character);
  }
  // The bytes of the last `backspaces` characters before the cursor.
  std::size_t start = cursor_;
  for (std::size_t n = 0; n < backspaces; ++n) {
    if (start == 0) return false;  // the field holds fewer characters than asked
    do --start;
    while (start > 0 && (static_cast<unsigned char>(surrounding_[start]) & 0xC0) == 0x80);
  }
  zwp_input_method_v2_delete_surrounding_text(im_, static_cast<uint32_t>(cursor_ - start), 0);
  if (!text.empty()) zwp_input_method_v2_commit_string(im_, text.c_str());
  zwp_input_method_v2_commit(im_, doneCount_);
  return true;
}

// Every key through the forwarding keyboard, each with the modifiers its level needs and no
// lock in force (so Caps Lock cannot change the text). Nothing is typed when a character is
// on no key of the current layout.
bool WaylandBackend::PlayThroughKeyboard(const std::vector<PlayKey>& keys, std::string* why) {
  struct Step {
    bool press;
    uint32_t keycode;
    uint32_t mods;
  };
  std::vector<Step> steps;
  std::vector<std::pair<const PlayKey*, Step>> pressed;
  for (const PlayKey& k : keys) {
    if (k.kind == PlayKey::Kind::kRelease) {
      for (auto it = pressed.begin(); it != pressed.end(); ++it) {
        const PlayKey& p = *it->first;
        if (p.scan != k.scan || p.character != k.character || p.keysym != k.keysym) continue;
        steps.push_back({false, it->second.keycode, it->second.mods});
        pressed.erase(it);
        break;
      }
      continue;
    }
    uint32_t keysym = k.character ? xkb_utf32_to_keysym(k.character) : k.keysym;
    uint32_t keycode = 0, mods = 0;
    if (keysym) {
      if (!keyboard_.KeyForKeysym(keysym, &keycode, &mods)) {
        char name[64] = {};
        xkb_keysym_get_name(keysym, name, sizeof name);
        *why = std::string("no key of the keyboard types ") + name;
        return false;
      }
    } else {
      for (uint32_t kc = 8; kc < 256 && !keycode; ++kc)
        if (platform::ScanCodeOfKeycode(kc) == k.scan) keycode = kc;
      if (!keycode) continue;
    }
    const Step s{true, keycode, mods};
    steps.push_back(s);
    pressed.emplace_back(&k, s);
  }
  for (const auto& [k, s] : pressed) steps.push_back({false, s.keycode, s.mods});
  const uint32_t group = keyboard_.Group();
  uint32_t time = MonotonicMs();
  for (const Step& s : steps) {
    zwp_virtual_keyboard_v1_modifiers(vkbd_, s.mods, 0, 0, group);
    zwp_virtual_keyboard_v1_key(vkbd_, time++, s.keycode - 8, s.press ? kKeyPressed : kKeyReleased);
  }
  zwp_virtual_keyboard_v1_modifiers(vkbd_, keyboard_.Depressed(), keyboard_.Latched(),
                                    keyboard_.Locked(), group);
  return true;
}

}  // namespace
}  // namespace wayland

std::unique_ptr<Backend> MakeWaylandBackend() {
  return std::make_unique<wayland::WaylandBackend>();
}

}  // namespace vighook
