// TGeoMap with georeferenced rasters: loading (level choice, calibration) against gdaltransform, drawing, the
// GeoTIFF export read back by GDAL, bad rasters that leave the control alone, landmarks from vector layers.
#include "testmap.h"

#include <base/errors.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include "gdaltools.h"
#include "tempdir.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TestMap;

using test::GdalTransform;
using test::Quote;
using test::Shell;

// The marker of the test rasters: a red square of 10 × 10 pixels at (MarkX, MarkY) of the full
// resolution, on a grey ramp.
constexpr int MarkX = 60, MarkY = 40;
constexpr TColor MarkColor = 0x0000FF;  // red (0x00BBGGRR)

class GeoRasterMap : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  void SetUp() override {
    test::TempDirTest::SetUp();
    m.SetName("GeoMap1");
    m.SetBounds(0, 0, 320, 240);
  }

  // A w × h BMP with the marker, the source of the test rasters.
  std::string Source(int w, int h) {
    const std::string path = PathOf("src_" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
    if (fs::exists(path)) return path;
    TBitmap b(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool mark = x >= MarkX && x < MarkX + 10 && y >= MarkY && y < MarkY + 10;
        const int g = 80 + (x + y) % 120;
        b.SetPixel(x, y, mark ? MarkColor : RGBColor(g, g, 255 - g));
      }
    b.SaveToFile(path);
    return path;
  }
  // gdal_translate of the source with the given georeferencing options to name (a GeoTIFF).
  std::string Raster(const std::string& name, const std::string& options, int w = 300, int h = 200) {
    const std::string path = PathOf(name);
    Shell("gdal_translate -q -of GTiff " + options + " " + Quote(Source(w, h)) + " " + Quote(path));
    return path;
  }

  // Checks the control's conversions against gdaltransform on file in both directions at a spread
  // of pixels of the map image; scale = full-resolution pixels per map-image pixel.
  void ExpectAgreesWithGdal(const std::string& file, double scale, double tol) {
    const TCalibrationEngine& e = m.d()->calib;
    const int w = m.MapImgWidth(), h = m.MapImgHeight();
    std::vector<std::array<double, 2>> image, full;
    for (double fy : {0.0, 0.13, 0.5, 0.77, 1.0})
      for (double fx : {0.0, 0.31, 0.5, 0.9, 1.0}) {
        image.push_back({std::round(fx * w), std::round(fy * h)});
        full.push_back({image.back()[0] * scale, image.back()[1] * scale});
      }
    const auto geo = GdalTransform(file, full, false);
    ASSERT_EQ(geo.size(), image.size());
    std::vector<std::array<double, 2>> lonlat;
    for (std::size_t i = 0; i < image.size(); ++i) {
      double x = 0, y = 0;
      ASSERT_TRUE(e.CalcPixelCoordsF(geo[i][1], geo[i][0], x, y));
      EXPECT_NEAR(x, image[i][0], tol) << "pixel " << image[i][0] << ", " << image[i][1];
      EXPECT_NEAR(y, image[i][1], tol) << "pixel " << image[i][0] << ", " << image[i][1];
      double lat = 0, lon = 0;
      ASSERT_TRUE(e.CalcGeoCoords(image[i][0], image[i][1], lat, lon));
      lonlat.push_back({lon, lat});
      // The control's own integer conversions agree with the engine's.
      bool valid = false;
      const auto ix = static_cast<std::int32_t>(image[i][0]), iy = static_cast<std::int32_t>(image[i][1]);
      EXPECT_NEAR(m.CalcLatitude(ix, iy, valid), lat, 1e-9);
      EXPECT_TRUE(valid);
    }
    const auto back = GdalTransform(file, lonlat, true);
    ASSERT_EQ(back.size(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i) {
      EXPECT_NEAR(back[i][0] / scale, image[i][0], tol) << "pixel " << image[i][0] << ", " << image[i][1];
      EXPECT_NEAR(back[i][1] / scale, image[i][1], tol) << "pixel " << image[i][0] << ", " << image[i][1];
    }
  }

  // Everything a failed load must leave as it was.
  struct TSnapshot {
    std::string Name;
    std::int32_t W, H;
    TCalibData Calib;
    TCalibModel Model;
    TColor Pixel;
    std::int32_t Level;
  };
  TSnapshot Snap() {
    return {m.MapImgFile(),
            m.MapImgWidth(),
            m.MapImgHeight(),
            m.d()->calib.CalibData(),
            m.d()->calib.CalibModel(),
            m.d()->images.GrafBmp.Pixel(MarkX + 5, MarkY + 5),
            m.GeoRasterLevel()};
  }
  void ExpectUnchanged(const TSnapshot& s) {
    EXPECT_EQ(m.MapImgFile(), s.Name);
    EXPECT_EQ(m.MapImgWidth(), s.W);
    EXPECT_EQ(m.MapImgHeight(), s.H);
    EXPECT_TRUE(m.d()->calib.CalibData() == s.Calib);
    EXPECT_EQ(m.d()->calib.CalibModel(), s.Model);
    EXPECT_EQ(m.d()->images.GrafBmp.Pixel(MarkX + 5, MarkY + 5), s.Pixel);
    EXPECT_EQ(m.GeoRasterLevel(), s.Level);
  }

  TestMap m{nullptr};
};

struct TCrsCase {
  const char* Name;
  const char* Options;  // gdal_translate georeferencing of the 300 × 200 source
  TCalibModel Model;
};

const TCrsCase CrsCases[] = {
    {"WGS 84", "-a_srs EPSG:4326 -a_ullr 10 48 11.5 47", cmEquiRect},
    {"WGS 84 / UTM 32N", "-a_srs EPSG:32632 -a_ullr 500000 5300000 530000 5280000", cmUTM},
    {"ETRS89 / UTM 33N", "-a_srs EPSG:25833 -a_ullr 380000 5820000 410000 5800000", cmUTM},
    {"Lambert 93 (conformal conic)", "-a_srs EPSG:2154 -a_ullr 640000 6870000 670000 6850000",
     cmConicConformal},
};

TEST_F(GeoRasterMap, LoadsEachCoordinateSystemAndAgreesWithGdaltransform) {
  int n = 0;
  for (const TCrsCase& c : CrsCases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Raster("crs" + std::to_string(n++) + ".tif", c.Options);
    m.LoadGeoRaster(file);
    EXPECT_EQ(m.MapImgFile(), file);
    EXPECT_EQ(m.MapImgWidth(), 300);
    EXPECT_EQ(m.MapImgHeight(), 200);
    EXPECT_EQ(m.GeoRasterLevel(), 0);
    EXPECT_EQ(m.d()->calib.CalibModel(), c.Model);
    EXPECT_EQ(m.d()->calib.CalibData().MapFName, file);
    // The picture is the raster's: the marker where it was drawn, the ramp beside it.
    EXPECT_EQ(m.d()->images.GrafBmp.Pixel(MarkX + 5, MarkY + 5), MarkColor);
    EXPECT_NE(m.d()->images.GrafBmp.Pixel(MarkX - 5, MarkY + 5), MarkColor);
    ExpectAgreesWithGdal(file, 1.0, 0.5);
    // The marker's centre, placed by GDAL, lands on the marker in the control.
    const auto geo = GdalTransform(file, {{MarkX + 5.0, MarkY + 5.0}}, false);
    ASSERT_EQ(geo.size(), 1u);
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(m.CalcPixelCoords(geo[0][1], geo[0][0], x, y));
    EXPECT_EQ(m.d()->images.GrafBmp.Pixel(x, y), MarkColor) << x << ", " << y;
  }
}

TEST_F(GeoRasterMap, DrawsEachRasterWithItsGrid) {
  int n = 0;
  for (const TCrsCase& c : CrsCases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Raster("draw" + std::to_string(n++) + ".tif", c.Options);
    m.LoadGeoRaster(file);
    m.SetShowGrat(c.Model == cmUTM ? sgUTMGrid : sgLines);
    // Centred on the marker as GDAL places it, at magnification 2: the marker is drawn at the
    // control's centre.
    const auto geo = GdalTransform(file, {{MarkX + 5.0, MarkY + 5.0}}, false);
    ASSERT_EQ(geo.size(), 1u);
    m.SetMagnification(2);
    ASSERT_TRUE(m.BringLocationToPoint(geo[0][1], geo[0][0], TPoint{160, 120}));
    const TBitmap& pic = m.AuxBitmap();
    EXPECT_EQ(pic.Pixel(160, 120), MarkColor);
    EXPECT_NE(pic.Pixel(160 - 20, 120), MarkColor);
    // The grid crosses the picture: some pixels in the grid colour.
    int grid = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) grid += pic.Pixel(x, y) == clBlue;
    EXPECT_GT(grid, 100);
    const std::string png = "georaster_view_" + std::to_string(n) + ".png";
    pic.SaveToPngFile(PathOf(png));
    if (const char* keep = std::getenv("ORV_KEEP_PICTURES"))
      fs::copy_file(PathOf(png), std::string(keep) + "/" + png, fs::copy_options::overwrite_existing);
    m.SetMagnification(1);
  }
}

