// Canvas stretches, copies and lines against QPainter / QImage::scaled and a memcpy floor.
//
// Every case runs the layer and its peer in the same process; at the end the ratios are printed:
// layer time / raw Qt time for the image operations (goal: at most 1.10) and QPainter time /
// layer time for the lines (goal: at least 5). Both contenders draw the same lines with the same
// pen on the same RGB32 image, and stretch the same image with the same mode.
//
// On a busy machine wall times are noisy; callgrind_ratios.sh next to this file prints the same
// ratios from instruction counts (it sets ORV_BENCH_ITERATIONS, a fixed iteration count).
#include <platform/gui/canvas.h>
#include <platform/gui/graphics.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orv;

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

// range(0): magnification × 10; range(1): 1 halftone, 0 colour-on-colour.
void BM_Layer_Stretch(benchmark::State& st) {
  const Job j = JobFor(st.range(0) / 10.0);
  TCanvas& c = Dest().Canvas();
  c.SurfaceChanged();
  c.SetStretchMode(st.range(1) ? smHalftone : smColorOnColor);
  for (auto _ : st) {
    c.StretchDraw(j.dst, Source(), j.src);
    benchmark::ClobberMemory();
  }
}

void BM_Qt_Stretch(benchmark::State& st) {
  const double mag = st.range(0) / 10.0;
  const Job j = JobFor(mag);
  const bool smooth = st.range(1) != 0;
  QImage& dst = Dest().Image();
  const QImage& src = Source().Image();
  for (auto _ : st) {
    QPainter p(&dst);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (smooth && mag < 1) {
      // Averaging shrink: QImage::scaled, then the copy into the destination.
      const QImage view(src.constScanLine(j.src.Top) + j.src.Left * 4, j.src.Right - j.src.Left,
                        j.src.Bottom - j.src.Top, src.bytesPerLine(), QImage::Format_RGB32);
      p.drawImage(QPoint(j.dst.Left, j.dst.Top),
                  view.scaled(j.dst.Right - j.dst.Left, j.dst.Bottom - j.dst.Top, Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation));
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
      p.drawImage(QRectF(Q(j.dst)), src, QRectF(Q(j.src)));
    }
    p.end();
    benchmark::ClobberMemory();
  }
}

void BM_Layer_Copy(benchmark::State& st) {
  const Job j = JobFor(1.0);
  for (auto _ : st) {
    Dest().Canvas().CopyRect(j.dst, Source().Canvas(), j.src);
    benchmark::ClobberMemory();
  }
}

void BM_Qt_Copy(benchmark::State& st) {
  QImage& dst = Dest().Image();
  const QImage& src = Source().Image();
  for (auto _ : st) {
    QPainter p(&dst);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), src, QRect(0, 0, DstW, DstH));
    p.end();
    benchmark::ClobberMemory();
  }
}

