// TGeoMap calibration methods: refit and repaint per edit, conversions, calibration files, error messages.
#include "tempdir.h"
#include "testmap.h"

#include <base/errors.h>
#include <geomap/calib/calibfile.h>
#include <geomap/geomap.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TestMap;

constexpr int W = 1000, H = 800;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Calibration points of a 1000 × 800 map spanning 46..48° N and 10..13° E.
TCalibData GeoSeed(int points = 3) {
  TCalibData d;
  const TCalQuad base[] = {
      {48.0, 10.0, 0, 0}, {48.0, 13.0, 1000, 0}, {46.0, 10.0, 0, 800}, {46.0, 13.0, 1000, 800}};
  for (int i = 0; i < points; ++i) d.CalQuads[static_cast<std::size_t>(i)] = base[i % 4];
  d.NumCalQuads = points;
  return d;
}

// The same map in UTM zone 33 north: northing 5 300 000 − 10·y, easting 400 000 + 10·x.
TCalibData UTMSeed() {
  TCalibData d;
  d.UTMZone = 33;
  d.CalQuads[0] = {5300000.0, 400000.0, 0, 0};
  d.CalQuads[1] = {5300000.0, 410000.0, 1000, 0};
  d.CalQuads[2] = {5292000.0, 400000.0, 0, 800};
  d.NumCalQuads = 3;
  return d;
}

// Two meridians and two parallels of three points each, bent slightly so the parabolas matter.
TCalibData LineSeed() {
  TCalibData d;
  const TCalibLine lines[] = {
      {gtlMeridian, 10.0, 3, {TPoint{0, 0}, TPoint{6, 400}, TPoint{0, 800}}},
      {gtlMeridian, 13.0, 3, {TPoint{1000, 0}, TPoint{994, 400}, TPoint{1000, 800}}},
      {gtlParallel, 48.0, 3, {TPoint{0, 0}, TPoint{500, 8}, TPoint{1000, 0}}},
      {gtlParallel, 46.0, 3, {TPoint{0, 800}, TPoint{500, 808}, TPoint{1000, 800}}},
  };
  for (std::size_t i = 0; i < 4; ++i) d.CalLines[i] = lines[i];
  d.NumCalLines = 4;
  return d;
}

// Geographic positions and pixels at which a control and an engine are compared.
const std::vector<TPoint>& SamplePixels() {
  static const std::vector<TPoint> p = {{0, 0}, {500, 400}, {999, 799}, {123, 654}, {-50, 900}, {1000, 800}};
  return p;
}

// The control's conversions, its fitted state and its corners equal those of an engine that was
// given the same operations with the map image's size.
void ExpectSameAsEngine(const TGeoMap& m, const TCalibrationEngine& e, const std::string& what) {
  const TCalibrationEngine& c = m.Calibration();
  EXPECT_EQ(m.CalibModel(), e.CalibModel()) << what;
  EXPECT_TRUE(m.CalibData() == e.CalibData()) << what;
  EXPECT_EQ(m.Corners(), e.CalibData().Corners) << what;
  EXPECT_EQ(m.Resolution(), e.CalibData().Resolution) << what;
  EXPECT_EQ(c.EquRectSPPL(), e.EquRectSPPL()) << what;
  EXPECT_EQ(c.EquRectPLSP(), e.EquRectPLSP()) << what;
  EXPECT_EQ(c.CalParsSPPL(), e.CalParsSPPL()) << what;
  EXPECT_EQ(c.MillercylPar(), e.MillercylPar()) << what;
  EXPECT_EQ(c.ConicPars(), e.ConicPars()) << what;
  EXPECT_EQ(c.RestoreBiQuadOK(), e.RestoreBiQuadOK()) << what;
  EXPECT_EQ(c.RestoreParaIpOK(), e.RestoreParaIpOK()) << what;
  for (const TPoint& p : SamplePixels()) {
    bool vm = false, ve = false, wm = false, we = false;
    EXPECT_EQ(m.CalcLatitude(p.x, p.y, vm), e.CalcLatitude(p.x, p.y, ve)) << what;
    EXPECT_EQ(m.CalcLongitude(p, wm), e.CalcLongitude(p, we)) << what;
    EXPECT_EQ(vm, ve) << what;
    EXPECT_EQ(wm, we) << what;
    std::int32_t xm = -7, ym = -7, xe = -7, ye = -7;
    const double lat = 46.0 + p.y * 0.001, lon = 10.0 + p.x * 0.003;
    EXPECT_EQ(m.CalcPixelCoords(lat, lon, xm, ym), e.CalcPixelCoords(lat, lon, xe, ye)) << what;
    EXPECT_EQ(xm, xe) << what;
    EXPECT_EQ(ym, ye) << what;
    EXPECT_EQ(m.CalcPixelCoordsUTM(5296000.0 + p.y, 405000.0 + p.x, xm, ym),
              e.CalcPixelCoordsUTM(5296000.0 + p.y, 405000.0 + p.x, xe, ye))
        << what;
    EXPECT_EQ(xm, xe) << what;
    EXPECT_EQ(ym, ye) << what;
    EXPECT_EQ(m.CalcUTMyFromNorthingX(5296000.0, p.x), e.CalcUTMyFromNorthingX(5296000.0, p.x)) << what;
    EXPECT_EQ(m.CalcUTMxFromEastingY(405000.0, p.y), e.CalcUTMxFromEastingY(405000.0, p.y)) << what;
    EXPECT_EQ(m.IsPositionWithinMap(lat, lon), e.IsPositionWithinMap(lat, lon)) << what;
  }
  double qmx = -1, qmy = -1, qex = -2, qey = -2;
  m.CalibQuality(qmx, qmy);
  e.CalibQuality(qex, qey);
  EXPECT_EQ(qmx, qex) << what;
  EXPECT_EQ(qmy, qey) << what;
  const TCalibResiduals rm = m.CalibResiduals(), re = e.CalibResiduals();
  EXPECT_EQ(rm.Points.size(), re.Points.size()) << what;
  EXPECT_EQ(rm.RMSE, re.RMSE) << what;
  EXPECT_EQ(rm.Worst, re.Worst) << what;
}

