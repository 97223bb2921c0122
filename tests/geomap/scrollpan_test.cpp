// Pan by scrolling: after every pan the moved picture equals a whole composition pixel for pixel,
// and the picture is moved (not composed whole) wherever the move is exact.
#include "pictures.h"
#include "testmap.h"

#include <geomap/geomap.h>
#include <geomap/geomap_p.h>

#include <gtest/gtest.h>
#include <GeographicLib/UTMUPS.hpp>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace orv {
namespace {

const TShiftState kLeft{ssLeft};
const TShiftState kNone{};

constexpr int W = 240, H = 160;        // the control, logical pixels
constexpr int MapW = 800, MapH = 600;  // the map image

double TrueLat(double y) { return 50.0 - y * 5.0 / MapH; }
double TrueLong(double x) { return 5.0 + x * 7.0 / MapW; }

// A map control on a screen of a chosen density.
class RatioMap : public test::TestMap {
 public:
  using TestMap::TestMap;
  double ratio = 1;
  double DevicePixelRatio() const noexcept override { return ratio; }
};

enum TMarks : std::uint8_t {
  marksNone,     // no landmarks
  marksGrid,     // a grid over the whole map: symbols of every kind, captions, crossing every edge
  marksCluster,  // 1,200 small ones in the middle of the view: thinned to 1,001
};

struct Scene {
  const char* Name;
  TCalibModel Model;
  double Magnify;
  double Ratio;
  bool Grid;  // graticule or UTM grid and calibration points
  TMarks Marks;
  bool Stable;     // stable thinning (random otherwise)
  bool Highlight;  // a highlighted landmark
  bool Trace;      // a mouse trace across the view
};

class ScrollPan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  static void Calibrate(TGeoMap& m, TCalibModel model) {
    m.SetCalibModel(model);
    if (model == cmParabolicIp) {
      for (int x : {80, 400, 720}) {
        m.AddCalibPoint(gtlParallel, 49.0, x, 120);
        m.AddCalibPoint(gtlParallel, 46.0, x, 480);
      }
      for (int y : {60, 300, 540}) {
        m.AddCalibPoint(gtlMeridian, 6.75, 200, y);
        m.AddCalibPoint(gtlMeridian, 10.25, 600, y);
      }
      return;
    }
    if (model == cmUTM) {
      m.SetUTMZone(32);
      m.SetUTMHemisphere(hemiNorth);
    }
    for (const TPoint& p : {TPoint{80, 60}, TPoint{720, 60}, TPoint{80, 540}, TPoint{720, 540},
                            TPoint{400, 300}, TPoint{240, 400}, TPoint{560, 170}}) {
      if (model == cmUTM) {
        int zone = 0;
        bool northp = false;
        double e = 0, n = 0;
        GeographicLib::UTMUPS::Forward(TrueLat(p.y), TrueLong(p.x), zone, northp, e, n, 32);
        ASSERT_TRUE(m.AddCalibPoint(n, e, 32, hemiNorth, p.x, p.y));
      } else {
        // A slight bend so that the biquadratic and conic fits are not plain affine ones.
        ASSERT_TRUE(
            m.AddCalibPoint(TrueLat(p.y + 0.0004 * (p.x - 400) * (p.x - 400) / 40), TrueLong(p.x), p.x, p.y));
      }
    }
  }

