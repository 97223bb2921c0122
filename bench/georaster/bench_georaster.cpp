// A gigapixel map drawn from tiles by the map control against GDAL reading and drawing the same
// windows.
//
// The map: the Blue Marble enlarged to 44800 × 22400 pixels (1 gigapixel), a JPEG-compressed
// GeoTIFF in 256 × 256 tiles with internal overviews, made once by scripts/make-bigmap.sh into
// bench-data/ of the build folder, or the file the environment variable ORV_BIGMAP names (made
// there when missing). The control is 1920 × 1080, offscreen, with the default tile cache.
//
// Pairs (peer time / our time, CPU time of the whole process: the control decodes tiles on
// background threads, and they are charged):
//  - first full view, at magnifications 1 (level 0) and 0.5 (level 1): the control moved to a
//    window it has not shown before (cold tile cache), composed (the preview), WaitForTiles,
//    composed again (the complete picture); against GDAL's RasterIO of the same window at the
//    same level (the one LevelForMagnification picks), from a dataset of its own that has not
//    read it either, into an RGB32 buffer and one QPainter::drawImage into a 1920 × 1080 image.
//    Goal: at most 1.2 times GDAL's time (ratio ≥ 0.83). Every iteration takes a new window; the
//    windows are tile-disjoint and the two sides never share one.
//  - a pan step of 10 pixels with every tile cached, against GDAL reading and drawing the
//    shifted window from its warm block cache (no goal).
// Budgets: the pan step at most 16 ms; opening (LoadGeoRaster) to the first picture at most 1 s.
// Before timing, each pair's two pictures are checked to be the same (nearly every pixel alike:
// both decode the same JPEG tiles through GDAL).
//
// Resident memory: a child process (this program with --memory-probe) loads the map, pans at
// magnification 1 along three rows across the whole map waiting for the tiles of every view
// (thousands of tiles: several times what the cache holds), then reports VmRSS and VmHWM less
// the VmRSS before loading. Bound: TileCacheBytes + 100 MB. Printed as counters of
// BM_ResidentMemory and as a line at the end.
//
// Run: build/release/bench/georaster/bench_georaster [--benchmark_repetitions=5]
// ORV_BENCH_ITERATIONS=n sets the iterations of the cold cases (default 4 per repetition).
#include "compare.h"

#include <geomap/geomap.h>
#include <georaster/georaster.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace orv;

constexpr int ViewW = 1920, ViewH = 1080;
constexpr int MapW = 44800, MapH = 22400;
// The control's tiles (whole GDAL blocks of 256 × 256 pixels too).
constexpr int Tile = TGeoMap::MapTileSize;

// ---- The map file ------------------------------------------------------------------------------

const std::string& MapFile() {
  static const std::string name = [] {
    const char* env = std::getenv("ORV_BIGMAP");
    const std::string path = env != nullptr && *env != 0
                                 ? std::string(env)
                                 : std::string(ORV_BENCH_DATA_DIR) + "/bluemarble-" + std::to_string(MapW) +
                                       "x" + std::to_string(MapH) + ".tif";
    if (!std::filesystem::exists(path)) {
      std::fprintf(stderr, "making %s (once) ...\n", path.c_str());
      const std::string cmd = std::string("bash '") + ORV_MAKE_BIGMAP_SCRIPT + "' '" + path + "' " +
                              std::to_string(MapW) + " " + std::to_string(MapH) + " jpeg >&2";
      if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("cannot make the map " + path);
    }
    return path;
  }();
  return name;
}

// ---- Resident memory ---------------------------------------------------------------------------

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), -1 when missing.
std::int64_t StatusBytes(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size()) * 1024;
  return -1;
}

// ---- Windows -----------------------------------------------------------------------------------

// Reduction factor of a level (level-0 width / level width) and its level-0 window at a
// magnification.
struct TLevelView {
  int Level = 0;
  int Factor = 1;  // level-0 pixels per level pixel
  double Mag = 1;  // screen pixels per level-0 pixel
  int LevelW = 0;  // the window in level pixels
  int LevelH = 0;
};

