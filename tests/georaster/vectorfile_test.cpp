// Tests of the vector side of the raster module (points as landmarks, GeoJSON exchange through OGR) and of
// the georeferencing of a raster shown at another size than its own.
#include <georaster/georaster.h>
#include <georaster/vectorfile.h>
#include <georaster/vectorpoints.h>

#include <base/errors.h>

#include "rastertest.h"
#include "tempdir.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Shell;
using test::TempDirTest;
using test::WriteRaster;

// Each test gets its own temporary folder from TempDirTest, and Write puts a text file there,
// returning its full path so it can go straight to the readers.
class VectorFileTest : public TempDirTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    // The unnamed ofstream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned and read.
    std::ofstream(PathOf(name)) << text;
    return PathOf(name);
  }
};

// Of the five features, only the plain point, the point with a null name and the two-point
// MultiPoint become landmarks. The line and the feature with a null geometry are left out and may
// be counted as skipped.
const char* const Towns = R"({"type":"FeatureCollection","features":[
  {"type":"Feature","properties":{"NAME":"Wien"},"geometry":{"type":"Point","coordinates":[16.3738,48.2082]}},
  {"type":"Feature","properties":{"NAME":"Donau"},"geometry":{"type":"LineString","coordinates":[[16,48],[17,48.1]]}},
  {"type":"Feature","properties":{"NAME":null},"geometry":{"type":"Point","coordinates":[15.4395,47.0707]}},
  {"type":"Feature","properties":{"NAME":"Pair"},"geometry":{"type":"MultiPoint","coordinates":[[14.2858,48.3069],[13.055,47.8095]]}},
  {"type":"Feature","properties":{"NAME":"Nowhere"},"geometry":null}
]})";

// Lat comes before Lon here, which is the reverse of the GeoJSON coordinate order [lon, lat].
struct TExpectedPoint {
  const char* Name;
  double Lat, Lon;
};
// Expected points in file order: the null NAME comes back as an empty name, and the MultiPoint
// gives two entries that both carry its name "Pair".
const TExpectedPoint TownPoints[] = {{"Wien", 48.2082, 16.3738},
                                     {"", 47.0707, 15.4395},
                                     {"Pair", 48.3069, 14.2858},
                                     {"Pair", 47.8095, 13.055}};

// ogr2ogr turns the same GeoJSON into formats with projected coordinate systems, and the reader
// must hand back latitude and longitude in WGS84 within each case's tolerance.
TEST_F(VectorFileTest, PointsOfEachFormatAndSystemComeInWgs84) {
  const std::string json = Write("towns.geojson", Towns);
  struct TCase {
    const char* Name;
    std::string Make;  // shell command in the test folder making the file
    const char* File;
    double Tol;   // degrees
    int Skipped;  // the line, and the feature without geometry where the format keeps it
  };
  // The GeoJSON case needs no conversion, so its command is "true", which does nothing and
  // succeeds. The projected cases get a looser tolerance because their coordinates went through a
  // projection and back. FlatGeobuf expects only the line as skipped.
  const std::vector<TCase> cases = {
      {"GeoJSON", "true", "towns.geojson", 1e-12, 2},
      {"GeoPackage in UTM 33N", "ogr2ogr -f GPKG -t_srs EPSG:32633 -nln towns towns.gpkg towns.geojson",
       "towns.gpkg", 1e-7, 2},
      {"FlatGeobuf in Lambert 93",
       "ogr2ogr -f FlatGeobuf -lco SPATIAL_INDEX=NO -t_srs EPSG:2154 towns.fgb towns.geojson", "towns.fgb",
       1e-7, 1},
      {"KML", "ogr2ogr -f KML towns.kml towns.geojson", "towns.kml", 1e-9, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Running each command inside the temporary folder lets the relative file names in Make
    // resolve there; Quote guards a path with spaces.
    Shell("cd " + Quote(PathOf(".")) + " && " + c.Make);
    // The KML case asks for the field "Name". The others ask for "name" although the property is
    // "NAME", and still expect the names to come back.
    const TVectorPoints got =
        ReadVectorPoints(PathOf(c.File), "", c.Name == std::string("KML") ? "Name" : "name");
    // This is an ASSERT rather than an EXPECT, so that TownPoints[i] below stays in range when the
    // count is wrong.
    ASSERT_EQ(got.Points.size(), std::size(TownPoints));
    for (std::size_t i = 0; i < got.Points.size(); ++i) {
      EXPECT_EQ(got.Points[i].Name, TownPoints[i].Name) << i;
      EXPECT_NEAR(got.Points[i].Latitude, TownPoints[i].Lat, c.Tol) << i;
      EXPECT_NEAR(got.Points[i].Longitude, TownPoints[i].Lon, c.Tol) << i;
    }
    EXPECT_EQ(got.Skipped, c.Skipped);
  }
  (void)json;
}

// This file has plain lat and lon columns and no geometry; the default layer and field arguments
// are enough to read both rows as points.
TEST_F(VectorFileTest, CsvPointsFromLongitudeAndLatitudeColumns) {
  const std::string csv = Write("p.csv", "name,lat,lon\nA,47.5,8.25\nB,-33.9,18.4\n");
  const TVectorPoints got = ReadVectorPoints(csv);
  ASSERT_EQ(got.Points.size(), 2u);
  EXPECT_EQ(got.Points[1].Name, "B");
  EXPECT_DOUBLE_EQ(got.Points[1].Latitude, -33.9);
  EXPECT_DOUBLE_EQ(got.Points[1].Longitude, 18.4);
}

TEST_F(VectorFileTest, LayerIsChosenByName) {
  Write("towns.geojson", Towns);
  Write("other.geojson", R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"X"},"geometry":{"type":"Point","coordinates":[1,2]}}]})");
  // The second ogr2ogr uses -update, which adds layer "other" to the same GeoPackage instead of
  // recreating it, so two.gpkg ends up holding both layers.
  Shell("cd " + Quote(PathOf(".")) + " && ogr2ogr -f GPKG -nln towns two.gpkg towns.geojson && " +
        "ogr2ogr -update -f GPKG -nln other two.gpkg other.geojson");
  const TVectorPoints got = ReadVectorPoints(PathOf("two.gpkg"), "other");
  ASSERT_EQ(got.Points.size(), 1u);
  EXPECT_EQ(got.Points[0].Name, "X");
  EXPECT_EQ(got.LayerName, "other");
  EXPECT_EQ(ReadVectorPoints(PathOf("two.gpkg")).Points.size(), 4u);  // the first layer
}

