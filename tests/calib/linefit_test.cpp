// Tests of the line and parabola fits and of the fast arc tangent used by the conic pole search.
#include <geomap/calib/linefit_p.h>

#include <gtest/gtest.h>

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

TEST(LineFit, StraightLineNeedsTwoDistinctAbscissae) {
  const double x[] = {1e6, 1e6 + 1, 1e6 + 2}, y[] = {1, 3, 5};
  double k = 0, d = 0;
  ASSERT_TRUE(FitStraightLine(x, y, 3, k, d));
  EXPECT_NEAR(k, 2.0, 1e-9);
  EXPECT_NEAR(d, 1.0 - 2e6, 1e-3);
  const double same[] = {4, 4, 4};
  k = d = 42;
  EXPECT_FALSE(FitStraightLine(same, y, 3, k, d));
  EXPECT_EQ(k, 42);
  const double bad[] = {1, std::nan(""), 3};
  EXPECT_FALSE(FitStraightLine(bad, y, 3, k, d));
}

TEST(LineFit, ParabolaFallsBackToLineOnDuplicates) {
  const double x[] = {0, 10, 20}, y[] = {5, 25, 85};  // 5 + 0·x + 0.2·x²
  double c0 = 0, c1 = 0, c2 = 0;
  ASSERT_TRUE(FitParabola(x, y, 3, c0, c1, c2));
  EXPECT_NEAR(c0, 5, 1e-12);
  EXPECT_NEAR(c1, 0, 1e-12);
  EXPECT_NEAR(c2, 0.2, 1e-14);
  const double xd[] = {0, 0, 20}, yd[] = {5, 5, 85};
  ASSERT_TRUE(FitParabola(xd, yd, 3, c0, c1, c2));
  EXPECT_NEAR(c0, 5, 1e-12);
  EXPECT_NEAR(c1, 4, 1e-12);
  EXPECT_EQ(c2, 0.0);
  const double xs[] = {3, 3, 3};
  EXPECT_FALSE(FitParabola(xs, yd, 3, c0, c1, c2));
}

}  // namespace
}  // namespace orv
