// A full paint of the map control against the floor of any double-buffered map viewer showing the
// same picture: the background filled where the image does not reach, one QPainter::drawImage of
// the view, the one-pixel frame, then one memcpy of the frame to the screen.
//
// The control is 1920 × 1080 over a generated 2000 × 1500 map image (3 megapixels) with an
// equirectangular calibration, at magnifications 1, 0.5 (from the scaled-image cache) and 1.5;
// with 0 or 20,000 landmarks in view (opaque crosses of size 7, a caption on every tenth) and the
// graticule off or on (sgPointsAndLines). The same over a generated 8660 × 5774 map image (50
// megapixels, the size of a scanned sheet, MaxMapImagePixels raised for it) at magnifications
// 0.5 and 0.6 (the reduced copy), 0.8 (shrunk directly), 1, 1.5 and 2: the goals must hold
// however large the map is. Before anything is timed, the control's screen and the floor's are
// checked to be the same picture, pixel for pixel, at every magnification.
//
// Printed at the end (bench/common): floor time / our time for the paint without landmarks
// (goal: at most 1.2 times the floor, a ratio of at least 0.83), and our times against their
// budgets: with 20,000 landmarks at most 16 ms per paint, the graticule adding under 1 ms. Times
// are CPU times of the whole process: Qt smooths enlarged images on several threads.
//
// Also: 5,000 AddLandMark calls followed by one read of the picture, against the same calls
// between SetSuppressPaint(true) and SetSuppressPaint(false): a change only marks the picture,
// so the two cost about the same (goal: at most twice the suppressed time, a ratio of at least
// 0.5); both must give the same picture.
//
// Also: the composer alone (the picture composed into a bitmap of its own from the control's state,
// without the screen) against the control's whole paint, with 20,000 landmarks and the graticule,
// over the 3-megapixel map: the paint's share beyond composition shows as the ratio (no goal).
// Both must give the same picture.
//
// Also: 2,000 captioned landmarks composed with captions kept apart (CaptionsAvoidOverlap) against
// the same drawn as they fall (goal: keeping them apart adds at most 30 %, a ratio of at least
// 0.77); both draw every landmark and no two placed captions overlap.
//
// On a busy machine times are noisy: ORV_BENCH_ITERATIONS=n fixes the iteration count, for
// instruction counts under callgrind.
#include <geomap/composer_p.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/textcache.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace orv;
namespace bench = orv::bench;

constexpr int ViewW = 1920, ViewH = 1080;

// The two generated maps, and the magnifications (× 10) benchmarked over each.
struct TMapKind {
  const char* Name;  // "BM_Paint" / "BM_Floor" suffix
  const char* Label;
  int W, H;
  std::vector<int> Mags;
};
const TMapKind Kinds[] = {
    {"", "", 2000, 1500, {10, 5, 15}},                                   // 3 megapixels
    {"Large", ", 50-megapixel map", 8660, 5774, {5, 6, 8, 10, 15, 20}},  // 50 megapixels
};
const TMapKind& Kind(std::int64_t k) { return Kinds[k]; }

// A map control that lets the benchmark fill its landmark list directly.
class BenchMap : public TGeoMap {
 public:
  TLandMarkList& LandMarkStore() noexcept { return TGeoMapPrivate::get(*this).landmarks.List; }
  using TGeoMap::TGeoMap;
};

// A smooth generated map (gradients and a grid of darker lines), so that scaling has work to do.
TBitmap& MapImage(int k) {
  static std::map<int, std::unique_ptr<TBitmap>> images;
  auto& b = images[k];
  if (!b) {
    const int MapW = Kind(k).W, MapH = Kind(k).H;
    auto* bmp = new TBitmap(MapW, MapH);
    QImage& img = bmp->Image();
    std::mt19937 rng(5);
    for (int y = 0; y < MapH; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
      for (int x = 0; x < MapW; ++x) {
        const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / MapW),
                            g = static_cast<std::uint32_t>(y * 255 / MapH);
        const std::uint32_t line = (x % 97 == 0 || y % 89 == 0) ? 0x404040u : 0u;
        row[x] = 0xFF000000u | (((r << 16) | (g << 8) | ((rng() & 0x3Fu) + 0x80u)) - line);
      }
    }
    bmp->Canvas().SurfaceChanged();
    b.reset(bmp);
  }
  return *b;
}

