// TGeoMap overlays: graticule and calibration points per model, landmarks and captions, events,
// class visibility, random thinning, the highlight, bad input, and the caption cache's pixels.
#include "pictures.h"
#include "testmap.h"

#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/textcache.h>

#include <gtest/gtest.h>
#include <GeographicLib/UTMUPS.hpp>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

constexpr int W = 400, H = 300;
constexpr TColor MapColor = 0xC8E6E6;  // light: every overlay colour differs from it
constexpr TColor Magenta = 0xFF00FF;

// The truth the calibration points are taken from: latitude 50 at the top to 45 at the bottom,
// longitude 5 at the left to 12 at the right of the 400 × 300 map image.
double TrueLat(int y) { return 50.0 - y * 5.0 / H; }
double TrueLong(int x) { return 5.0 + x * 7.0 / W; }

const std::vector<TPoint> CalPixels = {{40, 30}, {360, 30}, {40, 270}, {360, 270}, {200, 150}, {120, 200}};

class GeoMapRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A 400 × 300 control showing a plain 400 × 300 map image at magnification 1.
  static void Prepare(TestMap& m) {
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img(W, H);
    img.Canvas().Brush().SetColor(MapColor);
    img.Canvas().FillRect(TRect{0, 0, W, H});
    m.SetMapBitmap(img);
    m.SetRandomSeed(42);
  }

  // A map image as large as the control (the picture is the screen's size: the two take turns in
  // two buffers) or larger (the picture keeps the map's size: the screen shows a window on its
  // corner). Either way the screen shows the picture's pixels without a copy.
  static void PrepareSized(TestMap& m, int scale) {
    Prepare(m);
    if (scale == 1) {
      // As if created at this size: the picture (which only grows) is the screen's size.
      m.d()->images.AuxBmp.SetSize(W, H);
      return;
    }
    TBitmap img(W * scale, H * scale);
    img.Canvas().Brush().SetColor(MapColor);
    img.Canvas().FillRect(TRect{0, 0, W * scale, H * scale});
    m.SetMapBitmap(img);
    ASSERT_GT(m.d()->images.AuxBmp.Width(), W);
  }

  // Calibrates m under model from the six calibration pixels (the line points for
  // cmParabolicIp, GeographicLib's UTM zone 32 coordinates for cmUTM).
  static void Calibrate(TestMap& m, TCalibModel model) {
    m.SetCalibModel(model);
    if (model == cmParabolicIp) {
      for (int x : {40, 200, 360}) {
        m.AddCalibPoint(gtlParallel, 49.0, x, 60);
        m.AddCalibPoint(gtlParallel, 46.0, x, 240);
      }
      for (int y : {30, 150, 270}) {
        m.AddCalibPoint(gtlMeridian, 6.75, 100, y);
        m.AddCalibPoint(gtlMeridian, 10.25, 300, y);
      }
      return;
    }
    if (model == cmUTM) {
      m.SetUTMZone(32);
      m.SetUTMHemisphere(hemiNorth);
    }
    for (const TPoint& p : CalPixels) {
      if (model == cmUTM) {
        int zone = 0;
        bool northp = false;
        double e = 0, n = 0;
        GeographicLib::UTMUPS::Forward(TrueLat(p.y), TrueLong(p.x), zone, northp, e, n, 32);
        ASSERT_TRUE(m.AddCalibPoint(n, e, 32, hemiNorth, p.x, p.y));
      } else {
        ASSERT_TRUE(m.AddCalibPoint(TrueLat(p.y), TrueLong(p.x), p.x, p.y));
      }
    }
  }

  static TLandMark Mark(const TestMap& m, int x, int y, int tag) {
    TLandMark lm = m.LandMarkDefault();
    bool v1 = false, v2 = false;
    lm.Latitude = m.CalcLatitude(x, y, v1);
    lm.Longitude = m.CalcLongitude(x, y, v2);
    lm.Tag = tag;
    lm.SymbolProps.Kind = lmPlus;
    lm.SymbolProps.Size = 4;
    lm.SymbolProps.FGColor = Magenta;
    lm.SymbolProps.BGColor = clWhite;
    return lm;
  }

  // The control pixel the engine gives for a landmark (magnification 1, TopLeft (0, 0)).
  static TPoint At(const TestMap& m, double lat, double lon) {
    std::int32_t x = -1, y = -1;
    EXPECT_TRUE(m.CalcPixelCoords(lat, lon, x, y));
    return m.MapImageToControl(TPoint{x, y});
  }

  static bool NearColor(const TBitmap& b, int x, int y, int r, TColor c, bool vertical) {
    for (int k = -r; k <= r; ++k)
      if ((vertical ? b.Pixel(x, y + k) : b.Pixel(x + k, y)) == c) return true;
    return false;
  }

  static int CountColor(const TBitmap& b, TColor c) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) == c;
    return n;
  }

  static bool SamePicture(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
  }

  // Width and height of a caption's text as the platform measures it in the caption's font.
  static TSize Measure(const TLMTextProperties& cap) {
    TBitmap b(4, 4);
    TFont& f = b.Canvas().Font();
    f.SetName(cap.FontName);
    f.SetSize(cap.Size);
    f.SetStyle(cap.FontStyles);
    return b.Canvas().TextExtent(cap.Text.Str());
  }
};

