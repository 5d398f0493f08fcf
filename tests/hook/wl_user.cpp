// SPDX-License-Identifier: GPL-3.0-or-later
// The user of the Wayland end-to-end tests: a long-lived virtual keyboard (a full keymap of
// the layout given) that types what it is told through a FIFO, one command a line:
//   type TEXT        each character with the key and level that type it
//   key A+B+NAME     keysym names pressed in order, released in reverse ("ctrl+alt+p")
//   hold NAME MS     one key held that long
//   delay MS         pause after each typed character (default 15; 0: as fast as it can)
// With WL_USER_TIMES set, the CLOCK_MONOTONIC time of each typed character's press goes to
// that file, one line of microseconds each (for latency benchmarks).
// After each command (and once at start, "ready") a line goes to the answer file.
// With --input-method it instead holds the seat's input method until killed (a second input
// method for the tests of a taken seat).
//   wl_user FIFO ANSWERS [LAYOUT]      wl_user --input-method ANSWERS
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wayland-client.h>

#include "input-method-unstable-v2-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

wl_seat* g_seat = nullptr;
zwp_virtual_keyboard_manager_v1* g_vkm = nullptr;
zwp_input_method_manager_v2* g_imm = nullptr;
zwp_virtual_keyboard_v1* g_kb = nullptr;
xkb_keymap* g_keymap = nullptr;
uint32_t g_time = 1;
int g_delayMs = 15;

void Global(void*, wl_registry* r, uint32_t name, const char* iface, uint32_t) {
  if (!std::strcmp(iface, wl_seat_interface.name) && !g_seat)
    g_seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
  else if (!std::strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name))
    g_vkm = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(r, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (!std::strcmp(iface, zwp_input_method_manager_v2_interface.name))
    g_imm = static_cast<zwp_input_method_manager_v2*>(
        wl_registry_bind(r, name, &zwp_input_method_manager_v2_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

void Answer(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << "\n";
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Key code and modifier mask that type keysym (first layout, lowest level).
bool Find(xkb_keysym_t sym, uint32_t* kc, uint32_t* mods) {
  for (xkb_level_index_t level = 0; level < 4; ++level)
    for (xkb_keycode_t k = xkb_keymap_min_keycode(g_keymap); k <= xkb_keymap_max_keycode(g_keymap); ++k) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(g_keymap, k, 0, level, &syms) != 1 || syms[0] != sym)
        continue;
      xkb_mod_mask_t m[4] = {};
      const size_t n = xkb_keymap_key_get_mods_for_level(g_keymap, k, 0, level, m, 4);
      if (level > 0 && n == 0) continue;
      *kc = k;
      *mods = n ? m[0] : 0;
      return true;
    }
  return false;
}

void Key(wl_display* d, uint32_t kc, bool press) {
  zwp_virtual_keyboard_v1_key(g_kb, g_time++, kc - 8, press ? 1 : 0);
  wl_display_flush(d);
}

void Mods(wl_display* d, uint32_t mods) {
  zwp_virtual_keyboard_v1_modifiers(g_kb, mods, 0, 0, 0);
  wl_display_flush(d);
}

// The modifier mask a modifier key sets, 0 for other keys.
uint32_t ModOf(xkb_keysym_t sym) {
  const char* name = nullptr;
  switch (sym) {
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: name = XKB_MOD_NAME_SHIFT; break;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: name = XKB_MOD_NAME_CTRL; break;
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: name = XKB_MOD_NAME_ALT; break;
    case XKB_KEY_ISO_Level3_Shift: name = "Mod5"; break;
    default: return 0;
  }
  const xkb_mod_index_t i = xkb_keymap_mod_get_index(g_keymap, name);
  return i == XKB_MOD_INVALID ? 0 : 1u << i;
}

xkb_keysym_t SymOf(const std::string& name) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ctrl", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}, {"altgr", "ISO_Level3_Shift"}};
  for (const auto& [alias, real] : kAliases)
    if (name == alias) return xkb_keysym_from_name(real, XKB_KEYSYM_NO_FLAGS);
  return xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
}

FILE* g_times = nullptr;

long long NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool TypeText(wl_display* d, const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // UTF-8 decode one character.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t u = c;
    int len = 1;
    if (c >= 0xF0) { u = c & 0x07; len = 4; }
    else if (c >= 0xE0) { u = c & 0x0F; len = 3; }
    else if (c >= 0xC0) { u = c & 0x1F; len = 2; }
    for (int k = 1; k < len && i + k < text.size(); ++k)
      u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    const xkb_keysym_t sym = u == '\n' ? XKB_KEY_Return : xkb_utf32_to_keysym(u);
    uint32_t kc = 0, mods = 0;
    if (!Find(sym, &kc, &mods)) return false;
    if (mods) Mods(d, mods);
    if (g_times) std::fprintf(g_times, "%lld\n", NowUs());
    Key(d, kc, true);
    Key(d, kc, false);
    if (mods) Mods(d, 0);
    if (g_delayMs > 0) {
      Sleep(g_delayMs);
    } else if (i % 32 == 0) {
      wl_display_roundtrip(d);  // as fast as the compositor takes them, never past its buffer
    }
  }
  return true;
}

