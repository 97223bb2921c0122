// Map image loading: a 3-megapixel JPEG read through the map control (MapImgFile: request hook,
// header probe with the pixel limit, file read, decode into the map image) against a bare
// libjpeg-turbo decode of the same file into an RGB32 buffer.
//
// Before timing, both sides decode the file once and must give the same pixels. At the end the
// shared driver prints peer time / our time (above 1: the control is faster); the goal is at least
// 1 / 1.1 = 0.909, that is the control at most 1.1 times the bare decode. Painting is held off
// (SuppressPaint) so that the control's time is the loading alone. Run:
// build/release/bench/images/bench_images [--benchmark_repetitions=9]
#include "compare.h"

#include <geomap/geomap.h>
#include <platform/gui/jpeg.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

namespace {

using namespace orv;

constexpr int ImgW = 2000, ImgH = 1500;  // 3 megapixels

// A realistic map-like picture: smooth gradients with noise, saved at quality 90.
const std::string& JpegFile() {
  static const std::string name = [] {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orv_bench_map_" + std::to_string(::getpid()) + ".jpg"))
            .string();
    TBitmap b(ImgW, ImgH);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 6);
    for (int y = 0; y < ImgH; ++y)
      for (int x = 0; x < ImgW; ++x) {
        auto ch = [&](double v) { return static_cast<std::uint8_t>(std::clamp(v + noise(rng), 0.0, 255.0)); };
        b.SetPixel(x, y,
                   RGBColor(ch(120 + 100 * std::sin(x / 230.0)), ch(80 + 150.0 * y / ImgH),
                            ch(140 + 60 * std::cos((x + y) / 310.0))));
      }
    TJPEGImage j;
    j.SetCompressionQuality(90);
    j.Assign(b);
    j.SaveToFile(path);
    return path;
  }();
  return name;
}

// ---- The peer: libjpeg-turbo as a program would call it ------------------------------------------

struct PeerError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
extern "C" void PeerErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<PeerError*>(cinfo->err)->jump, 1);
}

// A pixel buffer left uninitialised, as an image allocation is.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using Pixels = std::unique_ptr<std::uint8_t, FreeDeleter>;

// Decodes the file into out (BGRX rows, 4 bytes a pixel); false on error.
bool PeerDecode(const std::string& file, Pixels& out, int& w, int& h) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  jpeg_decompress_struct cinfo;
  PeerError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = PeerErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  w = static_cast<int>(cinfo.output_width);
  h = static_cast<int>(cinfo.output_height);
  out.reset(static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(w) * h * 4)));
  if (!out) std::longjmp(err.jump, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.get() + static_cast<std::size_t>(cinfo.output_scanline) * w * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return true;
}

TGeoMap& Map() {
  static TGeoMap* m = [] {
    auto* map = new TGeoMap(nullptr);
    map->SetSuppressPaint(true);
    return map;
  }();
  return *m;
}

// ---- Cases -------------------------------------------------------------------------------------

void BM_Peer_LibjpegDecode(benchmark::State& st) {
  Pixels out;
  int w = 0, h = 0;
  for (auto _ : st) {
    // A fresh buffer per load, as the control allocates a fresh picture per load.
    out.reset();
    if (!PeerDecode(JpegFile(), out, w, h)) st.SkipWithError("peer decode failed");
    benchmark::DoNotOptimize(out.get());
  }
}

void BM_Ours_MapImgFile(benchmark::State& st) {
  TGeoMap& m = Map();
  for (auto _ : st) {
    m.SetMapImgName(JpegFile());
    benchmark::DoNotOptimize(&m.MapBitmap());
  }
}

// Both sides must decode the same pixels before anything is timed.
void CheckSidesAgree(bench::TAgreement& a) {
  Pixels peer;
  int w = 0, h = 0;
  if (!PeerDecode(JpegFile(), peer, w, h)) return a.Fail("libjpeg-turbo cannot decode the test file");
  TGeoMap& m = Map();
  m.SetMapImgName(JpegFile());
  a.Equal("width", m.MapImgWidth(), w);
  a.Equal("height", m.MapImgHeight(), h);
  if (!a.Agrees()) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = peer.get() + (static_cast<std::size_t>(y) * w + x) * 4;
      if (m.MapBitmap().Pixel(x, y) != RGBColor(p[2], p[1], p[0]))
        return a.Fail("pixels differ at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("BM_Peer_LibjpegDecode", BM_Peer_LibjpegDecode)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Ours_MapImgFile", BM_Ours_MapImgFile)->Unit(benchmark::kMillisecond);
  // Both sides run on one thread; goal: loading through the control at most 1.1 x the bare decode.
  const std::vector<bench::TPair> pairs = {{"JPEG 2000 x 1500 through MapImgFile, libjpeg-turbo",
                                            "BM_Ours_MapImgFile", "BM_Peer_LibjpegDecode", CheckSidesAgree,
                                            1 / 1.1}};
  const int status = bench::RunInterleavedComparisons(argc, argv, pairs);
  std::filesystem::remove(JpegFile());
  return status;
}
