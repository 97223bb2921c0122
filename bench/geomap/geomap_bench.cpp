// A full paint of the map control against the floor of any map viewer: one QPainter::drawImage of
// the same view into a 1920 × 1080 RGB32 image plus one memcpy of the frame to the screen.
//
// The control is 1920 × 1080 over a generated 2000 × 1500 map image with an equirectangular
// calibration, at magnifications 1, 0.5 (from the scaled-image cache) and 1.5; with 0 or 20,000
// landmarks in view (opaque crosses of size 7, a caption on every tenth) and the graticule off or
// on (sgPointsAndLines). At the end the ratios are printed, floor time / our time (above 1: we
// are faster than the floor), with the goals: without landmarks at most 1.2× the floor (ratio at
// least 0.83), with 20,000 landmarks at most 16 ms per paint, the graticule adding under 1 ms.
//
// The reporter is local to this file (LocalRatioReporter); switching to the shared reporter
// means replacing that class and the Ratio lines in main.
#include <geomap/geomap.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orv;

constexpr int MapW = 2000, MapH = 1500;  // 3 megapixels
constexpr int ViewW = 1920, ViewH = 1080;

// A map control that lets the benchmark fill its landmark list directly.
class BenchMap : public TGeoMap {
 public:
  using TGeoMap::LandMarkStore;
  using TGeoMap::TGeoMap;
};

// A smooth generated map (gradients and a grid of darker lines), so that scaling has work to do.
TBitmap& MapImage() {
  static TBitmap* b = [] {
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
    return bmp;
  }();
  return *b;
}

