// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated desktop and its backend (rules in simdesktop.h): windows with text buffers,
// a US keyboard, the lock, installation counters and refusals, and a playback driver thread
// that asks the playback hook for records at their times, like the desktop platform's
// journal playback.
#include "hook/sim/simdesktop.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "hook/backend.h"
#include "hook/playkeys.h"
#include "hook/registry.h"
#include "platform/codepage.h"

namespace vighook::sim {
namespace {

using namespace platform;

// The US keyboard: characters at shift levels 0 and 1 of the scan codes that type one.
struct UsKey {
  UCHAR scan;
  char plain;
  char shifted;
};
// Table order matters: lookups take the first match, so the plain level wins over the shifted one.
// Esc, Backspace, Tab, Return and space have the same byte at both levels.
constexpr UsKey kUsKeys[] = {
    {1, 0x1B, 0x1B}, {2, '1', '!'}, {3, '2', '@'}, {4, '3', '#'}, {5, '4', '$'}, {6, '5', '%'},
    {7, '6', '^'}, {8, '7', '&'}, {9, '8', '*'}, {10, '9', '('}, {11, '0', ')'}, {12, '-', '_'},
    {13, '=', '+'}, {14, 0x08, 0x08}, {15, 0x09, 0x09}, {16, 'q', 'Q'}, {17, 'w', 'W'},
    {18, 'e', 'E'}, {19, 'r', 'R'}, {20, 't', 'T'}, {21, 'y', 'Y'}, {22, 'u', 'U'},
    {23, 'i', 'I'}, {24, 'o', 'O'}, {25, 'p', 'P'}, {26, '[', '{'}, {27, ']', '}'},
    {28, 0x0D, 0x0D}, {30, 'a', 'A'}, {31, 's', 'S'}, {32, 'd', 'D'}, {33, 'f', 'F'},
    {34, 'g', 'G'}, {35, 'h', 'H'}, {36, 'j', 'J'}, {37, 'k', 'K'}, {38, 'l', 'L'},
    {39, ';', ':'}, {40, '\'', '"'}, {41, '`', '~'}, {43, '\\', '|'}, {44, 'z', 'Z'},
    {45, 'x', 'X'}, {46, 'c', 'C'}, {47, 'v', 'V'}, {48, 'b', 'B'}, {49, 'n', 'N'},
    {50, 'm', 'M'}, {51, ',', '<'}, {52, '.', '>'}, {53, '/', '?'}, {57, ' ', ' '},
};

// X key codes of the keys that type no character.
struct NamedKey {
  ULONG keysym;
  ULONG keycode;
};
// F11 and F12 are listed here because their key codes 95 and 96 do not continue the 67..76 run of
// F1..F10.
constexpr NamedKey kNamedKeys[] = {
    {XK_BackSpace, 22}, {XK_Tab, 23},       {XK_Return, 36},    {XK_Escape, 9},
    {XK_Delete, 119},   {XK_Left, 113},     {XK_Right, 114},    {XK_Up, 111},
    {XK_Down, 116},     {XK_Home, 110},     {XK_End, 115},      {XK_Prior, 112},
    {XK_Next, 117},     {XK_Insert, 118},   {XK_KP_Enter, 104}, {XK_KP_Delete, 91},
    {XK_Shift_L, 50},   {XK_Shift_R, 62},   {XK_Control_L, 37}, {XK_Control_R, 105},
    {XK_Alt_L, 64},     {XK_Alt_R, 108},    {XK_F1 + 10, 95},   {XK_F1 + 11, 96},
};

// Lookups run in this order: named keys, then F1..F10, then printable ASCII, searching the plain
// level before the shifted level. For example, 'A' (0x41) is found only as the shifted level of
// scan 30, which gives key code 38 with Shift.
bool KeycodeOfKeysym(ULONG keysym, ULONG* keycode, bool* shift) {
  *shift = false;
  for (const NamedKey& k : kNamedKeys)
    if (k.keysym == keysym) {
      *keycode = k.keycode;
      return true;
    }
  // For example, F3 = XK_F1 + 2 gives 67 + 2 = 69.
  if (keysym >= XK_F1 && keysym < XK_F1 + 10) {  // F1..F10: X key codes 67..76
    *keycode = 67 + (keysym - XK_F1);
    return true;
  }
  // Control bytes below 0x20 are never looked up in kUsKeys. Their keys come only from kNamedKeys.
  if (keysym >= 0x20 && keysym < 0x7F) {
    for (const UsKey& k : kUsKeys) {
      if (static_cast<ULONG>(static_cast<UCHAR>(k.plain)) == keysym) {
        *keycode = k.scan + 8u;
        return true;
      }
    }
    for (const UsKey& k : kUsKeys) {
      if (static_cast<ULONG>(static_cast<UCHAR>(k.shifted)) == keysym) {
        *keycode = k.scan + 8u;
        *shift = true;
        return true;
      }
    }
  }
  return false;
}

// text holds code points, and cursor is an index from 0 to text.size() inclusive.
struct Win {
  std::u32string text;
  std::size_t cursor = 0;
};

// Every field is read and written only under mu. The player thread handle is moved out under mu
// and joined outside it.
struct Desktop {
  std::mutex mu;
  std::map<HWND, Win> windows;
  HWND focus = 0;
  bool locked = false;
  // The failing, installs and installed maps are filled through operator[], so an unnamed hook
  // reads as false or 0.
  std::map<SimHook, bool> failing;
  std::map<SimHook, ULONG> installs;
  std::map<SimHook, bool> installed;
  // Every record the driver delivers is kept here, even when it typed nothing because the desktop
  // was locked or nothing had the focus.
  std::vector<QMSG> played;
  HookSink* sink = nullptr;  // the hook core while a backend is started
  std::uint64_t nextId = 1;