TEST_F(GeoRasterMap, ExportedGeoTiffGivesTheControlsCornersInGdal) {
  int n = 0;
  for (const TCrsCase& c : CrsCases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Raster("in" + std::to_string(n) + ".tif", c.Options);
    m.LoadGeoRaster(file);
    const std::string out = PathOf("out" + std::to_string(n++) + ".tif");
    m.ExportGeoRaster(out);
    EXPECT_EQ(m.MapImgFile(), file);  // exporting does not rename the map image
    // GDAL's position of each corner (and the centre) of the exported file, converted back by
    // the control, lands within a pixel of that corner.
    const std::vector<std::array<double, 2>> corners = {{0, 0}, {300, 0}, {0, 200}, {300, 200}, {150, 100}};
    const auto geo = GdalTransform(out, corners, false);
    ASSERT_EQ(geo.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      double x = 0, y = 0;
      ASSERT_TRUE(m.d()->calib.CalcPixelCoordsF(geo[i][1], geo[i][0], x, y));
      EXPECT_NEAR(x, corners[i][0], 1.0) << i;
      EXPECT_NEAR(y, corners[i][1], 1.0) << i;
    }
    // The pixels went along: the exported file read back shows the marker.
    TestMap back(nullptr);
    back.LoadGeoRaster(out);
    EXPECT_EQ(back.d()->images.GrafBmp.Pixel(MarkX + 5, MarkY + 5), MarkColor);
    EXPECT_EQ(back.MapImgWidth(), 300);
    const std::string info = Shell("gdalinfo " + Quote(out));
    if (c.Model == cmEquiRect || c.Model == cmUTM) {
      EXPECT_NE(info.find("GeoTransform ="), std::string::npos) << info;  // a geotransform
      // gdalinfo's corners (upper left, lower left, lower right, upper right) in WGS 84 lie
      // within a pixel of the control's corners.
      const nlohmann::json j = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(out)), nullptr, false);
      ASSERT_TRUE(j.contains("wgs84Extent")) << info;
      const auto& ring = j["wgs84Extent"]["coordinates"][0];
      const std::array<std::array<double, 2>, 4> expected{{{0, 0}, {0, 200}, {300, 200}, {300, 0}}};
      for (std::size_t i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        ASSERT_TRUE(m.d()->calib.CalcPixelCoordsF(ring[i][1].get<double>(), ring[i][0].get<double>(), x, y));
        EXPECT_NEAR(x, expected[i][0], 1.0) << i;
        EXPECT_NEAR(y, expected[i][1], 1.0) << i;
      }
    } else {
      EXPECT_NE(info.find("GCP["), std::string::npos) << info;  // ground control points
    }
  }
}

