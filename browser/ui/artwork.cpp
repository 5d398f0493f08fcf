// SPDX-License-Identifier: GPL-3.0-or-later
// The busy animation's frames and the icon (see artwork.h). Everything is drawn in a
// 48 x 48 design space and scaled.
#include "browser/ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "browser/core/ids.h"

namespace vigdict::ui {
namespace {

// A sheet of paper with lines of "words": blue ones and a red one, as the list shows them.
void PaintPage(QPainter& p, const QRectF& page) {
  QLinearGradient paper(page.topLeft(), page.bottomRight());
  paper.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
  paper.setColorAt(1, QColor(0xE8, 0xEE, 0xF6));
  p.setPen(QPen(QColor(0x6B, 0x7A, 0x90), 1.0));
  p.setBrush(paper);
  p.drawRoundedRect(page, 2.5, 2.5);
  // A folded corner.
  const qreal fold = page.width() * 0.22;
  QPainterPath corner;
  corner.moveTo(page.right() - fold, page.top());
  corner.lineTo(page.right(), page.top() + fold);
  corner.lineTo(page.right() - fold, page.top() + fold);
  corner.closeSubpath();
  p.setBrush(QColor(0xC9, 0xD3, 0xE2));
  p.drawPath(corner);
  // Lines of words.
  const qreal left = page.left() + page.width() * 0.14;
  const qreal width = page.width() * 0.72;
  const qreal step = page.height() / 8.0;
  static constexpr qreal kLengths[] = {0.55, 0.9, 0.7, 0.85, 0.45, 0.8};
  for (int i = 0; i < 6; ++i) {
    const qreal y = page.top() + step * (i + 1.6);
    const qreal len = width * kLengths[i] * (i == 0 ? 0.9 : 1.0);
    const QColor ink = i == 3 ? QColor(0xC6, 0x28, 0x28) : QColor(0x1F, 0x4E, 0xC8);
    p.setPen(QPen(ink, step * 0.42, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, y), QPointF(left + len, y));
  }
}

// A magnifying glass with its lens centred at c, lens radius r.
void PaintGlass(QPainter& p, QPointF c, qreal r) {
  // Handle, down and to the right.
  const QPointF a = c + QPointF(r * 0.72, r * 0.72);
  const QPointF b = c + QPointF(r * 1.75, r * 1.75);
  p.setPen(QPen(QColor(0x4A, 0x32, 0x1E), r * 0.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(a, b);
  p.setPen(QPen(QColor(0x8B, 0x5E, 0x3C), r * 0.3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(a + QPointF(r * 0.2, r * 0.2), b);
  // Lens: tinted glass with a highlight.
  QRadialGradient glass(c - QPointF(r * 0.35, r * 0.35), r * 1.3);
  glass.setColorAt(0, QColor(255, 255, 255, 150));
  glass.setColorAt(0.6, QColor(170, 205, 255, 90));
  glass.setColorAt(1, QColor(90, 140, 220, 120));
  p.setBrush(glass);
  p.setPen(QPen(QColor(0x33, 0x3D, 0x4D), r * 0.22));
  p.drawEllipse(c, r, r);
  p.setPen(QPen(QColor(255, 255, 255, 200), r * 0.12, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(c.x() - r * 0.7, c.y() - r * 0.7, r * 1.4, r * 1.4), 100 * 16, 70 * 16);
}

}  // namespace

QImage PaintBusyFrame(int index, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);
  PaintPage(p, QRectF(6.5, 4.5, 30, 38));
  // The glass sweeps along the lines, from the top left to the bottom right on a gentle
  // wave, so that going forward and back looks like reading.
  const qreal t = kFrameCount > 1 ? static_cast<qreal>(index) / (kFrameCount - 1) : 0.0;
  const QPointF centre(12.0 + 18.0 * t, 13.0 + 14.0 * t + 3.0 * std::sin(t * 3.14159 * 2));
  PaintGlass(p, centre, 7.0);
  return image;
}

std::vector<QPixmap> BusyFrames() {
  std::vector<QPixmap> frames;
  frames.reserve(kFrameCount);
  for (int i = 0; i < kFrameCount; ++i) frames.push_back(QPixmap::fromImage(PaintBusyFrame(i, kFrameSize)));
  return frames;
}

QImage PaintIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);
  // An open book: two pages on a dark blue cover.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1B, 0x3A, 0x8A));
  p.drawRoundedRect(QRectF(2, 9, 44, 31), 3, 3);
  PaintPage(p, QRectF(4.5, 7, 19.5, 30));
  PaintPage(p, QRectF(24, 7, 19.5, 30));
  PaintGlass(p, QPointF(27, 22), 8.5);
  return image;
}

QIcon BrowserIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(PaintIcon(size)));
  return icon;
}

}  // namespace vigdict::ui
