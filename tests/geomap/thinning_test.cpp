// Landmark thinning: the stable sample (the same landmarks on every paint of a view, and in the
// part two views share when the drawing probability is the same) and the random draws.
#include "owncaches.h"
#include "testmap.h"

#include <geomap/composer_p.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/textcache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

constexpr int W = 400, H = 300;        // the picture
constexpr int MapW = 600, MapH = 450;  // the map image
constexpr double LatTop = 50, LatBottom = 45, LongLeft = 5, LongRight = 12;

TGeoMapPrivate& D(TestMap& m) { return TGeoMapPrivate::get(m); }

using composertest::TOwnCaches;

class Thinning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A W × H control over a MapW × MapH patterned map image calibrated equirectangularly (map
  // pixel x, y at longitude LongLeft + x·7/MapW, latitude LatTop − y·5/MapH).
  static void Prepare(TestMap& m) {
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img;
    test::Pattern(img, MapW, MapH);
    m.SetMapBitmap(img);
    m.SetCalibModel(cmEquiRect);
    for (const TPoint p : {TPoint{40, 30}, {560, 30}, {40, 420}, {560, 420}, {300, 200}, {120, 300}})
      ASSERT_TRUE(m.AddCalibPoint(Lat(p.y), Long(p.x), p.x, p.y));
  }
  static double Lat(double y) { return LatTop - y * (LatTop - LatBottom) / MapH; }
  static double Long(double x) { return LongLeft + x * (LongRight - LongLeft) / MapW; }

  // A small plus in red at map pixel (x, y), tagged with tag.
  static TLandMark Mark(const TestMap& m, int x, int y, int tag) {
    TLandMark lm = m.LandMarkDefault();
    lm.Latitude = Lat(y);
    lm.Longitude = Long(x);
    lm.Tag = tag;
    lm.SymbolProps.Kind = lmPlus;
    lm.SymbolProps.Size = 1;
    lm.SymbolProps.FGColor = clRed;
    lm.SymbolProps.Transparent = true;
    return lm;
  }

  // Landmarks on every map pixel (5 + 10i, 5 + 10j) of the whole map image, in row order: each
  // column of the grid is full, so a pan by 10 pixels sideways keeps the count in view.
  static void FillGrid(TestMap& m) {
    int tag = 0;
    for (int y = 5; y < MapH; y += 10)
      for (int x = 5; x < MapW; x += 10) m.LandMarkStore().Append(Mark(m, x, y, ++tag));
  }

  // The positions in the list of the landmarks a composer draws for the view with map pixel
  // topLeft at the corner, and the drawing probability.
  static std::vector<std::int32_t> Drawn(TestMap& m, TPoint topLeft, double* p = nullptr) {
    TGeoMapPrivate& d = D(m);
    TOwnCaches own;
    own.images.GrafBmp.Assign(d.images.GrafBmp);
    TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
                          TComposerFlags{false, true, false}, TComposerHooks{&m, nullptr, nullptr, nullptr},
                          [&d](double q) { return d.RandomChance(q); });
    TBitmap out(W, H);
    const TViewSpec spec{W, H, topLeft, 1.0, false};
    if (p != nullptr) *p = composer.ThinningProbability(spec);
    composer.Compose(out, spec);
    return composer.DrawnLandmarks();
  }

  static bool SamePixels(const TBitmap& a, const TBitmap& b) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
  }
};

TEST_F(Thinning, StableByDefaultAndCopiedByAssign) {
  TestMap a(nullptr), b(nullptr);
  EXPECT_TRUE(a.StableThinning());
  EXPECT_FALSE(a.CaptionsAvoidOverlap());
  a.SetStableThinning(false);
  a.SetCaptionsAvoidOverlap(true);
  EXPECT_FALSE(a.StableThinning());
  EXPECT_TRUE(a.CaptionsAvoidOverlap());
  b.Assign(a);
  EXPECT_FALSE(b.StableThinning());
  EXPECT_TRUE(b.CaptionsAvoidOverlap());
  // A change repaints; the same value again does not.
  a.paints = 0;
  a.SetStableThinning(true);
  EXPECT_EQ(a.paints, 1);
  a.SetStableThinning(true);
  EXPECT_EQ(a.paints, 1);
  a.SetCaptionsAvoidOverlap(false);
  EXPECT_EQ(a.paints, 2);
  a.SetCaptionsAvoidOverlap(false);
  EXPECT_EQ(a.paints, 2);
}

