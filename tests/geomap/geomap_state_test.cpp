// TGeoMap state: defaults, the setters' clamping and repaints, SuppressPaint, Assign, ResizeMap.
#include "tempdir.h"
#include "testmap.h"

#include <geomap/geomap.h>
#include <geomap/geomap_p.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

// Fixture for every test below; SetUpTestSuite runs once before the suite's first test, so the
// application object from test::EnsureApp exists before any TestMap is built.
class GeoMapState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

// Checks each property a freshly built TestMap with a null owner reports, before any setter or
// paint has run.
TEST_F(GeoMapState, NewControlHasEveryDefault) {
  TestMap m(nullptr);
  EXPECT_EQ(m.Width(), 500);
  EXPECT_EQ(m.Height(), 400);
  EXPECT_EQ(m.ColorBackGnd(), clSilver);
  EXPECT_EQ(m.FrameStyle(), fstSimple);
  // The enumerator's value is checked as well as its name, so fstSimple has to keep the underlying
  // value 1.
  EXPECT_EQ(static_cast<int>(m.FrameStyle()), 1);
  EXPECT_EQ(m.ColorFrame(), clBlack);
  EXPECT_EQ(m.ColorGraticule(), clBlue);
  EXPECT_EQ(m.ColorCalibPoints(), clRed);
  EXPECT_EQ(m.EmptyMsg(), "GeoMap: empty");
  // Compared with ==, so the default has to be the double quotient 2.0 / 3.0 exactly, not a
  // rounded literal.
  EXPECT_EQ(m.CacheMagLimit(), 2.0 / 3.0);
  EXPECT_EQ(m.CacheMag(), 0);
  EXPECT_EQ(m.NumLandMarks(), 0);
  EXPECT_EQ(m.LandMarkCapacity(), 1000);
  EXPECT_EQ(m.LandMarkDefault(), DefaultLandMark());
  EXPECT_EQ(m.LMRandomDisplayThreshold(), 20000);
  EXPECT_TRUE(m.MapImgFile().empty());
  EXPECT_EQ(m.MapImgWidth(), 0);
  EXPECT_EQ(m.Magnification(), 1.0);
  EXPECT_EQ(m.ZoomState(), zsIdle);
  EXPECT_EQ(m.NumMTracePoints(), 0);
  EXPECT_EQ(m.MouseTraceColor(), clWhite);
  EXPECT_TRUE(m.MouseTraceInvert());
  EXPECT_EQ(m.ShowGraticule(), sgNone);
  EXPECT_EQ(m.TopLeft(), (TPoint{0, 0}));
  EXPECT_EQ(m.CalibModel(), cmUndefined);
  EXPECT_FALSE(m.SuppressPaint());
  EXPECT_TRUE(m.ConfinePanToMapImage());
  EXPECT_EQ(m.MouseAction(), maPan);
  EXPECT_TRUE(m.AllowPan());
  EXPECT_TRUE(m.AntiAlias());
  EXPECT_EQ(m.GratLineDist(), 0);
  EXPECT_EQ(m.UTMGridDist(), 0);
  EXPECT_EQ(m.HighLightLandMark(), 0);
  // All 256 class numbers, 0 to 255, start visible; the uint8_t cast covers the full range the
  // getter takes.
  for (int c = 0; c < 256; ++c) ASSERT_TRUE(m.LMClassVisible(static_cast<std::uint8_t>(c)));
  EXPECT_TRUE(m.CalibDataFile().empty());
  EXPECT_EQ(m.LastClickLatitude(), 0);
  EXPECT_EQ(m.LastClickLongitude(), 0);
  // The zoom history holds the initial view once.
  EXPECT_EQ(m.ZoomStack(0), (TgmZoomStackEntry{0, 0, 1.0}));
  // An index before the single stored view returns a default-constructed entry instead of
  // throwing.
  EXPECT_EQ(m.ZoomStack(-1), TgmZoomStackEntry{});
  // The TestMap's createdPaints counter has to stay zero, so construction must not compose a
  // picture.
  EXPECT_EQ(m.createdPaints, 0);  // creating composes nothing
}

