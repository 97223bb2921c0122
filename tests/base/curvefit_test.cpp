// TCurveFit: exact and least-squares lines and parabolas, degenerate data, statistics.
#include <base/curvefit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orv {
namespace {

// Enters the pairs in order into a fresh fit and returns it by value, so every call starts from an
// empty accumulator.
TCurveFit FitOf(const std::vector<std::pair<double, double>>& pts) {
  TCurveFit f;
  for (auto [x, y] : pts) f.EnterStatValue(x, y);
  return f;
}

// Independent oracle: the 3 × 3 normal equations solved in long double by Cramer's rule.
void NormalEquationsParabola(const std::vector<std::pair<double, double>>& pts, long double c[3]) {
  // s[k] sums x^k for k = 0..4 (s[0] is the point count) and t[j] sums y·x^j; all of it is long
  // double, so the oracle carries more precision than the double fit it checks.
  long double s[5] = {}, t[3] = {};
  for (auto [x, y] : pts) {
    long double p = 1;
    // p starts at 1 and is multiplied by x after each add: for x = 2 the five terms are 1, 2, 4,
    // 8, 16.
    for (int k = 0; k < 5; ++k, p *= x) s[k] += p;
    t[0] += y, t[1] += y * static_cast<long double>(x), t[2] += y * static_cast<long double>(x) * x;
  }
  auto det = [](long double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  // Symmetric normal matrix of c0 + c1·x + c2·x²: row i holds the sums of x^i, x^(i+1) and
  // x^(i+2).
  long double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
  const long double d = det(m);
  // Replacing column k by t gives c[k] = det(mk) / d; d is 0 with fewer than three distinct x,
  // which the callers' points avoid.
  for (int k = 0; k < 3; ++k) {
    long double mk[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? t[i] : m[i][j];
    c[k] = det(mk) / d;
  }
}

TEST(CurveFitTest, ExactLineAndKnownLeastSquaresLine) {
  double k, d, q;
  // The three points lie on y = 2x + 1, so the slope, the intercept and R² come out exact.
  ASSERT_TRUE(FitOf({{1, 3}, {2, 5}, {4, 9}}).CalcLinFit(k, d, q));
  EXPECT_DOUBLE_EQ(k, 2);
  EXPECT_DOUBLE_EQ(d, 1);
  EXPECT_DOUBLE_EQ(q, 1);
  // Worked by hand: k = Sxy/Sxx = 4.5/5, d = 1.25 - 0.9·1.5, R² = 1 - 0.7/4.75.
  ASSERT_TRUE(FitOf({{0, 0}, {1, 1}, {2, 1}, {3, 3}}).CalcLinFit(k, d, q));
  EXPECT_NEAR(k, 0.9, 1e-15);
  EXPECT_NEAR(d, -0.1, 1e-15);
  // The residuals of y = 0.9x − 0.1 are 0.1, 0.2, −0.7 and 0.4, whose squares sum to the 0.7; the
  // y values spread 4.75 around their mean 1.25.
  EXPECT_NEAR(q, 1 - 0.7 / 4.75, 1e-15);
  // A horizontal line is an exact fit.
  ASSERT_TRUE(FitOf({{0, 7}, {5, 7}}).CalcLinFit(k, d, q));
  // Exact comparisons: a constant y gives a slope of exactly 0, and q is 1 even though y has no
  // spread at all.
  EXPECT_EQ(k, 0);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(q, 1);
}

TEST(CurveFitTest, ExactParabolaFarFromTheOrigin) {
  // Pixel columns around 3000, as on a scanned map: y = 12 - 0.5x + 2.5e-4 x².
  std::vector<std::pair<double, double>> pts;
  for (double x : {2950.0, 3000.0, 3100.0, 3180.0}) pts.push_back({x, 12 - 0.5 * x + 2.5e-4 * x * x});
  double k0, k1, k2, q;
  ASSERT_TRUE(FitOf(pts).CalcParabolFit(k0, k1, k2, q));
  // The tolerances scale with x: an error of 1e-12 in k2 times x² ≈ 1e7, or 1e-8 in k1 times 3000,
  // moves y by about 1e-5, the tolerance of k0.
  EXPECT_NEAR(k2, 2.5e-4, 1e-12);
  EXPECT_NEAR(k1, -0.5, 1e-8);
  EXPECT_NEAR(k0, 12, 1e-5);
  EXPECT_NEAR(q, 1, 1e-12);
  // Three points define the parabola exactly.
  ASSERT_TRUE(FitOf({{-1, 2}, {0, 1}, {1, 2}}).CalcParabolFit(k0, k1, k2, q));
  EXPECT_NEAR(k0, 1, 1e-15);
  EXPECT_NEAR(k1, 0, 1e-15);
  EXPECT_NEAR(k2, 1, 1e-15);
}

TEST(CurveFitTest, LeastSquaresParabolaAgreesWithNormalEquations) {
  const std::vector<std::pair<double, double>> pts = {{0, 1.2}, {1, 0.9}, {2, 2.1},
                                                      {3, 4.8}, {4, 9.5}, {5, 14.2}};
  long double c[3];
  NormalEquationsParabola(pts, c);
  double k0, k1, k2, q;
  ASSERT_TRUE(FitOf(pts).CalcParabolFit(k0, k1, k2, q));
  EXPECT_NEAR(k0, static_cast<double>(c[0]), 1e-12);
  EXPECT_NEAR(k1, static_cast<double>(c[1]), 1e-12);
  EXPECT_NEAR(k2, static_cast<double>(c[2]), 1e-12);
  EXPECT_GT(q, 0.99);
  EXPECT_LT(q, 1);
}

TEST(CurveFitTest, DegenerateDataFailsWithZeroOutputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    std::vector<std::pair<double, double>> pts;
    bool lineOk, parabolaOk;
  };
  // Each row gives the expected success of the line fit (two distinct x suffice) and of the
  // parabola fit (three needed); the row with two distinct x passes the line only, although it has
  // four points.
  const std::vector<Row> rows = {
      {"empty", {}, false, false},
      {"one point", {{1, 2}}, false, false},
      {"same x twice", {{1, 2}, {1, 3}}, false, false},
      {"vertical line of many points", {{4, 0}, {4, 1}, {4, 2}, {4, 3}}, false, false},
      {"two distinct x", {{1, 1}, {2, 2}, {1, 1.5}, {2, 2.5}}, true, false},
      {"NaN x", {{nan, 1}, {1, 2}, {2, 3}}, false, false},
      {"NaN y", {{0, 1}, {1, nan}, {2, 3}}, false, false},
      {"overflowing x", {{-1e300, 0}, {1e300, 1}, {0, 2}}, false, false},
  };
  for (const Row& r : rows) {
    const TCurveFit f = FitOf(r.pts);
    // The outputs start at 9, so a failing fit is seen to write 0 to each of them rather than
    // leave them as they were.
    double k = 9, d = 9, q = 9;
    EXPECT_EQ(f.CalcLinFit(k, d, q), r.lineOk) << r.what;
    if (!r.lineOk) {
      EXPECT_TRUE(k == 0 && d == 0 && q == 0) << r.what;
    }
    double k0 = 9, k1 = 9, k2 = 9, q2 = 9;
    EXPECT_EQ(f.CalcParabolFit(k0, k1, k2, q2), r.parabolaOk) << r.what;
    if (!r.parabolaOk) {
      EXPECT_TRUE(k0 == 0 && k1 == 0 && k2 == 0 && q2 == 0) << r.what;
    }
  }
}

TEST(CurveFitTest, StatisticsSixthValueIsTheSpreadOfTheDifferences) {
  // Mean x and mean y are both 2 ((1 + 2.5 + 2.5) / 3 for y); x deviates by −1, 0 and 1, so its
  // sample spread is √(2 / 2) = 1.
  TCurveFit f = FitOf({{1, 1}, {2, 2.5}, {3, 2.5}});
  int n;
  double v[7];
  ASSERT_TRUE(f.CalcStatistics(n, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
  EXPECT_EQ(n, 3);
  EXPECT_DOUBLE_EQ(v[0], 2);    // mean x
  EXPECT_DOUBLE_EQ(v[1], 2);    // mean y
  EXPECT_DOUBLE_EQ(v[2], 1);    // sample spread of x
  EXPECT_DOUBLE_EQ(v[4], 0);    // mean of x - y: 0, -0.5, 0.5
  EXPECT_DOUBLE_EQ(v[5], 0.5);  // sqrt((0 + 0.25 + 0.25) / 2)
  EXPECT_GT(v[6], 0.8);
  // Identical pairs: no spread; empty: everything 0 and false.
  f = FitOf({{5, 5}, {7, 7}});
  ASSERT_TRUE(f.CalcStatistics(n, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
  EXPECT_EQ(v[5], 0);
  EXPECT_DOUBLE_EQ(v[6], 1);
  // Init empties the accumulator; the failing call below still sets n and v[5] to 0.
  f.Init();
  EXPECT_EQ(f.NumData(), 0);
  EXPECT_FALSE(f.CalcStatistics(n, v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(v[5], 0);
}

}  // namespace
}  // namespace orv
