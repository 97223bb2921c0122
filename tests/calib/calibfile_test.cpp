// Tests of the calibration file: the example layout byte for byte, round trips, set selection, messages, bad
// input.
#include "calibtestutil.h"
#include "tempdir.h"

#include <base/errors.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>
#include <platform/core/textfile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace orv {
namespace {

using namespace calibtest;

// The static holds one temporary folder for the whole process, created on first use. Each test
// names its own file inside it.
std::string TempPath(const std::string& name) {
  static const test::TempDir dir("calib");
  return dir.Path(name);
}

// Rewinding to position 0 lets the reader start at the first byte that was written.
TMemoryStream StreamOf(const std::string& text) {
  TMemoryStream s;
  s.Write(text.data(), text.size());
  s.SetPosition(0);
  return s;
}

// Three quads of latitude, longitude, x and y: 48/10 at pixel 0,0, 48/13 at 1000,0 and 46/10 at
// 0,800. One pixel is therefore 3/1000 = 0.003 degrees of longitude and 2/800 = 0.0025 degrees of
// latitude.
TCalibrationEngine Alps() {
  TCalibrationEngine e = WithQuads(cmEquiRect, {{48, 10, 0, 0}, {48, 13, 1000, 0}, {46, 10, 0, 800}});
  e.SetMapFName("alps.jpg");
  e.SetCaption("Alps");
  return e;
}

TEST(CalibFile, ExampleFileByteForByte) {
  const std::string path = TempPath("alps.xml");
  Alps().SaveCalDataAsXML(path, "alps");
  // The corners come from the fit over 46..48 by 10..13. Degrees are written with five decimals,
  // pixels as integers and the resolution with three decimals, and every line ends in CR LF.
  const std::string expected =
      "<?xml version=\"1.0\"?>\r\n"
      "\r\n"
      "<!-- TGeoMap Calibration / ORV Component Suite -->\r\n"
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"alps\" model=\"equirect\" map=\"alps.jpg\" "
      "caption=\"Alps\">\r\n"
      "<corners>\r\n"
      "[48.00000,10.00000] [46.00000,10.00000] [46.00000,13.00000] [48.00000,13.00000] \r\n"
      "</corners>\r\n"
      "<resolution>227.740</resolution>\r\n"
      "<ellipsoid>gelWGS84</ellipsoid>\r\n"
      "<calquads npoints=\"3\">\r\n"
      "[48.00000,10.00000,0,0] [48.00000,13.00000,1000,0] [46.00000,10.00000,0,800] \r\n"
      "</calquads>\r\n"
      "</geomap>\r\n";
  EXPECT_EQ(ReadAll(path), expected);
  std::remove(path.c_str());
}

TEST(CalibFile, StreamLayoutByteForByte) {
  // The stream layout: the header line always, the resolution and calquads elements always (even
  // when 0 and empty), no UTM or ellipsoid element, lines ending in CR LF.
  struct Row {
    bool empty;  // a cleared engine instead of the example map
    std::string expected;
  };
  const std::string head =
      "<?xml version=\"1.0\"?>\r\n"
      "\r\n"
      "<!-- TGeoMap Calibration / ORV Component Suite -->\r\n";
  const Row rows[] = {
      {false, head + "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"alps\" model=\"equirect\" map=\"alps.jpg\" "
                     "caption=\"Alps\">\r\n"
                     "<corners>\r\n"
                     "[48.00000,10.00000] [46.00000,10.00000] [46.00000,13.00000] [48.00000,13.00000] \r\n"
                     "</corners>\r\n"
                     "<resolution>227.740</resolution>\r\n"
                     "<calquads npoints=\"3\">\r\n"
                     "[48.00000,10.00000,0,0] [48.00000,13.00000,1000,0] [46.00000,10.00000,0,800] \r\n"
                     "</calquads>\r\n"
                     "</geomap>\r\n"},
      {true,
       head + "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"\" model=\"undefined\" map=\"\" caption=\"\">\r\n"
              "<corners>\r\n"
              "[0.00000,0.00000] [0.00000,0.00000] [0.00000,0.00000] [0.00000,0.00000] \r\n"
              "</corners>\r\n"
              "<resolution>0.000</resolution>\r\n"
              "<calquads npoints=\"0\">\r\n"
              "\r\n"
              "</calquads>\r\n"
              "</geomap>\r\n"},
  };
  for (const Row& r : rows) {
    TMemoryStream s;
    if (r.empty) {
      TCalibrationEngine e;
      e.SetUTMZone(33);  // the stream layout never writes the UTM settings
      e.SaveCalDataAsXML(s, "");
    } else {
      Alps().SaveCalDataAsXML(s, "alps");
    }
    // The stream's whole byte content, from Memory() over Size(), is compared at once.
    const std::string written(reinterpret_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    EXPECT_EQ(written, r.expected);
  }
}

TEST(CalibFile, RawWriterLinesAndUTMElements) {
  // Without the header line; the UTM elements appear with a zone in 1..60; line values in the
  // general number form; a line without points gets an empty line of groups.
  TCalibData d;
  d.MapFName = "m.bmp";
  d.UTMZone = 60;
  d.UTMSouth = true;
  d.Ellipsoid = gelInt24;
  // Written with three decimals, 12.3456 becomes "12.346" in the expected text.
  d.Resolution = 12.3456;
  d.NumCalLines = 6;
  d.CalLines[0] = TCalibLine{gtlMeridian, 10.0000001, 2, {TPoint{1, 2}, TPoint{-3, 40}}};
  d.CalLines[1] = TCalibLine{gtlParallel, -46.25, 1, {TPoint{0, 0}}};
  d.CalLines[2] = TCalibLine{gtlParallel, 0.000001, 0, {}};
  d.CalLines[3] = TCalibLine{gtlParallel, -0.000012, 0, {}};
  // These values show the general number form: 0.000001 becomes "1E-6" but -0.000012 stays plain,
  // 1e15 becomes "1E15" while 999999999999999 is written in full.
  d.CalLines[4] = TCalibLine{gtlMeridian, 1e15, 0, {}};
  d.CalLines[5] = TCalibLine{gtlMeridian, 999999999999999.0, 0, {}};
  // This is the only corner set. It appears as the third group, and its longitude 0.000004 prints
  // as 0.00000 at five decimals.
  d.Corners[gcoBottomRight] = TCoords{-12.5, 0.000004};
  const std::string path = TempPath("raw.xml");
  {
    TTextFile f;
    f.OpenWrite(path);
    WriteRawCalDataToOpenXMLFile(f, false, "Id", d, cmParabolicIp);
    f.Close();
  }
  EXPECT_EQ(
      ReadAll(path),
      "\r\n"
      "<!-- TGeoMap Calibration / ORV Component Suite -->\r\n"
      "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"Id\" model=\"parabolicip\" map=\"m.bmp\" caption=\"\">\r\n"
      "<corners>\r\n"
      "[0.00000,0.00000] [0.00000,0.00000] [-12.50000,0.00000] [0.00000,0.00000] \r\n"
      "</corners>\r\n"
      "<resolution>12.346</resolution>\r\n"
      "<utmzone>60</utmzone>\r\n"
      "<utmsouth>TRUE</utmsouth>\r\n"
      "<ellipsoid>gelInt24</ellipsoid>\r\n"
      "<calline type=\"meridian\" value=\"10.0000001\" npoints=\"2\">\r\n"
      "[1,2] [-3,40] \r\n"
      "</calline>\r\n"
      "<calline type=\"parallel\" value=\"-46.25\" npoints=\"1\">\r\n"
      "[0,0] \r\n"
      "</calline>\r\n"
      "<calline type=\"parallel\" value=\"1E-6\" npoints=\"0\">\r\n"
      "\r\n"
      "</calline>\r\n"
      "<calline type=\"parallel\" value=\"-0.000012\" npoints=\"0\">\r\n"
      "\r\n"
      "</calline>\r\n"
      "<calline type=\"meridian\" value=\"1E15\" npoints=\"0\">\r\n"
      "\r\n"
      "</calline>\r\n"
      "<calline type=\"meridian\" value=\"999999999999999\" npoints=\"0\">\r\n"
      "\r\n"
      "</calline>\r\n"
      "</geomap>\r\n");
  // What was written reads back (the general form included).
  TCalibData r;
  TCalibModel m = cmUndefined;
  // The set was written with the id "Id" and is found with "ID", so id matching ignores case.
  ASSERT_TRUE(ParseCalibData(path, "ID", r, m));
  EXPECT_EQ(m, cmParabolicIp);
  ASSERT_EQ(r.NumCalLines, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.CalLines[i], d.CalLines[i]) << i;
  EXPECT_EQ(r.UTMZone, 60);
  EXPECT_TRUE(r.UTMSouth);
  EXPECT_EQ(r.Ellipsoid, gelInt24);
  std::remove(path.c_str());
}

// A calibration of each model, filled so that every element is written.
TCalibrationEngine Sample(TCalibModel model) {
  TCalibrationEngine e;
  e.SetComponentName("GeoMap1");
  e.SetCalibModel(model, W, H);
  TCalibData d;
  d.MapFName = "map.jpg";
  d.Caption = "Some Map";
  // A parabolic sample gets two meridians and two parallels of three points each. Every other
  // model gets four quads, one of them south of the equator.
  if (model == cmParabolicIp) {
    const double values[4] = {10.0, 12.5, 48.0, 46.25};
    for (int i = 0; i < 4; ++i) {
      TCalibLine& l = d.CalLines[static_cast<std::size_t>(i)];
      l.LineType = i < 2 ? gtlMeridian : gtlParallel;
      l.LineValue = values[i];
      l.NumPoints = 3;
      for (int k = 0; k < 3; ++k)
        l.CalPoints[static_cast<std::size_t>(k)] =
            i < 2 ? TPoint{100 + 700 * i + k, 400 * k} : TPoint{500 * k, 100 + 600 * (i - 2) + k * k};
    }
    d.NumCalLines = 4;
  } else {
    d.NumCalQuads = 4;
    d.CalQuads[0] = {48.125, 10.5, 0, 0};
    d.CalQuads[1] = {48.25, 13.0, 1000, 3};
    d.CalQuads[2] = {46.0, 10.25, 4, 800};
    d.CalQuads[3] = {-46.5, 13.75, 1000, 800};
    if (model == cmUTM) {
      d.UTMZone = 32;
      d.UTMSouth = true;
      d.Ellipsoid = gelInt24;
      for (int i = 0; i < 4; ++i) {
        // For UTM the quad values are scaled into a far larger range: latitude 48.125 becomes
        // 4812500.
        d.CalQuads[static_cast<std::size_t>(i)].Latitude *= 100000.0;
        d.CalQuads[static_cast<std::size_t>(i)].Longitude *= 10000.0;
      }
    }
  }
  e.SetCalibData(d);
  // The fit runs after the data is set, so the corners and the resolution saved below are the
  // computed ones.
  e.RecalcCalibration(W, H);
  return e;
}

TEST(CalibFile, RoundTripEveryModelThroughFileAndStream) {
  for (int m = 0; m < CalibModelCount; ++m) {
    const auto model = static_cast<TCalibModel>(m);
    TCalibrationEngine a = Sample(model);
    const std::string path = TempPath("roundtrip.xml");
    a.SaveCalDataAsXML(path, "set1");
    TCalibrationEngine b;
    const bool result = b.LoadCalDataFromXML(path, "SET1", W, H);
    EXPECT_TRUE(result) << m;  // found and read, whatever curves the lines give
    // Of all the models, only the parabolic sample yields a true result from RecalcGratMat after
    // loading.
    EXPECT_EQ(b.RecalcGratMat(), model == cmParabolicIp) << m;
    EXPECT_EQ(b.CalibModel(), model) << m;
    const TCalibData& da = a.CalibData();
    const TCalibData& db = b.CalibData();
    EXPECT_EQ(db.MapFName, "map.jpg");
    EXPECT_EQ(db.Caption, "Some Map");
    EXPECT_EQ(db.NumCalLines, da.NumCalLines) << m;
    for (int i = 0; i < da.NumCalLines; ++i) EXPECT_EQ(db.CalLines[i], da.CalLines[i]) << m;
    ASSERT_EQ(db.NumCalQuads, da.NumCalQuads) << m;
    for (int i = 0; i < da.NumCalQuads; ++i) {
      // Degrees go through five written decimals, so they come back within 5e-6. Pixels come back
      // exactly.
      EXPECT_NEAR(db.CalQuads[i].Latitude, da.CalQuads[i].Latitude, 5e-6) << m;
      EXPECT_NEAR(db.CalQuads[i].Longitude, da.CalQuads[i].Longitude, 5e-6) << m;
      EXPECT_EQ(db.CalQuads[i].MapX, da.CalQuads[i].MapX);
      EXPECT_EQ(db.CalQuads[i].MapY, da.CalQuads[i].MapY);
    }
    EXPECT_EQ(db.UTMZone, da.UTMZone);
    EXPECT_EQ(db.UTMSouth, da.UTMSouth);
    EXPECT_EQ(db.Ellipsoid, da.Ellipsoid);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(db.Corners[c].Latit, da.Corners[c].Latit, 5e-6) << m;
      EXPECT_NEAR(db.Corners[c].Longit, da.Corners[c].Longit, 5e-6) << m;
    }
    // The resolution is written with three decimals, hence the tolerance of 5e-4.
    EXPECT_NEAR(db.Resolution, da.Resolution, 5e-4);
    std::remove(path.c_str());

    // The stream layout has no UTM or ellipsoid element.
    TMemoryStream s;
    a.SaveCalDataAsXML(s, "set1");
    s.SetPosition(0);
    TCalibrationEngine c;
    EXPECT_TRUE(c.LoadCalDataFromXML(s, "set1", W, H)) << m;
    EXPECT_EQ(c.CalibModel(), model);
    EXPECT_EQ(c.CalibData().NumCalQuads, da.NumCalQuads);
    // The stream form leaves the zone at -1 and the ellipsoid at WGS84, whatever the saved engine
    // held.
    EXPECT_EQ(c.CalibData().UTMZone, -1);
    EXPECT_EQ(c.CalibData().Ellipsoid, gelWGS84);
  }
}

// Two sets follow each other: "a" is equirect with one quad, and "b" is biquadraticpn with two
// quads and a utmsouth element.
const std::string kTwoSets =
    "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"a\" model=\"equirect\" map=\"A.jpg\" caption=\"First\">\n"
    "<calquads npoints=\"1\">\n[48.00000,10.00000,1,2] \n</calquads>\n</geomap>\n"
    "<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"b\" model=\"biquadraticpn\" map=\"Alps.JPG\" "
    "caption=\"Second Map\">\n"
    "<calquads npoints=\"2\">\n[47.00000,11.00000,3,4] [46.00000,12.00000,5,6] \n</calquads>\n"
    "<utmsouth>TRUE</utmsouth>\n</geomap>\n";

TEST(CalibFile, SetSelectionByDataID) {
  {
    TMemoryStream s = StreamOf(kTwoSets);
    TCalibrationEngine e;
    // "B" selects the second set, because ids compare without regard to case.
    e.LoadCalDataFromXML(s, "B", W, H);
    EXPECT_EQ(e.CalibModel(), cmBiquadraticPn);
    EXPECT_EQ(e.CalibData().NumCalQuads, 2);
    EXPECT_EQ(e.CalibData().MapFName, "Alps.JPG");   // as written
    EXPECT_EQ(e.CalibData().Caption, "Second Map");  // case kept
    EXPECT_TRUE(e.CalibData().UTMSouth);
  }
  {
    TMemoryStream s = StreamOf(kTwoSets);
    TCalibrationEngine e;
    // The empty id takes the first set in the input.
    e.LoadCalDataFromXML(s, "", W, H);
    EXPECT_EQ(e.CalibModel(), cmEquiRect);
    EXPECT_EQ(e.CalibData().NumCalQuads, 1);
  }
  {
    TMemoryStream s = StreamOf(kTwoSets);
    TCalibrationEngine e;
    // An id that matches nothing reads to the end and returns false. The header attributes of the
    // last set passed stay in the engine, but its quads do not.
    EXPECT_FALSE(e.LoadCalDataFromXML(s, "c", W, H));
    EXPECT_EQ(e.CalibModel(), cmBiquadraticPn);  // from the last header passed
    EXPECT_EQ(e.CalibData().MapFName, "Alps.JPG");
    EXPECT_EQ(e.CalibData().Caption, "Second Map");
    EXPECT_EQ(e.CalibData().NumCalQuads, 0);
  }
  // The map image is loaded before the fit, with the file name as read.
  TMemoryStream s = StreamOf(kTwoSets);
  TCalibrationEngine e;
  std::string asked;
  // Width and height are passed as 0, and the loader supplies 640 by 480 through its reference
  // parameters.
  e.LoadCalDataFromXML(s, "a", 0, 0, [&](const std::string& name, int& w, int& h) {
    asked = name;
    w = 640;
    h = 480;
  });
  EXPECT_EQ(asked, "A.jpg");  // a stream has no folder: the name as written
}

TEST(CalibFile, UTMSouthContents) {
  struct Row {
    const char* content;
    bool south;
  };
  for (const Row& r :
       {Row{"TRUE", true}, Row{"true", true}, Row{"FALSE", false}, Row{"yes", false}, Row{"", false}}) {
    TMemoryStream s = StreamOf(std::string("<geomap sig=\"DARIRudav\" id=\"x\" model=\"utm\">\n<utmsouth>") +
                               r.content + "</utmsouth>\n</geomap>\n");
    TCalibrationEngine e;
    e.LoadCalDataFromXML(s, "x", W, H);
    EXPECT_EQ(e.CalibData().UTMSouth, r.south) << r.content;
  }
}

TEST(CalibFile, ShortLinesDroppedByEngineKeptByParse) {
  // The type "Meridian" in mixed case and the value "10,5" with a comma are both accepted, and the
  // comma reads as 10.5. With only two points, the engine drops the line, while ParseCalibData
  // keeps it.
  const std::string text =
      "<geomap sig=\"DARIRudav\" id=\"x\" model=\"parabolicip\">\n"
      "<calline type=\"Meridian\" value=\"10,5\" npoints=\"2\">\n[1,2] [3,4] \n</calline>\n</geomap>\n";
  TMemoryStream s = StreamOf(text);
  TCalibrationEngine e;
  EXPECT_TRUE(e.LoadCalDataFromXML(s, "x", W, H));  // the set was found and read
  EXPECT_EQ(e.CalibData().NumCalLines, 0);
  TMemoryStream s2 = StreamOf(text);
  TCalibData d;
  d.NumCalQuads = 3;  // fields without elements keep the caller's values
  TCalibModel m = cmUndefined;
  ASSERT_TRUE(ParseCalibData(&s2, "X", d, m));
  EXPECT_EQ(m, cmParabolicIp);
  ASSERT_EQ(d.NumCalLines, 1);
  EXPECT_EQ(d.CalLines[0].LineValue, 10.5);
  EXPECT_EQ(d.CalLines[0].CalPoints[1], (TPoint{3, 4}));
  EXPECT_EQ(d.NumCalQuads, 3);
  // A null stream gives false rather than an exception.
  EXPECT_FALSE(ParseCalibData(static_cast<TMemoryStream*>(nullptr), "", d, m));
}

TEST(CalibFile, MalformedSetsRaiseClearMessages) {
  const std::string head = "<geomap sig=\"DARIRudav\" id=\"x\" model=\"parabolicip\">\n";
  // Each input goes one past a limit: 26 lines against 25, 11 points on a line against 10, and 201
  // quads against 200. The corners row gives five corners against 4.
  std::string manyLines, manyPoints = "<calline type=\"parallel\" value=\"1\" npoints=\"11\">\n", manyQuads;
  for (int i = 0; i < 26; ++i)
    manyLines += "<calline type=\"parallel\" value=\"" + std::to_string(i) +
                 "\" npoints=\"3\">[1,2] [3,4] [5,6] </calline>\n";
  for (int i = 0; i < 11; ++i) manyPoints += "[1," + std::to_string(i) + "] ";
  manyPoints += "</calline>\n";
  manyQuads = "<calquads npoints=\"201\">";
  for (int i = 0; i < 201; ++i) manyQuads += "[1.0,2.0,3,4] ";
  manyQuads += "</calquads>\n";
  struct Row {
    std::string body;
    std::string message;
  };
  const Row rows[] = {
      {"<calline type=\"Diagonal\" value=\"1\" npoints=\"0\">\n\n</calline>\n",
       "invalid type of graticule line: type=\"diagonal\""},
      {"<calline type=\"parallel\" value=\"1\" npoints=\"3\">\n[1,2] [3,4] \n</calline>\n",
       "specified number of calibration points and actual number does not match"},
      {"<calquads npoints=\"2\">\n[1.0,2.0,3,4] \n</calquads>\n",
       "specified number of calibration points and actual number does not match"},
      {manyLines, "too many graticule lines in the calibration data (at most 25)"},
      {manyPoints, "too many points on a graticule line (at most 10)"},
      {manyQuads, "too many calibration points in the calibration data (at most 200)"},
      {"<corners>[1,2] [3,4] [5,6] [7,8] [9,10] </corners>\n",
       "too many corners in the calibration data (at most 4)"},
  };
  for (const Row& r : rows) {
    const std::string text = head + r.body + "</geomap>\n";
    TMemoryStream s = StreamOf(text);
    TCalibrationEngine e;
    e.SetComponentName("GeoMap1");
    // The engine prefixes the message with its component name, and ParseCalibData prefixes it with
    // its own name. Even after the error, the counts stay within their maximums.
    EXPECT_EQ(MessageOf([&] { e.LoadCalDataFromXML(s, "x", W, H); }), "Component \"GeoMap1\": " + r.message);
    TMemoryStream s2 = StreamOf(text);
    TCalibData d;
    TCalibModel m = cmUndefined;
    EXPECT_EQ(MessageOf([&] { ParseCalibData(&s2, "x", d, m); }), "ParseCalibData: " + r.message);
    EXPECT_LE(d.NumCalLines, MaxCalLines);
    EXPECT_LE(d.NumCalQuads, MaxCalQuads);
  }
}

TEST(CalibFile, UnknownNamesAndMissingOrCutFiles) {
  TMemoryStream s = StreamOf(
      "<geomap sig=\"DARIRudav\" id=\"x\" "
      "model=\"mercator\">\n<ellipsoid>gelMars</ellipsoid>\n<utmzone>33</utmzone>\n"
      "</geomap>\n");
  TCalibData d;
  d.Ellipsoid = gelBess41;
  TCalibModel m = cmEquiRect;
  ASSERT_TRUE(ParseCalibData(&s, "x", d, m));
  // An unknown model name gives cmUndefined, while an unknown ellipsoid name leaves the caller's
  // value in place.
  EXPECT_EQ(m, cmUndefined);
  EXPECT_EQ(d.Ellipsoid, gelBess41);  // unknown identifier: unchanged
  EXPECT_EQ(d.UTMZone, 33);
  TMemoryStream none = StreamOf("<geomap sig=\"DARIRudav\" id=\"x\">\n</geomap>\n");
  ASSERT_TRUE(ParseCalibData(&none, "", d, m));
  // A header without a model attribute yields cmBiquadraticPn.
  EXPECT_EQ(m, cmBiquadraticPn);  // no model attribute

  TCalibrationEngine e;
  EXPECT_FALSE(e.LoadCalDataFromXML(TempPath("does-not-exist.xml"), "", W, H));
  EXPECT_FALSE(ParseCalibData(TempPath("does-not-exist.xml"), "", d, m));

  // Every cut of a valid file reads without a crash: an error, false, or a partial set.
  const std::string path = TempPath("cut.xml");
  Sample(cmParabolicIp).SaveCalDataAsXML(path, "x");
  const std::string full = ReadAll(path);
  // Every 7th prefix of a full file is tried, starting with the empty one. EORVGeoMapError is
  // accepted, and any other exception fails the test.
  for (std::size_t cut = 0; cut < full.size(); cut += 7) {
    TMemoryStream c = StreamOf(full.substr(0, cut));
    TCalibrationEngine r;
    try {
      r.LoadCalDataFromXML(c, "x", W, H);
    } catch (const EORVGeoMapError&) {
    }
    EXPECT_LE(r.CalibData().NumCalLines, MaxCalLines);
  }
  std::remove(path.c_str());
}

// Attribute names of the header are found without regard to case; the map file name and the
// caption keep the case they were written in, through the engine and ParseCalibData alike.
TEST(CalibFile, HeaderNamesIgnoreCaseValuesKeepIt) {
  struct Row {
    const char* header;
    const char* map;
    const char* caption;
    TCalibModel model;
  };
  const Row rows[] = {
      {R"(<geomap sig="DARIRudav" id="x" model="equirect" map="World.jpg" caption="Alps">)", "World.jpg",
       "Alps", cmEquiRect},
      {R"(<GeoMap SIG="DARIRUDAV" ID="X" Model="EquiRect" Map="Maps/World.JPG" Caption="Alps">)",
       "Maps/World.JPG", "Alps", cmEquiRect},
      {R"(<geomap sig="DARIRudav" id="x" MODEL="UTM" MAP="a b.Bmp" CAPTION="Hohe Tauern, Süd">)", "a b.Bmp",
       "Hohe Tauern, Süd", cmUTM},
      {R"(<geomap sig="DARIRudav" id="x" model="equirect">)", "", "", cmEquiRect},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.header);
    const std::string text = std::string(r.header) + "\n</geomap>\n";
    TMemoryStream s = StreamOf(text);
    TCalibrationEngine e;
    EXPECT_TRUE(e.LoadCalDataFromXML(s, "x", W, H));
    EXPECT_EQ(e.CalibModel(), r.model);
    EXPECT_EQ(e.CalibData().MapFName, r.map);
    EXPECT_EQ(e.CalibData().Caption, r.caption);
    TMemoryStream s2 = StreamOf(text);
    TCalibData d;
    d.MapFName = "old";
    d.Caption = "old";
    TCalibModel m = cmUndefined;
    // Read with "X" against the written "x", the result depends only on the header, with the old
    // map name and caption replaced.
    ASSERT_TRUE(ParseCalibData(&s2, "X", d, m));
    EXPECT_EQ(m, r.model);
    EXPECT_EQ(d.MapFName, r.map);
    EXPECT_EQ(d.Caption, r.caption);
  }
}