TEST_F(GeoRasterMap, ExportWithoutAMapImageIsRefused) {
  try {
    m.ExportGeoRaster(PathOf("none.tif"));
    FAIL() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Component \"GeoMap1\": ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(fs::exists(PathOf("none.tif")));
}

// The image held is the finest level that fits the limit. A raster whose full resolution is above
// the limit is a tiled map: the image held is then its preview, and the map's own pixels (size,
// calibration) are those of the full resolution.
TEST_F(GeoRasterMap, ChoosesTheFinestOverviewThatFitsTheLimit) {
  const std::string file = Raster("big.tif", CrsCases[1].Options, 400, 300);
  Shell("gdaladdo -q -r average " + Quote(file) + " 2 4");
  struct TRow {
    std::int64_t Limit;
    int Level, W, H;  // level and size of the image held
    bool Tiled;
  };
  const TRow rows[] = {
      {120000, 0, 400, 300, false},  // full resolution fits exactly
      {119999, 1, 200, 150, true},   // one pixel less: the first overview, as the tiled map's preview
      {30000, 1, 200, 150, true},   {29999, 2, 100, 75, true}, {7500, 2, 100, 75, true},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Limit);
    m.SetMaxMapImagePixels(r.Limit);
    m.LoadGeoRaster(file);
    EXPECT_EQ(m.GeoRasterLevel(), r.Level);
    EXPECT_EQ(m.MapIsTiled(), r.Tiled);
    EXPECT_EQ(m.d()->images.GrafBmp.Width(), r.W);
    EXPECT_EQ(m.d()->images.GrafBmp.Height(), r.H);
    EXPECT_EQ(m.MapImgWidth(), 400);
    EXPECT_EQ(m.MapImgHeight(), 300);
    ExpectAgreesWithGdal(file, 1.0, 0.5);
  }
}

