// SPDX-License-Identifier: GPL-3.0-or-later
// Key events to WM_CHAR parameters: one table of desktop key events and the exact two
// parameters each must give, plus the scan-code map of the X key codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"

namespace {

using namespace platform;

// Builds an expected first parameter: key flags in the low 16 bits, a repeat count of 1 in bits 16
// to 23 and the scan code in the top byte, so Mp1(CS, 0x1E) for "a" is 0x1E010000 | CS.
constexpr ULONG Mp1(USHORT flags, UCHAR scan) {
  return flags | (ULONG{1} << 16) | (ULONG{scan} << 24);
}
// Builds an expected second parameter: the character in the low bits and the virtual key in the
// high 16 bits. A key with only a character, such as "a", has vk 0; a key with only a virtual key,
// such as Left, has character 0.
constexpr ULONG Mp2(UCHAR ch, USHORT vk) { return ch | (ULONG{vk} << 16); }

// Flag sets shared by the table. CS is for keys that give only a character, VS for keys that give
// only a virtual key, and CVS for Tab, Esc, Space and Enter, which give both. KC_SCANCODE is in
// all three. Rows whose key gives nothing, the dead key and characters missing from the code page,
// expect KC_SCANCODE alone.
constexpr USHORT CS = KC_CHAR | KC_SCANCODE;
constexpr USHORT VS = KC_VIRTUALKEY | KC_SCANCODE;
constexpr USHORT CVS = KC_CHAR | KC_VIRTUALKEY | KC_SCANCODE;

// One row holds an event, the code page it is translated for, and the exact mp1, mp2 and two flags
// TranslateKey must give. pending and notInCodePage default to false, so only the dead key row and
// the rows for missing characters set them.
struct Case {
  const char* what;
  DesktopKey key;
  USHORT codePage;
  ULONG mp1;
  ULONG mp2;
  bool pending = false;
  bool notInCodePage = false;
};

// Builds a pressed, non-repeated event. ch 0 is for a key that gives no character, and mods takes
// KMOD_ bits.
DesktopKey Key(ULONG keycode, ULONG keysym, char32_t ch = 0, ULONG mods = 0) {
  DesktopKey k;
  k.keycode = keycode;
  k.keysym = keysym;
  k.character = ch;
  k.modifiers = mods;
  return k;
}
// Released and Repeated take the event by value and set one flag on the copy, so a row can wrap a
// Key(...) call directly.
DesktopKey Released(DesktopKey k) {
  k.release = true;
  return k;
}
DesktopKey Repeated(DesktopKey k) {
  k.autorepeat = true;
  return k;
}

// X key codes of a pc105 keyboard (Linux key code + 8).
constexpr ULONG X_ESC = 9, X_BACKSPACE = 22, X_TAB = 23, X_Q = 24, X_E = 26, X_P = 33,
                X_UDIAERESIS = 34, X_RETURN = 36, X_CTRL_L = 37, X_A = 38, X_S = 39, X_SHIFT_L = 50,
                X_SHIFT_R = 62, X_SPACE = 65, X_F1 = 67, X_KP_DELETE = 91, X_F12 = 96,
                X_KP_ENTER = 104, X_CTRL_R = 105, X_KP_DIVIDE = 106, X_ALTGR = 108, X_UP = 111,
                X_LEFT = 113, X_RIGHT = 114, X_DOWN = 116, X_DELETE = 119, X_EQUAL = 21, X_I = 31;

// Rows worth noting. With AltGr, the event's Ctrl and Alt bits give no KC_CTRL or KC_ALT. Ctrl+S
// carries character 0x13 yet expects 's' in mp2. Grey Delete carries 0x7F yet expects no
// character. A released Shift still has KMOD_SHIFT but expects KC_KEYUP without KC_SHIFT. Main and
// keypad Enter differ only in scan code and in VK_NEWLINE versus VK_ENTER. Below code 97 the scan
// code is the X key code minus 8, so X_A 38 gives 30, 0x1E.
const Case kCases[] = {
    {"a", Key(X_A, 'a', U'a'), 850, Mp1(CS, 0x1E), Mp2('a', 0)},
    {"Shift+A", Key(X_A, 'A', U'A', KMOD_SHIFT), 850, Mp1(CS | KC_SHIFT, 0x1E), Mp2('A', 0)},
    {"A with CapsLock", Key(X_A, 'A', U'A', KMOD_CAPSLOCK), 850, Mp1(CS, 0x1E), Mp2('A', 0)},
    {"u umlaut 850", Key(X_UDIAERESIS, 0xFC, U'ü'), 850, Mp1(CS, 0x1A), Mp2(0x81, 0)},
    {"u umlaut 437", Key(X_UDIAERESIS, 0xFC, U'ü'), 437, Mp1(CS, 0x1A), Mp2(0x81, 0)},
    {"AltGr+q @", Key(X_Q, '@', U'@', KMOD_ALTGR), 850, Mp1(CS, 0x10), Mp2('@', 0)},
    {"AltGr seen as Ctrl+Alt", Key(X_Q, '@', U'@', KMOD_ALTGR | KMOD_CTRL | KMOD_ALT), 850,
     Mp1(CS, 0x10), Mp2('@', 0)},
    {"Ctrl+S", Key(X_S, 's', 0x13, KMOD_CTRL), 850, Mp1(CS | KC_CTRL, 0x1F), Mp2('s', 0)},
    {"Ctrl+Alt+P", Key(X_P, 'p', 0x10, KMOD_CTRL | KMOD_ALT), 850, Mp1(CS | KC_CTRL | KC_ALT, 0x19),
     Mp2('p', 0)},
    {"Backspace", Key(X_BACKSPACE, XK_BackSpace, 0x08), 850, Mp1(CVS, 0x0E),
     Mp2(0x08, VK_BACKSPACE)},
    {"Tab", Key(X_TAB, XK_Tab, 0x09), 850, Mp1(CVS, 0x0F), Mp2(0x09, VK_TAB)},
    {"Shift+Tab", Key(X_TAB, XK_ISO_Left_Tab, 0x09, KMOD_SHIFT), 850, Mp1(CVS | KC_SHIFT, 0x0F),
     Mp2(0x09, VK_BACKTAB)},
    {"Esc", Key(X_ESC, XK_Escape, 0x1B), 850, Mp1(CVS, 0x01), Mp2(0x1B, VK_ESC)},
    {"Space", Key(X_SPACE, XK_space, U' '), 850, Mp1(CVS, 0x39), Mp2(' ', VK_SPACE)},
    {"Left", Key(X_LEFT, XK_Left), 850, Mp1(VS, 0x63), Mp2(0, VK_LEFT)},
    {"Right", Key(X_RIGHT, XK_Right), 850, Mp1(VS, 0x64), Mp2(0, VK_RIGHT)},
    {"Up", Key(X_UP, XK_Up), 850, Mp1(VS, 0x61), Mp2(0, VK_UP)},
    {"Down", Key(X_DOWN, XK_Down), 850, Mp1(VS, 0x66), Mp2(0, VK_DOWN)},
    {"keypad Delete", Key(X_KP_DELETE, XK_KP_Delete), 850, Mp1(VS, 0x53), Mp2(0, VK_DELETE)},
    {"keypad point with NumLock", Key(X_KP_DELETE, XK_KP_Decimal, U'.', KMOD_NUMLOCK), 850,
     Mp1(CS, 0x53), Mp2('.', 0)},
    {"grey Delete", Key(X_DELETE, XK_Delete, 0x7F), 850, Mp1(VS, 0x69), Mp2(0, VK_DELETE)},
    {"keypad slash", Key(X_KP_DIVIDE, XK_KP_Divide, U'/'), 850, Mp1(CS, 0x5C), Mp2('/', 0)},
    {"Shift alone", Key(X_SHIFT_L, XK_Shift_L), 850, Mp1(VS | KC_SHIFT, 0x2A), Mp2(0, VK_SHIFT)},
    {"right Shift alone", Key(X_SHIFT_R, XK_Shift_R), 850, Mp1(VS | KC_SHIFT, 0x36),
     Mp2(0, VK_SHIFT)},
    {"Shift released", Released(Key(X_SHIFT_L, XK_Shift_L, 0, KMOD_SHIFT)), 850,
     Mp1(VS | KC_KEYUP, 0x2A), Mp2(0, VK_SHIFT)},
    {"Ctrl alone", Key(X_CTRL_L, XK_Control_L), 850, Mp1(VS | KC_CTRL, 0x1D), Mp2(0, VK_CTRL)},
    {"right Ctrl alone", Key(X_CTRL_R, XK_Control_R), 850, Mp1(VS | KC_CTRL, 0x5B),
     Mp2(0, VK_CTRL)},
    {"AltGr alone", Key(X_ALTGR, XK_ISO_Level3_Shift), 850, Mp1(VS, 0x5E), Mp2(0, VK_ALTGRAF)},
    {"main Enter", Key(X_RETURN, XK_Return, 0x0D), 850, Mp1(CVS, 0x1C), Mp2(0x0D, VK_NEWLINE)},
    {"keypad Enter", Key(X_KP_ENTER, XK_KP_Enter, 0x0D), 850, Mp1(CVS, 0x5A), Mp2(0x0D, VK_ENTER)},
    {"F1", Key(X_F1, XK_F1), 850, Mp1(VS, 0x3B), Mp2(0, VK_F1)},
    {"F12", Key(X_F12, XK_F1 + 11), 850, Mp1(VS, 0x58), Mp2(0, VK_F12)},
    {"a released", Released(Key(X_A, 'a', U'a')), 850, Mp1(CS | KC_KEYUP, 0x1E), Mp2('a', 0)},
    {"Ctrl+Alt+P released", Released(Key(X_P, 'p', 0x10, KMOD_CTRL | KMOD_ALT)), 850,
     Mp1(CS | KC_CTRL | KC_ALT | KC_KEYUP, 0x19), Mp2('p', 0)},
    {"a repeated", Repeated(Key(X_A, 'a', U'a')), 850, Mp1(CS | KC_PREVDOWN, 0x1E), Mp2('a', 0)},
    {"euro sign not in 850", Key(X_E, 0x20AC, U'€', KMOD_ALTGR), 850, Mp1(KC_SCANCODE, 0x12),
     Mp2(0, 0), false, true},
    {"dotless i in 850", Key(X_I, 0x1000131, U'ı'), 850, Mp1(CS, 0x17), Mp2(0xD5, 0)},
    {"dotless i not in 437", Key(X_I, 0x1000131, U'ı'), 437, Mp1(KC_SCANCODE, 0x17), Mp2(0, 0),
     false, true},
    {"dead acute", Key(X_EQUAL, 0xFE51), 850, Mp1(KC_SCANCODE, 0x0D), Mp2(0, 0), true},
    {"e after dead acute", Key(X_E, 'e', U'é'), 850, Mp1(CS, 0x12), Mp2(0x82, 0)},
};

// EXPECT_ rather than ASSERT_ lets every row run after a failure. The row's name and both values
// in hex show which row and which bits differ.
TEST(Keys, DesktopEventsGiveTheseWmCharParameters) {
  for (const Case& c : kCases) {
    const WmCharParams p = TranslateKey(c.key, c.codePage);
    EXPECT_EQ(p.mp1, c.mp1) << c.what << ": mp1 0x" << std::hex << p.mp1 << " expected 0x" << c.mp1;
    EXPECT_EQ(p.mp2, c.mp2) << c.what << ": mp2 0x" << std::hex << p.mp2 << " expected 0x" << c.mp2;
    EXPECT_EQ(p.pending, c.pending) << c.what;
    EXPECT_EQ(p.notInCodePage, c.notInCodePage) << c.what;
  }
}

TEST(Keys, ScanCodesOfXKeyCodes) {
  // X key codes 9 to 96 map straight to scan code x - 8. X_ESC 9 gives 1, and X_F12 96 gives 88,
  // 0x58, as in the F12 row.
  for (ULONG x = 9; x <= 96; ++x) EXPECT_EQ(ScanCodeOfKeycode(x), x - 8) << "X key code " << x;
  // Codes above 96 follow a separate map. 104 to 108 and 110 to 119 run upward from 0x5A, with 127
  // taking 0x5F between them. Codes 0, 8, 97, 133 and 255 have no scan code and give 0.
  struct {
    ULONG x;
    UCHAR scan;
  } const extended[] = {
      {104, 0x5A}, {105, 0x5B}, {106, 0x5C}, {107, 0x5D}, {108, 0x5E}, {127, 0x5F}, {110, 0x60},
      {111, 0x61}, {112, 0x62}, {113, 0x63}, {114, 0x64}, {115, 0x65}, {116, 0x66}, {117, 0x67},
      {118, 0x68}, {119, 0x69}, {0, 0},      {8, 0},      {97, 0},     {133, 0},    {255, 0}};
  for (const auto& e : extended) {
    EXPECT_EQ(ScanCodeOfKeycode(e.x), e.scan) << "X key code " << e.x;
  }
}

}  // namespace