  static TLandMark Mark(const TGeoMap& m, double x, double y, int i) {
    TLandMark lm = m.LandMarkDefault();
    bool v1 = false, v2 = false;
    lm.Latitude = m.CalcLatitude(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), v1);
    lm.Longitude = m.CalcLongitude(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), v2);
    lm.Tag = i;
    TSymbolProperties& s = lm.SymbolProps;
    // Mostly shapes drawn from whole offsets, some turned ones (their corners are rounded from
    // the absolute position, so the move composes them again).
    const TLandMarkElement fixed[] = {lmPlus, lmSquare, lmCircle, lmCrossBox, lmSpade, lmCross};
    s.Kind = i % 97 == 0 ? lmArrowFrom : i % 101 == 0 ? lmTriangle : i % 103 == 0 ? lmArrowTo : fixed[i % 6];
    s.Size = 3 + i % 5;
    s.FGColor = RGBColor(200, (i * 37) & 0xFF, 40);
    s.BGColor = clWhite;
    s.Transparent = i % 3 == 0;
    s.Direction = (i * 29) % 360;
    s.Length = 9 + i % 7;
    if (i % 4 == 0) {
      lm.Caption.Text = "L" + std::to_string(i);
      lm.Caption.Size = 7 + i % 3;
      lm.Caption.Transparent = i % 8 != 0;
      lm.Caption.Direction = i % 12 == 0 ? 30 : 0;
      lm.Caption.HAlignment = i % 3 == 0 ? taCenter : taLeftJustify;
      // Italic glyphs reach beyond the text's box: a strip must still draw them.
      if (i % 5 == 0) lm.Caption.FontStyles.Include(fsItalic);
      if (i % 7 == 0) lm.Caption.Text = "fjy\u00C5g" + std::to_string(i);
    }
    return lm;
  }

  // The scene on m, its view at TopLeft (200, 150).
  static void Build(RatioMap& m, const Scene& s) {
    m.ratio = s.Ratio;
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img;
    test::Pattern(img, MapW, MapH);
    m.SetMapBitmap(img);
    m.SetRandomSeed(7);
    Calibrate(m, s.Model);
    if (s.Grid) m.SetShowGraticule(s.Model == cmUTM ? sgPointsAndUTMGrid : sgPointsAndLines);
    if (s.Marks == marksGrid) {
      int i = 0;
      for (int y = 9; y < MapH; y += 17)
        for (int x = 5; x < MapW; x += 19) m.LandMarkStore().Append(Mark(m, x + (y % 3), y, ++i));
    } else if (s.Marks == marksCluster) {
      std::mt19937 rng(3);
      std::uniform_real_distribution<double> ux(290, 350), uy(205, 245);
      for (int i = 1; i <= 1200; ++i) {
        TLandMark lm = Mark(m, ux(rng), uy(rng), i);
        lm.SymbolProps.Kind = lmPlus;
        lm.SymbolProps.Size = 2;
        lm.Caption.Text = "";
        m.LandMarkStore().Append(lm);
      }
      m.SetLMRandomDisplayThreshold(1001);
      m.SetStableThinning(s.Stable);
    }
    if (s.Highlight && m.NumLandMarks() > 0) m.SetHighLightLandMark(m.NumLandMarks() / 2);
    if (s.Trace) {
      auto& pts = m.MouseTraceStore();
      for (int i = 0; i < 40; ++i) {
        TColoredPoint p;
        p.x = 180 + i * 11;
        p.y = 140 + (i * i) % 97;
        p.Color = i < 20 ? clYellow : clNavy;
        p.Flags = i == 25 ? 1 : (i > 30 ? 2 : 0);
        pts[static_cast<std::size_t>(i)] = p;
      }
      m.SetNumMTrace(40);
    }
    m.d()->view.Magnify = s.Magnify;
    m.SetTopLeft({200, 150});
    m.SetSuppressPaint(false);
  }

  // Picture pixels of a and b (the first w × h) that differ; the first is reported.
  static int Differing(const TBitmap& a, const TBitmap& b, int w, int h) {
    return Differing(a.Image(), b.Image(), w, h);
  }
  static int Differing(const QImage& a, const QImage& b, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y) {
      const auto* pa = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
      const auto* pb = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const bool d = (pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF);
        if (d && n == 0)
          ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex << (pa[x] & 0xFFFFFF)
                        << " against " << (pb[x] & 0xFFFFFF);
        n += d;
      }
    }
    return n;
  }
};

// Whether a move of (dx, dy) map pixels can be scrolled at magnification m (picture pixels per
// map pixel): a whole, even (unless m is whole) number of picture pixels, less than the picture,
// and for a direct stretch (m ≥ 2/3) a power of two of at least 1 showing whole map pixels.
bool Scrollable(int dx, int dy, double m, int w, int h) {
  if (dx == 0 && dy == 0) return false;
  for (const double k : {dx * m, dy * m}) {
    if (k != std::trunc(k)) return false;
    if (m != std::trunc(m) && std::fmod(k, 2) != 0) return false;
  }
  if (std::fabs(dx * m) >= w || std::fabs(dy * m) >= h) return false;
  if (m * 65536 != std::trunc(m * 65536)) return false;
  if (m >= 2.0 / 3.0) {
    int e = 0;
    if (std::frexp(m, &e) != 0.5 || std::fmod(w, m) != 0 || std::fmod(h, m) != 0) return false;
  }
  return true;
}

enum TStepKind : std::uint8_t { stepKey, stepTopLeft, stepDrag };
struct Step {
  TStepKind Kind;
  std::int32_t A, B;  // the key; or the TopLeft offset; or the drag's mouse offset
};

