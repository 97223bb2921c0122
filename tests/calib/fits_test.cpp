// Tests of the model fits, the quality measure and the residuals, with GDAL's gdaltransform as the oracle.
#include "calibtestutil.h"
#include "tempdir.h"

#include <base/mathfeedback.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace calibtest;

TEST(Fits, BiquadraticSinglePointIsAConstantMap) {
  TCalibrationEngine e = WithQuads(cmBiquadraticPn, {{48, 10, 500, 400}});
  EXPECT_NEAR(LatAt(e, 500, 400), 48.0, 1e-9);
  EXPECT_NEAR(LongAt(e, 500, 400), 10.0, 1e-9);
  // Solved on raw columns, the minimum-norm solution put pixel (0, 0) near latitude 0.
  EXPECT_NEAR(LatAt(e, 0, 0), 48.0, 1e-9);
  EXPECT_NEAR(LongAt(e, 0, 0), 10.0, 1e-9);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(48, 10, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);
}

TEST(Fits, BiquadraticReproducesFewPoints) {
  TCalibrationEngine e = WithQuads(
      cmBiquadraticPn, {{48, 10, 0, 0}, {48.1, 13, 1000, 0}, {46, 10.2, 0, 800}, {46.3, 12.9, 1000, 800}});
  for (int i = 0; i < 4; ++i) {
    const TCalQuad& q = e.CalibData().CalQuads[static_cast<std::size_t>(i)];
    EXPECT_NEAR(LatAt(e, q.MapX, q.MapY), q.Latitude, 1e-9);
    EXPECT_NEAR(LongAt(e, q.MapX, q.MapY), q.Longitude, 1e-9);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(e.CalcPixelCoords(q.Latitude, q.Longitude, x, y));
    EXPECT_EQ(x, q.MapX);
    EXPECT_EQ(y, q.MapY);
  }
}

TEST(Fits, AbortLeavesPolynomialParametersAtZero) {
  AbortMathProc = true;
  TCalibrationEngine b = WithQuads(cmBiquadraticPn, {{48, 10, 0, 0}, {48, 13, 1000, 0}, {46, 10, 0, 800}});
  TCalibrationEngine a = WithQuads(cmEquiRect, {{48, 10, 0, 0}, {48, 13, 1000, 0}, {46, 10, 0, 800}});
  AbortMathProc = false;
  for (double v : b.CalParsPLSP()) EXPECT_EQ(v, 0.0);
  for (double v : b.CalParsSPPL()) EXPECT_EQ(v, 0.0);
  for (double v : a.EquRectPLSP()) EXPECT_EQ(v, 0.0);
  for (double v : a.EquRectSPPL()) EXPECT_EQ(v, 0.0);
}

TEST(Fits, QualityUsesSampleSpreadAndResidualsReportWorstPoint) {
  // Four points of lat = 50 − 0.01·y, long = 10 + 0.01·x, the last one 3 pixels off in x.
  TCalibrationEngine e =
      WithQuads(cmEquiRect, {{50, 10, 0, 0}, {50, 11, 100, 0}, {49, 10, 0, 100}, {49, 11, 103, 100}});
  const TCalibResiduals r = e.CalibResiduals();
  ASSERT_EQ(r.Points.size(), 4u);
  ASSERT_GE(r.Worst, 1);
  double sx = 0, sy = 0, m = 0;
  for (const TCalibResidual& p : r.Points) {
    EXPECT_TRUE(p.Valid);
    EXPECT_LE(p.Distance, r.Points[static_cast<std::size_t>(r.Worst - 1)].Distance);
    sx += p.ErrorX * p.ErrorX;
    sy += p.ErrorY * p.ErrorY;
    m += p.ErrorX;
  }
  EXPECT_NEAR(r.RMSE, std::sqrt((sx + sy) / 4), 1e-12);
  EXPECT_NEAR(m, 0.0, 1e-9);  // least squares: the residuals sum to 0
  EXPECT_GT(r.RMSEX, 0.5);
  // CalibQuality: the residuals of the rounded pixel positions, divisor n − 1.
  double qx = 0, qy = 0;
  e.CalibQuality(qx, qy);
  std::vector<double> dx;
  for (int i = 0; i < 4; ++i) {
    const TCalQuad& q = e.CalibData().CalQuads[static_cast<std::size_t>(i)];
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(e.CalcPixelCoords(q.Latitude, q.Longitude, x, y));
    dx.push_back(q.MapX - x);
  }
  double mean = 0, ss = 0;
  for (double v : dx) mean += v / 4;
  for (double v : dx) ss += (v - mean) * (v - mean);
  EXPECT_NEAR(qx, std::sqrt(ss / 3), 1e-12);
  EXPECT_EQ(qy, 0.0);

  TCalibrationEngine one = WithQuads(cmEquiRect, {{50, 10, 0, 0}});
  one.CalibQuality(qx, qy);
  EXPECT_EQ(qx, 0.0);
  EXPECT_EQ(qy, 0.0);
  EXPECT_TRUE(WithQuads(cmParabolicIp, {}).CalibResiduals().Points.empty());
}