TLevelView LevelView(const TGeoRaster& raster, double mag) {
  TLevelView v;
  v.Mag = mag;
  v.Level = raster.LevelForMagnification(mag);
  v.Factor =
      static_cast<int>(std::lround(static_cast<double>(raster.Width()) / raster.LevelSize(v.Level).Width));
  v.LevelW = static_cast<int>(std::ceil(ViewW / (mag * v.Factor)));
  v.LevelH = static_cast<int>(std::ceil(ViewH / (mag * v.Factor)));
  return v;
}

// The windows of a level, as level-0 top-left corners: a grid offset by half a tile (a view is
// rarely aligned to the tiles) whose steps are whole tiles, so far apart that no two windows share
// a tile. Side 0 takes the even ones, side 1 the odd ones, so that the two sides never read the
// same tiles; Next hands each out once.
class TWindows {
 public:
  TWindows(const TGeoRaster& raster, const TLevelView& v, int side) {
    const TRasterLevelSize s = raster.LevelSize(v.Level);
    const int offset = Tile / 2;
    const int stepX = ((offset + v.LevelW - 1) / Tile + 1) * Tile,
              stepY = ((offset + v.LevelH - 1) / Tile + 1) * Tile;
    int k = 0;
    for (int y = offset; y + v.LevelH <= s.Height; y += stepY)
      for (int x = offset; x + v.LevelW <= s.Width; x += stepX, ++k)
        if (k % 2 == side) FList.push_back(TPoint{x * v.Factor, y * v.Factor});
    // Spread the sequence over the map (a fixed permutation), so that successive views are apart.
    if (std::gcd(FList.size(), std::size_t{37}) == 1) {
      std::vector<TPoint> spread;
      for (std::size_t i = 0; i < FList.size(); ++i) spread.push_back(FList[(i * 37) % FList.size()]);
      FList = spread;
    }
  }
  TPoint Next() {
    if (FNext >= FList.size())
      throw std::runtime_error(
          "no window left that has not been read: lower ORV_BENCH_ITERATIONS or the repetitions");
    return FList[FNext++];
  }
  std::size_t Left() const { return FList.size() - FNext; }

 private:
  std::vector<TPoint> FList;
  std::size_t FNext = 0;
};

// ---- The peer: GDAL's RasterIO and one drawImage ------------------------------------------------

class TPeer {
 public:
  TPeer() : FScreen(ViewW, ViewH, QImage::Format_RGB32) {}
  ~TPeer() {
    for (auto& [level, ds] : FLevels) GDALClose(ds);
  }
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  // Reads the level window whose level-0 top-left is topLeft and draws it into the screen image.
  const QImage& View(const TLevelView& v, TPoint topLeft) {
    GDALDatasetH ds = Level(v.Level);
    if (FBuffer.width() != v.LevelW || FBuffer.height() != v.LevelH) {
      FBuffer = QImage(v.LevelW, v.LevelH, QImage::Format_RGB32);
      FBuffer.fill(0xFF000000u);  // the alpha bytes, which RasterIO leaves alone
    }
    // Bands 3, 2, 1 to bytes 0, 1, 2 of each word: 0xFFRRGGBB in memory order B, G, R, A.
    int bands[3] = {3, 2, 1};
    const int x = topLeft.x / v.Factor, y = topLeft.y / v.Factor;
    const int w = std::min(v.LevelW, GDALGetRasterXSize(ds) - x),
              h = std::min(v.LevelH, GDALGetRasterYSize(ds) - y);
    if (GDALDatasetRasterIO(ds, GF_Read, x, y, w, h, FBuffer.bits(), w, h, GDT_Byte, 3, bands, 4,
                            FBuffer.bytesPerLine(), 1) != CE_None)
      throw std::runtime_error("GDAL cannot read the window");
    QPainter p(&FScreen);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w * v.Factor * v.Mag, h * v.Factor * v.Mag), FBuffer, QRectF(0, 0, w, h));
    return FScreen;
  }

 private:
  GDALDatasetH Level(int level) {
    auto it = FLevels.find(level);
    if (it != FLevels.end()) return it->second;
    const std::string ovr = "OVERVIEW_LEVEL=" + std::to_string(level - 1);
    const char* options[] = {ovr.c_str(), nullptr};
    GDALDatasetH ds = GDALOpenEx(MapFile().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                 level > 0 ? options : nullptr, nullptr);
    if (ds == nullptr) throw std::runtime_error("GDAL cannot open " + MapFile());
    return FLevels[level] = ds;
  }

  std::map<int, GDALDatasetH> FLevels;
  QImage FBuffer, FScreen;
};

