// SPDX-License-Identifier: GPL-3.0-or-later
// KelmLogo: the maker's logo, "2Kelm" and "Software" in outline fonts (the desktop's
// serif and sans-serif faces in place of the two named ones), each with a mirrored,
// sheared black shadow, the second word filled as a path; and the star animation: on
// every tick of the control's timer a small exploding star flashes at a random place,
// drawn in XOR mode on the control's image so that drawing it again erases it.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "main/about/star.h"

namespace orthovig::about {

inline constexpr int kStarPeriodMs = 120;  // the star animation's timer

class KelmLogo : public QWidget {
  Q_OBJECT
 public:
  explicit KelmLogo(QWidget* parent = nullptr);

  // Draws the logo's words on image (its whole size) over background.
  static void RenderLogo(QImage& image, const QColor& background);
  // Draws the timer's star (scale 1, stage 2) about centre (y grows downward, as on the
  // image) in XOR mode.
  static void DrawStarXor(QImage& image, QPoint centre, int detail);

  // One timer tick: erases the star shown (if any), draws one at the next place.
  void Tick();
  const QImage& Image() const { return image_; }
  QPoint StarPosition() const { return star_; }
  bool Animating() const { return timer_.isActive(); }

  QSize sizeHint() const override { return {320, 90}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Rebuild();

  QImage image_;          // the logo with any star shown; the widget's backing store
  QTimer timer_;
  QPoint star_;           // the next star's centre
  QPoint shown_at_;       // centre of the star now drawn
  int shown_detail_ = 0;  // its detail flag; 0 when no star is drawn
};

}  // namespace orthovig::about