// One control per map and landmark count (0 or 20,000), calibrated equirectangularly: latitude 50
// at the top to 45 at the bottom, longitude 5 at the left to 12 at the right.
BenchMap& Map(int k, bool withLandmarks) {
  static std::map<std::pair<int, bool>, std::unique_ptr<BenchMap>> maps;
  auto& m = maps[{k, withLandmarks}];
  if (!m) {
    const int MapW = Kind(k).W, MapH = Kind(k).H;
    m = std::make_unique<BenchMap>(nullptr);
    m->SetSuppressPaint(true);
    m->SetBounds(0, 0, ViewW, ViewH);
    m->SetMaxMapImagePixels(std::int64_t{100} * 1000 * 1000);
    m->SetMapBitmap(MapImage(k));
    m->SetCalibModel(cmEquiRect);
    m->AddCalibPoint(50.0, 5.0, 0, 0);
    m->AddCalibPoint(45.0, 5.0, 0, MapH);
    m->AddCalibPoint(45.0, 12.0, MapW, MapH);
    m->AddCalibPoint(50.0, 12.0, MapW, 0);
    m->SetRandomSeed(1);
    if (withLandmarks) {
      // Inside the map pixels that every benchmarked view of the map shows: 10..1270 × 10..710
      // up to magnification 1.5, 10..950 × 10..530 up to 2.
      const double maxMag = *std::max_element(Kind(k).Mags.begin(), Kind(k).Mags.end()) / 10.0;
      std::mt19937 rng(3);
      std::uniform_real_distribution<double> ux(10, ViewW / maxMag - 10), uy(10, ViewH / maxMag - 10);
      TLandMark lm = m->LandMarkDefault();
      for (int i = 1; i <= 20000; ++i) {
        lm.Longitude = 5.0 + ux(rng) * 7.0 / MapW;
        lm.Latitude = 50.0 - uy(rng) * 5.0 / MapH;
        lm.Tag = i;
        lm.Caption.Text.Assign(i % 10 == 0 ? "Place " + std::to_string(i) : std::string());
        m->LandMarkStore().Append(lm);
      }
    }
  }
  return *m;
}

// Sets up the control for a case and paints once, so that the cache and the captions are built
// before any timing.
BenchMap& PreparedMap(int k, int mag10, bool landmarks, bool graticule) {
  BenchMap& m = Map(k, landmarks);
  m.SetSuppressPaint(true);
  m.SetShowGraticule(graticule ? sgPointsAndLines : sgNone);
  m.SetMagnification(mag10 / 10.0);
  m.SetTopLeft(TPoint{0, 0});
  m.SetSuppressPaint(false);  // paints once
  return m;
}

// range(0): magnification × 10; range(1): 1 with 20,000 landmarks; range(2): 1 graticule on;
// k: the map (index into Kinds).
void Paint(benchmark::State& st, int k) {
  BenchMap& m = PreparedMap(k, static_cast<int>(st.range(0)), st.range(1) != 0, st.range(2) != 0);
  for (auto _ : st) {
    m.Paint();
    benchmark::ClobberMemory();
  }
}

// The floor's pictures: the frame it composes in and the screen it presents to.
QImage& FloorFrame() {
  static QImage img(ViewW, ViewH, QImage::Format_RGB32);
  return img;
}
QImage& FloorScreen() {
  static QImage img(ViewW, ViewH, QImage::Format_RGB32);
  return img;
}

// Magnifications (× 10) below which a viewer keeps a zoomed-out copy of the whole image (the
// control's CacheMagLimit, 2/3); above, the visible part is scaled at every paint.
bool Reduced(int mag10) { return mag10 * 3 < 20; }

// The map image as the floor draws it at a magnification: pre-scaled once (smoothed) when
// Reduced, otherwise the image itself.
const QImage& FloorSource(int k, int mag10) {
  static std::map<std::pair<int, int>, QImage> scaled;
  const int MapW = Kind(k).W, MapH = Kind(k).H;
  const QImage& src = MapImage(k).Image();
  if (!Reduced(mag10)) return src;
  QImage& s = scaled[{k, mag10}];
  if (s.isNull()) {
    s = QImage(static_cast<int>(std::lround(MapW * mag10 / 10.0)),
               static_cast<int>(std::lround(MapH * mag10 / 10.0)), QImage::Format_RGB32);
    QPainter p(&s);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, s.width(), s.height()), src, QRectF(0, 0, MapW, MapH));
  }
  return s;
}