// ---- Our side: the map control -------------------------------------------------------------------

std::unique_ptr<TGeoMap> NewMap() {
  auto m = std::make_unique<TGeoMap>(nullptr);
  m->SetName("BigMap");
  m->SetFrameStyle(fstNone);
  m->SetBounds(0, 0, ViewW, ViewH);
  return m;
}

std::unique_ptr<TGeoMap> LoadedMap(double mag) {
  auto m = NewMap();
  m->LoadGeoRaster(MapFile());
  if (!m->MapIsTiled()) throw std::runtime_error("the map control did not load the map as a tiled map");
  m->SetMagnification(mag);
  return m;
}

// The complete picture of a view: composed (the preview, asking for tiles), the tiles waited
// for, composed again.
const QImage& FullView(TGeoMap& m, TPoint topLeft) {
  m.SetTopLeft(topLeft);
  (void)m.AuxBitmap();
  m.WaitForTiles();
  return m.AuxBitmap().Image();
}

const TGeoRaster& Raster() {
  static const TGeoRaster r(MapFile());
  return r;
}

constexpr double Mags[] = {1.0, 0.5};

struct TColdSide {
  TLevelView View;
  std::unique_ptr<TWindows> Windows;
  std::unique_ptr<TGeoMap> Map;  // ours
  std::unique_ptr<TPeer> Peer;   // the peer's
};

// One state per magnification and side, made on first use.
TColdSide& Cold(int magIndex, int side) {
  static std::map<std::pair<int, int>, TColdSide> sides;
  TColdSide& s = sides[{magIndex, side}];
  if (!s.Windows) {
    s.View = LevelView(Raster(), Mags[magIndex]);
    s.Windows = std::make_unique<TWindows>(Raster(), s.View, side);
    if (side == 0)
      s.Map = LoadedMap(Mags[magIndex]);
    else
      s.Peer = std::make_unique<TPeer>();
  }
  return s;
}

void FirstViewOurs(benchmark::State& st) {
  TColdSide& s = Cold(static_cast<int>(st.range(0)), 0);
  for (auto _ : st) {
    benchmark::DoNotOptimize(FullView(*s.Map, s.Windows->Next()).constBits());
    benchmark::ClobberMemory();
  }
}

void FirstViewPeer(benchmark::State& st) {
  TColdSide& s = Cold(static_cast<int>(st.range(0)), 1);
  for (auto _ : st) {
    benchmark::DoNotOptimize(s.Peer->View(s.View, s.Windows->Next()).constBits());
    benchmark::ClobberMemory();
  }
}

// Pixels of two 1920 × 1080 pictures that differ by more than 4 in a channel.
long long DifferentPixels(const QImage& a, const QImage& b) {
  long long n = 0;
  for (int y = 0; y < ViewH; ++y) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const std::uint8_t*>(b.constScanLine(y));
    for (int x = 0; x < ViewW; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[4 * x + c] - q[4 * x + c]) > 4) {
          ++n;
          break;
        }
  }
  return n;
}

void ComparePictures(bench::TAgreement& a, const QImage& ours, const QImage& peer, const std::string& what) {
  if (ours.width() < ViewW || ours.height() < ViewH) {
    a.Fail(what + ": our picture is smaller than the view");
    return;
  }
  const long long n = DifferentPixels(ours, peer);
  // JPEG tiles decode alike on both sides; the edges of a scaled level may round differently.
  a.Equal(
      what + ": pixels that differ by more than 4 in a channel (at most 0.1 % allowed: 0 shown when within)",
      n <= ViewW * ViewH / 1000 ? 0 : n, 0);
}