// ---- GDAL's gdaltransform as the oracle of the affine and biquadratic fits ----------------------

bool HaveGdalTransform() { return std::system("command -v gdaltransform > /dev/null 2>&1") == 0; }

// Runs gdaltransform with the points as GCPs and the given order; returns (longitude, latitude)
// for each query pixel.
std::vector<std::pair<double, double>> GdalPixelToGeo(const std::vector<TCalQuad>& gcps, int order,
                                                      const std::vector<std::pair<int, int>>& pixels) {
  const test::TempDir tmp("gdal");
  const std::string input = tmp.Path("in.txt");
  {
    FILE* f = std::fopen(input.c_str(), "w");
    for (auto [x, y] : pixels) std::fprintf(f, "%d %d\n", x, y);
    std::fclose(f);
  }
  std::ostringstream cmd;
  cmd.precision(17);
  cmd << "gdaltransform -output_xy -order " << order;
  for (const TCalQuad& q : gcps)
    cmd << " -gcp " << q.MapX << " " << q.MapY << " " << q.Longitude << " " << q.Latitude;
  cmd << " < " << input;
  std::vector<std::pair<double, double>> out;
  FILE* p = popen(cmd.str().c_str(), "r");
  if (!p) return out;
  double lon = 0, lat = 0;
  while (std::fscanf(p, "%lf %lf", &lon, &lat) == 2) out.push_back({lon, lat});
  pclose(p);
  return out;
}

TEST(FitsOracle, AffineAndBiquadraticAgreeWithGdal) {
  // The oracle is part of the test command's dependencies: without it the comparison fails.
  ASSERT_TRUE(HaveGdalTransform())
      << "gdaltransform (Debian gdal-bin) is missing: run scripts/install-deps.sh";
  // A slightly non-linear, well-conditioned set of 12 points over a 1000 × 800 image.
  std::vector<TCalQuad> pts;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      const int x = 50 + 300 * i + 7 * j, y = 40 + 350 * j + 5 * i;
      const double lat = 48.0 - 0.0025 * y + 1e-7 * x * y + 0.0003 * i;
      const double lon = 10.0 + 0.003 * x + 2e-7 * x * x - 0.0002 * j;
      pts.push_back({lat, lon, x, y});
    }
  const std::vector<std::pair<int, int>> pixels = {{0, 0}, {500, 400}, {1000, 800}, {123, 777}, {999, 1}};
  for (auto [model, order] : {std::pair{cmEquiRect, 1}, std::pair{cmBiquadraticPn, 2}}) {
    TCalibrationEngine e;
    e.SetCalibModel(model, W, H);
    for (const TCalQuad& q : pts) e.AddCalibPoint(q.Latitude, q.Longitude, q.MapX, q.MapY, W, H);
    const auto gdal = GdalPixelToGeo(pts, order, pixels);
    ASSERT_EQ(gdal.size(), pixels.size()) << "gdaltransform gave no output";
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      EXPECT_NEAR(LongAt(e, pixels[k].first, pixels[k].second), gdal[k].first, 1e-6) << order << " " << k;
      EXPECT_NEAR(LatAt(e, pixels[k].first, pixels[k].second), gdal[k].second, 1e-6) << order << " " << k;
    }
  }
}

}  // namespace
}  // namespace orv
