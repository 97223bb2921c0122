// The landmark paint through the list's index: for every calibration model, random lists and
// random views it draws the same landmarks with the same thinning fraction and the same pixels as
// a pass over every landmark; the stable sample survives a small pan; a thinned paint reads about
// the sample it draws, not the whole list.
#include "owncaches.h"
#include "testmap.h"

#include <geomap/composer_p.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/textcache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

// Another round of the random table (ORV_LANDMARKPAINT_ROUND, default 0) for longer searches.
const std::uint32_t gRound = [] {
  const char* v = std::getenv("ORV_LANDMARKPAINT_ROUND");
  return v != nullptr ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : 0u;
}();

constexpr int W = 320, H = 240;         // the picture
constexpr int MapW = 1000, MapH = 800;  // the map image
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TGeoMapPrivate& D(TestMap& m) { return TGeoMapPrivate::get(m); }

using composertest::TOwnCaches;

// What one composition gave.
struct TPaint {
  double p = 0;
  std::vector<std::int32_t> drawn;
  std::int64_t visited = 0;
  std::unique_ptr<TBitmap> picture = std::make_unique<TBitmap>();
};

// Composes view (map pixel topLeft at the corner, magnification mag) with the control's state:
// through the index, or visiting every landmark (full), or with a landmark hook that draws
// nothing and declines (a pass over every landmark as well).
TPaint Paint(TestMap& m, TPoint topLeft, double mag, bool full, bool hook = false) {
  TGeoMapPrivate& d = D(m);
  TOwnCaches own;
  own.images.GrafBmp.Assign(d.images.GrafBmp);
  const TDrawLandMarkEvent decline = [](TComponent*, bool&, TCanvas&, TPoint, const TLandMark&) {};
  TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
                        TComposerFlags{false, true, false},
                        TComposerHooks{&m, nullptr, hook ? &decline : nullptr, nullptr},
                        [&d](double q) { return d.RandomChance(q); });
  composer.SetFullPass(full);
  TPaint r;
  const TViewSpec spec{W, H, topLeft, mag, false};
  r.p = composer.ThinningProbability(spec);
  r.picture->SetSize(W, H);
  composer.Compose(*r.picture, spec);
  r.drawn = composer.DrawnLandmarks();
  r.visited = composer.LandmarksVisited();
  return r;
}

// The first differing pixel, or −1.
int FirstDifference(const TBitmap& a, const TBitmap& b) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return y * W + x;
  return -1;
}

enum TScene : int { scEquiRect, scMiller, scBiquadratic, scConic, scUTM, scParabolic, scWorld, scCount };
const char* const SceneNames[scCount] = {"equirect", "Miller",    "biquadratic", "conic",
                                         "UTM",      "parabolic", "world"};