// Both sides on one window of their own sequences, then the same window on both (ours at the
// peer's next window, which the peer has not read either).
void CheckFirstView(bench::TAgreement& a, int magIndex) {
  TColdSide& o = Cold(magIndex, 0);
  TColdSide& p = Cold(magIndex, 1);
  const TPoint w = p.Windows->Next();
  QImage ours = FullView(*o.Map, w).copy(0, 0, ViewW, ViewH);
  const QImage& peer = p.Peer->View(p.View, w);
  ComparePictures(a, ours, peer, "magnification " + std::to_string(Mags[magIndex]));
  std::printf("magnification %g: level %d, %zu windows left for ours, %zu for the peer\n", Mags[magIndex],
              o.View.Level, o.Windows->Left(), p.Windows->Left());
}

// ---- Pan step with warm tiles ------------------------------------------------------------------

// A window whose tiles are all cached, and the same window 10 pixels to the right: its right
// edge stays inside the same tile column (1920 is 3.75 tiles of 512), so the two views need the
// same tiles.
constexpr TPoint PanFrom{Tile * 45, Tile * 20};
constexpr int PanStep = 10;

TGeoMap& PanMap() {
  static std::unique_ptr<TGeoMap> m = [] {
    auto map = LoadedMap(1.0);
    FullView(*map, TPoint{PanFrom.x + PanStep, PanFrom.y});
    FullView(*map, PanFrom);
    return map;
  }();
  return *m;
}

TPeer& PanPeer() {
  static TPeer peer;
  return peer;
}

void PanOurs(benchmark::State& st) {
  TGeoMap& m = PanMap();
  int i = 0;
  for (auto _ : st) {
    m.SetTopLeft(TPoint{PanFrom.x + (++i % 2) * PanStep, PanFrom.y});
    benchmark::DoNotOptimize(m.AuxBitmap().Image().constBits());
    benchmark::ClobberMemory();
  }
}

void PanPeerBench(benchmark::State& st) {
  const TLevelView v = LevelView(Raster(), 1.0);
  TPeer& p = PanPeer();
  p.View(v, PanFrom);  // warm
  int i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(p.View(v, TPoint{PanFrom.x + (++i % 2) * PanStep, PanFrom.y}).constBits());
    benchmark::ClobberMemory();
  }
}

// The panned picture, composed from the cache alone, is the complete one: the same as GDAL's.
void CheckPan(bench::TAgreement& a) {
  TGeoMap& m = PanMap();
  const TLevelView v = LevelView(Raster(), 1.0);
  const TPoint to{PanFrom.x + PanStep, PanFrom.y};
  m.SetTopLeft(to);
  QImage ours = m.AuxBitmap().Image().copy(0, 0, ViewW, ViewH);
  ComparePictures(a, ours, PanPeer().View(v, to), "pan step");
  m.SetTopLeft(PanFrom);
}

// ---- Opening to the first picture ----------------------------------------------------------------

void Open(benchmark::State& st) {
  for (auto _ : st) {
    auto m = NewMap();
    m->LoadGeoRaster(MapFile());
    benchmark::DoNotOptimize(m->AuxBitmap().Image().constBits());
    st.PauseTiming();
    m.reset();  // the control's threads end outside the timing
    st.ResumeTiming();
  }
}

// ---- Resident memory (child process) -----------------------------------------------------------

constexpr const char* ProbeFlag = "--memory-probe";

// Runs in the child: prints "cache BYTES rss BYTES hwm BYTES tiled 0|1".
int MemoryProbe() {
  auto m = NewMap();
  const std::int64_t before = StatusBytes("VmRSS");
  m->LoadGeoRaster(MapFile());
  m->SetMagnification(1.0);
  // Three rows of views across the whole width: about 70 views of ~40 tiles each.
  for (const int y : {MapH / 4, MapH / 2, 3 * MapH / 4})
    for (int x = 0; x + ViewW <= MapW; x += ViewW) FullView(*m, TPoint{x, y});
  const std::int64_t rss = StatusBytes("VmRSS") - before, hwm = StatusBytes("VmHWM") - before;
  std::printf("cache %lld rss %lld hwm %lld tiled %d\n", static_cast<long long>(m->TileCacheBytes()),
              static_cast<long long>(rss), static_cast<long long>(hwm), m->MapIsTiled() ? 1 : 0);
  return 0;
}

struct TMemoryResult {
  double CacheMB = 0, RssMB = 0, HwmMB = 0;
  bool Tiled = false;
};
std::optional<TMemoryResult> MemoryResult;

