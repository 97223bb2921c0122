// Tests of the grid overlay geometry: the parts drawn per model and setting, the graticule of
// every point model, the fitted curves, the UTM grid against the geodesy module, and bounded
// results for degenerate, huge and non-finite input.
#include <geobasics/tmutm.h>
#include <geomap/core/gridlines.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace orv {
namespace {

constexpr int W = 1000;  // map image width
constexpr int H = 800;   // map image height
constexpr double kInf = std::numeric_limits<double>::infinity();

struct TGeoPoint {
  double lat, lon;
  std::int32_t x, y;
};

// An engine under `model` with the calibration points added through the editing API.
TCalibrationEngine Engine(TCalibModel model, const std::vector<TGeoPoint>& pts, int w = W, int h = H) {
  TCalibrationEngine e;
  e.SetCalibModel(model, w, h);
  for (const TGeoPoint& p : pts) e.AddCalibPoint(p.lat, p.lon, p.x, p.y, w, h);
  return e;
}

// Affine truth: latitude 47.9 at the top row to 47.1 at row 800, longitude 10.1 at column 0 to
// 11.9 at column 1000.
TGeoPoint Affine(std::int32_t x, std::int32_t y) {
  return {47.9 - 0.8 * y / 800.0, 10.1 + 1.8 * x / 1000.0, x, y};
}
std::vector<TGeoPoint> AffinePoints(int n) {
  const std::vector<TGeoPoint> all{Affine(0, 0),     Affine(1000, 0),  Affine(0, 800),  Affine(1000, 800),
                                   Affine(500, 400), Affine(250, 600), Affine(800, 150)};
  return {all.begin(), all.begin() + n};
}

// Miller cylindrical truth: x linear in longitude, y linear in ln(tan(π/4 + 0.4 φ)).
std::vector<TGeoPoint> MillerPoints() {
  const auto m = [](double lat) {
    return std::log(std::tan(std::numbers::pi / 4 + 0.4 * lat * std::numbers::pi / 180));
  };
  const double c1 = 800 / (m(47.1) - m(47.9)), c2 = -c1 * m(47.9);
  std::vector<TGeoPoint> r;
  for (double lat : {47.2, 47.5, 47.8})
    for (double lon : {10.3, 11.0, 11.7})
      r.push_back({lat, lon, static_cast<std::int32_t>(std::lround((lon - 10.1) * 1000 / 1.8)),
                   static_cast<std::int32_t>(std::lround(c1 * m(lat) + c2))});
  return r;
}

// Conic truth: pole at (500, -12100), 1000 pixels per degree of latitude, longitude about 11.
std::vector<TGeoPoint> ConicPoints() {
  std::vector<TGeoPoint> r;
  for (double lat : {47.2, 47.5, 47.8})
    for (double lon : {10.3, 11.0, 11.7}) {
      const double rr = (60 - lat) * 1000, t = (lon - 11) / 21.8;
      r.push_back({lat, lon, static_cast<std::int32_t>(std::lround(500 + rr * std::sin(t))),
                   static_cast<std::int32_t>(std::lround(-12100 + rr * std::cos(t)))});
    }
  return r;
}

// UTM zone 32 north: easting 500300 + 10·x and northing 5400300 − 10·y metres (10 m pixels), or
// the given origin and pixel size.
TCalibrationEngine UTMEngine(double e0 = 500300, double n0 = 5400300, double px = 10, int w = W, int h = H) {
  TCalibrationEngine e;
  e.SetCalibModel(cmUTM, w, h);
  e.SetUTMZone(32);
  for (auto [x, y] :
       {std::pair{0, 0}, std::pair{w, 0}, std::pair{0, h}, std::pair{w, h}, std::pair{w / 2, h / 3}})
    e.AddCalibPoint(n0 - px * y, e0 + px * x, 32, hemiNorth, x, y, w, h);
  return e;
}

// The engine with its corners replaced (no refit).
TCalibrationEngine WithCorners(TCalibrationEngine e, TCornerArray corners) {
  TCalibData d = e.CalibData();
  d.Corners = corners;
  e.SetCalibData(d);
  return e;
}

TCornerArray Corners(double latLo, double latHi, double lonLo, double lonHi) {
  TCornerArray c;
  c[gcoTopLeft] = {latHi, lonLo};
  c[gcoBottomLeft] = {latLo, lonLo};
  c[gcoBottomRight] = {latLo, lonHi};
  c[gcoTopRight] = {latHi, lonHi};
  return c;
}

// Number of multiples k/f of the spacing with trunc(lo·f) <= k < hi·f: the lines of one
// direction, counted on integers (f must be an integer).
int ExpectedLines(double lo, double hi, int f) {
  return static_cast<int>(std::ceil(hi * f) - std::trunc(lo * f));
}

TGridLines Compute(const TCalibrationEngine& e, TShowGrat sg, double gratDist = 0, std::int32_t utmDist = 0,
                   TViewTransform view = {{0, 0}, 1}, int cw = W, int ch = H) {
  return ComputeGridLines(e, view, cw, ch, W, H, sg, gratDist, utmDist);
}

TEST(GridParts, PerModelAndSetting) {
  struct Row {
    TShowGrat sg;
    TCalibModel model;
    int quads;
    TGridParts expected;  // Lines, UTMGrid, Points
  };
  const Row rows[] = {
      {sgNone, cmEquiRect, 10, {false, false, false}},
      {sgPoints, cmEquiRect, 1, {false, false, true}},
      {sgLines, cmEquiRect, 3, {true, false, false}},
      {sgLines, cmEquiRect, 2, {false, false, false}},
      {sgPointsAndLines, cmBiquadraticPn, 5, {false, false, true}},
      {sgPointsAndLines, cmBiquadraticPn, 6, {true, false, true}},
      {sgPointsAndLines, cmConicConformal, 3, {true, false, true}},
      {sgPointsAndLines, cmMillerCylindrical, 2, {false, false, true}},
      {sgPointsAndLines, cmParabolicIp, 0, {true, false, true}},
      {sgPointsAndLines, cmUndefined, 10, {false, false, false}},
      {sgPoints, cmUndefined, 10, {false, false, false}},
      {sgUTMGrid, cmEquiRect, 10, {false, false, false}},
      {sgPointsAndUTMGrid, cmEquiRect, 10, {false, false, false}},
      {sgUTMGrid, cmUTM, 3, {false, true, false}},
      {sgUTMGrid, cmUTM, 2, {false, false, false}},
      {sgPointsAndUTMGrid, cmUTM, 3, {false, true, true}},
      {sgPointsAndUTMGrid, cmUTM, 0, {false, false, true}},
      {sgPointsAndLines, cmUTM, 3, {true, false, true}},
      {static_cast<TShowGrat>(17), cmUTM, 10, {false, false, false}},
      {sgPointsAndLines, static_cast<TCalibModel>(9), 10, {false, false, false}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GridParts(r.sg, r.model, r.quads), r.expected)
        << "setting " << int(r.sg) << " model " << int(r.model) << " points " << r.quads;
}

// Every point model: the number of parallels and meridians (counted independently from the
// corners), the points per line, the first point of the first parallel and meridian, and the
// markers.
TEST(GridLines, GraticulePerModel) {
  struct Row {
    const char* name;
    TCalibrationEngine engine;
    double spacing;  // GratLineDist, 1/f with f an integer
    int parallelPoints, meridianPoints;
  };
  const Row rows[] = {
      {"equirect", Engine(cmEquiRect, AffinePoints(4)), 0.25, 11, 11},
      {"biquadratic", Engine(cmBiquadraticPn, AffinePoints(7)), 0.25, 101, 101},
      {"miller", Engine(cmMillerCylindrical, MillerPoints()), 0.25, 101, 101},
      {"conic", Engine(cmConicConformal, ConicPoints()), 0.25, 101, 2},
      {"utm", UTMEngine(), 0.01, 11, 11},
  };
  const TViewTransform view{{100, 50}, 0.5};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TCalibrationEngine& e = r.engine;
    const TCornerArray& c = e.CalibData().Corners;
    const double latLo = std::min(c[gcoBottomLeft].Latit, c[gcoBottomRight].Latit);
    const double latHi = std::max(c[gcoTopLeft].Latit, c[gcoTopRight].Latit);
    const double lonLo = std::min(c[gcoTopLeft].Longit, c[gcoBottomLeft].Longit);
    const double lonHi = std::max(c[gcoTopRight].Longit, c[gcoBottomRight].Longit);
    const int f = static_cast<int>(std::lround(1 / r.spacing));
    for (double v : {latLo, latHi, lonLo, lonHi})  // the counts below are not on a knife's edge
      ASSERT_GT(std::fabs(v * f - std::round(v * f)), 1e-6) << v;
    const int parallels = ExpectedLines(latLo, latHi, f), meridians = ExpectedLines(lonLo, lonHi, f);
    ASSERT_GE(parallels, 2);
    ASSERT_GE(meridians, 2);

    const TGridLines g = Compute(e, sgPointsAndLines, r.spacing, 0, view, 400, 300);
    ASSERT_EQ(g.Polylines.size(), static_cast<std::size_t>(parallels + meridians));
    for (int i = 0; i < parallels + meridians; ++i)
      EXPECT_EQ(g.Polylines[i].size(),
                static_cast<std::size_t>(i < parallels ? r.parallelPoints : r.meridianPoints))
          << "line " << i;

    std::int32_t x = 0, y = 0;
    const double lat0 = std::trunc(latLo * f) / f, lon0 = std::trunc(lonLo * f) / f;
    ASSERT_TRUE(e.CalcPixelCoords(lat0, lonLo, x, y));
    EXPECT_EQ(g.Polylines[0].front(), view.MapImageToControl({x, y}));
    ASSERT_TRUE(e.CalcPixelCoords(lat0 + 1.0 / f, lonHi, x, y));
    EXPECT_NEAR(g.Polylines[1].back().x, view.MapImageToControl({x, y}).x, 1);  // k·span/n ends near LongHi
    EXPECT_NEAR(g.Polylines[1].back().y, view.MapImageToControl({x, y}).y, 1);
    ASSERT_TRUE(e.CalcPixelCoords(latLo, lon0, x, y));
    EXPECT_EQ(g.Polylines[parallels].front(), view.MapImageToControl({x, y}));

    const TCalibData& d = e.CalibData();
    ASSERT_EQ(g.Markers.size(), static_cast<std::size_t>(d.NumCalQuads));
    for (int i = 0; i < d.NumCalQuads; ++i) {
      EXPECT_EQ(g.Markers[i], view.MapImageToControl({d.CalQuads[i].MapX, d.CalQuads[i].MapY}));
      EXPECT_EQ(g.MarkerPolylines[i], g.Polylines.size());
    }

    // Lines alone draw no markers; points alone no lines.
    EXPECT_TRUE(Compute(e, sgLines, r.spacing, 0, view).Markers.empty());
    const TGridLines pts = Compute(e, sgPoints, r.spacing, 0, view);
    EXPECT_TRUE(pts.Polylines.empty());
    EXPECT_EQ(pts.Markers, g.Markers);
  }
}

TEST(GridLines, EquiRectPixelsOfKnownLines) {
  // Latitude 47.5 is row 400, longitude 11.0 column 500 (affine truth).
  const TCalibrationEngine e = Engine(cmEquiRect, AffinePoints(4));
  const TViewTransform view{{100, 50}, 0.5};
  const TGridLines g = Compute(e, sgLines, 0.25, 0, view, 400, 300);
  // Parallels 47.0 .. 47.75: 47.5 is the third; meridians 10.0 .. 11.75: 11.0 is the fifth.
  ASSERT_EQ(g.Polylines.size(), 4u + 8u);
  const std::vector<TPoint>& p475 = g.Polylines[2];
  EXPECT_EQ(p475.front(), (TPoint{-50, 175}));  // column 0, row 400
  EXPECT_EQ(p475.back(), (TPoint{450, 175}));   // column 1000
  for (const TPoint& p : p475) EXPECT_EQ(p.y, 175);
  const std::vector<TPoint>& m11 = g.Polylines[4 + 4];
  for (const TPoint& p : m11) EXPECT_EQ(p.x, 200);  // column 500
  EXPECT_EQ(m11.front().y, 375);                    // row 800
  EXPECT_EQ(m11.back().y, -25);                     // row 0
}

TEST(GridLines, AutomaticSpacing) {
  // Latitude extent 0.05°: parallels 0.01° apart; longitude extent 5°: meridians 1° apart.
  const TCalibrationEngine e =
      WithCorners(Engine(cmEquiRect, AffinePoints(4)), Corners(47.0, 47.05, 8.0, 13.0));
  const TGridLines g = Compute(e, sgLines);
  ASSERT_EQ(g.Polylines.size(), 5u + 5u);  // 47.00 .. 47.04, 8 .. 12
  for (int i = 0; i < 5; ++i) {
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(e.CalcPixelCoords(47.0 + i / 100.0, 8.0, x, y));
    EXPECT_EQ(g.Polylines[i].front(), (TPoint{x, y})) << i;
    EXPECT_EQ(y, 900 - 10 * i) << i;  // the row of latitude 47.0 + i/100 under the affine truth
    ASSERT_TRUE(e.CalcPixelCoords(47.0, 8.0 + i, x, y));
    EXPECT_EQ(g.Polylines[5 + i].front(), (TPoint{x, y})) << i;
  }
  // An extent of exactly one degree gives 1° spacing; 0.3° gives 0.1°.
  EXPECT_EQ(Compute(WithCorners(e, Corners(47.0, 48.0, 10.0, 10.3)), sgLines).Polylines.size(), 1u + 3u);
}

TEST(GridLines, ParabolicCurves) {
  // Parallel 48: y = 100 + (x − 500)² / 2500; parallel 47: y = 700; meridian 10: x = 200 +
  // (y − 400)² / 3200; meridian 11: x = 800; a parallel of two points has no curve.
  TCalibrationEngine e;
  e.SetCalibModel(cmParabolicIp, W, H);
  for (int x : {0, 250, 500, 750, 1000})
    e.AddCalibPoint(gtlParallel, 48, x, 100 + (x - 500) * (x - 500) / 2500, W, H);
  for (int x : {0, 500, 1000}) e.AddCalibPoint(gtlParallel, 47, x, 700, W, H);
  for (int y : {0, 400, 800}) e.AddCalibPoint(gtlMeridian, 10, 200 + (y - 400) * (y - 400) / 3200, y, W, H);
  for (int y : {0, 400, 800}) e.AddCalibPoint(gtlMeridian, 11, 800, y, W, H);
  for (int x : {100, 900}) e.AddCalibPoint(gtlParallel, 46, x, 780, W, H);
  ASSERT_EQ(e.CalibData().NumCalLines, 5);

  const TGridLines g = Compute(e, sgPointsAndLines);
  ASSERT_EQ(g.Polylines.size(), 4u);
  ASSERT_EQ(g.Polylines[0].size(), 1001u);  // columns 0..1000
  EXPECT_EQ(g.Polylines[0][0], (TPoint{0, 200}));
  EXPECT_EQ(g.Polylines[0][100], (TPoint{100, 164}));
  EXPECT_EQ(g.Polylines[0][250], (TPoint{250, 125}));
  EXPECT_EQ(g.Polylines[0][1000], (TPoint{1000, 200}));
  for (const TPoint& p : g.Polylines[1]) EXPECT_EQ(p.y, 700);
  ASSERT_EQ(g.Polylines[2].size(), 801u);  // rows 0..800
  EXPECT_EQ(g.Polylines[2][0], (TPoint{250, 0}));
  EXPECT_EQ(g.Polylines[2][400], (TPoint{200, 400}));
  EXPECT_EQ(g.Polylines[3][17], (TPoint{800, 17}));

  // Markers follow the curve of their own line: 5 after curve 1, 3 after curve 2, 3 after
  // curve 3, 3 after curve 4, and the two of the line without a curve at the end.
  ASSERT_EQ(g.Markers.size(), 16u);
  const std::vector<std::size_t> after{1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4};
  EXPECT_EQ(g.MarkerPolylines, after);
  EXPECT_EQ(g.Markers[0], (TPoint{0, 200}));
  EXPECT_EQ(g.Markers[15], (TPoint{900, 780}));

  // Panned and zoomed: the walk spans the visible columns from TopLeft.x.
  const TViewTransform view{{10, 20}, 2};
  const TGridLines z = Compute(e, sgLines, 0, 0, view, 600, 400);
  ASSERT_EQ(z.Polylines.size(), 4u);
  ASSERT_EQ(z.Polylines[0].size(), 301u);          // columns 10..310
  EXPECT_EQ(z.Polylines[0][0], (TPoint{0, 352}));  // (10, N(196.04)) -> ((10 − 10)·2, (196 − 20)·2)
  EXPECT_EQ(z.Polylines[0][300].x, 600);
  ASSERT_EQ(z.Polylines[2].size(), 201u);  // rows 20..220
  EXPECT_TRUE(z.Markers.empty());

  // A fractional end: 7 columns / 2 = 3.5 visible map columns: the walk stops at the first
  // column at or beyond 3.5, i.e. after 4 steps.
  EXPECT_EQ(Compute(e, sgLines, 0, 0, {{0, 0}, 2}, 7, 7).Polylines[0].size(), 5u);
}

TEST(GridLines, UTMGrid) {
  const TCalibrationEngine e = UTMEngine();
  // Spacing 1000 m. Northing lines 5392000 .. 5401000 (rows 830 .. −70): the eight of
  // 5393000 .. 5400000 cross the image; easting lines 500000 .. 510000 (columns −30 .. 970): ten
  // of them cross it.
  const TGridLines g = Compute(e, sgUTMGrid, 0, 1000);
  ASSERT_EQ(g.Polylines.size(), 8u + 10u);
  EXPECT_TRUE(g.Markers.empty());
  for (int i = 0; i < 8; ++i) {
    const std::int32_t row = (5400300 - (5393000 + 1000 * i)) / 10;
    EXPECT_EQ(g.Polylines[i], (std::vector<TPoint>{{0, row}, {W, row}})) << i;
  }
  for (int i = 0; i < 10; ++i) {
    const std::int32_t col = (501000 + 1000 * i - 500300) / 10;
    EXPECT_EQ(g.Polylines[8 + i], (std::vector<TPoint>{{col, 0}, {col, H}})) << i;
  }

  // Panned and zoomed: clipped to the image's rectangle in the control, (−50, −25)..(450, 375).
  const TViewTransform view{{100, 50}, 0.5};
  const TGridLines z = Compute(e, sgPointsAndUTMGrid, 0, 1000, view, 300, 200);
  ASSERT_EQ(z.Polylines.size(), 18u);
  EXPECT_EQ(z.Polylines[0], (std::vector<TPoint>{{-50, 340}, {450, 340}}));  // row 730
  EXPECT_EQ(z.Polylines[8], (std::vector<TPoint>{{-15, -25}, {-15, 375}}));  // column 70
  EXPECT_EQ(z.Markers.size(), 5u);

  // Independent check through the geodesy module: the easting line of 505000 m passes through
  // the pixel of (505000 E, 5396000 N).
  double lat = 0, lon = 0;
  UTMToLatLong(505000, 5396000, 32, false, gelWGS84, lat, lon);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(lat, lon, x, y));
  EXPECT_EQ(x, 470);
  EXPECT_EQ(y, 430);
  EXPECT_EQ(g.Polylines[8 + 4][0].x, x);
  EXPECT_EQ(g.Polylines[8 + 4][1].x, x);
  // And the northing line of 5396000 m through the same pixel's row.
  EXPECT_EQ(g.Polylines[3][0].y, y);