class GeoMapCalib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureApp();
    image_ = new TBitmap;
    test::Pattern(*image_, W, H);
  }
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
  }
  // Shows the W × H map from memory and counts the pictures actually composed (OnDataRendered
  // fires only while a picture with a map is composed, never while painting is suppressed).
  static void Show(TestMap& m, int& composed) {
    m.SetName("GeoMap1");
    m.SetMapBitmap(*image_);
    m.OnDataRendered = [&composed](TComponent*, TCanvas&) { ++composed; };
  }
  static TBitmap* image_;
};
TBitmap* GeoMapCalib::image_ = nullptr;

// Every editing operation refits in the engine with the map image's size and repaints exactly once;
// the other calibration operations do not repaint. The engine beside the control gets the same
// operations and must end in the same state.
TEST_F(GeoMapCalib, EditsRefitWithTheMapSizeAndRepaintOnce) {
  struct Row {
    const char* name;
    TCalibModel model;
    TCalibData seed;
    std::function<bool(TGeoMap&)> onMap;
    std::function<bool(TCalibrationEngine&)> onEngine;
    bool result;
    int paints;
  };
  TCalibData full = GeoSeed(MaxCalQuads);
  const Row rows[] = {
      {"add geo point", cmEquiRect, GeoSeed(2),
       [](TGeoMap& m) { return m.AddCalibPoint(46.0, 10.0, 0, 800); },
       [](TCalibrationEngine& e) { return e.AddCalibPoint(46.0, 10.0, 0, 800, W, H); }, true, 1},
      {"add geo point, conic", cmConicConformal, GeoSeed(3),
       [](TGeoMap& m) { return m.AddCalibPoint(47.0, 11.5, 500, 420); },
       [](TCalibrationEngine& e) { return e.AddCalibPoint(47.0, 11.5, 500, 420, W, H); }, true, 1},
      {"add geo point to a full table", cmBiquadraticPn, full,
       [](TGeoMap& m) { return m.AddCalibPoint(47.0, 11.0, 1, 1); },
       [](TCalibrationEngine& e) { return e.AddCalibPoint(47.0, 11.0, 1, 1, W, H); }, false, 1},
      {"add NaN geo point", cmMillerCylindrical, GeoSeed(4),
       [](TGeoMap& m) { return m.AddCalibPoint(kNaN, 11.0, 1, 1); },
       [](TCalibrationEngine& e) { return e.AddCalibPoint(kNaN, 11.0, 1, 1, W, H); }, false, 1},
      {"add line point", cmParabolicIp, LineSeed(),
       [](TGeoMap& m) { return m.AddCalibPoint(gtlParallel, 47.0, 500, 404); },
       [](TCalibrationEngine& e) { return e.AddCalibPoint(gtlParallel, 47.0, 500, 404, W, H); }, true, 1},
      {"add UTM point", cmUTM, UTMSeed(),
       [](TGeoMap& m) { return m.AddCalibPoint(5292000.0, 410000.0, 33, hemiNorth, 1000, 800); },
       [](TCalibrationEngine& e) {
         return e.AddCalibPoint(5292000.0, 410000.0, 33, hemiNorth, 1000, 800, W, H);
       },
       true, 1},
      {"remove line point", cmParabolicIp, LineSeed(),
       [](TGeoMap& m) { return m.RemoveCalibPoint(gtlMeridian, 13.0, 994, 400); },
       [](TCalibrationEngine& e) { return e.RemoveCalibPoint(gtlMeridian, 13.0, 994, 400, W, H); }, true, 1},
      {"remove missing line point", cmParabolicIp, LineSeed(),
       [](TGeoMap& m) { return m.RemoveCalibPoint(gtlMeridian, 13.0, 995, 400); },
       [](TCalibrationEngine& e) { return e.RemoveCalibPoint(gtlMeridian, 13.0, 995, 400, W, H); }, false, 1},
      {"remove nearest point", cmEquiRect, GeoSeed(4), [](TGeoMap& m) { return m.RemoveCalibPoint(990, 10); },
       [](TCalibrationEngine& e) { return e.RemoveCalibPoint(990, 10, W, H); }, true, 1},
      {"remove nearest without model", cmUndefined, GeoSeed(4),
       [](TGeoMap& m) { return m.RemoveCalibPoint(990, 10); },
       [](TCalibrationEngine& e) { return e.RemoveCalibPoint(990, 10, W, H); }, false, 1},
      {"remove and restore a point", cmEquiRect, GeoSeed(4),
       [](TGeoMap& m) {
         m.RemoveCalibPoint(0, 0);
         m.RestoreLastDeletedCalPoint();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.RemoveCalibPoint(0, 0, W, H);
         e.RestoreLastDeletedCalPoint(W, H);
         return true;
       },
       true, 1},  // two edits, one picture when it is read
      {"remove and restore a UTM point", cmUTM, UTMSeed(),
       [](TGeoMap& m) {
         m.RemoveCalibPoint(1000, 0);
         m.RestoreLastDeletedCalPoint();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.RemoveCalibPoint(1000, 0, W, H);
         e.RestoreLastDeletedCalPoint(W, H);
         return true;
       },
       true, 1},  // two edits, one picture when it is read
      {"remove and restore a line point", cmParabolicIp, LineSeed(),
       [](TGeoMap& m) {
         m.RemoveCalibPoint(501, 9);
         m.RestoreLastDeletedCalPoint();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.RemoveCalibPoint(501, 9, W, H);
         e.RestoreLastDeletedCalPoint(W, H);
         return true;
       },
       true, 1},  // two edits, one picture when it is read
      {"restore with nothing removed", cmEquiRect, GeoSeed(4),
       [](TGeoMap& m) {
         m.RestoreLastDeletedCalPoint();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.RestoreLastDeletedCalPoint(W, H);
         return true;
       },
       true, 0},
      {"clear calibration data", cmEquiRect, GeoSeed(4),
       [](TGeoMap& m) {
         m.ClearCalibData();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.ClearCalibData();
         return true;
       },
       true, 1},
      {"recalc after a direct change", cmEquiRect, GeoSeed(3),
       [](TGeoMap& m) {
         TCalibData d = m.CalibData();
         d.CalQuads[1].MapX = 900;
         m.SetCalibData(d);
         m.RecalcCalibration();
         return true;
       },
       [](TCalibrationEngine& e) {
         TCalibData d = e.CalibData();
         d.CalQuads[1].MapX = 900;
         e.SetCalibData(d);
         e.RecalcCalibration(W, H);
         return true;
       },
       true, 1},
      // Operations that do not edit: no repaint.
      {"corners and resolution", cmEquiRect, GeoSeed(3),
       [](TGeoMap& m) {
         TCalibData d = m.CalibData();
         d.Corners = {};
         d.Resolution = 1;
         m.SetCalibData(d);
         m.CalcExtentsAndResolution();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.CalcExtentsAndResolution(W, H);
         return true;
       },
       true, 0},
      {"line parabolas", cmParabolicIp, LineSeed(), [](TGeoMap& m) { return m.RecalcGratMat(); },
       [](TCalibrationEngine& e) { return e.RecalcGratMat(); }, true, 0},
      {"fits on demand", cmEquiRect, GeoSeed(4),
       [](TGeoMap& m) {
         m.CalcBiquadraticCalibration();
         m.CalcMillerCylCalibration();
         m.CalcConicCalibration();
         m.CalcEquiRectCalibration();
         return true;
       },
       [](TCalibrationEngine& e) {
         e.CalcBiquadraticCalibration();
         e.CalcMillerCylCalibration();
         e.CalcConicCalibration(W, H);
         e.CalcEquiRectCalibration();
         return true;
       },
       true, 0},
  };
  for (const Row& r : rows) {
    TestMap m(nullptr);
    int composed = 0;
    Show(m, composed);
    TCalibrationEngine e;
    e.SetComponentName("GeoMap1");
    m.SetCalibModel(r.model);
    m.SetCalibData(r.seed);
    m.RecalcCalibration();
    e.SetCalibModel(r.model, W, H);
    e.SetCalibData(r.seed);
    e.RecalcCalibration(W, H);
    const int paints = m.paints, pictures = composed;
    EXPECT_EQ(r.onMap(m), r.result) << r.name;
    EXPECT_EQ(r.onEngine(e), r.result) << r.name;
    EXPECT_EQ(m.paints - paints, r.paints) << r.name;
    EXPECT_EQ(composed - pictures, r.paints) << r.name;
    ExpectSameAsEngine(m, e, r.name);
  }
}