// The result of a load says whether the identified set was found and read, whatever its model
// and lines; a set cut off before its end tag was not read completely.
TEST(CalibFile, LoadResultTable) {
  const std::string head = "<geomap sig=\"DARIRudav\" id=\"x\" model=\"equirect\" map=\"\">\n";
  const std::string quads =
      "<calquads npoints=\"3\">\n[48.0,10.0,0,0] [48.0,13.0,1000,0] [46.0,10.0,0,800] \n</calquads>\n";
  struct Row {
    const char* what;
    std::string text;
    const char* id;
    bool result;
  };
  // A set that ends before its "</geomap>" counts as not completely read and returns false.
  // Missing headers and empty input return false as well.
  const Row rows[] = {
      {"equirect set with points", head + quads + "</geomap>\n", "x", true},
      {"empty set", head + "</geomap>\n", "X", true},
      {"first set by the empty id", head + quads + "</geomap>\n", "", true},
      {"no such set", head + quads + "</geomap>\n", "y", false},
      {"cut before the end tag", head + quads, "x", false},
      {"no header", quads, "", false},
      {"empty input", "", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TMemoryStream s = StreamOf(r.text);
    TCalibrationEngine e;
    EXPECT_EQ(e.LoadCalDataFromXML(s, r.id, W, H), r.result);
  }
  // The file form: a parabolic set with curves, an equirect set without lines, a missing file.
  const std::string path = TempPath("result.xml");
  Sample(cmParabolicIp).SaveCalDataAsXML(path, "p");
  TCalibrationEngine e;
  EXPECT_TRUE(e.LoadCalDataFromXML(path, "p", W, H));
  // Loading over an engine that already holds a set returns true in the same way.
  EXPECT_TRUE(Alps().LoadCalDataFromXML(path, "P", W, H));
  // Saving to the same path replaces the parabolic file with the Alps set.
  Alps().SaveCalDataAsXML(path, "alps");
  EXPECT_TRUE(e.LoadCalDataFromXML(path, "alps", W, H));
  EXPECT_EQ(e.CalibModel(), cmEquiRect);
  std::int32_t x = 0, y = 0;
  // Worked point: x = (11.5 - 10) / 0.003 = 500 and y = (48 - 47) / 0.0025 = 400.
  ASSERT_TRUE(e.CalcPixelCoords(47.0, 11.5, x, y));  // read and fitted
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);
  EXPECT_FALSE(e.LoadCalDataFromXML(path, "other", W, H));
  std::remove(path.c_str());
  // Once the file is removed, loading returns false rather than throwing.
  EXPECT_FALSE(e.LoadCalDataFromXML(path, "alps", W, H));
}