// The same view painted twice: the same pixels, whatever the random generator does in between.
TEST_F(Thinning, StableThinningPaintsTheSameSampleTwice) {
  TestMap m(nullptr);
  Prepare(m);
  FillGrid(m);                           // 60 × 45 landmarks, 40 × 30 in view
  D(m).landmarks.RandSampleLimit = 300;  // below the setter's floor of 1000: p = 300 / 1200
  m.SetRandomSeed(1);
  m.SetSuppressPaint(false);
  TBitmap first;
  first.Assign(m.AuxBitmap());
  m.SetRandomSeed(2);
  D(m).Changed();
  TBitmap second;
  second.Assign(m.AuxBitmap());
  EXPECT_TRUE(SamePixels(first, second));
  double p = 0;
  const std::vector<std::int32_t> a = Drawn(m, {0, 0}, &p), b = Drawn(m, {0, 0});
  EXPECT_DOUBLE_EQ(p, 0.25);
  EXPECT_EQ(a, b);
  // About a quarter of the 1200 in view (binomial: standard deviation 15; six allowed).
  EXPECT_NEAR(static_cast<double>(a.size()), 300.0, 90.0);
}

// A pan by 10 pixels keeps the count in view and so the probability: every landmark inside both
// pictures is drawn in both or in neither. A pan that changes the probability only adds landmarks
// (larger p) or only leaves some out (smaller p).
TEST_F(Thinning, PanKeepsTheSampleWhereTheViewsOverlap) {
  TestMap m(nullptr);
  Prepare(m);
  FillGrid(m);
  D(m).landmarks.RandSampleLimit = 300;
  double p1 = 0, p2 = 0;
  const std::vector<std::int32_t> v1 = Drawn(m, {0, 0}, &p1), v2 = Drawn(m, {10, 0}, &p2);
  ASSERT_EQ(p1, p2);
  ASSERT_LT(p1, 1.0);
  const std::set<std::int32_t> s1(v1.begin(), v1.end()), s2(v2.begin(), v2.end());
  int shared = 0, inBoth = 0;
  for (std::int32_t i = 1; i <= m.NumLandMarks(); ++i) {
    const TLandMark lm = m.LandMarkData(i);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(m.CalcPixelCoords(lm.Latitude, lm.Longitude, x, y));
    if (x <= 10 || x >= W || y <= 0 || y >= H) continue;  // not strictly inside both pictures
    ++shared;
    EXPECT_EQ(s1.count(i), s2.count(i)) << "landmark " << i << " at " << x << ", " << y;
    inBoth += static_cast<int>(s1.count(i));
  }
  EXPECT_EQ(shared, 39 * 30);
  EXPECT_GT(inBoth, 0);
  // Panning towards the corner of the map leaves fewer landmarks in view: p grows, the sample only
  // grows where the views overlap.
  double p3 = 0;
  const std::vector<std::int32_t> v3 = Drawn(m, {300, 250}, &p3);
  const std::set<std::int32_t> s3(v3.begin(), v3.end());
  ASSERT_GT(p3, p1);
  for (const std::int32_t i : s1) {
    const TLandMark lm = m.LandMarkData(i);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(m.CalcPixelCoords(lm.Latitude, lm.Longitude, x, y));
    if (x > 300 && y > 250) {
      EXPECT_EQ(s3.count(i), 1u) << "landmark " << i;
    }
  }
}

// The choice belongs to the landmark, not to its place in the list: the list reversed draws the
// same landmarks.
TEST_F(Thinning, StableSampleDoesNotDependOnTheOrder) {
  TestMap m(nullptr), r(nullptr);
  Prepare(m);
  Prepare(r);
  FillGrid(m);
  for (std::int32_t i = m.NumLandMarks(); i >= 1; --i) r.LandMarkStore().Append(m.LandMarkData(i));
  D(m).landmarks.RandSampleLimit = 300;
  D(r).landmarks.RandSampleLimit = 300;
  std::set<std::int32_t> tagsM, tagsR;
  for (const std::int32_t i : Drawn(m, {0, 0})) tagsM.insert(m.LandMarkData(i).Tag);
  for (const std::int32_t i : Drawn(r, {0, 0})) tagsR.insert(r.LandMarkData(i).Tag);
  EXPECT_EQ(tagsM, tagsR);
  EXPECT_FALSE(tagsM.empty());
}