TEST_F(GeoMapCalib, SuppressedPaintingComposesNothingUntilReleased) {
  TestMap m(nullptr);
  int composed = 0;
  Show(m, composed);
  m.SetCalibModel(cmEquiRect);
  m.SetSuppressPaint(true);
  const int pictures = composed;
  EXPECT_TRUE(m.AddCalibPoint(48.0, 10.0, 0, 0));
  EXPECT_TRUE(m.AddCalibPoint(48.0, 13.0, 1000, 0));
  EXPECT_TRUE(m.AddCalibPoint(46.0, 10.0, 0, 800));
  EXPECT_TRUE(m.RemoveCalibPoint(0, 800));
  m.RestoreLastDeletedCalPoint();
  m.RecalcCalibration();
  m.ClearCalibData();
  m.Clear();
  EXPECT_EQ(composed, pictures);
  // The edits took effect all the same; releasing the hold composes once.
  EXPECT_EQ(m.CalibModel(), cmUndefined);
  EXPECT_TRUE(m.MapImgFile().empty());
  m.SetSuppressPaint(false);
  EXPECT_EQ(m.Canvas().Pixel(300, 300), clSilver);  // the empty control
}

TEST_F(GeoMapCalib, ClearEmptiesCalibrationTraceAndMapAndRepaintsOnce) {
  TestMap m(nullptr);
  int composed = 0;
  Show(m, composed);
  m.SetCalibModel(cmEquiRect);
  m.SetCaption("Alps");
  m.SetCalibData(GeoSeed(3));
  m.RecalcCalibration();
  m.MouseTraceStore()[0] = TColoredPoint{10, 10, 0, clRed};
  m.MouseTraceStore()[1] = TColoredPoint{20, 20, 0, clRed};
  m.SetNumMTrace(2);
  ASSERT_NE(m.Canvas().Pixel(300, 300), clSilver);
  const int paints = m.paints;
  m.Clear();
  EXPECT_EQ(m.paints - paints, 1);
  EXPECT_EQ(m.CalibModel(), cmUndefined);
  EXPECT_TRUE(m.Caption().empty());
  EXPECT_EQ(m.CalibData().NumCalQuads, 0);
  EXPECT_EQ(m.Corners(), TCornerArray{});
  EXPECT_EQ(m.NumMTracePoints(), 0);
  EXPECT_TRUE(m.MapImgFile().empty());
  EXPECT_EQ(m.MapImgWidth(), 0);
  EXPECT_EQ(m.MapImgHeight(), 0);
  EXPECT_EQ(m.Canvas().Pixel(300, 300), clSilver);  // repainted without the map
  bool valid = true;
  EXPECT_EQ(m.CalcLatitude(500, 400, valid), 0);
  EXPECT_FALSE(valid);
}