// One picture per model: parallels and meridians at the pixels the engine gives for them, the
// calibration point markers at the calibration pixels, a landmark and its caption box.
TEST_F(GeoMapRender, GraticulePointsAndLandmarksPerModel) {
  struct Row {
    const char* name;
    TCalibModel model;
  };
  const Row rows[] = {{"equirect", cmEquiRect},         {"utm", cmUTM},
                      {"miller", cmMillerCylindrical},  {"conic", cmConicConformal},
                      {"biquadratic", cmBiquadraticPn}, {"parabolic", cmParabolicIp}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestMap m(nullptr);
    Prepare(m);
    Calibrate(m, row.model);
    m.SetShowGraticule(sgPointsAndLines);
    TLandMark lm = Mark(m, 300, 100, 1);
    lm.Caption.Text.Assign("Town");
    lm.Caption.Transparent = false;
    lm.Caption.BGColor = clYellow;
    m.LandMarkStore().Append(lm);
    TLandMark lm2 = Mark(m, 150, 100, 2);
    lm2.Caption.Text.Assign("Rotated 30");
    lm2.Caption.Direction = 30;
    lm2.Caption.HAlignment = taLeftJustify;
    lm2.Caption.dx = 6;
    lm2.Caption.dy = -4;
    m.LandMarkStore().Append(lm2);
    m.SetSuppressPaint(false);
    const TBitmap& b = m.AuxBitmap();
    b.SaveToPngFile(::test::PicturePath(std::string("render_") + row.name + ".png"));

    const TColor grat = m.ColorGraticule(), pts = m.ColorCalibPoints();
    bool v = false;
    if (row.model == cmParabolicIp) {
      // The fitted curves run through their (collinear) points.
      for (int x : {70, 250}) {
        EXPECT_TRUE(NearColor(b, x, 60, 1, grat, true)) << x;
        EXPECT_TRUE(NearColor(b, x, 240, 1, grat, true)) << x;
      }
      for (int y : {90, 210}) {
        EXPECT_TRUE(NearColor(b, 100, y, 1, grat, false)) << y;
        EXPECT_TRUE(NearColor(b, 300, y, 1, grat, false)) << y;
      }
      for (int x : {40, 200, 360}) EXPECT_EQ(b.Pixel(x, 60), pts) << x;
      for (int y : {30, 150, 270}) EXPECT_EQ(b.Pixel(100, y), pts) << y;
    } else {
      // Whole degrees (automatic spacing of an extent above 1°): parallels 46..49, meridians 6..11.
      for (double lat : {46.0, 47.0, 49.0}) {
        const TPoint p = At(m, lat, m.CalcLongitude(200, 150, v));
        EXPECT_TRUE(NearColor(m.AuxBitmap(), p.x, p.y, 2, grat, true)) << lat;
      }
      for (double lon : {7.0, 9.0, 11.0}) {
        const TPoint p = At(m, m.CalcLatitude(200, 150, v), lon);
        EXPECT_TRUE(NearColor(m.AuxBitmap(), p.x, p.y, 2, grat, false)) << lon;
      }
      // Markers after all lines: centre and arms in the point colour, the white ring at 9.
      for (const TPoint& c : CalPixels) {
        EXPECT_EQ(b.Pixel(c.x, c.y), pts) << c.x << "," << c.y;
        EXPECT_EQ(b.Pixel(c.x - 9, c.y), clWhite) << c.x << "," << c.y;
        EXPECT_EQ(b.Pixel(c.x - 10, c.y), pts) << c.x << "," << c.y;
      }
    }
    // The landmark's plus at the engine's pixel, its caption box centred below it (dy 8).
    const TPoint p = At(m, lm.Latitude, lm.Longitude);
    EXPECT_EQ(b.Pixel(p.x, p.y), Magenta);
    EXPECT_EQ(b.Pixel(p.x + 4, p.y), Magenta);
    const TSize ts = Measure(lm.Caption);
    EXPECT_EQ(b.Pixel(p.x - ts.cx / 2, p.y + 8), clYellow);
    EXPECT_EQ(b.Pixel(p.x - ts.cx / 2 + ts.cx - 1, p.y + 8), clYellow);
    EXPECT_NE(b.Pixel(p.x - ts.cx / 2 - 1, p.y + 8), clYellow);
  }
}