// Paints an empty control, then inspects the composed auxiliary bitmap: a black ring on the 500 ×
// 400 edge, silver inside, and the empty message near the top-left.
TEST_F(GeoMapState, NewControlShowsTheEmptyMessageInsideTheFrame) {
  TestMap m(nullptr);
  m.SetName("GeoMap1");
  m.Paint();
  const TBitmap& aux = m.AuxBitmap();
  // GE rather than EQ: the auxiliary bitmap may be larger than the control, and only its first 500
  // × 400 pixels are inspected.
  ASSERT_GE(aux.Width(), 500);
  ASSERT_GE(aux.Height(), 400);
  // Frame: one black ring; inside it silver; the text's dark pixels start at (10, 10).
  for (int x = 0; x < 500; x += 37) {
    EXPECT_EQ(aux.Pixel(x, 0), clBlack);
    EXPECT_EQ(aux.Pixel(x, 399), clBlack);
  }
  EXPECT_EQ(aux.Pixel(0, 200), clBlack);
  EXPECT_EQ(aux.Pixel(499, 200), clBlack);
  EXPECT_EQ(aux.Pixel(1, 1), clSilver);
  EXPECT_EQ(aux.Pixel(250, 300), clSilver);
  // The scanned region, x 1..299 and y 1..59, lies inside the frame. Any pixel that is not silver
  // counts as text and widens the bounding box.
  int minX = 1000, minY = 1000, maxX = -1, dark = 0;
  for (int y = 1; y < 60; ++y)
    for (int x = 1; x < 300; ++x) {
      const TColor c = aux.Pixel(x, y);
      if (c != clSilver) {
        ++dark;
        minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x);
        // Silver's red component is 192, so a text pixel has to have a smaller red value to be
        // darker than the background.
        EXPECT_LT(GetRValue(c), 192) << "text pixels are darker than the background";
      }
    }
  EXPECT_GT(dark, 50);
  // The bounds allow for glyph side bearings and ascent: text begins at x 10..12 and y 10..16, and
  // maxX above 60 means the message spans more than 50 pixels.
  EXPECT_GE(minX, 10);
  EXPECT_LE(minX, 12);
  EXPECT_GE(minY, 10);
  EXPECT_LE(minY, 16);
  EXPECT_GT(maxX, 60);
  // The screen surface shows the same picture.
  EXPECT_EQ(m.Canvas().Pixel(250, 300), clSilver);
  EXPECT_EQ(m.Canvas().Pixel(0, 0), clBlack);
  const test::TempDir tmp("geomap");
  aux.SaveToPngFile(tmp.Path("new.png"));
}

// One table row. act runs on a fresh map, paints is the repaint count expected afterwards, check
// tests the resulting state, and name labels any failure.
struct SetterRow {
  const char* name;
  std::function<void(TestMap&)> act;
  int paints;
  std::function<bool(const TestMap&)> check;
};