// Values worked out independently of the library: the affine map of GeoSeed, a spherical
// great-circle distance, and GeographicLib's UTM for the UTM model.
TEST_F(GeoMapCalib, ConversionsOfACalibratedControlMatchIndependentValues) {
  TestMap m(nullptr);
  int composed = 0;
  Show(m, composed);
  m.SetCalibModel(cmEquiRect);
  const TCalibData geo = GeoSeed(3);
  for (int i = 0; i < 3; ++i) {
    const TCalQuad& q = geo.CalQuads[static_cast<std::size_t>(i)];
    ASSERT_TRUE(m.AddCalibPoint(q.Latitude, q.Longitude, q.MapX, q.MapY));
  }
  struct {
    int x, y;
    double lat, lon;
  } const pixels[] = {
      {500, 400, 47.0, 11.5}, {0, 800, 46.0, 10.0}, {250, 100, 47.75, 10.75}, {-100, 0, 48.0, 9.7}};
  for (const auto& p : pixels) {
    bool vlat = false, vlon = false;
    EXPECT_NEAR(m.CalcLatitude(TPoint{p.x, p.y}, vlat), p.lat, 1e-9);
    EXPECT_NEAR(m.CalcLongitude(p.x, p.y, vlon), p.lon, 1e-9);
    EXPECT_TRUE(vlat && vlon);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(m.CalcPixelCoords(p.lat, p.lon, x, y));
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
  }
  EXPECT_NEAR(m.Corners()[gcoTopLeft].Latit, 48.0, 1e-9);
  EXPECT_NEAR(m.Corners()[gcoBottomRight].Longit, 13.0, 1e-9);
  // Along the middle row (latitude 47°) 3° of longitude on a sphere of radius 6 378 000 m.
  const double phi = 47.0 * std::numbers::pi / 180, dlam = 3.0 * std::numbers::pi / 180;
  const double hav = std::cos(phi) * std::cos(phi) * std::sin(dlam / 2) * std::sin(dlam / 2);
  EXPECT_NEAR(m.Resolution(), 2 * 6378000.0 * std::asin(std::sqrt(hav)) / W, 1e-6);
  EXPECT_TRUE(m.IsPositionWithinMap(47.0, 11.5));
  EXPECT_FALSE(m.IsPositionWithinMap(48.5, 11.5));
  std::int32_t x = 5, y = 6;
  EXPECT_FALSE(m.CalcPixelCoords(kNaN, 11.0, x, y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_FALSE(m.CalcPixelCoordsUTM(5296000.0, 405000.0, x, y));  // not a UTM calibration
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  // Changing the model keeps the points in degrees: clear them before the UTM points come in.
  m.ClearCalibData();
  m.SetCalibModel(cmUTM);
  m.SetUTMZone(33);
  m.SetUTMHemisphere(hemiNorth);
  const TCalibData seed = UTMSeed();
  for (int i = 0; i < 3; ++i) {
    const TCalQuad& q = seed.CalQuads[static_cast<std::size_t>(i)];
    ASSERT_TRUE(m.AddCalibPoint(q.Latitude, q.Longitude, 33, hemiNorth, q.MapX, q.MapY));
  }
  for (const TPoint p : {TPoint{500, 400}, TPoint{0, 0}, TPoint{1000, 800}, TPoint{37, 613}}) {
    double lat = 0, lon = 0;
    GeographicLib::UTMUPS::Reverse(33, true, 400000.0 + 10.0 * p.x, 5300000.0 - 10.0 * p.y, lat, lon);
    bool v1 = false, v2 = false;
    EXPECT_NEAR(m.CalcLatitude(p, v1), lat, 1e-8);
    EXPECT_NEAR(m.CalcLongitude(p, v2), lon, 1e-8);
    EXPECT_TRUE(v1 && v2);
    std::int32_t px = 0, py = 0;
    ASSERT_TRUE(m.CalcPixelCoords(lat, lon, px, py));
    EXPECT_EQ(px, p.x);
    EXPECT_EQ(py, p.y);
    ASSERT_TRUE(m.CalcPixelCoordsUTM(5300000.0 - 10.0 * p.y, 400000.0 + 10.0 * p.x, px, py));
    EXPECT_EQ(px, p.x);
    EXPECT_EQ(py, p.y);
    EXPECT_EQ(m.CalcUTMyFromNorthingX(5300000.0 - 10.0 * p.y, p.x), p.y);
    EXPECT_EQ(m.CalcUTMxFromEastingY(400000.0 + 10.0 * p.x, p.y), p.x);
  }
}

std::vector<std::string> FileLines(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<std::string> lines;
  std::string text = ss.str(), line;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// A save through the control first brings corners, resolution and the map file name up to date,
// then a second control reads the file back with the map image it names.
TEST_F(GeoMapCalib, SaveThroughTheControlRoundTripsCornersAndMapFileName) {
  const test::TempDir tmp("geomap");
  const fs::path& dir = tmp.Dir();
  const std::string mapName = (dir / "Alps.bmp").string();  // the reader keeps the case
  TBitmap img;
  test::Pattern(img, W, H);
  img.SetPixelFormat(pf24bit);
  img.SaveToFile(mapName);

  TestMap m(nullptr);
  m.SetName("GeoMap1");
  m.SetMapImgName(mapName);
  ASSERT_EQ(m.MapImgWidth(), W);
  m.SetCalibModel(cmEquiRect);
  m.SetCaption("Alps");
  const TCalibData geo = GeoSeed(3);
  for (int i = 0; i < 3; ++i) {
    const TCalQuad& q = geo.CalQuads[static_cast<std::size_t>(i)];
    ASSERT_TRUE(m.AddCalibPoint(q.Latitude, q.Longitude, q.MapX, q.MapY));
  }
  // Stale derived values and no map file name: the save must not write these.
  TCalibData stale = m.CalibData();
  stale.Corners = {};
  stale.Resolution = 0;
  stale.MapFName.clear();
  m.SetCalibData(stale);
  const std::string calName = (dir / "alps.xml").string();
  const int paints = m.paints;
  m.SaveCalDataAsXML(calName, "alps");
  EXPECT_EQ(m.paints, paints);
  const std::vector<std::string> want = {
      "<?xml version=\"1.0\"?>",
      "",
      "<!-- TGeoMap Calibration / ORV Component Suite -->",
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"alps\" model=\"equirect\" map=\"" + mapName +
          "\" caption=\"Alps\">",
      "<corners>",
      "[48.00000,10.00000] [46.00000,10.00000] [46.00000,13.00000] [48.00000,13.00000] ",
      "</corners>",
      // The great-circle distance on the 6378000 m sphere between the ends of the middle row
      // (47°N 10°E and 47°N 13°E), 227740.321 m, over 1000 pixels (tools/gen/gen_test_values.py).
      "<resolution>227.740</resolution>",
      "<ellipsoid>gelWGS84</ellipsoid>",
      "<calquads npoints=\"3\">",
      "[48.00000,10.00000,0,0] [48.00000,13.00000,1000,0] [46.00000,10.00000,0,800] ",
      "</calquads>",
      "</geomap>",
  };
  EXPECT_EQ(FileLines(calName), want);

  TestMap r(nullptr);
  r.SetName("GeoMap2");
  int requests = 0;
  r.OnMapImageRequest = [&](TComponent*, std::string&) { ++requests; };
  // Every picture composed while loading must already show the fitted calibration.
  std::vector<TPoint> seen;
  r.OnDataRendered = [&](TComponent*, TCanvas&) {
    std::int32_t px = -1, py = -1;
    r.CalcPixelCoords(47.0, 11.5, px, py);
    seen.push_back({px, py});
  };
  // The control answers what the engine answers for the same file (and reads the set either way).
  TCalibrationEngine plain;
  const bool engineResult = plain.LoadCalDataFromXML(calName, "ALPS", 0, 0);
  EXPECT_EQ(r.LoadCalDataFromXML(calName, "ALPS"), engineResult);
  (void)r.AuxBitmap();  // the picture is composed when it is read
  EXPECT_EQ(seen, (std::vector<TPoint>{TPoint{500, 400}}));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(r.MapImgFile(), mapName);
  EXPECT_EQ(r.MapImgWidth(), W);
  EXPECT_EQ(r.CalibModel(), cmEquiRect);
  EXPECT_EQ(r.Caption(), "Alps");
  EXPECT_EQ(r.CalibData().MapFName, mapName);
  EXPECT_EQ(r.CalibData().NumCalQuads, 3);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r.Corners()[static_cast<std::size_t>(k)].Latit,
                m.Corners()[static_cast<std::size_t>(k)].Latit, 6e-6);
    EXPECT_NEAR(r.Corners()[static_cast<std::size_t>(k)].Longit,
                m.Corners()[static_cast<std::size_t>(k)].Longit, 6e-6);
  }
  EXPECT_NEAR(r.Resolution(), m.Resolution(), 5e-4);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(r.CalcPixelCoords(47.0, 11.5, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);

  // Two sets in one open file, read back set by set through the control.
  const std::string twoName = (dir / "two.xml").string();
  {
    TTextFile f;
    f.OpenWrite(twoName);
    m.WriteCalDataToOpenXMLFile(f, true, "a");
    m.SetCaption("Second");
    m.WriteCalDataToOpenXMLFile(f, false, "b");
    f.Close();
  }
  TestMap t(nullptr);
  int composed = 0;
  Show(t, composed);
  TTextFile f;
  f.OpenRead(twoName);
  const int pictures = composed;
  EXPECT_EQ(t.ReadCalDataFromOpenXMLFile(f, "b"), engineResult);  // a set of the same kind
  (void)t.AuxBitmap();
  EXPECT_EQ(composed - pictures, 1);  // once, after the fit (not when the map image is loaded)
  EXPECT_EQ(t.Caption(), "Second");
  EXPECT_EQ(t.MapImgFile(), mapName);
  ASSERT_TRUE(t.CalcPixelCoords(46.0, 13.0, x, y));
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 800);
  f.Close();

  // An unwritable destination raises the platform's input/output error.
  EXPECT_THROW(m.SaveCalDataAsXML((dir / "missing" / "x.xml").string(), "a"), EInOutError);
}

TEST_F(GeoMapCalib, StreamSaveAndLoadRoundTripThroughControls) {
  const test::TempDir tmp("geomap");
  const fs::path& dir = tmp.Dir();
  const std::string mapName = (dir / "stream.bmp").string();
  TBitmap img;
  img.Assign(*image_);
  img.SetPixelFormat(pf24bit);
  img.SaveToFile(mapName);
  TestMap m(nullptr);
  int composed = 0;
  Show(m, composed);
  m.SetCalibModel(cmBiquadraticPn);
  m.SetCaption("Stream map");
  const TCalQuad pts[] = {{48.0, 10.0, 0, 0},      {48.0, 13.0, 1000, 0},  {46.0, 10.0, 0, 800},
                          {46.0, 13.0, 1000, 800}, {47.0, 11.5, 497, 405}, {47.5, 12.0, 660, 210},
                          {46.5, 10.5, 170, 590}};
  for (const TCalQuad& q : pts) ASSERT_TRUE(m.AddCalibPoint(q.Latitude, q.Longitude, q.MapX, q.MapY));
  TMemoryStream s;
  m.SaveCalDataAsXML(s, "set");
  const std::string text(s.Bytes().begin(), s.Bytes().end());
  EXPECT_NE(text.find("map=\"$unknown$\""), std::string::npos);  // the map came from memory
  EXPECT_EQ(text.find("<ellipsoid>"), std::string::npos);        // the stream layout has none

  // The second control has no map; the host substitutes a file for the "$unknown$" map name.
  TestMap r(nullptr);
  r.SetName("GeoMap2");
  int rcomposed = 0;
  r.OnDataRendered = [&rcomposed](TComponent*, TCanvas&) { ++rcomposed; };
  std::vector<std::string> requested;
  r.OnMapImageRequest = [&](TComponent*, std::string& FileName) {
    requested.push_back(FileName);
    FileName = mapName;
  };
  s.SetPosition(0);
  TCalibrationEngine plain;
  const bool engineResult = plain.LoadCalDataFromXML(s, "SET", 0, 0);
  s.SetPosition(0);
  EXPECT_EQ(r.LoadCalDataFromXML(s, "SET"), engineResult);
  (void)r.AuxBitmap();
  EXPECT_EQ(rcomposed, 1);  // one picture, composed after the fit
  EXPECT_EQ(requested, std::vector<std::string>{"$unknown$"});
  EXPECT_EQ(r.MapImgWidth(), W);
  EXPECT_EQ(r.CalibModel(), cmBiquadraticPn);
  EXPECT_EQ(r.Caption(), "Stream map");
  EXPECT_EQ(r.CalibData().NumCalQuads, 7);
  for (const TCalQuad& q : pts) {
    std::int32_t xm = 0, ym = 0, xr = 0, yr = 0;
    ASSERT_TRUE(m.CalcPixelCoords(q.Latitude, q.Longitude, xm, ym));
    ASSERT_TRUE(r.CalcPixelCoords(q.Latitude, q.Longitude, xr, yr));
    EXPECT_EQ(xr, xm);
    EXPECT_EQ(yr, ym);
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r.Corners()[static_cast<std::size_t>(k)].Latit,
                m.Corners()[static_cast<std::size_t>(k)].Latit, 1e-5);
    EXPECT_NEAR(r.Corners()[static_cast<std::size_t>(k)].Longit,
                m.Corners()[static_cast<std::size_t>(k)].Longit, 1e-5);
  }
  // A set that is cut off: the reader stops at the end of the input without a crash.
  TMemoryStream cut;
  const std::string head = text.substr(0, text.find("<calquads"));
  cut.Write(head.data(), head.size());
  cut.SetPosition(0);
  const bool cutResult = plain.LoadCalDataFromXML(cut, "set", 0, 0);
  cut.SetPosition(0);
  EXPECT_EQ(r.LoadCalDataFromXML(cut, "set"), cutResult);
  EXPECT_EQ(r.CalibData().NumCalQuads, 0);
}