TEST_F(GeoMapRender, UtmGridOnlyUnderTheUtmModel) {
  for (TCalibModel model : {cmUTM, cmEquiRect}) {
    TestMap m(nullptr);
    Prepare(m);
    Calibrate(m, model);
    m.SetShowGraticule(sgUTMGrid);
    m.SetSuppressPaint(false);
    const int lines = CountColor(m.AuxBitmap(), m.ColorGraticule());
    if (model == cmUTM)
      EXPECT_GT(lines, 500);
    else
      EXPECT_EQ(lines, 0);
    EXPECT_EQ(CountColor(m.AuxBitmap(), m.ColorCalibPoints()), 0);
  }
}

// A grid whose lines would lie closer than two pixels is not drawn at all (it would flood the
// picture); a normal spacing draws. The map spans 7° × 5° (about 550 km) on 400 × 300 pixels.
TEST_F(GeoMapRender, GridLinesCloserThanTwoPixelsAreNotDrawn) {
  struct Row {
    TCalibModel model;
    TShowGrat show;
    double gratDist;
    std::int32_t utmDist;
    bool drawn;
  };
  const Row rows[] = {
      {cmEquiRect, sgLines, 0.01, 0, false},  // 700 meridians, 500 parallels: below a pixel apart
      {cmEquiRect, sgLines, 0.02, 0, false},  // 350 meridians over 400 pixels: 1.14 pixels apart
      {cmEquiRect, sgLines, 0.05, 0, true},   // 2.9 and 3 pixels apart
      {cmEquiRect, sgLines, 1.0, 0, true},    // the usual graticule
      {cmUTM, sgUTMGrid, 0, 100, false},      // 5,550 northing lines over 300 pixels
      {cmUTM, sgUTMGrid, 0, 1, false},        // a metre
      {cmUTM, sgUTMGrid, 0, 50000, true},     // 50 km: 11 lines
  };
  for (const Row& r : rows) {
    TestMap m(nullptr);
    Prepare(m);
    Calibrate(m, r.model);
    m.SetSuppressPaint(false);
    TBitmap without;
    without.Assign(m.AuxBitmap());
    m.SetGratLineDist(r.gratDist);
    m.SetUTMGridDist(r.utmDist);
    m.SetShowGraticule(r.show);
    const TBitmap& with = m.AuxBitmap();
    const int lines = CountColor(with, m.ColorGraticule());
    if (r.drawn) {
      EXPECT_GT(lines, 300) << r.gratDist << " " << r.utmDist;
    } else {
      EXPECT_EQ(lines, 0) << r.gratDist << " " << r.utmDist;
      EXPECT_TRUE(with.Image() == without.Image()) << r.gratDist << " " << r.utmDist;
    }
  }
}

// OnBeforeRenderData, one OnDrawLandmark per landmark in order, OnDataRendered, then the
// highlighted landmark; Handled suppresses drawing; a landmark on the left edge is announced but
// not drawn; hidden classes are neither announced nor drawn.
TEST_F(GeoMapRender, EventOrderHandledEdgeAndClasses) {
  TestMap m(nullptr);
  Prepare(m);
  Calibrate(m, cmEquiRect);
  m.LandMarkStore().Append(Mark(m, 100, 100, 1));
  m.LandMarkStore().Append(Mark(m, 200, 100, 2));  // handled by the host
  TLandMark edge = Mark(m, 0, 150, 3);             // control x = 0
  m.LandMarkStore().Append(edge);
  TLandMark hidden = Mark(m, 300, 100, 4);
  hidden.ClassFlag = 7;
  m.LandMarkStore().Append(hidden);
  m.SetLMClassVisible(7, false);
  std::vector<std::string> events;
  m.OnBeforeRenderData = [&](TComponent*, TCanvas&) { events.push_back("before"); };
  m.OnDataRendered = [&](TComponent*, TCanvas&) { events.push_back("rendered"); };
  m.OnDrawLandmark = [&](TComponent*, bool& handled, TCanvas&, TPoint pt, const TLandMark& lm) {
    EXPECT_FALSE(handled);
    events.push_back("lm" + std::to_string(lm.Tag) + "@" + std::to_string(pt.x));
    handled = lm.Tag == 2;
  };
  m.SetSuppressPaint(false);
  m.SetHighLightLandMark(1);  // marks the picture: composed when it is read
  (void)m.AuxBitmap();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "lm1@100", "lm2@200", "lm3@0", "rendered", "before",
                                              "lm1@100", "lm2@200", "lm3@0", "rendered", "lm1@100"}));
  const TBitmap& b = m.AuxBitmap();
  EXPECT_EQ(b.Pixel(100, 100), clBlue);    // the highlight's colour over landmark 1
  EXPECT_EQ(b.Pixel(200, 100), MapColor);  // handled: nothing drawn
  EXPECT_EQ(b.Pixel(2, 150), MapColor);    // px = 0: not drawn (its plus would reach x = 4)
  EXPECT_EQ(b.Pixel(300, 100), MapColor);  // hidden class
  m.SetLMClassVisible(7, true);
  EXPECT_EQ(m.AuxBitmap().Pixel(300, 100), Magenta);
}

