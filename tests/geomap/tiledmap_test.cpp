// Tiled maps: a raster above the map image limit shown in full-resolution pixels, drawn from tiles
// decoded in the background (pixels against the whole level read at once), the bounded tile cache,
// a damaged tile, the whole-image operations, and maps closed while tiles are being decoded.
#include "testmap.h"

#include <base/errors.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <geomap/tiledmap_p.h>
#include <georaster/georaster.h>
#include <platform/gui/clipboard.h>
#include "gdaltools.h"
#include "pictures.h"
#include "tempdir.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Shell;
using test::TestMap;

constexpr int RasterW = 2000, RasterH = 1500;
constexpr std::int64_t Limit = 100000;            // the map image limit of the tests: the raster is tiled
constexpr std::uint32_t Background = 0xFFC0C0C0;  // silver, the control's background

// The pattern: every pixel of a 256 × 256 block differs, and blocks differ by their blue.
std::uint32_t PatternPixel(int x, int y) {
  const auto r = static_cast<std::uint32_t>(x & 255), g = static_cast<std::uint32_t>(y & 255);
  const auto b = static_cast<std::uint32_t>(((x >> 8) * 37 + (y >> 8) * 71) & 255);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The picture the control must show at (tl, m) of size w × h when drawn from `level` (read whole
// with ReadWindow): picture pixel p shows full-resolution position tl + (p + 0.5) / m, in level
// pixel floor(position / factor); background outside the map.
QImage Expected(const TGeoRaster& r, int level, TPoint tl, double m, int w, int h) {
  const TRasterLevelSize s0 = r.LevelSize(0), s = r.LevelSize(level);
  std::vector<std::uint32_t> px(static_cast<std::size_t>(s.Width) * s.Height);
  r.ReadWindow(level, 0, 0, s.Width, s.Height, s.Width, s.Height, px.data());
  const double fx = static_cast<double>(s0.Width) / s.Width, fy = static_cast<double>(s0.Height) / s.Height;
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double X = tl.x + (x + 0.5) / m, Y = tl.y + (y + 0.5) / m;
      if (X < 0 || Y < 0 || X >= s0.Width || Y >= s0.Height) {
        img.setPixel(x, y, Background);
        continue;
      }
      const int lx = std::min(s.Width - 1, static_cast<int>(std::floor(X / fx)));
      const int ly = std::min(s.Height - 1, static_cast<int>(std::floor(Y / fy)));
      img.setPixel(x, y, px[static_cast<std::size_t>(ly) * s.Width + lx]);
    }
  return img;
}

// Pixels of a and b that differ inside [2, w − 2) × [2, h − 2) (the frame left out).
int Differences(const QImage& a, const QImage& b, int w, int h) {
  int n = 0;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) ++n;
  return n;
}

