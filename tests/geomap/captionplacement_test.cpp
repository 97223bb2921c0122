// Captions kept apart: no two placed captions overlap each other or another landmark's symbol,
// the highlighted landmark's caption is always placed, a caption left out keeps its symbol, and
// turned captions are placed by their turned box.
#include "owncaches.h"
#include "testmap.h"

#include "pictures.h"

#include <geomap/composer_p.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/textcache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

constexpr int W = 400, H = 300;
constexpr TColor MapColor = 0xE0E0E0;
constexpr TColor SymbolColor = clRed;

TGeoMapPrivate& D(TestMap& m) { return TGeoMapPrivate::get(m); }

using composertest::TOwnCaches;

bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// What one composition drew: the picture, the landmarks drawn and the captions placed.
struct TResult {
  TBitmap picture;
  std::vector<std::int32_t> drawn;
  std::vector<TPlacedCaption> placed;
};

class CaptionPlacement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A W × H control over a plain W × H map image, map pixel (x, y) at latitude 50 − y/100,
  // longitude 5 + x/100.
  static void Prepare(TestMap& m) {
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img(W, H);
    img.Canvas().Brush().SetColor(MapColor);
    img.Canvas().FillRect(TRect{0, 0, W, H});
    m.SetMapBitmap(img);
    m.SetCalibModel(cmEquiRect);
    for (const TPoint p : {TPoint{40, 30}, {360, 30}, {40, 270}, {360, 270}, {200, 150}})
      ASSERT_TRUE(m.AddCalibPoint(50.0 - p.y / 100.0, 5.0 + p.x / 100.0, p.x, p.y));
  }

  // A landmark at (x, y): a red plus of size 2, a caption text when given.
  static TLandMark Mark(const TestMap& m, int x, int y, const std::string& text, int direction = 0) {
    TLandMark lm = m.LandMarkDefault();
    lm.Latitude = 50.0 - y / 100.0;
    lm.Longitude = 5.0 + x / 100.0;
    lm.SymbolProps.Kind = lmPlus;
    lm.SymbolProps.Size = 2;
    lm.SymbolProps.FGColor = SymbolColor;
    lm.SymbolProps.Transparent = true;
    lm.Caption.Text.Assign(text);
    lm.Caption.FGColor = clBlack;
    lm.Caption.BGColor = clYellow;
    lm.Caption.Transparent = false;
    lm.Caption.Direction = direction;
    return lm;
  }

  // A dense scene: landmarks every 30 pixels on a grid, short captions and every third a long
  // one, every seventh turned by 30 degrees.
  static void Dense(TestMap& m) {
    int n = 0;
    for (int y = 30; y < H; y += 30)
      for (int x = 30; x < W; x += 30) {
        ++n;
        const std::string text = (n % 3 == 0 ? "Long place " : "P") + std::to_string(n);
        m.LandMarkStore().Append(Mark(m, x, y, text, n % 7 == 0 ? 30 : 0));
      }
  }

  // Where the caption of landmark lm at control point pt goes when nothing is in its way.
  static TRect Home(const TLandMark& lm, TPoint pt) {
    TTextCache cache;
    const TLMTextProperties& cap = lm.Caption;
    const auto text = cache.Prepare(TMapComposer::CaptionFont(cap, 1), bsSolid, cap.BGColor, cap.Text.Str());
    return TMapComposer::CaptionBox(TMapComposer::CaptionOrigin(pt.x, pt.y, cap, 1, *text), *text,
                                    cap.Direction);
  }

  static void Compose(TestMap& m, TResult& r) {
    TGeoMapPrivate& d = D(m);
    TOwnCaches own;
    own.images.GrafBmp.Assign(d.images.GrafBmp);
    TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef}, own.Refs(),
                          TComposerFlags{false, true, false},
                          TComposerHooks{&m, &m.OnBeforeRenderData, &m.OnDrawLandmark, &m.OnDataRendered},
                          [&d](double p) { return d.RandomChance(p); });
    r.picture.SetSize(W, H);
    composer.Compose(r.picture, TViewSpec{W, H, d.view.Transform(), false});
    r.drawn = composer.DrawnLandmarks();
    r.placed = composer.PlacedCaptions();
  }

  // The control point of landmark i (magnification 1, TopLeft 0, 0).
  static TPoint PointOf(TestMap& m, std::int32_t i) {
    const TLandMark lm = m.LandMarkData(i);
    std::int32_t x = 0, y = 0;
    EXPECT_TRUE(m.CalcPixelCoords(lm.Latitude, lm.Longitude, x, y));
    return {x, y};
  }

  // The checks every placement must pass: placed captions pairwise apart and apart from every
  // other drawn symbol; every drawn landmark keeps its symbol (its centre pixel in the symbol's
  // colour, for all but the highlighted one, which is drawn in the highlight colours).
  static void CheckPlacement(TestMap& m, const TResult& r) {
    for (std::size_t a = 0; a < r.placed.size(); ++a)
      for (std::size_t b = a + 1; b < r.placed.size(); ++b)
        EXPECT_FALSE(Overlap(r.placed[a].Box, r.placed[b].Box))
            << "captions of " << r.placed[a].Index << " and " << r.placed[b].Index;
    std::set<std::int32_t> drawn(r.drawn.begin(), r.drawn.end());
    const std::int32_t high = m.HighLightLandMark();
    for (const TPlacedCaption& pc : r.placed) {
      EXPECT_EQ(drawn.count(pc.Index), 1u) << pc.Index;
      if (pc.Index == high) continue;  // placed whatever lies under it
      for (const std::int32_t i : r.drawn) {
        if (i == pc.Index) continue;
        const TRect s = TMapComposer::SymbolBox(PointOf(m, i), m.LandMarkData(i).SymbolProps, 1);
        EXPECT_FALSE(Overlap(pc.Box, s)) << "caption of " << pc.Index << " over the symbol of " << i;
      }
    }
    TRect highBox{};
    for (const TPlacedCaption& pc : r.placed)
      if (pc.Index == high) highBox = pc.Box;
    for (const std::int32_t i : r.drawn) {
      if (i == high) continue;
      const TPoint p = PointOf(m, i);
      if (Overlap(highBox, TRect{p.x, p.y, p.x + 1, p.y + 1})) continue;  // under the highlighted caption
      EXPECT_EQ(r.picture.Pixel(p.x, p.y), SymbolColor) << "symbol of " << i;
    }
  }
};