// One picture of the floor at TopLeft (0, 0): what the image does not cover is filled with the
// control's background (silver), the image drawn over the rest (copied, or scaled with
// smoothing), the one-pixel black frame, then the frame presented by one memcpy.
void FloorPaint(int k, int mag10, const QImage& source) {
  const int MapW = Kind(k).W, MapH = Kind(k).H;
  const double mag = mag10 / 10.0;
  QImage& frame = FloorFrame();
  // The part of the view the image covers.
  const int cw = std::min<int>(ViewW, static_cast<int>(std::lround(MapW * mag)));
  const int ch = std::min<int>(ViewH, static_cast<int>(std::lround(MapH * mag)));
  QPainter p(&frame);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  const QColor silver(192, 192, 192), black(0, 0, 0);
  if (cw < ViewW) p.fillRect(cw, 0, ViewW - cw, ch, silver);
  if (ch < ViewH) p.fillRect(0, ch, ViewW, ViewH - ch, silver);
  if (mag10 == 10 || Reduced(mag10)) {
    p.drawImage(QPoint(0, 0), source, QRect(0, 0, cw, ch));
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, ViewW, ViewH), source, QRectF(0, 0, ViewW / mag, ViewH / mag));
  }
  p.fillRect(0, 0, ViewW, 1, black);
  p.fillRect(0, ViewH - 1, ViewW, 1, black);
  p.fillRect(0, 0, 1, ViewH, black);
  p.fillRect(ViewW - 1, 0, 1, ViewH, black);
  p.end();
  std::memcpy(FloorScreen().bits(), frame.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
}

void Floor(benchmark::State& st, int k) {
  const int mag10 = static_cast<int>(st.range(0));
  const QImage& source = FloorSource(k, mag10);
  for (auto _ : st) {
    FloorPaint(k, mag10, source);
    benchmark::ClobberMemory();
  }
}

// The control's screen and the floor's, painted at the magnification, are the same picture.
void CheckSamePicture(bench::TAgreement& a, int k, int mag10) {
  BenchMap& m = PreparedMap(k, mag10, false, false);
  const QImage* ours = m.Canvas().Target();
  FloorPaint(k, mag10, FloorSource(k, mag10));
  const QImage& floor = FloorScreen();
  if (ours == nullptr || ours->width() < ViewW || ours->height() < ViewH)
    return a.Fail("the control's screen is smaller than the view");
  long long differ = 0;
  for (int y = 0; y < ViewH; ++y) {
    const auto* o = reinterpret_cast<const std::uint32_t*>(ours->constScanLine(y));
    const auto* f = reinterpret_cast<const std::uint32_t*>(floor.constScanLine(y));
    for (int x = 0; x < ViewW; ++x)
      if ((o[x] & 0xFFFFFFu) != (f[x] & 0xFFFFFFu)) {
        if (differ == 0)
          a.Fail("magnification " + std::to_string(mag10 / 10.0) + ": first difference at (" +
                 std::to_string(x) + ", " + std::to_string(y) + ")");
        ++differ;
      }
  }
  a.Equal("pixels that differ from the floor's picture", differ, 0);
}

// ---- The composer alone ----

// A composer's caches and its copy of the map image, built once per map and kept, as the control
// keeps its own.
struct TComposerCaches {
  TGeoMapImages Images;
  TTextCache Captions;
  TLandMarkSymbolCache Symbols;
  std::vector<TLandmarkDraw> DrawList;
};

TComposerCaches& ComposerCaches(int k) {
  static std::map<int, std::unique_ptr<TComposerCaches>> caches;
  auto& c = caches[k];
  if (!c) {
    c = std::make_unique<TComposerCaches>();
    c->Images.GrafBmp.Assign(MapImage(k));
  }
  return *c;
}

// Composes m's view into target with a composer given m's state, its hooks and its thinning draw
// (as the control's paint does, without the screen).
void ComposeAlone(BenchMap& m, int k, TBitmap& target) {
  TGeoMapPrivate& d = TGeoMapPrivate::get(m);
  TComposerCaches& c = ComposerCaches(k);
  TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef},
                        {c.Images, c.Captions, c.Symbols, c.DrawList}, TComposerFlags{false, true, false},
                        TComposerHooks{&m, &m.OnBeforeRenderData, &m.OnDrawLandmark, &m.OnDataRendered},
                        [&d](double p) { return d.RandomChance(p); });
  composer.Compose(target, TViewSpec{ViewW, ViewH, d.view.Transform(), true});
}

TBitmap& ComposerTarget() {
  static TBitmap b(ViewW, ViewH);
  return b;
}