// Changes the working directory for the lifetime of the object.
class TWorkingDirectory {
 public:
  // The current folder is saved before it is changed, and the destructor restores it even when an
  // assertion leaves the test early. Copying is deleted so the restore happens only once.
  explicit TWorkingDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~TWorkingDirectory() { std::filesystem::current_path(old_); }
  TWorkingDirectory(const TWorkingDirectory&) = delete;
  TWorkingDirectory& operator=(const TWorkingDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// A calibration file and its image moved together keep working: a relative map file name is
// taken relative to the calibration file's folder, not to the working directory.
TEST(CalibFile, MapFileNameRelativeToTheCalibrationFile) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "orv_calib_mapdir";
  // A fresh tree is built under gtest's temporary folder, removing whatever an earlier run left
  // there.
  fs::remove_all(root);
  fs::create_directories(root / "maps" / "sub");
  fs::create_directories(root / "elsewhere");
  std::ofstream(root / "maps" / "World.jpg") << "image";
  std::ofstream(root / "maps" / "sub" / "Detail.jpg") << "image";
  const std::string absMap = (root / "maps" / "World.jpg").string();
  auto write = [&](const fs::path& file, const std::string& map) {
    TCalibrationEngine a = Alps();
    a.SetMapFName(map);
    a.SaveCalDataAsXML(file.string(), "alps");
  };
  write(root / "maps" / "rel.xml", "World.jpg");
  write(root / "maps" / "subdir.xml", "sub/Detail.jpg");
  write(root / "maps" / "abs.xml", absMap);

  struct Row {
    const char* calFile;  // relative to root
    fs::path expected;    // the image the loader must be given
    const char* stored;   // MapFName afterwards: as written
  };
  const Row rows[] = {
      {"maps/rel.xml", root / "maps" / "World.jpg", "World.jpg"},
      {"maps/subdir.xml", root / "maps" / "sub" / "Detail.jpg", "sub/Detail.jpg"},
      {"maps/abs.xml", root / "maps" / "World.jpg", absMap.c_str()},
  };
  // The working directory moves to "elsewhere", so a map name resolved against it would miss the
  // images.
  TWorkingDirectory cwd(root / "elsewhere");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.calFile);
    for (const bool absolute : {false, true}) {
      // Each calibration file is opened both by an absolute path and by a path relative to the
      // working directory that goes through "..".
      const std::string cal = absolute ? (root / r.calFile).string() : (fs::path("..") / r.calFile).string();
      TCalibrationEngine e;
      std::string asked;
      EXPECT_TRUE(e.LoadCalDataFromXML(cal, "alps", 0, 0, [&](const std::string& name, int& w, int& h) {
        asked = name;
        w = W;
        h = H;
      }));
      EXPECT_TRUE(fs::exists(asked)) << asked;
      // fs::equivalent compares the files themselves, so different spellings of the same path
      // pass.
      EXPECT_TRUE(fs::equivalent(asked, r.expected)) << asked;
      EXPECT_EQ(e.CalibData().MapFName, r.stored);
      // The same through a file opened by the caller.
      TTextFile f;
      f.OpenRead(cal);
      asked.clear();
      EXPECT_TRUE(e.ReadCalDataFromOpenXMLFile(f, "alps", 0, 0,
                                               [&](const std::string& name, int&, int&) { asked = name; }));
      EXPECT_TRUE(fs::equivalent(asked, r.expected)) << asked;
    }
  }
  // The stream form has no folder: the name as written, relative to the working directory.
  TMemoryStream s;
  TCalibrationEngine a = Alps();
  a.SetMapFName("World.jpg");
  a.SaveCalDataAsXML(s, "alps");
  s.SetPosition(0);
  std::string asked;
  TCalibrationEngine e;
  e.LoadCalDataFromXML(s, "alps", W, H, [&](const std::string& name, int&, int&) { asked = name; });
  EXPECT_EQ(asked, "World.jpg");

  // The helper itself.
  EXPECT_EQ(ResolveMapFileName("maps/alps.xml", "alps.jpg"), (fs::path("maps") / "alps.jpg").string());
  EXPECT_EQ(ResolveMapFileName("alps.xml", "alps.jpg"), "alps.jpg");
  EXPECT_EQ(ResolveMapFileName("", "alps.jpg"), "alps.jpg");
  EXPECT_EQ(ResolveMapFileName("maps/alps.xml", ""), "");
  EXPECT_EQ(ResolveMapFileName("maps/alps.xml", "/data/alps.jpg"), "/data/alps.jpg");
  fs::remove_all(root);
}