  // Playback driver.
  std::thread player;
  // playing is set by StartPlayback and cleared by PlayerMain on exit. stopPlayer asks the driver
  // to leave its loop and is reset by JoinPlayer.
  bool playing = false;
  bool stopPlayer = false;
  std::condition_variable playerCv;
};

Desktop& D() {
  static Desktop* desktop = new Desktop;
  return *desktop;
}

// Applies one key to a window's buffer: a printable character is inserted at the cursor;
// Backspace, Delete and the cursor keys edit and move. Caller holds the mutex.
void ApplyKey(Win& w, ULONG keysym, char32_t character) {
  // The keysym is handled first. Editing and cursor keys return at once, while Return and Tab
  // become characters for the insert below. The buffer has no lines, so Up and Prior act as Home,
  // and Down and Next act as End.
  switch (keysym) {
    case XK_BackSpace:
      // For example, "ab" with the cursor at 2 becomes "a" with the cursor at 1.
      if (w.cursor > 0) w.text.erase(--w.cursor, 1);
      return;
    case XK_Delete: case XK_KP_Delete:
      if (w.cursor < w.text.size()) w.text.erase(w.cursor, 1);
      return;
    case XK_Left: case XK_KP_Left:
      if (w.cursor > 0) --w.cursor;
      return;
    case XK_Right: case XK_KP_Right:
      if (w.cursor < w.text.size()) ++w.cursor;
      return;
    case XK_Home: case XK_KP_Home: case XK_Up: case XK_KP_Up: case XK_Prior:
      w.cursor = 0;
      return;
    case XK_End: case XK_KP_End: case XK_Down: case XK_KP_Down: case XK_Next:
      w.cursor = w.text.size();
      return;
    case XK_Return: case XK_KP_Enter:
      character = U'\n';
      break;
    case XK_Tab:
      character = U'\t';
      break;
    default:
      break;
  }
  // A character of 0 inserts nothing, and neither do control characters other than newline and
  // tab. This covers keysym-only keys with no case above, such as Escape or the F-keys.
  if (character == U'\n' || character == U'\t' || (character >= 0x20 && character != 0x7F)) {
    w.text.insert(w.cursor++, 1, character);
  }
}

ULONG NowMs() { return MonotonicMs(); }

// Only the pointer is read under the lock. Callers use the sink after mu is released.
HookSink* CurrentSink() {
  std::lock_guard lock(D().mu);
  return D().sink;
}

void DeliverRecord(const QMSG& record) {
  Desktop& d = D();
  std::lock_guard lock(d.mu);
  // The record is saved before the lock and focus checks so that SimPlayedRecords sees every
  // record played.
  d.played.push_back(record);
  if (d.locked) return;
  auto it = d.windows.find(d.focus);
  if (it == d.windows.end()) return;
  const PlayKey key = DecodeRecord(record, HookCodePage());
  // Only presses type anything. Modifier and release records are dropped, because the character
  // already carries its case.
  if (key.kind != PlayKey::Kind::kPress || key.modifier) return;
  ApplyKey(it->second, key.keysym, key.character);
}

// True while target (0: none named) holds the focus, as a playback needs before each key.
bool TargetFocused(HWND target) {
  std::lock_guard lock(D().mu);
  // A locked desktop counts as not focused. A target of 0 always passes.
  return !target || (D().focus == target && !D().locked);
}

// Drives one playback to its end (or until stopped): the desktop platform's calling pattern.
// Nothing is typed unless target holds the focus; should it lose it, the playback stops.
void PlayerMain(HookSink* sink, HWND target) {
  Desktop& d = D();
  if (!TargetFocused(target)) sink->PlaybackAbort(PLAYBACK_NOFOCUS);
  for (;;) {
    {
      std::lock_guard lock(d.mu);
      if (d.stopPlayer) break;
    }
    QMSG q{};
    q.time = NowMs();
    // Step 0 fills q and returns a wait in ms. While the wait is positive the driver sleeps and
    // then asks again for the same record. Step 1, after delivery, advances.
    const ULONG wait = sink->PlaybackStep(0, &q);
    if (!sink->PlaybackInstalled()) break;
    if (wait > 0) {
      std::unique_lock lock(d.mu);
      // The predicate lets JoinPlayer(true) end the sleep early.
      d.playerCv.wait_for(lock, std::chrono::milliseconds(wait), [&] { return d.stopPlayer; });
      continue;
    }
    // WM_NULL records (msg 0) skip the focus check. They are still delivered, but decode to kNone
    // and type nothing.
    if (q.msg != 0 && !TargetFocused(target)) {
      sink->PlaybackAbort(PLAYBACK_FOCUSMOVED);
      break;
    }
    DeliverRecord(q);
    QMSG ignored{};
    ignored.time = NowMs();
    sink->PlaybackStep(1, &ignored);
    if (!sink->PlaybackInstalled()) break;
  }
  std::lock_guard lock(d.mu);
  // Clearing playing and the installed flag under mu lets the next StartPlayback begin.
  d.playing = false;
  d.installed[SimHook::kPlayback] = false;
}

// The thread is moved out under mu but joined without it, because PlayerMain takes mu itself. With
// stop false, the call waits for a running driver to finish on its own. stopPlayer is reset so the
// next driver does not stop at once.
void JoinPlayer(bool stop) {
  Desktop& d = D();
  std::thread player;
  {
    std::lock_guard lock(d.mu);
    if (stop) d.stopPlayer = true;
    player = std::move(d.player);
  }
  d.playerCv.notify_all();
  if (player.joinable()) player.join();
  std::lock_guard lock(d.mu);
  d.stopPlayer = false;
}

// Sets an installation state, counting off -> on, unless refused. Caller does not hold mu.
HookError Install(SimHook hook, bool on) {
  Desktop& d = D();
  std::lock_guard lock(d.mu);
  if (!d.sink) return HookError::kNotRunning;
  if (on && d.failing[hook]) return HookError::kRefused;
  if (on && !d.installed[hook]) ++d.installs[hook];
  d.installed[hook] = on;
  return HookError::kNone;
}

class SimBackend final : public Backend {
 public:
  ~SimBackend() override { Stop(); }

