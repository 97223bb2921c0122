// Tests of the georeferencing of rasters against gdaltransform and gdalinfo, its errors, and the GeoTIFF
// export.
#include <georaster/georaster.h>

#include <base/errors.h>

#include "rastertest.h"
#include "tempdir.h"

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::GdalTransform;
using test::Quote;
using test::Shell;
using test::TempDirTest;
using test::WriteRaster;

// Plain writes a one-band 8-bit raster with no georeferencing, samples (x + y) % 256, and returns
// its path. The gdal_translate commands in these tests then georeference that input.
class RasterGeorefTest : public TempDirTest {
 protected:
  // A plain 8-bit raster of the given size with no georeferencing.
  std::string Plain(const std::string& name, int w, int h, const char* driver = "GTiff") {
    const std::string path = PathOf(name);
    WriteRaster(path, driver, w, h, 1, GDT_Byte, [](int, int x, int y) { return (x + y) % 256; });
    return path;
  }
};

// Checks the fitted engine against gdaltransform in both directions at a spread of pixels.
void ExpectAgreesWithGdal(const std::string& file, const TCalibrationEngine& engine, int w, int h,
                          double tol) {
  // Five fractions per axis give 25 pixels, including both edges. For w = 200 the x values are 0,
  // 62, 100, 180 and 200, where 200 is the right edge rather than a pixel.
  std::vector<std::array<double, 2>> pixels;
  for (double fy : {0.0, 0.13, 0.5, 0.77, 1.0})
    for (double fx : {0.0, 0.31, 0.5, 0.9, 1.0}) pixels.push_back({std::round(fx * w), std::round(fy * h)});
  // Geographic to pixel: GDAL's position of each pixel placed by the engine.
  const auto geo = GdalTransform(file, pixels, false);
  ASSERT_EQ(geo.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    double x = 0, y = 0;
    // A false return means the engine could not place the point, which fails the check at once.
    ASSERT_TRUE(engine.CalcPixelCoordsF(geo[i][1], geo[i][0], x, y));
    EXPECT_NEAR(x, pixels[i][0], tol) << "pixel " << pixels[i][0] << ", " << pixels[i][1];
    EXPECT_NEAR(y, pixels[i][1], tol) << "pixel " << pixels[i][0] << ", " << pixels[i][1];
  }
  // Pixel to geographic: the engine's position of each pixel placed by GDAL.
  std::vector<std::array<double, 2>> lonlat;
  for (const auto& p : pixels) {
    double lat = 0, lon = 0;
    // tol is measured in pixels in both directions; 0.5 means half a pixel.
    ASSERT_TRUE(engine.CalcGeoCoords(p[0], p[1], lat, lon));
    lonlat.push_back({lon, lat});
  }
  const auto back = GdalTransform(file, lonlat, true);
  ASSERT_EQ(back.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_NEAR(back[i][0], pixels[i][0], tol) << "pixel " << pixels[i][0] << ", " << pixels[i][1];
    EXPECT_NEAR(back[i][1], pixels[i][1], tol) << "pixel " << pixels[i][0] << ", " << pixels[i][1];
  }
}

// Nine ground control points (3 × 3 over 200 × 160 pixels) of a gently curved map, as gdal_translate
// options.
std::string CurvedGcps() {
  // Each GCP is pixel, line, longitude, latitude, with longitude 10 + 0.005·x + 1e-6·y² and
  // latitude 48 − 0.005·y + 2e-6·x². The far corner (200, 160) is thus at 11.0256, 47.28, and the
  // squared terms keep an affine fit from matching exactly.
  std::ostringstream o;
  // Twelve significant digits write the coordinates without the rounding of the default six.
  o.precision(12);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 2; ++i) {
      const double x = 100.0 * i, y = 80.0 * j;
      o << " -gcp " << x << ' ' << y << ' ' << 10 + 0.005 * x + 1e-6 * y * y << ' '
        << 48 - 0.005 * y + 2e-6 * x * x;
    }
  return o.str();
}