// range(0): magnification × 10; with 20,000 landmarks and the graticule.
void Compose(benchmark::State& st, int k) {
  BenchMap& m = PreparedMap(k, static_cast<int>(st.range(0)), true, true);
  TBitmap& target = ComposerTarget();
  ComposeAlone(m, k, target);  // builds the caches before any timing
  for (auto _ : st) {
    ComposeAlone(m, k, target);
    benchmark::ClobberMemory();
  }
}

// The composer's picture and the control's screen are the same picture.
void CheckComposer(bench::TAgreement& a, int k, int mag10) {
  BenchMap& m = PreparedMap(k, mag10, true, true);
  TBitmap& target = ComposerTarget();
  m.SetRandomSeed(1);
  m.Paint();
  TBitmap control;
  control.Assign(m.AuxBitmap());
  m.SetRandomSeed(1);
  ComposeAlone(m, k, target);
  long long differ = 0;
  for (int y = 0; y < ViewH; ++y)
    for (int x = 0; x < ViewW; ++x) differ += control.Pixel(x, y) != target.Pixel(x, y) ? 1 : 0;
  a.Equal("pixels where the composer's picture differs from the control's", differ, 0);
}

std::string MagName(int mag10) {
  std::string s = std::to_string(mag10 / 10);
  if (mag10 % 10 != 0) s += "." + std::to_string(mag10 % 10);
  return s;
}

// ---- Captions kept apart ----

constexpr int CaptionCount = 2000;

// A control over the 3-megapixel map at magnification 1 with CaptionCount landmarks in view, each
// with a caption.
BenchMap& CaptionMap() {
  static std::unique_ptr<BenchMap> m = [] {
    const int MapW = Kind(0).W, MapH = Kind(0).H;
    auto map = std::make_unique<BenchMap>(nullptr);
    map->SetSuppressPaint(true);
    map->SetBounds(0, 0, ViewW, ViewH);
    map->SetMapBitmap(MapImage(0));
    map->SetCalibModel(cmEquiRect);
    map->AddCalibPoint(50.0, 5.0, 0, 0);
    map->AddCalibPoint(45.0, 5.0, 0, MapH);
    map->AddCalibPoint(45.0, 12.0, MapW, MapH);
    map->AddCalibPoint(50.0, 12.0, MapW, 0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ux(10, ViewW - 10), uy(10, ViewH - 10);
    TLandMark lm = map->LandMarkDefault();
    for (int i = 1; i <= CaptionCount; ++i) {
      lm.Longitude = 5.0 + ux(rng) * 7.0 / MapW;
      lm.Latitude = 50.0 - uy(rng) * 5.0 / MapH;
      lm.Tag = i;
      lm.Caption.Text.Assign("Place " + std::to_string(i));
      map->LandMarkStore().Append(lm);
    }
    return map;
  }();
  return *m;
}

// Composes the caption scene with captions kept apart or not; the landmarks drawn and the
// captions placed go to drawn and placed when given.
void ComposeCaptions(bool apart, TBitmap& target, std::vector<std::int32_t>* drawn = nullptr,
                     std::vector<TPlacedCaption>* placed = nullptr) {
  BenchMap& m = CaptionMap();
  TGeoMapPrivate& d = TGeoMapPrivate::get(m);
  d.landmarks.CaptionsAvoidOverlap = apart;
  TComposerCaches& c = ComposerCaches(0);
  TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef},
                        {c.Images, c.Captions, c.Symbols, c.DrawList}, TComposerFlags{false, true, false},
                        TComposerHooks{&m, nullptr, nullptr, nullptr},
                        [&d](double p) { return d.RandomChance(p); });
  composer.Compose(target, TViewSpec{ViewW, ViewH, d.view.Transform(), true});
  if (drawn != nullptr) *drawn = composer.DrawnLandmarks();
  if (placed != nullptr) *placed = composer.PlacedCaptions();
}

// range(0): 1 with captions kept apart.
void Captions(benchmark::State& st) {
  TBitmap& target = ComposerTarget();
  ComposeCaptions(st.range(0) != 0, target);  // lays the captions out before any timing
  for (auto _ : st) {
    ComposeCaptions(st.range(0) != 0, target);
    benchmark::ClobberMemory();
  }
}

