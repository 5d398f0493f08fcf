// SPDX-License-Identifier: GPL-3.0-or-later
// The logo control (kelmlogo.h). The words are laid out as the design's character boxes
// give them: an em box of width w/8 and height h/2 (the shadow -h/3, upside down) with the
// baseline at half the height; the shadow is sheared by 3/4 of its height.
#include "main/about/kelmlogo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cstdlib>

namespace orthovig::about {

namespace {

constexpr int kEm = 100;  // pixel size the outlines are made at, then scaled

QFont OutlineFont(const char* family, QFont::StyleHint hint) {
  QFont font(QString::fromLatin1(family));
  font.setStyleHint(hint, QFont::ForceOutline);
  font.setPixelSize(kEm);
  return font;
}

// The outline of text with its baseline origin at PM point (x, y) of an image h high,
// character box (cx, cy) and shear (shx, shy).
QPainterPath WordPath(const QFont& font, const QString& text, int h, double x, double y,
                      double cx, double cy, double shx, double shy) {
  QPainterPath glyphs;
  glyphs.addText(0, 0, font, text);
  const double sx = cx / kEm;
  const double sy = cy / kEm;
  const double k = shx / shy;
  // PM: px = x + sx*gx + k*sy*up, py = y + sy*up with up = -gy; image y = h - py.
  const QTransform t(sx, 0, -k * sy, sy, x, h - y);
  return t.map(glyphs);
}

// Draws on the star canvas of an image: y of the design grows upward.
class ImageStarCanvas : public StarCanvas {
 public:
  ImageStarCanvas(QPainter& painter, int height) : painter_(painter), height_(height) {}
  void SetColor(std::uint32_t rgb) override {
    painter_.setPen(QPen(QColor::fromRgb(rgb), 0));
  }
  void PolyLineDisjoint(std::span<const StarPoint> points) override {
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      painter_.drawLine(QPoint(static_cast<int>(points[i].x), Y(points[i].y)),
                        QPoint(static_cast<int>(points[i + 1].x), Y(points[i + 1].y)));
    }
  }

 private:
  int Y(long y) const { return height_ - 1 - static_cast<int>(y); }
  QPainter& painter_;
  int height_;
};

}  // namespace

KelmLogo::KelmLogo(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  timer_.setInterval(kStarPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &KelmLogo::Tick);
}

void KelmLogo::RenderLogo(QImage& image, const QColor& background) {
  image.fill(background);
  const int w = image.width();
  const int h = image.height();
  if (w < 8 || h < 4) return;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);

  // The desktop's substitutes for the two faces differ in width from the originals: a word
  // that would run past the next one (or the control's edge) is narrowed to fit.
  const QFont serif = OutlineFont("Times New Roman", QFont::Serif);
  const QFont sans = OutlineFont("Helvetica", QFont::SansSerif);
  const QString first = QStringLiteral("2Kelm");
  const QString second = QStringLiteral("Software");
  const double x1 = w / 13;
  const double x2 = w / 3 + w / 14;
  const double gap = w / 40.0;
  auto fitted = [](const QFont& font, const QString& text, double cx, double room) {
    const double natural = QFontMetricsF(font).horizontalAdvance(text) * cx / kEm;
    return (natural > room && natural > 0) ? cx * room / natural : cx;
  };
  const double cx1 = fitted(serif, first, w / 8, x2 - x1 - gap);
  const double cx2 = fitted(sans, second, w / 8, w - x2 - gap);

  p.setBrush(Qt::black);
  p.drawPath(WordPath(serif, first, h, x1, h / 2, cx1, -(h / 3), 3, 4));
  p.setBrush(QColor(128, 0, 0));  // dark red
  p.drawPath(WordPath(serif, first, h, x1, h / 2, cx1, h / 2, 0, 1));

  p.setBrush(Qt::black);
  p.drawPath(WordPath(sans, second, h, x2, h / 2, cx2, -(h / 3), 3, 4));
  QPainterPath filled = WordPath(sans, second, h, x2, h / 2, cx2, h / 2, 0, 1);
  filled.setFillRule(Qt::OddEvenFill);
  p.setBrush(QColor(0, 0, 128));  // dark blue
  p.drawPath(filled);
}

void KelmLogo::DrawStarXor(QImage& image, QPoint centre, int detail) {
  QPainter p(&image);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setRenderHint(QPainter::Antialiasing, false);
  ImageStarCanvas canvas(p, image.height());
  ExplodeStar(canvas, StarPoint{centre.x(), image.height() - 1 - centre.y()}, 1, 2, detail);
}

void KelmLogo::Rebuild() {
  image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  RenderLogo(image_, palette().color(QPalette::Window));
  shown_detail_ = 0;
  star_ = QPoint(image_.width() / 2, image_.height() / 2);
}

void KelmLogo::Tick() {
  if (image_.size() != size()) Rebuild();
  if (shown_detail_ != 0) DrawStarXor(image_, shown_at_, shown_detail_);
  shown_detail_ = std::rand() % 2 + 1;
  shown_at_ = star_;
  DrawStarXor(image_, shown_at_, shown_detail_);
  const int w = image_.width();
  const int h = image_.height();
  star_ = QPoint(w > 0 ? std::rand() % w : 0, h > 0 ? std::rand() % h : 0);
  std::rand();
  std::rand();
  update();
}

void KelmLogo::paintEvent(QPaintEvent*) {
  if (image_.size() != size()) Rebuild();
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

void KelmLogo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Rebuild();
}

void KelmLogo::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void KelmLogo::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

}  // namespace orthovig::about