// Make runs inside the case's own folder. Model, Zone, South and Ellipsoid are what
// ReadGeoreference must find, with Zone −1 where the model is not UTM. DescriptionPart must occur
// in the resulting Description.
struct TGeorefCase {
  const char* Name;
  std::string Make;  // shell command making out.tif from in.tif (200 × 160 pixels)
  TCalibModel Model;
  int Zone;
  bool South;
  TGeoEllipsoid Ellipsoid;
  const char* DescriptionPart;
};

// Geographic systems map to cmEquiRect, and UTM on WGS 84 or ETRS89 maps to cmUTM with its zone,
// hemisphere and ellipsoid. Lambert systems map to cmConicConformal even over 1000 km. A warped
// raster, UTM on another datum, and ground control points all fall back to cmBiquadraticPn.
TEST_F(RasterGeorefTest, GeoreferencingAgreesWithGdaltransformWithinHalfAPixel) {
  const std::vector<TGeorefCase> cases = {
      {"WGS 84 geographic", "gdal_translate -q -a_srs EPSG:4326 -a_ullr 10 48 11 47.2 in.tif out.tif",
       cmEquiRect, -1, false, gelWGS84, "EPSG:4326"},
      {"WGS 84 / UTM 32N",
       "gdal_translate -q -a_srs EPSG:32632 -a_ullr 500000 5300000 520000 5284000 in.tif out.tif", cmUTM, 32,
       false, gelWGS84, "EPSG:32632"},
      {"ETRS89 / UTM 33N",
       "gdal_translate -q -a_srs EPSG:25833 -a_ullr 380000 5820000 400000 5804000 in.tif out.tif", cmUTM, 33,
       false, gelGRS80, "EPSG:25833"},
      {"WGS 84 / UTM 33S",
       "gdal_translate -q -a_srs EPSG:32733 -a_ullr 300000 7000000 320000 6984000 in.tif out.tif", cmUTM, 33,
       true, gelWGS84, "EPSG:32733"},
      {"Lambert 93",
       "gdal_translate -q -a_srs EPSG:2154 -a_ullr 640000 6870000 660000 6854000 in.tif out.tif",
       cmConicConformal, -1, false, gelWGS84, "EPSG:2154"},
      {"Lambert 93 over 1000 km",
       "gdal_translate -q -a_srs EPSG:2154 -a_ullr 150000 7260000 1150000 6460000 in.tif out.tif",
       cmConicConformal, -1, false, gelWGS84, "EPSG:2154"},
      {"ETRS89 geographic", "gdal_translate -q -a_srs EPSG:4258 -a_ullr 10 48 11 47.2 in.tif out.tif",
       cmEquiRect, -1, false, gelWGS84, "EPSG:4258"},
      {"custom lcc",
       "gdal_translate -q -a_srs '+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +datum=WGS84 +units=m' "
       "-a_ullr -50000 50000 50000 -30000 in.tif out.tif",
       cmConicConformal, -1, false, gelWGS84, "Lambert_Conformal_Conic"},
      {"warped to LAEA Europe",
       "gdal_translate -q -a_srs EPSG:4326 -a_ullr 10 48 11 47.2 in.tif geo.tif && "
       "gdalwarp -q -t_srs EPSG:3035 geo.tif out.tif",
       cmBiquadraticPn, -1, false, gelWGS84, "EPSG:3035"},
      {"UTM on ED50 (datum not WGS 84)",
       "gdal_translate -q -a_srs EPSG:23032 -a_ullr 500000 5300000 520000 5284000 in.tif out.tif",
       cmBiquadraticPn, -1, false, gelWGS84, "EPSG:23032"},
      {"ground control points", "gdal_translate -q -a_srs EPSG:4326" + CurvedGcps() + " in.tif out.tif",
       cmBiquadraticPn, -1, false, gelWGS84, "9 ground control points"},
  };
  // The input raster is written once and copied into each case's folder.
  Plain("in.tif", 200, 160);
  int n = 0;
  for (const TGeorefCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every command writes fixed names such as out.tif and geo.tif, so each case works in a folder
    // of its own.
    const std::string dir = PathOf("case" + std::to_string(n++));
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(PathOf("in.tif"), dir + "/in.tif");
    // Quote protects the folder path inside the shell command.
    Shell("cd " + Quote(dir) + " && " + c.Make);
    const std::string file = dir + "/out.tif";
    TGeoRaster r(file);
    const TRasterGeoreference g = ReadGeoreference(r);
    EXPECT_EQ(g.Model, c.Model);
    EXPECT_EQ(g.CalibData.UTMZone, c.Zone);
    EXPECT_EQ(g.CalibData.UTMSouth, c.South);
    EXPECT_EQ(g.CalibData.Ellipsoid, c.Ellipsoid);
    EXPECT_EQ(g.Width, r.Width());
    EXPECT_EQ(g.Height, r.Height());
    EXPECT_NE(g.Description.find(c.DescriptionPart), std::string::npos) << g.Description;
    // Non-affine fits may be inexact, but the residual must stay below 0.5 and can never be
    // negative.
    EXPECT_LT(g.ResidualRMS, 0.5);
    EXPECT_GE(g.ResidualRMS, 0);
    TCalibrationEngine engine;
    // ApplyGeoreference must carry the model into the engine, which CalibModel then reports.
    ApplyGeoreference(g, engine);
    EXPECT_EQ(engine.CalibModel(), c.Model);
    ExpectAgreesWithGdal(file, engine, r.Width(), r.Height(), 0.5);
  }
}