// Both sides draw every landmark; kept apart, no two placed captions overlap.
void CheckCaptions(bench::TAgreement& a) {
  TBitmap& target = ComposerTarget();
  std::vector<std::int32_t> drawnOff, drawnOn;
  std::vector<TPlacedCaption> placed;
  ComposeCaptions(false, target, &drawnOff);
  ComposeCaptions(true, target, &drawnOn, &placed);
  a.Equal("landmarks drawn", static_cast<long long>(drawnOn.size()), static_cast<long long>(drawnOff.size()));
  long long overlapping = 0;
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const TRect& p = placed[i].Box;
      const TRect& q = placed[j].Box;
      overlapping += p.Left < q.Right && q.Left < p.Right && p.Top < q.Bottom && q.Top < p.Bottom ? 1 : 0;
    }
  a.Equal("pairs of placed captions that overlap", overlapping, 0);
  std::printf("captions kept apart: %zu of %zu placed\n", placed.size(), drawnOn.size());
}

// ---- Many changes, one composition ----

constexpr int AddCount = 5000;

// A 500 × 400 control over a generated map, its landmarks removed; seeded so that both sides
// draw alike.
TGeoMap& AdditionMap() {
  static std::unique_ptr<TGeoMap> m = [] {
    auto map = std::make_unique<TGeoMap>(nullptr);
    map->SetBounds(0, 0, 500, 400);
    map->CreateEmptyMapInMemory(40, 0, 50, 10, 1, 1, 1000, 800, true);
    map->SetRandomSeed(7);
    return map;
  }();
  return *m;
}

// Adds AddCount landmarks (suppressed: between SetSuppressPaint(true) and (false)), then reads
// the picture; the landmarks are removed again first.
const TBitmap& AddLandmarks(bool suppressed) {
  TGeoMap& m = AdditionMap();
  m.RemoveAllLandMarks();
  (void)m.AuxBitmap();
  if (suppressed) m.SetSuppressPaint(true);
  for (int i = 0; i < AddCount; ++i) m.AddLandMark(40.0 + (i % 100) * 0.1, (i / 100) * 0.2, 0);
  if (suppressed) m.SetSuppressPaint(false);
  return m.AuxBitmap();
}

// range(0): 1 for the suppressed side.
void Additions(benchmark::State& st) {
  for (auto _ : st) {
    benchmark::DoNotOptimize(&AddLandmarks(st.range(0) != 0));
    benchmark::ClobberMemory();
  }
}

void CheckAdditions(bench::TAgreement& a) {
  TBitmap ours, peer;
  ours.Assign(AddLandmarks(false));
  peer.Assign(AddLandmarks(true));
  a.Equal("picture width", ours.Width(), peer.Width());
  if (ours.Image() != peer.Image()) a.Fail("the pictures after the additions differ");
}

// ---- Pan by scrolling -------------------------------------------------------------------------
//
// A pan step (TopLeft moved 10 control pixels, then one paint) of a 1920 × 1080 control over the
// Blue Marble image (marble-qt-data's 2700 × 1350 world, equirectangular) with 20,000 landmarks
// in view (a caption on every tenth), and with 1,000,000 landmarks over the world
// (RandSampleLimit 20,000: thinned). The control moves the last picture and composes what the
// move exposes; the same steps composed whole (the moving switched off) are the peer. Budgets:
// 1 ms and 2 ms per step; both sides must give the same pictures.

constexpr const char* BlueMarble = "/usr/share/marble/data/maps/earth/bluemarble/bluemarble.jpg";
constexpr int PanStep = 10;

// The pan control for a list of `landmarks` (20,000 in view or 1,000,000 over the world);
// scrolling switched off for `whole`.
BenchMap& PanMap(int landmarks, bool whole) {
  static std::map<std::pair<int, bool>, std::unique_ptr<BenchMap>> maps;
  auto& m = maps[{landmarks, whole}];
  if (!m) {
    m = std::make_unique<BenchMap>(nullptr);
    m->SetSuppressPaint(true);
    m->SetBounds(0, 0, ViewW, ViewH);
    m->SetMaxMapImagePixels(std::int64_t{10} * 1000 * 1000);
    m->SetMapImgName(BlueMarble);
    const int w = m->MapImgWidth(), h = m->MapImgHeight();
    m->SetCalibModel(cmEquiRect);
    m->AddCalibPoint(90.0, -180.0, 0, 0);
    m->AddCalibPoint(-90.0, -180.0, 0, h);
    m->AddCalibPoint(-90.0, 180.0, w, h);
    m->AddCalibPoint(90.0, 180.0, w, 0);
    std::mt19937 rng(11);
    // 20,000: within the map pixels every step's view shows; 1,000,000: anywhere on the map.
    const bool world = landmarks > 20000;
    std::uniform_real_distribution<double> ux(world ? 0 : 310, world ? w : 300 + ViewW - 10),
        uy(world ? 0 : 110, world ? h : 100 + ViewH - 10);
    TLandMark lm = m->LandMarkDefault();
    for (int i = 1; i <= landmarks; ++i) {
      lm.Longitude = -180.0 + ux(rng) * 360.0 / w;
      lm.Latitude = 90.0 - uy(rng) * 180.0 / h;
      lm.Tag = i;
      lm.Caption.Text.Assign(i % 10 == 0 ? "Place " + std::to_string(i) : std::string());
      m->LandMarkStore().Append(lm);
    }
    m->SetLMRandomDisplayThreshold(20000);
    TGeoMapPrivate::get(*m).scroll.Disabled = whole;
    m->SetTopLeft(TPoint{300, 100});
    m->SetSuppressPaint(false);  // paints once
  }
  return *m;
}