// One control per landmark count (0 or 20,000), calibrated equirectangularly: latitude 50 at the
// top to 45 at the bottom, longitude 5 at the left to 12 at the right.
BenchMap& Map(bool withLandmarks) {
  static std::map<bool, std::unique_ptr<BenchMap>> maps;
  auto& m = maps[withLandmarks];
  if (!m) {
    m = std::make_unique<BenchMap>(nullptr);
    m->SetSuppressPaint(true);
    m->SetBounds(0, 0, ViewW, ViewH);
    m->SetMapBitmap(MapImage());
    m->SetCalibModel(cmEquiRect);
    m->AddCalibPoint(50.0, 5.0, 0, 0);
    m->AddCalibPoint(45.0, 5.0, 0, MapH);
    m->AddCalibPoint(45.0, 12.0, MapW, MapH);
    m->AddCalibPoint(50.0, 12.0, MapW, 0);
    m->SetRandomSeed(1);
    if (withLandmarks) {
      // Inside map pixels 10..1270 × 10..710, which every benchmarked view shows.
      std::mt19937 rng(3);
      std::uniform_real_distribution<double> ux(10, 1270), uy(10, 710);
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

// range(0): magnification × 10; range(1): 1 with 20,000 landmarks; range(2): 1 graticule on.
void BM_Paint(benchmark::State& st) {
  BenchMap& m = Map(st.range(1) != 0);
  m.SetSuppressPaint(true);
  m.SetShowGraticule(st.range(2) ? sgPointsAndLines : sgNone);
  m.SetMagnification(st.range(0) / 10.0);
  m.SetTopLeft(TPoint{0, 0});
  m.SetSuppressPaint(false);  // paints once: the cache and the captions are built outside the timing
  for (auto _ : st) {
    m.Paint();
    benchmark::ClobberMemory();
  }
}

// The floor: the same view drawn by one QPainter::drawImage into an RGB32 image (from the
// pre-scaled image below magnification 1, as the control's cache serves it), then one memcpy of
// the frame.
void BM_Floor(benchmark::State& st) {
  const double mag = st.range(0) / 10.0;
  const QImage& src = MapImage().Image();
  static QImage frame(ViewW, ViewH, QImage::Format_RGB32), screen(ViewW, ViewH, QImage::Format_RGB32);
  const QImage scaled = mag < 1 ? src.scaled(static_cast<int>(MapW * mag), static_cast<int>(MapH * mag),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                : QImage();
  for (auto _ : st) {
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (mag < 1) {
      p.drawImage(QPoint(0, 0), scaled);
    } else if (mag == 1) {
      p.drawImage(QPoint(0, 0), src, QRect(0, 0, ViewW, ViewH));
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QRectF(0, 0, ViewW, ViewH), src, QRectF(0, 0, ViewW / mag, ViewH / mag));
    }
    p.end();
    std::memcpy(screen.bits(), frame.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
    benchmark::ClobberMemory();
  }
}

// Keeps the fastest repetition of every case (wall time) for the ratios printed after the run.
class LocalRatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times, cpu;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name =
          r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      const double t = r.GetAdjustedRealTime(), tc = r.GetAdjustedCPUTime();
      const auto it = times.find(name);
      if (it == times.end() || t < it->second) times[name] = t;
      const auto ic = cpu.find(name);
      if (ic == cpu.end() || tc < ic->second) cpu[name] = tc;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto it = times.find(name);
    return it == times.end() ? 0.0 : it->second;
  }
  double Cpu(const std::string& name) const {
    const auto it = cpu.find(name);
    return it == cpu.end() ? 0.0 : it->second;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5", interleave = "--benchmark_enable_random_interleaving=true";
  bool hasReps = false;
  for (int i = 1; i < argc; ++i)
    hasReps = hasReps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!hasReps) args.push_back(reps.data());
  args.push_back(interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_Paint", BM_Paint)
      ->ArgsProduct({{10, 5, 15}, {0, 1}, {0, 1}})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)
      ->Args({10})
      ->Args({5})
      ->Args({15})
      ->Unit(benchmark::kMillisecond);
  MapImage();
  Map(false);
  Map(true);
  LocalRatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  auto verdict = [](bool run, bool ok) { return !run ? "not run" : ok ? "ok" : "MISSED"; };
  std::printf("\nFull paint of 1920x1080 over a 2000x1500 map, floor time / our time (fastest wall time):\n");
  for (const char* mag : {"10", "5", "15"}) {
    const double floor = rep.Time(std::string("BM_Floor/") + mag);
    const double bare = rep.Time(std::string("BM_Paint/") + mag + "/0/0");
    const double grat = rep.Time(std::string("BM_Paint/") + mag + "/0/1");
    const double lms = rep.Time(std::string("BM_Paint/") + mag + "/1/0");
    const double both = rep.Time(std::string("BM_Paint/") + mag + "/1/1");
    const double r = bare > 0 ? floor / bare : 0;
    std::printf("  magnification %-4s floor %.2f ms\n",
                mag[0] == '1' && mag[1] == '0' ? "1"
                : mag[0] == '5'                ? "0.5"
                                               : "1.5",
                floor);
    std::printf("    no landmarks          %6.2f ms  floor/ours %5.2f  %s (goal: ours <= 1.2 x floor)\n",
                bare, r, verdict(bare > 0 && floor > 0, bare <= 1.2 * floor));
    std::printf("    graticule added       %6.2f ms  %s (goal < 1 ms)\n", grat - bare,
                verdict(grat > 0 && bare > 0, grat - bare < 1.0));
    std::printf("    20,000 landmarks      %6.2f ms  floor/ours %5.2f  %s (goal <= 16 ms)\n", lms,
                lms > 0 ? floor / lms : 0, verdict(lms > 0, lms <= 16.0));
    std::printf("    landmarks + graticule %6.2f ms  floor/ours %5.2f  %s (goal <= 16 ms)\n", both,
                both > 0 ? floor / both : 0, verdict(both > 0, both <= 16.0));
    // On a loaded machine the wall time includes waiting for a core; the CPU time of our paint
    // (single-threaded) is what the paint itself costs.
    std::printf("    CPU time of our paints: %.2f / %.2f / %.2f / %.2f ms (floor %.2f ms)\n",
                rep.Cpu(std::string("BM_Paint/") + mag + "/0/0"),
                rep.Cpu(std::string("BM_Paint/") + mag + "/0/1"),
                rep.Cpu(std::string("BM_Paint/") + mag + "/1/0"),
                rep.Cpu(std::string("BM_Paint/") + mag + "/1/1"), rep.Cpu(std::string("BM_Floor/") + mag));
  }
  benchmark::Shutdown();
  return 0;
}
