// SPDX-License-Identifier: GPL-3.0-or-later
// Line breaking of a bubble-help text: each line takes as much of the rest of the text as
// fits the width, broken after a blank; a word wider than the whole line is cut where it
// stops fitting. Blanks at a break are dropped; a line feed breaks the line. Each line is
// drawn centred by the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vigbbhlp {

// measure: the width of a piece of text in the caller's units. width: the line width.
// Returns the lines in order; none for an empty text. Always makes progress, even when not
// one character fits (a line then holds one character).
std::vector<std::string> BreakBubbleLines(std::string_view text, int width,
                                          const std::function<int(std::string_view)>& measure);

}  // namespace vigbbhlp
