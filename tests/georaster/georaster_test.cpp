// Tests of TGeoRaster: opening, band layouts and data types, windowed reads, errors, handles for threads,
// overviews.
#include <georaster/georaster.h>

#include <base/errors.h>

#include "rastertest.h"
#include "tempdir.h"

#include <gdal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::TempDirTest;
using test::WriteRaster;

// Fixture for the TGeoRaster tests. PathOf, ReadBytes, WriteBytes and Tmp come from TempDirTest,
// and every file a test writes goes into that one temporary folder. Some tests count the folder's
// entries, so a stray file written there changes their results.
class GeoRasterTest : public TempDirTest {};

// Packs an opaque pixel as 0xAARRGGBB, the layout ReadWindow fills: Rgb(21, 21, 21) is 0xFF151515.
// Each channel is assumed to be 0 to 255, since a larger value would spill into the next channel.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// One band layout or data type: the raster written and the pixel expected at (x, y).
struct TLayoutCase {
  // Name labels the case in SCOPED_TRACE output. Driver is the GDAL driver that writes the file,
  // and also the name DriverName must report.
  const char* Name;
  const char* Driver;
  // Bands is the number of bands written and the count BandCount must report; Type is the sample
  // type of every band.
  int Bands;
  GDALDataType Type;
  // Value gives the sample for a band (numbered from 1) at x and y. Setup, when set, is passed to
  // WriteRaster with the new dataset to add a colour table, colour interpretations or a no-data
  // value.
  std::function<double(int, int, int)> Value;
  std::function<void(GDALDatasetH)> Setup;
  // X and Y select the one pixel compared, and Expected is its packed colour.
  int X, Y;
  std::uint32_t Expected;
};

