// SPDX-License-Identifier: GPL-3.0-or-later
// The orbit display's mathematics: for every sample point of a viewing region, row by row,
// one of four complex maps is iterated and every iterate after the first is plotted,
// coloured by its iteration number; a point ends when it escapes (|z| > 2), when the
// periodicity check finds a cycle, after 255 iterations, or when the abort flag is set.
// The iterate carries over from one point to the next (the periodicity check starts from
// it). No drawing and no threads here: the display plots through a callback.
#pragma once

#include <atomic>
#include <functional>

namespace orthovig::about {

struct Complex {
  double re = 0;
  double im = 0;
};

Complex Mul(Complex a, Complex b);
// a / b; b = 0 gives infinities (the quotient of the doubles).
Complex Div(Complex a, Complex b);
// |a| as max * sqrt(1 + (min/max)^2), |re| or |im| directly when the other part is 0.
double Abs(Complex a);
// ln|a| + i atan2(im, re); 0 for a = 0.
Complex Log(Complex a);
Complex Exp(Complex a);
// a^b = exp(b log a).
Complex Pow(Complex a, Complex b);

// The viewing region.
struct OrbitRegion {
  double xmin = -2.5;
  double xmax = 1.5;
  double ymin = -1.5;
  double ymax = 1.5;
};

inline constexpr int kOrbitMaxIterations = 255;
inline constexpr int kOrbitFirstMap = 4;  // the map the display starts with
inline constexpr int kOrbitColours = 16;  // colours of the palette the dots cycle through

// Next map type: 1, 2, 3, 4, then 1 again.
int NextOrbitMap(int map);

// Receives one dot: column (0 = left), row (0 = bottom), colour index. Only dots inside
// the window are passed.
using OrbitPlot = std::function<void(int column, int row, int colour)>;

class OrbitComputer {
 public:
  // width, height: the window in pixels; colours: the device's number of colours (> 0).
  OrbitComputer(int width, int height, int colours = kOrbitColours);

  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Whether anything can be drawn: at least two pixels each way.
  bool CanDraw() const { return width_ >= 2 && height_ >= 2; }
  const OrbitRegion& Region() const { return region_; }
  void SetRegion(const OrbitRegion& region) { region_ = region; }
  // Half a pixel of the region: the closeness of the periodicity check.
  double Tolerance() const;

  // Iterates the point (x, y) with map (1..4) and returns the number of iterations made.
  // plot gets every iterate after the first that lands in the window; abort (may be null)
  // is read after each plotted iterate and ends the point when set.
  int ComputePoint(int map, double x, double y, const OrbitPlot& plot,
                   const std::atomic<bool>* abort);

  // Computes row (0 = bottom) column by column, stopping early when abort is set.
  void DrawRow(int map, int row, const OrbitPlot& plot, const std::atomic<bool>* abort);

  // The periodicity check on iterate z (run when the iteration count is a multiple of the
  // interval); true for a cycle. Public for the tests.
  bool PeriodicityCheck(Complex z);
  // Restarts the check from the current iterate, as each point does.
  void StartPeriodicity();
  int Interval() const { return interval_; }
  Complex Iterate() const { return z_; }
  void SetIterate(Complex z) { z_ = z; }

 private:
  int width_;
  int height_;
  int colours_;
  OrbitRegion region_;
  Complex z_;             // the iterate; kept from one point to the next
  Complex c_;             // the parameter
  Complex saved_;         // periodicity: saved iterate
  int interval_ = 3;      // periodicity: check interval k
  int counter_ = 1;
  int previous_counter_ = 1;
};

}  // namespace orthovig::about