class LandmarkPaint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A MapW × MapH patterned map calibrated under the scene's model over about 46..48 N,
  // 10..13 E (slightly bent for the fitted models), or over the whole world.
  static void Prepare(TestMap& m, TScene scene) {
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img;
    test::Pattern(img, MapW, MapH);
    m.SetMapBitmap(img);
    const TPoint pts[9] = {{50, 40},   {950, 40},  {50, 760}, {950, 760}, {500, 400},
                           {300, 650}, {700, 150}, {500, 60}, {120, 420}};
    auto lat = [](int x, int y) { return 48 - y * 2.0 / MapH + 2e-7 * (x - 500.0) * (x - 500.0); };
    auto lon = [](int x, int y) { return 10 + x * 3.0 / MapW + 1.5e-7 * (y - 400.0) * (y - 400.0); };
    switch (scene) {
      case scEquiRect:
      case scMiller:
        m.SetCalibModel(scene == scEquiRect ? cmEquiRect : cmMillerCylindrical);
        for (const TPoint p : pts)
          ASSERT_TRUE(m.AddCalibPoint(48 - p.y * 2.0 / MapH, 10 + p.x * 3.0 / MapW, p.x, p.y));
        break;
      case scBiquadratic:
      case scConic:
        m.SetCalibModel(scene == scBiquadratic ? cmBiquadraticPn : cmConicConformal);
        for (const TPoint p : pts) ASSERT_TRUE(m.AddCalibPoint(lat(p.x, p.y), lon(p.x, p.y), p.x, p.y));
        break;
      case scUTM:
        m.SetCalibModel(cmUTM);
        m.SetUTMZone(32);
        m.SetUTMHemisphere(hemiNorth);
        for (const TPoint p : pts)
          ASSERT_TRUE(
              m.AddCalibPoint(5300000.0 - p.y * 250.0, 600000.0 + p.x * 250.0, 32, hemiNorth, p.x, p.y));
        break;
      case scParabolic:
        m.SetCalibModel(cmParabolicIp);
        for (int k = 0; k < 3; ++k) {
          for (int i = 0; i < 4; ++i) {
            const int x = 30 + i * 310, y = 30 + k * 370;
            ASSERT_TRUE(m.AddCalibPoint(gtlParallel, 48 - k, x, y + (x - 500) * (x - 500) / 25000));
            ASSERT_TRUE(m.AddCalibPoint(gtlMeridian, 10 + 1.5 * k,
                                        30 + k * 470 + (y - 400) * (y - 400) / 30000, 30 + i * 245));
          }
        }
        break;
      default:
        m.SetCalibModel(cmEquiRect);
        for (const TPoint p : pts)
          ASSERT_TRUE(m.AddCalibPoint(90 - p.y * 180.0 / MapH, -180 + p.x * 360.0 / MapW, p.x, p.y));
        break;
    }
  }

  // n landmarks: most on the map and around it, the rest spread over the world, near ±180°
  // (stored either way), near the poles, beyond ±180° by a turn, and with NaN coordinates; four
  // classes, a few symbol kinds and sizes, captions on every seventh.
  static void Fill(TestMap& m, std::mt19937& r, int n) {
    std::uniform_real_distribution<double> u(0, 1);
    const TCalibrationEngine& calib = D(m).calib;
    for (int i = 0; i < n; ++i) {
      TLandMark lm = m.LandMarkDefault();
      const double k = u(r);
      lm.Latitude = -90 + 180 * u(r);
      lm.Longitude = -180 + 360 * u(r);
      if (k < 0.7) {
        double la = 0, lo = 0;
        if (calib.CalcGeoCoords(-200 + (MapW + 400) * u(r), -200 + (MapH + 400) * u(r), la, lo))
          lm.Latitude = la, lm.Longitude = lo;
      } else if (k < 0.75) {
        lm.Longitude = 179.9 + 0.2 * u(r) - (u(r) < 0.5 ? 360 : 0);
      } else if (k < 0.8) {
        lm.Latitude = (u(r) < 0.5 ? -1 : 1) * (89 + u(r));
      } else if (k < 0.83) {
        (u(r) < 0.5 ? lm.Latitude : lm.Longitude) = kNaN;
      } else if (k < 0.86) {
        lm.Longitude += u(r) < 0.5 ? 360 : -360;
      }
      if (u(r) < 0.05 && i > 0) {  // the same place as an earlier landmark
        const TLandMark& e = m.LandMarkStore().Item(static_cast<std::int32_t>(u(r) * i) + 1);
        lm.Latitude = e.Latitude, lm.Longitude = e.Longitude;
      }
      lm.ClassFlag = static_cast<std::uint8_t>(i % 4);
      lm.Tag = i + 1;
      lm.SymbolProps.Kind = static_cast<TLandMarkElement>(i % 5 == 0   ? lmCircle
                                                          : i % 5 == 1 ? lmSquare
                                                                       : lmPlus);
      lm.SymbolProps.Size = 1 + i % 3;
      lm.SymbolProps.FGColor = RGBColor(static_cast<std::uint8_t>(40 * (i % 4)), 0, 200);
      if (i % 7 == 0) {
        lm.Caption.Text.Assign("L" + std::to_string(i));
        lm.Caption.Direction = i % 14 == 0 ? 30 : 0;
      }
      m.LandMarkStore().Append(lm);
    }
  }
};