// Each case writes a 4 × 3 raster and reads it whole at level 0. Partly transparent pixels are
// expected blended over white, and no-data or NaN samples come out white.
TEST_F(GeoRasterTest, BandLayoutsAndDataTypesBecomeRgb32) {
  // Four entries: two opaque colours, a fully transparent one, and black with alpha 128. The PNG
  // cases test all four; the TIFF case tests only an opaque one.
  auto paletteSetup = [](GDALDatasetH ds) {
    GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
    // Blended over white, entry 3 gives 0·128/255 + 255·127/255 = 127 in each channel, which is
    // the "palette half" expectation.
    const GDALColorEntry e0{10, 20, 30, 255}, e1{200, 100, 50, 255}, e2{0, 0, 0, 0}, e3{0, 0, 0, 128};
    GDALSetColorEntry(ct, 0, &e0);
    GDALSetColorEntry(ct, 1, &e1);
    GDALSetColorEntry(ct, 2, &e2);
    GDALSetColorEntry(ct, 3, &e3);
    GDALSetRasterColorTable(GDALGetRasterBand(ds, 1), ct);
    GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, 1), GCI_PaletteIndex);
    GDALDestroyColorTable(ct);
  };
  // Marks band 4 as alpha. Without this, as in "4 bands, no alpha", the fourth band is ignored and
  // the pixel stays opaque.
  auto alpha4 = [](GDALDatasetH ds) {
    GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, 4), GCI_AlphaBand);
  };
  // Band 2 carries the alpha of the grey band, so "grey alpha" at x = 1 (alpha 0) comes out white.
  auto alpha2 = [](GDALDatasetH ds) {
    GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, 2), GCI_AlphaBand);
  };
  // -9999 is the no-data value that f32 writes at x = 2.
  auto noData = [](GDALDatasetH ds) { GDALSetRasterNoDataValue(GDALGetRasterBand(ds, 1), -9999); };
  // Bands 1 to 3 give (200, 100, 0) everywhere, and band 4 gives alpha 255, 0 and 128 at x = 0, 1
  // and 2. At x = 2 the blend over white is 200·128/255 + 127 ≈ 227, then 100·128/255 + 127 ≈ 177,
  // then 127: the "rgba half" colour.
  auto rgbaValue = [](int b, int x, int) -> double {
    if (b == 4) return x == 0 ? 255 : (x == 1 ? 0 : 128);
    return b == 1 ? 200 : (b == 2 ? 100 : 0);
  };
  // Samples 1000 .. 1000 + 3·1000 across x: x = 1 is a third of the range, 85.
  auto u16 = [](int, int x, int) -> double { return 1000 + 1000 * x; };
  // Samples 0 and 0.5 (the range), then no-data and NaN.
  auto f32 = [](int, int x, int) -> double { return x == 2 ? -9999 : (x == 3 ? NAN : 0.5 * x); };
  // Float samples are stretched over the valid range 0 to 0.5, so x = 1 gives 255 and x = 0 gives
  // 0. The no-data and NaN samples are left out of that range, or 0 would not map to 0. Other
  // traced cases: grey at (2, 1) is 10·2 + 1 = 21, grey png at (3, 2) is 32, rgb red at x = 3 is
  // 30, and uint16 at x = 3 (4000, the top of the range) is 255.
  const std::vector<TLayoutCase> cases = {
      {"grey", "GTiff", 1, GDT_Byte, [](int, int x, int y) { return 10 * x + y; }, {}, 2, 1, Rgb(21, 21, 21)},
      {"grey png",
       "PNG",
       1,
       GDT_Byte,
       [](int, int x, int y) { return 10 * x + y; },
       {},
       3,
       2,
       Rgb(32, 32, 32)},
      {"rgb",
       "GTiff",
       3,
       GDT_Byte,
       [](int b, int x, int) { return b == 1 ? 10 * x : (b == 2 ? 20 : 200); },
       {},
       3,
       0,
       Rgb(30, 20, 200)},
      {"rgba opaque", "GTiff", 4, GDT_Byte, rgbaValue, alpha4, 0, 0, Rgb(200, 100, 0)},
      {"rgba transparent", "GTiff", 4, GDT_Byte, rgbaValue, alpha4, 1, 0, Rgb(255, 255, 255)},
      {"rgba half", "GTiff", 4, GDT_Byte, rgbaValue, alpha4, 2, 0, Rgb(227, 177, 127)},
      {"4 bands, no alpha", "GTiff", 4, GDT_Byte, rgbaValue, {}, 1, 0, Rgb(200, 100, 0)},
      {"grey alpha", "GTiff", 2, GDT_Byte,
       [](int b, int x, int) { return b == 1 ? 100 : (x == 0 ? 255 : 0); }, alpha2, 1, 0, Rgb(255, 255, 255)},
      // TIFF colour maps have no alpha; PNG keeps it.
      {"palette 1", "GTiff", 1, GDT_Byte, [](int, int x, int) { return x % 4; }, paletteSetup, 1, 0,
       Rgb(200, 100, 50)},
      {"palette 0 png", "PNG", 1, GDT_Byte, [](int, int x, int) { return x % 4; }, paletteSetup, 0, 0,
       Rgb(10, 20, 30)},
      {"palette transparent", "PNG", 1, GDT_Byte, [](int, int x, int) { return x % 4; }, paletteSetup, 2, 0,
       Rgb(255, 255, 255)},
      {"palette half", "PNG", 1, GDT_Byte, [](int, int x, int) { return x % 4; }, paletteSetup, 3, 0,
       Rgb(127, 127, 127)},
      {"uint16 low", "GTiff", 1, GDT_UInt16, u16, {}, 0, 0, Rgb(0, 0, 0)},
      {"uint16 third", "GTiff", 1, GDT_UInt16, u16, {}, 1, 0, Rgb(85, 85, 85)},
      {"uint16 high", "GTiff", 1, GDT_UInt16, u16, {}, 3, 0, Rgb(255, 255, 255)},
      {"float32 scaled", "GTiff", 1, GDT_Float32, f32, noData, 1, 0, Rgb(255, 255, 255)},
      {"float32 low", "GTiff", 1, GDT_Float32, f32, noData, 0, 0, Rgb(0, 0, 0)},
      {"float32 no-data", "GTiff", 1, GDT_Float32, f32, noData, 2, 0, Rgb(255, 255, 255)},
      {"float32 NaN", "GTiff", 1, GDT_Float32, f32, noData, 3, 0, Rgb(255, 255, 255)},
  };
  // n gives each case its own file name, with the extension chosen by driver: layout0.tif,
  // layout1.png and so on.
  int n = 0;
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path =
        PathOf("layout" + std::to_string(n++) + (c.Driver == std::string("PNG") ? ".png" : ".tif"));
    const int w = 4;
    // The width is fixed at 4, so every case's X lies in 0..3; the height is always 3.
    WriteRaster(path, c.Driver, w, 3, c.Bands, c.Type, c.Value, c.Setup);
    TGeoRaster r(path);
    EXPECT_EQ(r.Width(), w);
    EXPECT_EQ(r.Height(), 3);
    EXPECT_EQ(r.BandCount(), c.Bands);
    EXPECT_EQ(r.DriverName(), c.Driver);
    // The buffer holds w·3 packed pixels row by row, so pixel (X, Y) sits at Y·w + X. The read
    // takes level 0, window (0, 0, w, 3), into an output of the same size: one source pixel per
    // output pixel.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * 3), 0);
    r.ReadWindow(0, 0, 0, w, 3, w, 3, px.data());
    EXPECT_EQ(px[static_cast<std::size_t>(c.Y * w + c.X)], c.Expected)
        << std::hex << px[static_cast<std::size_t>(c.Y * w + c.X)] << " vs " << c.Expected;
  }
  // Reading (and computing the range of 16-bit and floating-point bands) leaves no side file.
  for (const auto& entry : std::filesystem::directory_iterator(Tmp.Dir()))
    EXPECT_EQ(entry.path().string().find(".aux.xml"), std::string::npos) << entry.path();
}