void BM_Memcpy_Dest(benchmark::State& st) {
  QImage& dst = Dest().Image();
  const QImage& src = Source().Image();
  for (auto _ : st) {
    for (int y = 0; y < DstH; ++y) std::memcpy(dst.scanLine(y), src.constScanLine(y), DstW * 4);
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

// range(0): 0 copy, 1 inverting; range(1): 1 spread over the picture, 0 within a tile.
void BM_Layer_Lines(benchmark::State& st) {
  TCanvas& c = Dest().Canvas();
  c.SurfaceChanged();  // the raw Qt cases painted on the same image
  c.Pen().SetMode(st.range(0) ? pmNot : pmCopy);
  c.Pen().SetColor(clRed);
  for (auto _ : st) {
    for (const Seg& s : Segments(st.range(1) != 0)) {
      c.MoveTo(s.x0, s.y0);
      c.LineTo(s.x1, s.y1);
    }
    benchmark::ClobberMemory();
  }
  c.Pen().SetMode(pmCopy);
}

void BM_Qt_Lines(benchmark::State& st) {
  QImage& dst = Dest().Image();
  for (auto _ : st) {
    QPainter p(&dst);
    QPen pen(QColor(255, 0, 0));
    pen.setCosmetic(true);
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    if (st.range(0)) p.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const Seg& s : Segments(st.range(1) != 0)) p.drawLine(s.x0, s.y0, s.x1, s.y1);
    p.end();
    benchmark::ClobberMemory();
  }
}

// Registers every case. A fixed iteration count (environment ORV_BENCH_ITERATIONS) serves the
// instruction counts under callgrind (callgrind_ratios.sh): two runs with different counts, and
// their difference is the work of the extra iterations alone, without any one-time cost.
void RegisterCases(std::int64_t iterations) {
  auto fix = [iterations](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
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

// Keeps each run's time per iteration so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Fastest repetition of each case: wall time for the image operations (Qt scales on several
  // threads), CPU time for the single-threaded lines; the minimum is the least disturbed by a
  // busy machine.
  std::map<std::string, double> times;
  // Median of the repetitions, the same times: a second view where Qt's threads make the fastest
  // repetition a matter of luck.
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name =
          r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      const double t =
          name.find("Lines") != std::string::npos ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") medians[name] = t;
      if (r.run_type != Run::RT_Iteration) continue;
      const auto it = times.find(name);
      if (it == times.end() || t < it->second) times[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // Five repetitions unless the caller chose otherwise: the ratios use the fastest of them.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5";
  bool hasReps = false;
  for (int i = 1; i < argc; ++i)
    hasReps = hasReps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!hasReps) args.push_back(reps.data());
  // Repetitions of all cases interleaved at random, so that a change of machine load between
  // the layer's run and its peer's does not bias the ratio.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  const char* iterations = std::getenv("ORV_BENCH_ITERATIONS");
  RegisterCases(iterations != nullptr ? std::atoll(iterations) : 0);
  // The test data is made before any case runs, so that no case times (or counts) its making.
  Source();
  Dest();
  Segments(true);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto t = [&](const std::string& n) {
    const auto it = rep.times.find(n);
    return it == rep.times.end() ? 0.0 : it->second;
  };
  auto med = [&](const std::string& n) {
    const auto it = rep.medians.find(n);
    return it == rep.medians.end() ? 0.0 : it->second;
  };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  // The verdict of a ratio against its goal; cases left out by a filter say so.
  auto verdict = [](double a, double b, bool ok) {
    return a <= 0 || b <= 0 ? "not run" : ok ? "ok" : "MISSED";
  };
  std::printf(
      "\nImage operations, layer time / raw Qt time (fastest wall time of the repetitions; goal <= 1.10):\n");
  for (const char* mag : {"7", "15"})
    for (const char* mode : {"0", "1"}) {
      const std::string a = std::string("BM_Layer_Stretch/") + mag + "/" + mode;
      const std::string b = std::string("BM_Qt_Stretch/") + mag + "/" + mode;
      const double r = ratio(t(a), t(b));
      std::printf("  stretch x%s %-16s %6.3f  %-7s (layer %.2f ms, Qt %.2f ms; median ratio %.3f)\n",
                  mag[0] == '7' ? "0.7" : "1.5", mode[0] == '1' ? "halftone" : "colour-on-colour", r,
                  verdict(t(a), t(b), r <= 1.10), t(a), t(b), ratio(med(a), med(b)));
    }
  {
    const double a = t("BM_Layer_Copy"), b = t("BM_Qt_Copy"), r = ratio(a, b);
    std::printf(
        "  copy 1:1                      %6.3f  %-7s (layer %.2f ms, Qt %.2f ms; median ratio %.3f; "
        "memcpy floor %.2f ms, layer / floor %.2f)\n",
        r, verdict(a, b, r <= 1.10), a, b, ratio(med("BM_Layer_Copy"), med("BM_Qt_Copy")),
        t("BM_Memcpy_Dest"), ratio(a, t("BM_Memcpy_Dest")));
  }
  std::printf("Lines, QPainter time / layer time (fastest CPU time of the repetitions; goal >= 5):\n");
  for (const char* where : {"0", "1"})
    for (const char* mode : {"0", "1"}) {
      const std::string a = std::string("BM_Qt_Lines/") + mode + "/" + where;
      const std::string b = std::string("BM_Layer_Lines/") + mode + "/" + where;
      const double r = ratio(t(a), t(b));
      std::printf(
          "  100000 lines, %-9s %-22s %6.2f  %-7s (QPainter %.2f ms, layer %.2f ms; median ratio %.2f)\n",
          mode[0] == '1' ? "inverting" : "copy",
          where[0] == '1' ? "spread over 1920x1080" : "in a 256x256 tile", r, verdict(t(a), t(b), r >= 5.0),
          t(a), t(b), ratio(med(a), med(b)));
    }
  benchmark::Shutdown();
  return 0;
}