TEST_F(ScrollPan, EveryPanGivesTheWholeCompositionPixelForPixel) {
  const Scene scenes[] = {
      {"equirect m1", cmEquiRect, 1, 1, true, marksGrid, true, true, true},
      {"equirect m0.5", cmEquiRect, 0.5, 1, true, marksGrid, true, true, true},
      {"equirect m1.5", cmEquiRect, 1.5, 1, true, marksGrid, true, true, false},
      {"equirect m2", cmEquiRect, 2, 1, true, marksGrid, true, false, true},
      {"equirect m0.3", cmEquiRect, 0.3, 1, true, marksGrid, true, true, true},
      {"utm m1", cmUTM, 1, 1, true, marksGrid, true, true, false},
      {"utm m0.5 ratio 2", cmUTM, 0.5, 2, true, marksGrid, true, true, true},
      {"biquadratic m1", cmBiquadraticPn, 1, 1, true, marksGrid, true, true, true},
      {"biquadratic m1 ratio 2", cmBiquadraticPn, 1, 2, false, marksGrid, true, false, true},
      {"parabolic m1", cmParabolicIp, 1, 1, true, marksNone, true, false, true},
      {"parabolic m0.5", cmParabolicIp, 0.5, 1, true, marksNone, true, false, false},
      {"conic m1 no grid", cmConicConformal, 1, 1, false, marksGrid, true, true, false},
      {"equirect thinned", cmEquiRect, 1, 1, false, marksCluster, true, true, false},
      {"equirect thinned at random", cmEquiRect, 1, 1, false, marksCluster, false, false, false},
      {"equirect m2 ratio 2 map only", cmEquiRect, 2, 2, false, marksNone, true, false, false},
  };
  const std::vector<std::vector<Step>> sequences = {
      {{stepKey, vkRight, 0}, {stepKey, vkDown, 0}, {stepKey, vkLeft, 0}, {stepKey, vkUp, 0}},
      {{stepTopLeft, 7, 0},
       {stepTopLeft, 0, -5},
       {stepTopLeft, 8, 12},
       {stepTopLeft, -16, 4},
       {stepTopLeft, 4, 4}},
      {{stepDrag, -12, -9}, {stepDrag, 20, 6}},
      {{stepTopLeft, 300, 0}, {stepTopLeft, -2, -2}, {stepTopLeft, 0, 250}, {stepTopLeft, 1, 0}},
  };
  bool pictureSaved = false;
  for (const Scene& s : scenes) {
    for (const std::vector<Step>& seq : sequences) {
      RatioMap m(nullptr), ref(nullptr);
      Build(m, s);
      Build(ref, s);
      ref.d()->scroll.Disabled = true;
      const int pw = m.d()->SurfacePixels(W), ph = m.d()->SurfacePixels(H);
      ASSERT_EQ(Differing(m.AuxBitmap(), ref.AuxBitmap(), pw, ph), 0) << s.Name;
      std::uint64_t expected = 0;
      int stepNo = 0;
      for (const Step& st : seq) {
        const TPoint before = m.TopLeft();
        const std::uint64_t scrolls = m.d()->scroll.Scrolls;
        switch (st.Kind) {
          case stepKey: {
            std::int32_t key = st.A;
            m.KeyDown(key, kNone);
            break;
          }
          case stepTopLeft:
            m.SetTopLeft({before.x + st.A, before.y + st.B});
            break;
          case stepDrag:
            m.MouseDown(mbLeft, kLeft, 120, 80);
            m.MouseMove(kLeft, 120 + st.A / 2, 80 + st.B / 2);
            (void)m.AuxBitmap();  // a paint between the moves of one drag
            m.MouseMove(kLeft, 120 + st.A, 80 + st.B);
            m.MouseUp(mbLeft, kNone, 120 + st.A, 80 + st.B);
            break;
        }
        // The screen first: reading the picture brings it back to AuxBmp's corner, so the picture
        // is read only every third step and the moves in between stay where they went.
        const QImage shown = m.Surface().copy();
        const bool readPicture = ++stepNo % 3 == 0;
        ref.SetTopLeft(m.TopLeft());
        const TBitmap& want = ref.AuxBitmap();
        const TPoint after = m.TopLeft();
        // A drag paints once between its moves: the scroll may come in two steps.
        // Random thinning draws anew at every paint: no two pictures are alike, and none is
        // moved while the thinning is active (the cluster in view; with it out of view every
        // landmark is drawn and the thinning is not).
        const auto clusterInView = [&](TPoint tl) {
          return tl.x < 350 && tl.x + W / s.Magnify > 290 && tl.y < 245 && tl.y + H / s.Magnify > 205;
        };
        const bool random = s.Marks == marksCluster && !s.Stable;
        const bool scrollable =
            st.Kind != stepDrag && !(random && (clusterInView(before) || clusterInView(after))) &&
            Scrollable(after.x - before.x, after.y - before.y, s.Magnify * s.Ratio, pw, ph);
        if (scrollable) ++expected;
        if (!random) {
          ASSERT_EQ(shown.size(), QSize(pw, ph));
          EXPECT_EQ(Differing(shown, want.Image(), pw, ph), 0)
              << s.Name << ", step " << int(st.Kind) << " " << st.A << "," << st.B << " from " << before.x
              << "," << before.y << " to " << after.x << "," << after.y << " (the screen)";
          if (readPicture) {
            EXPECT_EQ(Differing(m.AuxBitmap(), want, pw, ph), 0)
                << s.Name << ", step " << int(st.Kind) << " " << st.A << "," << st.B << " (the picture)";
          }
        }
        if (scrollable) {
          EXPECT_EQ(m.d()->scroll.Scrolls, scrolls + 1) << s.Name << ": a pan of " << after.x - before.x
                                                        << "," << after.y - before.y << " was not scrolled";
        } else if (st.Kind != stepDrag) {
          EXPECT_EQ(m.d()->scroll.Scrolls, scrolls) << s.Name << ": a pan of " << after.x - before.x << ","
                                                    << after.y - before.y << " was scrolled";
        }
        if (!pictureSaved && s.Marks == marksGrid && s.Trace && m.d()->scroll.Scrolls > 0 && s.Ratio == 1) {
          shown.save(QString::fromStdString(::test::PicturePath("scrollpan.png")));
          pictureSaved = true;
        }
      }
      EXPECT_EQ(ref.d()->scroll.Scrolls, 0u);
      (void)expected;
    }
  }
}

