// Tests of the QGIS ".points" and OziExplorer ".map" exchange: round trips, the negated QGIS y, bad files.
#include "calibtestutil.h"
#include "tempdir.h"

#include <base/errors.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace orv {
namespace {

using namespace calibtest;

// The directory is a function-local static, created on the first call and shared by every test in
// this file; each call only builds a path inside it.
std::string TempPath(const std::string& name) {
  static const test::TempDir dir("georef");
  return dir.Path(name);
}

// Writes text to path, created or replaced; a file that cannot be written fails the test.
void WriteAll(const std::string& path, const std::string& text) {
  // Binary mode keeps "\n" as written with no CR/LF translation, so each test controls the exact
  // line endings the importer sees.
  std::ofstream f(path, std::ios::binary);
  f << text;
  // Closing before the check makes a failed final flush show up in the stream state.
  f.close();
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

TCalibrationEngine Sample() {
  // The third point's negative latitude and longitude exercise the S and W hemisphere fields of
  // the Ozi export; its quarter and eighth degrees are exact in eight decimals, so the QGIS round
  // trip can compare with equality.
  TCalibrationEngine e = WithQuads(
      cmBiquadraticPn,
      {{48.125, 10.5, 0, 0}, {48.25, 13.0, 1000, 3}, {-46.0, -10.25, 4, 800}, {46.5, 13.75, 1000, 800}});
  e.SetMapFName("alps.jpg");
  return e;
}

TEST(Georef, QGISPointsRoundTripWithNegatedY) {
  const TCalibrationEngine e = Sample();
  const std::string path = TempPath("a.points");
  ExportQGISPoints(path, e.CalibData(), e.CalibModel());
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.rfind("#CRS: GEOGCRS[\"WGS 84\"", 0), 0u);
  EXPECT_NE(text.find("mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\r\n"), std::string::npos);
  // Longitude comes first as mapX, and the pixel y is negated: the quad {48.25, 13.0, 1000, 3}
  // becomes "13.00000000,48.25000000,1000,-3".
  EXPECT_NE(text.find("13.00000000,48.25000000,1000,-3,1,0,0,0"), std::string::npos);
  TCalibData d;
  ASSERT_TRUE(ImportQGISPoints(path, d));
  ASSERT_EQ(d.NumCalQuads, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.CalQuads[i], e.CalibData().CalQuads[i]) << i;
  std::remove(path.c_str());
}

TEST(Georef, QGISPointsOlderHeaderDisabledPointsAndBadLines) {
  const std::string path = TempPath("b.points");
  // Lines after the header: a point; a point with enable 0, which is dropped; a blank line, which
  // is skipped; and a line without an enable column whose exponents parse, so 1e1,4.5e1,5,-6
  // becomes {45, 10, 5, 6}.
  WriteAll(path, "mapX,mapY,pixelX,pixelY,enable\n11.5,47.25,10,-20,1\n12,48,30,-40,0\n\n1e1,4.5e1,5,-6\n");
  TCalibData d;
  ASSERT_TRUE(ImportQGISPoints(path, d));
  ASSERT_EQ(d.NumCalQuads, 2);
  EXPECT_EQ(d.CalQuads[0], (TCalQuad{47.25, 11.5, 10, 20}));
  EXPECT_EQ(d.CalQuads[1], (TCalQuad{45.0, 10.0, 5, 6}));
  WriteAll(path, "mapX,mapY,sourceX,sourceY\n11.5,x,10,-20\n");
  try {
    ImportQGISPoints(path, d);
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_STREQ(e.what(), "ImportQGISPoints: line 2 is not a point");
  }
  // A failed import throws before it writes into d, so the two earlier points remain.
  EXPECT_EQ(d.NumCalQuads, 2);  // unchanged
  // A file that cannot be opened gives false instead of an exception.
  EXPECT_FALSE(ImportQGISPoints(TempPath("missing.points"), d));
  std::remove(path.c_str());
}

TEST(Georef, OziMapRoundTripAndModel) {
  const TCalibrationEngine e = Sample();
  const std::string path = TempPath("a.map");
  EXPECT_EQ(ExportOziMap(path, e.CalibData(), e.CalibModel(), W, H), 4);
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("Map Projection,Latitude/Longitude,PolyCal,Yes,"), std::string::npos);
  // Point 3 of Sample: −46 becomes 46° 0′ S, and −10.25 becomes 10° 15′ W, because 0.25° is 15
  // minutes.
  EXPECT_NE(text.find("Point03,xy,4,800,in, deg,46,0.000000,S,10,15.000000,W, grid"), std::string::npos);
  EXPECT_NE(text.find("IWH,Map Image Width/Height,1000,800"), std::string::npos);
  TCalibData d;
  TCalibModel m = cmUndefined;
  ASSERT_TRUE(ImportOziMap(path, d, m));
  EXPECT_EQ(m, cmBiquadraticPn);
  EXPECT_EQ(d.MapFName, "alps.jpg");
  ASSERT_EQ(d.NumCalQuads, 4);
  for (int i = 0; i < 4; ++i) {
    const TCalQuad& a = e.CalibData().CalQuads[i];
    // Degrees and decimal minutes do not carry the full double precision, so these are compared
    // within a tolerance.
    EXPECT_NEAR(d.CalQuads[i].Latitude, a.Latitude, 1e-7);
    EXPECT_NEAR(d.CalQuads[i].Longitude, a.Longitude, 1e-7);
    EXPECT_EQ(d.CalQuads[i].MapX, a.MapX);
    EXPECT_EQ(d.CalQuads[i].MapY, a.MapY);
  }
  ExportOziMap(path, e.CalibData(), cmEquiRect, W, H);
  ASSERT_TRUE(ImportOziMap(path, d, m));
  EXPECT_EQ(m, cmEquiRect);
  WriteAll(path, "Something else\n");
  EXPECT_THROW(ImportOziMap(path, d, m), EORVGeoMapError);
  // The header is valid but the projection is Mercator, so the import throws and leaves m as the
  // equirectangular model from the import before.
  WriteAll(path, "OziExplorer Map Data File Version 2.2\nx\ny.jpg\nMap Projection,Mercator,PolyCal,No\n");
  EXPECT_THROW(ImportOziMap(path, d, m), EORVGeoMapError);
  EXPECT_EQ(m, cmEquiRect);
  std::remove(path.c_str());
}

// The map's name (line 2) and the image file (line 3) are free text: names that read like a
// projection or a point line are taken as names, and survive a round trip unchanged.
TEST(Georef, OziMapNamesThatLookLikeKeywordLines) {
  TCalibrationEngine e = Sample();
  const std::string image = "Point01,xy,5,6,in, deg,1,0.0,N,2,0.0,E, grid,   ,           ,           ,N";
  e.SetMapFName(image);
  TCalibData data = e.CalibData();
  // The importer must not take this caption for the real projection line; otherwise the model read
  // back would not be cmEquiRect.
  data.Caption = "Map Projection,Transverse Mercator,PolyCal,Yes";
  const std::string path = TempPath("names.map");
  ASSERT_EQ(ExportOziMap(path, data, cmEquiRect, W, H), 4);
  TCalibData d;
  TCalibModel m = cmUndefined;
  ASSERT_TRUE(ImportOziMap(path, d, m));
  EXPECT_EQ(m, cmEquiRect);
  EXPECT_EQ(d.MapFName, image);
  ASSERT_EQ(d.NumCalQuads, 4);
  EXPECT_EQ(d.CalQuads[0].MapX, 0);
  EXPECT_NEAR(d.CalQuads[0].Latitude, 48.125, 1e-7);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orv
