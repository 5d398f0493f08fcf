// SPDX-License-Identifier: GPL-3.0-or-later
// What the backends that read keys through xkbcommon share: owners of its objects, the
// locale's compose table, and the step that runs a pressed key through a compose sequence.
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "platform/keys.h"

namespace vighook {

struct XkbContextFree {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
};
struct XkbKeymapFree {
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
};
struct XkbStateFree {
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
};
struct XkbComposeTableFree {
  void operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
};
struct XkbComposeStateFree {
  void operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }
};

using XkbContextPtr = std::unique_ptr<xkb_context, XkbContextFree>;
using XkbKeymapPtr = std::unique_ptr<xkb_keymap, XkbKeymapFree>;
using XkbStatePtr = std::unique_ptr<xkb_state, XkbStateFree>;
using XkbComposeTablePtr = std::unique_ptr<xkb_compose_table, XkbComposeTableFree>;
using XkbComposeStatePtr = std::unique_ptr<xkb_compose_state, XkbComposeStateFree>;

// The compose table of the user's locale (LC_ALL, LC_CTYPE, LANG); null when it has none.
XkbComposeTablePtr LocaleComposeTable(xkb_context* ctx);

// Feeds the keysym of a pressed key to the compose sequence and sets key->composing or
// key->character as the sequence goes on, ends or breaks. Keys without a keysym and
// releases are left alone.
void ApplyCompose(xkb_compose_state* compose, platform::DesktopKey* key);

}  // namespace vighook
