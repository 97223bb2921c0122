// The map composer on its own: pictures composed without a control, the same pixels as the
// control's own picture for the same state, and what each rendering hook sees of the picture.
#include "owncaches.h"
#include "testmap.h"

#include <geomap/composer_p.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/textcache.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

constexpr int W = 400, H = 300;

// The private part of a test control, in one place.
TGeoMapPrivate& D(TestMap& m) { return TGeoMapPrivate::get(m); }

// A composer's own caches and map image, apart from any control's.
using composertest::TOwnCaches;

// Whether a and b have the same pixels in their top-left w × h; the first difference is reported.
::testing::AssertionResult SamePixels(const TBitmap& a, const TBitmap& b, int w, int h) {
  if (a.Width() < w || a.Height() < h || b.Width() < w || b.Height() < h)
    return ::testing::AssertionFailure() << "a picture is smaller than " << w << " x " << h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                             << a.Pixel(x, y) << " against " << b.Pixel(x, y);
  return ::testing::AssertionSuccess();
}

class MapComposer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A 400 × 300 control over a patterned 400 × 300 map image, calibrated from six points
  // (latitude 50 at the top to 45 at the bottom, longitude 5 at the left to 12 at the right).
  static void Prepare(TestMap& m) {
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img;
    test::Pattern(img, W, H);
    m.SetMapBitmap(img);
    m.SetCalibModel(cmEquiRect);
    for (const TPoint p : {TPoint{40, 30}, {360, 30}, {40, 270}, {360, 270}, {200, 150}, {120, 200}})
      ASSERT_TRUE(m.AddCalibPoint(50.0 - p.y * 5.0 / H, 5.0 + p.x * 7.0 / W, p.x, p.y));
  }

  // count landmarks on a grid, of every symbol kind in turn, every third with a caption.
  static void AddLandmarks(TestMap& m, int count) {
    for (int i = 0; i < count; ++i) {
      const int x = 20 + (i * 37) % 360, y = 20 + (i * 53) % 260;
      TLandMark lm = m.LandMarkDefault();
      bool v1 = false, v2 = false;
      lm.Latitude = m.CalcLatitude(x, y, v1);
      lm.Longitude = m.CalcLongitude(x, y, v2);
      lm.Tag = i + 1;
      lm.SymbolProps.Kind = static_cast<TLandMarkElement>(i % lmUserDef);
      lm.SymbolProps.Size = 3 + i % 5;
      lm.SymbolProps.Length = 12;
      lm.SymbolProps.Direction = i * 29;
      lm.SymbolProps.FGColor = RGBColor(200, (i * 40) & 0xFF, 20);
      lm.SymbolProps.BGColor = clWhite;
      lm.SymbolProps.Transparent = i % 4 == 1;
      if (i % 3 == 0) lm.Caption.Text.Assign("L" + std::to_string(i));
      m.LandMarkStore().Append(lm);
    }
  }

  // The picture of m's present state composed by a composer of its own (own caches, own copy of
  // the map image), the control's hooks and thinning draw, as Paint composes the screen.
  static void ComposeAlone(TestMap& m, TBitmap& out) {
    TGeoMapPrivate& d = D(m);
    TOwnCaches own;
    own.images.GrafBmp.Assign(d.images.GrafBmp);
    TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
                          TComposerFlags{false, true, d.mouse.MouseAction == maLiveGeoref},
                          TComposerHooks{&m, &m.OnBeforeRenderData, &m.OnDrawLandmark, &m.OnDataRendered},
                          [&d](double p) { return d.RandomChance(p); });
    out.SetSize(W, H);
    composer.Compose(out, TViewSpec{W, H, d.view.Transform(), true});
  }
};