// Pixels of a (inside the two-pixel border) that match neither b nor c: a picture composed while
// tiles arrive on other threads shows, at each pixel, the coarser data or the finer tile.
int DifferencesFromBoth(const QImage& a, const QImage& b, const QImage& c, int w, int h) {
  int n = 0;
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const QRgb v = a.pixel(x, y) & 0xFFFFFF;
      if (v != (b.pixel(x, y) & 0xFFFFFF) && v != (c.pixel(x, y) & 0xFFFFFF)) ++n;
    }
  return n;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TiledMap : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() {
    test::EnsureApp();
    // One tiled, deflated GeoTIFF (256 × 256 blocks, UTM 32N) for the whole suite; tests copy it.
    Suite = std::make_unique<test::TempDir>("tiledsuite");
    QImage img(RasterW, RasterH, QImage::Format_RGB32);
    for (int y = 0; y < RasterH; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
      for (int x = 0; x < RasterW; ++x) row[x] = PatternPixel(x, y);
    }
    const std::string bmp = Suite->Path("pattern.bmp");
    ASSERT_TRUE(img.save(QString::fromStdString(bmp), "BMP"));
    Shell(
        "gdal_translate -q -of GTiff -co TILED=YES -co BLOCKXSIZE=256 -co BLOCKYSIZE=256 -co "
        "COMPRESS=DEFLATE "
        "-a_srs EPSG:32632 -a_ullr 500000 5300000 520000 5285000 " +
        Quote(bmp) + " " + Quote(Suite->Path("pattern.tif")));
  }
  static void TearDownTestSuite() { Suite.reset(); }

  void SetUp() override {
    test::TempDirTest::SetUp();
    m = std::make_unique<TestMap>(nullptr);
    m->SetName("GeoMap1");
    m->SetBounds(0, 0, 300, 200);
    m->SetMaxMapImagePixels(Limit);
  }
  void TearDown() override { m.reset(); }

  // A copy of the suite's raster in the test's folder.
  std::string Raster(const std::string& name = "map.tif") {
    const std::string path = PathOf(name);
    fs::copy_file(Suite->Path("pattern.tif"), path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Shows (tl, m) and gives the picture composed.
  QImage Show(TPoint tl, double mag) {
    m->d()->view.TopLeft = tl;
    m->d()->view.Magnify = mag;
    m->Invalidate();
    return m->AuxBitmap().Image().copy(0, 0, m->Width(), m->Height());
  }
  // The level the control draws from at m: the preview's (level 3 here) when it suffices.
  static int LevelAt(const TGeoRaster& r, double mag, const TGeoMap& map) {
    const double previewFactor =
        static_cast<double>(RasterW) / TGeoMapPrivate::get(map).images.GrafBmp.Width();
    return previewFactor * mag <= 1 ? TGeoMapPrivate::get(map).rasterLevel : r.LevelForMagnification(mag);
  }
  TTileLoader* Loader() { return m->d()->images.Tiles.Loader.get(); }

  static inline std::unique_ptr<test::TempDir> Suite;
  std::unique_ptr<TestMap> m;
};

// A raster above the limit: tiled, in full-resolution pixels that agree with gdaltransform, with
// overviews built beside the file and the file's bytes unchanged.
TEST_F(TiledMap, ALargeRasterIsTiledInFullResolutionPixels) {
  const std::string file = Raster();
  const std::string before = Bytes(file);
  ASSERT_FALSE(fs::exists(file + ".ovr"));
  std::vector<int> progress;
  m->OnDataLoading = [&](TGraphic*, TProgressStage, std::uint8_t pct, bool, const TRect&,
                         const std::string&) { progress.push_back(pct); };
  m->LoadGeoRaster(file);
  EXPECT_TRUE(m->MapIsTiled());
  EXPECT_EQ(m->MapImgWidth(), RasterW);
  EXPECT_EQ(m->MapImgHeight(), RasterH);
  EXPECT_TRUE(fs::exists(file + ".ovr"));
  EXPECT_TRUE(Bytes(file) == before) << "the raster file was changed";
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  // The preview: the finest level within the limit (250 × 188, level 3).
  EXPECT_EQ(m->GeoRasterLevel(), 3);
  EXPECT_LE(std::int64_t{m->d()->images.GrafBmp.Width()} * m->d()->images.GrafBmp.Height(), Limit);

  std::vector<std::array<double, 2>> pixels;
  for (double fy : {0.0, 0.21, 0.5, 0.93, 1.0})
    for (double fx : {0.0, 0.37, 0.5, 0.81, 1.0})
      pixels.push_back({std::round(fx * RasterW), std::round(fy * RasterH)});
  const auto geo = test::GdalTransform(file, pixels, false);
  ASSERT_EQ(geo.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    double x = 0, y = 0;
    ASSERT_TRUE(m->d()->calib.CalcPixelCoordsF(geo[i][1], geo[i][0], x, y));
    EXPECT_NEAR(x, pixels[i][0], 0.5) << i;
    EXPECT_NEAR(y, pixels[i][1], 0.5) << i;
  }
  // A second load finds the overviews and builds nothing.
  progress.clear();
  m->LoadGeoRaster(file);
  EXPECT_TRUE(progress.empty());
  // A raster within the limit stays an ordinary map image.
  m->SetMaxMapImagePixels(std::int64_t{RasterW} * RasterH);
  m->LoadGeoRaster(file);
  EXPECT_FALSE(m->MapIsTiled());
  EXPECT_EQ(m->d()->images.GrafBmp.Width(), RasterW);
}

// The first paint shows the preview where no tile is decoded (never blank, never waiting); after
// WaitForTiles the picture is the level's pixels exactly.
TEST_F(TiledMap, APaintDrawsThePreviewAndWaitForTilesTheFullResolution) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  const TPoint tl{700, 500};
  const QImage first = Show(tl, 1.0);
  const int w = m->Width(), h = m->Height();
  first.save(QString::fromStdString(::test::PicturePath("tiled_before_wait.png")));
  // The decoders run on other threads from the moment the picture asks: a tile that is done
  // before the picture is copied shows already; every other pixel is the preview's.
  const QImage preview = Expected(r, 3, tl, 1.0, w, h), full = Expected(r, 0, tl, 1.0, w, h);
  EXPECT_EQ(DifferencesFromBoth(first, preview, full, w, h), 0) << "the first picture is not the preview";
  EXPECT_TRUE(m->WaitForTiles(-1));
  const QImage after = m->AuxBitmap().Image().copy(0, 0, w, h);
  after.save(QString::fromStdString(::test::PicturePath("tiled_after_wait.png")));
  EXPECT_EQ(Differences(after, full, w, h), 0);
  EXPECT_GT(Differences(preview, full, w, h), 0) << "the preview and the full resolution must differ here";
}

struct TViewCase {
  TPoint TopLeft;
  double Magnify;
};

// Every level, at views inside, across and beyond the map's edges: after WaitForTiles the picture
// equals the whole level read at once and drawn with the same nearest-pixel rule.
TEST_F(TiledMap, TheTiledPictureEqualsTheWholeLevelAtEveryMagnification) {
  const std::string file = Raster();
  m->SetBounds(0, 0, 400, 300);
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  const TViewCase cases[] = {
      {{0, 0}, 1.0},      {{1013, 777}, 2.0},   {{1800, 1400}, 1.0},  // level 0, into the corner
      {{-50, -40}, 0.75}, {{300, 200}, 0.5},    {{100, 900}, 0.3},    // levels 0, 1, 1
      {{0, 0}, 0.2},      {{-200, -100}, 0.13}, {{0, 0}, 0.1},        // level 2, 2, preview
      {{513, 511}, 1.37}, {{1999, 1499}, 1.0},
  };
  for (const TViewCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.TopLeft.x) + ", " + std::to_string(c.TopLeft.y) + " at " +
                 std::to_string(c.Magnify));
    Show(c.TopLeft, c.Magnify);
    ASSERT_TRUE(m->WaitForTiles(-1));
    const QImage got = m->AuxBitmap().Image().copy(0, 0, 400, 300);
    const int level = LevelAt(r, c.Magnify, *m);
    EXPECT_EQ(Differences(got, Expected(r, level, c.TopLeft, c.Magnify, 400, 300), 400, 300), 0)
        << "level " << level;
  }
}