// Every change but a move of the view composes the next picture whole, also when the view moves
// with it; so do a hook, captions kept apart, the residual display, and a trace point added
// during a drag.
TEST_F(ScrollPan, AnyOtherChangeComposesTheWholePicture) {
  const Scene s{"equirect", cmEquiRect, 1, 1, true, marksGrid, true, true, true};
  struct Change {
    const char* Name;
    void (*Apply)(RatioMap&);
  };
  const Change changes[] = {
      {"nothing", [](RatioMap&) {}},
      {"grid colour", [](RatioMap& m) { m.SetColorGraticule(clRed); }},
      {"a landmark", [](RatioMap& m) { m.AddLandMark(TrueLat(330), TrueLong(300), 0.0); }},
      {"hook before the data", [](RatioMap& m) { m.OnBeforeRenderData = [](TComponent*, TCanvas&) {}; }},
      {"landmark hook",
       [](RatioMap& m) { m.OnDrawLandmark = [](TComponent*, bool&, TCanvas&, TPoint, const TLandMark&) {}; }},
      {"hook after the data", [](RatioMap& m) { m.OnDataRendered = [](TComponent*, TCanvas&) {}; }},
      {"captions apart", [](RatioMap& m) { m.SetCaptionsAvoidOverlap(true); }},
      {"residuals", [](RatioMap& m) { m.SetShowResiduals(true); }},
      {"a trace point",
       [](RatioMap& m) {
         TColoredPoint p;
         p.x = 260;
         p.y = 200;
         p.Color = clRed;
         m.MouseTraceStore()[40] = p;
         m.SetNumMTrace(41);
       }},
      {"magnification", [](RatioMap& m) { m.SetMagnification(2); }},
  };
  for (const Change& c : changes) {
    RatioMap m(nullptr), ref(nullptr);
    Build(m, s);
    Build(ref, s);
    ref.d()->scroll.Disabled = true;
    (void)m.AuxBitmap();
    c.Apply(m);
    c.Apply(ref);
    const std::uint64_t scrolls = m.d()->scroll.Scrolls;
    m.SetTopLeft({m.TopLeft().x + 6, m.TopLeft().y - 4});
    ref.SetTopLeft(m.TopLeft());
    const TBitmap& got = m.AuxBitmap();
    EXPECT_EQ(Differing(got, ref.AuxBitmap(), W, H), 0) << c.Name;
    const bool moved = std::string(c.Name) == "nothing";
    EXPECT_EQ(m.d()->scroll.Scrolls, scrolls + (moved ? 1 : 0)) << c.Name;
  }
}

