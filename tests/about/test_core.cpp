// SPDX-License-Identifier: GPL-3.0-or-later
// The product information's logic: the logo display time, the star drawing, the orbit
// maths and the web launcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <tuple>

#include "main/about/logotime.h"
#include "main/about/orbitmath.h"
#include "main/about/star.h"
#include "main/about/weblaunch.h"
#include "platform/profile.h"
#include "testing/tempdir.h"

namespace orthovig::about {
namespace {

TEST(LogoTime, SettingTexts) {
  const struct {
    const char* text;
    LONG expected;
  } cases[] = {
      {"X", 2},         // the default of a missing key
      {"Xyz", 2},       // anything starting with X
      {"0", 0},         // no logo
      {"", 0},          // an empty setting: no digits
      {"1500", 1500},
      {"-1", -1},       // until closed
      {"+25", 25},
      {"  40", 40},     // leading blanks
      {"12ms", 12},     // leading digits only
      {"abc", 0},
      {"999999999999", 2147483647},   // held to LONG
      {"-999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLogoDisplayTime(c.text), c.expected) << c.text;
}

TEST(LogoTime, ReadFromUserProfile) {
  // The test's own configuration folder: the key is missing first.
  ASSERT_TRUE(platform::PrfWriteProfileString(platform::HINI_USERPROFILE, kLogoApplication,
                                              kLogoKey, nullptr));
  EXPECT_EQ(ReadLogoDisplayTime(), 2);
  ASSERT_TRUE(platform::PrfWriteProfileString(platform::HINI_USERPROFILE, kLogoApplication,
                                              kLogoKey, "0"));
  EXPECT_EQ(ReadLogoDisplayTime(), 0);
  ASSERT_TRUE(platform::PrfWriteProfileString(platform::HINI_USERPROFILE, kLogoApplication,
                                              kLogoKey, "-1"));
  EXPECT_EQ(ReadLogoDisplayTime(), -1);
  // Only 9 characters are read.
  ASSERT_TRUE(platform::PrfWriteProfileString(platform::HINI_USERPROFILE, kLogoApplication,
                                              kLogoKey, "12345678901"));
  EXPECT_EQ(ReadLogoDisplayTime(), 123456789);
  ASSERT_TRUE(platform::PrfWriteProfileString(platform::HINI_USERPROFILE, kLogoApplication,
                                              kLogoKey, nullptr));
}

// Records what a star draws.
class RecordingCanvas : public StarCanvas {
 public:
  void SetColor(std::uint32_t rgb) override { colour = rgb; colours.push_back(rgb); }
  void PolyLineDisjoint(std::span<const StarPoint> points) override {
    ASSERT_EQ(points.size(), 8u);
    for (std::size_t i = 0; i < points.size(); i += 2) {
      segments.push_back({colour, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y});
    }
    ++calls;
  }
  void TableDone() override { ++tables; }
  struct Seg {
    std::uint32_t colour;
    long x1, y1, x2, y2;
  };
  std::uint32_t colour = 0;
  std::vector<std::uint32_t> colours;
  std::vector<Seg> segments;
  int calls = 0;
  int tables = 0;
};

TEST(Star, DrawLinesFourRotations) {
  RecordingCanvas canvas;
  DrawLines(canvas, {100, 50}, kStarT2, 2, 1);  // (4,0)-(9,0) at scale 2
  ASSERT_EQ(canvas.segments.size(), 4u);
  const std::tuple<long, long, long, long> expected[] = {
      {108, 50, 118, 50}, {92, 50, 82, 50}, {100, 58, 100, 68}, {100, 42, 100, 32}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& s = canvas.segments[i];
    EXPECT_EQ(std::make_tuple(s.x1, s.y1, s.x2, s.y2), expected[i]) << i;
  }
  EXPECT_EQ(canvas.tables, 1);
}

TEST(Star, SubStarScale) {
  EXPECT_EQ(SubStarScale(1), 1);  // scale 1: sub-stars at scale 1
  EXPECT_EQ(SubStarScale(7), 1);  // 7/4 = 1, below 2
  EXPECT_EQ(SubStarScale(8), 2);
  EXPECT_EQ(SubStarScale(20), 5);
}

TEST(Star, StagesAndColours) {
  // Stage 1: T1 in red only.
  RecordingCanvas s1;
  ExplodeStar(s1, {0, 0}, 1, 1, 1);
  EXPECT_EQ(s1.colours, std::vector<std::uint32_t>{0xFF0000});
  EXPECT_EQ(s1.calls, 1);
  // Stage 2 as the timer draws it: T1, T2, and with detail T2 sub-stars (2 points x 4
  // rotations x 2 segments) in white.
  RecordingCanvas s2;
  ExplodeStar(s2, {0, 0}, 1, 2, 1);
  EXPECT_EQ(s2.colours, (std::vector<std::uint32_t>{0xFF0000, 0xFFA000, 0xFFFFFF}));
  EXPECT_EQ(s2.calls, 1 + 2 + 2 * 4 * 2);
  RecordingCanvas s2plain;
  ExplodeStar(s2plain, {0, 0}, 1, 2, 0);
  EXPECT_EQ(s2plain.calls, 3);
  // Stage 5 and above: T16; sub-star T8 only when the sub scale exceeds 2.
  RecordingCanvas big;
  ExplodeStar(big, {0, 0}, 12, 5, 1);  // sub scale 3
  const int per_tip = 2 + 4 + 8;
  EXPECT_EQ(big.calls, 1 + 2 + 4 + 8 + 16 + 16 * 4 * per_tip);
  RecordingCanvas small;
  ExplodeStar(small, {0, 0}, 8, 5, 1);  // sub scale 2
  EXPECT_EQ(small.calls, 1 + 2 + 4 + 8 + 16 + 16 * 4 * (2 + 4));
}

TEST(Star, SymmetricAboutCentre) {
  // Every segment has its point mirror through the centre, so the star is the same when
  // rotated by a half turn.
  RecordingCanvas canvas;
  ExplodeStar(canvas, {40, 30}, 1, 2, 1);
  std::multiset<std::tuple<long, long, long, long>> all;
  for (const auto& s : canvas.segments) all.insert({s.x1, s.y1, s.x2, s.y2});
  for (const auto& s : canvas.segments) {
    EXPECT_EQ(all.count({80 - s.x1, 60 - s.y1, 80 - s.x2, 60 - s.y2}), all.count({s.x1, s.y1, s.x2, s.y2}));
  }
}

TEST(OrbitMath, ComplexOperations) {
  EXPECT_DOUBLE_EQ(Abs({3, 4}), 5);
  EXPECT_DOUBLE_EQ(Abs({0, -2}), 2);
  EXPECT_DOUBLE_EQ(Abs({-7, 0}), 7);
  EXPECT_DOUBLE_EQ(Abs({0, 0}), 0);
  const Complex m = Mul({1, 2}, {3, 4});
  EXPECT_DOUBLE_EQ(m.re, -5);
  EXPECT_DOUBLE_EQ(m.im, 10);
  const Complex d = Div({-5, 10}, {3, 4});
  EXPECT_NEAR(d.re, 1, 1e-12);
  EXPECT_NEAR(d.im, 2, 1e-12);
  const Complex l0 = Log({0, 0});
  EXPECT_EQ(l0.re, 0);
  EXPECT_EQ(l0.im, 0);
  const Complex p = Pow({0, 1}, {2, 0});  // i^2 = -1
  EXPECT_NEAR(p.re, -1, 1e-12);
  EXPECT_NEAR(p.im, 0, 1e-12);
  const Complex z = Pow({0, 0}, {1, 1});  // log 0 taken as 0: exp(0) = 1
  EXPECT_DOUBLE_EQ(z.re, 1);
  EXPECT_DOUBLE_EQ(z.im, 0);
}

TEST(OrbitMath, MapSequence) {
  EXPECT_EQ(NextOrbitMap(4), 1);
  EXPECT_EQ(NextOrbitMap(1), 2);
  EXPECT_EQ(NextOrbitMap(3), 4);
}

struct Dot {
  int column, row, colour;
};

TEST(OrbitMath, MapFourEscapesOutsideUnitCircle) {
  OrbitComputer computer(401, 301);
  for (const Complex p : {Complex{1.5, 0}, Complex{-1.2, 0.5}, Complex{0.8, -0.9}}) {
    std::vector<Dot> dots;
    const int n = computer.ComputePoint(4, p.re, p.im, [&](int c, int r, int k) {
      dots.push_back({c, r, k});
    }, nullptr);
    EXPECT_LT(n, 10) << p.re << "," << p.im;
    EXPECT_GT(Abs(computer.Iterate()), 2);
    EXPECT_EQ(static_cast<int>(dots.size()) <= n - 1, true);
  }
  // Inside the unit circle z^2 never escapes: the point runs to a cycle or the limit.
  const int inside = computer.ComputePoint(4, 0.5, 0.3, nullptr, nullptr);
  EXPECT_LE(Abs(computer.Iterate()), 2);
  EXPECT_LE(inside, kOrbitMaxIterations);
}

TEST(OrbitMath, FirstIterateNotPlottedAndColoursCycle) {
  OrbitComputer computer(401, 301, 4);
  std::vector<Dot> dots;
  // Map 1 from z = 0 with c = -1: 0 -> -1 -> 0 -> -1 ... (a 2-cycle); z stays in view.
  const int n = computer.ComputePoint(1, -1, 0, [&](int c, int r, int k) {
    dots.push_back({c, r, k});
  }, nullptr);
  ASSERT_GT(n, 4);
  ASSERT_EQ(static_cast<int>(dots.size()), n - 1) << "every iterate but the first is plotted";
  // The first plotted iterate is the second one (n = 1): z = 0, colour 1 % 4.
  EXPECT_EQ(dots[0].colour, 1);
  EXPECT_EQ(dots[0].column, 250);  // 400 * (0 + 2.5) / 4
  EXPECT_EQ(dots[0].row, 150);     // 300 + 300 * (0 - 1.5) / 3
  EXPECT_EQ(dots[1].column, 150);  // z = -1: 400 * 1.5 / 4
  for (std::size_t i = 0; i < dots.size(); ++i) EXPECT_EQ(dots[i].colour, static_cast<int>((i + 1) % 4));
}

TEST(OrbitMath, PeriodicityCheckEndsFixedPoint) {
  // Map 4 at p = 0: z stays 0. The check starts from the previous point's iterate (far
  // away), doubles its interval at n = 12 and finds the cycle at n = 18.
  OrbitComputer computer(401, 301);
  computer.SetIterate({1.9, 1.9});
  const int n = computer.ComputePoint(4, 0, 0, nullptr, nullptr);
  EXPECT_EQ(n, 18);
  EXPECT_EQ(computer.Interval(), 6);
}

TEST(OrbitMath, PeriodicityCheckStates) {
  OrbitComputer computer(401, 301);
  computer.SetIterate({0, 0});
  computer.StartPeriodicity();
  // Close to the saved iterate with counters equal: a cycle.
  EXPECT_TRUE(computer.PeriodicityCheck({computer.Tolerance() / 2, 0}));
  computer.StartPeriodicity();
  // Far: the counter climbs until it passes the interval, then the interval doubles.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(computer.PeriodicityCheck({1, 1}));
  EXPECT_EQ(computer.Interval(), 3);
  EXPECT_FALSE(computer.PeriodicityCheck({1, 1}));
  EXPECT_EQ(computer.Interval(), 6);
  // Now saved = (1,1), counter 1 = previous 1: close again is a cycle.
  EXPECT_TRUE(computer.PeriodicityCheck({1, 1}));
}

TEST(OrbitMath, AbortEndsPointAndRow) {
  OrbitComputer computer(101, 81);
  std::atomic<bool> abort{true};
  int dots = 0;
  computer.DrawRow(4, 40, [&](int, int, int) { ++dots; }, &abort);
  EXPECT_LE(dots, 1) << "the first plotted dot ends the point and the row";
}

TEST(OrbitMath, TooSmallWindowDrawsNothing) {
  for (const auto& [w, h] : {std::pair{1, 100}, std::pair{100, 1}, std::pair{0, 0}}) {
    OrbitComputer computer(w, h);
    int dots = 0;
    computer.DrawRow(4, 0, [&](int, int, int) { ++dots; }, nullptr);
    EXPECT_FALSE(computer.CanDraw());
    EXPECT_EQ(dots, 0);
  }
}

TEST(OrbitMath, MapTwoStaysFinite) {
  // c^z overflows for some points; such a point counts as escaped, never plots NaN.
  OrbitComputer computer(201, 151);
  for (int map = 1; map <= 4; ++map) {
    for (int row = 0; row < 151; row += 15) {
      computer.DrawRow(map, row, [&](int c, int r, int) {
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 201);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 151);
      }, nullptr);
    }
  }
}

TEST(WebLaunch, Addresses) {
  const struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"https://orthovigil.example.org/", true},
      {"HTTP://example.org", true},
      {"https://", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"--new-window", false},
      {"https://a b", false},
      {"https://a\nb", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.ok) << c.address;
}

void MakeProgram(const std::filesystem::path& path, const std::string& body) {
  ASSERT_TRUE(testing_support::WriteFile(path, "#!/bin/sh\n" + body));
  ::chmod(path.c_str(), 0755);
}

TEST(WebLaunch, CommandChoice) {
  testing_support::TempDir a;
  testing_support::TempDir b;
  const std::string search = "relative:" + a.Path().string() + "::" + b.Path().string();
  EXPECT_TRUE(BuildBrowserCommand("https://x.example/", search).empty()) << "nothing on the path";
  MakeProgram(b.File("firefox"), "exit 0\n");
  EXPECT_EQ(BuildBrowserCommand("https://x.example/", search),
            (std::vector<std::string>{b.File("firefox").string(), "https://x.example/"}));
  MakeProgram(b.File("xdg-open"), "exit 0\n");
  EXPECT_EQ(BuildBrowserCommand("https://x.example/", search)[0], b.File("xdg-open").string());
  // Not executable: skipped.
  ASSERT_TRUE(testing_support::WriteFile(a.File("xdg-open"), "#!/bin/sh\n"));
  EXPECT_EQ(BuildBrowserCommand("https://x.example/", search)[0], b.File("xdg-open").string());
  EXPECT_TRUE(BuildBrowserCommand("-x", search).empty()) << "a refused address starts nothing";
}

TEST(WebLaunch, StartsProgramWithArgumentVector) {
  testing_support::TempDir dir;
  const auto out = dir.File("args");
  // The fake opener writes its arguments one a line; a shell would have run the $(...).
  MakeProgram(dir.File("xdg-open"),
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out.string() + ".tmp'; done\n"
              "mv '" + out.string() + ".tmp' '" + out.string() + "'\n");
  const std::string address = "https://x.example/?q=$(touch%20pwned)&a=1;b";
  auto argv = BuildBrowserCommand(address, dir.Path().string());
  ASSERT_EQ(argv.size(), 2u);
  ASSERT_TRUE(StartDetached(argv));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing_support::ReadFile(out), address + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
  EXPECT_FALSE(StartDetached({}));
}

}  // namespace
}  // namespace orthovig::about