// The highlight is drawn after every other landmark and OnDataRendered, in its own colours and
// transparency, without caption and whatever the thinning.
TEST_F(GeoMapRender, HighlightDrawnLastInItsColours) {
  TestMap m(nullptr);
  Prepare(m);
  Calibrate(m, cmEquiRect);
  TLandMark a = Mark(m, 150, 150, 1);
  a.SymbolProps.Kind = lmSquare;
  a.SymbolProps.Size = 6;
  a.Caption.Text.Assign("Caption");
  a.Caption.Transparent = false;
  a.Caption.BGColor = clYellow;
  m.LandMarkStore().Append(a);
  TLandMark b = Mark(m, 150, 150, 2);  // same place, drawn after a
  b.SymbolProps.Kind = lmSquare;
  b.SymbolProps.Size = 6;
  b.SymbolProps.FGColor = clGreen;
  b.SymbolProps.BGColor = clGreen;
  m.LandMarkStore().Append(b);
  m.OnDataRendered = [](TComponent*, TCanvas& c) {
    c.Brush().SetColor(clAqua);
    c.FillRect(TRect{140, 140, 160, 160});
  };
  m.SetHighLightProperties(clRed, clNavy, false);
  m.SetHighLightLandMark(1);
  m.SetSuppressPaint(false);
  const TBitmap& pic = m.AuxBitmap();
  EXPECT_EQ(pic.Pixel(150, 150), clNavy);    // the highlight's fill over landmark 2 and the hook
  EXPECT_EQ(pic.Pixel(145, 145), clRed);     // its outline
  EXPECT_EQ(pic.Pixel(144, 144), clNavy);    // and the outer ring in the background colour
  EXPECT_EQ(pic.Pixel(141, 141), clAqua);    // the hook's box outside the symbol
  EXPECT_GT(CountColor(pic, clYellow), 50);  // landmark 1's own caption was drawn once, below
  // Transparent highlight: outline only, the hook's fill shows through.
  m.SetHighLightProperties(clRed, clNavy, true);
  EXPECT_EQ(m.AuxBitmap().Pixel(150, 150), clAqua);
  EXPECT_EQ(m.AuxBitmap().Pixel(144, 144), clRed);
}

// 50,000 visible landmarks in view with the limit 20,000: each is drawn with probability 0.4
// (random thinning: a new draw at every paint).
TEST_F(GeoMapRender, ThinningDrawsTheExpectedFractionReproducibly) {
  TestMap m(nullptr);
  Prepare(m);
  m.SetStableThinning(false);
  Calibrate(m, cmEquiRect);
  TLandMark lm = Mark(m, 10, 10, 0);
  for (int i = 0; i < 50000; ++i) {
    bool v = false;
    lm.Latitude = m.CalcLatitude(5 + (i * 7) % 390, 5 + (i / 390) % 290, v);
    lm.Longitude = m.CalcLongitude(5 + (i * 7) % 390, 5 + (i / 390) % 290, v);
    lm.Tag = i;
    m.LandMarkStore().Append(lm);
  }
  // Landmarks outside the view and of hidden classes count for nothing.
  TLandMark out = lm;
  out.Latitude = 80;
  m.LandMarkStore().Append(out);
  TLandMark hidden = lm;
  hidden.ClassFlag = 9;
  m.LandMarkStore().Append(hidden);
  m.SetLMClassVisible(9, false);
  std::int64_t announced = 0;
  m.OnDrawLandmark = [&](TComponent*, bool& handled, TCanvas&, TPoint, const TLandMark&) {
    ++announced;
    handled = true;
  };
  constexpr int paints = 5;
  m.SetSuppressPaint(false);
  announced = 0;
  for (int i = 0; i < paints; ++i) m.Paint();
  // n = 250,000 trials at p = 0.4: mean 100,000, standard deviation 245; six deviations allowed.
  EXPECT_NEAR(static_cast<double>(announced), 100000.0, 6 * 245.0);

  // Seeded alike, two controls draw the same landmarks; another seed draws others.
  auto picture = [&](std::uint64_t seed, TBitmap& out) {
    TestMap c(nullptr);
    Prepare(c);
    Calibrate(c, cmEquiRect);
    for (int i = 1; i <= 50000; ++i) c.LandMarkStore().Append(m.LandMarkData(i));
    c.SetStableThinning(false);
    c.SetRandomSeed(seed);
    c.SetSuppressPaint(false);
    out.Assign(c.AuxBitmap());
  };
  TBitmap p1, p2, p3;
  picture(7, p1);
  picture(7, p2);
  picture(8, p3);
  EXPECT_TRUE(SamePicture(p1, p2));
  EXPECT_FALSE(SamePicture(p1, p3));
}

