// SPDX-License-Identifier: GPL-3.0-or-later
// The exploding star of the logo: segment tables T1 to T16 in star units, drawn with
// four-fold rotational symmetry about a centre, in stages with sub-stars at the tips.
// Drawing goes to a StarCanvas, so the geometry is tested without a display; the logo
// control draws on an image in XOR mode, where a second identical drawing erases the
// first.
#pragma once

#include <cstdint>
#include <span>

namespace orthovig::about {

// One segment (x1, y1)-(x2, y2) of a star table, in star units.
struct StarSegment {
  int x1, y1, x2, y2;
};

// A point in the canvas's units (y grows upward, as the design draws).
struct StarPoint {
  long x, y;
};

extern const StarSegment kStarT1[1];
extern const StarSegment kStarT2[2];
extern const StarSegment kStarT4[4];
extern const StarSegment kStarT8[8];
extern const StarSegment kStarT16[16];

// Where a star is drawn.
class StarCanvas {
 public:
  virtual ~StarCanvas() = default;
  // The colour of the following lines, 0xRRGGBB.
  virtual void SetColor(std::uint32_t rgb) = 0;
  // Draws disjoint segments: points 0-1, 2-3, ... (an even number of points).
  virtual void PolyLineDisjoint(std::span<const StarPoint> points) = 0;
  // Called once after each table has been drawn (the design paused a millisecond there).
  virtual void TableDone() {}
};

// The four rotations of (x, y) about centre: (cx+x, cy+y), (cx-x, cy-y), (cx-y, cy+x),
// (cx+y, cy-x).
void RotatePoint(StarPoint centre, long x, long y, StarPoint out[4]);

// Draws count entries of table at scale about centre, each segment in its four rotations
// (one PolyLineDisjoint of 8 points per segment).
void DrawLines(StarCanvas& canvas, StarPoint centre, std::span<const StarSegment> table,
               long scale, std::size_t count);

// The sub-star scale of a star of scale a: a / 4, or 1 when that is below 2.
long SubStarScale(long a);

// Draws the star of scale a up to stage b (1: T1; 2: T2 with white sub-stars; 3: T4 with
// red sub-stars; 4: T8 with green ones; above: T16 with blue ones) about centre. The
// sub-stars are drawn when detail is non-zero.
void ExplodeStar(StarCanvas& canvas, StarPoint centre, long a, long b, int detail);

}  // namespace orthovig::about