// The moved picture is composed in a few regions, not whole: the strip the move exposes, the
// bands along the edges and those the landmarks that come and go need.
TEST_F(ScrollPan, AScrollComposesOnlyRegions) {
  const Scene s{"equirect", cmEquiRect, 1, 1, true, marksGrid, true, true, true};
  struct Move {
    int Dx, Dy;
  };
  for (const Move mv : {Move{10, 0}, Move{0, -6}, Move{5, 5}}) {
    RatioMap m(nullptr);
    Build(m, s);
    (void)m.AuxBitmap();
    m.SetTopLeft({m.TopLeft().x + mv.Dx, m.TopLeft().y + mv.Dy});
    (void)m.AuxBitmap();
    const TScrollRecord& r = m.d()->scroll;
    EXPECT_EQ(r.Scrolls, 1u);
    EXPECT_GE(r.Compositions, 1u);
    // The exposed strips, the bands and the boxes of a few landmarks: well under half the picture
    // (a whole composition covers it all).
    EXPECT_GT(r.ComposedPixels, 0u);
    EXPECT_LT(r.ComposedPixels, static_cast<std::uint64_t>(W * H / 2))
        << mv.Dx << "," << mv.Dy << ": " << r.Compositions << " compositions";
  }
}

// Stable thinning's fraction follows the count of landmarks in view by steps of 2^(1/8): a move
// bounds the new count from what the strips that come and go can hold and counts again only when
// the bounds leave a step. A pan across a dense column of landmarks must still change the
// fraction exactly where a whole composition does, while the steps across sparse ground count
// nothing.
TEST_F(ScrollPan, ThinningChangesWhereTheCountCrossesAStep) {
  constexpr int CW = 1600, CH = 480, MW = 3000, MH = 960;  // a wide view: strips are thin beside it
  constexpr int Spread = 100000, Column = 20000;
  for (const TCalibModel model : {cmEquiRect, cmMillerCylindrical}) {
    SCOPED_TRACE(model == cmEquiRect ? "equirectangular" : "Miller");
    RatioMap m(nullptr), whole(nullptr);
    for (RatioMap* c : {&m, &whole}) {
      c->SetSuppressPaint(true);
      c->SetBounds(0, 0, CW, CH);
      TBitmap img;
      test::Pattern(img, MW, MH);
      c->SetMapBitmap(img);
      c->SetCalibModel(model);
      c->AddCalibPoint(50.0, 5.0, 0, 0);
      c->AddCalibPoint(45.0, 5.0, 0, MH);
      c->AddCalibPoint(45.0, 12.0, MW, MH);
      c->AddCalibPoint(50.0, 12.0, MW, 0);
      // Landmarks spread over the map, and a column at x = 2100 (outside the first view, inside
      // after 11 steps of 10 pixels to the right).
      std::mt19937 rng(5);
      std::uniform_real_distribution<double> ux(0, MW), uy(0, MH), col(2099, 2101);
      TLandMark lm = c->LandMarkDefault();
      lm.SymbolProps.Kind = lmSquare;
      lm.SymbolProps.Size = 2;
      int inView = 0;
      for (int i = 1; i <= Spread + Column; ++i) {
        const double x = i <= Spread ? ux(rng) : col(rng), y = uy(rng);
        inView += x > 400 && x < 400 + CW && y > 200 && y < 200 + CH ? 1 : 0;
        lm.Longitude = 5.0 + x * 7.0 / MW;
        lm.Latitude = 50.0 - y * 5.0 / MH;
        lm.Tag = i;
        c->LandMarkStore().Append(lm);
      }
      // The first view's count in the middle of a step of the fraction (2^(1/8) wide), so that
      // moves across the spread keep it without counting.
      c->SetLMRandomDisplayThreshold(static_cast<std::int32_t>(inView / std::exp2(12.5 / 8)));
      c->SetTopLeft({400, 200});
      c->SetSuppressPaint(false);
    }
    whole.d()->scroll.Disabled = true;
    (void)m.AuxBitmap();
    std::vector<double> fractions;
    for (int step = 1; step <= 24; ++step) {
      const TPoint tl{400 + 10 * (step <= 16 ? step : 32 - step), 200};
      m.SetTopLeft(tl);
      whole.SetTopLeft(tl);
      ASSERT_EQ(Differing(m.Surface(), whole.Surface(), CW, CH), 0) << "step " << step;
      fractions.push_back(m.d()->scroll.Thinning);
    }
    const TScrollRecord& r = m.d()->scroll;
    // The column came into view and left it: the fraction changed, and the picture moved at
    // steps that kept it, at some without counting.
    EXPECT_NE(*std::min_element(fractions.begin(), fractions.end()),
              *std::max_element(fractions.begin(), fractions.end()));
    EXPECT_GE(r.Scrolls, 12u);
    EXPECT_LT(r.Counts, r.Scrolls) << r.Counts << " counts in " << r.Scrolls << " moves";
  }
}

}  // namespace
}  // namespace orv
