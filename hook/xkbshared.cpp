// SPDX-License-Identifier: GPL-3.0-or-later
// Compose sequences through xkbcommon (see xkbshared.h).
#include "hook/xkbshared.h"

#include <cstdlib>
#include <string_view>

#include "platform/codepage.h"

namespace vighook {

XkbComposeTablePtr LocaleComposeTable(xkb_context* ctx) {
  // The first non-empty variable among LC_ALL, LC_CTYPE and LANG wins. "C" is used when all are
  // unset or empty.
  const char* locale = "C";
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  return XkbComposeTablePtr(
      xkb_compose_table_new_from_locale(ctx, locale, XKB_COMPOSE_COMPILE_NO_FLAGS));
}

void ApplyCompose(xkb_compose_state* compose, platform::DesktopKey* key) {
  // Only presses that have a keysym advance the sequence.
  if (!compose || key->release || key->keysym == XKB_KEY_NoSymbol) return;
  xkb_compose_state_feed(compose, key->keysym);
  switch (xkb_compose_state_get_status(compose)) {
    case XKB_COMPOSE_COMPOSING:
      key->composing = true;
      break;
    case XKB_COMPOSE_COMPOSED: {
      // Only the first character of the composed text is kept. A decode failure gives 0. The reset
      // lets the next key start a fresh sequence.
      char utf8[64] = {};
      xkb_compose_state_get_utf8(compose, utf8, sizeof utf8);
      std::string_view text(utf8);
      std::size_t pos = 0;
      char32_t c = 0;
      key->character = platform::DecodeUtf8(text, &pos, &c) ? c : 0;
      xkb_compose_state_reset(compose);
      break;
    }
    // The sequence is reset so the following key starts over.
    case XKB_COMPOSE_CANCELLED:
      key->composing = true;  // the broken sequence types nothing
      xkb_compose_state_reset(compose);
      break;
    case XKB_COMPOSE_NOTHING:
      break;
  }
}

}  // namespace vighook
