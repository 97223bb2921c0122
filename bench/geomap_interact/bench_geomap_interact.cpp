// Interaction speed of the map control on a 1920 × 1080 control over a 3-megapixel map: one pan
// step (a mouse move in the pan mode, with and without the graticule, with no landmarks and with
// 20,000) and one live georeferencing move with 200 calibration points (refit and repaint) under
// the conic and the biquadratic models.
//
// The pan step without landmarks and graticule is compared with a double-buffered viewer that
// repaints the same view at the same place: the background where the image does not reach, one
// QPainter::drawImage, the one-pixel frame, one memcpy to the screen. Before timing, the
// control's screen and the viewer's are checked to be the same picture after a few steps. The
// other cases have no peer: their times are printed against budgets (bench/common): a pan step
// with the graticule 5 ms without landmarks and 16 ms with 20,000, a live georeferencing move
// 16 ms. Times are CPU times of the whole process.
//
// On a busy machine times are noisy: ORV_BENCH_ITERATIONS=n fixes the iteration count, for
// instruction counts under callgrind.
#include <geomap/geomap.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv;
namespace bench = orv::bench;

constexpr int MapW = 2000, MapH = 1500;  // 3 megapixels
constexpr int CtlW = 1920, CtlH = 1080;
const TShiftState kLeft{ssLeft};