void ResidentMemory(benchmark::State& st) {
  for (auto _ : st) {
    const std::string cmd = "/proc/" + std::to_string(::getpid()) + "/exe " + ProbeFlag;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (f == nullptr) {
      st.SkipWithError("cannot start the probe");
      return;
    }
    long long cache = 0, rss = 0, hwm = 0;
    int tiled = 0;
    const int got = std::fscanf(f, "cache %lld rss %lld hwm %lld tiled %d", &cache, &rss, &hwm, &tiled);
    if (::pclose(f) != 0 || got != 4) {
      st.SkipWithError("the memory probe failed");
      return;
    }
    MemoryResult = TMemoryResult{cache / 1e6, rss / 1e6, hwm / 1e6, tiled != 0};
  }
  st.counters["cache_MB"] = MemoryResult->CacheMB;
  st.counters["rss_growth_MB"] = MemoryResult->RssMB;
  st.counters["peak_growth_MB"] = MemoryResult->HwmMB;
  st.counters["bound_MB"] = MemoryResult->CacheMB + 100;
}

void RegisterCases(std::int64_t iterations) {
  const std::int64_t cold = iterations > 0 ? iterations : 4;
  auto fix = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond);
    b->MeasureProcessCPUTime();  // the control's tile threads are charged to it
  };
  fix(benchmark::RegisterBenchmark("BM_FirstViewOurs", FirstViewOurs)->Arg(0)->Arg(1)->Iterations(cold));
  fix(benchmark::RegisterBenchmark("BM_FirstViewGDAL", FirstViewPeer)->Arg(0)->Arg(1)->Iterations(cold));
  auto* pan = benchmark::RegisterBenchmark("BM_PanOurs", PanOurs);
  auto* panPeer = benchmark::RegisterBenchmark("BM_PanGDAL", PanPeerBench);
  auto* open = benchmark::RegisterBenchmark("BM_OpenToFirstPicture", Open);
  if (iterations > 0) {
    pan->Iterations(iterations);
    panPeer->Iterations(iterations);
    open->Iterations(iterations);
  }
  fix(pan);
  fix(panPeer);
  fix(open);
  fix(benchmark::RegisterBenchmark("BM_ResidentMemory", ResidentMemory)->Iterations(1)->Repetitions(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const bool probe = argc == 2 && std::strcmp(argv[1], ProbeFlag) == 0;
  QApplication app(argc, argv);
  GDALAllRegister();
  try {
    (void)MapFile();
    if (probe) return MemoryProbe();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_georaster: %s\n", e.what());
    return 1;
  }
  const char* iterations = std::getenv("ORV_BENCH_ITERATIONS");
  RegisterCases(iterations != nullptr ? std::atoll(iterations) : 0);
  std::vector<bench::TPair> pairs;
  for (int k = 0; k < static_cast<int>(std::size(Mags)); ++k) {
    char label[128];
    std::snprintf(label, sizeof label, "first full 1920x1080 view, magnification %g, cold tiles", Mags[k]);
    pairs.push_back({label, "BM_FirstViewOurs/" + std::to_string(k), "BM_FirstViewGDAL/" + std::to_string(k),
                     [k](bench::TAgreement& a) { CheckFirstView(a, k); }, 1 / 1.2});
  }
  pairs.push_back({"pan step of 10 px, warm tiles, against GDAL's warm block cache", "BM_PanOurs",
                   "BM_PanGDAL", CheckPan});
  const std::vector<bench::TBudget> budgets = {
      {"pan step of 10 px with warm tiles", "BM_PanOurs", "", 16e-3},
      {"LoadGeoRaster and the first picture", "BM_OpenToFirstPicture", "", 1.0}};
  const int status = bench::RunInterleavedComparisons(argc, argv, pairs, budgets);
  if (MemoryResult) {
    const TMemoryResult& r = *MemoryResult;
    std::printf(
        "\nResident memory after panning across the map at magnification 1 (tiled: %s): growth %.0f MB "
        "(peak %.0f MB), bound TileCacheBytes + 100 MB = %.0f MB  %s\n",
        r.Tiled ? "yes" : "NO", r.RssMB, r.HwmMB, r.CacheMB + 100,
        r.RssMB <= r.CacheMB + 100 ? "ok" : "MISSED");
  }
  return status;
}