// Without an OnDrawLandmark handler the control places every landmark first and then draws them
// (asking for the memory of those ahead); with one it draws each as it is announced. Both give
// the same picture and leave the canvas alike: many overlapping landmarks of every kind (replayed
// and drawn directly), captions boxed and clear, rotated and aligned, some beyond the edges, more
// than the thinning limit so that the random draws count too.
TEST_F(GeoMapRender, DrawingWithoutHandlerGivesTheSamePicture) {
  struct State {
    TColor pen = 0, brush = 0;
    TBrushStyle brushStyle = bsSolid;
    TPoint64 pos;
  };
  auto picture = [](bool handler, TBitmap& out, State& state) {
    TestMap c(nullptr);
    Prepare(c);
    Calibrate(c, cmEquiRect);
    for (int i = 0; i < 26000; ++i) {
      TLandMark lm = Mark(c, (i * 7919) % (W + 30) - 15, (i % 4099) * 127 % (H + 30) - 15, i);
      TSymbolProperties& sp = lm.SymbolProps;
      sp.Kind = static_cast<TLandMarkElement>(i % 11 == 10 ? 77 : i % 11);
      sp.Size = i % 9;
      sp.Direction = (i * 37) % 360;
      sp.Length = 6 + i % 5;
      sp.Transparent = i % 3 == 0;
      sp.FGColor = static_cast<TColor>(i * 2654435761u) & 0xFFFFFF;
      sp.BGColor = i % 2 ? clWhite : clNavy;
      if (i % 7 == 0) {
        TLMTextProperties& cap = lm.Caption;
        cap.Text.Assign("L" + std::to_string(i));
        cap.Transparent = i % 2 == 0;
        cap.BGColor = clYellow;
        cap.Direction = i % 5 == 0 ? 30 : 0;
        cap.HAlignment = static_cast<TAlignment>(i % 3);
        cap.VAlignment = static_cast<TVerticalAlignment>((i / 3) % 3);
      }
      c.LandMarkStore().Append(lm);
    }
    c.SetStableThinning(false);
    c.SetRandomSeed(5);
    if (handler) c.OnDrawLandmark = [](TComponent*, bool&, TCanvas&, TPoint, const TLandMark&) {};
    c.OnDataRendered = [&state](TComponent*, TCanvas& canvas) {
      state = {canvas.Pen().Color(), canvas.Brush().Color(), canvas.Brush().Style(), canvas.PenPos64()};
    };
    c.SetSuppressPaint(false);
    out.Assign(c.AuxBitmap());
  };
  TBitmap direct, ahead;
  State s1, s2;
  picture(true, direct, s1);
  picture(false, ahead, s2);
  EXPECT_TRUE(SamePicture(direct, ahead));
  EXPECT_GT(W * H - CountColor(ahead, MapColor), W * H / 2);  // the landmarks cover most of it
  EXPECT_EQ(s1.pen, s2.pen);
  EXPECT_EQ(s1.brush, s2.brush);
  EXPECT_EQ(s1.brushStyle, s2.brushStyle);
  EXPECT_EQ(s1.pos, s2.pos);
}