// The table: every scene × random lists × random views. The index's paint and the pass over
// every landmark agree on the fraction, the drawn landmarks in order and every pixel; the hook
// path (a pass over every landmark that hands each to the host) draws the same.
TEST_F(LandmarkPaint, IndexPaintEqualsAPassOverEveryLandmark) {
  std::map<int, int> indexed;  // per scene: views the index served (visited less than the list)
  int compared = 0;
  for (int scene = 0; scene < scCount; ++scene) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      std::mt19937 r(gRound * 100003 + seed * 7919 + static_cast<std::uint32_t>(scene));
      std::uniform_real_distribution<double> u(0, 1);
      TestMap m(nullptr);
      Prepare(m, static_cast<TScene>(scene));
      Fill(m, r, 2500);
      TGeoMapLandmarks& lms = D(m).landmarks;
      if (seed == 2) lms.ClassVisible[3] = false;
      const std::int32_t limits[3] = {60, 400, 100000};  // below the setter's floor of 1000
      lms.RandSampleLimit = limits[seed - 1];
      m.SetCaptionsAvoidOverlap(seed == 3);
      m.SetHighLightLandMark(static_cast<std::int32_t>(u(r) * 2500) + 1);
      for (int view = 0; view < 12; ++view) {
        const double mag =
            view == 0 ? 0.05 : std::exp(std::log(0.05) + (std::log(4.0) - std::log(0.05)) * u(r));
        const TPoint tl{static_cast<std::int32_t>(-0.5 * W / mag + (MapW + 0.5 * W / mag) * u(r)),
                        static_cast<std::int32_t>(-0.5 * H / mag + (MapH + 0.5 * H / mag) * u(r))};
        const std::string where = std::string(SceneNames[scene]) + " seed " + std::to_string(seed) +
                                  " view " + std::to_string(view) + " mag " + std::to_string(mag) + " at " +
                                  std::to_string(tl.x) + ", " + std::to_string(tl.y);
        const TPaint a = Paint(m, tl, mag, false), b = Paint(m, tl, mag, true),
                     c = Paint(m, tl, mag, false, true);
        ASSERT_EQ(a.p, b.p) << where;
        ASSERT_EQ(a.drawn, b.drawn) << where;
        ASSERT_EQ(c.drawn, b.drawn) << where;
        ASSERT_EQ(FirstDifference(*a.picture, *b.picture), -1) << where;
        ASSERT_EQ(FirstDifference(*c.picture, *b.picture), -1) << where;
        ASSERT_EQ(b.visited, m.NumLandMarks()) << where;
        if (a.visited < m.NumLandMarks()) ++indexed[scene];
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, scCount * 3 * 12);
  for (int scene = 0; scene < scCount; ++scene)
    std::printf("%-12s views served by the index: %d of 36\n", SceneNames[scene], indexed[scene]);
  // The models whose conversion to pixels is one to one are served by the index in most views
  // (views far off the map, with a corner beyond a pole or wider than half the world take the
  // whole pass); under the others (a place across the world can land in the picture) every
  // landmark is visited.
  for (const TScene s : {scEquiRect, scMiller}) EXPECT_GT(indexed[s], 12) << SceneNames[s];
  for (const TScene s : {scBiquadratic, scConic, scUTM, scParabolic})
    EXPECT_EQ(indexed[s], 0) << SceneNames[s];
}