// The map image: red and green count the columns and rows, blue mixes both.
const TBitmap& MapImage() {
  static const TBitmap* img = [] {
    auto* b = new TBitmap(MapW, MapH);
    for (int y = 0; y < MapH; ++y)
      for (int x = 0; x < MapW; ++x) b->SetPixel(x, y, RGBColor(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    return b;
  }();
  return *img;
}

// A map control of CtlW × CtlH over the map image, calibrated: under cmEquiRect with three points
// for the pan, or with 200 noisy points of `model` for live georeferencing.
std::unique_ptr<TGeoMap> NewMap(TCalibModel model, int points) {
  auto m = std::make_unique<TGeoMap>(nullptr);
  m->SetSuppressPaint(true);
  m->SetBounds(0, 0, CtlW, CtlH);
  m->SetMapBitmap(MapImage());
  m->SetCalibModel(model);
  for (int i = 0; i < points; ++i) {
    const int gx = i % 20, gy = i / 20;
    const double x = 50 + gx * 95.0, y = 50 + gy * (model == cmEquiRect ? 700.0 : 140.0);
    const int px = static_cast<int>(x) + (i * 7) % 5 - 2, py = static_cast<int>(y) + (i * 3) % 5 - 2;
    if (model == cmConicConformal) {
      const double dx = x - MapW / 2.0, dy = y + 4000.0;
      m->AddCalibPoint(80.0 - std::hypot(dx, dy) / 100.0, 10.0 + std::atan(dx / dy) * 90.0, px, py);
    } else {
      m->AddCalibPoint(50.0 - y / 100.0, 10.0 + x / 100.0, px, py);
    }
  }
  return m;
}

// The mouse position of pan step `step`: back and forth over 40 control pixels, so that every
// move changes TopLeft.
TPoint PanMouse(int step) {
  return {960 + ((step / 20) % 2 == 0 ? step % 20 : 20 - step % 20) * 2, 540 - (step % 7)};
}

// A control in the pan mode with the drag begun at the control's centre.
std::unique_ptr<TGeoMap> PanningMap(int landmarks, bool graticule) {
  auto m = NewMap(cmEquiRect, 3);
  for (int i = 0; i < landmarks; ++i) m->AddLandMark(50.0 - (i % 150) * 0.1, 10.0 + (i / 150) * 0.15, 0);
  m->SetShowGraticule(graticule ? sgPointsAndLines : sgNone);
  m->SetMouseAction(maPan);
  m->SetSuppressPaint(false);
  m->MouseDown(mbLeft, kLeft, 960, 540);
  m->MouseMove(kLeft, 960, 540);  // the drag's anchor
  return m;
}

// range(0): landmarks; range(1): 1 with the graticule.
void BM_PanStep(benchmark::State& state) {
  auto m = PanningMap(static_cast<int>(state.range(0)), state.range(1) != 0);
  int step = 0;
  for (auto _ : state) {
    const TPoint p = PanMouse(step++);
    m->MouseMove(kLeft, p.x, p.y);
    // A move only marks the picture; the screen's read composes it, as the paint event would.
    benchmark::DoNotOptimize(m->Canvas().Target());
  }
  m->MouseUp(mbLeft, TShiftState{}, 960, 540);
}

// The viewer's pictures: the frame it composes in and the screen it presents to.
QImage& ViewerFrame() {
  static QImage img(CtlW, CtlH, QImage::Format_RGB32);
  return img;
}
QImage& ViewerScreen() {
  static QImage img(CtlW, CtlH, QImage::Format_RGB32);
  return img;
}

// The view with map pixel tl at the corner (magnification 1): the control's background (silver)
// where the image does not reach, the image, the black one-pixel frame, then one memcpy.
void ViewerPaint(TPoint tl) {
  const QImage& src = MapImage().Image();
  QImage& frame = ViewerFrame();
  // The part of the view the image covers.
  const int l = std::max(0, -tl.x), t = std::max(0, -tl.y);
  const int r = std::min(CtlW, MapW - tl.x), b = std::min(CtlH, MapH - tl.y);
  QPainter p(&frame);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  const QColor silver(192, 192, 192), black(0, 0, 0);
  if (l >= r || t >= b) {
    p.fillRect(0, 0, CtlW, CtlH, silver);
  } else {
    if (t > 0) p.fillRect(0, 0, CtlW, t, silver);
    if (b < CtlH) p.fillRect(0, b, CtlW, CtlH - b, silver);
    if (l > 0) p.fillRect(0, t, l, b - t, silver);
    if (r < CtlW) p.fillRect(r, t, CtlW - r, b - t, silver);
    p.drawImage(QPoint(l, t), src, QRect(l + tl.x, t + tl.y, r - l, b - t));
  }
  p.fillRect(0, 0, CtlW, 1, black);
  p.fillRect(0, CtlH - 1, CtlW, 1, black);
  p.fillRect(0, 0, 1, CtlH, black);
  p.fillRect(CtlW - 1, 0, 1, CtlH, black);
  p.end();
  std::memcpy(ViewerScreen().bits(), frame.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
}

// TopLeft after each of the first n pan steps, as the control pans.
std::vector<TPoint> PanTopLefts(int n) {
  auto m = PanningMap(0, false);
  std::vector<TPoint> v;
  for (int step = 0; step < n; ++step) {
    const TPoint p = PanMouse(step);
    m->MouseMove(kLeft, p.x, p.y);
    v.push_back(m->TopLeft());
  }
  return v;
}

// The pan steps repeat after 280 (the sweep of 40 and the rows' cycle of 7).
constexpr int PanCycle = 280;

void BM_ViewerPanStep(benchmark::State& state) {
  static const std::vector<TPoint> tls = PanTopLefts(PanCycle);
  std::size_t step = 0;
  for (auto _ : state) {
    ViewerPaint(tls[step++ % tls.size()]);
    benchmark::ClobberMemory();
  }
}

// After a few pan steps, the control's screen is the viewer's picture of the same view, and the
// steps did move the view.
void CheckPanPictures(bench::TAgreement& a) {
  auto m = PanningMap(0, false);
  TPoint first{}, last{};
  for (int step = 0; step < 25; ++step) {
    const TPoint p = PanMouse(step);
    m->MouseMove(kLeft, p.x, p.y);
    // Reading the screen composes what the move marked.
    const QImage* ours = m->Canvas().Target();
    if (ours == nullptr || ours->width() < CtlW || ours->height() < CtlH)
      return a.Fail("the control's screen is smaller than the control");
    if (step == 0) first = m->TopLeft();
    last = m->TopLeft();
    if (step % 6 != 0) continue;
    ViewerPaint(m->TopLeft());
    long long differ = 0;
    for (int y = 0; y < CtlH; ++y) {
      const auto* o = reinterpret_cast<const std::uint32_t*>(ours->constScanLine(y));
      const auto* f = reinterpret_cast<const std::uint32_t*>(ViewerScreen().constScanLine(y));
      for (int x = 0; x < CtlW; ++x) differ += (o[x] & 0xFFFFFFu) != (f[x] & 0xFFFFFFu);
    }
    a.Equal("pixels that differ from the viewer's picture after pan step " + std::to_string(step), differ, 0);
  }
  if (first.x == last.x && first.y == last.y) a.Fail("the pan steps did not move the view");
}

void BM_LiveGeorefMove(benchmark::State& state) {
  const auto model = static_cast<TCalibModel>(state.range(0));
  auto m = NewMap(model, 200);
  if (m->NumCalibPoints() != 200) {
    state.SkipWithError("the calibration did not take 200 points");
    return;
  }
  m->SetMouseAction(maLiveGeoref);
  m->SetSuppressPaint(false);
  TPoint p;
  m->GetCalibPointPos(105, p);
  const TPoint c = m->MapImageToControl(p);
  m->MouseDown(mbLeft, kLeft, c.x, c.y);
  if (m->LiveGeorefIndex() != 105) {
    state.SkipWithError("the press did not pick the point");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    m->MouseMove(kLeft, c.x + 1 + step % 30, c.y + step % 11);  // every move changes the pixel
    ++step;
  }
  m->CancelMouseAction();
}

void RegisterCases(std::int64_t iterations) {
  auto fix = [iterations](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    b->MeasureProcessCPUTime();  // Qt scales large images on several threads: count them all
    if (iterations > 0) b->Iterations(iterations);
  };
  fix(benchmark::RegisterBenchmark("BM_PanStep", BM_PanStep)->Args({0, 0})->Args({0, 1})->Args({20000, 1}));
  fix(benchmark::RegisterBenchmark("BM_ViewerPanStep", BM_ViewerPanStep));
  fix(benchmark::RegisterBenchmark("BM_LiveGeorefMove", BM_LiveGeorefMove)
          ->Arg(cmConicConformal)
          ->Arg(cmBiquadraticPn));
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const char* iterations = std::getenv("ORV_BENCH_ITERATIONS");
  RegisterCases(iterations != nullptr ? std::atoll(iterations) : 0);
  MapImage();
  const std::vector<bench::TPair> pairs = {{"pan step, no landmarks, double-buffered viewer",
                                            "BM_PanStep/0/0", "BM_ViewerPanStep", CheckPanPictures}};
  const std::vector<bench::TBudget> budgets = {
      {"pan step, graticule, no landmarks", "BM_PanStep/0/1", "", 5e-3},
      {"pan step, graticule, 20,000 landmarks", "BM_PanStep/20000/1", "", 16e-3},
      {"live georeferencing move, 200 points, conic", "BM_LiveGeorefMove/" + std::to_string(cmConicConformal),
       "", 16e-3},
      {"live georeferencing move, 200 points, biquadratic",
       "BM_LiveGeorefMove/" + std::to_string(cmBiquadraticPn), "", 16e-3},
  };
  return bench::RunInterleavedComparisons(argc, argv, pairs, budgets, 3);
}