  // Each successful call counts one kStart installation, even when the backend was already
  // started.
  HookError Start(HookSink* sink) override {
    Desktop& d = D();
    std::lock_guard lock(d.mu);
    if (d.failing[SimHook::kStart]) return HookError::kRefused;
    d.sink = sink;
    started_ = true;
    ++d.installs[SimHook::kStart];
    return HookError::kNone;
  }
  void Stop() override {
    if (!started_) return;
    // The driver is joined before the sink is dropped, because PlayerMain calls the sink without
    // holding mu. The installs counts are kept.
    JoinPlayer(true);
    Desktop& d = D();
    std::lock_guard lock(d.mu);
    d.sink = nullptr;
    for (auto& [hook, on] : d.installed) on = false;
    started_ = false;
  }
  HookError SetObserving(bool on) override { return Install(SimHook::kInput, on); }
  // The chord list is ignored; only the kHotKey install state changes.
  HookError SetChords(bool on, const std::vector<HotKeyChord>&, ULONG* refused) override {
    if (refused) *refused = 0;
    return Install(SimHook::kHotKey, on);
  }
  HookError SetLockWatch(bool on) override { return Install(SimHook::kLockup, on); }
  bool Locked() override {
    std::lock_guard lock(D().mu);
    return D().locked;
  }
  HWND Focus() override {
    std::lock_guard lock(D().mu);
    return D().focus;
  }
  // Scan codes in kUsKeys are unique, so at most one entry matches. An unknown scan code, or a
  // level above 1, leaves 0 and still returns true.
  bool KeyChar(UCHAR scanCode, int shiftLevel, char32_t* character) override {
    *character = 0;
    if (shiftLevel > 1) return true;  // no AltGr levels
    for (const UsKey& k : kUsKeys)
      if (k.scan == scanCode) *character = static_cast<UCHAR>(shiftLevel ? k.shifted : k.plain);
    return true;
  }
  // The >= 0x20 test excludes Esc, Backspace, Tab and Return, even though they are in the table.
  bool CanType(char32_t character) override {
    for (const UsKey& k : kUsKeys)
      if (character >= 0x20 && (static_cast<char32_t>(k.plain) == character ||
                                static_cast<char32_t>(k.shifted) == character))
        return true;
    return false;
  }
  // The simulated keymap never changes, so the serial stays constant.
  ULONG KeymapSerial() override { return 1; }
  HookError StartPlayback(HWND target) override {
    // This runs before mu is taken, because JoinPlayer locks mu.
    JoinPlayer(false);  // a finished driver is joined before the next starts
    Desktop& d = D();
    std::lock_guard lock(d.mu);
    if (!d.sink) return HookError::kNotRunning;
    if (d.playing) return HookError::kBusy;
    if (d.failing[SimHook::kPlayback]) return HookError::kRefused;
    ++d.installs[SimHook::kPlayback];
    d.installed[SimHook::kPlayback] = true;
    d.playing = true;
    // The driver gets copies of the sink pointer and target, so it does not read them from the
    // desktop again.
    d.player = std::thread(PlayerMain, d.sink, target);
    return HookError::kNone;
  }
  HookError SetFocus(HWND hwnd) override {
    return SimSetFocus(hwnd) ? HookError::kNone : HookError::kUnknownWindow;
  }