// 20000 m over 200 pixels and 16000 m over 160 pixels is 100 m per pixel. For such an affine
// georeference the stored points must be exact.
TEST_F(RasterGeorefTest, AffineCasesAreExactAtTheCorners) {
  const std::string in = Plain("in.tif", 200, 160);
  const std::string out = PathOf("utm.tif");
  Shell("gdal_translate -q -a_srs EPSG:32632 -a_ullr 500000 5300000 520000 5284000 " + Quote(in) + " " +
        Quote(out));
  const TRasterGeoreference g = ReadGeoreference(TGeoRaster(out));
  // Five calibration points are stored; indices 0 and 3 hold the corners checked below.
  ASSERT_EQ(g.CalibData.NumCalQuads, 5);
  // Top-left and bottom-right corners in metres: northing, easting.
  EXPECT_EQ(g.CalibData.CalQuads[0].MapX, 0);
  EXPECT_EQ(g.CalibData.CalQuads[0].MapY, 0);
  EXPECT_DOUBLE_EQ(g.CalibData.CalQuads[0].Latitude, 5300000);
  EXPECT_DOUBLE_EQ(g.CalibData.CalQuads[0].Longitude, 500000);
  EXPECT_EQ(g.CalibData.CalQuads[3].MapX, 200);
  EXPECT_EQ(g.CalibData.CalQuads[3].MapY, 160);
  EXPECT_DOUBLE_EQ(g.CalibData.CalQuads[3].Latitude, 5284000);
  EXPECT_DOUBLE_EQ(g.CalibData.CalQuads[3].Longitude, 520000);
  // An affine georeference fits its own points with essentially no residual.
  EXPECT_LT(g.ResidualRMS, 1e-6);
}