// Each row gets its own TestMap, so no row's state or paint count leaks into the next one.
TEST_F(GeoMapState, SettersClampAndRepaintAsDocumented) {
  // The NaN rows capture this by value through [=].
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<SetterRow> rows = {
      {"GratLineDist -5", [](TestMap& m) { m.SetGratLineDist(-5); }, 1,
       [](const TestMap& m) { return m.GratLineDist() == 0; }},
      {"GratLineDist 75", [](TestMap& m) { m.SetGratLineDist(75); }, 1,
       [](const TestMap& m) { return m.GratLineDist() == 60; }},
      {"GratLineDist 2.5", [](TestMap& m) { m.SetGratLineDist(2.5); }, 1,
       [](const TestMap& m) { return m.GratLineDist() == 2.5; }},
      {"GratLineDist NaN", [=](TestMap& m) { m.SetGratLineDist(nan); }, 0,
       [](const TestMap& m) { return m.GratLineDist() == 0; }},
      {"UTMGridDist 2e7", [](TestMap& m) { m.SetUTMGridDist(20000000); }, 1,
       [](const TestMap& m) { return m.UTMGridDist() == 10000000; }},
      {"UTMGridDist -1", [](TestMap& m) { m.SetUTMGridDist(-1); }, 1,
       [](const TestMap& m) { return m.UTMGridDist() == 0; }},
      // Magnification 1 is not below 2/3: the cache limit stores without repainting.
      {"CacheMagLimit 1", [](TestMap& m) { m.SetCacheMagLimit(1.0); }, 0,
       [](const TestMap& m) { return m.CacheMagLimit() == 2.0 / 3.0; }},
      {"CacheMagLimit -1", [](TestMap& m) { m.SetCacheMagLimit(-1); }, 0,
       [](const TestMap& m) { return m.CacheMagLimit() == 0; }},
      {"CacheMagLimit NaN", [=](TestMap& m) { m.SetCacheMagLimit(nan); }, 0,
       [](const TestMap& m) { return m.CacheMagLimit() == 2.0 / 3.0; }},
      {"CacheMagLimit at 0.5",
       [](TestMap& m) {
         // Magnification 0.5 lies below the default 2/3 limit, and lowering the limit to 0.25
         // takes it out of the cached range. The row expects one paint in total across both calls
         // and the new limit stored.
         m.SetMagnification(0.5);
         m.SetCacheMagLimit(0.25);
       },
       1, [](const TestMap& m) { return m.CacheMagLimit() == 0.25; }},
      {"Threshold 1000", [](TestMap& m) { m.SetLMRandomDisplayThreshold(1000); }, 0,
       [](const TestMap& m) { return m.LMRandomDisplayThreshold() == 20000; }},
      {"Threshold 1001", [](TestMap& m) { m.SetLMRandomDisplayThreshold(1001); }, 1,
       [](const TestMap& m) { return m.LMRandomDisplayThreshold() == 1001; }},
      {"Threshold same", [](TestMap& m) { m.SetLMRandomDisplayThreshold(20000); }, 0,
       [](const TestMap& m) { return m.LMRandomDisplayThreshold() == 20000; }},
      {"HighLight beyond",
       [](TestMap& m) {
         // Only three landmarks exist, so index 4 is refused and the highlight stays 0. The row's
         // zero count also means adding the landmarks caused no paint.
         m.AddLandMarks(3);
         m.SetHighLightLandMark(4);
       },
       0, [](const TestMap& m) { return m.HighLightLandMark() == 0; }},
      {"HighLight 2",
       [](TestMap& m) {
         // Index 2 of three landmarks is accepted and repaints once, while 4 was refused in the
         // row before.
         m.AddLandMarks(3);
         m.SetHighLightLandMark(2);
       },
       1, [](const TestMap& m) { return m.HighLightLandMark() == 2; }},
      {"HighLight -1", [](TestMap& m) { m.SetHighLightLandMark(-1); }, 0,
       [](const TestMap& m) { return m.HighLightLandMark() == 0; }},
      {"UTMZone 0",
       [](TestMap& m) {
         // Zone 33 is stored, then 0 is refused and 33 remains; neither call paints. The next row
         // shows that 61 leaves the default -1.
         m.SetUTMZone(33);
         m.SetUTMZone(0);
       },
       0, [](const TestMap& m) { return m.UTMZone() == 33; }},
      {"UTMZone 61", [](TestMap& m) { m.SetUTMZone(61); }, 0,
       [](const TestMap& m) { return m.UTMZone() == -1; }},
      {"UTMHemisphere", [](TestMap& m) { m.SetUTMHemisphere(hemiSouth); }, 0,
       [](const TestMap& m) { return m.CalibData().UTMSouth && m.GetUTMHemisphere() == hemiSouth; }},
      {"FrameStyle same", [](TestMap& m) { m.SetFrameStyle(fstSimple); }, 0,
       [](const TestMap& m) { return m.FrameStyle() == fstSimple; }},
      {"FrameStyle new", [](TestMap& m) { m.SetFrameStyle(fstLowered); }, 1,
       [](const TestMap& m) { return m.FrameStyle() == fstLowered; }},
      {"ShowGrat same", [](TestMap& m) { m.SetShowGraticule(sgNone); }, 0,
       [](const TestMap& m) { return m.ShowGraticule() == sgNone; }},
      {"ShowGrat new", [](TestMap& m) { m.SetShowGraticule(sgLines); }, 1,
       [](const TestMap& m) { return m.ShowGraticule() == sgLines; }},
      {"ColorBackGnd", [](TestMap& m) { m.SetColorBackGnd(clAqua); }, 1,
       [](const TestMap& m) { return m.ColorBackGnd() == clAqua; }},
      {"ColorGraticule", [](TestMap& m) { m.SetColorGraticule(clLime); }, 1,
       [](const TestMap& m) { return m.ColorGraticule() == clLime; }},
      {"ColorCalibPoints", [](TestMap& m) { m.SetColorCalibPoints(clLime); }, 1,
       [](const TestMap& m) { return m.ColorCalibPoints() == clLime; }},
      {"ColorFrame", [](TestMap& m) { m.SetColorFrame(clRed); }, 1,
       [](const TestMap& m) { return m.ColorFrame() == clRed; }},
      {"EmptyMsg", [](TestMap& m) { m.SetEmptyMsg("none"); }, 1,
       [](const TestMap& m) { return m.EmptyMsg() == "none"; }},
      {"AntiAlias", [](TestMap& m) { m.SetAntiAlias(false); }, 1,
       [](const TestMap& m) { return !m.AntiAlias(); }},
      {"ClassVisible unchanged", [](TestMap& m) { m.SetLMClassVisible(7, true); }, 1,
       [](const TestMap& m) { return m.LMClassVisible(7); }},
      {"ClassVisible off", [](TestMap& m) { m.SetLMClassVisible(255, false); }, 1,
       [](const TestMap& m) { return !m.LMClassVisible(255); }},
      {"TopLeft",
       [](TestMap& m) {
         // On a control with no map image, a negative TopLeft is kept as given and causes one
         // paint.
         m.SetTopLeft({-5, 7});
       },
       1,
       [](const TestMap& m) {
         return m.TopLeft() == TPoint{-5, 7};
       }},
      {"HighLightProps", [](TestMap& m) { m.SetHighLightProperties(clRed, clLime, true); }, 1,
       [](const TestMap&) { return true; }},
      {"AllowPan false",
       [](TestMap& m) {
         // Choosing the trace action and then forbidding pan leaves MouseAction at maNone, and
         // neither call paints.
         m.SetMouseAction(maMouseTrace);
         m.SetAllowPan(false);
       },
       0, [](const TestMap& m) { return m.MouseAction() == maNone; }},
      {"Caption", [](TestMap& m) { m.SetCaption("Alps"); }, 0,
       [](const TestMap& m) { return m.Caption() == "Alps"; }},
      {"CalibModel", [](TestMap& m) { m.SetCalibModel(cmEquiRect); }, 1,
       [](const TestMap& m) { return m.CalibModel() == cmEquiRect; }},
      {"ConfinePan",
       [](TestMap& m) {
         // With no map image, enabling confinement again pulls TopLeft from (40, 40) back to (0,
         // 0); the row counts one paint for the two calls together.
         m.SetTopLeft({40, 40});
         m.SetConfinePanToMapImage(true);
       },
       1,
       [](const TestMap& m) {
         return m.TopLeft() == TPoint{0, 0};
       }},
      {"Magnification low", [](TestMap& m) { EXPECT_THROW(m.SetMagnification(0.49), EORVError); }, 0,
       [](const TestMap& m) { return m.Magnification() == 1.0; }},
      {"Magnification NaN", [=](TestMap& m) { EXPECT_THROW(m.SetMagnification(nan), EORVError); }, 0,
       [](const TestMap& m) { return m.Magnification() == 1.0; }},
      {"Magnification 2", [](TestMap& m) { m.SetMagnification(2.0); }, 1,
       [](const TestMap& m) { return m.Magnification() == 2.0; }},
  };
  for (const SetterRow& r : rows) {
    TestMap m(nullptr);
    r.act(m);
    // Compares the TestMap's paints counter with the row's expectation; streaming the name
    // identifies which row failed.
    EXPECT_EQ(m.paints, r.paints) << r.name;
    EXPECT_TRUE(r.check(m)) << r.name;
  }
}