  // Lines (graticule) and grid are separate settings; sgLines draws no grid.
  for (const auto& line : Compute(e, sgLines, 0.01, 1000).Polylines) EXPECT_EQ(line.size(), 11u);
}

TEST(GridLines, UTMGridAutomaticSpacingOfOneMetre) {
  // A 30 × 30 pixel image of 0.1 m pixels: northing extent 3 m, Round125(0.3) = 0.2 < 1, so the
  // spacing is 1 m: rows 25, 15, 5 (northings 5400298 .. 5400300) and columns 5, 15, 25.
  const TCalibrationEngine e = UTMEngine(500300.5, 5400300.5, 0.1, 30, 30);
  const TGridLines g = ComputeGridLines(e, {{0, 0}, 1}, 30, 30, 30, 30, sgUTMGrid, 0, 0);
  const std::vector<std::vector<TPoint>> expected{{{0, 25}, {30, 25}}, {{0, 15}, {30, 15}},
                                                  {{0, 5}, {30, 5}},   {{5, 0}, {5, 30}},
                                                  {{15, 0}, {15, 30}}, {{25, 0}, {25, 30}}};
  EXPECT_EQ(g.Polylines, expected);
}

// How many lines and markers a setting draws where a part is missing: too few points for the
// model's lines, a grid on a model without one, no model, a magnification that is not positive.
TEST(GridLines, LinesAndMarkersWhereAPartIsMissing) {
  const TCalibrationEngine equi = Engine(cmEquiRect, AffinePoints(4));
  const TCalibrationEngine undefinedModel;
  TCalibrationEngine parabolic;
  parabolic.SetCalibModel(cmParabolicIp, W, H);
  for (int x : {0, 500, 1000}) parabolic.AddCalibPoint(gtlParallel, 48, x, 100 + x / 10, W, H);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    TCalibrationEngine engine;
    TShowGrat sg;
    double gratDist;
    std::int32_t utmDist;
    double mag;
    std::size_t polylines, markers;
  };
  const Row rows[] = {
      {"biquadratic of five points: markers only", Engine(cmBiquadraticPn, AffinePoints(5)), sgPointsAndLines,
       0.25, 0, 1, 0, 5},
      {"biquadratic of six points: lines too", Engine(cmBiquadraticPn, AffinePoints(6)), sgPointsAndLines,
       0.25, 0, 1, 4 + 8, 6},
      {"UTM grid on equirect", equi, sgUTMGrid, 0, 1000, 1, 0, 0},
      {"points and UTM grid on equirect", equi, sgPointsAndUTMGrid, 0, 1000, 1, 0, 0},
      {"no model, points", undefinedModel, sgPoints, 0, 0, 1, 0, 0},
      {"no model, lines", undefinedModel, sgLines, 0, 0, 1, 0, 0},
      {"no model, points and lines", undefinedModel, sgPointsAndLines, 0, 0, 1, 0, 0},
      {"no model, UTM grid", undefinedModel, sgUTMGrid, 0, 0, 1, 0, 0},
      {"no model, points and UTM grid", undefinedModel, sgPointsAndUTMGrid, 0, 0, 1, 0, 0},
      {"magnification 0", parabolic, sgPointsAndLines, 0, 0, 0.0, 0, 0},
      {"magnification -1", parabolic, sgPointsAndLines, 0, 0, -1.0, 0, 0},
      {"magnification infinite", parabolic, sgPointsAndLines, 0, 0, kInf, 0, 0},
      {"magnification NaN", parabolic, sgPointsAndLines, 0, 0, nan, 0, 0},
  };
  // The parabolic engine draws at magnification 1, so the rows above see the magnification alone.
  ASSERT_EQ(Compute(parabolic, sgPointsAndLines).Polylines.size(), 1u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const TGridLines g = Compute(r.engine, r.sg, r.gratDist, r.utmDist, {{0, 0}, r.mag});
    EXPECT_EQ(g.Polylines.size(), r.polylines);
    EXPECT_EQ(g.Markers.size(), r.markers);
  }
}