TEST_F(RasterGeorefTest, WorldFileBesideAPngIsReadByGdal) {
  const std::string png = Plain("map.png", 40, 20, "PNG");
  // The world file gives a pixel size of 0.025°, no rotation and −0.025° per line, with the
  // top-left pixel centred at 10.0125, 47.9875, half a pixel from the corner at 10, 48. Since 40 ×
  // 0.025 = 1° and 20 × 0.025 = 0.5°, the far corner is at 11, 47.5.
  WriteBytes("map.pgw", "0.025\n0\n0\n-0.025\n10.0125\n47.9875\n");
  // A world file has no coordinate system: the caller assumes one, or an .aux.xml gives it.
  try {
    (void)ReadGeoreference(TGeoRaster(png));
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_NE(std::string(e.what()).find(png), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("coordinate reference system"), std::string::npos) << e.what();
  }
  // The first pass passes EPSG:4326 as the assumed system. The second writes map.png.aux.xml
  // naming that system, and the file stays for the rest of the test.
  for (bool withAux : {false, true}) {
    SCOPED_TRACE(withAux ? "aux.xml" : "assumed");
    if (withAux) WriteBytes("map.png.aux.xml", "<PAMDataset><SRS>EPSG:4326</SRS></PAMDataset>\n");
    TGeoRaster r(png);
    const TRasterGeoreference g = ReadGeoreference(r, withAux ? "" : "EPSG:4326");
    EXPECT_EQ(g.Model, cmEquiRect);
    TCalibrationEngine engine;
    ApplyGeoreference(g, engine);
    double lat = 0, lon = 0;
    ASSERT_TRUE(engine.CalcGeoCoords(0, 0, lat, lon));
    EXPECT_NEAR(lat, 48.0, 1e-9);  // the world file names the centre of the top-left pixel
    EXPECT_NEAR(lon, 10.0, 1e-9);
    ASSERT_TRUE(engine.CalcGeoCoords(40, 20, lat, lon));
    EXPECT_NEAR(lat, 47.5, 1e-9);
    EXPECT_NEAR(lon, 11.0, 1e-9);
    // The comparison with gdaltransform runs only when the .aux.xml gives GDAL the coordinate
    // system.
    if (withAux) ExpectAgreesWithGdal(png, engine, 40, 20, 0.5);
  }
}

// Each case pairs a file with part of its expected message. Every case must raise EORVGeoMapError
// naming the file, without printing to stderr.
TEST_F(RasterGeorefTest, BadGeoreferencingRaisesNamingTheFile) {
  const std::string in = Plain("in.tif", 50, 40);
  const std::string full = ReadBytes("in.tif");
  struct TBad {
    const char* Name;
    std::string File;
    const char* Reason;  // part of the message
  };
  std::vector<TBad> cases;
  cases.push_back({"no georeferencing", in, "no georeferencing"});
  Plain("zero.png", 20, 10, "PNG");
  // A pixel width of 0 gives the world file no scale.
  WriteBytes("zero.pgw", "0\n0\n0\n-0.1\n10\n50\n");
  cases.push_back({"world file of zero pixel size", PathOf("zero.png"), "zero pixel size"});
  Plain("junk.png", 20, 10, "PNG");
  // Only three lines, one of them not a number.
  WriteBytes("junk.pgw", "0.1\n0\nnonsense\n");
  cases.push_back({"world file not six numbers", PathOf("junk.png"), "not six numbers"});
  // LOCAL_CS declares a local engineering system that is not tied to geographic coordinates.
  Shell("gdal_translate -q -a_srs 'LOCAL_CS[\"site grid\"]' -a_ullr 0 40 50 0 " + Quote(in) + " " +
        Quote(PathOf("local.tif")));
  cases.push_back({"unknown (engineering) CRS", PathOf("local.tif"), "engineering"});
  Shell("gdal_translate -q -a_srs '+proj=bacon +datum=WGS84' -a_ullr 0 1000000 1000000 0 " + Quote(in) + " " +
        Quote(PathOf("bacon.tif")));
  cases.push_back({"projection without an inverse", PathOf("bacon.tif"), "cannot invert"});
  Shell("gdal_translate -q -a_srs EPSG:4326 -gcp 0 0 10 48 -gcp 50 0 11 48 " + Quote(in) + " " +
        Quote(PathOf("twogcps.tif")));
  // Two ground control points, one fewer than the three the message asks for.
  cases.push_back({"two ground control points", PathOf("twogcps.tif"), "three ground control points"});
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::internal::CaptureStderr();
    try {
      TGeoRaster r(c.File);
      (void)ReadGeoreference(r);
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(c.File), std::string::npos) << m;
      EXPECT_NE(m.find(c.Reason), std::string::npos) << m;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  // A truncated TIFF fails when it is opened, naming the file.
  WriteBytes("cut.tif", full.substr(0, 16));
  // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
  // exception's type. The 16-byte prefix keeps only the start of the header.
  EXPECT_THROW(
      {
        try {
          TGeoRaster r(PathOf("cut.tif"));
          (void)ReadGeoreference(r);
        } catch (const EORVGeoMapError& e) {
          EXPECT_NE(std::string(e.what()).find(PathOf("cut.tif")), std::string::npos) << e.what();
          throw;
        }
      },
      EORVGeoMapError);
  // An assumed coordinate system that GDAL does not understand.
  WriteBytes("in.tfw", "1\n0\n0\n-1\n0.5\n39.5\n");
  // A world file now gives in.tif a georeference, leaving the unknown system name as the input
  // that fails.
  try {
    (void)ReadGeoreference(TGeoRaster(in), "no such system");
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_NE(std::string(e.what()).find(in), std::string::npos) << e.what();
  }
}