// A second suppress is redundant, and a colour change made while suppressed leaves both the
// auxiliary bitmap and the canvas unchanged. Releasing paints exactly once, and releasing again
// paints nothing.
TEST_F(GeoMapState, SuppressPaintHoldsPaintingOffAndRepaintsOnce) {
  TestMap m(nullptr);
  m.Paint();
  const TColor before = m.AuxBitmap().Pixel(100, 100);
  m.SetSuppressPaint(true);
  m.SetSuppressPaint(true);
  m.SetColorBackGnd(clAqua);  // Paint is called but does nothing
  EXPECT_EQ(m.AuxBitmap().Pixel(100, 100), before);
  EXPECT_EQ(m.Canvas().Pixel(100, 100), before);
  // The snapshot is taken after the suppressed setter, so the release's own paint is measured
  // alone.
  const int calls = m.paints;
  m.SetSuppressPaint(false);
  EXPECT_EQ(m.paints, calls + 1);
  EXPECT_EQ(m.AuxBitmap().Pixel(100, 100), clAqua);
  // Already released: no state change, so the count stays at calls + 1.
  m.SetSuppressPaint(false);
  EXPECT_EQ(m.paints, calls + 1);
}

// The rows fit a capacity of the source count rounded up to a multiple of 1000, with at least
// 1000: 0 and 1 give 1000, 1001 gives 2000, 2500 gives 3000. The target starts with 1500
// landmarks, which shows a larger storage shrinking.
TEST_F(GeoMapState, AssignCopiesStateAndSizesTheLandmarkStorage) {
  const struct {
    int landmarks, capacity;
  } rows[] = {{0, 1000}, {1, 1000}, {1000, 1000}, {1001, 2000}, {2500, 3000}};
  for (const auto& r : rows) {
    TestMap src(nullptr), dst(nullptr);
    src.AddLandMarks(r.landmarks);
    dst.AddLandMarks(1500);  // a larger storage shrinks to the source's need
    dst.Assign(src);
    EXPECT_EQ(dst.NumLandMarks(), r.landmarks);
    EXPECT_EQ(dst.LandMarkCapacity(), r.capacity) << r.landmarks;
    if (r.landmarks > 0) {
      // The last copied landmark has to carry the tag that equals the count, so the copy keeps the
      // source's entries in place.
      EXPECT_EQ(dst.LandMarkData(r.landmarks).Tag, r.landmarks);
    }
  }
  // Second part: a source with many properties changed is assigned, then the test checks which
  // fields travel and which stay.
  TestMap src(nullptr), dst(nullptr);
  TBitmap img;
  test::Pattern(img, 300, 200);
  src.SetMapBitmap(img);
  src.SetColorBackGnd(clAqua);
  src.SetEmptyMsg("other");
  src.SetGratLineDist(5);
  src.SetUTMZone(12);
  src.SetCaption("Copied");
  src.SetMagnification(1.5);
  src.SetTopLeft({3, 4});
  src.SetMouseTraceColor(clRed);
  src.MouseTraceStore()[0] = {1, 2, 0, clRed};
  src.SetNumMTrace(1);
  // Pushes the current view, so zoom entry 0 holds (3, 4) at 1.5 for the comparison further down.
  src.ZoomStateOnStack();
  int fired = 0;
  src.OnZoomPan = [&](TComponent*) { ++fired; };
  src.SetName("Source");
  dst.SetName("Target");
  const int paintsBefore = dst.paints;
  dst.Assign(src);
  EXPECT_EQ(dst.paints, paintsBefore);  // no repaint
  EXPECT_EQ(dst.ColorBackGnd(), clAqua);
  EXPECT_EQ(dst.EmptyMsg(), "other");
  EXPECT_EQ(dst.GratLineDist(), 5);
  EXPECT_EQ(dst.UTMZone(), 12);
  EXPECT_EQ(dst.Caption(), "Copied");
  EXPECT_EQ(dst.Magnification(), 1.5);
  EXPECT_EQ(dst.TopLeft(), (TPoint{3, 4}));
  // A bitmap given directly rather than loaded from a file shows up in the target under the file
  // name "$unknown$".
  EXPECT_EQ(dst.MapImgFile(), "$unknown$");
  EXPECT_EQ(dst.MapImgWidth(), 300);
  EXPECT_EQ(dst.MapBitmap().Pixel(120, 50), img.Pixel(120, 50));
  EXPECT_EQ(dst.ZoomStack(0), src.ZoomStack(0));
  // Not copied: the trace, the handlers, the name and the size.
  EXPECT_EQ(dst.NumMTracePoints(), 0);
  EXPECT_EQ(dst.MouseTraceColor(), clWhite);
  EXPECT_FALSE(static_cast<bool>(dst.OnZoomPan));
  EXPECT_EQ(dst.Name(), "Target");
  // The copied calibration speaks with the target's name.
  try {
    // rfind with position 0 is a prefix test: it returns 0 only when the message begins with the
    // target's prefix.
    dst.AddCalibPoint(gtlMeridian, 10.0, 1, 2);
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Component \"Target\": ", 0), 0u) << e.what();
  }
  // AssignTo goes the other way.
  TestMap third(nullptr);
  // AssignTo fills the argument from src, so third receives the source's caption.
  src.AssignTo(third);
  EXPECT_EQ(third.Caption(), "Copied");
  // Objects of other types are refused with readable names.
  TComponent plain(nullptr), named(nullptr);
  named.SetName("Plain1");
  const struct {
    std::function<void()> act;
    const char* message;
  } refused[] = {
      {[&] { dst.Assign(plain); }, "Cannot assign an object of another type to a TGeoMap"},
      {[&] { dst.Assign(named); }, "Cannot assign the component \"Plain1\" of another type to a TGeoMap"},
      {[&] { src.AssignTo(plain); }, "Cannot assign a TGeoMap to an object of another type"},
  };
  // Each refused assignment has to throw EORVError with exactly the listed text.
  for (const auto& r : refused) {
    try {
      r.act();
      ADD_FAILURE() << "accepted: " << r.message;
    } catch (const EORVError& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  // The refusals left the target as it was after the earlier successful Assign.
  EXPECT_EQ(dst.Caption(), "Copied");
}

// The target's storage is capped at 2000, but the source's 2500 landmarks need 3000 by the table
// above, so Assign fails with "insufficient memory". Count, capacity, cap and background colour
// all stay the target's own.
TEST_F(GeoMapState, FailedAssignLeavesTheTargetAsItWas) {
  TestMap src(nullptr), dst(nullptr);
  src.AddLandMarks(2500);
  src.SetColorBackGnd(clAqua);
  dst.AddLandMarks(10);
  dst.SetName("GeoMap2");
  dst.LandMarkStore().SetCapacityLimit(2000);
  try {
    dst.Assign(src);
    ADD_FAILURE() << "Assign succeeded";
  } catch (const EORVGeoMapError& e) {
    EXPECT_STREQ(e.what(), "Component \"GeoMap2\": insufficient memory");
  }
  EXPECT_EQ(dst.NumLandMarks(), 10);
  EXPECT_EQ(dst.LandMarkCapacity(), 1000);
  EXPECT_EQ(dst.LandMarkStore().CapacityLimit(), 2000);
  EXPECT_EQ(dst.ColorBackGnd(), clSilver);
}

// Worked numbers, with halves rounding to even: 1001 × 0.5 = 500.5 → 500 and 600 → 300. The points
// scale likewise: (3, 5) → (1.5, 2.5) → (2, 2); (1001, 7) → (500, 4); (500, 599) → (250, 299.5 →
// 300); (9, 11) → (4, 6); (10, 12) → (5, 6).
TEST_F(GeoMapState, ResizeMapRoundsAndScalesTheCalibration) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 1001, 600);
  m.SetMapBitmap(img);
  TCalibData cd = m.CalibData();
  cd.NumCalQuads = 3;
  cd.CalQuads[0] = {47.0, 11.0, 3, 5};
  cd.CalQuads[1] = {47.5, 11.5, 1001, 7};
  cd.CalQuads[2] = {46.5, 11.2, 500, 599};
  cd.NumCalLines = 1;
  cd.CalLines[0].NumPoints = 2;
  cd.CalLines[0].CalPoints[0] = {9, 11};
  cd.CalLines[0].CalPoints[1] = {10, 12};
  m.SetCalibData(cd);
  m.SetCalibModel(cmEquiRect);
  m.SetTopLeft({100, 50});
  const int before = m.paints;
  // Exactly one paint follows the resize, and the view and cache reset checked below come with it.
  m.ResizeMap(0.5);
  EXPECT_EQ(m.paints, before + 1);
  EXPECT_EQ(m.MapImgWidth(), 500);  // 500.5 rounds to the even 500
  EXPECT_EQ(m.MapImgHeight(), 300);
  EXPECT_EQ(m.MapBitmap().Width(), 500);
  EXPECT_EQ(m.TopLeft(), (TPoint{0, 0}));
  // CacheMag back at 0 means any cache built for the old picture was dropped.
  EXPECT_EQ(m.CacheMag(), 0);
  const TCalibData& r = m.CalibData();
  const struct {
    int got, want;
  } pos[] = {{r.CalQuads[0].MapX, 2},           {r.CalQuads[0].MapY, 2},
             {r.CalQuads[1].MapX, 500},         {r.CalQuads[1].MapY, 4},
             {r.CalQuads[2].MapX, 250},         {r.CalQuads[2].MapY, 300},
             {r.CalLines[0].CalPoints[0].x, 4}, {r.CalLines[0].CalPoints[0].y, 6},
             {r.CalLines[0].CalPoints[1].x, 5}, {r.CalLines[0].CalPoints[1].y, 6}};
  for (const auto& p : pos) EXPECT_EQ(p.got, p.want);
  // Only pixel positions scale; latitudes and longitudes keep their values.
  EXPECT_EQ(r.CalQuads[1].Latitude, 47.5);
  // Smoothing averaged neighbouring columns: the red ramp halves its slope.
  EXPECT_NEAR(GetRValue(m.MapBitmap().Pixel(50, 10)), 100, 2);

  // Edge-length form: the longer edge, 1500, becomes 1000, a factor of 2/3, so the width is 1000 ×
  // 2/3 = 666.67 → 667. The source's 1.5 million pixels are under the 3,000,000 limit.
  TestMap tall(nullptr);
  test::Pattern(img, 1000, 1500);  // edges below the pixel limit, height the longer edge
  tall.SetMapBitmap(img);
  // The std::int32_t argument selects the edge-length overload instead of the factor form.
  tall.ResizeMap(std::int32_t{1000});
  EXPECT_EQ(tall.MapImgWidth(), 667);
  EXPECT_EQ(tall.MapImgHeight(), 1000);
}