 private:
  bool started_ = false;
};

}  // namespace


void SimReset() {
  JoinPlayer(true);
  Desktop& d = D();
  HookSink* sink;
  {
    std::lock_guard lock(d.mu);
    // Windows are removed from the shared registry while d.mu is held, which is the same lock
    // order as SimCreateWindow. nextId is not reset, so new windows get new handles.
    for (const auto& [hwnd, w] : d.windows) Registry().Remove(hwnd);
    d.windows.clear();
    d.focus = 0;
    d.locked = false;
    d.failing.clear();
    d.installs.clear();
    d.played.clear();
    sink = d.sink;
  }
  // The sink is kept and told the desktop is unlocked after mu is released, so a sink that calls
  // back into Locked() or Focus() does not block on the non-recursive mutex.
  if (sink) sink->LockChanged(false);
}

HWND SimCreateWindow(const SimWindow& window) {
  Desktop& d = D();
  std::lock_guard lock(d.mu);
  // Each call uses a new id, so each window gets a new handle, or 0 once the registry's range is
  // used up.
  const HWND hwnd = Registry().HandleOf(d.nextId++);
  if (!hwnd) return 0;
  WindowFacts facts;
  facts.pid = window.pid;
  facts.exeName = window.exeName;
  facts.title = window.title;
  facts.className = window.className;
  facts.style = window.style;
  Registry().SetFacts(hwnd, facts);
  d.windows[hwnd] = Win{};
  // The first window created when nothing has the focus takes the focus.
  if (d.focus == 0) d.focus = hwnd;
  return hwnd;
}

BOOL SimDestroyWindow(HWND hwnd) {
  Desktop& d = D();
  std::lock_guard lock(d.mu);
  if (!d.windows.erase(hwnd)) return 0;
  Registry().Remove(hwnd);
  // Destroying the focused window leaves no focus; no other window takes it.
  if (d.focus == hwnd) d.focus = 0;
  return 1;
}

BOOL SimSetFocus(HWND hwnd) {
  Desktop& d = D();
  std::lock_guard lock(d.mu);
  if (!d.windows.contains(hwnd)) return 0;
  d.focus = hwnd;
  return 1;
}

HWND SimQueryFocus() {
  std::lock_guard lock(D().mu);
  return D().focus;
}

BOOL SimSetTitle(HWND hwnd, std::string_view title) {
  std::lock_guard lock(D().mu);
  return D().windows.contains(hwnd) && Registry().SetTitle(hwnd, std::string(title));
}

void SimSetLocked(bool locked) {
  Desktop& d = D();
  HookSink* sink;
  {
    std::lock_guard lock(d.mu);
    // Setting the same state again returns early, so the sink hears only real changes.
    if (d.locked == locked) return;
    d.locked = locked;
    sink = d.sink;
  }
  // The core keeps the lock state whether or not its lockup hook is installed, so that
  // nothing is forwarded while locked; the hook itself only sets the marker.
  if (sink) sink->LockChanged(locked);
}

void SimFailInstall(SimHook hook, bool fail) {
  std::lock_guard lock(D().mu);
  D().failing[hook] = fail;
}

ULONG SimInstallCount(SimHook hook) {
  std::lock_guard lock(D().mu);
  return D().installs[hook];
}

BOOL SimInstalled(SimHook hook) {
  std::lock_guard lock(D().mu);
  // The playback hook releases itself inside the hook, before it posts UM_PLAYBACKDONE.
  if (hook == SimHook::kPlayback) return D().sink && D().sink->PlaybackInstalled() ? 1 : 0;
  return D().installed[hook] ? 1 : 0;
}

// The focus, sink and observing flag are copied under mu, and the sink is called without it. The
// input hook sees the key before the chords, and a chord that consumes the key keeps it from
// typing.
void SimKey(const DesktopKey& key) {
  Desktop& d = D();
  HWND target;
  bool observing;
  HookSink* sink;
  {
    std::lock_guard lock(d.mu);
    target = d.focus;
    sink = d.sink;
    observing = d.installed[SimHook::kInput];
  }
  const ULONG now = NowMs();
  BOOL consumed = 0;
  if (sink) {
    if (observing) sink->KeyObserved(target, key, now);
    consumed = sink->ChordKey(target, key, now);
  }
  if (consumed || key.release) return;
  std::lock_guard lock(d.mu);
  if (d.locked) return;
  auto it = d.windows.find(target);
  if (it == d.windows.end()) return;
  if (key.modifiers & (KMOD_CTRL | KMOD_ALT)) return;  // shortcuts type nothing here
  // Without its own character, the key's keysym is converted to one. ApplyKey then ignores the
  // result if it is a control character.
  ApplyKey(it->second, key.keysym, key.character ? key.character : KeysymToUnicode(key.keysym));
}

namespace {

DesktopKey MakeKey(ULONG keycode, ULONG keysym, char32_t character, ULONG modifiers,
                   bool release) {
  DesktopKey k;
  k.keycode = keycode;
  k.keysym = keysym;
  k.character = character;
  k.modifiers = modifiers;
  k.release = release;
  return k;
}

struct Modifier {
  ULONG mask;
  ULONG keysym;
  ULONG keycode;
};
// Modifiers are pressed in this order, Ctrl, Alt, Shift, and released in reverse. The release loop
// in Chord indexes entries 2 to 0 directly.
constexpr Modifier kModifiers[] = {
    {KMOD_CTRL, XK_Control_L, 37}, {KMOD_ALT, XK_Alt_L, 64}, {KMOD_SHIFT, XK_Shift_L, 50}};

// Presses keycode/keysym with the modifiers held around it.
void Chord(ULONG keycode, ULONG keysym, char32_t character, ULONG modifiers) {
  // Each event carries the modifiers held before it. For Ctrl|Shift the events are: Ctrl down (0),
  // Shift down (CTRL), key down and up (CTRL|SHIFT), Shift up (CTRL|SHIFT), Ctrl up (CTRL).
  ULONG held = 0;
  for (const Modifier& m : kModifiers) {
    if (!(modifiers & m.mask)) continue;
    SimKey(MakeKey(m.keycode, m.keysym, 0, held, false));
    held |= m.mask;
  }
  SimKey(MakeKey(keycode, keysym, character, held, false));
  SimKey(MakeKey(keycode, keysym, character, held, true));
  for (int i = 2; i >= 0; --i) {
    const Modifier& m = kModifiers[i];
    if (!(modifiers & m.mask)) continue;
    SimKey(MakeKey(m.keycode, m.keysym, 0, held, true));
    held &= ~m.mask;
  }
}

}  // namespace

// A keysym with no key returns 0 and types nothing. With Ctrl or Alt held, the key carries no
// character. A shifted-level key adds Shift, so '?' presses key code 61 with Shift.
BOOL SimPress(ULONG keysym, ULONG modifiers) {
  ULONG keycode = 0;
  bool shift = false;
  if (!KeycodeOfKeysym(keysym, &keycode, &shift)) return 0;
  const char32_t ch = (modifiers & (KMOD_CTRL | KMOD_ALT)) ? 0 : KeysymToUnicode(keysym);
  Chord(keycode, keysym, ch, modifiers | (shift ? KMOD_SHIFT : 0));
  return 1;
}

// The whole string is decoded first, so invalid UTF-8 returns 0 before any key is pressed.
BOOL SimType(std::string_view utf8) {
  std::u32string chars;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = 0;
    if (!DecodeUtf8(utf8, &pos, &c)) return 0;
    chars.push_back(c);
  }
  for (char32_t c : chars) {
    ULONG keycode = 0;
    bool shift = false;
    // Latin-1 code points are their own keysym; others take the 0x01000000 + code point form used
    // for Unicode keysyms.
    ULONG keysym = c < 0x100 ? c : 0x01000000u + c;
    if (c == U'\n') keysym = XK_Return;
    if (c == U'\t') keysym = XK_Tab;
    if (c == U'\b') keysym = XK_BackSpace;
    // Capital letters press their lowercase key with Shift, so 'A' presses key code 38 with Shift.
    if (c >= U'A' && c <= U'Z') {
      KeycodeOfKeysym(c - U'A' + U'a', &keycode, &shift);
      shift = true;
    } else if (!KeycodeOfKeysym(keysym, &keycode, &shift)) {
      keycode = 0;  // composed: no key of its own
    }
    // Newline, tab and backspace carry no character, so ApplyKey takes the keysym path; backspace
    // then deletes.
    const char32_t ch = c == U'\n' || c == U'\t' || c == U'\b' ? 0 : c;
    Chord(keycode, keysym, ch, shift ? KMOD_SHIFT : 0);
  }
  return 1;
}

