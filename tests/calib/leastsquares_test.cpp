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

// The least-squares line through (0,1.1) (1,2.9) (2,5.2) (3,6.8) from the normal equations: slope =
// Sxy/Sxx with centred sums; returns {intercept, slope}.
std::vector<double> NormalEquationLine() {
  const double t[] = {0, 1, 2, 3}, y[] = {1.1, 2.9, 5.2, 6.8};
  const double mt = 1.5, my = (1.1 + 2.9 + 5.2 + 6.8) / 4;
  double sxy = 0, sxx = 0;
  for (int i = 0; i < 4; ++i) {
    sxy += (t[i] - mt) * (y[i] - my);
    sxx += (t[i] - mt) * (t[i] - mt);
  }
  return {my - sxy / sxx * mt, sxy / sxx};
}

TEST(LeastSquares, SolvesSystemsOfEveryShape) {
  struct Row {
    const char* what;
    int rows, cols;
    std::initializer_list<double> a;  // row by row
    std::vector<double> b, x;         // right-hand side, expected solution
    bool rankDeficient;
    double tol;
    std::vector<double> sd;  // expected standard deviations (empty: not requested)
  };
  const Row rows[] = {
      // 2x + y = 5, x − y = 1 → x = 2, y = 1. σ: square roots of the diagonal of (AᵀA)⁻¹;
      // AᵀA = [[5,1],[1,2]], inverse [[2,-1],[-1,5]]/9.
      {"exact square system",
       2,
       2,
       {2, 1, 1, -1},
       {5, 1},
       {2, 1},
       false,
       1e-13,
       {std::sqrt(2.0 / 9.0), std::sqrt(5.0 / 9.0)}},
      // y = 1 + 2t with residuals.
      {"overdetermined line fit matches the normal equations",
       4,
       2,
       {1, 0, 1, 1, 1, 2, 1, 3},
       {1.1, 2.9, 5.2, 6.8},
       NormalEquationLine(),
       false,
       1e-12,
       {}},
      // One equation x + y + z = 3: the minimum-norm solution is (1, 1, 1).
      {"underdetermined gives the minimum norm", 1, 3, {1, 1, 1}, {3}, {1, 1, 1}, true, 1e-13, {}},
      {"duplicate columns give the minimum norm",
       3,
       2,
       {1, 1, 2, 2, 3, 3},
       {2, 4, 6},
       {1, 1},
       true,
       1e-12,
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TDenseMatrix a = Make(r.rows, r.cols, r.a);
    std::vector<double> x, sd;
    bool rank = !r.rankDeficient;
    ASSERT_TRUE(SolveLeastSquares(a, r.b, x, r.sd.empty() ? nullptr : &sd, rank));
    EXPECT_EQ(rank, r.rankDeficient);
    ASSERT_EQ(x.size(), r.x.size());  // one value per unknown, so that the loop below checks each
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], r.x[i], r.tol) << i;
    ASSERT_EQ(sd.size(), r.sd.size());
    for (std::size_t i = 0; i < sd.size(); ++i) EXPECT_NEAR(sd[i], r.sd[i], r.tol) << i;
  }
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