// Every message must begin with the function name and the quoted path, then contain the expected
// part. local.gpkg gets a LOCAL_CS, which has no tie to latitude and longitude.
TEST_F(VectorFileTest, BadVectorFilesRaiseNamingTheFile) {
  Write("towns.geojson", Towns);
  Shell("cd " + Quote(PathOf(".")) +
        " && ogr2ogr -f GPKG -a_srs 'LOCAL_CS[\"site\",UNIT[\"metre\",1]]' -nln towns local.gpkg "
        "towns.geojson");
  Write("text.gpkg", "not a geopackage\n");
  struct TBad {
    std::string File, Layer, Field, Part;
  };
  const std::vector<TBad> rows = {
      {PathOf("missing.gpkg"), "", "name", "cannot be opened as a vector file"},
      {PathOf("text.gpkg"), "", "name", "cannot be opened as a vector file"},
      {PathOf("towns.geojson"), "rivers", "name", "has no layer \"rivers\" (layers: towns)"},
      {PathOf("towns.geojson"), "", "label", "has no field \"label\" in layer \"towns\" (fields: NAME)"},
      {PathOf("local.gpkg"), "", "name", "engineering (local) coordinate system"},
  };
  for (const TBad& r : rows) {
    SCOPED_TRACE(r.Part);
    try {
      ReadVectorPoints(r.File, r.Layer, r.Field);
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      const std::string msg = e.what();
      // rfind with position 0 searches only at the start of the message, so this is a starts-with
      // test.
      EXPECT_EQ(msg.rfind("ReadVectorPoints: \"" + r.File + "\" ", 0), 0u) << msg;
      EXPECT_NE(msg.find(r.Part), std::string::npos) << msg;
    }
  }
}

// "a.SHP" shows that extensions match regardless of case; both .json and .geojson map to GeoJSON,
// and an unknown extension or none at all gives an empty format.
TEST_F(VectorFileTest, FormatsByExtension) {
  const std::vector<std::pair<std::string, std::string>> rows = {{"a.gpkg", "GPKG"},
                                                                 {"a.SHP", "ESRI Shapefile"},
                                                                 {"a.kml", "KML"},
                                                                 {"a.csv", "CSV"},
                                                                 {"a.fgb", "FlatGeobuf"},
                                                                 {"a.geojson", "GeoJSON"},
                                                                 {"a.json", "GeoJSON"},
                                                                 {"a.txt", ""},
                                                                 {"noext", ""}};
  for (const auto& [file, format] : rows) EXPECT_EQ(VectorFormatForFile(file), format) << file;
}