// Each bad factor has to throw with the component prefix and leave the size, the bitmap and
// TopLeft untouched. 4.0 would give 4004 × 2400 = 9,609,600 pixels; 1e-9 rounds 1001 down to 0.
TEST_F(GeoMapState, ResizeMapRefusesBadFactorsAndChangesNothing) {
  TestMap m(nullptr);
  m.SetName("GeoMap1");
  TBitmap img;
  test::Pattern(img, 1001, 600);
  m.SetMapBitmap(img);
  m.SetTopLeft({7, 8});
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        0.0,
                        -1.0,
                        4.0 /* 9.6 Mpixels */,
                        1e-9 /* empty */};
  for (double f : bad) {
    try {
      m.ResizeMap(f);
      ADD_FAILURE() << "accepted " << f;
    } catch (const EORVGeoMapError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Component \"GeoMap1\": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(m.MapImgWidth(), 1001);
    EXPECT_EQ(m.MapBitmap().Width(), 1001);
    EXPECT_EQ(m.TopLeft(), (TPoint{7, 8}));
  }
  try {
    // 3003 × 1800 = 5,405,400 pixels, over the limit; the message quotes both edges.
    m.ResizeMap(3.0);
    ADD_FAILURE() << "3003 x 1800 pixels resized beyond the limit";
  } catch (const EORVGeoMapError& e) {
    EXPECT_STREQ(
        e.what(),
        "Component \"GeoMap1\": Cannot use map image, maximum of 3000000 pixels exceeded (size of map is "
        "3003 x 1800); SetMaxMapImagePixels raises the limit");
  }
  // Factors whose pixel count does not fit 64 bits: the limit is checked without overflow.
  for (double f : {3e9, 1e300}) {
    // At 3e9 the edges are about 3.0e12 by 1.8e12, whose product, about 5.4e24, is above 2^64 ≈
    // 1.8e19; 1e300 fits no integer type at all. Both still have to report the limit instead of
    // wrapping to a small count.
    try {
      m.ResizeMap(f);
      ADD_FAILURE() << "accepted " << f;
    } catch (const EORVGeoMapError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Component \"GeoMap1\": Cannot use map image, maximum of 3000000 "
                                            "pixels exceeded",
                                            0),
                0u)
          << e.what();
    }
    EXPECT_EQ(m.MapImgWidth(), 1001);
  }
  // Without a map the edge-length form does nothing.
  TestMap empty(nullptr);
  // With no map, the edge-length form returns without throwing or painting.
  empty.ResizeMap(std::int32_t{800});
  EXPECT_EQ(empty.paints, 0);
  EXPECT_EQ(empty.MapImgWidth(), 0);
}