// Indices 300, 301, 302 and 399 are above 255, so the lookup must use the 16-bit value itself.
// Scaling the 300..399 range to grey, as for plain 16-bit data, would give grey pixels instead of
// these colours.
TEST_F(GeoRasterTest, SixteenBitPaletteIndicesAreLookedUpNotScaled) {
  const std::string path = PathOf("pal16.tif");
  WriteRaster(
      path, "GTiff", 4, 1, 1, GDT_UInt16, [](int, int x, int) { return x == 3 ? 399 : 300 + x; },
      [](GDALDatasetH ds) {
        GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
        for (int i = 0; i < 400; ++i) {
          // Entry i holds red i % 256, green 7 and blue i / 256. Every index from 256 to 399
          // therefore has blue 1 and red = index − 256, e.g. 399 → (143, 7, 1).
          const GDALColorEntry e{static_cast<short>(i % 256), 7, static_cast<short>(i / 256), 255};
          GDALSetColorEntry(ct, i, &e);
        }
        GDALSetRasterColorTable(GDALGetRasterBand(ds, 1), ct);
        GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, 1), GCI_PaletteIndex);
        GDALDestroyColorTable(ct);
      });
  TGeoRaster r(path);
  // Paletted and eight-bit are separate properties: a palette on a 16-bit band counts as paletted
  // but not eight-bit.
  ASSERT_TRUE(r.IsPaletted());
  EXPECT_FALSE(r.IsEightBit());
  std::vector<std::uint32_t> px(4);
  r.ReadWindow(0, 0, 0, 4, 1, 4, 1, px.data());
  EXPECT_EQ(px[0], Rgb(300 % 256, 7, 1));
  EXPECT_EQ(px[2], Rgb(302 % 256, 7, 1));
  EXPECT_EQ(px[3], Rgb(399 % 256, 7, 1));
}

// JPEG compression shifts samples slightly, so each channel of the pixel at (8, 8) may be off by 3
// levels, while alpha must still be exactly 255.
TEST_F(GeoRasterTest, JpegOpensAndReadsNearItsColour) {
  const std::string path = PathOf("photo.jpg");
  WriteRaster(path, "JPEG", 16, 16, 3, GDT_Byte,
              [](int b, int, int) { return b == 1 ? 200 : (b == 2 ? 60 : 30); });
  TGeoRaster r(path);
  EXPECT_EQ(r.DriverName(), "JPEG");
  std::uint32_t p = 0;
  r.ReadWindow(0, 8, 8, 1, 1, 1, 1, &p);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 3);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 60, 3);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 30, 3);
  EXPECT_EQ(p >> 24, 0xFFu);
}