// ---- Export --------------------------------------------------------------------------------------

// The corners of gdalinfo -json (wgs84Extent: upper left, lower left, lower right, upper right) as
// lon/lat.
std::vector<std::array<double, 2>> GdalInfoWgs84Corners(const std::string& file) {
  // gdalinfo -json writes wgs84Extent as a GeoJSON polygon; its first ring lists lon, lat points.
  const auto j = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(file)));
  std::vector<std::array<double, 2>> corners;
  for (const auto& p : j.at("wgs84Extent").at("coordinates").at(0)) corners.push_back({p.at(0), p.at(1)});
  // A closed ring repeats its first point, so five points leave four corners once the last is
  // dropped. The guard keeps pop_back off an empty vector.
  EXPECT_EQ(corners.size(), 5u);
  if (!corners.empty()) corners.pop_back();
  return corners;
}

// Red is x % 256, green is y % 256, blue is 77 and alpha 255. Every pixel of a raster up to 256 ×
// 256 therefore differs, so a misplaced row or column shows in the comparison.
std::vector<std::uint32_t> Gradient(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<std::size_t>(y * w + x)] = 0xFF000000u | (static_cast<std::uint32_t>(x % 256) << 16) |
                                                (static_cast<std::uint32_t>(y % 256) << 8) | 77u;
  return px;
}