// TopLeft of pan step `step`: back and forth over 200 map pixels, 10 a step.
TPoint PanTopLeft(int step) {
  const int k = step % 40;
  return {300 + (k < 20 ? k : 40 - k) * PanStep, 100};
}

// range(0): landmarks; range(1): 1 to compose every step whole.
void Pan(benchmark::State& st) {
  BenchMap& m = PanMap(static_cast<int>(st.range(0)), st.range(1) != 0);
  int step = 0;
  for (auto _ : st) {
    m.SetTopLeft(PanTopLeft(++step));
    m.Paint();
    benchmark::ClobberMemory();
  }
  m.SetTopLeft(PanTopLeft(0));
  m.Paint();
}

// Both controls pan the same steps: after each the pictures are equal, and the moving one moved
// (and with 20,000 landmarks, every step moved).
void CheckPan(bench::TAgreement& a, int landmarks) {
  BenchMap& ours = PanMap(landmarks, false);
  BenchMap& whole = PanMap(landmarks, true);
  const std::uint64_t before = TGeoMapPrivate::get(ours).scroll.Scrolls;
  for (int step = 1; step <= 41; ++step) {
    ours.SetTopLeft(PanTopLeft(step));
    whole.SetTopLeft(PanTopLeft(step));
    // The picture is the top-left ViewW × ViewH of the bitmap (which only grows).
    if (ours.AuxBitmap().Image().copy(0, 0, ViewW, ViewH) !=
        whole.AuxBitmap().Image().copy(0, 0, ViewW, ViewH)) {
      a.Fail("the pictures differ after pan step " + std::to_string(step));
      break;
    }
  }
  const std::uint64_t moved = TGeoMapPrivate::get(ours).scroll.Scrolls - before;
  std::printf("region compositions per moved step: %.1f\n",
              static_cast<double>(TGeoMapPrivate::get(ours).scroll.Compositions) /
                  std::max<std::uint64_t>(1, TGeoMapPrivate::get(ours).scroll.Scrolls));
  std::printf("thinning counts per moved step (the rest bounded from the strips): %.2f\n",
              static_cast<double>(TGeoMapPrivate::get(ours).scroll.Counts) /
                  std::max<std::uint64_t>(1, TGeoMapPrivate::get(ours).scroll.Scrolls));
  std::printf("pan steps moved instead of composed whole, %d landmarks: %llu of 41\n", landmarks,
              static_cast<unsigned long long>(moved));
  if (landmarks <= 20000) a.Equal("pan steps moved", static_cast<long long>(moved), 41LL);
  ours.SetTopLeft(PanTopLeft(0));
  whole.SetTopLeft(PanTopLeft(0));
  (void)ours.AuxBitmap();
  (void)whole.AuxBitmap();
}

void RegisterCases(std::int64_t iterations) {
  auto fix = [iterations](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    b->MeasureProcessCPUTime();  // Qt smooths enlarged images on several threads: count them all
    if (iterations > 0) b->Iterations(iterations);
  };
  for (int k = 0; k < static_cast<int>(std::size(Kinds)); ++k) {
    const std::string name = Kind(k).Name;
    std::vector<std::int64_t> mags(Kind(k).Mags.begin(), Kind(k).Mags.end());
    fix(benchmark::RegisterBenchmark(("BM_Paint" + name).c_str(), [k](benchmark::State& st) {
          Paint(st, k);
        })->ArgsProduct({mags, {0, 1}, {0, 1}}));
    auto* floor = benchmark::RegisterBenchmark(("BM_Floor" + name).c_str(),
                                               [k](benchmark::State& st) { Floor(st, k); });
    for (const int mag : Kind(k).Mags) floor->Arg(mag);
    fix(floor);
    if (k == 0) {
      auto* compose =
          benchmark::RegisterBenchmark("BM_Compose", [k](benchmark::State& st) { Compose(st, k); });
      for (const int mag : Kind(k).Mags) compose->Arg(mag);
      fix(compose);
    }
  }
  fix(benchmark::RegisterBenchmark("BM_AddLandmarks", Additions)->Arg(0)->Arg(1));
  fix(benchmark::RegisterBenchmark("BM_Captions", Captions)->Arg(0)->Arg(1));
  fix(benchmark::RegisterBenchmark("BM_Pan", Pan)->ArgsProduct({{20000, 1000000}, {0, 1}}));
}