TEST_F(GeoRasterTest, WindowsAreOffsetShrunkByAverageAndEnlargedByNearest) {
  const std::string path = PathOf("checker.tif");
  // 8 × 8: a checkerboard of 0 and 255 in the left half, x·10 + y in the right half.
  WriteRaster(path, "GTiff", 8, 8, 1, GDT_Byte,
              [](int, int x, int y) { return x < 4 ? ((x + y) % 2 ? 255 : 0) : 10 * x + y; });
  TGeoRaster r(path);
  std::uint32_t avg = 0;
  // The top-left 4 × 4 checkerboard block holds eight 0s and eight 255s. Shrunk to one pixel by
  // averaging it is 127.5, so 128 ± 1 accepts either rounding.
  r.ReadWindow(0, 0, 0, 4, 4, 1, 1, &avg);
  EXPECT_NEAR(static_cast<int>(avg & 0xFF), 128, 1);
  std::uint32_t one = 0;
  // A 1 × 1 window read at 1 × 1 is a plain copy: pixel (6, 5) is 10·6 + 5 = 65.
  r.ReadWindow(0, 6, 5, 1, 1, 1, 1, &one);
  EXPECT_EQ(one, Rgb(65, 65, 65));
  std::vector<std::uint32_t> big(16);
  // The 2 × 2 window at (4, 0), enlarged to 4 × 4, repeats each source pixel as a 2 × 2 block.
  // Outputs (0, 0) and (1, 0) come from (4, 0) = 40, output (2, 0) from (5, 0) = 50, and big[15],
  // output (3, 3), from (5, 1) = 51.
  r.ReadWindow(0, 4, 0, 2, 2, 4, 4, big.data());
  EXPECT_EQ(big[0], Rgb(40, 40, 40));
  EXPECT_EQ(big[1], Rgb(40, 40, 40));
  EXPECT_EQ(big[2], Rgb(50, 50, 50));
  EXPECT_EQ(big[15], Rgb(51, 51, 51));
}

// The raster is 10 × 6 with no overviews, so level 1 does not exist; each case has exactly one bad
// argument.
TEST_F(GeoRasterTest, BadWindowsRaiseNamingTheFile) {
  const std::string path = PathOf("small.tif");
  WriteRaster(path, "GTiff", 10, 6, 1, GDT_Byte, [](int, int, int) { return 7; });
  TGeoRaster r(path);
  // The marker value lets the test see that a refused read writes nothing into the buffer.
  std::vector<std::uint32_t> buf(100, 0xDEADBEEF);
  struct TBad {
    const char* Name;
    int Level, X, Y, W, H, OutW, OutH;
    bool NullBuffer;
  };
  // "beyond right" ends at x 9 + 2 = 11 > 10, and "beyond bottom" at y 5 + 2 = 7 > 6. In the last
  // case x + w exceeds the int range, and it must be refused rather than wrap to a small value.
  const std::vector<TBad> bad = {
      {"level 1 missing", 1, 0, 0, 1, 1, 1, 1, false},
      {"level -1", -1, 0, 0, 1, 1, 1, 1, false},
      {"x negative", 0, -1, 0, 2, 2, 2, 2, false},
      {"beyond right", 0, 9, 0, 2, 1, 2, 1, false},
      {"beyond bottom", 0, 0, 5, 1, 2, 1, 2, false},
      {"empty width", 0, 0, 0, 0, 1, 1, 1, false},
      {"empty height", 0, 0, 0, 1, 0, 1, 1, false},
      {"output 0", 0, 0, 0, 1, 1, 0, 1, false},
      {"output huge", 0, 0, 0, 1, 1, 70000, 1, false},
      {"null buffer", 0, 0, 0, 1, 1, 1, 1, true},
      {"overflowing x + w", 0, 2147483647, 0, 2147483647, 1, 1, 1, false},
  };
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Name);
    try {
      r.ReadWindow(b.Level, b.X, b.Y, b.W, b.H, b.OutW, b.OutH, b.NullBuffer ? nullptr : buf.data());
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      // Every refusal names the raster's path in its message.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(buf[0], 0xDEADBEEFu);  // nothing written by a refused read
}

