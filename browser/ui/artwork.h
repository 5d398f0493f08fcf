// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's pictures, drawn by the program: the eleven frames of the busy animation (a
// magnifying glass sweeping over a page of words) and the window icon.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <vector>

namespace vigdict::ui {

// Frame `index` (0 .. kFrameCount-1) of the busy animation, size x size pixels.
[[nodiscard]] QImage PaintBusyFrame(int index, int size);
// All frames at kFrameSize.
[[nodiscard]] std::vector<QPixmap> BusyFrames();
// The program's icon at size x size pixels.
[[nodiscard]] QImage PaintIcon(int size);
[[nodiscard]] QIcon BrowserIcon();

}  // namespace vigdict::ui
