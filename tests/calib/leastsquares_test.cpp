// Tests of the SVD least-squares solver: exact and overdetermined systems, minimum norm, rank, abort and
// progress.
#include <base/mathfeedback.h>
#include <base/matrix.h>
#include <geomap/calib/leastsquares_p.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv {
namespace {

TDenseMatrix Make(int rows, int cols, std::initializer_list<double> values) {
  TDenseMatrix m(rows, cols);
  std::copy(values.begin(), values.end(), m.Values.begin());
  return m;
}

TEST(LeastSquares, SolvesExactSquareSystem) {
  // 2x + y = 5, x − y = 1 → x = 2, y = 1.
  TDenseMatrix a = Make(2, 2, {2, 1, 1, -1});
  std::vector<double> x, sd;
  bool rank = true;
  ASSERT_TRUE(SolveLeastSquares(a, {5, 1}, x, &sd, rank));
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(sd.size(), 2u);
  EXPECT_FALSE(rank);
  EXPECT_NEAR(x[0], 2.0, 1e-13);
  EXPECT_NEAR(x[1], 1.0, 1e-13);
  // σ: square roots of the diagonal of (AᵀA)⁻¹; AᵀA = [[5,1],[1,2]], inverse [[2,-1],[-1,5]]/9.
  EXPECT_NEAR(sd[0], std::sqrt(2.0 / 9.0), 1e-13);
  EXPECT_NEAR(sd[1], std::sqrt(5.0 / 9.0), 1e-13);
}

TEST(LeastSquares, OverdeterminedLineFitMatchesNormalEquations) {
  // y = 1 + 2t with residuals; the least-squares line through (0,1.1) (1,2.9) (2,5.2) (3,6.8).
  const double t[] = {0, 1, 2, 3}, y[] = {1.1, 2.9, 5.2, 6.8};
  TDenseMatrix a(4, 2);
  for (int i = 0; i < 4; ++i) {
    a.At(i, 0) = 1;
    a.At(i, 1) = t[i];
  }
  std::vector<double> x;
  bool rank = false;
  ASSERT_TRUE(SolveLeastSquares(a, {1.1, 2.9, 5.2, 6.8}, x, nullptr, rank));
  ASSERT_EQ(x.size(), 2u);
  // Normal equations: slope = Sxy/Sxx with centred sums.
  const double mt = 1.5, my = (1.1 + 2.9 + 5.2 + 6.8) / 4;
  double sxy = 0, sxx = 0;
  for (int i = 0; i < 4; ++i) {
    sxy += (t[i] - mt) * (y[i] - my);
    sxx += (t[i] - mt) * (t[i] - mt);
  }
  EXPECT_NEAR(x[1], sxy / sxx, 1e-12);
  EXPECT_NEAR(x[0], my - sxy / sxx * mt, 1e-12);
}

TEST(LeastSquares, UnderdeterminedGivesMinimumNormAndFlagsRank) {
  // One equation x + y + z = 3: the minimum-norm solution is (1, 1, 1).
  TDenseMatrix a = Make(1, 3, {1, 1, 1});
  std::vector<double> x;
  bool rank = false;
  ASSERT_TRUE(SolveLeastSquares(a, {3}, x, nullptr, rank));
  ASSERT_EQ(x.size(), 3u);  // one value per unknown, so that the loop below checks each
  EXPECT_TRUE(rank);
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-13);
}

TEST(LeastSquares, DuplicateColumnsGiveMinimumNorm) {
  TDenseMatrix a = Make(3, 2, {1, 1, 2, 2, 3, 3});
  std::vector<double> x;
  bool rank = false;
  ASSERT_TRUE(SolveLeastSquares(a, {2, 4, 6}, x, nullptr, rank));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_TRUE(rank);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 1.0, 1e-12);
}

TEST(LeastSquares, NonFiniteInputFails) {
  TDenseMatrix a = Make(2, 1, {1, std::nan("")});
  std::vector<double> x{42};
  bool rank = false;
  EXPECT_FALSE(SolveLeastSquares(a, {1, 2}, x, nullptr, rank));
  EXPECT_EQ(x[0], 42);  // not written
}

TEST(LeastSquares, AbortFlagStopsAndProgressIsReported) {
  TDenseMatrix a = Make(3, 2, {1, 0, 0, 1, 1, 1});
  std::vector<double> x;
  bool rank = false;
  std::int64_t calls = 0;
  MathFeedBackProc = [&](std::int64_t) { ++calls; };
  const std::int64_t before = ProcStat;
  ASSERT_TRUE(SolveLeastSquares(a, {1, 2, 3}, x, nullptr, rank));
  ASSERT_EQ(x.size(), 2u);
  // Four main loops of two passes each for two columns.
  EXPECT_EQ(ProcStat - before, 8);
  EXPECT_EQ(calls, 8);
  MathFeedBackProc = nullptr;

  AbortMathProc = true;
  TDenseMatrix b = Make(3, 2, {1, 0, 0, 1, 1, 1});
  std::vector<double> y{7, 7};
  EXPECT_FALSE(SolveLeastSquares(b, {1, 2, 3}, y, nullptr, rank));
  AbortMathProc = false;
  EXPECT_EQ(y, (std::vector<double>{7, 7}));  // an aborted solve leaves the result alone
}

TEST(LeastSquares, TMatrixFormMatchesDenseForm) {
  TMatrix a(2, 3);  // 2 columns, 3 rows
  const double rows[3][2] = {{1, 0}, {1, 1}, {1, 2}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) a.SetVal(c + 1, r + 1, rows[r][c]);
  TVector b(3), x;
  b.SetVal(1, 1);
  b.SetVal(2, 3);
  b.SetVal(3, 5);
  bool rank = true;
  ASSERT_TRUE(SolveLeastSquares(a, b, x, nullptr, rank));
  EXPECT_FALSE(rank);
  EXPECT_NEAR(x.GetVal(1), 1.0, 1e-13);
  EXPECT_NEAR(x.GetVal(2), 2.0, 1e-13);
}

}  // namespace
}  // namespace orv