bool Combo(wl_display* d, const std::string& combo) {
  std::vector<uint32_t> codes;
  uint32_t mods = 0;
  std::stringstream ss(combo);
  std::string part;
  while (std::getline(ss, part, '+')) {
    const xkb_keysym_t sym = SymOf(part);
    uint32_t kc = 0, levelMods = 0;
    if (sym == XKB_KEY_NoSymbol || !Find(sym, &kc, &levelMods)) return false;
    Key(d, kc, true);
    codes.push_back(kc);
    if (const uint32_t m = ModOf(sym)) {
      mods |= m;
      Mods(d, mods);
    }
    Sleep(g_delayMs);
  }
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    Key(d, *it, false);
    Sleep(g_delayMs);
  }
  Mods(d, 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool inputMethod = argc >= 3 && !std::strcmp(argv[1], "--input-method");
  if (argc < 3) {
    std::fprintf(stderr, "usage: wl_user FIFO ANSWERS [LAYOUT] | --input-method ANSWERS\n");
    return 2;
  }
  wl_display* d = wl_display_connect(nullptr);
  if (!d) {
    std::fprintf(stderr, "wl_user: no Wayland display\n");
    return 1;
  }
  wl_registry* reg = wl_display_get_registry(d);
  wl_registry_add_listener(reg, &kRegistry, nullptr);
  wl_display_roundtrip(d);
  const std::string answers = argv[2];
  if (const char* times = std::getenv("WL_USER_TIMES")) g_times = std::fopen(times, "w");
  if (inputMethod) {
    if (!g_imm || !g_seat) return 1;
    zwp_input_method_manager_v2_get_input_method(g_imm, g_seat);
    wl_display_roundtrip(d);
    Answer(answers, "ready");
    while (wl_display_dispatch(d) >= 0) {}
    return 0;
  }
  if (!g_vkm || !g_seat) {
    std::fprintf(stderr, "wl_user: the compositor has no virtual keyboard\n");
    return 1;
  }
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{};
  names.layout = argc >= 4 ? argv[3] : "us";
  std::string layout = names.layout, variant;
  if (const std::size_t colon = layout.find(':'); colon != std::string::npos) {
    variant = layout.substr(colon + 1);
    layout.resize(colon);
    names.layout = layout.c_str();
    names.variant = variant.c_str();
  }
  g_keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!g_keymap) return 1;
  char* text = xkb_keymap_get_as_string(g_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const std::size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) return 1;
  g_kb = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_vkm, g_seat);
  zwp_virtual_keyboard_v1_keymap(g_kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(size));
  wl_display_roundtrip(d);
  Sleep(200);  // clients take a new keymap a moment after it arrives
  const int fifo = open(argv[1], O_RDWR);
  if (fifo < 0) return 1;
  Answer(answers, "ready");
  std::string pending;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fifo, buf, sizeof buf);
    if (n <= 0) return 0;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      bool ok = false;
      if (line.rfind("type ", 0) == 0) {
        std::string t;  // "\\n" stands for a line end
        for (std::size_t i = 5; i < line.size(); ++i) {
          if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            t.push_back('\n');
            ++i;
          } else {
            t.push_back(line[i]);
          }
        }
        ok = TypeText(d, t);
      } else if (line.rfind("key ", 0) == 0) {
        ok = Combo(d, line.substr(4));
      } else if (line.rfind("hold ", 0) == 0) {
        std::stringstream ss(line.substr(5));
        std::string name;
        int ms = 0;
        ss >> name >> ms;
        uint32_t kc = 0, mods = 0;
        ok = Find(SymOf(name), &kc, &mods);
        if (ok) {
          Key(d, kc, true);
          Sleep(ms);
          Key(d, kc, false);
        }
      } else if (line.rfind("delay ", 0) == 0) {
        g_delayMs = std::stoi(line.substr(6));
        ok = true;
      }
      wl_display_roundtrip(d);
      if (g_times) std::fflush(g_times);
      Answer(answers, ok ? "ok" : "failed: " + line);
    }
  }
}