// The option off: every caption drawn where it belongs, none placed apart; on: some are moved,
// some left out, and none overlaps.
TEST_F(CaptionPlacement, DenseSceneOnAndOff) {
  TestMap m(nullptr);
  Prepare(m);
  Dense(m);
  m.SetHighLightLandMark(60);
  TResult off;
  Compose(m, off);
  EXPECT_TRUE(off.placed.empty());
  EXPECT_EQ(off.drawn.size(), static_cast<std::size_t>(m.NumLandMarks()));
  m.SetCaptionsAvoidOverlap(true);
  TResult on;
  Compose(m, on);
  EXPECT_EQ(on.drawn, off.drawn);  // the same symbols
  ASSERT_FALSE(on.placed.empty());
  EXPECT_LT(on.placed.size(), on.drawn.size());  // too dense for all captions
  EXPECT_EQ(on.placed.front().Index, 60);        // the highlighted caption first
  CheckPlacement(m, on);
  // The pictures for a person to look at.
  off.picture.SaveToPngFile(::test::PicturePath("captions_overlapping.png"));
  on.picture.SaveToPngFile(::test::PicturePath("captions_apart.png"));
}

// A caption whose place is taken moves to the first free one around its symbol; with all places
// taken it is left out while its symbol stays.
TEST_F(CaptionPlacement, MovedOrLeftOut) {
  TestMap m(nullptr);
  Prepare(m);
  m.LandMarkStore().Append(Mark(m, 200, 150, "Caption"));
  m.LandMarkStore().Append(Mark(m, 202, 151, "Caption"));  // the same place, nearly
  m.SetCaptionsAvoidOverlap(true);
  TResult r;
  Compose(m, r);
  ASSERT_EQ(r.placed.size(), 2u);
  CheckPlacement(m, r);
  EXPECT_EQ(r.placed[0].Index, 1);
  EXPECT_EQ(r.placed[1].Index, 2);
  // The first stays at its own place (below its point, centred); the second moves beside its
  // symbol, clear of it.
  EXPECT_EQ(r.placed[0].Box, Home(m.LandMarkData(1), {200, 150}));
  const TRect home2 = Home(m.LandMarkData(2), {202, 151});
  EXPECT_NE(r.placed[1].Box, home2);
  EXPECT_EQ(r.placed[1].Box.Width(), home2.Width());
  EXPECT_FALSE(
      Overlap(r.placed[1].Box, TMapComposer::SymbolBox({202, 151}, m.LandMarkData(2).SymbolProps, 1)));

  // A ring of symbols around a third landmark fills every place its caption could take.
  TestMap k(nullptr);
  Prepare(k);
  k.LandMarkStore().Append(Mark(k, 200, 150, "Boxed in"));
  for (int y = 110; y <= 190; y += 5)
    for (int x = 100; x <= 300; x += 5)
      if (x != 200 || y != 150) k.LandMarkStore().Append(Mark(k, x, y, ""));
  k.SetCaptionsAvoidOverlap(true);
  Compose(k, r);
  EXPECT_TRUE(r.placed.empty());
  EXPECT_EQ(r.drawn.front(), 1);
  CheckPlacement(k, r);
  // Highlighted, the same caption is drawn at its own place all the same.
  k.SetHighLightLandMark(1);
  Compose(k, r);
  ASSERT_EQ(r.placed.size(), 1u);
  EXPECT_EQ(r.placed[0].Index, 1);
  EXPECT_GT(std::count_if(r.drawn.begin(), r.drawn.end(), [](std::int32_t i) { return i == 1; }), 0);
}