// The landmark-paint cases, registered by the block at the end of the file.
void RegisterLandmarkScale(std::int64_t iterations, std::vector<bench::TPair>& pairs,
                           std::vector<bench::TBudget>& budgets);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const char* iterations = std::getenv("ORV_BENCH_ITERATIONS");
  RegisterCases(iterations != nullptr ? std::atoll(iterations) : 0);
  std::vector<bench::TPair> pairs;
  std::vector<bench::TBudget> budgets;
  for (int k = 0; k < static_cast<int>(std::size(Kinds)); ++k) {
    const std::string paint = std::string("BM_Paint") + Kind(k).Name + "/",
                      floor = std::string("BM_Floor") + Kind(k).Name + "/";
    for (const int mag : Kind(k).Mags) {
      const std::string m = std::to_string(mag), name = "magnification " + MagName(mag) + Kind(k).Label;
      pairs.push_back({"paint, " + name + ", no landmarks, double-buffered floor", paint + m + "/0/0",
                       floor + m, [k, mag](bench::TAgreement& a) { CheckSamePicture(a, k, mag); }, 1 / 1.2});
      budgets.push_back({"paint, " + name + ", 20,000 landmarks", paint + m + "/1/0", "", 16e-3});
      budgets.push_back(
          {"paint, " + name + ", 20,000 landmarks and graticule", paint + m + "/1/1", "", 16e-3});
      budgets.push_back({"what the graticule adds, " + name, paint + m + "/0/1", paint + m + "/0/0", 1e-3});
      if (k == 0)
        pairs.push_back({"compose alone, " + name + ", 20,000 landmarks and graticule, against the paint",
                         "BM_Compose/" + m, paint + m + "/1/1",
                         [k, mag](bench::TAgreement& a) { CheckComposer(a, k, mag); }});
    }
  }
  pairs.push_back({"5,000 AddLandMark then one read, against the same with SuppressPaint",
                   "BM_AddLandmarks/0", "BM_AddLandmarks/1", CheckAdditions, 0.5});
  pairs.push_back({"2,000 captions kept apart, against the same drawn as they fall", "BM_Captions/1",
                   "BM_Captions/0", CheckCaptions, 1 / 1.3});
  RegisterLandmarkScale(iterations != nullptr ? std::atoll(iterations) : 0, pairs, budgets);
  for (const int n : {20000, 1000000}) {
    const std::string arg = std::to_string(n),
                      label = n == 20000 ? "20,000 landmarks" : "1,000,000 landmarks";
    pairs.push_back({"pan step of 10 pixels, " + label + ", against composing whole", "BM_Pan/" + arg + "/0",
                     "BM_Pan/" + arg + "/1", [n](bench::TAgreement& a) { CheckPan(a, n); }});
    budgets.push_back({"pan step of 10 pixels, Blue Marble, " + label, "BM_Pan/" + arg + "/0", "",
                       n == 20000 ? 1e-3 : 2e-3});
  }
  return bench::RunInterleavedComparisons(argc, argv, pairs, budgets);
}

// ---- A million landmarks in view ----
//
// A paint of the 1920 × 1080 view at magnification 1 over the 3-megapixel map with 1,000,000
// landmarks in the list, all in view, RandSampleLimit 20,000 (stable thinning: about 18,600
// drawn, the fraction rounded down to a step of 2^(-1/8)), a caption on every tenth, against the
// same paint with 20,000 landmarks in the list (all drawn). Goals: at most 16 ms, and at most 1.5
// times the paint of 20,000 (a ratio of at least 0.67): the paint reads the drawn sample from the
// list's index instead of visiting every landmark. Checked before timing: the million's paint
// draws exactly what a pass over every landmark draws.