// Input that would make the written loops run forever or produce millions of lines returns
// promptly with a bounded result.
TEST(GridLines, BoundedForDegenerateInput) {
  const TCalibrationEngine equi = Engine(cmEquiRect, AffinePoints(4));
  const TCalibrationEngine utm = UTMEngine();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    TCalibrationEngine engine;
    TShowGrat sg;
    double gratDist;
    std::int32_t utmDist;
    std::size_t polylines;  // expected count
    // The view's magnification: the rows about the line bounds zoom in far enough (64) for their
    // lines to lie at least MinGridLineSpacing pixels apart, so that only the bounds decide.
    double mag = 1;
  };
  const Row rows[] = {
      {"tiny GratLineDist", equi, sgLines, 1e-12, 0, 0},
      {"8192 parallels drawn, 16384 meridians over the bound skipped",
       WithCorners(equi, Corners(47.0, 48.0, 10.0, 12.0)), sgLines, 1.0 / 8192, 0, 8192, 64},
      {"1024 parallels of 101 points drawn, 2048 meridians over the point bound skipped",
       WithCorners(Engine(cmBiquadraticPn, AffinePoints(7)), Corners(47.0, 48.0, 10.0, 12.0)), sgLines,
       1.0 / 1024, 0, 1024, 64},
      {"2048 parallels of 101 points over the point bound",
       WithCorners(Engine(cmBiquadraticPn, AffinePoints(7)), Corners(47.0, 48.0, 10.0, 12.0)), sgLines,
       1.0 / 2048, 0, 0, 64},
      {"8192 parallels at magnification 1: 0.1 pixel apart, not drawn",
       WithCorners(equi, Corners(47.0, 48.0, 10.0, 12.0)), sgLines, 1.0 / 8192, 0, 0},
      {"parallels 2.5 pixels apart drawn, meridians 1.56 pixels apart not",
       WithCorners(equi, Corners(47.0, 48.0, 10.0, 12.0)), sgLines, 1.0 / 320, 0, 320},
      {"parallels 1.6 and meridians 1 pixel apart: nothing",
       WithCorners(equi, Corners(47.0, 48.0, 10.0, 12.0)), sgLines, 1.0 / 500, 0, 0},
      {"corners at ±1e17", WithCorners(equi, Corners(-1e17, 1e17, -1e17, 1e17)), sgLines, 0, 0, 0},
      {"corners at infinity", WithCorners(equi, Corners(-kInf, kInf, -kInf, kInf)), sgLines, 0, 0, 0},
      {"corners NaN", WithCorners(equi, Corners(nan, nan, nan, nan)), sgLines, 0, 0, 0},
      {"zero latitude extent: meridians only", WithCorners(equi, Corners(47.5, 47.5, 10.0, 11.0)), sgLines,
       0.25, 0, 4},
      {"subnormal extent", WithCorners(equi, Corners(0, 1e-320, 0, 1e-320)), sgLines, 0, 0, 0},
      {"infinite GratLineDist", equi, sgLines, kInf, 0, 0},
      {"UTMGridDist 1 over a 100 km extent", UTMEngine(500300, 5400300, 100), sgUTMGrid, 0, 1, 0},
      {"UTM corners at ±1e17", WithCorners(utm, Corners(-1e17, 1e17, -1e17, 1e17)), sgUTMGrid, 0, 0, 0},
      {"UTM corners at infinity", WithCorners(utm, Corners(-kInf, kInf, -kInf, kInf)), sgUTMGrid, 0, 1, 0},
  };
  for (const Row& r : rows) {
    // A hang is caught by CTest's timeout of every test case, not by a clock here.
    const TGridLines g = Compute(r.engine, r.sg, r.gratDist, r.utmDist, TViewTransform{{0, 0}, r.mag});
    EXPECT_EQ(g.Polylines.size(), r.polylines) << r.what;
    for (const auto& line : g.Polylines) {
      ASSERT_GE(line.size(), 2u) << r.what;
      for (const TPoint& p : line) {
        ASSERT_LE(std::abs(static_cast<double>(p.x)), MaxControlCoord) << r.what;
        ASSERT_LE(std::abs(static_cast<double>(p.y)), MaxControlCoord) << r.what;
      }
    }
  }
}