// Before its tiles arrive, a closer view is drawn from the coarser tiles already decoded (here all
// of the view's level-1 tiles), not from the preview.
TEST_F(TiledMap, AMissingTileIsDrawnFromACoarserTileHeld) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  const TPoint tl{600, 400};
  Show(tl, 0.5);  // level 1
  ASSERT_TRUE(m->WaitForTiles(-1));
  const QImage first = Show(tl, 1.0);  // level 0: its tiles are only being decoded
  // Where a level-0 tile is not done yet, the level-1 tile held (never the preview).
  const QImage level1 = Expected(r, 1, tl, 1.0, 300, 200), level0 = Expected(r, 0, tl, 1.0, 300, 200);
  EXPECT_EQ(DifferencesFromBoth(first, level1, level0, 300, 200), 0);
  EXPECT_GT(Differences(level1, Expected(r, 3, tl, 1.0, 300, 200), 300, 200), 0)
      << "level 1 and the preview must differ here";
  ASSERT_TRUE(m->WaitForTiles(-1));
  EXPECT_EQ(Differences(m->AuxBitmap().Image(), Expected(r, 0, tl, 1.0, 300, 200), 300, 200), 0);
}

// A region to compose (TViewSpec::Clip): only its pixels are written, and they are the pixels a
// composition of the whole picture puts there.
TEST_F(TiledMap, OnlyThePixelsOfTheClipAreWritten) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  TGeoMapImages& images = m->d()->images;
  const TPoint tl{-30, 1300};  // the map's lower-left corner: background inside the clip too
  const QImage expected = Expected(r, 0, tl, 1.25, 200, 160);
  for (const TRect clip :
       {TRect{0, 0, 0, 0}, TRect{13, 7, 151, 93}, TRect{0, 150, 200, 160}, TRect{190, 0, 260, 50}}) {
    SCOPED_TRACE(std::to_string(clip.Left) + " " + std::to_string(clip.Top) + " " +
                 std::to_string(clip.Right) + " " + std::to_string(clip.Bottom));
    TBitmap target(200, 160);
    target.Image().fill(0xFF123456u);
    target.Canvas().SurfaceChanged();
    target.Canvas().Brush().SetColor(clSilver);
    TViewSpec spec(200, 160, tl, 1.25, false);
    spec.Clip = clip;
    DrawTiledMapImage(target, spec, images, false);
    const bool whole = clip.Right <= clip.Left;
    int outside = 0, wrong = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool in = whole || (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom);
        const QRgb p = target.Image().pixel(x, y);
        if (!in && p != 0xFF123456u) ++outside;
        if (in && (p & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) ++wrong;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrong, 0);
  }
}

// Pictures that are not the screen's decode their tiles at once: CopyToBMP shows the full
// resolution without WaitForTiles.
TEST_F(TiledMap, CopyToBMPDrawsTheFullResolutionAtOnce) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  TBitmap dest(260, 180);
  m->CopyToBMP(dest, TPoint{1200, 900}, 0.8, 0, 0, 260, 180);
  EXPECT_EQ(Differences(dest.Image(), Expected(r, 0, TPoint{1200, 900}, 0.8, 260, 180), 260, 180), 0);
}

// Panning across the whole raster with a cache of four tiles: the cache never holds more than
// its bound, and every view is exact once its tiles are in.
TEST_F(TiledMap, TheCacheStaysWithinItsBoundWhilePanning) {
  const std::string file = Raster();
  m->SetTileCacheBytes(4 * TGeoMap::MinTileCacheBytes);
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  const std::int64_t bound = m->TileCacheBytes();
  int views = 0;
  for (int y = 0; y < RasterH; y += 170)
    for (int x = 0; x < RasterW; x += 270) {
      Show(TPoint{x, y}, 1.0);
      ASSERT_TRUE(m->WaitForTiles(-1));
      ASSERT_NE(Loader(), nullptr);
      EXPECT_LE(Loader()->CachedBytes(), bound) << x << ", " << y;
      if (++views % 7 == 0) {
        const QImage got = m->AuxBitmap().Image().copy(0, 0, 300, 200);
        EXPECT_EQ(Differences(got, Expected(r, 0, TPoint{x, y}, 1.0, 300, 200), 300, 200), 0)
            << x << ", " << y;
      }
    }
  EXPECT_GE(Loader()->DecodedCount(), 48);  // every one of the 8 × 6 tiles of level 0, some again
  // Evicted tiles left their pixels for the next decodes.
  EXPECT_GE(Loader()->SpareBuffers(), 1u);
}

// Tiles follow the raster's blocks where the level is tiled, and are MapTileSize square where it
// is striped.
TEST(TiledMapTileSize, TilesFollowTheBlocks) {
  struct TCase {
    TRasterLevelSize Level, Block, Tile;
  };
  constexpr int T = TGeoMap::MapTileSize;
  const TCase cases[] = {
      {{2000, 1500}, {256, 256}, {256, 256}},  // tiled: the block
      {{2000, 1500}, {512, 512}, {512, 512}},
      {{2000, 1500}, {384, 256}, {384, 256}},  // within 256..MapTileSize on each side
      {{2000, 1500}, {128, 128}, {256, 256}},  // small blocks: the smallest multiple from 256 on
      {{2000, 1500}, {16, 100}, {256, 300}},
      {{2000, 1500}, {1024, 1024}, {T, T}},  // larger blocks: MapTileSize
      {{200, 100}, {256, 256}, {256, 256}},  // a level narrower than its one block
      {{2000, 1500}, {2000, 1}, {T, T}},     // striped
      {{2000, 1500}, {2000, 8}, {T, T}},
      {{2000, 1500}, {0, 0}, {T, T}},  // unknown
  };
  for (const TCase& c : cases) {
    const TRasterLevelSize t = TTileLoader::TileSizeFor(c.Level, c.Block);
    EXPECT_EQ(t, c.Tile) << c.Block.Width << " x " << c.Block.Height << ": " << t.Width << " x " << t.Height;
  }
}

