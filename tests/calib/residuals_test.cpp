// Tests of the residual statistics: RMSE per axis and together over the valid points, and the worst
// point, from any list of residuals (the engine's and the line residuals use the same function).
#include <geomap/calib/calibration.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv {
namespace {

TCalibResidual Valid(int index, double ex, double ey) {
  TCalibResidual r;
  r.Index = index;
  r.ErrorX = ex;
  r.ErrorY = ey;
  r.Distance = std::hypot(ex, ey);
  r.Valid = true;
  return r;
}

TCalibResidual Invalid(int index) {
  TCalibResidual r;
  r.Index = index;
  return r;
}

TEST(ResidualStatistics, Table) {
  const struct {
    const char* what;
    std::vector<TCalibResidual> points;
    double rmsex, rmsey, rmse;
    int worst;
  } cases[] = {
      {"no points", {}, 0, 0, 0, 0},
      {"only invalid points", {Invalid(1), Invalid(2)}, 0, 0, 0, 0},
      {"one point", {Valid(1, 3, 4)}, 3, 4, 5, 1},
      {"invalid points do not count",
       {Invalid(1), Valid(2, 3, 0), Invalid(3), Valid(4, 0, 4)},
       std::sqrt(9.0 / 2),
       std::sqrt(16.0 / 2),
       std::sqrt(25.0 / 2),
       4},
      {"a tie goes to the first",
       {Valid(1, 1, 0), Valid(2, 0, 2), Valid(3, -2, 0)},
       std::sqrt(5.0 / 3),
       std::sqrt(4.0 / 3),
       std::sqrt(3.0),
       2},
      {"one axis only (a line point)",
       {Valid(1, 0, -6), Valid(2, 0, 2)},
       0,
       std::sqrt(20.0),
       std::sqrt(20.0),
       1},
  };
  for (const auto& c : cases) {
    TCalibResiduals r;
    r.Points = c.points;
    r.Worst = 99;  // stale values are replaced
    r.RMSE = r.RMSEX = r.RMSEY = 99;
    SummarizeResiduals(r);
    EXPECT_DOUBLE_EQ(r.RMSEX, c.rmsex) << c.what;
    EXPECT_DOUBLE_EQ(r.RMSEY, c.rmsey) << c.what;
    EXPECT_DOUBLE_EQ(r.RMSE, c.rmse) << c.what;
    EXPECT_EQ(r.Worst, c.worst) << c.what;
    EXPECT_EQ(r.Points.size(), c.points.size()) << c.what;
  }
}

// A point whose distance is not finite is still summed (the engine marks only placeable points
// valid, so such a point does not reach here from it) and makes the RMSE infinite, not 0.
TEST(ResidualStatistics, HugeErrorsGiveInfiniteRMSE) {
  TCalibResiduals r;
  r.Points = {Valid(1, 1e200, 0), Valid(2, 1, 1)};
  SummarizeResiduals(r);
  EXPECT_TRUE(std::isinf(r.RMSEX));
  EXPECT_TRUE(std::isinf(r.RMSE));
  EXPECT_EQ(r.Worst, 1);
}

}  // namespace
}  // namespace orv