// Errors of the calibration carry the control's current Name, however it was set, and leave the
// calibration and the picture as they were.
TEST_F(GeoMapCalib, ErrorsCarryTheControlsNameAndChangeNothing) {
  struct Row {
    const char* name;
    TCalibModel model;
    std::function<void(TGeoMap&)> act;
    const char* message;
  };
  const std::string badStream =
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"x\" model=\"parabolicip\">\r\n"
      "<calline type=\"diagonal\" value=\"10\" npoints=\"0\">\r\n\r\n</calline>\r\n</geomap>\r\n";
  const std::string countStream =
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"x\" model=\"parabolicip\">\r\n"
      "<calline type=\"meridian\" value=\"10\" npoints=\"3\">\r\n[1,2] [3,4] \r\n</calline>\r\n</geomap>\r\n";
  const Row rows[] = {
      {"geo point under no model", cmUndefined, [](TGeoMap& m) { m.AddCalibPoint(47.0, 11.0, 1, 2); },
       "current calibration model does not support this version of AddCalibPoint"},
      {"line point under equirect", cmEquiRect, [](TGeoMap& m) { m.AddCalibPoint(gtlMeridian, 10.0, 1, 2); },
       "current calibration model does not support this version of AddCalibPoint"},
      {"UTM point under biquadratic", cmBiquadraticPn,
       [](TGeoMap& m) { m.AddCalibPoint(5300000.0, 400000.0, 33, hemiNorth, 1, 2); },
       "current calibration model does not support this version of AddCalibPoint"},
      {"UTM point before the zone is set", cmUTM,
       [](TGeoMap& m) { m.AddCalibPoint(5300000.0, 400000.0, 33, hemiNorth, 1, 2); },
       "UTM zone parameter changed"},
      {"line removal under equirect", cmEquiRect,
       [](TGeoMap& m) { m.RemoveCalibPoint(gtlMeridian, 10.0, 1, 2); },
       "current calibration model does not support this version of RemoveCalibPoint"},
      {"unknown line type in a stream", cmEquiRect,
       [&](TGeoMap& m) {
         TMemoryStream s;
         s.Write(badStream.data(), badStream.size());
         s.SetPosition(0);
         m.LoadCalDataFromXML(s, "");
       },
       "invalid type of graticule line: type=\"diagonal\""},
      {"point count in a stream", cmEquiRect,
       [&](TGeoMap& m) {
         TMemoryStream s;
         s.Write(countStream.data(), countStream.size());
         s.SetPosition(0);
         m.LoadCalDataFromXML(s, "");
       },
       "specified number of calibration points and actual number does not match"},
  };
  for (const Row& r : rows) {
    for (int viaBase = 0; viaBase < 2; ++viaBase) {
      TestMap m(nullptr);
      int composed = 0;
      Show(m, composed);
      m.SetCalibModel(r.model);
      // Renamed through the control, or through the component base (which the control cannot see).
      const std::string name = viaBase ? "Renamed via base" : "GeoMap7";
      if (viaBase)
        static_cast<TComponent&>(m).SetName(name);
      else
        m.SetName(name);
      const TCalibData before = m.CalibData();
      const int paints = m.paints;
      try {
        r.act(m);
        ADD_FAILURE() << r.name << ": no error";
      } catch (const EORVGeoMapError& err) {
        EXPECT_EQ(std::string(err.what()), "Component \"" + name + "\": " + r.message) << r.name;
      }
      // Readers too: the set read up to the error is dropped and the calibration restored.
      EXPECT_TRUE(m.CalibData() == before) << r.name;
      EXPECT_EQ(m.CalibModel(), r.model) << r.name;
      EXPECT_EQ(m.paints, paints) << r.name;
    }
  }
}