// The loader of the suite's raster (256-pixel blocks) makes tiles of 256 pixels at every level;
// a striped copy gets tiles of MapTileSize. The pictures equal the level read whole either way.
TEST_F(TiledMap, TheLoaderTakesTheTileSizeFromTheBlocks) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  Show(TPoint{700, 300}, 1.0);
  ASSERT_TRUE(m->WaitForTiles(-1));
  ASSERT_NE(Loader(), nullptr);
  for (int level = 0; level < r.LevelCount(); ++level)
    EXPECT_EQ(Loader()->TileSize(level), (TRasterLevelSize{256, 256})) << level;
  EXPECT_EQ(Loader()->TileRect(TTileKey{0, 7, 5}), (std::array<std::int32_t, 4>{1792, 1280, 208, 220}));

  const std::string striped = PathOf("striped.tif");
  Shell("gdal_translate -q -of GTiff -co TILED=NO -co BLOCKYSIZE=16 " + Quote(file) + " " + Quote(striped));
  m->LoadGeoRaster(striped);
  ASSERT_TRUE(m->MapIsTiled());
  const TGeoRaster rs(striped);
  EXPECT_EQ(rs.BlockSize(0), (TRasterLevelSize{RasterW, 16}));
  const QImage got = Show(TPoint{700, 300}, 1.0);
  ASSERT_TRUE(m->WaitForTiles(-1));
  ASSERT_NE(Loader(), nullptr);
  EXPECT_EQ(Loader()->TileSize(0), (TRasterLevelSize{TGeoMap::MapTileSize, TGeoMap::MapTileSize}));
  EXPECT_EQ(Differences(m->AuxBitmap().Image(), Expected(rs, 0, TPoint{700, 300}, 1.0, 300, 200), 300, 200),
            0);
}

// A decoded tile is kept once: GDAL's block cache does not keep the blocks behind it.
TEST_F(TiledMap, DecodedTilesLeaveNoBlocksInGdalsCache) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const std::int64_t before = TGeoRaster::CachedBlockBytes();
  for (int x = 0; x < RasterW; x += 270) {
    Show(TPoint{x, 600}, 1.0);
    ASSERT_TRUE(m->WaitForTiles(-1));
  }
  ASSERT_NE(Loader(), nullptr);
  EXPECT_GE(Loader()->DecodedCount(), 8);
  // Without the release, each tile's 256 × 256 × 3 bytes of blocks would stay (8 tiles or more).
  EXPECT_LT(TGeoRaster::CachedBlockBytes() - before, std::int64_t{256} * 256 * 3)
      << "GDAL keeps the decoded blocks";
}

// The property: its default, the smallest value, values below it refused, copied by Assign.
TEST_F(TiledMap, TileCacheBytesIsCheckedAndCopiedByAssign) {
  EXPECT_EQ(m->TileCacheBytes(), TGeoMap::DefaultTileCacheBytes);
  EXPECT_EQ(TGeoMap::DefaultTileCacheBytes, 256LL * 1024 * 1024);
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{0}, TGeoMap::MinTileCacheBytes - 1}) {
    EXPECT_THROW(m->SetTileCacheBytes(bad), EORVGeoMapError) << bad;
    EXPECT_EQ(m->TileCacheBytes(), TGeoMap::DefaultTileCacheBytes);
  }
  m->SetTileCacheBytes(TGeoMap::MinTileCacheBytes);
  EXPECT_EQ(m->TileCacheBytes(), TGeoMap::MinTileCacheBytes);

  // Assign: the property and a tiled map that draws from its own decoders.
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  TestMap copy(nullptr);
  copy.SetBounds(0, 0, 300, 200);
  copy.Assign(*m);
  EXPECT_EQ(copy.TileCacheBytes(), TGeoMap::MinTileCacheBytes);
  EXPECT_TRUE(copy.MapIsTiled());
  copy.d()->view.TopLeft = TPoint{100, 100};
  copy.d()->view.Magnify = 1;
  copy.Invalidate();
  ASSERT_TRUE(copy.WaitForTiles(-1));
  const TGeoRaster r(file);
  EXPECT_EQ(Differences(copy.AuxBitmap().Image(), Expected(r, 0, TPoint{100, 100}, 1, 300, 200), 300, 200),
            0);
}

// The offset of TIFF tile (block) index i of the first image, read from the TileOffsets tag.
std::uint64_t TiffTileOffset(const std::string& bytes, std::size_t index) {
  auto u16 = [&](std::size_t o) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(o))) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(o + 1))) << 8;
  };
  auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
  if (bytes.substr(0, 2) != "II" || u16(2) != 42) return 0;  // little-endian classic TIFF only
  const std::size_t ifd = u32(4);
  const std::uint32_t n = u16(ifd);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    if (u16(e) != 324) continue;  // TileOffsets
    const std::uint32_t type = u16(e + 2), count = u32(e + 4);
    if (index >= count) return 0;
    const std::size_t values = count == 1 ? e + 8 : u32(e + 8);
    return type == 4 ? u32(values + 4 * index) : 0;
  }
  return 0;
}