TEST_F(RasterGeorefTest, ExportedAffineGeoTiffsCarryTheCalibrationAtTheCorners) {
  const int w = 120, h = 90;
  const std::vector<std::uint32_t> pixels = Gradient(w, h);
  struct TCase {
    const char* Name;
    TCalibModel Model;
    std::vector<TCalQuad> Points;
    int Zone;
    bool South;
    TGeoEllipsoid Ellipsoid;
    const char* Code;
  };
  // Each calibration has three points: the origin, the right edge of the top row, and the bottom
  // of the left column. Equirect spans 1° of longitude over 120 pixels and 0.5° of latitude over
  // 90. The UTM cases span 12000 m over 120 and 9000 m over 90, which is 100 m per pixel.
  const std::vector<TCase> cases = {
      {"equirect",
       cmEquiRect,
       {{48, 10, 0, 0}, {48, 11, 120, 0}, {47.5, 10, 0, 90}},
       -1,
       false,
       gelWGS84,
       "4326"},
      {"utm 32N",
       cmUTM,
       {{5300000, 500000, 0, 0}, {5300000, 512000, 120, 0}, {5291000, 500000, 0, 90}},
       32,
       false,
       gelWGS84,
       "32632"},
      {"utm 33S",
       cmUTM,
       {{7000000, 300000, 0, 0}, {7000000, 312000, 120, 0}, {6991000, 300000, 0, 90}},
       33,
       true,
       gelWGS84,
       "32733"},
      {"etrs89 utm 33N",
       cmUTM,
       {{5820000, 380000, 0, 0}, {5820000, 392000, 120, 0}, {5811000, 380000, 0, 90}},
       33,
       false,
       gelGRS80,
       "25833"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCalibData data;
    ClearCalibRecord(data);
    // NumCalQuads is incremented after each use, so the points fill slots 0, 1 and 2 and the count
    // ends at 3.
    for (const TCalQuad& q : c.Points) data.CalQuads[static_cast<std::size_t>(data.NumCalQuads++)] = q;
    data.UTMZone = c.Zone;
    data.UTMSouth = c.South;
    data.Ellipsoid = c.Ellipsoid;
    const std::string file = PathOf(std::string(c.Name) + ".tif");
    ExportGeoTIFF(file, w, h, pixels.data(), data, c.Model);
    // Export writes no .aux.xml beside the GeoTIFF.
    EXPECT_FALSE(std::filesystem::exists(file + ".aux.xml"));
    const auto info = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(file)));
    // The WKT must contain "EPSG", followed by the expected code.
    EXPECT_NE(
        info.at("coordinateSystem").at("wkt").get<std::string>().find(std::string("\"EPSG\",") + c.Code),
        std::string::npos);
    TCalibrationEngine engine;
    engine.SetCalibData(data);
    engine.SetCalibModel(c.Model, w, h);
    // The pixel corners follow gdalinfo's order: upper left, lower left, lower right, upper right.
    const std::vector<std::array<double, 2>> cornerPixels{{0, 0}, {0, h}, {w, h}, {w, 0}};
    const auto corners = GdalInfoWgs84Corners(file);
    ASSERT_EQ(corners.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      double x = 0, y = 0;
      // The engine must place each GDAL corner within one pixel of the matching raster corner.
      ASSERT_TRUE(engine.CalcPixelCoordsF(corners[i][1], corners[i][0], x, y));
      EXPECT_NEAR(x, cornerPixels[i][0], 1.0) << i;
      EXPECT_NEAR(y, cornerPixels[i][1], 1.0) << i;
    }
    // The pixels come back unchanged and the georeferencing reads back as the same model.
    TGeoRaster r(file);
    std::vector<std::uint32_t> back(pixels.size());
    r.ReadWindow(0, 0, 0, w, h, w, h, back.data());
    // The pixels must come back exactly, so the export loses nothing.
    EXPECT_EQ(back, pixels);
    const TRasterGeoreference g = ReadGeoreference(r);
    EXPECT_EQ(g.Model, c.Model);
    EXPECT_EQ(g.CalibData.UTMZone, c.Zone);
    EXPECT_EQ(g.CalibData.Ellipsoid, c.Ellipsoid);
    ExpectAgreesWithGdal(file, engine, w, h, 0.5);
  }
}

// Nine points on an 80 × 60 pixel grid with squared terms. TCalQuad takes latitude, longitude,
// pixel x and pixel y, in that order. The export carries ground control points instead of an
// affine transform, and gdalinfo must list 49 of them.
TEST_F(RasterGeorefTest, ExportedNonAffineCalibrationsCarryGroundControlPoints) {
  const int w = 160, h = 120;
  // A biquadratic calibration: nine points with a gentle curvature.
  TCalibData data;
  ClearCalibRecord(data);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 2; ++i) {
      const double x = 80.0 * i, y = 60.0 * j;
      data.CalQuads[static_cast<std::size_t>(data.NumCalQuads++)] = {
          48 - 0.005 * y + 1e-6 * x * x, 10 + 0.01 * x + 2e-6 * y * y, static_cast<int>(x),
          static_cast<int>(y)};
    }
  const std::string file = PathOf("curved.tif");
  ExportGeoTIFF(file, w, h, Gradient(w, h).data(), data, cmBiquadraticPn);
  const auto info = nlohmann::json::parse(Shell("gdalinfo -json " + Quote(file)));
  ASSERT_TRUE(info.contains("gcps"));
  EXPECT_EQ(info.at("gcps").at("gcpList").size(), 49u);
  TCalibrationEngine engine;
  engine.SetCalibData(data);
  engine.SetCalibModel(cmBiquadraticPn, w, h);
  ExpectAgreesWithGdal(file, engine, w, h, 0.5);
  const TRasterGeoreference g = ReadGeoreference(TGeoRaster(file));
  EXPECT_EQ(g.Model, cmBiquadraticPn);
  // Read back, the file fits cmBiquadraticPn again, with a residual below 0.05.
  EXPECT_LT(g.ResidualRMS, 0.05);
}

