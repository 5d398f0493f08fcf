// SPDX-License-Identifier: GPL-3.0-or-later
// The exploding star's tables and drawing (star.h).
#include "main/about/star.h"

namespace orthovig::about {

// Each table starts where the previous one ends on the x axis (T1 ends at 4, T2 starts at 4, and
// so on until T16 reaches 30), so drawing the stages in order grows each arm outward.
const StarSegment kStarT1[1] = {{0, 0, 4, 0}};
const StarSegment kStarT2[2] = {{4, 0, 9, 0}, {3, 3, 6, 6}};
const StarSegment kStarT4[4] = {{9, 0, 15, 0}, {8, 3, 14, 6}, {6, 6, 11, 11}, {3, 8, 6, 14}};
const StarSegment kStarT8[8] = {{15, 0, 22, 0}, {15, 3, 22, 5}, {14, 6, 21, 9},
                                {12, 8, 19, 12}, {11, 11, 16, 16}, {8, 12, 12, 19},
                                {6, 14, 9, 21},  {3, 15, 5, 22}};
const StarSegment kStarT16[16] = {
    {22, 0, 30, 0},   {22, 2, 30, 3},   {22, 5, 29, 6},   {21, 7, 29, 9},
    {21, 9, 28, 12},  {19, 10, 27, 14}, {19, 12, 25, 16}, {17, 14, 23, 19},
    {16, 16, 22, 22}, {14, 17, 19, 23}, {12, 19, 16, 25}, {10, 19, 14, 27},
    {9, 21, 12, 28},  {7, 21, 9, 29},   {5, 22, 6, 29},   {2, 22, 3, 30}};

// The four results are (x, y) turned by 0, 180, 90 and 270 degrees about c; for c = (0, 0) and (9,
// 0) they are (9, 0), (-9, 0), (0, 9) and (0, -9).
void RotatePoint(StarPoint c, long x, long y, StarPoint out[4]) {
  out[0] = {c.x + x, c.y + y};
  out[1] = {c.x - x, c.y - y};
  out[2] = {c.x - y, c.y + x};
  out[3] = {c.x + y, c.y - x};
}

void DrawLines(StarCanvas& canvas, StarPoint c, std::span<const StarSegment> table, long s,
               std::size_t count) {
  // A count beyond the table is clamped to its size, so a large count draws the whole table.
  if (count > table.size()) count = table.size();
  for (std::size_t i = 0; i < count; ++i) {
    const StarSegment& g = table[i];
    // Both ends of the segment get the same four rotations, paired start then end; T1 at scale 2
    // about (10, 10) gives (10,10)-(18,10), (10,10)-(2,10), (10,10)-(10,18) and (10,10)-(10,2), a
    // plus sign.
    const StarPoint points[8] = {
        {c.x + s * g.x1, c.y + s * g.y1}, {c.x + s * g.x2, c.y + s * g.y2},
        {c.x - s * g.x1, c.y - s * g.y1}, {c.x - s * g.x2, c.y - s * g.y2},
        {c.x - s * g.y1, c.y + s * g.x1}, {c.x - s * g.y2, c.y + s * g.x2},
        {c.x + s * g.y1, c.y - s * g.x1}, {c.x + s * g.y2, c.y - s * g.x2}};
    canvas.PolyLineDisjoint(points);
  }
  // This runs once per call, even when count is zero.
  canvas.TableDone();
}

long SubStarScale(long a) {
  const long c = a / 4;
  // a = 12 gives 3, a = 8 gives 2, and any a below 8 gives 1.
  return c < 2 ? 1 : c;
}

namespace {

template <std::size_t N>
void Table(StarCanvas& canvas, StarPoint c, const StarSegment (&t)[N], long s) {
  DrawLines(canvas, c, t, s, N);
}

// Sub-stars of table sub at scale sub_scale around each end point (x2, y2) of tips, scaled
// by a, in its four rotations.
template <std::size_t N, std::size_t M>
void AtTips(StarCanvas& canvas, StarPoint c, const StarSegment (&tips)[N], long a,
            const StarSegment (&sub)[M], long sub_scale) {
  for (const StarSegment& tip : tips) {
    StarPoint around[4];
    // The tip's end point is scaled by a, the star's own scale, so each sub-star sits on a drawn
    // tip while it is drawn at sub_scale.
    RotatePoint(c, a * tip.x2, a * tip.y2, around);
    for (const StarPoint& p : around) Table(canvas, p, sub, sub_scale);
  }
}

}  // namespace

// Each stage also redraws every smaller table before its own, so stage b draws T1 up to its own
// table; b of 1 or less draws T1 only.
void ExplodeStar(StarCanvas& canvas, StarPoint c, long a, long b, int detail) {
  const long sub = SubStarScale(a);
  canvas.SetColor(0xFF0000);
  Table(canvas, c, kStarT1, a);
  if (b < 2) return;
  canvas.SetColor(0xFFA000);
  Table(canvas, c, kStarT2, a);
  if (b == 2) {
    if (detail != 0) {
      canvas.SetColor(0xFFFFFF);
      // (9, 0) and (6, 6) are the end points of T2's two segments; their four rotations give eight
      // sub-stars.
      for (const StarPoint q : {StarPoint{9, 0}, StarPoint{6, 6}}) {
        StarPoint around[4];
        RotatePoint(c, a * q.x, a * q.y, around);
        for (const StarPoint& p : around) Table(canvas, p, kStarT2, sub);
      }
    }
    return;
  }
  canvas.SetColor(0xFFFF00);
  Table(canvas, c, kStarT4, a);
  if (b == 3) {
    if (detail != 0) {
      canvas.SetColor(0xFF0000);
      AtTips(canvas, c, kStarT4, a, kStarT4, sub);
    }
    return;
  }
  canvas.SetColor(0xFFFFA0);
  Table(canvas, c, kStarT8, a);
  if (b == 4) {
    if (detail != 0) {
      for (const StarSegment& tip : kStarT8) {
        StarPoint around[4];
        RotatePoint(c, a * tip.x2, a * tip.y2, around);
        // The colour is set again for each tip because it alternates between the T2 and T4
        // sub-stars.
        canvas.SetColor(0x00FF00);
        for (const StarPoint& p : around) Table(canvas, p, kStarT2, sub);
        canvas.SetColor(0x00FFA0);
        for (const StarPoint& p : around) Table(canvas, p, kStarT4, sub);
      }
    }
    return;
  }
  canvas.SetColor(0xFFFFFF);
  Table(canvas, c, kStarT16, a);
  if (detail != 0) {
    for (const StarSegment& tip : kStarT16) {
      StarPoint around[4];
      RotatePoint(c, a * tip.x2, a * tip.y2, around);
      canvas.SetColor(0x0000FF);
      for (const StarPoint& p : around) Table(canvas, p, kStarT2, sub);
      canvas.SetColor(0x00A0FF);
      for (const StarPoint& p : around) Table(canvas, p, kStarT4, sub);
      // T8 sub-stars appear only when sub is above 2, that is, for a of 12 or more.
      if (sub > 2) {
        canvas.SetColor(0xA0B4FF);
        for (const StarPoint& p : around) Table(canvas, p, kStarT8, sub);
      }
    }
  }
}

}  // namespace orthovig::about