// 1732² = 2,999,824 is just below 3,000,000 and is accepted. 1733 × 1732 = 3,001,556 is refused,
// keeping the previous map and TopLeft.
TEST_F(GeoMapState, MapBitmapPixelLimit) {
  TestMap m(nullptr);
  m.SetName("M");
  TBitmap ok, big;
  ok.SetSize(1732, 1732);
  big.SetSize(1733, 1732);
  m.SetMapBitMap(ok);  // the other spelling
  EXPECT_EQ(m.MapImgWidth(), 1732);
  m.SetTopLeft({5, 5});
  EXPECT_THROW(m.SetMapBitmap(big), EORVGeoMapError);
  EXPECT_EQ(m.MapImgWidth(), 1732);
  EXPECT_EQ(m.TopLeft(), (TPoint{5, 5}));
}

// Landmark thinning asks the control's own generator once per landmark: a seed makes the choice
// repeatable, every call draws (whatever p), and the share of hits follows p.
TEST_F(GeoMapState, RandomChanceFollowsTheSeedAndTheProbability) {
  // Two controls with the same seed have to produce the same 200 draws, and reseeding has to
  // replay them.
  TestMap a(nullptr), b(nullptr);
  a.SetRandomSeed(42);
  b.SetRandomSeed(42);
  std::vector<bool> first;
  for (int i = 0; i < 200; ++i) {
    first.push_back(a.d()->RandomChance(0.5));
    ASSERT_EQ(b.d()->RandomChance(0.5), first.back()) << i;
  }
  a.SetRandomSeed(42);  // reseeding restarts the sequence
  for (int i = 0; i < 200; ++i) ASSERT_EQ(a.d()->RandomChance(0.5), first[static_cast<std::size_t>(i)]) << i;

  // Calls that cannot miss or cannot hit still draw: both controls stay in step.
  a.SetRandomSeed(7);
  b.SetRandomSeed(7);
  // Fifty calls at p = 1 on one control and fifty at p = 0 on the other keep the generators level
  // only if every call consumes a draw. The 100 comparisons at 0.3 then match.
  for (int i = 0; i < 50; ++i) {
    a.d()->RandomChance(1.0);
    b.d()->RandomChance(0.0);
  }
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.d()->RandomChance(0.3), b.d()->RandomChance(0.3)) << i;

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double p, lo, hi;  // accepted share of hits in 100,000 draws
  } rows[] = {{0.0, 0, 0},
              {-1.0, 0, 0},
              {nan, 0, 0},
              {1.0, 1, 1},
              {2.5, 1, 1},
              {0.4, 0.394, 0.406},
              {0.001, 0.0007, 0.0013},
              {0.999, 0.9987, 0.9993}};
  // One standard deviation over 100,000 draws is about 0.0015 at p = 0.4 and 0.0001 at p = 0.001,
  // so the bands are roughly four and three deviations wide. Out-of-range and NaN p must never or
  // always hit.
  for (const auto& r : rows) {
    // Each row restarts from seed 12345, so the measured shares are repeatable from run to run.
    a.SetRandomSeed(12345);
    int hits = 0;
    for (int i = 0; i < 100000; ++i) hits += a.d()->RandomChance(r.p) ? 1 : 0;
    const double share = hits / 100000.0;
    EXPECT_GE(share, r.lo) << r.p;
    EXPECT_LE(share, r.hi) << r.p;
  }

  // Unseeded controls are seeded from the system: two of them choose differently.
  TestMap c(nullptr), e(nullptr);
  int differ = 0;
  // Two independent fair sequences agree on all 64 draws with probability 2^-64, so one difference
  // is enough.
  for (int i = 0; i < 64; ++i) differ += c.d()->RandomChance(0.5) != e.d()->RandomChance(0.5) ? 1 : 0;
  EXPECT_GT(differ, 0);
}