// The nine alignments put the caption's box at (px + dx − a·w, py + dy − b·h) unrotated; a
// rotated caption runs counter-clockwise; a caption at direction 0 after it is unrotated again.
TEST_F(GeoMapRender, CaptionAnchorsRotationAndReset) {
  struct Row {
    TAlignment h;
    TVerticalAlignment v;
    int a, b;
  };
  const Row rows[] = {
      {taLeftJustify, vaTop, 0, 0},    {taRightJustify, vaTop, 2, 0},    {taCenter, vaTop, 1, 0},
      {taLeftJustify, vaCenter, 0, 1}, {taRightJustify, vaCenter, 2, 1}, {taCenter, vaCenter, 1, 1},
      {taLeftJustify, vaBottom, 0, 2}, {taRightJustify, vaBottom, 2, 2}, {taCenter, vaBottom, 1, 2}};
  for (const Row& r : rows) {
    TestMap m(nullptr);
    Prepare(m);
    Calibrate(m, cmEquiRect);
    TLandMark lm = Mark(m, 200, 150, 1);
    lm.SymbolProps.Kind = lmUserDef;
    lm.Caption.Text.Assign("Anchor");
    lm.Caption.Transparent = false;
    lm.Caption.BGColor = clYellow;
    lm.Caption.Size = 10;
    lm.Caption.dx = 3;
    lm.Caption.dy = 5;
    lm.Caption.HAlignment = r.h;
    lm.Caption.VAlignment = r.v;
    m.LandMarkStore().Append(lm);
    m.SetSuppressPaint(false);
    const TSize ts = Measure(lm.Caption);
    const int left = 200 + 3 - r.a * (ts.cx / 2), top = 150 + 5 - r.b * (ts.cy / 2);
    const TBitmap& b = m.AuxBitmap();
    EXPECT_EQ(b.Pixel(left, top), clYellow) << r.a << r.b;
    EXPECT_EQ(b.Pixel(left + ts.cx - 1, top + ts.cy - 1), clYellow) << r.a << r.b;
    EXPECT_EQ(b.Pixel(left - 1, top), MapColor) << r.a << r.b;
    EXPECT_EQ(b.Pixel(left, top - 1), MapColor) << r.a << r.b;
    EXPECT_EQ(b.Pixel(left + ts.cx, top + ts.cy - 1), MapColor) << r.a << r.b;
  }

  // Direction 90, centred: the text runs upwards from (px + dx, py + dy + w) (ox = N(−w cos 90°)
  // = 0, oy = N(w sin 90°) = w); then a caption at direction 0 lies flat.
  TestMap m(nullptr);
  Prepare(m);
  Calibrate(m, cmEquiRect);
  TLandMark up = Mark(m, 100, 150, 1);
  up.SymbolProps.Kind = lmUserDef;
  up.Caption.Text.Assign("Upwards");
  up.Caption.Transparent = false;
  up.Caption.BGColor = clYellow;
  up.Caption.Size = 10;
  up.Caption.dx = 0;
  up.Caption.dy = 0;
  up.Caption.Direction = 90;
  up.Caption.HAlignment = taCenter;
  m.LandMarkStore().Append(up);
  TLandMark flat = Mark(m, 250, 150, 2);
  flat.SymbolProps.Kind = lmUserDef;
  flat.Caption = up.Caption;
  flat.Caption.Direction = 0;
  flat.Caption.HAlignment = taLeftJustify;
  flat.Caption.BGColor = clAqua;
  m.LandMarkStore().Append(flat);
  m.SetSuppressPaint(false);
  m.AuxBitmap().SaveToPngFile(::test::PicturePath("render_captions.png"));
  const TSize ts = Measure(up.Caption);
  const int w = ts.cx / 2;
  const TBitmap& b = m.AuxBitmap();
  // Rotated box: columns 100..100+h-1, rows 150+w-tw+1..150+w.
  EXPECT_EQ(b.Pixel(101, 150 + w - 1), clYellow);
  EXPECT_EQ(b.Pixel(100 + ts.cy - 2, 150 + w - ts.cx + 2), clYellow);
  EXPECT_EQ(b.Pixel(101, 150 + w + 2), MapColor);
  EXPECT_EQ(b.Pixel(100 + ts.cy + 2, 150), MapColor);
  // Flat box after it: exactly the unrotated rectangle.
  EXPECT_EQ(b.Pixel(250, 150), clAqua);
  EXPECT_EQ(b.Pixel(250 + ts.cx - 1, 150 + ts.cy - 1), clAqua);
  EXPECT_EQ(b.Pixel(250 + ts.cx, 150), MapColor);
  EXPECT_EQ(b.Pixel(250, 150 + ts.cy), MapColor);
  EXPECT_EQ(b.Pixel(249, 150), MapColor);
}

// Bad input: a NaN or infinite position is skipped (no event), a huge direction is reduced
// modulo 360, a huge font size is clamped to 500 points; painting always returns.
TEST_F(GeoMapRender, BadLandmarksAndCaptions) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  auto paint = [](std::int32_t direction, std::int32_t size, TBitmap& out, int* events = nullptr,
                  std::vector<TLandMark> extra = {}) {
    TestMap m(nullptr);
    Prepare(m);
    Calibrate(m, cmEquiRect);
    for (const TLandMark& e : extra) m.LandMarkStore().Append(e);
    TLandMark lm = Mark(m, 200, 150, 1);
    lm.Caption.Text.Assign("Far");
    lm.Caption.Direction = direction;
    lm.Caption.Size = size;
    lm.Caption.Transparent = false;
    lm.Caption.BGColor = clYellow;
    m.LandMarkStore().Append(lm);
    if (events != nullptr)
      m.OnDrawLandmark = [events](TComponent*, bool&, TCanvas&, TPoint, const TLandMark&) { ++*events; };
    m.SetShowGraticule(sgPointsAndLines);
    m.SetSuppressPaint(false);
    out.Assign(m.AuxBitmap());
  };
  TBitmap plain, bad;
  int events = 0;
  TLandMark n1, n2, n3;
  n1.Latitude = nan;
  n2.Longitude = inf;
  n3.Latitude = -inf;
  n3.Longitude = nan;
  paint(127, 8, plain);
  paint(INT_MAX, 8, bad, &events, {n1, n2, n3});  // INT_MAX = 5965232 · 360 + 127
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(SamePicture(plain, bad));
  paint(-233, 8, bad);  // −233 ≡ 127
  EXPECT_TRUE(SamePicture(plain, bad));
  TBitmap big, huge;
  paint(0, 500, big);
  paint(0, 100000, huge);
  EXPECT_TRUE(SamePicture(big, huge));
  EXPECT_GT(CountColor(huge, clYellow), 5000);  // the 500-point box covers much of the picture
  paint(0, -20, big);
  paint(0, 1, huge);
  EXPECT_TRUE(SamePicture(big, huge));
}