TEST_F(VectorFileTest, GeoJsonRoundTripsThroughEachFormat) {
  const std::string text = R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"Wien","date":"2020-05-06T07:08:09"},"geometry":{"type":"Point","coordinates":[16.3738,48.2082]}},
    {"type":"Feature","properties":{"name":"Donau","date":"1999-12-31T23:59:59"},"geometry":{"type":"LineString","coordinates":[[16,48],[17,48.1]]}}]})";
  // Each target holds a point and a line. For "mixed.shp" the folder is read back instead of the
  // file, because the write leaves separate files for points and lines.
  for (const char* file : {"a.gpkg", "a.fgb", "a.kml", "a.csv", "mixed.shp"}) {
    SCOPED_TRACE(file);
    // The returned list names the files actually written; an empty list would mean nothing was
    // produced.
    const std::vector<std::string> written = WriteGeoJSONAsVector(text, PathOf(file));
    ASSERT_FALSE(written.empty());
    std::string all;
    for (const TVectorLayerText& layer :
         ReadVectorAsGeoJSON(std::string(file) == "mixed.shp" ? PathOf(".") : PathOf(file)))
      all += layer.GeoJSON;
    EXPECT_NE(all.find("Wien"), std::string::npos) << all;
    EXPECT_NE(all.find("Donau"), std::string::npos) << all;
    // The time of day stays, also where the format has no date-time fields.
    EXPECT_NE(all.find("07:08:09"), std::string::npos) << all;
    EXPECT_NE(all.find("16.3738"), std::string::npos) << all;
  }
  // The Shapefile of points and lines is two files, each with its side files.
  EXPECT_TRUE(fs::exists(PathOf("mixed_points.shp")));
  // The side files (such as .dbf) follow each split name, and no file carries the name that was
  // asked for.
  EXPECT_TRUE(fs::exists(PathOf("mixed_lines.dbf")));
  EXPECT_FALSE(fs::exists(PathOf("mixed.shp")));
}

TEST_F(VectorFileTest, RefusedWritesTouchNothing) {
  const std::string text = R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"A"},"geometry":{"type":"Point","coordinates":[1,2]}}]})";
  Write("keep.gpkg", "previous");
  struct TBad {
    std::string File, Format, Part;
  };
  // Each row must fail with a message holding both the expected part and the target path.
  const std::vector<TBad> rows = {
      {PathOf("a.unknown"), "", "names no vector format"},
      {PathOf("a.x"), "NoSuchDriver", "no driver \"NoSuchDriver\""},
      {PathOf("a.x"), "GTiff", "does not write vector files"},
      {PathOf("nodir/a.gpkg"), "", "cannot create a folder beside it"},
      {PathOf("a.json"), "", "not GeoJSON"},
  };
  for (const TBad& r : rows) {
    SCOPED_TRACE(r.Part);
    try {
      // Only the "not GeoJSON" row gets the malformed text "{oops"; the other rows pass valid
      // text, so they fail on the target alone.
      WriteGeoJSONAsVector(r.Part == "not GeoJSON" ? "{oops" : text, r.File, r.Format);
      ADD_FAILURE() << "no error";
    } catch (const EORVGeoMapError& e) {
      EXPECT_NE(std::string(e.what()).find(r.Part), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.File), std::string::npos) << e.what();
    }
  }
  // A check that refuses the target stops the write before anything is put in place.
  EXPECT_THROW(WriteGeoJSONAsVector(text, PathOf("keep.gpkg"), "",
                                    [](const std::string& f) { throw std::runtime_error("refused " + f); }),
               std::runtime_error);
  // keep.gpkg was written as one line, so reading the first line is enough to see that it was not
  // replaced.
  std::ifstream in(PathOf("keep.gpkg"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "previous");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(PathOf("."))) left.push_back(e.path().filename().string());
  // The folder must hold exactly keep.gpkg, so neither the refused rows nor the refusing check
  // left a temporary file or a new target behind.
  EXPECT_EQ(left, std::vector<std::string>{"keep.gpkg"});
}