// The composer alone gives the control's picture pixel for pixel: the map image direct and through
// the scaled cache, grids and calibration points, landmarks with captions, thinning (the same
// random draws from the same seed), the highlight and the residual arrows.
TEST_F(MapComposer, SamePixelsAsTheControl) {
  struct TCase {
    const char* name;
    double mag;
    TPoint topLeft;
    TShowGrat grat;
    int landmarks;
    int threshold;  // RandSampleLimit: below the count in view, landmarks are thinned
    int highlight;
    bool residuals;
    bool stable;  // StableThinning: the sample key instead of the random draws
  };
  const TCase cases[] = {
      {"plain map", 1.0, {0, 0}, sgNone, 0, 20000, 0, false, false},
      {"landmarks and lines", 1.0, {0, 0}, sgPointsAndLines, 40, 20000, 0, false, false},
      {"scaled cache", 0.5, {0, 0}, sgLines, 40, 20000, 3, false, false},
      {"enlarged and panned", 1.5, {50, 40}, sgPoints, 40, 20000, 5, false, false},
      {"thinned", 1.0, {0, 0}, sgNone, 60, 25, 0, false, false},
      {"thinned stably", 1.0, {0, 0}, sgNone, 60, 25, 0, false, true},
      {"residuals", 1.25, {10, 10}, sgNone, 10, 20000, 0, true, false},
  };
  for (const TCase& c : cases) {
    TestMap m(nullptr);
    Prepare(m);
    AddLandmarks(m, c.landmarks);
    m.SetMagnification(c.mag);
    m.SetTopLeft(c.topLeft);
    m.SetShowGraticule(c.grat);
    D(m).landmarks.RandSampleLimit = c.threshold;  // below the setter's floor of 1000
    m.SetStableThinning(c.stable);
    m.SetHighLightLandMark(c.highlight);
    m.SetShowResiduals(c.residuals);
    m.SetSuppressPaint(false);
    (void)m.AuxBitmap();
    // One more picture, composed from the seed: the control's thinning draws start where the
    // composer's will.
    m.SetRandomSeed(7);
    D(m).Changed();
    const TBitmap& control = m.AuxBitmap();
    TBitmap fromControl;
    fromControl.Assign(control);
    m.SetRandomSeed(7);
    TBitmap alone;
    ComposeAlone(m, alone);
    EXPECT_TRUE(SamePixels(fromControl, alone, W, H)) << c.name;
    // The picture is not the plain background: the composer drew the map.
    EXPECT_NE(alone.Pixel(W / 2, H / 2), D(m).settings.ColorBakGnd) << c.name;
  }
}

// Thinning takes its draws from the chance it is given: another seed thins other landmarks, so
// the picture differs (the comparison above is not blind to the random draws).
TEST_F(MapComposer, ThinningFollowsTheDrawsItIsGiven) {
  TestMap m(nullptr);
  Prepare(m);
  AddLandmarks(m, 60);
  D(m).landmarks.RandSampleLimit = 25;  // below the setter's floor of 1000
  m.SetStableThinning(false);
  m.SetSuppressPaint(false);
  m.SetRandomSeed(7);
  TBitmap first, second;
  ComposeAlone(m, first);
  m.SetRandomSeed(8);
  ComposeAlone(m, second);
  EXPECT_FALSE(SamePixels(first, second, W, H));
}