// A tile whose data is damaged: drawn from the preview, reported once through OnTileError, never
// asked for again.
TEST_F(TiledMap, ADamagedTileIsDrawnFromThePreviewAndReportedOnce) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);  // overviews built from the intact file
  // Block (2, 2) of the 8 × 6 blocks of 256 pixels: tile (2, 2) of level 0 (tiles are the blocks).
  std::string bytes = Bytes(file);
  const std::uint64_t offset = TiffTileOffset(bytes, 2 * 8 + 2);
  ASSERT_GT(offset, 0u);
  for (std::size_t i = 0; i < 64; ++i) bytes[offset + i] = static_cast<char>(0xA5 ^ i);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  std::vector<std::string> errors;
  m->OnTileError = [&](TComponent* sender, const std::string& message) {
    EXPECT_EQ(sender, m.get());
    errors.push_back(message);
  };
  m->LoadGeoRaster(file);
  ASSERT_TRUE(m->MapIsTiled());
  const TGeoRaster r(file);
  // At magnification 1 the view shows tile (2, 2) in its columns 0..247 and the intact tile
  // (3, 2) in the rest.
  const TPoint tl{520, 520};
  Show(tl, 1.0);
  ASSERT_TRUE(m->WaitForTiles(-1));
  const QImage got = m->AuxBitmap().Image().copy(0, 0, 300, 200);
  got.save(QString::fromStdString(::test::PicturePath("tiled_damaged_tile.png")));
  // (Level 0 is lossless: its pixels are the pattern's.)
  QImage want = Expected(r, 3, tl, 1.0, 300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 768 - tl.x; x < 300; ++x) want.setPixel(x, y, PatternPixel(tl.x + x, tl.y + y));
  EXPECT_EQ(Differences(got, want, 300, 200), 0) << "not the preview beside the intact tile";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Component \"GeoMap1\": ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(file), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("tile 2, 2 of level 0"), std::string::npos) << errors[0];
  // Painted again and again: not asked for again, not reported again.
  const std::int64_t decoded = Loader()->DecodedCount();
  for (int i = 0; i < 3; ++i) {
    Show(TPoint{tl.x + i, tl.y}, 1.0);
    ASSERT_TRUE(m->WaitForTiles(-1));
  }
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(Loader()->DecodedCount(), decoded);
  // A picture for keeping draws the damaged area from the preview too.
  TBitmap dest(100, 100);
  m->CopyToBMP(dest, tl, 1.0, 0, 0, 100, 100);
  EXPECT_EQ(Differences(dest.Image(), Expected(r, 3, tl, 1.0, 100, 100), 100, 100), 0);
}

// The operations that need the whole map image in memory: refused naming the operation, or (the
// clipboard copy of the whole map) done on the preview.
TEST_F(TiledMap, WholeImageOperationsAreRefusedOrWorkOnThePreview) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  ASSERT_TRUE(m->MapIsTiled());
  struct TRow {
    const char* Operation;
    std::function<void()> Run;
  };
  const TRow rows[] = {
      {"MapBitmap", [&] { (void)m->MapBitmap(); }},
      {"SaveMap", [&] { m->SaveMap(PathOf("saved.png"), "id"); }},
      {"ResizeMap", [&] { m->ResizeMap(0.5); }},
      {"ResizeMap", [&] { m->ResizeMap(std::int32_t{500}); }},
      {"ExportGeoRaster", [&] { m->ExportGeoRaster(PathOf("export.tif")); }},
  };
  const TCalibData calib = m->CalibData();
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Operation);
    try {
      r.Run();
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind(std::string("Component \"GeoMap1\": ") + r.Operation + ": ", 0), 0u) << msg;
      EXPECT_NE(msg.find("is tiled"), std::string::npos) << msg;
    }
    EXPECT_TRUE(m->MapIsTiled());
    EXPECT_EQ(m->MapImgWidth(), RasterW);
    EXPECT_TRUE(m->CalibData() == calib);
  }
  EXPECT_FALSE(fs::exists(PathOf("saved.jpg")));
  EXPECT_FALSE(fs::exists(PathOf("saved.xml")));
  EXPECT_FALSE(fs::exists(PathOf("export.tif")));

  // The whole map to the clipboard: at the preview's scale, the preview's pixels.
  m->CopyEntireMapToClipboard();
  TBitmap clip;
  ASSERT_TRUE(ClipboardGetBitmap(clip));
  const TBitmap& preview = m->d()->images.GrafBmp;
  ASSERT_EQ(clip.Width(), preview.Width());
  ASSERT_EQ(clip.Height(), preview.Height());
  int differ = 0;
  for (int y = 0; y < preview.Height() - 1; ++y)
    for (int x = 0; x < preview.Width(); ++x)
      if ((clip.Image().pixel(x, y) & 0xFFFFFF) != (preview.Image().pixel(x, y) & 0xFFFFFF)) ++differ;
  EXPECT_EQ(differ, 0);
}