// A valid 200 × 200 RGB TIFF is cut and copied into damaged files. Each must raise EORVGeoMapError
// naming the file, either when opened or during the full read.
TEST_F(GeoRasterTest, FilesThatCannotBeReadRaiseWithTheFileNameAndGdalsMessage) {
  const std::string good = PathOf("good.tif");
  WriteRaster(good, "GTiff", 200, 200, 3, GDT_Byte,
              [](int b, int x, int y) { return (b * 31 + x * 7 + y) % 256; });
  const std::string full = ReadBytes("good.tif");
  // The file must be large enough that cutting it in half removes pixel data, not only part of the
  // header.
  ASSERT_GT(full.size(), 1000u);
  WriteBytes("header-only.tif", full.substr(0, 8));
  WriteBytes("half.tif", full.substr(0, full.size() / 2));
  WriteBytes("text.tif", "this is not a raster\n");
  WriteBytes("empty.png", "");
  // A folder bearing a raster's name must be refused as well.
  std::filesystem::create_directory(PathOf("folder.tif"));
  struct TCase {
    const char* Name;
    std::string File;
  };
  const std::vector<TCase> cases = {
      {"missing", PathOf("missing.tif")},  {"header only", PathOf("header-only.tif")},
      {"cut in half", PathOf("half.tif")}, {"text", PathOf("text.tif")},
      {"empty", PathOf("empty.png")},      {"folder", PathOf("folder.tif")}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // GDAL's messages are expected only inside the exception; anything printed to stderr fails the
    // check after the try.
    testing::internal::CaptureStderr();
    try {
      // A cut file may open (its header is whole) and fail when the missing pixels are read.
      TGeoRaster r(c.File);
      // Reached only when opening succeeded; the buffer holds the whole raster.
      std::vector<std::uint32_t> px(static_cast<std::size_t>(r.Width()) *
                                    static_cast<std::size_t>(r.Height()));
      r.ReadWindow(0, 0, 0, r.Width(), r.Height(), r.Width(), r.Height(), px.data());
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      EXPECT_NE(std::string(e.what()).find(c.File), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // GDAL printed nothing
  }
  // GDAL's own reason is part of the message of a damaged file.
  try {
    TGeoRaster r(PathOf("half.tif"));
    std::vector<std::uint32_t> px(200 * 200);
    r.ReadWindow(0, 0, 0, 200, 200, 200, 200, px.data());
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    const std::string m = e.what();
    // The closing quote of the file name followed by ": " marks where GDAL's reason follows the
    // name.
    EXPECT_NE(m.find("\": "), std::string::npos) << m;
  }
}

// Each handle is used by one thread only: other by the worker and main by this thread, both
// reading the whole raster 20 times at once. Equal results show the two handles do not disturb
// each other.
TEST_F(GeoRasterTest, ReopenGivesAnIndependentHandleForAnotherThread) {
  const std::string path = PathOf("threads.tif");
  WriteRaster(path, "GTiff", 64, 64, 3, GDT_Byte,
              [](int b, int x, int y) { return (b * 50 + x * 3 + y * 5) % 256; });
  TGeoRaster main(path);
  TGeoRaster other = main.Reopen();
  EXPECT_TRUE(other.IsOpen());
  EXPECT_EQ(other.FileName(), path);
  std::vector<std::uint32_t> a(64 * 64), b(64 * 64);
  // Captures by reference, but a and b are separate buffers, so the two threads write to nothing
  // shared.
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) other.ReadWindow(0, 0, 0, 64, 64, 64, 64, b.data());
  });
  for (int i = 0; i < 20; ++i) main.ReadWindow(0, 0, 0, 64, 64, 64, 64, a.data());
  worker.join();
  EXPECT_EQ(a, b);
  // At (3, 2) band b is (50·b + 3·3 + 5·2) % 256, giving 69, 119 and 169.
  EXPECT_EQ(a[static_cast<std::size_t>(2 * 64 + 3)],
            Rgb((50 + 9 + 10) % 256, (100 + 9 + 10) % 256, (150 + 9 + 10) % 256));
  // Moving transfers the open handle, and the moved-from object then reports IsOpen false.
  TGeoRaster moved(std::move(main));
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(main.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
}