// A name set through the component base reaches the control's messages, the calibration's
// included; a component whose NameChanged fails keeps its previous name.
TEST_F(GeoMapState, RenamingThroughTheComponentBaseReachesEveryMessage) {
  TestMap m(nullptr);
  TBitmap img;
  test::Pattern(img, 100, 80);
  m.SetMapBitmap(img);
  // Renaming through the TComponent reference; the second rename shows that messages carry the
  // latest name.
  static_cast<TComponent&>(m).SetName("First");
  static_cast<TComponent&>(m).SetName("ViaBase");
  // Three failing calls: a NaN factor, a calibration point under cmUndefined, and a removal. Each
  // message has to begin with "Component "ViaBase": ".
  const std::function<void()> acts[] = {
      [&] { m.ResizeMap(std::numeric_limits<double>::quiet_NaN()); },  // the control's own
      [&] { m.AddCalibPoint(47.0, 11.0, 1, 2); },                      // the engine's (cmUndefined)
      [&] { m.RemoveCalibPoint(gtlParallel, 47.0, 1, 2); },            // the engine's
  };
  for (const auto& act : acts) {
    try {
      act();
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Component \"ViaBase\": ", 0), 0u) << e.what();
    }
  }
  // NameChanged throws for "bad"; afterwards the name still reads "good", so a failed NameChanged
  // rolls SetName back.
  struct Refuser : TComponent {
    void NameChanged() override {
      if (Name() == "bad") throw std::runtime_error("refused");
    }
  };
  Refuser c;
  c.SetName("good");
  EXPECT_THROW(c.SetName("bad"), std::runtime_error);
  EXPECT_EQ(c.Name(), "good");
}