// The random draw: another seed, another sample; the same seed, the same sample. The stable
// sample ignores the seed.
TEST_F(Thinning, RandomThinningFollowsTheSeedStableThinningIgnoresIt) {
  struct TCase {
    bool stable;
    std::uint64_t seed1, seed2;
    bool same;
  };
  const TCase cases[] = {
      {false, 7, 8, false},
      {false, 7, 7, true},
      {true, 7, 8, true},
  };
  for (const TCase& c : cases) {
    TestMap m(nullptr);
    Prepare(m);
    FillGrid(m);
    D(m).landmarks.RandSampleLimit = 300;
    m.SetStableThinning(c.stable);
    m.SetRandomSeed(c.seed1);
    const std::vector<std::int32_t> a = Drawn(m, {0, 0});
    m.SetRandomSeed(c.seed2);
    const std::vector<std::int32_t> b = Drawn(m, {0, 0});
    EXPECT_EQ(a == b, c.same) << "stable " << c.stable << " seeds " << c.seed1 << ", " << c.seed2;
    EXPECT_FALSE(a.empty());
  }
}

// The sample key is spread evenly over [0, 1) and depends on each part of the landmark's identity.
TEST_F(Thinning, SampleKeyIsUniformAndDependsOnPositionAndTexts) {
  TLandMark lm = DefaultLandMark();
  int below[4] = {0, 0, 0, 0};
  constexpr int n = 40000;
  for (int i = 0; i < n; ++i) {
    lm.Latitude = 45 + (i % 200) * 0.01;
    lm.Longitude = 5 + (i / 200) * 0.01;
    const double k = TMapComposer::SampleKey(lm);
    ASSERT_GE(k, 0.0);
    ASSERT_LT(k, 1.0);
    for (int q = 0; q < 4; ++q) below[q] += k < (q + 1) * 0.2 ? 1 : 0;
  }
  // Binomial: standard deviation at most 100; five allowed.
  for (int q = 0; q < 4; ++q) EXPECT_NEAR(below[q], n * (q + 1) * 0.2, 500.0) << q;

  const TLandMark base = lm;
  const double k0 = TMapComposer::SampleKey(base);
  TLandMark other = base;
  other.Latitude = std::nextafter(base.Latitude, 90.0);
  EXPECT_NE(TMapComposer::SampleKey(other), k0);
  other = base;
  other.Longitude = std::nextafter(base.Longitude, 180.0);
  EXPECT_NE(TMapComposer::SampleKey(other), k0);
  other = base;
  other.Caption.Text.Assign("A");
  EXPECT_NE(TMapComposer::SampleKey(other), k0);
  other = base;
  other.Identifier.Assign("A");
  EXPECT_NE(TMapComposer::SampleKey(other), k0);
  // What is not identity does not count: colours, tags, the symbol.
  other = base;
  other.Tag = 99;
  other.SymbolProps.Size = 30;
  EXPECT_EQ(TMapComposer::SampleKey(other), k0);
  // −0 and +0 are the same place.
  other = base;
  other.Latitude = 0.0;
  TLandMark negative = other;
  negative.Latitude = -0.0;
  EXPECT_EQ(TMapComposer::SampleKey(other), TMapComposer::SampleKey(negative));
}

// With and without a landmark hook (two ways of drawing) the stable sample and the picture are
// the same, captions kept apart or not.
TEST_F(Thinning, HookAndNoHookGiveTheSamePicture) {
  for (const bool apart : {false, true}) {
    auto picture = [&](bool hook, TBitmap& out) {
      TestMap m(nullptr);
      Prepare(m);
      FillGrid(m);
      for (std::int32_t i = 1; i <= m.NumLandMarks(); i += 3) {
        TLandMark lm = m.LandMarkData(i);
        lm.Caption.Text.Assign("C" + std::to_string(i));
        lm.Caption.Direction = i % 2 ? 0 : 60;
        m.SetLandMarkData(i, lm);
      }
      D(m).landmarks.RandSampleLimit = 600;
      m.SetCaptionsAvoidOverlap(apart);
      m.SetHighLightLandMark(500);
      if (hook) m.OnDrawLandmark = [](TComponent*, bool&, TCanvas&, TPoint, const TLandMark&) {};
      m.SetSuppressPaint(false);
      out.Assign(m.AuxBitmap());
    };
    TBitmap a, b;
    picture(false, a);
    picture(true, b);
    EXPECT_TRUE(SamePixels(a, b)) << "captions apart " << apart;
  }
}

}  // namespace
}  // namespace orv
