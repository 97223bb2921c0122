// Speed of switching the atlas to another registered map: the calibration file is read, the
// 3-megapixel JPEG it names is decoded, the model is fitted and the view painted. Goal: under 50 ms.
//
// Two maps of 2000 × 1500 pixels (map-like content: colour fields, roads, a grid, JPEG quality 90)
// are registered; every iteration shows the other one, so each switch loads its image anew.
// The "FitPage" case adds ZoomFitPage, which scales the whole image into the view.
#include <geoatlas/geoatlas.h>
#include <platform/core/textfile.h>
#include <platform/gui/jpeg.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace orv;

constexpr int MapW = 2000, MapH = 1500;  // 3 megapixels

// Draws a map-like picture: smooth colour fields, a grid, a few hundred road segments.
void DrawMap(TBitmap& bmp, unsigned seed) {
  bmp.SetSize(MapW, MapH);
  TCanvas& c = bmp.Canvas();
  std::mt19937 rng(seed);
  for (int by = 0; by < MapH; by += 100)
    for (int bx = 0; bx < MapW; bx += 100) {
      c.Brush().SetColor(RGBColor(static_cast<std::uint8_t>(200 + rng() % 50),
                                  static_cast<std::uint8_t>(210 + rng() % 40),
                                  static_cast<std::uint8_t>(170 + rng() % 60)));
      c.FillRect(TRect{bx, by, bx + 100, by + 100});
    }
  c.Pen().SetColor(RGBColor(120, 120, 160));
  for (int x = 0; x < MapW; x += 250) {
    c.MoveTo(x, 0);
    c.LineTo(x, MapH);
  }
  for (int y = 0; y < MapH; y += 250) {
    c.MoveTo(0, y);
    c.LineTo(MapW, y);
  }
  c.Pen().SetColor(RGBColor(180, 40, 30));
  c.MoveTo(MapW / 2, MapH / 2);
  for (int i = 0; i < 400; ++i)
    c.LineTo(static_cast<std::int32_t>(rng() % MapW), static_cast<std::int32_t>(rng() % MapH));
}

// Writes map i (JPEG and calibration file) into dir; returns the calibration file's path.
std::string WriteMap(const std::filesystem::path& dir, int i) {
  TBitmap bmp;
  DrawMap(bmp, static_cast<unsigned>(i));
  TJPEGImage jpg;
  jpg.Assign(bmp);
  const std::string image = "map" + std::to_string(i) + ".jpg";
  jpg.SaveToFile((dir / image).string());
  TCalibData d;
  d.MapFName = image;
  d.Caption = "Map " + std::to_string(i);
  d.Corners[gcoTopLeft] = {48, 10};
  d.Corners[gcoBottomLeft] = {46, 10};
  d.Corners[gcoBottomRight] = {46, 13};
  d.Corners[gcoTopRight] = {48, 13};
  d.Resolution = 100.0 * i;
  d.NumCalQuads = 3;
  d.CalQuads[0] = {48, 10, 0, 0};
  d.CalQuads[1] = {48, 13, MapW, 0};
  d.CalQuads[2] = {46, 10, 0, MapH};
  const std::string cal = (dir / ("map" + std::to_string(i) + ".xml")).string();
  TTextFile f;
  f.OpenWrite(cal);
  WriteRawCalDataToOpenXMLFile(f, true, "", d, cmEquiRect);
  f.Close();
  return cal;
}

struct Setup {
  std::filesystem::path dir;
  std::unique_ptr<TGeoAtlas> atlas;
  Setup() {
    dir = std::filesystem::temp_directory_path() / "orv_bench_atlas";
    std::filesystem::create_directories(dir);
    atlas = std::make_unique<TGeoAtlas>(nullptr);
    atlas->SetBounds(0, 0, 1280, 800);
    for (int i = 1; i <= 2; ++i)
      if (!atlas->RegisterMap(WriteMap(dir, i))) std::abort();
  }
  ~Setup() {
    atlas.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Setup& Shared() {
  static Setup s;
  return s;
}

void BM_AtlasMapSwitch(benchmark::State& state) {
  TGeoAtlas& a = *Shared().atlas;
  int next = 1;
  for (auto _ : state) {
    if (!a.SelectMap(next)) state.SkipWithError("SelectMap failed");
    next = 3 - next;
  }
  state.counters["image_px"] = a.CurrentMap()->MapImgWidth() * a.CurrentMap()->MapImgHeight();
}
BENCHMARK(BM_AtlasMapSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AtlasMapSwitchFitPage(benchmark::State& state) {
  TGeoAtlas& a = *Shared().atlas;
  int next = 1;
  for (auto _ : state) {
    if (!a.SelectMap(next)) state.SkipWithError("SelectMap failed");
    a.CurrentMap()->ZoomFitPage();
    next = 3 - next;
  }
}
BENCHMARK(BM_AtlasMapSwitchFitPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