// The raster's bytes and modification time are recorded first. This lets the test show that
// building overviews writes only the .ovr side file.
TEST_F(GeoRasterTest, OverviewsGoToASideFileAndLeaveTheRasterUntouched) {
  const std::string path = PathOf("big.tif");
  WriteRaster(path, "GTiff", 1200, 600, 1, GDT_Byte, [](int, int x, int) { return x % 2 ? 200 : 100; });
  const std::string before = ReadBytes("big.tif");
  struct stat st0 {};
  ASSERT_EQ(::stat(path.c_str(), &st0), 0);
  TGeoRaster r(path);
  EXPECT_FALSE(r.HasOverviews());
  EXPECT_EQ(r.LevelCount(), 1);
  std::vector<double> progress;
  // The callback receives percentages and returns true to go on. The values must start at 0, end
  // at 100 and never decrease.
  r.BuildOverviews([&](double p) {
    progress.push_back(p);
    return true;
  });
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_TRUE(r.HasOverviews());
  // Each level halves the one before, 1200 × 600 to 600 × 300 to 300 × 150, and building stops at
  // 300 × 150.
  const std::vector<TRasterLevelSize> levels{{1200, 600}, {600, 300}, {300, 150}};
  EXPECT_EQ(r.LevelSizes(), levels);
  EXPECT_TRUE(std::filesystem::exists(path + ".ovr"));
  EXPECT_EQ(ReadBytes("big.tif"), before);
  std::size_t files = 0;  // the raster and its side file, nothing else (no .aux.xml)
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Tmp.Dir())) ++files;
  EXPECT_EQ(files, 2u);
  struct stat st1 {};
  ASSERT_EQ(::stat(path.c_str(), &st1), 0);
  // Both seconds and nanoseconds must match, so the raster file was not written at all.
  EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
  EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
  // Averaged: the columns of 100 and 200 become 150.
  std::uint32_t p = 0;
  // Level 2 is 300 × 150, one pixel per 4 × 4 source pixels; alternating columns of 100 and 200
  // average to 150.
  r.ReadWindow(2, 10, 10, 1, 1, 1, 1, &p);
  EXPECT_EQ(p, Rgb(150, 150, 150));
  // A new handle finds the side file; building again does nothing.
  TGeoRaster again(path);
  EXPECT_EQ(again.LevelCount(), 3);
  int calls = 0;
  // The callback counts its calls and always returns true. Zero calls means the second build found
  // the existing overviews and returned at once.
  again.BuildOverviews([&](double) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);
}

// Columns alternate between index 0 (red) and index 2 (blue). Averaging them would give index 1,
// green, so overviews and shrinking reads must pick existing indices instead of averaging.
TEST_F(GeoRasterTest, PalettedOverviewsKeepPaletteColours) {
  const std::string path = PathOf("pal.tif");
  WriteRaster(
      path, "GTiff", 600, 600, 1, GDT_Byte, [](int, int x, int) { return x % 2 ? 2 : 0; },
      [](GDALDatasetH ds) {
        GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
        const GDALColorEntry e0{255, 0, 0, 255}, e1{0, 255, 0, 255}, e2{0, 0, 255, 255};
        GDALSetColorEntry(ct, 0, &e0);
        GDALSetColorEntry(ct, 1, &e1);
        GDALSetColorEntry(ct, 2, &e2);
        GDALSetRasterColorTable(GDALGetRasterBand(ds, 1), ct);
        GDALDestroyColorTable(ct);
      });
  TGeoRaster r(path);
  ASSERT_TRUE(r.IsPaletted());
  r.BuildOverviews();
  ASSERT_EQ(r.LevelCount(), 3);  // 300 and 150 pixels
  std::vector<std::uint32_t> px(300 * 300);
  // Every level-1 pixel must be red or blue, never a blend and never green.
  r.ReadWindow(1, 0, 0, 300, 300, 300, 300, px.data());
  for (std::uint32_t p : px) ASSERT_TRUE(p == Rgb(255, 0, 0) || p == Rgb(0, 0, 255)) << std::hex << p;
  // A shrinking read of a paletted raster takes palette colours too (entry 1, green, never appears).
  std::vector<std::uint32_t> small(10 * 10);
  // Reading 600 × 600 into 10 × 10 at level 0 is a 60-fold reduction of the same kind.
  r.ReadWindow(0, 0, 0, 600, 600, 10, 10, small.data());
  for (std::uint32_t p : small) ASSERT_TRUE(p == Rgb(255, 0, 0) || p == Rgb(0, 0, 255)) << std::hex << p;
}

