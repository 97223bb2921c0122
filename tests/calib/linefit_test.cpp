// Tests of the line and parabola fits and of the fast arc tangent used by the conic pole search.
#include <geomap/calib/linefit_p.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace orv {
namespace {

TEST(LineFit, FastAtanAgreesWithLibrary) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-12.0, 12.0);
  double worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = (i % 2 ? -1 : 1) * std::pow(10.0, exponent(rng));
    const double ref = std::atan(x);
    worst = std::max(worst, std::fabs(FastAtan(x) - ref) / std::fabs(ref));
  }
  EXPECT_LT(worst, 4 * std::numeric_limits<double>::epsilon());
  for (double x : {0.0, 0.66, 2.41421356237309504880, 1.0, -1.0})
    EXPECT_NEAR(FastAtan(x), std::atan(x), 4e-16) << x;
  EXPECT_NEAR(FastAtan(std::numeric_limits<double>::infinity()), std::atan(1.0) * 2, 1e-15);
  EXPECT_TRUE(std::isnan(FastAtan(std::nan(""))));
  std::uniform_real_distribution<double> coord(-5000.0, 5000.0);
  for (int i = 0; i < 100000; ++i) {
    const double dx = coord(rng), dy = coord(rng);
    if (dy == 0) continue;
    const double ref = std::atan(dx / dy);
    EXPECT_NEAR(FastAtanOfRatio(dx, dy), ref,
                8 * std::numeric_limits<double>::epsilon() * std::fabs(ref) + 1e-300);
  }
}

// Fits of three points: the fitted coefficients, or false with the coefficients left alone.
TEST(LineFit, StraightLinesAndParabolas) {
  const double nan = std::nan("");
  struct Row {
    const char* what;
    bool parabola;  // FitParabola, else FitStraightLine
    std::array<double, 3> x, y;
    bool ok;
    std::array<double, 3> want;  // d, k (line) or c0, c1, c2 (parabola)
    std::array<double, 3> tol;   // per coefficient; 0 asks for the exact value
  };
  const Row rows[] = {
      {"line far from the origin",
       false,
       {1e6, 1e6 + 1, 1e6 + 2},
       {1, 3, 5},
       true,
       {1.0 - 2e6, 2.0, 0},
       {1e-3, 1e-9, 0}},
      {"line on one abscissa", false, {4, 4, 4}, {1, 3, 5}, false, {}, {}},
      {"line through a NaN", false, {1, nan, 3}, {1, 3, 5}, false, {}, {}},
      {"parabola 5 + 0.2·x²", true, {0, 10, 20}, {5, 25, 85}, true, {5, 0, 0.2}, {1e-12, 1e-12, 1e-14}},
      {"parabola on a duplicate falls back to the line",
       true,
       {0, 0, 20},
       {5, 5, 85},
       true,
       {5, 4, 0},
       {1e-12, 1e-12, 0}},
      {"parabola on one abscissa", true, {3, 3, 3}, {5, 5, 85}, false, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::array<double, 3> got{42, 42, 42};
    const bool ok = r.parabola ? FitParabola(r.x.data(), r.y.data(), 3, got[0], got[1], got[2])
                               : FitStraightLine(r.x.data(), r.y.data(), 3, got[1], got[0]);
    ASSERT_EQ(ok, r.ok);
    for (int i = 0; i < (r.parabola ? 3 : 2); ++i) {
      if (!r.ok) {
        EXPECT_EQ(got[i], 42) << i;  // left alone
      } else if (r.tol[i] == 0) {
        EXPECT_EQ(got[i], r.want[i]) << i;
      } else {
        EXPECT_NEAR(got[i], r.want[i], r.tol[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace orv