// The count in view, exactly: the fraction is the same whichever way it is counted, for views
// whose corners are well inside the map (the index counts) and for a world view.
TEST_F(LandmarkPaint, ThinningCountEqualsTheFullCount) {
  for (const TScene scene : {scEquiRect, scUTM, scWorld}) {
    TestMap m(nullptr);
    Prepare(m, scene);
    std::mt19937 r(5);
    Fill(m, r, 4000);
    D(m).landmarks.RandSampleLimit = 50;
    for (const bool stable : {true, false}) {
      m.SetStableThinning(stable);
      for (const double mag : {0.1, 0.3, 1.0}) {
        TGeoMapPrivate& d = D(m);
        TOwnCaches own;
        TMapComposer a({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(), {}, {},
                       [](double) { return true; });
        TMapComposer b({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(), {}, {},
                       [](double) { return true; });
        b.SetFullPass(true);
        const TViewSpec spec{W, H, TPoint{100, 80}, mag, false};
        EXPECT_EQ(a.ThinningProbability(spec), b.ThinningProbability(spec))
            << SceneNames[scene] << " mag " << mag << " stable " << stable;
        EXPECT_LT(a.ThinningProbability(spec), 1.0) << SceneNames[scene] << " mag " << mag;
      }
    }
  }
}

// The stable fraction is limit / count rounded down to a power of 2^(−1/8).
TEST_F(LandmarkPaint, StableFractionIsRoundedDownToAnEighthOfAnOctave) {
  struct TCase {
    std::int32_t limit;
    std::int64_t count;
    double expected;
  };
  const TCase cases[] = {
      {300, 1200, 0.25},                       // exactly 2^(−16/8)
      {20000, 20000, 1.0},                     // no thinning
      {20000, 19999, 1.0},                     // fewer than the limit
      {20000, 20001, std::exp2(-1.0 / 8)},     // just above: one step down
      {20000, 50000, std::exp2(-11.0 / 8)},    // 0.4 → 0.3856
      {20000, 1000000, std::exp2(-46.0 / 8)},  // 0.02 → 0.01858
      {1, 1000000000, std::exp2(-240.0 / 8)},  // 1e−9 → 2^−30 = 9.3e−10
      {0, 10, 0.0},                            // nothing drawn
  };
  for (const TCase& c : cases) {
    const double f = TMapComposer::StableFraction(c.limit, c.count);
    EXPECT_EQ(f, c.expected) << c.limit << " / " << c.count;
    if (c.limit > 0 && c.count > c.limit) {
      const double ratio = static_cast<double>(c.limit) / static_cast<double>(c.count);
      EXPECT_LE(f, ratio);
      EXPECT_GT(f, ratio * std::exp2(-1.0 / 8)) << "at least about 92 % of the limit";
    }
  }
}

// A thinned paint of many landmarks in view reads about the sample it draws, and the sample is
// the same twice; a pan by 10 pixels keeps the fraction (the count changes a little) and so the
// choice wherever the two pictures overlap.
TEST_F(LandmarkPaint, StableSampleIsReadAsAPrefixAndSurvivesASmallPan) {
  TestMap m(nullptr);
  Prepare(m, scEquiRect);
  std::mt19937 r(11);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 60000; ++i) {
    TLandMark lm = m.LandMarkDefault();
    lm.Latitude = 48 - 2 * u(r);
    lm.Longitude = 10 + 3 * u(r);
    lm.SymbolProps.Kind = lmPlus;
    lm.SymbolProps.Size = 1;
    m.LandMarkStore().Append(lm);
  }
  D(m).landmarks.RandSampleLimit = 500;
  const TPaint a = Paint(m, {300, 300}, 1.0, false), again = Paint(m, {300, 300}, 1.0, false);
  const TPaint full = Paint(m, {300, 300}, 1.0, true);
  EXPECT_EQ(a.drawn, again.drawn);
  EXPECT_EQ(a.drawn, full.drawn);
  ASSERT_LT(a.p, 1.0);
  // About 5,800 in view, about 460 drawn: the index read a few times the sample (the cells
  // beyond the picture's edges included), far from the 60,000 of the list.
  EXPECT_GT(a.drawn.size(), 300u);
  EXPECT_LT(a.visited, 8 * static_cast<std::int64_t>(a.drawn.size()));
  EXPECT_EQ(full.visited, 60000);
  const TPaint b = Paint(m, {310, 300}, 1.0, false);
  EXPECT_EQ(a.p, b.p);
  const std::set<std::int32_t> sa(a.drawn.begin(), a.drawn.end()), sb(b.drawn.begin(), b.drawn.end());
  int shared = 0;
  for (std::int32_t i = 1; i <= m.NumLandMarks(); ++i) {
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(m.CalcPixelCoords(m.LandMarkData(i).Latitude, m.LandMarkData(i).Longitude, x, y));
    if (x <= 310 || x >= 300 + W || y <= 300 || y >= 300 + H) continue;  // not strictly inside both
    ++shared;
    EXPECT_EQ(sa.count(i), sb.count(i)) << "landmark " << i << " at " << x << ", " << y;
  }
  EXPECT_GT(shared, 5000);
}

// Random thinning asks for a draw for every landmark in list order: its paint is a pass over the
// whole list, as is a paint with a landmark hook.
TEST_F(LandmarkPaint, RandomThinningAndHooksVisitEveryLandmark) {
  TestMap m(nullptr);
  Prepare(m, scEquiRect);
  std::mt19937 r(3);
  Fill(m, r, 3000);
  D(m).landmarks.RandSampleLimit = 100;
  EXPECT_LT(Paint(m, {200, 200}, 1.0, false).visited, 3000);
  EXPECT_EQ(Paint(m, {200, 200}, 1.0, false, true).visited, 3000);
  m.SetStableThinning(false);
  EXPECT_EQ(Paint(m, {200, 200}, 1.0, false).visited, 3000);
}

// Composing a region (a strip a pan exposes, or any rectangle) puts exactly the pixels of the
// whole composition there, though it looks only at the landmarks within the reach of the last
// whole composition: captions long and short, turned or not, symbols of several sizes.
TEST_F(LandmarkPaint, ARegionGetsThePixelsOfTheWholePicture) {
  struct TCase {
    const char* name;
    std::int32_t limit;  // RandSampleLimit
    TPoint pan;          // picture pixels the view moves by (the content moves the other way)
  };
  const TCase cases[] = {
      {"thinned, pan right", 400, {10, 0}},  {"thinned, pan left", 400, {-10, 0}},
      {"thinned, pan down", 400, {0, 12}},   {"all drawn, pan up", 100000, {0, -7}},
      {"all drawn, no pan", 100000, {0, 0}}, {"thinned, diagonal", 400, {9, -6}},
  };
  for (const TCase& c : cases) {
    TestMap m(nullptr);
    Prepare(m, scEquiRect);
    std::mt19937 r(23);
    Fill(m, r, 3000);
    for (std::int32_t i = 1; i <= m.NumLandMarks(); i += 11) {  // a few long captions
      TLandMark& lm = m.LandMarkStore().Item(i);
      lm.Caption.Text.Assign("A much longer caption " + std::to_string(i));
      lm.Caption.HAlignment = i % 2 ? taLeftJustify : taRightJustify;
    }
    D(m).landmarks.RandSampleLimit = c.limit;
    TGeoMapPrivate& d = D(m);
    auto composer = [&](TOwnCaches& own) {
      own.images.GrafBmp.Assign(d.images.GrafBmp);
      return std::make_unique<TMapComposer>(
          TMapComposer::TScene{d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
          TComposerFlags{false, true, false}, TComposerHooks{}, [&d](double q) { return d.RandomChance(q); });
    };
    const TPoint a{300, 250}, b{a.x + c.pan.x, a.y + c.pan.y};
    // The last whole picture before the pan measures the reach.
    TOwnCaches own;
    TBitmap first(W, H);
    composer(own)->Compose(first, TViewSpec{W, H, a, 1.0, false});
    ASSERT_TRUE(own.reach.Known()) << c.name;
    ASSERT_GT(own.reach.Max(), 10) << c.name;
    // The whole picture after the pan, with caches of its own.
    TOwnCaches ref;
    TBitmap whole(W, H);
    auto wholeComposer = composer(ref);
    wholeComposer->Compose(whole, TViewSpec{W, H, b, 1.0, false});
    // The regions: the strips the pan exposes and a rectangle inside.
    std::vector<TRect> regions;
    if (c.pan.x > 0) regions.push_back({W - c.pan.x, 0, W, H});
    if (c.pan.x < 0) regions.push_back({0, 0, -c.pan.x, H});
    if (c.pan.y > 0) regions.push_back({0, H - c.pan.y, W, H});
    if (c.pan.y < 0) regions.push_back({0, 0, W, -c.pan.y});
    regions.push_back({100, 60, 150, 200});
    for (const TRect& clip : regions) {
      const TLandmarkReach reach = own.reach;
      auto strip = composer(own);
      TBitmap part(W, H);
      TViewSpec spec{W, H, b, 1.0, false};
      spec.Clip = clip;
      strip->Compose(part, spec);
      EXPECT_TRUE(own.reach == reach) << c.name << ": a region keeps the reach";
      int differ = 0;
      for (int y = clip.Top; y < clip.Bottom; ++y)
        for (int x = clip.Left; x < clip.Right; ++x) {
          differ += part.Pixel(x, y) != whole.Pixel(x, y) ? 1 : 0;
        }
      EXPECT_EQ(differ, 0) << c.name << " region " << clip.Left << ", " << clip.Top;
      // The region draws fewer landmarks than the whole picture.
      EXPECT_LT(strip->DrawnLandmarks().size(), wholeComposer->DrawnLandmarks().size()) << c.name;
    }
  }
}

// A strip costs the landmarks near it: among 60,000 landmarks spread over the map, composing a
// 10-pixel strip looks at a fraction of what the whole picture looks at.
TEST_F(LandmarkPaint, AStripLooksOnlyAtTheLandmarksNearIt) {
  TestMap m(nullptr);
  Prepare(m, scEquiRect);
  std::mt19937 r(29);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 60000; ++i) {
    TLandMark lm = m.LandMarkDefault();
    lm.Latitude = 48 - 2 * u(r);
    lm.Longitude = 10 + 3 * u(r);
    lm.SymbolProps.Kind = lmPlus;
    lm.SymbolProps.Size = 2;
    if (i % 10 == 0) lm.Caption.Text.Assign("P" + std::to_string(i % 1000));
    m.LandMarkStore().Append(lm);
  }
  D(m).landmarks.RandSampleLimit = 100000;  // every landmark in view drawn
  TGeoMapPrivate& d = D(m);
  TOwnCaches own;
  own.images.GrafBmp.Assign(d.images.GrafBmp);
  TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
                        TComposerFlags{false, true, false}, TComposerHooks{}, [](double) { return true; });
  TBitmap whole(W, H), part(W, H);
  composer.Compose(whole, TViewSpec{W, H, TPoint{300, 300}, 1.0, false});
  const std::int64_t wholeVisited = composer.LandmarksVisited();
  ASSERT_TRUE(own.reach.Known());
  ASSERT_LT(own.reach.Max(), 60);
  TViewSpec spec{W, H, TPoint{300, 300}, 1.0, false};
  spec.Clip = TRect{W - 10, 0, W, H};
  composer.Compose(part, spec);
  EXPECT_LT(composer.LandmarksVisited() * 2, wholeVisited);
  for (int y = 0; y < H; ++y)
    for (int x = W - 10; x < W; ++x) ASSERT_EQ(part.Pixel(x, y), whole.Pixel(x, y)) << x << ", " << y;
}

}  // namespace
}  // namespace orv
