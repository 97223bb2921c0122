// Tests of the transforms of every model, corners, resolution, the map-area test and the sound-behaviour
// mends.
#include "calibtestutil.h"

#include <geobasics/tmutm.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace orv {
namespace {

using namespace calibtest;

constexpr double kPi = 3.14159265358979323846;

TEST(Transforms, UndefinedModelGivesNothing) {
  TCalibrationEngine e;
  bool v = true;
  EXPECT_EQ(e.CalcLatitude(10, 10, v), 0.0);
  EXPECT_FALSE(v);
  EXPECT_EQ(e.CalcLongitude(TPoint{10, 10}, v), 0.0);
  EXPECT_FALSE(v);
  std::int32_t x = 7, y = 8;
  EXPECT_FALSE(e.CalcPixelCoords(48, 11, x, y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  e.CalcExtentsAndResolution(W, H);
  for (const TCoords& c : e.CalibData().Corners) EXPECT_EQ(c, (TCoords{0, 0}));
  EXPECT_EQ(e.CalibData().Resolution, 0.0);
}

TEST(Transforms, EquiRectExampleAndReproduction) {
  // lat = 50 − 0.01·y, long = 10 + 0.01·x.
  TCalibrationEngine e = WithQuads(cmEquiRect, {{50, 10, 0, 0}, {50, 11, 100, 0}, {49, 10, 0, 100}});
  EXPECT_NEAR(LatAt(e, 100, 200), 48.0, 1e-12);
  EXPECT_NEAR(LongAt(e, 100, 200), 11.0, 1e-12);
  for (const TCalQuad& q : e.CalibData().CalQuads) {
    if (&q - e.CalibData().CalQuads.data() >= e.CalibData().NumCalQuads) break;
    std::int32_t x = -1, y = -1;
    ASSERT_TRUE(e.CalcPixelCoords(q.Latitude, q.Longitude, x, y));
    EXPECT_EQ(x, q.MapX);
    EXPECT_EQ(y, q.MapY);
  }
  double qx = -1, qy = -1;
  e.CalibQuality(qx, qy);
  EXPECT_EQ(qx, 0.0);
  EXPECT_EQ(qy, 0.0);
  std::int32_t x = 1, y = 1;
  EXPECT_FALSE(e.CalcPixelCoordsUTM(5000000, 500000, x, y));  // only under cmUTM
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(Transforms, NoNaNOrOverflowBecomesAPixel) {
  TCalibrationEngine e =
      WithQuads(cmEquiRect, {{48, 11, 0, 0}, {48, 11.00001, 1000, 0}, {47.99999, 11, 0, 1000}});
  std::int32_t x = 5, y = 6;
  EXPECT_FALSE(e.CalcPixelCoords(std::nan(""), 11, x, y));
  EXPECT_FALSE(e.CalcPixelCoords(48, std::numeric_limits<double>::infinity(), x, y));
  EXPECT_FALSE(e.CalcPixelCoords(48, 40, x, y));  // 2.9e9 pixels east: beyond 32 bits
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  ASSERT_TRUE(e.CalcPixelCoords(48, 11.000005, x, y));
  EXPECT_EQ(x, 500);
}

TEST(Transforms, MapAcrossTheDateLine) {
  // 170°E to 170°W over 1000 pixels; the points are given on both sides of ±180°.
  TCalibrationEngine e = WithQuads(cmEquiRect, {{50, 170, 0, 0}, {50, -170, 1000, 0}, {40, 170, 0, 800}});
  EXPECT_NEAR(LongAt(e, 500, 0), 180.0, 1e-9);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(45, -175, x, y));
  EXPECT_EQ(x, 750);
  EXPECT_EQ(y, 400);
  ASSERT_TRUE(e.CalcPixelCoords(45, 175, x, y));
  EXPECT_EQ(x, 250);
  ASSERT_TRUE(e.CalcPixelCoords(45, 175 - 360, x, y));  // any turn of the same meridian
  EXPECT_EQ(x, 250);
  EXPECT_TRUE(e.IsPositionWithinMap(45, 185));
  // A world map keeps its longitudes as given.
  TCalibrationEngine w = WithQuads(cmEquiRect, {{80, -180, 0, 0}, {80, 180, 1000, 0}, {-80, -180, 0, 800}});
  EXPECT_NEAR(LongAt(w, 500, 0), 0.0, 1e-9);
  ASSERT_TRUE(w.CalcPixelCoords(0, 90, x, y));
  EXPECT_EQ(x, 750);
}

TEST(Transforms, PositionInMapSquare) {
  const TCornerArray sq = {TCoords{0, 0}, TCoords{0, 10}, TCoords{10, 10}, TCoords{10, 0}};
  struct Row {
    double lat, lon;
    bool inside;
  };
  const Row rows[] = {{5, 5, true},    {0, 5, false},        {11, 5, false},
                      {10, 10, false}, {0.001, 9.999, true}, {std::nan(""), 5, false}};
  for (const Row& r : rows) EXPECT_EQ(PositionInMap(r.lat, r.lon, sq), r.inside) << r.lat << "," << r.lon;
}

TEST(Transforms, ResolutionOfNarrowAndWideMaps) {
  // Equator on the middle row (y = 400); `span` degrees of longitude over 1000 pixels.
  const double R = 6378000.0;
  for (double span : {90.0, 200.0, 270.0, 400.0}) {
    TCalibrationEngine e = WithQuads(cmEquiRect, {{4, 0, 0, 0}, {4, span, 1000, 0}, {-4, 0, 0, 800}});
    const double expected = R * span * kPi / 180.0 / 1000.0;
    EXPECT_NEAR(e.CalibData().Resolution, expected, expected * 1e-9) << span;
  }
}

TEST(Transforms, MillerModel) {
  // x = 1000·λ + 200 (λ radians), y = −2000·m + 500 with m = ln tan(π/4 + 0.4φ).
  auto px = [](double lon) { return 1000.0 * lon * kPi / 180.0 + 200.0; };
  auto py = [](double lat) {
    return -2000.0 * std::log(std::tan(kPi / 4 + 0.4 * lat * kPi / 180.0)) + 500.0;
  };
  TCalibrationEngine e;
  e.SetCalibModel(cmMillerCylindrical, W, H);
  for (double lat : {10.0, 20.0, 30.0})
    for (double lon : {0.0, 10.0}) {
      e.AddCalibPoint(lat, lon, static_cast<int>(std::lround(px(lon))),
                      static_cast<int>(std::lround(py(lat))), W, H);
    }
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(0, 0, x, y));
  EXPECT_EQ(y, NRound(e.MillercylPar()[1]));  // latitude 0 gives the intercept
  EXPECT_NEAR(e.MillercylPar()[0], -2000.0, 2.0);
  EXPECT_NEAR(e.MillercylPar()[2], 1000.0, 5.0);
  EXPECT_NEAR(LatAt(e, NRound(px(5)), NRound(py(25))), 25.0, 0.02);
  EXPECT_FALSE(e.CalcPixelCoords(120, 0, x, y));  // no real logarithm there
}

TEST(Transforms, MillerNeedsThreePointsAndTwoDistinctValues) {
  TCalibrationEngine e = WithQuads(cmMillerCylindrical, {{10, 0, 0, 100}, {20, 10, 100, 0}});
  EXPECT_TRUE(std::isnan(LatAt(e, 0, 0)));  // parameters still 0
  // Three points on one parallel: no latitude slope, the parameters stay.
  TCalibrationEngine p =
      WithQuads(cmMillerCylindrical, {{10, 0, 0, 100}, {10, 5, 50, 100}, {10, 10, 100, 100}});
  for (double v : p.MillercylPar()) EXPECT_EQ(v, 0.0);
}

// Points of an ideal cone: pole at (px, py), latitude linear in the distance r from it (100 pixels
// per degree), longitude = 10° + 40°·θ with θ the angle about the pole in radians.
TCalibrationEngine ConicFrom(double poleX, double poleY, double lat0, double sign,
                             std::initializer_list<double> lats) {
  TCalibrationEngine e;
  e.SetCalibModel(cmConicConformal, W, H);
  for (double lat : lats)
    for (double lon : {6.0, 10.0, 14.0}) {
      const double r = sign * (lat0 - lat) * 100.0;
      const double th = (lon - 10.0) / 40.0;
      const double x = poleX + r * std::sin(th);
      const double y = poleY + sign * r * std::cos(th);
      e.AddCalibPoint(lat, lon, NRound(x), NRound(y), W, H);
    }
  return e;
}

// An ideal cone on either hemisphere, and a straight graticule whose best pole lies far away on
// either side: every fit keeps the pole on the side of the map's own pole and reproduces its points.
// Without the side rule the straight graticule settled on a pole below the image and every point went
// 8 million pixels astray, mirrored.
TCalibrationEngine StraightGraticuleConic() {
  TCalibrationEngine e;
  e.SetCalibModel(cmConicConformal, W, H);
  for (int x : {0, 500, 1000})
    for (int y : {0, 400, 800}) e.AddCalibPoint(48 - 0.01 * y, 10 + 0.01 * x, x, y, W, H);
  return e;
}

TEST(Transforms, ConicReproducesItsPointsWithThePoleOnTheRightSide) {
  struct Row {
    const char* what;
    TCalibrationEngine engine;
    bool poleAbove;    // the pole's row lies above every point (else below every point)
    int tolerance;     // pixels between a point and its reproduction
    bool poleRowTest;  // the longitude on the pole's own row is reported as undefined
  };
  const Row rows[] = {
      {"northern cone, pole above the image", ConicFrom(500, -3000.0, 80.0, 1.0, {48.0, 46.0, 44.0}), true, 2,
       true},
      {"southern cone, pole below the image", ConicFrom(500, 3800.0, -80.0, -1.0, {-44.0, -46.0, -48.0}),
       false, 2, true},
      {"straight graticule, pole far above", StraightGraticuleConic(), true, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const TCalibrationEngine& e = r.engine;
    const auto& c = e.ConicPars();
    const TCalibData& d = e.CalibData();
    ASSERT_GE(d.NumCalQuads, 9);
    for (int i = 0; i < d.NumCalQuads; ++i) {
      const TCalQuad& q = d.CalQuads[static_cast<std::size_t>(i)];
      if (r.poleAbove) {
        EXPECT_LT(c[1], q.MapY) << i;
      } else {
        EXPECT_GT(c[1], q.MapY) << i;
      }
      std::int32_t x = 0, y = 0;
      ASSERT_TRUE(e.CalcPixelCoords(q.Latitude, q.Longitude, x, y));
      EXPECT_LE(std::abs(x - q.MapX), r.tolerance) << i;
      EXPECT_LE(std::abs(y - q.MapY), r.tolerance) << i;
    }
    if (r.poleRowTest) {
      bool v = true;
      e.CalcLongitude(100, NRound(c[1]), v);  // on the pole's row the angle is undefined
      EXPECT_FALSE(v);
    }
  }
}

TEST(Transforms, ConicWithoutFitIsInvalid) {
  TCalibrationEngine e = WithQuads(cmConicConformal, {{48, 10, 0, 0}, {46, 12, 500, 500}});
  std::int32_t x = 3, y = 4;
  EXPECT_FALSE(e.CalcPixelCoords(47, 11, x, y));
  EXPECT_TRUE(std::isnan(LatAt(e, 10, 10)));
  EXPECT_TRUE(std::isnan(LongAt(e, 10, 10)));
}

TEST(Transforms, UTMProjectsInTheMapsZone) {
  // A map in zone 32 reaching past 12°E (zone 33): 1 pixel = 10 m, origin at E 700000, N 5400000.
  TCalibrationEngine e;
  e.SetCalibModel(cmUTM, W, H);
  e.SetUTMZone(32);
  e.SetUTMHemisphere(hemiNorth);
  const double e0 = 700000, n0 = 5400000;
  for (auto [px, py] : {std::pair{0, 0}, std::pair{1000, 0}, std::pair{0, 800}, std::pair{1000, 800}})
    ASSERT_TRUE(e.AddCalibPoint(n0 - 10.0 * py, e0 + 10.0 * px, 32, hemiNorth, px, py, W, H));
  // A point east of 12°E, projected in zone 32.
  const double lat = 48.7, lon = 12.05;
  double tx = 0, ty = 0;
  LatLongToTM(lat * kPi / 180, lon * kPi / 180, UTMCentralMeridian(32), gelWGS84, tx, ty);
  const double E = tx * 0.9996 + 500000, N = ty * 0.9996;
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(lat, lon, x, y));
  EXPECT_EQ(x, NRound((E - e0) / 10.0));
  EXPECT_EQ(y, NRound((n0 - N) / 10.0));
  EXPECT_NEAR(LatAt(e, x, y), lat, 1e-3);
  EXPECT_NEAR(LongAt(e, x, y), lon, 1e-3);
  // Grid lines: the northing line through row 300 stays on row 300.
  EXPECT_EQ(e.CalcUTMyFromNorthingX(n0 - 3000.0, 123), 300);
  EXPECT_EQ(e.CalcUTMxFromEastingY(e0 + 4000.0, 77), 400);
  // Without a valid zone nothing converts.
  TCalibData d = e.CalibData();
  d.UTMZone = -1;
  e.SetCalibData(d);
  EXPECT_FALSE(e.CalcPixelCoords(lat, lon, x, y));
  EXPECT_TRUE(std::isnan(LatAt(e, 10, 10)));
}

// PROJ's cs2cs as the oracle of the UTM model: every point is projected in the map's zone and
// hemisphere, also beyond the zone's edge (4.2°E in zone 32, whose own zone would be 31).
TEST(TransformsOracle, UTMPixelsAgreeWithProj) {
  // The oracle is part of the test command's dependencies: without it the comparison fails.
  ASSERT_EQ(std::system("command -v cs2cs > /dev/null 2>&1"), 0)
      << "cs2cs (Debian proj-bin) is missing: run scripts/install-deps.sh";
  struct Row {
    int zone;
    bool south;
    double lat, lon;
  };
  const Row rows[] = {{32, false, 48.7, 12.05}, {32, false, 60.1, 4.2}, {34, true, -33.9, 18.4}};
  for (const Row& r : rows) {
    const std::string cmd =
        "echo '" + std::to_string(r.lat) + " " + std::to_string(r.lon) +
        "' | cs2cs -f %.6f EPSG:4326 EPSG:" + std::to_string((r.south ? 32700 : 32600) + r.zone);
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    double E = 0, N = 0;
    const int got = std::fscanf(p, "%lf %lf", &E, &N);
    pclose(p);
    ASSERT_EQ(got, 2) << cmd;
    // 1 pixel = 10 m; the image's top-left pixel at the point's grid position rounded to 10 km.
    const double e0 = std::floor(E / 10000) * 10000, n0 = std::ceil(N / 10000) * 10000;
    TCalibrationEngine e;
    e.SetCalibModel(cmUTM, W, H);
    e.SetUTMZone(r.zone);
    e.SetUTMHemisphere(r.south ? hemiSouth : hemiNorth);
    for (auto [px, py] : {std::pair{0, 0}, std::pair{1000, 0}, std::pair{0, 800}})
      ASSERT_TRUE(e.AddCalibPoint(n0 - 10.0 * py, e0 + 10.0 * px, r.zone, r.south ? hemiSouth : hemiNorth, px,
                                  py, W, H));
    double x = 0, y = 0;
    ASSERT_TRUE(e.CalcPixelCoordsF(r.lat, r.lon, x, y)) << r.lat;
    EXPECT_NEAR(x, (E - e0) / 10.0, 1e-3) << r.lat << " " << r.lon;  // 1 cm
    EXPECT_NEAR(y, (n0 - N) / 10.0, 1e-3) << r.lat << " " << r.lon;
  }
}

TEST(Transforms, GridLineFunctionsWithZeroDivisor) {
  TCalibrationEngine e;  // all parameters 0
  bool v = true;
  EXPECT_EQ(e.CalcUTMyFromNorthingX(5000000, 10, v), 0);
  EXPECT_FALSE(v);
  EXPECT_EQ(e.CalcUTMxFromEastingY(500000, 10, v), 0);
  EXPECT_FALSE(v);
}

// Straight graticule lines: meridians 10° at x = 100 and 12° at x = 900, parallels 48° at y = 100
// and 46° at y = 700.
TCalibrationEngine Parabolic() {
  TCalibrationEngine e;
  e.SetCalibModel(cmParabolicIp, W, H);
  for (int y : {0, 400, 800}) {
    e.AddCalibPoint(gtlMeridian, 10.0, 100, y, W, H);
    e.AddCalibPoint(gtlMeridian, 12.0, 900, y, W, H);
  }
  for (int x : {0, 500, 1000}) {
    e.AddCalibPoint(gtlParallel, 48.0, x, 100, W, H);
    e.AddCalibPoint(gtlParallel, 46.0, x, 700, W, H);
  }
  return e;
}

TEST(Transforms, ParabolicInterpolationAndExtrapolation) {
  TCalibrationEngine e = Parabolic();
  EXPECT_NEAR(LatAt(e, 500, 400), 47.0, 1e-12);
  EXPECT_NEAR(LongAt(e, 500, 400), 11.0, 1e-12);
  EXPECT_NEAR(LatAt(e, 500, 0), 46.0 + 2.0 * 700.0 / 600.0, 1e-12);  // extrapolated, not clamped
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(47, 11, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);
}

TEST(Transforms, ParabolicIgnoresLinesWithoutCurve) {
  TCalibrationEngine e = Parabolic();
  // A third meridian still being entered (two points) must not capture pixels near x = 0.
  e.AddCalibPoint(gtlMeridian, 20.0, 990, 10, W, H);
  e.AddCalibPoint(gtlMeridian, 20.0, 995, 500, W, H);
  EXPECT_NEAR(LongAt(e, 5, 400), 10.0 + 2.0 * (5.0 - 100.0) / 800.0, 1e-12);
}

TEST(Transforms, ParabolicDuplicatePointGivesAStraightLine) {
  TCalibrationEngine e;
  e.SetCalibModel(cmParabolicIp, W, H);
  for (int y : {0, 0, 800}) {  // a double-clicked point
    e.AddCalibPoint(gtlMeridian, 10.0, 100, y, W, H);
    e.AddCalibPoint(gtlMeridian, 12.0, 900, y, W, H);
  }
  for (int x : {0, 1000, 1000}) {
    e.AddCalibPoint(gtlParallel, 48.0, x, 100, W, H);
    e.AddCalibPoint(gtlParallel, 46.0, x, 700, W, H);
  }
  EXPECT_TRUE(e.RecalcGratMat());
  EXPECT_NEAR(LatAt(e, 500, 400), 47.0, 1e-12);
  EXPECT_NEAR(LongAt(e, 500, 400), 11.0, 1e-12);
}

// The pixel of (47°, 11°) as the intersection of the interpolated parallel and meridian, for
// graticules of several shapes; a graticule that gives no intersection leaves the pixel alone.
TEST(Transforms, ParabolicIntersections) {
  struct Line {
    TGratLineKind kind;
    double value;
    std::vector<TPoint> points;
  };
  // Points along a curve: (x, f(x)) for parallels, (f(y), y) for meridians.
  const auto parallel = [](double lat, std::initializer_list<int> xs, auto f) {
    Line l{gtlParallel, lat, {}};
    for (int x : xs) l.points.push_back(TPoint{x, f(x)});
    return l;
  };
  const auto meridian = [](double lon, std::initializer_list<int> ys, auto f) {
    Line l{gtlMeridian, lon, {}};
    for (int y : ys) l.points.push_back(TPoint{f(y), y});
    return l;
  };
  struct Row {
    const char* what;
    std::vector<Line> lines;
    bool found;
    std::int32_t x, y;
    bool fitted = true;  // every line has its curve (else a needed curve is missing)
  };
  const Row rows[] = {
      {"straight lines: meridians x = 100 and 900, parallels y = 100 and 700",
       {meridian(10, {0, 400, 800}, [](int) { return 100; }),
        meridian(12, {0, 400, 800}, [](int) { return 900; }),
        parallel(48, {0, 500, 1000}, [](int) { return 100; }),
        parallel(46, {0, 500, 1000}, [](int) { return 700; })},
       true,
       500,
       400},
      {"slanted meridians x = 100 + y/10 and 900 + y/10",
       {parallel(48, {0, 500, 1000}, [](int) { return 100; }),
        parallel(46, {0, 500, 1000}, [](int) { return 700; }),
        meridian(10, {0, 400, 800}, [](int y) { return 100 + y / 10; }),
        meridian(12, {0, 400, 800}, [](int y) { return 900 + y / 10; })},
       true,
       540,
       400},
      // Steep parallels (y = 2x ± 100) and meridians x = y and x = y + 200: the fixed-point
      // iteration diverges (slope product 2); Newton's step finds (−100, −200).
      {"steep lines, finished with Newton",
       {parallel(48, {100, 200, 300}, [](int x) { return 2 * x - 100; }),
        parallel(46, {100, 200, 300}, [](int x) { return 2 * x + 100; }),
        meridian(10, {0, 100, 200}, [](int y) { return y; }),
        meridian(12, {0, 100, 200}, [](int y) { return y + 200; })},
       true,
       -100,
       -200},
      // Parallels y = 0.001·x² ± 100 and meridians x = 0.001·y² + 1000 ± 100: for (47, 11) the
      // curves y = 0.001·x² and x = 0.001·y² + 1000 do not meet; neither iteration may invent a point.
      {"curves that never meet",
       {parallel(48, {0, 500, 1000}, [](int x) { return x * x / 1000 - 100; }),
        parallel(46, {0, 500, 1000}, [](int x) { return x * x / 1000 + 100; }),
        meridian(10, {0, 500, 1000}, [](int y) { return y * y / 1000 + 900; }),
        meridian(12, {0, 500, 1000}, [](int y) { return y * y / 1000 + 1100; })},
       false,
       0,
       0},
      {"a second parallel of two points: no curve yet",
       {meridian(10, {0, 400, 800}, [](int) { return 100; }),
        meridian(12, {0, 400, 800}, [](int) { return 900; }),
        parallel(48, {0, 500, 1000}, [](int) { return 100; }),
        parallel(46, {0, 1000}, [](int) { return 700; })},
       false,
       0,
       0,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TCalibrationEngine e;
    e.SetCalibModel(cmParabolicIp, W, H);
    for (const Line& l : r.lines)
      for (const TPoint& p : l.points) e.AddCalibPoint(l.kind, l.value, p.x, p.y, W, H);
    std::int32_t x = 11, y = 12;
    ASSERT_EQ(e.CalcPixelCoords(47, 11, x, y), r.found);
    if (r.found) {
      EXPECT_EQ(x, r.x);
      EXPECT_EQ(y, r.y);
      EXPECT_NEAR(LatAt(e, x, y), 47.0, 1e-9);
      EXPECT_NEAR(LongAt(e, x, y), 11.0, 1e-9);
    } else {
      EXPECT_EQ(x, 11);  // left alone
      EXPECT_EQ(y, 12);
      if (r.fitted) {
        EXPECT_TRUE(e.RecalcGratMat());
      } else {
        EXPECT_TRUE(std::isnan(LatAt(e, 500, 400)));
      }
    }
  }
}

// An invalid conversion gives 0, never a value a caller ignoring the flag could take for a
// position: a latitude beyond the poles is not valid on any model.
TEST(Transforms, InvalidConversionsReturnZero) {
  // A true Miller map: x = 500 + 10·λ, y = 400 − 100·ln(tan(π/4 + 0.4·φ)).
  auto millerQuad = [](double lat, double lon) {
    const double y = 400.0 - 100.0 * std::log(std::tan(kPi / 4 + 0.4 * lat * kPi / 180.0));
    return TCalQuad{lat, lon, static_cast<std::int32_t>(std::lround(500.0 + 10.0 * lon)),
                    static_cast<std::int32_t>(std::lround(y))};
  };
  const TCalibrationEngine equiRect =
      WithQuads(cmEquiRect, {{50, 10, 0, 0}, {50, 11, 100, 0}, {49, 10, 0, 100}});  // φ = 50 − y/100
  const TCalibrationEngine biquad = WithQuads(cmBiquadraticPn, {{50, 10, 0, 0},
                                                                {50, 11, 100, 0},
                                                                {49, 10, 0, 100},
                                                                {49, 11, 100, 100},
                                                                {48, 12, 200, 200},
                                                                {50, 12, 200, 0},
                                                                {48, 10, 0, 200}});
  const TCalibrationEngine miller =
      WithQuads(cmMillerCylindrical, {millerQuad(0, 0), millerQuad(30, 20), millerQuad(60, -20)});
  const TCalibrationEngine parabolic = Parabolic();  // φ = 48 − (y − 100)/300
  TCalibrationEngine utmNoZone;
  utmNoZone.SetCalibModel(cmUTM, W, H);
  const TCalibrationEngine undefinedModel;
  const double nan = std::nan("");
  struct Row {
    const char* what;
    const TCalibrationEngine* e;
    int x, y;
    double lat, lon;  // NaN: not valid
  };
  const Row rows[] = {
      {"equirect just below the north pole", &equiRect, 0, -3999, 89.99, 10.0},
      {"equirect beyond the north pole", &equiRect, 0, -4001, nan, 10.0},
      {"equirect just above the south pole", &equiRect, 100, 13999, -89.99, 11.0},
      {"equirect beyond the south pole", &equiRect, 100, 14001, nan, 11.0},
      {"biquadratic inside", &biquad, 100, 100, 49.0, 11.0},
      {"biquadratic beyond the pole", &biquad, 0, -5000, nan, 10.0},
      {"miller at the equator", &miller, 500, 400, 0.0, 0.0},
      {"miller beyond the north pole", &miller, 500, 0, nan, 0.0},
      {"miller beyond the south pole", &miller, 600, 700, nan, 10.0},
      {"parabolic extrapolated beyond the pole", &parabolic, 500, -12600, nan, 11.0},
      {"utm without a zone", &utmNoZone, 10, 10, nan, nan},
      {"no model", &undefinedModel, 10, 10, nan, nan},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    bool valid = !std::isnan(r.lat);
    const double lat = r.e->CalcLatitude(r.x, r.y, valid);
    EXPECT_EQ(valid, !std::isnan(r.lat));
    if (std::isnan(r.lat)) {
      EXPECT_EQ(lat, 0.0);
    } else {
      EXPECT_NEAR(lat, r.lat, 0.1);  // the Miller points are rounded to pixels
    }
    valid = !std::isnan(r.lat);
    EXPECT_EQ(r.e->CalcLatitude(TPoint{r.x, r.y}, valid), lat);
    EXPECT_EQ(valid, !std::isnan(r.lat));
    valid = !std::isnan(r.lon);
    const double lon = r.e->CalcLongitude(r.x, r.y, valid);
    EXPECT_EQ(valid, !std::isnan(r.lon));
    if (std::isnan(r.lon)) {
      EXPECT_EQ(lon, 0.0);
    } else {
      EXPECT_NEAR(lon, r.lon, 0.1);
    }
    // The fractional form reports a position only when both values are on the Earth.
    double la = 7, lo = 7;
    const bool both = r.e->CalcGeoCoords(r.x, r.y, la, lo);
    EXPECT_EQ(both, !std::isnan(r.lat) && !std::isnan(r.lon));
    if (!both) {
      EXPECT_EQ(la, 0.0);
      EXPECT_EQ(lo, 0.0);
    }
  }
  // A corner beyond the pole ends the extent at the pole (not at the 0 of an invalid conversion).
  TCalibrationEngine e = equiRect;
  e.CalcExtentsAndResolution(100, 5000);  // the top row is φ = 50, the bottom row φ = 0
  EXPECT_NEAR(e.CalibData().Corners[gcoTopLeft].Latit, 50.0, 1e-9);
  e = WithQuads(cmEquiRect, {{50, 10, 0, 4100}, {50, 11, 100, 4100}, {49, 10, 0, 4200}});  // φ(0) = 91
  e.CalcExtentsAndResolution(100, 200);
  EXPECT_EQ(e.CalibData().Corners[gcoTopLeft].Latit, 90.0);
  EXPECT_NEAR(e.CalibData().Corners[gcoTopLeft].Longit, 10.0, 1e-9);
  EXPECT_NEAR(e.CalibData().Corners[gcoBottomLeft].Latit, 89.0, 1e-9);
}

}  // namespace
}  // namespace orv