// Another map loaded, the map reloaded, and the control destroyed while tiles are being decoded:
// the decoders stop cleanly (run under AddressSanitizer too).
TEST_F(TiledMap, LoadingAnotherMapOrDestroyingTheControlWhileDecoding) {
  const std::string file = Raster();
  m->SetBounds(0, 0, 1200, 900);
  m->LoadGeoRaster(file);
  Show(TPoint{0, 0}, 1.0);  // 3 × 2 tiles requested
  TBitmap other(50, 40);
  m->SetMapBitmap(other);
  EXPECT_FALSE(m->MapIsTiled());
  EXPECT_EQ(m->d()->images.Tiles.Loader, nullptr);
  EXPECT_TRUE(m->WaitForTiles(100));
  m->LoadGeoRaster(file);
  Show(TPoint{100, 100}, 1.5);
  m->LoadGeoRaster(file);  // the same map again: a fresh loader
  Show(TPoint{400, 300}, 1.0);
  m.reset();  // destroyed with requests queued
  // Events queued for the destroyed control are dropped.
  QCoreApplication::processEvents();
  SUCCEED();
}

// Where the overviews cannot be written (here a folder stands where the side file would go), the
// map is still tiled and drawn from the full resolution.
TEST_F(TiledMap, WithoutOverviewsTheMapIsDrawnFromTheFullResolution) {
  const std::string file = Raster();
  fs::create_directory(file + ".ovr");
  m->LoadGeoRaster(file);
  ASSERT_TRUE(m->MapIsTiled());
  EXPECT_EQ(m->GeoRasterLevel(), 0);
  EXPECT_LE(std::int64_t{m->d()->images.GrafBmp.Width()} * m->d()->images.GrafBmp.Height(), Limit);
  const TGeoRaster r(file);
  ASSERT_EQ(r.LevelCount(), 1);
  Show(TPoint{300, 300}, 0.6);
  ASSERT_TRUE(m->WaitForTiles(-1));
  const QImage got = m->AuxBitmap().Image().copy(0, 0, 300, 200);
  EXPECT_EQ(Differences(got, Expected(r, 0, TPoint{300, 300}, 0.6, 300, 200), 300, 200), 0);
}

// Arriving tiles mark the picture through the event loop, without WaitForTiles.
TEST_F(TiledMap, ArrivingTilesMarkThePictureThroughTheEventLoop) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  const TPoint tl{900, 700};
  Show(tl, 1.0);
  ASSERT_NE(Loader(), nullptr);
  ASSERT_TRUE(Loader()->WaitIdle(-1));  // decoded, not yet shown
  // The worker posts after it finished the tile: wait for that call (at most about 10 s). It
  // marks the picture (or, were the widget shown, gets it painted).
  const int paints = m->paints.Raw();
  auto arrived = [&] { return m->PaintMarked() || m->paints.Raw() != paints; };
  for (int i = 0; i < 1000 && !arrived(); ++i) {
    QCoreApplication::processEvents();
    if (!arrived()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(arrived());
  const QImage got = m->AuxBitmap().Image().copy(0, 0, 300, 200);
  EXPECT_EQ(Differences(got, Expected(r, 0, tl, 1.0, 300, 200), 300, 200), 0);
}

// Centring on a place works over the whole full resolution, not only over the preview's size.
TEST_F(TiledMap, CentringReachesEveryPartOfTheFullResolution) {
  m->LoadGeoRaster(Raster());
  ASSERT_TRUE(m->MapIsTiled());
  ASSERT_LT(m->d()->images.GrafBmp.Width(), RasterW / 2);
  double lat = 0, lon = 0;
  ASSERT_TRUE(m->d()->calib.CalcGeoCoords(RasterW - 300.0, RasterH - 250.0, lat, lon));
  m->BringLocationToCenter(lat, lon);
  const TPoint tl = m->d()->view.TopLeft;
  const double mag = m->d()->view.Magnify;
  // The place lies at the picture's centre (within the rounding of the top-left corner).
  EXPECT_NEAR(tl.x + m->Width() / (2 * mag), RasterW - 300.0, 1.0 / mag + 1);
  EXPECT_NEAR(tl.y + m->Height() / (2 * mag), RasterH - 250.0, 1.0 / mag + 1);
}

// Full-size reads of the RGB raster against the pattern: one block (read from the block itself),
// blocks cut at the raster's edges, windows across blocks (through band planes), the whole level
// (several strips of planes) and odd sizes (the tail of the interleaving).
TEST_F(TiledMap, FullSizeReadsAreThePatternWhateverTheWindow) {
  const TGeoRaster r(Raster());
  struct TCase {
    int X, Y, W, H;
  };
  const TCase cases[] = {
      {256, 512, 256, 256},    // one block
      {1792, 1280, 208, 220},  // the corner block, cut at both edges
      {1792, 0, 208, 256},     // a block cut at the right edge
      {0, 1280, 256, 220},     // a block cut at the bottom
      {100, 100, 256, 256},    // a block's size across four blocks
      {0, 0, 2000, 1500},      // the whole level
      {1, 3, 1999, 701},       // odd sizes
      {17, 900, 1, 1},        {255, 255, 2, 2},
  };
  for (const TCase& c : cases) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(c.W) * c.H, 0);
    r.ReadWindow(0, c.X, c.Y, c.W, c.H, c.W, c.H, px.data());
    int wrong = 0;
    std::string first;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const std::uint32_t got = px[static_cast<std::size_t>(y) * c.W + x],
                            want = PatternPixel(c.X + x, c.Y + y);
        if (got != want && wrong++ == 0)
          first = "at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got) +
                  " for " + std::to_string(want);
      }
    EXPECT_EQ(wrong, 0) << "window " << c.X << ", " << c.Y << ", " << c.W << " x " << c.H << "; first "
                        << first;
  }
}