// Above the limit the map is tiled and gets overviews (beside the file); when even the coarsest
// level exceeds the limit, the preview is that level shrunk to the limit.
TEST_F(GeoRasterMap, ARasterLargerThanEveryLevelIsReadShrunkToTheLimit) {
  const std::string file = Raster("noovr.tif", CrsCases[0].Options, 400, 300);
  m.SetMaxMapImagePixels(20000);
  m.LoadGeoRaster(file);
  EXPECT_TRUE(m.MapIsTiled());
  EXPECT_EQ(m.GeoRasterLevel(), 1);  // the one overview built (200 × 150) is still too large
  const TBitmap& preview = m.d()->images.GrafBmp;
  EXPECT_LE(std::int64_t{preview.Width()} * preview.Height(), 20000);
  EXPECT_EQ(preview.Width(), 163);
  EXPECT_EQ(preview.Height(), 122);
  EXPECT_EQ(m.MapImgWidth(), 400);
  EXPECT_EQ(m.MapImgHeight(), 300);
  ExpectAgreesWithGdal(file, 1.0, 0.5);
}

TEST_F(GeoRasterMap, BadRastersRaiseNamingTheFileAndLeaveTheControlAlone) {
  const std::string good = Raster("good.tif", CrsCases[0].Options);
  // A truncated GeoTIFF: the first 2000 bytes of a good one (strips cut off).
  const std::string whole = Raster("whole.tif", CrsCases[1].Options);
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(PathOf("cut.tif"), std::ios::binary).write(bytes.data(), 2000);
  }
  Shell("gdal_translate -q -of GTiff " + Quote(Source(300, 200)) + " " + Quote(PathOf("plain.tif")));
  // A PNG with a world file of zero pixel size (and a coordinate system beside it).
  Shell("gdal_translate -q -of PNG " + Quote(Source(300, 200)) + " " + Quote(PathOf("zero.png")));
  std::ofstream(PathOf("zero.pgw")) << "0\n0\n0\n0\n10\n48\n";
  // A local (engineering) coordinate system.
  Shell("gdal_translate -q -of GTiff -a_srs 'LOCAL_CS[\"site\",UNIT[\"metre\",1]]' -a_ullr 0 200 300 0 " +
        Quote(Source(300, 200)) + " " + Quote(PathOf("local.tif")));
  std::ofstream(PathOf("text.tif")) << "not a raster\n";
  const std::vector<std::string> bad = {PathOf("cut.tif"),   PathOf("plain.tif"), PathOf("zero.png"),
                                        PathOf("local.tif"), PathOf("text.tif"),  PathOf("missing.tif")};
  m.LoadGeoRaster(good);
  for (const std::string& file : bad) {
    SCOPED_TRACE(file);
    const TSnapshot before = Snap();
    try {
      m.LoadGeoRaster(file);
      FAIL() << "no error";
    } catch (const EORVGeoMapError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind("Component \"GeoMap1\": ", 0), 0u) << msg;
      EXPECT_NE(msg.find(file), std::string::npos) << msg;
    }
    ExpectUnchanged(before);
    EXPECT_EQ(m.MapImgFile(), good);
  }
  // A world file of zero pixel size is named as such.
  try {
    m.LoadGeoRaster(PathOf("zero.png"));
  } catch (const EORVGeoMapError& e) {
    EXPECT_NE(std::string(e.what()).find("zero pixel size"), std::string::npos) << e.what();
  }
}

