// Canvas stretches, copies and lines against QPainter / QImage::scaled and a memcpy floor.
//
// Every case runs the layer and its peer in the same process; before timing, both sides' pictures
// are checked to agree; at the end the ratios are printed as raw Qt time / layer time (goal: at
// least 0.91, that is at most 10% slower, for the image operations; at least 5 for the lines).
// Both contenders draw the same lines with the same pen on the same RGB32 image, and stretch the
// same image with the same mode.
//
// On a busy machine wall times are noisy; callgrind_ratios.sh next to this file prints the same
// ratios from instruction counts (it sets ORV_BENCH_ITERATIONS, a fixed iteration count).
#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "compare.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orv;
namespace bench = orv::bench;

constexpr int SrcW = 2000, SrcH = 1500;  // 3 megapixels
constexpr int DstW = 1920, DstH = 1080;

TBitmap& Source() {
  static TBitmap* b = [] {
    auto* bmp = new TBitmap(SrcW, SrcH);
    std::mt19937 rng(7);
    QImage& img = bmp->Image();
    for (int y = 0; y < SrcH; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
      for (int x = 0; x < SrcW; ++x) row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    return bmp;
  }();
  return *b;
}

TBitmap& Dest() {
  static TBitmap b(DstW, DstH);
  return b;
}

// The stretch of each magnification: source rectangle and destination rectangle.
struct Job {
  TRect src, dst;
};
Job JobFor(double mag) {
  if (mag < 1) return {TRect{0, 0, SrcW, SrcH}, TRect{0, 0, int(SrcW * mag + 0.5), int(SrcH * mag + 0.5)}};
  if (mag > 1) return {TRect{0, 0, int(DstW / mag + 0.5), int(DstH / mag + 0.5)}, TRect{0, 0, DstW, DstH}};
  return {TRect{0, 0, DstW, DstH}, TRect{0, 0, DstW, DstH}};
}

QRect Q(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// One stretch by the layer into Dest(); the canvas is set up by the caller.
void LayerStretch(TCanvas& c, const Job& j) { c.StretchDraw(j.dst, Source(), j.src); }

// The same stretch with raw Qt.
void QtStretch(double mag, const Job& j, bool smooth) {
  QImage& dst = Dest().Image();
  const QImage& src = Source().Image();
  QPainter p(&dst);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (smooth && mag < 1) {
    // Averaging shrink: QImage::scaled, then the copy into the destination.
    const QImage view(src.constScanLine(j.src.Top) + j.src.Left * 4, j.src.Right - j.src.Left,
                      j.src.Bottom - j.src.Top, src.bytesPerLine(), QImage::Format_RGB32);
    p.drawImage(QPoint(j.dst.Left, j.dst.Top), view.scaled(j.dst.Right - j.dst.Left, j.dst.Bottom - j.dst.Top,
                                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(QRectF(Q(j.dst)), src, QRectF(Q(j.src)));
  }
  p.end();
}

// range(0): magnification × 10; range(1): 1 halftone, 0 colour-on-colour.
void BM_Layer_Stretch(benchmark::State& st) {
  const Job j = JobFor(st.range(0) / 10.0);
  TCanvas& c = Dest().Canvas();
  c.SurfaceChanged();
  c.SetStretchMode(st.range(1) ? smHalftone : smColorOnColor);
  for (auto _ : st) {
    LayerStretch(c, j);
    benchmark::ClobberMemory();
  }
}

void BM_Qt_Stretch(benchmark::State& st) {
  const double mag = st.range(0) / 10.0;
  const Job j = JobFor(mag);
  const bool smooth = st.range(1) != 0;
  for (auto _ : st) {
    QtStretch(mag, j, smooth);
    benchmark::ClobberMemory();
  }
}

void LayerCopy() {
  const Job j = JobFor(1.0);
  Dest().Canvas().CopyRect(j.dst, Source().Canvas(), j.src);
}

void QtCopy() {
  QPainter p(&Dest().Image());
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint(0, 0), Source().Image(), QRect(0, 0, DstW, DstH));
  p.end();
}

void MemcpyCopy() {
  QImage& dst = Dest().Image();
  const QImage& src = Source().Image();
  for (int y = 0; y < DstH; ++y) std::memcpy(dst.scanLine(y), src.constScanLine(y), DstW * 4);
}

void BM_Layer_Copy(benchmark::State& st) {
  for (auto _ : st) {
    LayerCopy();
    benchmark::ClobberMemory();
  }
}

void BM_Qt_Copy(benchmark::State& st) {
  for (auto _ : st) {
    QtCopy();
    benchmark::ClobberMemory();
  }
}

void BM_Memcpy_Dest(benchmark::State& st) {
  for (auto _ : st) {
    MemcpyCopy();
    benchmark::ClobberMemory();
  }
}

struct Seg {
  int x0, y0, x1, y1;
};
std::vector<Seg> MakeSegments(int w, int h);
// Short random lines (up to 12 pixels each way) spread over the whole picture (spread = true:
// mostly cache misses, for both contenders) or within a 256 × 256 tile (the cache-resident case
// of symbols and grids, where the drawing itself is measured).
const std::vector<Seg>& Segments(bool spread) {
  static const std::vector<Seg> wide = MakeSegments(DstW, DstH), tile = MakeSegments(256, 256);
  return spread ? wide : tile;
}
std::vector<Seg> MakeSegments(int w, int h) {
  std::vector<Seg> v;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> px(20, w - 21), py(20, h - 21), d(-12, 12);
  for (int i = 0; i < 100000; ++i) {
    const int x = px(rng), y = py(rng);
    v.push_back({x, y, x + d(rng), y + d(rng)});
  }
  return v;
}

// The first n segments (all when n is 0) drawn by the layer; its pen is set up by the caller.
void LayerLines(TCanvas& c, bool spread, std::size_t n = 0) {
  const std::vector<Seg>& segs = Segments(spread);
  const std::size_t count = n == 0 ? segs.size() : n;
  for (std::size_t i = 0; i < count; ++i) {
    const Seg& s = segs[i];
    c.MoveTo(s.x0, s.y0);
    c.LineTo(s.x1, s.y1);
  }
}

// The same segments drawn by QPainter with a cosmetic one-pixel pen (inverting: NOT destination).
void QtLines(bool inverting, bool spread, std::size_t n = 0) {
  QPainter p(&Dest().Image());
  QPen pen(QColor(255, 0, 0));
  pen.setCosmetic(true);
  pen.setWidth(0);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  if (inverting) p.setCompositionMode(QPainter::RasterOp_NotDestination);
  const std::vector<Seg>& segs = Segments(spread);
  const std::size_t count = n == 0 ? segs.size() : n;
  for (std::size_t i = 0; i < count; ++i) p.drawLine(segs[i].x0, segs[i].y0, segs[i].x1, segs[i].y1);
  p.end();
}

// range(0): 0 copy, 1 inverting; range(1): 1 spread over the picture, 0 within a tile.
void BM_Layer_Lines(benchmark::State& st) {
  TCanvas& c = Dest().Canvas();
  c.SurfaceChanged();  // the raw Qt cases painted on the same image
  c.Pen().SetMode(st.range(0) ? pmNot : pmCopy);
  c.Pen().SetColor(clRed);
  for (auto _ : st) {
    LayerLines(c, st.range(1) != 0);
    benchmark::ClobberMemory();
  }
  c.Pen().SetMode(pmCopy);
}

void BM_Qt_Lines(benchmark::State& st) {
  for (auto _ : st) {
    QtLines(st.range(0) != 0, st.range(1) != 0);
    benchmark::ClobberMemory();
  }
}

// Registers every case. A fixed iteration count (environment ORV_BENCH_ITERATIONS) serves the
// instruction counts under callgrind (callgrind_ratios.sh): two runs with different counts, and
// their difference is the work of the extra iterations alone, without any one-time cost.
void RegisterCases(std::int64_t iterations) {
  auto fix = [iterations](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    b->MeasureProcessCPUTime();  // Qt scales large images on several threads: count them all
    if (iterations > 0) b->Iterations(iterations);
  };
  fix(benchmark::RegisterBenchmark("BM_Layer_Stretch", BM_Layer_Stretch)->ArgsProduct({{7, 15}, {0, 1}}));
  fix(benchmark::RegisterBenchmark("BM_Qt_Stretch", BM_Qt_Stretch)->ArgsProduct({{7, 15}, {0, 1}}));
  fix(benchmark::RegisterBenchmark("BM_Layer_Copy", BM_Layer_Copy));
  fix(benchmark::RegisterBenchmark("BM_Qt_Copy", BM_Qt_Copy));
  fix(benchmark::RegisterBenchmark("BM_Memcpy_Dest", BM_Memcpy_Dest));
  fix(benchmark::RegisterBenchmark("BM_Layer_Lines", BM_Layer_Lines)->ArgsProduct({{0, 1}, {0, 1}}));
  fix(benchmark::RegisterBenchmark("BM_Qt_Lines", BM_Qt_Lines)->ArgsProduct({{0, 1}, {0, 1}}));
}

// ---- Agreement checks -------------------------------------------------------------------------

// Dest() after `draw` ran on it, starting from a white picture.
QImage Drawn(const std::function<void()>& draw) {
  Dest().Image().fill(0xFFFFFFFFu);
  Dest().Canvas().SurfaceChanged();
  draw();
  return Dest().Image().copy();
}

// Both pictures equal pixel for pixel, except that up to `share` of the pixels may differ by up
// to `channel` in each colour channel (two scalers round their filter weights differently).
void CheckPictures(bench::TAgreement& a, const QImage& ours, const QImage& peer, int channel, double share) {
  if (ours.size() != peer.size()) return a.Fail("pictures of different sizes");
  long long differ = 0, beyond = 0;
  int worst = 0;
  for (int y = 0; y < ours.height(); ++y) {
    const auto* o = reinterpret_cast<const std::uint32_t*>(ours.constScanLine(y));
    const auto* p = reinterpret_cast<const std::uint32_t*>(peer.constScanLine(y));
    for (int x = 0; x < ours.width(); ++x) {
      if ((o[x] & 0xFFFFFFu) == (p[x] & 0xFFFFFFu)) continue;
      ++differ;
      int d = 0;
      for (int shift : {0, 8, 16})
        d = std::max(
            d, std::abs(static_cast<int>((o[x] >> shift) & 0xFF) - static_cast<int>((p[x] >> shift) & 0xFF)));
      worst = std::max(worst, d);
      if (d > channel) ++beyond;
    }
  }
  const double total = static_cast<double>(ours.width()) * ours.height();
  const std::string stats =
      std::to_string(differ) + " pixels differ, the largest channel difference is " + std::to_string(worst);
  if (beyond > 0) a.Fail(stats + ", " + std::to_string(beyond) + " by more than " + std::to_string(channel));
  if (static_cast<double>(differ) > share * total)
    a.Fail(stats + ": more than " + std::to_string(share * 100) + "% of the picture");
}

void CheckStretch(bench::TAgreement& a, int mag10, bool halftone) {
  const Job j = JobFor(mag10 / 10.0);
  const QImage ours = Drawn([&] {
    TCanvas& c = Dest().Canvas();
    c.SetStretchMode(halftone ? smHalftone : smColorOnColor);
    LayerStretch(c, j);
  });
  const QImage peer = Drawn([&] { QtStretch(mag10 / 10.0, j, halftone); });
  // The nearest-pixel stretch picks the same source pixels; the smoothing one may round its
  // weighted sums apart by a step or two.
  if (halftone)
    CheckPictures(a, ours, peer, 2, 1.0);
  else
    CheckPictures(a, ours, peer, 0, 0.0);
}

// Pixels the lines changed on a white picture.
long long Changed(const QImage& img) {
  long long n = 0;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) n += (row[x] & 0xFFFFFFu) != 0xFFFFFFu;
  }
  return n;
}

// The layer follows the classic line rules and QPainter does not (another pixel at some steps,
// the other end left out), so the pictures differ in places by design; the same lines still
// change the same number of pixels to within 2%. The tile case draws only its first 1000
// segments, which do not yet cover the whole tile.
void CheckLines(bench::TAgreement& a, bool inverting, bool spread) {
  const std::size_t n = spread ? 0 : 1000;
  const QImage ours = Drawn([&] {
    TCanvas& c = Dest().Canvas();
    c.Pen().SetMode(inverting ? pmNot : pmCopy);
    c.Pen().SetColor(clRed);
    LayerLines(c, spread, n);
    c.Pen().SetMode(pmCopy);
  });
  const QImage peer = Drawn([&] { QtLines(inverting, spread, n); });
  const long long o = Changed(ours), p = Changed(peer);
  if (p == 0) return a.Fail("QPainter changed no pixel");
  if (std::abs(static_cast<double>(o - p)) > 0.02 * static_cast<double>(p))
    a.Fail("pixels changed: ours " + std::to_string(o) + ", QPainter " + std::to_string(p));
}

std::vector<bench::TPair> Pairs() {
  std::vector<bench::TPair> pairs;
  // Goal for the image operations: at most 10% slower than raw Qt.
  for (int mag : {7, 15})
    for (int mode : {0, 1}) {
      const std::string args = std::to_string(mag) + "/" + std::to_string(mode);
      pairs.push_back({std::string("stretch x") + (mag == 7 ? "0.7 " : "1.5 ") +
                           (mode ? "halftone" : "colour-on-colour") + ", Qt",
                       "BM_Layer_Stretch/" + args, "BM_Qt_Stretch/" + args,
                       [mag, mode](bench::TAgreement& a) { CheckStretch(a, mag, mode != 0); }, 1 / 1.10});
    }
  pairs.push_back({"copy 1:1, Qt", "BM_Layer_Copy", "BM_Qt_Copy",
                   [](bench::TAgreement& a) { CheckPictures(a, Drawn(LayerCopy), Drawn(QtCopy), 0, 0.0); },
                   1 / 1.10});
  pairs.push_back({"copy 1:1, memcpy floor", "BM_Layer_Copy", "BM_Memcpy_Dest", [](bench::TAgreement& a) {
                     CheckPictures(a, Drawn(LayerCopy), Drawn(MemcpyCopy), 0, 0.0);
                   }});
  // Goal for the lines: at least five times as fast as QPainter.
  for (int where : {0, 1})
    for (int mode : {0, 1}) {
      const std::string args = std::to_string(mode) + "/" + std::to_string(where);
      pairs.push_back({std::string("100000 lines, ") + (mode ? "inverting, " : "copy, ") +
                           (where ? "spread over 1920x1080" : "in a 256x256 tile") + ", QPainter",
                       "BM_Layer_Lines/" + args, "BM_Qt_Lines/" + args,
                       [mode, where](bench::TAgreement& a) { CheckLines(a, mode != 0, where != 0); }, 5.0});
    }
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  const char* iterations = std::getenv("ORV_BENCH_ITERATIONS");
  RegisterCases(iterations != nullptr ? std::atoll(iterations) : 0);
  // The test data is made before any case runs, so that no case times (or counts) its making.
  Source();
  Dest();
  Segments(true);
  // Five repetitions unless the caller chose otherwise: the ratios use the fastest of them.
  return bench::RunInterleavedComparisons(argc, argv, Pairs());
}