// Dropping GDAL's blocks behind a window (what a tile decoder does after each tile) drops the
// blocks that hold its pixels, of every band, and keeps the others; a window outside the level,
// an empty one or a level out of range drops nothing.
TEST_F(TiledMap, ReleasingAWindowDropsItsBlocksAlone) {
  const TGeoRaster r(Raster());
  const std::int64_t before = TGeoRaster::CachedBlockBytes();
  std::vector<std::uint32_t> px(512 * 256);
  r.ReadWindow(0, 0, 0, 512, 256, 512, 256, px.data());  // blocks (0, 0) and (1, 0)
  const std::int64_t two = TGeoRaster::CachedBlockBytes() - before;
  ASSERT_GE(two, 2 * 256 * 256 * 3) << "the blocks of three bands are cached";
  r.ReleaseCachedBlocks(0, 300, 10, 5, 5);  // inside block (1, 0)
  EXPECT_EQ(TGeoRaster::CachedBlockBytes() - before, two / 2);
  for (const std::array<int, 5>& nothing : {std::array<int, 5>{0, -50, -50, 10, 10},
                                            {0, 2000, 0, 10, 10},
                                            {0, 0, 0, 0, 10},
                                            {0, 0, 0, 10, -1},
                                            {9, 0, 0, 256, 256},
                                            {-1, 0, 0, 256, 256}}) {
    r.ReleaseCachedBlocks(nothing[0], nothing[1], nothing[2], nothing[3], nothing[4]);
    EXPECT_EQ(TGeoRaster::CachedBlockBytes() - before, two / 2) << nothing[0] << ": " << nothing[1];
  }
  r.ReleaseCachedBlocks(0, 255, 255, 1, 1);  // the last pixel of block (0, 0)
  EXPECT_EQ(TGeoRaster::CachedBlockBytes() - before, 0);
}

// Every tile a view shows is decoded once: a view decodes the tiles it covers and no others (at
// the full resolution and at a coarser level), showing it again decodes nothing, and a view moved
// by a tile decodes only the tiles it adds.
TEST_F(TiledMap, EachTileOfAViewIsDecodedOnce) {
  const std::string file = Raster();
  m->LoadGeoRaster(file);
  const TGeoRaster r(file);
  struct TCase {
    TPoint Tl;
    double Mag;
    int New;  // tiles the view adds
  };
  const TCase cases[] = {
      {{700, 300}, 1.0, 2},    // level 0: columns 2 and 3 of row 1
      {{700, 300}, 1.0, 0},    // the same view again
      {{956, 300}, 1.0, 1},    // a tile further: column 4 only
      {{700, 300}, 0.5, 4},    // level 1: columns 1 and 2 of rows 0 and 1
      {{0, 0}, 0.5, 1},        // column 0 of row 0 only
      {{1650, 1300}, 1.0, 2},  // columns 6 and 7 (cut at both edges) of row 5
  };
  std::set<std::array<int, 3>> seen;
  std::int64_t decoded = 0;
  for (const TCase& c : cases) {
    Show(c.Tl, c.Mag);
    ASSERT_TRUE(m->WaitForTiles(-1));
    ASSERT_NE(Loader(), nullptr);
    // The tiles the picture's pixel centres fall in.
    const int level = r.LevelForMagnification(c.Mag);
    const TRasterLevelSize s = r.LevelSize(level);
    const double f = static_cast<double>(RasterW) / s.Width;
    std::set<std::array<int, 3>> covered;
    for (int y = 0; y < m->Height(); ++y)
      for (int x = 0; x < m->Width(); ++x) {
        const double X = c.Tl.x + (x + 0.5) / c.Mag, Y = c.Tl.y + (y + 0.5) / c.Mag;
        if (X >= RasterW || Y >= RasterH) continue;
        covered.insert({level, static_cast<int>(X / f) / 256, static_cast<int>(Y / f) / 256});
      }
    int added = 0;
    for (const auto& t : covered) {
      added += seen.insert(t).second ? 1 : 0;
      QImage img;
      EXPECT_TRUE(Loader()->Find(TTileKey{t[0], t[1], t[2]}, img, false))
          << t[0] << ": " << t[1] << ", " << t[2];
    }
    EXPECT_EQ(added, c.New) << c.Tl.x << ", " << c.Tl.y << " at " << c.Mag;
    EXPECT_EQ(Loader()->DecodedCount() - decoded, added) << c.Tl.x << ", " << c.Tl.y << " at " << c.Mag;
    decoded = Loader()->DecodedCount();
  }
}

// The tiles' memory is reused while panning with a small cache: it stays near the cache's bound
// (the slots of evicted tiles take the next ones), it does not grow with every tile decoded.
TEST_F(TiledMap, TileMemoryStaysNearTheCacheBoundWhilePanning) {
  const std::string file = Raster();
  m->SetTileCacheBytes(4 * TGeoMap::MinTileCacheBytes);
  m->LoadGeoRaster(file);
  const std::int64_t bound = m->TileCacheBytes();
  for (int y = 0; y < RasterH; y += 170)
    for (int x = 0; x < RasterW; x += 270) {
      Show(TPoint{x, y}, 1.0);
      ASSERT_TRUE(m->WaitForTiles(-1));
      ASSERT_NE(Loader(), nullptr);
      // The bound, the tiles being decoded and cut edge tiles in whole slots: a few slabs.
      EXPECT_LE(Loader()->PixelBytes(), bound + 4 * TGeoMap::MinTileCacheBytes) << x << ", " << y;
    }
  EXPECT_GE(Loader()->DecodedCount(), 48);
  // Smaller again: the slabs left empty are given back.
  m->SetTileCacheBytes(TGeoMap::MinTileCacheBytes);
  EXPECT_LE(Loader()->PixelBytes(), bound);
}