// The write goes through link.gpkg: the link must stay a link, while real.gpkg receives the new
// GeoPackage and keeps its owner read-write, group read mode.
TEST_F(VectorFileTest, ReplacesThroughALinkAndKeepsTheMode) {
  const std::string text = R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"A"},"geometry":{"type":"Point","coordinates":[1,2]}}]})";
  Write("real.gpkg", "previous");
  fs::permissions(PathOf("real.gpkg"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.gpkg", PathOf("link.gpkg"));
  const std::vector<std::string> written = WriteGeoJSONAsVector(text, PathOf("link.gpkg"));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(fs::is_symlink(PathOf("link.gpkg")));
  // Masking with perms::all keeps only the permission bits for the comparison.
  EXPECT_EQ(fs::status(PathOf("real.gpkg")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const TVectorPoints got = ReadVectorPoints(PathOf("real.gpkg"));
  ASSERT_EQ(got.Points.size(), 1u);
  EXPECT_EQ(got.Points[0].Name, "A");
}

// The georeferencing of a raster shown at another size agrees with gdaltransform at the matching
// full-resolution pixels.
TEST_F(VectorFileTest, GeoreferenceForAnotherSizeAgreesWithGdaltransform) {
  // 200 by 160 pixels is the full resolution that both gdaltransform and the scaling below work
  // from.
  WriteRaster(PathOf("in.tif"), "GTiff", 200, 160, 1, GDT_Byte,
              [](int, int x, int y) { return (x + y) % 256; });
  struct TCase {
    const char* Srs;
    const char* Ullr;
  };
  // The -a_ullr values give the upper-left and lower-right corners, so the UTM case has 20000 m
  // over 200 pixels and 16000 m over 160, which is 100 m a pixel each way.
  const TCase cases[] = {{"EPSG:32632", "500000 5300000 520000 5284000"},
                         {"EPSG:4326", "10 48 11 47.2"},
                         {"EPSG:2154", "640000 6870000 660000 6854000"}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Srs);
    const std::string file = PathOf("g" + std::to_string(n++) + ".tif");
    Shell("gdal_translate -q -a_srs " + std::string(c.Srs) + " -a_ullr " + c.Ullr + " " +
          Quote(PathOf("in.tif")) + " " + Quote(file));
    TGeoRaster r(file);
    // The sizes are half size, an odd size that does not divide the original, and full size.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{100, 80}, {67, 53}, {200, 160}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const TRasterGeoreference g = ReadGeoreferenceForSize(r, w, h);
      EXPECT_EQ(g.Width, w);
      EXPECT_EQ(g.Height, h);
      // The engine receives the georeference for the display size and maps latitude and longitude
      // back to pixel coordinates at that size.
      TCalibrationEngine e;
      ApplyGeoreference(g, e);
      std::ostringstream in;
      // With 17 significant digits the scaled pixel positions reach gdaltransform without losing
      // precision.
      in.precision(17);
      std::vector<std::array<double, 2>> px;
      // The fractions pick corners, edge midlines and an inside point. Each display pixel is
      // rounded first, then scaled to full resolution: for w = 67 and fx = 0.37, round(24.79)
      // gives 25, which becomes 25 * 200 / 67, about 74.63.
      for (double fx : {0.0, 0.37, 1.0})
        for (double fy : {0.0, 0.61, 1.0}) {
          px.push_back({std::round(fx * w), std::round(fy * h)});
          in << px.back()[0] * 200.0 / w << ' ' << px.back()[1] * 160.0 / h << '\n';
        }
      // gdaltransform reads pixel and line pairs on standard input and, with -t_srs EPSG:4326 and
      // -output_xy, prints longitude then latitude for each pair in the same order.
      std::istringstream out(Shell("printf %s " + Quote(in.str()) +
                                   " | gdaltransform -t_srs EPSG:4326 -output_xy " + Quote(file)));
      for (const auto& p : px) {
        double lon = 0, lat = 0, x = 0, y = 0;
        ASSERT_TRUE(out >> lon >> lat);
        ASSERT_TRUE(e.CalcPixelCoordsF(lat, lon, x, y));
        // The tolerance is half a full-resolution pixel measured in display pixels: for w = 100
        // that is 0.5 * 100 / 200 = 0.25, plus a little slack for rounding.
        EXPECT_NEAR(x, p[0], 0.5 * w / 200.0 + 1e-6);
        EXPECT_NEAR(y, p[1], 0.5 * h / 160.0 + 1e-6);
      }
    }
    // A zero size is refused, and so is level 1, because the translated file has no overviews.
    EXPECT_THROW(ReadGeoreferenceForSize(r, 0, 10), EORVGeoMapError);
    EXPECT_THROW(ReadGeoreferenceAtLevel(r, 1), EORVGeoMapError);  // no overview
  }
}

}  // namespace
}  // namespace orv