TEST(GridLines, PointsThatCannotBePlacedSplitTheLine) {
  // Under the Miller model ln(tan(π/4 + 0.4 φ)) has no value for φ from 112.5° to 337.5° (tan
  // not positive). Meridians from latitude 100° to 400° in 100 steps of 3° keep 100..112 (5
  // points) and 340..400 (21 points) as separate polylines; the 30000 parallels are over the
  // bound.
  const TCalibrationEngine e =
      WithCorners(Engine(cmMillerCylindrical, MillerPoints()), Corners(100, 400, 10.0, 10.015));
  const TGridLines g = Compute(e, sgLines, 0.01);
  ASSERT_EQ(g.Polylines.size(), 4u);  // meridians 10.00 and 10.01, two parts each
  for (int m = 0; m < 2; ++m) {
    EXPECT_EQ(g.Polylines[2 * m].size(), 5u);
    EXPECT_EQ(g.Polylines[2 * m + 1].size(), 21u);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(e.CalcPixelCoords(340, 10.0 + m / 100.0, x, y));
    EXPECT_EQ(g.Polylines[2 * m + 1].front(), (TPoint{x, y}));
  }
}

TEST(GridLines, ParabolicWalkIsBoundedWhenZoomedFarOut) {
  TCalibrationEngine e;
  e.SetCalibModel(cmParabolicIp, W, H);
  for (int x : {0, 500, 1000}) e.AddCalibPoint(gtlParallel, 48, x, 100 + x / 10, W, H);
  // 1000 control columns at magnification 1e-6 are 10⁹ map columns: the walk strides.
  const TGridLines g = Compute(e, sgLines, 0, 0, {{0, 0}, 1e-6});
  ASSERT_EQ(g.Polylines.size(), 1u);
  EXPECT_LE(g.Polylines[0].size(), static_cast<std::size_t>(MaxCurveSteps + 1));
  EXPECT_GE(g.Polylines[0].size(), 1000u);  // still at least one point per control column
  EXPECT_EQ(g.Polylines[0].front(), (TPoint{0, 0}));
  EXPECT_EQ(g.Polylines[0].back().x, 1000);
  // Beyond the 32-bit pixel range the walk ends at the last representable column.
  const TGridLines far = Compute(e, sgLines, 0, 0, {{0, 0}, 1e-300});
  ASSERT_EQ(far.Polylines.size(), 1u);
  EXPECT_LE(far.Polylines[0].size(), static_cast<std::size_t>(MaxCurveSteps + 1));
}

TEST(GridLines, FarPointsAreCutNotSaturated) {
  // Magnification 10⁷ about map pixel (500, 400): parallel 47.5 (row 400) runs along control row
  // 0; its points every 100 columns are 10⁹ control pixels apart, those beyond 2^30 are cut at
  // the limit so the line stays horizontal. Meridian 11 (column 500) likewise stays vertical.
  const TCalibrationEngine e = Engine(cmEquiRect, AffinePoints(4));
  const TGridLines g = Compute(e, sgLines, 0.5, 0, {{500, 400}, 1e7});
  const std::int32_t L = 1073741824;
  const std::vector<TPoint> parallel{{-L, 0}, {-1000000000, 0}, {0, 0}, {1000000000, 0}, {L, 0}};
  const std::vector<TPoint> meridian{{0, L}, {0, 800000000}, {0, 0}, {0, -800000000}, {0, -L}};
  ASSERT_EQ(g.Polylines.size(), 2u);  // parallel 47.0 and meridians 10, 10.5, 11.5 lie beyond the limit
  EXPECT_EQ(g.Polylines[0], parallel);
  EXPECT_EQ(g.Polylines[1], meridian);
}

}  // namespace
}  // namespace orv