// A tile copied out of the cache stays valid after its loader is gone (another map loaded).
TEST_F(TiledMap, ATileHeldOutsideTheCacheOutlivesItsLoader) {
  m->LoadGeoRaster(Raster());
  Show(TPoint{600, 300}, 1.0);
  ASSERT_TRUE(m->WaitForTiles(-1));
  QImage tile;
  ASSERT_TRUE(Loader()->Find(TTileKey{0, 2, 1}, tile, false));
  m->LoadGeoRaster(Raster("other.tif"));
  Show(TPoint{0, 0}, 1.0);
  ASSERT_TRUE(m->WaitForTiles(-1));
  m.reset();
  ASSERT_EQ(tile.width(), 256);
  ASSERT_EQ(tile.height(), 256);
  int wrong = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) wrong += tile.pixel(x, y) != PatternPixel(512 + x, 256 + y) ? 1 : 0;
  EXPECT_EQ(wrong, 0);
}

// Tile images over the slots of the pool: distinct slots while held, the slot of a dropped image
// taken by the next (no fresh memory), a new slab only when every slot is taken, a copy keeping
// its slot, edge tiles in the slots of full ones, bad sizes refused with a null image.
TEST(TilePixels, SlotsAreReusedAndNewSlabsComeOnlyWhenAllAreTaken) {
  constexpr std::int64_t Slot = 256 * 256 * 4;
  TTilePixels pool(4 * Slot);  // slabs of four slots of 256 × 256 pixels
  std::vector<QImage> held;
  std::set<const std::uint32_t*> taken;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t* px = nullptr;
    held.push_back(pool.Take(256, 256, 256, 256, px));
    ASSERT_FALSE(held.back().isNull());
    EXPECT_EQ(held.back().size(), QSize(256, 256));
    EXPECT_EQ(held.back().format(), QImage::Format_RGB32);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(held.back().constBits()), px);
    taken.insert(px);
  }
  EXPECT_EQ(taken.size(), 4u);
  EXPECT_EQ(pool.SlabBytes(), 4 * Slot);
  EXPECT_EQ(pool.FreeSlots(), 0u);

  const auto* dropped = reinterpret_cast<const std::uint32_t*>(held[2].constBits());
  held[2] = QImage();
  EXPECT_EQ(pool.FreeSlots(), 1u);
  std::uint32_t* px = nullptr;
  held[2] = pool.Take(256, 256, 256, 256, px);
  EXPECT_EQ(px, dropped);
  EXPECT_EQ(pool.SlabBytes(), 4 * Slot);

  QImage more = pool.Take(256, 256, 256, 256, px);
  ASSERT_FALSE(more.isNull());
  EXPECT_EQ(pool.SlabBytes(), 8 * Slot);
  EXPECT_EQ(taken.count(px), 0u);
  const QImage copy = more;
  more = QImage();
  EXPECT_EQ(pool.FreeSlots(), 3u) << "a copy keeps its slot";

  QImage edge = pool.Take(100, 50, 256, 256, px);
  ASSERT_FALSE(edge.isNull());
  EXPECT_EQ(edge.size(), QSize(100, 50));
  EXPECT_EQ(edge.bytesPerLine(), 400);
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(edge.constBits()), px);
  EXPECT_EQ(pool.FreeSlots(), 2u);

  struct TBad {
    std::int32_t W, H, SlotW, SlotH;
  };
  for (const TBad& b : {TBad{0, 10, 256, 256}, TBad{10, -1, 256, 256}, TBad{257, 10, 256, 256},
                        TBad{10, 300, 256, 256}, TBad{1, 1, 0, 0}}) {
    px = reinterpret_cast<std::uint32_t*>(&px);
    EXPECT_TRUE(pool.Take(b.W, b.H, b.SlotW, b.SlotH, px).isNull()) << b.W << " x " << b.H;
    EXPECT_EQ(px, nullptr);
  }
}

// An image handed out stays valid after the pool: its slab goes with the last image over it. Trim
// gives back the slabs whose slots are all free and keeps those in use.
TEST(TilePixels, ImagesOutliveThePoolAndTrimKeepsSlabsInUse) {
  QImage kept;
  {
    TTilePixels pool(2 * 256 * 256 * 4);
    std::uint32_t* px = nullptr;
    kept = pool.Take(16, 8, 256, 256, px);
    ASSERT_NE(px, nullptr);
    for (std::uint32_t i = 0; i < 16 * 8; ++i) px[i] = 0xFF000000u | i;
    QImage a = pool.Take(256, 256, 256, 256, px);  // the slab's other slot
    QImage b = pool.Take(256, 256, 256, 256, px);  // a second slab
    EXPECT_EQ(pool.SlabBytes(), 4 * 256 * 256 * 4);
    a = QImage();
    b = QImage();
    pool.Trim();
    EXPECT_EQ(pool.SlabBytes(), 2 * 256 * 256 * 4) << "the slab of the kept image stays";
  }
  const auto* p = reinterpret_cast<const std::uint32_t*>(kept.constBits());
  for (std::uint32_t i = 0; i < 16 * 8; ++i) ASSERT_EQ(p[i], 0xFF000000u | i) << i;
}

}  // namespace
}  // namespace orv