namespace {

// A control over the 3-megapixel map at magnification 1 whose count landmarks all lie in view.
BenchMap& ScaleMap(int count) {
  static std::map<int, std::unique_ptr<BenchMap>> maps;
  auto& m = maps[count];
  if (!m) {
    const int MapW = Kind(0).W, MapH = Kind(0).H;
    m = std::make_unique<BenchMap>(nullptr);
    m->SetSuppressPaint(true);
    m->SetBounds(0, 0, ViewW, ViewH);
    m->SetMapBitmap(MapImage(0));
    m->SetCalibModel(cmEquiRect);
    m->AddCalibPoint(50.0, 5.0, 0, 0);
    m->AddCalibPoint(45.0, 5.0, 0, MapH);
    m->AddCalibPoint(45.0, 12.0, MapW, MapH);
    m->AddCalibPoint(50.0, 12.0, MapW, 0);
    m->SetRandomSeed(1);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> ux(10, ViewW - 10), uy(10, ViewH - 10);
    TLandMark lm = m->LandMarkDefault();
    for (int i = 1; i <= count; ++i) {
      lm.Longitude = 5.0 + ux(rng) * 7.0 / MapW;
      lm.Latitude = 50.0 - uy(rng) * 5.0 / MapH;
      lm.Tag = i;
      lm.Caption.Text.Assign(i % 10 == 0 ? "Place " + std::to_string(i % 100000) : std::string());
      m->LandMarkStore().Append(lm);
    }
    TGeoMapPrivate::get(*m).landmarks.RandSampleLimit = 20000;
    m->SetMagnification(1.0);
    m->SetTopLeft(TPoint{0, 0});
    m->SetSuppressPaint(false);  // paints once: the index, the captions laid out
  }
  return *m;
}

// range(0): landmarks in the list.
void PaintScale(benchmark::State& st) {
  BenchMap& m = ScaleMap(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    m.Paint();
    benchmark::ClobberMemory();
  }
}

// The landmarks a composition of map m draws, through the index or by a pass over every one.
std::vector<std::int32_t> DrawnBy(BenchMap& m, bool full, std::int64_t* visited = nullptr) {
  TGeoMapPrivate& d = TGeoMapPrivate::get(m);
  TComposerCaches& c = ComposerCaches(0);
  TMapComposer composer({d.settings, d.view, d.landmarks, d.calib, d.trace, d.georef},
                        {c.Images, c.Captions, c.Symbols, c.DrawList}, TComposerFlags{false, true, false},
                        TComposerHooks{&m, nullptr, nullptr, nullptr},
                        [&d](double p) { return d.RandomChance(p); });
  composer.SetFullPass(full);
  composer.Compose(ComposerTarget(), TViewSpec{ViewW, ViewH, d.view.Transform(), true});
  if (visited != nullptr) *visited = composer.LandmarksVisited();
  return composer.DrawnLandmarks();
}

void CheckScale(bench::TAgreement& a) {
  BenchMap& million = ScaleMap(1000000);
  std::int64_t visited = 0;
  const std::vector<std::int32_t> indexed = DrawnBy(million, false, &visited), full = DrawnBy(million, true);
  a.Equal("landmarks drawn through the index and by a whole pass", static_cast<long long>(indexed.size()),
          static_cast<long long>(full.size()));
  if (indexed != full) a.Fail("the index draws other landmarks than the whole pass");
  const long long few = static_cast<long long>(DrawnBy(ScaleMap(20000), false).size());
  a.Equal("landmarks drawn of 20,000", few, 20000);
  std::printf("1,000,000 in view: %zu drawn, %lld index entries read; 20,000 in view: %lld drawn\n",
              indexed.size(), static_cast<long long>(visited), few);
}

void RegisterLandmarkScale(std::int64_t iterations, std::vector<bench::TPair>& pairs,
                           std::vector<bench::TBudget>& budgets) {
  auto* b = benchmark::RegisterBenchmark("BM_PaintLandmarks", PaintScale)->Arg(20000)->Arg(1000000);
  b->Unit(benchmark::kMillisecond);
  b->MeasureProcessCPUTime();
  if (iterations > 0) b->Iterations(iterations);
  pairs.push_back({"paint, 1,000,000 landmarks in view (thinned to 20,000), against 20,000 in view",
                   "BM_PaintLandmarks/1000000", "BM_PaintLandmarks/20000", CheckScale, 1 / 1.5});
  budgets.push_back(
      {"paint, 1,000,000 landmarks in view, thinned to 20,000", "BM_PaintLandmarks/1000000", "", 16e-3});
}

}  // namespace