TEST_F(GeoRasterTest, OverviewsThatCannotBeWrittenOrAreAbortedRaiseAndLeaveNoSideFile) {
  const std::string path = PathOf("blocked.tif");
  WriteRaster(path, "GTiff", 600, 600, 1, GDT_Byte, [](int, int x, int) { return x % 256; });
  // A folder in the side file's place cannot be replaced by a file, even for root.
  std::filesystem::create_directory(path + ".ovr");
  TGeoRaster r(path);
  // The failure must be reported only through the exception, with nothing printed.
  testing::internal::CaptureStderr();
  try {
    r.BuildOverviews();
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A failed build leaves the handle without overviews.
  EXPECT_FALSE(r.HasOverviews());
  // The folder is empty, so remove deletes it.
  std::filesystem::remove(path + ".ovr");

  const std::string path2 = PathOf("aborted.tif");
  // At 2000 × 2000 the build takes long enough to be stopped part way.
  WriteRaster(path2, "GTiff", 2000, 2000, 1, GDT_Byte, [](int, int x, int y) { return (x + y) % 256; });
  TGeoRaster r2(path2);
  try {
    // The callback returns false once progress reaches 10, which aborts the build. The message
    // must say "aborted", and no partial side file may remain.
    r2.BuildOverviews([](double p) { return p < 10; });
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_NE(std::string(e.what()).find("aborted"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(path2 + ".ovr"));
  EXPECT_FALSE(r2.HasOverviews());
  std::uint32_t p = 0;
  r2.ReadWindow(0, 3, 4, 1, 1, 1, 1, &p);  // the handle still reads
  // Pixel (3, 4) is (3 + 4) % 256 = 7.
  EXPECT_EQ(p, Rgb(7, 7, 7));
}

// A 3 × 3 raster gets no levels at all, yet the callback still sees exactly 0 and then 100.
TEST_F(GeoRasterTest, TinyRastersGetNoOverviewsButAFullProgress) {
  const std::string path = PathOf("tiny.png");
  WriteRaster(path, "PNG", 3, 3, 1, GDT_Byte, [](int, int, int) { return 9; });
  TGeoRaster r(path);
  std::vector<double> progress;
  r.BuildOverviews([&](double p) {
    progress.push_back(p);
    return true;
  });
  EXPECT_EQ(progress, (std::vector<double>{0, 100}));
  EXPECT_EQ(r.LevelCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".ovr"));
}

TEST_F(GeoRasterTest, OverviewsInAReadOnlyFolderRaise) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only folders; the folder-in-the-way test covers it";
  const std::filesystem::path dir = Tmp.Dir() / "ro";
  std::filesystem::create_directory(dir);
  const std::string path = (dir / "map.tif").string();
  WriteRaster(path, "GTiff", 600, 600, 1, GDT_Byte, [](int, int x, int) { return x % 256; });
  ::chmod(dir.c_str(), 0500);
  // The folder is now 0500: readable and searchable but not writable, so no .ovr can be created
  // beside the raster.
  TGeoRaster r(path);
  try {
    r.BuildOverviews();
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  ::chmod(dir.c_str(), 0700);
  // Write permission is back, so the folder can later be emptied and removed; no side file may
  // have been left.
  EXPECT_FALSE(std::filesystem::exists(path + ".ovr"));
}

TEST_F(GeoRasterTest, LevelForMagnificationIsTheCoarsestLevelThatIsStillFineEnough) {
  const std::string path = PathOf("levels.tif");
  WriteRaster(path, "GTiff", 1200, 600, 1, GDT_Byte, [](int, int, int) { return 1; });
  TGeoRaster r(path);
  EXPECT_EQ(r.LevelForMagnification(0.1), 0);  // no overviews yet
  r.BuildOverviews();
  ASSERT_EQ(r.LevelCount(), 3);  // factors 2 and 4
  const struct {
    double M;
    int Level;
  } rows[] = {{1, 0},    {2, 0}, {0.6, 0}, {0.5, 1}, {0.3, 1},     {0.25, 2},
              {0.01, 2}, {0, 0}, {-1, 0},  {NAN, 0}, {INFINITY, 0}};
  for (const auto& row : rows) EXPECT_EQ(r.LevelForMagnification(row.M), row.Level) << row.M;
}

}  // namespace
}  // namespace orv