// A scan with a bare world file (no coordinate system beside it) opens with an assumed system,
// placed as GDAL places it under that system; without one it is refused. A system the file names
// wins over the assumed one.
TEST_F(GeoRasterMap, ABareWorldFileOpensWithAnAssumedSystem) {
  Shell("gdal_translate -q -of PNG " + Quote(Source(300, 200)) + " " + Quote(PathOf("bare.png")));
  std::remove(PathOf("bare.png.aux.xml").c_str());
  // 0.01° per pixel, the top-left pixel's centre at 10.005° E, 47.995° N.
  std::ofstream(PathOf("bare.pgw")) << "0.01\n0\n0\n-0.01\n10.005\n47.995\n";
  EXPECT_THROW(m.LoadGeoRaster(PathOf("bare.png")), EORVGeoMapError);
  m.LoadGeoRaster(PathOf("bare.png"), "EPSG:4326");
  EXPECT_EQ(m.MapImgWidth(), 300);
  // The world file gives pixel centres; a pixel position of the control counts from the top-left
  // corner of the image (as GDAL's pixel/line), so pixel (x, y) lies at 10° + 0.01° x, 48° − 0.01° y.
  for (const std::array<int, 2> p : {std::array<int, 2>{0, 0}, {299, 199}, {150, 100}}) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(m.d()->calib.CalcGeoCoords(p[0], p[1], lat, lon));
    EXPECT_NEAR(lat, 48.0 - 0.01 * p[1], 1e-7) << p[0] << ", " << p[1];
    EXPECT_NEAR(lon, 10.0 + 0.01 * p[0], 1e-7) << p[0] << ", " << p[1];
  }
  // The file's own system wins: a UTM raster read with WGS 84 assumed keeps its UTM model.
  m.LoadGeoRaster(Raster("utm.tif", CrsCases[1].Options), "EPSG:4326");
  EXPECT_EQ(m.d()->calib.CalibModel(), cmUTM);
}

TEST_F(GeoRasterMap, AnotherMapImageEndsTheRastersLevel) {
  m.LoadGeoRaster(Raster("a.tif", CrsCases[0].Options));
  EXPECT_EQ(m.GeoRasterLevel(), 0);
  TBitmap b(50, 40);
  m.SetMapBitmap(b);
  EXPECT_EQ(m.GeoRasterLevel(), -1);
}

class VectorLandmarks : public GeoRasterMap {};

