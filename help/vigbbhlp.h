// SPDX-License-Identifier: GPL-3.0-or-later
// libvigbbhlp.so: bubble help for dialogs. While the user holds the right mouse button
// over a control of a registered window, a speech bubble with the control's help text
// appears with its lower-left corner at the pointer; releasing the button, a command
// (a left click or a key) or a change of activation hides it. The text of a control is
// the string of a resource module whose id equals the control's id (controlid.h), at most
// 127 characters, word-wrapped into centred lines.
//
// Per registered window:  no bubble --right press over a control with a text--> shown
//                         shown --right release | command | activation--> no bubble
// The bubble pictures (mask and image) are made with the first registration and released
// with the last deregistration.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/functiontable.h"
#include "platform/types.h"

class QWidget;

namespace vigbbhlp {

using platform::BOOL;
using platform::LONG;
using platform::MPARAM;
using platform::MRESULT;
using platform::ULONG;

// One entry of a string table: the id (a control id for bubble help) and its text, in the
// program's code page (the texts of this system are ASCII).
struct StringResource {
  ULONG id;
  const char* text;
};

// The resources of one module (the program, a library): its string tables. Strings are
// copied in; a later table's id replaces an earlier one's.
class ResourceModule {
 public:
  explicit ResourceModule(std::string name) : name_(std::move(name)) {}
  void AddStrings(std::span<const StringResource> strings);
  void AddString(ULONG id, const char* text);
  const std::string& Name() const { return name_; }
  // The text of id, or null when the module has none.
  const std::string* FindString(ULONG id) const;

 private:
  std::string name_;
  std::map<ULONG, std::string> strings_;
};

// A module handle: the resources a caller names. Null is no module.
using HMODULE = const ResourceModule*;

// Copies string id of module into buffer (bufferMax bytes including the terminating
// zero, so at most bufferMax - 1 characters) and returns the number of characters copied;
// 0 when there is no such string (or no module, no buffer, bufferMax < 1). Any thread.
LONG WinLoadString(HMODULE module, ULONG id, LONG bufferMax, char* buffer);

// Messages of the bubble procedure.
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG UM_HIDEBUBBLE = 0x1407;  // WM_USER+1031: hide the bubble
inline constexpr ULONG UM_SHOWBUBBLE = 0x1408;  // WM_USER+1032: show it; mp1 = QWidget*

// Longest bubble text: the string load reads at most 128 bytes, terminator included.
inline constexpr LONG kBubbleTextMax = 128;

// Registers window (a dialog or main window) for bubble help with the strings of module.
// third and fourth are kept without effect (callers pass 0 and 1). The same window
// registered twice has two entries; the first one works. Always returns 1. Main (GUI)
// thread. Call at dialog initialisation; deregister before the window is destroyed (a
// window destroyed while registered is deregistered then).
BOOL URegister(QWidget* window, HMODULE module, ULONG third, ULONG fourth);

// Hides the window's bubble and ends its registration; a window without one is ignored.
// Always returns 1. GUI thread.
BOOL UDeregister(QWidget* window);

// The bubble procedure of a registered window: WM_BUTTON2DOWN (mp1 = the QWidget under
// the pointer; when no bubble shows, sends UM_SHOWBUBBLE and consumes the press: answer
// 1), WM_BUTTON2UP, WM_COMMAND, WM_ACTIVATE (send UM_HIDEBUBBLE; answer 0 so the window's
// own handling goes on), UM_HIDEBUBBLE, UM_SHOWBUBBLE (mp1 = the control). Returns 0 for
// an unregistered window. Called by the library's event filter; the window's dialog code
// may call it too (e.g. WM_COMMAND before acting on a button). GUI thread.
MRESULT UWndProc(QWidget* window, ULONG msg, MPARAM mp1, MPARAM mp2);

// What the tests and the program may ask about the library's state.
struct BubbleState {
  int registrations = 0;          // entries in the registration list
  bool pictures_loaded = false;   // the mask and image exist
  int picture_loads = 0;          // how often they were made since the process started
  QWidget* bubble_window = nullptr;  // the bubble's own top-level window, or null
  bool shown = false;             // a bubble is on the screen
  std::string text;               // the text of the bubble shown (empty when none)
  std::vector<std::string> lines; // its lines as drawn
};
BubbleState QueryBubbleState();

// The library's function table for the fault logger (module "vigbbhlp").
extern const orthovig::ModuleFunctionTable intaddVigbbhlp;

}  // namespace vigbbhlp