// Each hook sees the picture at its stage: OnBeforeRenderData the map image alone (no grid, no
// landmark); OnDrawLandmark each landmark before it is drawn; OnDataRendered the landmarks but
// not yet the highlight; what a hook draws lies under what comes after it. The sender is the
// one the hooks are given.
TEST_F(MapComposer, HooksSeeThePictureAtTheirStage) {
  TestMap m(nullptr);
  Prepare(m);
  AddLandmarks(m, 1);  // a plus of size 3 at (20, 20), colour (200, 0, 20)
  const TColor symbol = RGBColor(200, 0, 20), map = RGBColor(20, 20, 77);
  m.SetHighLightLandMark(1);
  m.SetHighLightProperties(clNavy, clYellow, false);
  m.SetShowGraticule(sgPoints);
  TGeoMapPrivate& d = D(m);
  TComponent sender(nullptr);
  TBitmap out(W, H);  // the hooks draw on its canvas and read its pixels
  std::vector<std::string> seen;
  const TRenderEvent before = [&](TComponent* s, TCanvas& c) {
    EXPECT_EQ(s, &sender);
    seen.push_back("before");
    EXPECT_EQ(out.Pixel(20, 20), map);                       // no landmark yet
    EXPECT_EQ(out.Pixel(200, 150), RGBColor(200, 150, 77));  // no calibration point marker yet
    c.Brush().SetColor(clAqua);
    c.FillRect(TRect{18, 10, 23, 30});  // under the landmark's vertical arm
    c.FillRect(TRect{60, 60, 70, 70});  // nothing comes over it
  };
  const TDrawLandMarkEvent each = [&](TComponent* s, bool& handled, TCanvas& c, TPoint pt,
                                      const TLandMark& lm) {
    EXPECT_EQ(s, &sender);
    seen.push_back("lm" + std::to_string(lm.Tag) + "@" + std::to_string(pt.x) + "," + std::to_string(pt.y));
    EXPECT_FALSE(handled);
    EXPECT_EQ(&c, &out.Canvas());
    if (seen.size() == 2) {
      EXPECT_EQ(out.Pixel(20, 20), clAqua);  // before the landmark is drawn
    }
  };
  const TRenderEvent after = [&](TComponent* s, TCanvas& c) {
    EXPECT_EQ(s, &sender);
    seen.push_back("after");
    EXPECT_EQ(out.Pixel(20, 20), symbol);                        // the landmark, not yet highlighted
    EXPECT_EQ(out.Pixel(200, 150), d.settings.ColorGratPoints);  // the marker is there
    c.Brush().SetColor(clLime);
    c.FillRect(TRect{19, 24, 22, 30});  // over the arm's lower end: the highlight covers it again
  };
  TOwnCaches own;
  own.images.GrafBmp.Assign(d.images.GrafBmp);
  TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
                        TComposerFlags{}, TComposerHooks{&sender, &before, &each, &after},
                        [](double p) { return p >= 1; });
  composer.Compose(out, TViewSpec{W, H, d.view.Transform(), false});
  EXPECT_EQ(seen, (std::vector<std::string>{"before", "lm1@20,20", "after", "lm1@20,20"}));
  EXPECT_EQ(out.Pixel(20, 20), clNavy);    // the highlight, drawn last
  EXPECT_EQ(out.Pixel(20, 24), clYellow);  // its halo over what OnDataRendered drew
  EXPECT_EQ(out.Pixel(20, 26), clLime);    // beyond the symbol: the hook's own drawing
  EXPECT_EQ(out.Pixel(18, 12), clAqua);    // OnBeforeRenderData's drawing stays where nothing covers it
  EXPECT_EQ(out.Pixel(65, 65), clAqua);
  EXPECT_EQ(out.Pixel(100, 250), RGBColor(100, 250, 77));  // the map image elsewhere
}

// Without a control at all: plain state structs compose the empty message on the background, or
// nothing of the map while the control is hidden; the trace and the frame are drawn either way,
// the trace through the view's transform.
TEST_F(MapComposer, ComposesFromPlainStateWithoutAControl) {
  TGeoMapSettings settings;
  settings.ColorBakGnd = clTeal;
  settings.FrameStyle = fstSimple;
  TGeoMapView view;
  TGeoMapLandmarks landmarks;
  TCalibrationEngine calib;
  TGeoMapTrace trace;
  trace.Points.resize(2);
  trace.Points[0] = TColoredPoint{20, 30, 0, clRed};
  trace.Points[1] = TColoredPoint{60, 30, 0, clRed};
  trace.Count = 2;
  TGeoMapGeoref georef;
  const std::function<bool(double)> never = [](double) { return false; };
  struct TCase {
    const char* name;
    bool mapNamed;
    TComposerFlags flags;
    TViewTransform view;
    TColor middle;   // pixel (100, 70)
    TPoint traceAt;  // a pixel on the trace
  };
  const TCase cases[] = {
      {"no map", false, {}, {{0, 0}, 1.0}, clTeal, {40, 30}},
      {"designing", true, {true, true, false}, {{0, 0}, 1.0}, clTeal, {40, 30}},
      {"hidden, zoomed and panned", true, {false, false, false}, {{10, 10}, 2.0}, clWhite, {60, 40}},
  };
  for (const TCase& c : cases) {
    view.MapImgName = c.mapNamed ? "$unknown$" : "";
    TOwnCaches own;
    TMapComposer composer({settings, view, landmarks, calib, trace, georef}, own.Refs(), c.flags,
                          TComposerHooks{}, never);
    TBitmap out(160, 120);
    composer.Compose(out, TViewSpec{160, 120, c.view, true});
    EXPECT_EQ(out.Pixel(100, 70), c.middle) << c.name;
    EXPECT_EQ(out.Pixel(c.traceAt.x, c.traceAt.y), clRed) << c.name;
    EXPECT_EQ(out.Pixel(0, 0), clBlack) << c.name;  // the frame
    EXPECT_EQ(out.Pixel(0, 60), clBlack) << c.name;
  }
}

}  // namespace
}  // namespace orv