// Text drawn from the cache and by TextOut gives the same pixels, also partly off the surface,
// rotated, bold, on a solid or a clear brush; a second draw is a hit.
TEST_F(GeoMapRender, CachedTextHasTheSamePixelsAsTextOut) {
  struct Row {
    const char* text;
    int size;
    int orientation;
    TFontStyles style;
    bool solid;
    int x, y;
  };
  const Row rows[] = {{"Plain caption", 8, 0, {}, false, 20, 20},
                      {"Boxed", 12, 0, {fsBold}, true, 50, 40},
                      {"Rotated 30", 10, 300, {fsItalic}, false, 60, 90},
                      {"Rotated box", 9, 1350, {fsUnderline}, true, 80, 60},
                      {"Half outside", 14, 0, {}, true, -30, -5},
                      {"Off the right edge", 11, 450, {}, false, 110, 70},
                      {"Äöü ß €", 8, 0, {}, true, 10, 100}};
  TTextCache cache;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    TBitmap a(160, 120), b(160, 120);
    for (TBitmap* bmp : {&a, &b}) {
      bmp->Canvas().Brush().SetColor(0x3080C0);
      bmp->Canvas().FillRect(TRect{0, 0, 160, 120});
      TFont& f = bmp->Canvas().Font();
      f.SetSize(r.size);
      f.SetOrientation(r.orientation);
      f.SetStyle(r.style);
      f.SetColor(clYellow);
      bmp->Canvas().Brush().SetColor(clNavy);
      if (!r.solid) bmp->Canvas().Brush().SetStyle(bsClear);
    }
    a.Canvas().TextOut(r.x, r.y, r.text);
    const std::uint64_t misses = cache.Misses();
    cache.TextOut(b.Canvas(), r.x, r.y, r.text);
    EXPECT_EQ(cache.Misses(), misses + 1);
    EXPECT_TRUE(SamePicture(a, b));
    EXPECT_EQ(a.Canvas().PenPos(), b.Canvas().PenPos());
    EXPECT_GT(160 * 120 - CountColor(a, 0x3080C0), 30);  // something was drawn
    b.Canvas().Brush().SetColor(0x3080C0);
    b.Canvas().FillRect(TRect{0, 0, 160, 120});
    if (!r.solid) b.Canvas().Brush().SetStyle(bsClear);
    if (r.solid) b.Canvas().Brush().SetColor(clNavy);
    cache.TextOut(b.Canvas(), r.x, r.y, r.text);
    EXPECT_EQ(cache.Misses(), misses + 1);  // a hit
    EXPECT_TRUE(SamePicture(a, b));
  }
  // Bounded: a cache of 64 KB keeps only the latest texts.
  TTextCache small(64 * 1024);
  TBitmap c(100, 100);
  for (int i = 0; i < 500; ++i) small.Prepare(c.Canvas(), "Caption number " + std::to_string(i));
  EXPECT_LE(small.Bytes(), small.MaxBytes());
  EXPECT_LT(small.Count(), 500u);
  EXPECT_GT(small.Count(), 5u);
}