void SimClick(ULONG button) {
  HookSink* sink = CurrentSink();
  // The sink and the focus are read under two separate locks.
  if (sink) sink->ButtonPressed(button, SimQueryFocus());
}

std::string SimWindowText(HWND hwnd) {
  std::lock_guard lock(D().mu);
  auto it = D().windows.find(hwnd);
  std::string out;
  if (it == D().windows.end()) return out;
  for (char32_t c : it->second.text) AppendUtf8(out, c);
  return out;
}

ULONG SimWindowCursor(HWND hwnd) {
  std::lock_guard lock(D().mu);
  auto it = D().windows.find(hwnd);
  return it == D().windows.end() ? 0 : static_cast<ULONG>(it->second.cursor);
}

BOOL SimSetWindowText(HWND hwnd, std::string_view utf8) {
  std::u32string text;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = 0;
    if (!DecodeUtf8(utf8, &pos, &c)) return 0;
    text.push_back(c);
  }
  std::lock_guard lock(D().mu);
  auto it = D().windows.find(hwnd);
  if (it == D().windows.end()) return 0;
  it->second.text = text;
  // The cursor is put at the end of the new text. Invalid UTF-8 returns 0 and leaves the old text
  // as it was.
  it->second.cursor = text.size();
  return 1;
}

std::vector<QMSG> SimPlayedRecords() {
  std::lock_guard lock(D().mu);
  return D().played;
}

BOOL SimPlaybackRunning() {
  std::lock_guard lock(D().mu);
  return D().playing ? 1 : 0;
}

}  // namespace vighook::sim

namespace vighook {

// Every instance works on the one desktop returned by D().
std::unique_ptr<Backend> MakeSimBackend() { return std::make_unique<sim::SimBackend>(); }

}  // namespace vighook