// A calibration whose map image is missing or cannot be read: the error reaches the caller and
// names the file, and the control keeps its picture, its calibration and its calibration file.
TEST_F(GeoMapCalib, AMissingOrUnreadableMapImageOfACalibrationPassesOnAndChangesNothing) {
  const test::TempDir tmp("calibmethods");
  const fs::path& dir = tmp.Dir();
  const std::string missing = (dir / "missing_map.bmp").string();
  const std::string broken = (dir / "broken_map.bmp").string();
  std::ofstream(broken, std::ios::binary) << "this is not a bitmap";
  auto saveCalibration = [&](const std::string& mapName, const std::string& calName) {
    TCalibrationEngine e;
    TCalibData cd = GeoSeed(3);
    cd.MapFName = mapName;
    cd.Caption = "From file";
    e.SetCalibData(cd);
    e.SetCalibModel(cmEquiRect, W, H);
    e.SaveCalDataAsXML(calName, "set");
    return calName;
  };
  const std::string calMissing = saveCalibration(missing, (dir / "missing.xml").string());
  const std::string calBroken = saveCalibration(broken, (dir / "broken.xml").string());
  auto fromStream = [](TestMap& m, const std::string& calName) {
    std::ifstream in(calName, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TMemoryStream s;
    s.Write(text.data(), text.size());
    s.SetPosition(0);
    m.LoadCalDataFromXML(s, "set");
  };
  auto fromOpenFile = [](TestMap& m, const std::string& calName) {
    TTextFile f;
    f.OpenRead(calName);
    m.ReadCalDataFromOpenXMLFile(f, "set");
  };
  struct Row {
    const char* name;
    std::function<void(TestMap&)> act;
    const std::string& file;
    bool missing;  // EInOutError for a missing file, EInvalidGraphic for one that is not an image
  };
  const Row rows[] = {
      {"file, missing", [&](TestMap& m) { m.LoadCalDataFromXML(calMissing, "set"); }, missing, true},
      {"CalibDataFile, missing", [&](TestMap& m) { m.SetCalibDataFile(calMissing); }, missing, true},
      {"open file, missing", [&](TestMap& m) { fromOpenFile(m, calMissing); }, missing, true},
      {"stream, missing", [&](TestMap& m) { fromStream(m, calMissing); }, missing, true},
      {"file, unreadable", [&](TestMap& m) { m.LoadCalDataFromXML(calBroken, "set"); }, broken, false},
      {"CalibDataFile, unreadable", [&](TestMap& m) { m.SetCalibDataFile(calBroken); }, broken, false},
  };
  for (const Row& r : rows) {
    TestMap m(nullptr);
    int composed = 0;
    Show(m, composed);
    TCalibData seed = GeoSeed(4);
    seed.Caption = "Before";
    m.SetCalibData(seed);
    m.SetCalibModel(cmEquiRect);
    const TCalibData before = m.CalibData();
    const TColor pixel = m.MapBitmap().Pixel(123, 45);
    const int paints = m.paints, pictures = composed;
    int requests = 0;
    m.OnMapImageRequest = [&](TComponent*, std::string&) { ++requests; };
    try {
      r.act(m);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const EInOutError& e) {
      EXPECT_TRUE(r.missing) << r.name << ": " << e.what();
      EXPECT_EQ(e.FileName(), r.file) << r.name;
      EXPECT_NE(std::string(e.what()).find("missing_map.bmp"), std::string::npos) << e.what();
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(r.missing) << r.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("broken_map.bmp"), std::string::npos) << e.what();
    }
    EXPECT_EQ(requests, 1) << r.name;  // the host was asked before the file was looked at
    EXPECT_EQ(m.MapImgFile(), "$unknown$") << r.name;
    EXPECT_EQ(m.MapImgWidth(), W) << r.name;
    EXPECT_EQ(m.MapImgHeight(), H) << r.name;
    EXPECT_EQ(m.MapBitmap().Pixel(123, 45), pixel) << r.name;
    EXPECT_TRUE(m.CalibData() == before) << r.name;
    EXPECT_EQ(m.CalibModel(), cmEquiRect) << r.name;
    EXPECT_EQ(m.Caption(), "Before") << r.name;
    EXPECT_TRUE(m.CalibDataFile().empty()) << r.name;
    EXPECT_EQ(m.paints, paints) << r.name;
    EXPECT_EQ(composed, pictures) << r.name;
    EXPECT_FALSE(m.SuppressPaint()) << r.name;
  }

  // A calibration of a map that came from memory ("$unknown$") applies to the picture in place.
  TestMap src(nullptr), dst(nullptr);
  int composed = 0, dstComposed = 0;
  Show(src, composed);
  Show(dst, dstComposed);
  src.SetCalibData(GeoSeed(3));
  src.SetCalibModel(cmEquiRect);
  TMemoryStream s;
  src.SaveCalDataAsXML(s, "mem");
  s.SetPosition(0);
  dst.LoadCalDataFromXML(s, "mem");
  EXPECT_EQ(dst.MapImgFile(), "$unknown$");
  EXPECT_EQ(dst.MapImgWidth(), W);
  EXPECT_EQ(dst.CalibData().NumCalQuads, 3);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(dst.CalcPixelCoords(46.0, 13.0, x, y));
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 800);
}

}  // namespace
}  // namespace orv