// The highlighted landmark's caption is placed before every other, also when it comes last in
// the list in the middle of the densest part, and when thinning leaves other landmarks out.
TEST_F(CaptionPlacement, HighlightedCaptionAlwaysPlaced) {
  for (const int limit : {20000, 50}) {
    TestMap m(nullptr);
    Prepare(m);
    Dense(m);
    m.LandMarkStore().Append(Mark(m, 198, 146, "Highlighted"));
    D(m).landmarks.RandSampleLimit = limit;  // 50: below the setter's floor of 1000
    m.SetCaptionsAvoidOverlap(true);
    for (std::int32_t high = 1; high <= m.NumLandMarks(); high += 97) {
      m.SetHighLightLandMark(high);
      TResult r;
      Compose(m, r);
      ASSERT_FALSE(r.placed.empty()) << high;
      EXPECT_EQ(r.placed.front().Index, high) << "limit " << limit;
      CheckPlacement(m, r);
    }
    m.SetHighLightLandMark(m.NumLandMarks());
    TResult r;
    Compose(m, r);
    ASSERT_FALSE(r.placed.empty());
    EXPECT_EQ(r.placed.front().Index, m.NumLandMarks()) << "limit " << limit;
  }
}

// The box of a turned caption is the box around the turned text (turned counter-clockwise about
// its top-left corner).
TEST_F(CaptionPlacement, TurnedBox) {
  TTextCache cache;
  TFont f;
  f.SetSize(10);
  const auto text = cache.Prepare(f, bsClear, clWhite, "A long caption");
  const std::int32_t w = text->TextWidth(), h = text->TextHeight();
  ASSERT_GT(w, 2 * h);
  struct TCase {
    std::int32_t dir;
    TRect box;
  };
  const TCase cases[] = {
      {0, {100, 100, 100 + w, 100 + h}},   {360, {100, 100, 100 + w, 100 + h}},
      {90, {100, 100 - w, 100 + h, 100}},  {-270, {100, 100 - w, 100 + h, 100}},
      {180, {100 - w, 100 - h, 100, 100}}, {270, {100 - h, 100, 100, 100 + w}},
  };
  for (const TCase& c : cases) {
    const TRect b = TMapComposer::CaptionBox({100, 100}, *text, c.dir);
    EXPECT_NEAR(b.Left, c.box.Left, 1) << c.dir;
    EXPECT_NEAR(b.Top, c.box.Top, 1) << c.dir;
    EXPECT_NEAR(b.Right, c.box.Right, 1) << c.dir;
    EXPECT_NEAR(b.Bottom, c.box.Bottom, 1) << c.dir;
  }
  // 45 degrees: the box around the diamond, (w + h)/√2 each way.
  const TRect d = TMapComposer::CaptionBox({100, 100}, *text, 45);
  EXPECT_NEAR(static_cast<double>(d.Width()), (w + h) / 1.41421356, 2.0);
  EXPECT_NEAR(static_cast<double>(d.Height()), (w + h) / 1.41421356, 2.0);
}

// Two landmarks side by side with upright captions: their level boxes would overlap, their
// turned ones do not, so both stay at their own place. Two landmarks one above the other: their
// level boxes would not overlap, their turned ones do, so the second moves or is left out.
TEST_F(CaptionPlacement, TurnedCaptionsUseTheirTurnedBox) {
  struct TCase {
    const char* name;
    TPoint a, b;
    bool bothAtHome;
  };
  const TCase cases[] = {
      {"side by side", {180, 200}, {210, 200}, true},
      {"one above the other", {200, 100}, {200, 130}, false},
  };
  for (const TCase& c : cases) {
    TestMap m(nullptr);
    Prepare(m);
    TLandMark a = Mark(m, c.a.x, c.a.y, "Upright caption", 90),
              b = Mark(m, c.b.x, c.b.y, "Upright caption", 90);
    for (TLandMark* lm : {&a, &b}) {
      lm->Caption.HAlignment = taLeftJustify;  // the text runs up from beside and below the point
      lm->Caption.dx = 10;
      lm->Caption.dy = 40;
    }
    m.LandMarkStore().Append(a);
    m.LandMarkStore().Append(b);
    const TRect homeA = Home(a, c.a), homeB = Home(b, c.b);
    ASSERT_GT(homeA.Height(), 2 * homeA.Width()) << c.name;  // the turned box stands upright
    m.SetCaptionsAvoidOverlap(true);
    TResult r;
    Compose(m, r);
    CheckPlacement(m, r);
    ASSERT_GE(r.placed.size(), 1u) << c.name;
    EXPECT_EQ(r.placed[0].Box, homeA) << c.name;
    const bool secondAtHome = r.placed.size() == 2 && r.placed[1].Box == homeB;
    EXPECT_EQ(secondAtHome, c.bothAtHome) << c.name;
  }
}

}  // namespace
}  // namespace orv