// The screen and the composed picture share their pixels instead of copying them: every paint
// Every paint still shows its own picture, and drawing on either side after a paint leaves the
// other alone.
TEST_F(GeoMapRender, ScreenAndPictureStayIndependentBetweenPaints) {
  for (const int scale : {1, 3}) {
    SCOPED_TRACE("map image " + std::to_string(scale) + " times the control");
    TestMap m(nullptr);
    PrepareSized(m, scale);
    Calibrate(m, cmEquiRect);
    m.SetSuppressPaint(false);
    const TColor shades[] = {clRed, clLime, clBlue, clYellow};
    for (int i = 0; i < 4; ++i) {
      m.SetColorBackGnd(shades[i]);
      m.SetTopLeft(TPoint{-50, 0});  // 50 columns of background at the left
      m.Paint();
      // Not copied: the screen's pixels are the picture's, in two buffers taking turns or through
      // a window on the larger picture.
      ASSERT_EQ(m.Surface().constBits(), m.AuxBitmap().Image().constBits()) << i;
      ASSERT_EQ(m.d()->images.ScreenIsWindow, scale > 1) << i;
      ASSERT_EQ(m.Canvas().Pixel(20, 100), shades[i]) << i;
      ASSERT_EQ(m.AuxBitmap().Pixel(20, 100), shades[i]) << i;
      // Drawing on the screen (as a drag's inverted figure does) leaves the picture as composed,
      // and drawing on the picture leaves the screen as shown; either side first.
      TCanvas& picture = m.d()->images.AuxBmp.Canvas();
      picture.Brush().SetColor(clWhite);
      m.Canvas().Brush().SetColor(clBlack);
      if (i % 2 == 0) m.Canvas().FillRect(TRect{20, 100, 21, 101});
      picture.FillRect(TRect{21, 100, 22, 101});
      if (i % 2 == 1) m.Canvas().FillRect(TRect{20, 100, 21, 101});
      EXPECT_EQ(m.AuxBitmap().Pixel(20, 100), shades[i]) << i;
      EXPECT_EQ(m.Canvas().Pixel(21, 100), shades[i]) << i;
      EXPECT_EQ(m.Canvas().Pixel(20, 100), clBlack) << i;
      EXPECT_EQ(m.AuxBitmap().Pixel(21, 100), clWhite) << i;
    }
    // A second control painted in between shares nothing with the first.
    TestMap other(nullptr);
    Prepare(other);
    other.SetSuppressPaint(false);
    other.Assign(m);
    other.SetColorBackGnd(clFuchsia);
    other.Paint();
    m.Paint();
    EXPECT_EQ(other.Canvas().Pixel(20, 100), clFuchsia);
    EXPECT_EQ(m.Canvas().Pixel(20, 100), clYellow);
  }
}

// The screen's pixels are shared, never changed under a reader: a copy of the screen a host keeps
// stays as it was through later paints; a picture composed while painting is suppressed, and a
// new map image replacing the picture's buffer, leave the screen showing the last paint.
TEST_F(GeoMapRender, TheScreenNeverChangesUnderAReader) {
  for (const int scale : {1, 3}) {
    SCOPED_TRACE("map image " + std::to_string(scale) + " times the control");
    TestMap m(nullptr);
    PrepareSized(m, scale);
    Calibrate(m, cmEquiRect);
    m.SetColorBackGnd(clRed);
    m.SetSuppressPaint(false);
    const QImage kept = m.Surface();  // shares the pixels
    const QImage keptPixels = kept.copy();
    m.SetTopLeft(TPoint{-30, 0});
    ASSERT_EQ(m.Canvas().Pixel(10, 100), clRed);
    EXPECT_EQ(kept, keptPixels) << "a kept copy of the screen changed";
    ASSERT_NE(m.Surface(), keptPixels);
    const QImage shown = m.Surface().copy();
    EXPECT_EQ(shown, m.AuxBitmap().Image().copy(0, 0, W, H));

    m.SetSuppressPaint(true);
    m.SetColorBackGnd(clBlue);
    m.ConstructInternalMapImg();
    EXPECT_EQ(m.d()->images.AuxBmp.Pixel(10, 100), clBlue);
    EXPECT_EQ(m.Surface(), shown) << "a composition outside Paint reached the screen";
    TBitmap bigger(W * 4, H * 4);
    bigger.Canvas().Brush().SetColor(clGreen);
    bigger.Canvas().FillRect(TRect{0, 0, W * 4, H * 4});
    m.SetMapBitmap(bigger);
    EXPECT_EQ(m.Surface(), shown) << "a new map image reached the screen before a paint";
    m.SetSuppressPaint(false);
    m.SetTopLeft(TPoint{-30, 0});  // a new map starts at its corner
    EXPECT_EQ(m.Canvas().Pixel(10, 100), clBlue);
    EXPECT_EQ(m.Canvas().Pixel(W / 2, H / 2), clGreen);
    EXPECT_EQ(kept, keptPixels);
    // A hook set now sees the last picture on the screen while the next one is composed.
    QImage duringHook;
    m.OnDataRendered = [&m, &duringHook](TComponent*, TCanvas&) { duringHook = m.Surface().copy(); };
    const QImage before = m.Surface().copy();
    m.SetColorBackGnd(clYellow);
    EXPECT_EQ(m.Canvas().Pixel(10, 100), clYellow);  // composed on this read
    EXPECT_EQ(duringHook, before);
  }
}

}  // namespace
}  // namespace orv
