// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program icons at build time: orthovig.png (the checker: a watchful eye over a
// wavy underline), vigdict.png (the dictionary browser: a book and a magnifying glass) and
// vigfldr.png (the desktop folder). Usage: makeicons OUTPUT_DIR [SIZE]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstdlib>

namespace {

// All drawing is done on a 100 x 100 canvas scaled to the icon size.
void Eye(QPainter& p, QPointF centre, double width) {
  // Both lid curves have their control point h from the centre line, so each one peaks h/2 away: a
  // width of 70 gives h = 29.4 and a lid opening 14.7 above and below the centre.
  const double h = width * 0.42;
  QPainterPath lid;
  lid.moveTo(centre.x() - width / 2, centre.y());
  lid.quadTo(centre.x(), centre.y() - h, centre.x() + width / 2, centre.y());
  lid.quadTo(centre.x(), centre.y() + h, centre.x() - width / 2, centre.y());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 250, 246));
  p.drawPath(lid);
  // The gradient's radius of 0.2 × width is slightly larger than the 0.19 × width iris disc, so
  // the darkest colour is never fully reached at the rim.
  QRadialGradient iris(centre, width * 0.2);
  iris.setColorAt(0.0, QColor(90, 200, 170));
  iris.setColorAt(1.0, QColor(20, 110, 100));
  p.setBrush(iris);
  p.drawEllipse(centre, width * 0.19, width * 0.19);
  p.setBrush(QColor(15, 25, 35));
  p.drawEllipse(centre, width * 0.085, width * 0.085);
  p.setBrush(Qt::white);
  // The highlight sits up and to the left of the pupil.
  p.drawEllipse(centre + QPointF(-width * 0.06, -width * 0.06), width * 0.035, width * 0.035);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(15, 40, 60), width * 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The outline is stroked last so it covers the edges of the white, iris and pupil fills.
  p.drawPath(lid);
}

void Squiggle(QPainter& p, double x0, double x1, double y, double amplitude) {
  QPainterPath wave;
  wave.moveTo(x0, y);
  const double step = 5.0;
  bool up = true;
  // Each step adds one half wave 5 units long, alternating up and down; the 0.01 tolerance stops
  // floating error from dropping the last step. From 22 to 78 that is 11 half waves, ending at 77.
  for (double x = x0; x + step <= x1 + 0.01; x += step) {
    // The control point lies a full amplitude off the line, so the curve itself reaches half of
    // it.
    wave.quadTo(x + step / 2, y + (up ? -amplitude : amplitude), x + step, y);
    up = !up;
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(225, 45, 45), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);
}

void Tile(QPainter& p, QColor top, QColor bottom) {
  QLinearGradient g(0, 0, 0, 100);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // A 92-unit rounded square inset 4 units on every side of the 100-unit canvas.
  p.drawRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
  p.setBrush(QColor(255, 255, 255, 28));
  // A translucent white top half laid over the gradient lightens the upper part of the tile.
  p.drawRoundedRect(QRectF(4, 4, 92, 46), 20, 20);
}

void Checker(QPainter& p) {
  Tile(p, QColor(52, 120, 200), QColor(22, 56, 112));
  Eye(p, QPointF(50, 44), 70);
  Squiggle(p, 22, 78, 76, 4.5);
}

void Browser(QPainter& p) {
  Tile(p, QColor(70, 150, 120), QColor(28, 80, 66));
  // The book: cover, page block and spine.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 246, 232));
  // The page block is drawn first and sits 4 units right and below the cover drawn next, so only
  // its right and bottom edges show.
  p.drawRoundedRect(QRectF(26, 20, 46, 60), 4, 4);
  p.setBrush(QColor(150, 40, 45));
  p.drawRoundedRect(QRectF(22, 16, 46, 60), 5, 5);
  p.setBrush(QColor(115, 25, 32));
  // A darker 8-unit band down the cover's left edge forms the spine.
  p.drawRect(QRectF(22, 16, 8, 60));
  p.setPen(QPen(QColor(245, 210, 120), 2.5));
  // Two gold lines, the second shorter, stand for a title on the cover.
  p.drawLine(QPointF(38, 30), QPointF(60, 30));
  p.drawLine(QPointF(38, 37), QPointF(54, 37));
  // The magnifying glass.
  p.setPen(QPen(QColor(40, 40, 45), 7, Qt::SolidLine, Qt::RoundCap));
  // The handle is drawn before the lens so the lens covers its inner end.
  p.drawLine(QPointF(70, 72), QPointF(84, 86));
  p.setPen(QPen(QColor(230, 230, 235), 5));
  p.setBrush(QColor(190, 225, 255, 150));
  p.drawEllipse(QPointF(61, 62), 13, 13);
}

void Folder(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 140, 30));
  QPainterPath back;
  back.addRoundedRect(QRectF(8, 20, 84, 66), 7, 7);
  back.addRoundedRect(QRectF(8, 14, 36, 16), 5, 5);
  // The body and the tab are merged into one outline so they fill as a single shape.
  p.drawPath(back.simplified());
  QLinearGradient g(0, 30, 0, 88);
  g.setColorAt(0, QColor(255, 210, 90));
  g.setColorAt(1, QColor(236, 168, 40));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(8, 30, 84, 56), 7, 7);
  // A smaller eye is drawn on the folder's front panel.
  Eye(p, QPointF(50, 56), 42);
}

bool Save(void (*draw)(QPainter&), int size, const QString& path) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaling maps the 100-unit canvas onto the image size, so every drawing function works in
  // canvas units.
  p.scale(size / 100.0, size / 100.0);
  draw(p);
  // Painting is ended before the image is saved, so every stroke has reached the image.
  p.end();
  return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the tool run at build time without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: makeicons OUTPUT_DIR [SIZE]\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // atoi gives 0 for text that is not a number, which the range check below refuses.
  const int size = argc > 2 ? std::atoi(argv[2]) : 128;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "makeicons: size must be 16..1024\n");
    return 2;
  }
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "makeicons: cannot create %s\n", argv[1]);
    return 1;
  }
  // The && chain stops at the first icon that fails to save, so the later ones are not written.
  const bool ok = Save(Checker, size, dir.filePath("orthovig.png")) &&
                  Save(Browser, size, dir.filePath("vigdict.png")) &&
                  Save(Folder, size, dir.filePath("vigfldr.png"));
  if (!ok) {
    std::fprintf(stderr, "makeicons: cannot write the icons into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