TEST_F(VectorLandmarks, PointsOfGeoJsonAndOfAReprojectedGeoPackageBecomeLandmarks) {
  const std::string json = PathOf("towns.geojson");
  std::ofstream(json) << R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"Zürich","pop":1},"geometry":{"type":"Point","coordinates":[8.54,47.37]}},
    {"type":"Feature","properties":{"name":"Bern","pop":2},"geometry":{"type":"Point","coordinates":[7.44,46.95]}},
    {"type":"Feature","properties":{"name":"Aare","pop":3},"geometry":{"type":"LineString","coordinates":[[7,47],[8,47]]}},
    {"type":"Feature","properties":{"name":"Basel","pop":4},"geometry":{"type":"Point","coordinates":[7.59,47.56]}}
  ]})";
  const std::string gpkg = PathOf("towns.gpkg");
  Shell("ogr2ogr -f GPKG -t_srs EPSG:32632 -nln towns " + Quote(gpkg) + " " + Quote(json));
  struct TExpected {
    const char* Name;
    double Lat, Lon;
  };
  const TExpected expected[] = {{"Zürich", 47.37, 8.54}, {"Bern", 46.95, 7.44}, {"Basel", 47.56, 7.59}};
  for (const std::string& file : {json, gpkg}) {
    SCOPED_TRACE(file);
    TestMap map(nullptr);
    const std::int32_t before = map.NumLandMarks();
    EXPECT_EQ(map.LoadLandMarksFromVector(file), 3);  // the line is not a point
    ASSERT_EQ(map.NumLandMarks(), before + 3);
    for (int i = 0; i < 3; ++i) {
      const TLandMark lm = map.LandMarkData(before + 1 + i);
      EXPECT_EQ(lm.Caption.Text.Str(), expected[i].Name);
      EXPECT_NEAR(lm.Latitude, expected[i].Lat, 1e-7);
      EXPECT_NEAR(lm.Longitude, expected[i].Lon, 1e-7);
      EXPECT_EQ(lm.SymbolProps, map.LandMarkDefault().SymbolProps);
    }
  }
  // A template gives the symbol; a veto leaves a landmark out.
  TestMap map(nullptr);
  TLandMark t = map.LandMarkDefault();
  t.ClassFlag = 7;
  t.SymbolProps.Size = 11;
  map.OnLandMarkAction = [](TComponent*, bool& allowed, TLandMarkAction, const TLandMark& lm) {
    allowed = lm.Caption.Text.Str() != "Bern";
  };
  EXPECT_EQ(map.LoadLandMarksFromVector(gpkg, "name", "towns", t), 2);
  ASSERT_EQ(map.NumLandMarks(), 2);
  EXPECT_EQ(map.LandMarkData(2).Caption.Text.Str(), "Basel");
  EXPECT_EQ(map.LandMarkData(2).ClassFlag, 7);
  EXPECT_EQ(map.LandMarkData(2).SymbolProps.Size, 11);
}

TEST_F(VectorLandmarks, MissingFileLayerOrFieldRaisesAndAddsNothing) {
  const std::string json = PathOf("p.geojson");
  std::ofstream(json) << R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"label":"A"},"geometry":{"type":"Point","coordinates":[8,47]}}]})";
  struct TBad {
    std::string File, Field, Layer, Part;
  };
  const TBad rows[] = {
      {json, "name", "", "no field \"name\""},
      {json, "label", "rivers", "no layer \"rivers\""},
      {PathOf("none.gpkg"), "name", "", "cannot be opened"},
  };
  for (const TBad& r : rows) {
    SCOPED_TRACE(r.Part);
    const std::int32_t before = m.NumLandMarks();
    try {
      m.LoadLandMarksFromVector(r.File, r.Field, r.Layer);
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind("Component \"GeoMap1\": ", 0), 0u) << msg;
      EXPECT_NE(msg.find(r.Part), std::string::npos) << msg;
      EXPECT_NE(msg.find(r.File), std::string::npos) << msg;
    }
    EXPECT_EQ(m.NumLandMarks(), before);
  }
  EXPECT_EQ(m.LoadLandMarksFromVector(json, "label"), 1);
}

}  // namespace
}  // namespace orv
