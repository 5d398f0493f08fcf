// SPDX-License-Identifier: GPL-3.0-or-later
// The orbit display's mathematics (orbitmath.h).
#include "main/about/orbitmath.h"

#include <algorithm>
#include <cmath>

namespace orthovig::about {

Complex Mul(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

Complex Div(Complex a, Complex b) {
  const double d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

double Abs(Complex a) {
  const double x = std::fabs(a.re);
  const double y = std::fabs(a.im);
  // The early returns keep 0/0 out of r, and scaling by the larger part keeps the squares from
  // overflowing; for 3+4i this gives 4*sqrt(1+0.5625) = 5.
  if (x == 0) return y;
  if (y == 0) return x;
  const double hi = std::max(x, y);
  const double lo = std::min(x, y);
  const double r = lo / hi;
  return hi * std::sqrt(1 + r * r);
}

Complex Log(Complex a) {
  const double m = Abs(a);
  // Returning 0 here makes Pow(0, b) come out as Exp(0) = 1.
  if (m == 0) return {};
  return {std::log(m), std::atan2(a.im, a.re)};
}

Complex Exp(Complex a) {
  const double e = std::exp(a.re);
  return {e * std::cos(a.im), e * std::sin(a.im)};
}

Complex Pow(Complex a, Complex b) { return Exp(Mul(b, Log(a))); }

// Any value of 4 or more wraps to 1.
int NextOrbitMap(int map) { return map >= 4 ? 1 : map + 1; }

OrbitComputer::OrbitComputer(int width, int height, int colours)
    : width_(width), height_(height), colours_(colours > 0 ? colours : 1) {}

void OrbitComputer::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
}

double OrbitComputer::Tolerance() const {
  // With the default region and a width of 401, this is 4 / 800 = 0.005.
  return (region_.xmax - region_.xmin) / (2.0 * (width_ - 1));
}

void OrbitComputer::StartPeriodicity() {
  saved_ = z_;
  counter_ = 1;
  previous_counter_ = 1;
  interval_ = 3;
}

bool OrbitComputer::PeriodicityCheck(Complex z) {
  const double d = Abs({z.re - saved_.re, z.im - saved_.im});
  // Far from the saved iterate: once the check count passes the interval, the interval doubles and
  // z becomes the new saved iterate. Otherwise only the count grows.
  if (!(d < Tolerance())) {
    if (interval_ < counter_) {
      ++counter_;
      interval_ *= 2;
      counter_ = 1;
      saved_ = z;
    } else {
      ++counter_;
    }
    return false;
  }
  // A near return reports a cycle only when it comes after the same check count as the one before
  // it. The first near return just records the count and restarts it.
  if (previous_counter_ == counter_) return true;
  previous_counter_ = counter_;
  counter_ = 1;
  return false;
}

namespace {

// Truncation toward zero of a coordinate, held far outside any window so that the
// conversion is defined; NaN maps outside too.
long Truncate(double v) {
  if (!(v > -1e9)) return -1000000000L;
  if (v > 1e9) return 1000000000L;
  return static_cast<long>(v);
}

}  // namespace

int OrbitComputer::ComputePoint(int map, double x, double y, const OrbitPlot& plot,
                                const std::atomic<bool>* abort) {
  const Complex p{x, y};
  int n = 0;
  StartPeriodicity();
  // Map 1 starts at 0 with the point as parameter. Maps 2 and 3 start at the point with the point
  // as parameter. Map 4 and any other value start at the point with parameter 0.
  switch (map) {
    case 1: z_ = {}; c_ = p; break;
    case 2: z_ = p; c_ = p; break;
    case 3: z_ = p; c_ = p; break;
    default: z_ = p; c_ = {}; break;
  }
  const double w1 = width_ - 1;
  const double h1 = height_ - 1;
  const double xspan = region_.xmax - region_.xmin;
  const double yspan = region_.ymax - region_.ymin;
  while (n < kOrbitMaxIterations) {
    switch (map) {
      case 2:
        z_ = Pow(c_, z_);
        break;
      case 3:
        z_ = Mul(z_, z_);
        z_ = {z_.re + c_.re, z_.im + c_.im};
        // Only map 3 changes the parameter: it becomes half of itself plus the new iterate.
        c_ = {c_.re / 2 + z_.re, c_.im / 2 + z_.im};
        break;
      default:  // 1 and 4
        z_ = Mul(z_, z_);
        z_ = {z_.re + c_.re, z_.im + c_.im};
        break;
    }
    // The first iterate is never plotted and never reads abort. A point that escapes at once
    // therefore leaves the abort check to DrawRow.
    if (n > 0) {
      const long col = Truncate(w1 * (z_.re - region_.xmin) / xspan);
      // This equals h1 * (im - ymin) / yspan, so ymin lands on row 0 (the bottom) and ymax lands
      // on row h1.
      const long row = Truncate(h1 + h1 * (z_.im - region_.ymax) / yspan);
      if (col >= 0 && col < width_ && row >= 0 && row < height_ && plot) {
        plot(static_cast<int>(col), static_cast<int>(row), n % colours_);
      }
      if (abort != nullptr && abort->load(std::memory_order_relaxed)) return n;
    }
    ++n;
    // The periodicity check runs only when n is a multiple of the current interval, before the
    // escape test.
    if (n % interval_ == 0 && PeriodicityCheck(z_)) return n;
    const double m = Abs(z_);
    // A value that is no longer a number has escaped as surely as a large one.
    if (m > 2 || std::isnan(m)) return n;
  }
  return n;
}

void OrbitComputer::DrawRow(int map, int row, const OrbitPlot& plot,
                            const std::atomic<bool>* abort) {
  if (!CanDraw()) return;
  const double w1 = width_ - 1;
  const double h1 = height_ - 1;
  // Rows map linearly to y: row 0 gives ymin and row h1 gives ymax.
  const double y = region_.ymin + row * (region_.ymax - region_.ymin) / h1;
  for (int column = 0; column <= width_ - 1; ++column) {
    const double x = region_.xmin + column * (region_.xmax - region_.xmin) / w1;
    ComputePoint(map, x, y, plot, abort);
    if (abort != nullptr && abort->load(std::memory_order_relaxed)) return;
  }
}

}  // namespace orthovig::about