TEST_F(GeoMapState, ZoomHistoryRingAndUnitCounter) {
  TestMap m(nullptr);
  // Twenty pushes after the initial view. Entry 0 is the latest push and entry -k lies k pushes
  // back, so -15 is push 5, (5, 10), and the history holds at least 16 entries.
  for (int i = 1; i <= 20; ++i) {
    m.SetTopLeft({i, 2 * i});
    m.ZoomStateOnStack();
  }
  EXPECT_EQ(m.ZoomStack(0), (TgmZoomStackEntry{20, 40, 1.0}));
  EXPECT_EQ(m.ZoomStack(-15), (TgmZoomStackEntry{5, 10, 1.0}));
  EXPECT_EQ(m.ZoomStack(1), TgmZoomStackEntry{});
  // Entry -3 is push 17, so the view moves to (17, 34).
  m.ZoomHistory(-3);
  EXPECT_EQ(m.TopLeft(), (TPoint{17, 34}));
  m.ClearZoomHistory();
  // After the clear, entry -1 is empty and ZoomHistory leaves TopLeft as it was.
  m.ZoomHistory(-1);  // empty entry: ignored
  EXPECT_EQ(m.TopLeft(), (TPoint{17, 34}));
  // Startup is expected to take the counter to c - 1 and Shutdown to bring it back to c, so later
  // tests find it as it was.
  const int c = GeoMapUnitCounter();
  GeoMapUnitStartup();
  EXPECT_EQ(GeoMapUnitCounter(), c - 1);
  GeoMapUnitShutdown();
  EXPECT_EQ(GeoMapUnitCounter(), c);
}

}  // namespace
}  // namespace orv