TEST_F(RasterGeorefTest, ExportIsWholeOrNothing) {
  const int w = 20, h = 10;
  const std::vector<std::uint32_t> pixels = Gradient(w, h);
  TCalibData data;
  ClearCalibRecord(data);
  // The three points give 1° of longitude over 20 pixels and 1° of latitude over 10.
  data.CalQuads[0] = {48, 10, 0, 0};
  data.CalQuads[1] = {48, 11, 20, 0};
  data.CalQuads[2] = {47, 10, 0, 10};
  data.NumCalQuads = 3;
  // old.tif, with content "old content" and mode 0640, is the target that every failing export
  // must leave untouched.
  const std::string target = PathOf("old.tif");
  WriteBytes("old.tif", "old content");
  ::chmod(target.c_str(), 0640);

  struct TBad {
    const char* Name;
    std::string File;
    int W, H;
    TCalibModel Model;
    bool RowThrows;
  };
  const std::vector<TBad> bad = {
      {"no model", target, w, h, cmUndefined, false},
      {"points on one line", target, w, h, cmEquiRect, false},
      {"empty size", target, 0, h, cmEquiRect, false},
      {"missing folder", PathOf("nofolder/new.tif"), w, h, cmEquiRect, false},
      {"row source fails", target, w, h, cmEquiRect, true},
  };
  // The third point, at pixel (40, 0), lies on the same row as the first two, which is the "points
  // on one line" case. The "row source fails" case throws from the row callback at row 5, halfway
  // down.
  TCalibData collinear = data;
  collinear.CalQuads[2] = {47, 12, 40, 0};
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Name);
    testing::internal::CaptureStderr();
    try {
      ExportGeoTIFF(
          b.File, b.W, b.H,
          [&](int row, std::uint32_t* out) {
            if (b.RowThrows && row == 5) throw EORVGeoMapError("row source failed");
            std::copy(pixels.begin() + row * w, pixels.begin() + (row + 1) * w, out);
          },
          std::string(b.Name) == "points on one line" ? collinear : data, b.Model);
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      // The row error carries the callback's own message, so the file name is checked only for the
      // other cases.
      if (!b.RowThrows) {
        EXPECT_NE(std::string(e.what()).find(b.File), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // After every failure the old file keeps its content, and the folder holds only old.tif: no
    // temporary or partial file remains.
    EXPECT_EQ(ReadBytes("old.tif"), "old content");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Tmp.Dir())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left
  }
  // A null pixel pointer is refused as well.
  EXPECT_THROW(ExportGeoTIFF(target, w, h, static_cast<const std::uint32_t*>(nullptr), data, cmEquiRect),
               EORVGeoMapError);

  // Success replaces the old file and keeps its permissions.
  ExportGeoTIFF(target, w, h, pixels.data(), data, cmEquiRect);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The replaced old.tif keeps its permission bits, 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  TGeoRaster r(target);
  EXPECT_EQ(r.Width(), w);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Tmp.Dir())) ++files;
  EXPECT_EQ(files, 1u);

  // Through a symbolic link the file it points to is replaced; the link stays a link.
  std::filesystem::create_symlink("old.tif", PathOf("link.tif"));
  // old.tif is reset, so the export through the link must write it again.
  WriteBytes("old.tif", "old content");
  ExportGeoTIFF(PathOf("link.tif"), w, h, pixels.data(), data, cmEquiRect);
  // The export follows the link: the link stays a link, and old.tif now holds the 20-pixel-wide
  // raster.
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.tif")));
  EXPECT_EQ(TGeoRaster(target).Width(), w);
}

}  // namespace
}  // namespace orv