// A map image that cannot be loaded is the caller's to know: the loader's exception passes
// through the engine, which keeps the set it read, fitted.
TEST(CalibFile, LoaderErrorsReachTheCaller) {
  const std::string path = TempPath("loader.xml");
  Alps().SaveCalDataAsXML(path, "alps");
  // The loader throws EInOutError carrying the name it was given.
  const TMapImageLoader failing = [](const std::string& name, int&, int&) {
    throw EInOutError(name, "No such file or directory");
  };
  TCalibrationEngine e;
  try {
    e.LoadCalDataFromXML(path, "alps", W, H, failing);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& err) {
    // The message contains "alps.jpg", the name as resolved next to the calibration file.
    EXPECT_NE(std::string(err.what()).find("alps.jpg"), std::string::npos) << err.what();
  }
  // The exception came after the fit, so the same worked point 500,400 still holds.
  EXPECT_EQ(e.CalibModel(), cmEquiRect);
  EXPECT_EQ(e.CalibData().NumCalQuads, 3);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(e.CalcPixelCoords(47.0, 11.5, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);
  // Any exception type, through every reading form.
  TMemoryStream s;
  Alps().SaveCalDataAsXML(s, "alps");
  s.SetPosition(0);
  // A std::runtime_error from the loader passes through unchanged in the stream form too.
  EXPECT_THROW(
      e.LoadCalDataFromXML(s, "alps", W, H,
                           [](const std::string&, int&, int&) { throw std::runtime_error("bad image"); }),
      std::runtime_error);
  TTextFile f;
  f.OpenRead(path);
  EXPECT_THROW(e.ReadCalDataFromOpenXMLFile(f, "alps", W, H, failing), EInOutError);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orv
