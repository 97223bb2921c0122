// Tests of the calibration engine's input checks: values a file cannot hold, unreadable inputs,
// calibration points off the Earth, and latitudes at the poles.
#include "calibtestutil.h"
#include "tempdir.h"

#include <base/errors.h>
#include <geomap/calib/calibfile.h>
#include <geomap/calib/georef.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/streams.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace orv {
namespace {

using namespace calibtest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TMemoryStream StreamOf(const std::string& text) {
  TMemoryStream s;
  s.Write(text.data(), text.size());
  s.SetPosition(0);
  return s;
}

class CalibInput : public test::TempDirTest {
 protected:
  // The message of the error each of the four readers raises for `text`, the file ones reading
  // it from in.xml: engine file, engine stream, ParseCalibData file, ParseCalibData stream.
  std::array<std::string, 4> Messages(const std::string& text) {
    WriteBytes("in.xml", text);
    std::array<std::string, 4> m;
    TCalibrationEngine e;
    e.SetComponentName("GeoMap1");
    m[0] = MessageOf([&] { e.LoadCalDataFromXML(PathOf("in.xml"), "x", W, H); });
    TMemoryStream s = StreamOf(text);
    m[1] = MessageOf([&] { e.LoadCalDataFromXML(s, "x", W, H); });
    TCalibData d;
    TCalibModel model = cmUndefined;
    m[2] = MessageOf([&] { ParseCalibData(PathOf("in.xml"), "x", d, model); });
    TMemoryStream s2 = StreamOf(text);
    m[3] = MessageOf([&] { ParseCalibData(&s2, "x", d, model); });
    return m;
  }
  // The four messages each reader should give for `tail` (the text after the source's name).
  std::array<std::string, 4> Expected(const std::string& tail) const {
    const std::string file = "calibration file \"" + PathOf("in.xml") + "\"";
    return {"Component \"GeoMap1\": " + file + tail, "Component \"GeoMap1\": calibration stream" + tail,
            "ParseCalibData: " + file + tail, "ParseCalibData: calibration stream" + tail};
  }
};

const std::string kHead = "<geomap sig=\"DARIRudav\" id=\"x\" model=\"equirect\">\n";

TEST_F(CalibInput, ValuesAFileCannotHoldNameTheInputAndTheItem) {
  struct Row {
    std::string body;
    std::string tail;  // the message after the input's name
  };
  const Row rows[] = {
      {"<calquads npoints=\"1\">[nan,10.0,0,0] </calquads>",
       ": calquads point 1: latitude is not a finite number"},
      {"<calquads npoints=\"2\">[1.0,2.0,3,4] [48.0,-INF,0,0] </calquads>",
       ": calquads point 2: longitude is not a finite number"},
      {"<calquads npoints=\"1\">[48.0,10.0,99999999999,0] </calquads>",
       ": calquads point 1: x is beyond the 32-bit integer range"},
      {"<calquads npoints=\"1\">[48.0,10.0,0,-2147483649] </calquads>",
       ": calquads point 1: y is beyond the 32-bit integer range"},
      {"<calquads npoints=\"1\">[1.0,2.0,3,4] </calquads>\n<calquads npoints=\"1\">[5.0,6.0,7,8] </calquads>",
       ": calquads: the set holds more than one calquads element"},
      {"<corners>[Inf,1] [1,2] [1,2] [1,2] </corners>", ": corner 1: latitude is not a finite number"},
      {"<corners>[1,2] [3,1e999] </corners>", ": corner 2: longitude is beyond the range of a double"},
      {"<resolution>nan</resolution>", ": resolution: the value is not a finite number"},
      {"<calline type=\"meridian\" value=\"-inf\" npoints=\"3\">[1,2] [3,4] [5,6] </calline>",
       ": calline 1: value is not a finite number"},
      {"<calline type=\"meridian\" value=\"1\" npoints=\"3\">[1,2] [3,4] [5,6] </calline>\n"
       "<calline type=\"parallel\" value=\"2\" npoints=\"3\">[1,2] [3,99999999999] [5,6] </calline>",
       ": calline 2 point 2: y is beyond the 32-bit integer range"},
  };
  for (const Row& r : rows) EXPECT_EQ(Messages(kHead + r.body + "\n</geomap>\n"), Expected(r.tail)) << r.body;
}

TEST_F(CalibInput, ValuesAtTheLimitsAreRead) {
  const std::string text = kHead +
                           "<calquads npoints=\"1\">[90.0,-180.0,2147483647,-2147483648] </calquads>\n"
                           "<calline type=\"meridian\" value=\"1.7976931348623157e307\" npoints=\"3\">"
                           "[-2147483648,2147483647] [0,0] [1,1] </calline>\n</geomap>\n";
  TMemoryStream s = StreamOf(text);
  TCalibData d;
  TCalibModel m = cmUndefined;
  ASSERT_TRUE(ParseCalibData(&s, "x", d, m));
  ASSERT_EQ(d.NumCalQuads, 1);
  EXPECT_EQ(d.CalQuads[0], (TCalQuad{90.0, -180.0, 2147483647, -2147483647 - 1}));
  ASSERT_EQ(d.NumCalLines, 1);
  EXPECT_EQ(d.CalLines[0].LineValue, 1.7976931348623157e307);
  EXPECT_EQ(d.CalLines[0].CalPoints[0], (TPoint{-2147483647 - 1, 2147483647}));
  // The largest double itself is a number within range.
  TMemoryStream big = StreamOf(kHead + "<resolution>1.7976931348623157e308</resolution>\n</geomap>\n");
  ASSERT_TRUE(ParseCalibData(&big, "x", d, m));
  EXPECT_EQ(d.Resolution, std::numeric_limits<double>::max());
  // Words that merely begin like "nan" are no numbers and read as 0, as always.
  TMemoryStream t = StreamOf(kHead + "<resolution>n/a</resolution>\n</geomap>\n");
  ASSERT_TRUE(ParseCalibData(&t, "x", d, m));
  EXPECT_EQ(d.Resolution, 0.0);
}

TEST_F(CalibInput, AFifoIsRefusedWithAClearError) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  TCalibrationEngine e;
  e.SetComponentName("GeoMap1");
  EXPECT_EQ(MessageOf([&] { e.LoadCalDataFromXML(PathOf("fifo"), "", W, H); }),
            "Component \"GeoMap1\": calibration file \"" + PathOf("fifo") + "\" is not a regular file");
  TCalibData d;
  TCalibModel m = cmUndefined;
  EXPECT_EQ(MessageOf([&] { ParseCalibData(PathOf("fifo"), "", d, m); }),
            "ParseCalibData: calibration file \"" + PathOf("fifo") + "\" is not a regular file");
  // A missing file and a folder stay "cannot be opened": false.
  EXPECT_FALSE(e.LoadCalDataFromXML(PathOf("missing"), "", W, H));
  EXPECT_FALSE(ParseCalibData(PathOf("missing"), "", d, m));
  EXPECT_FALSE(ParseCalibData(Dir.string(), "", d, m));
}

TEST_F(CalibInput, AnEndlessLineRaisesTheReadersOwnError) {
  // One line beyond 16 MiB before the header: each reader stops there with its own error
  // instead of growing the line until memory runs out.
  const std::string text =
      "<!-- a comment -->\n" + std::string((16u << 20) + 4096, 'x') + "\n" + kHead + "</geomap>\n";
  const std::array<std::string, 4> m = Messages(text);
  const std::array<std::string, 4> e = Expected(": line 2 cannot be read: ");
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(m[i].substr(0, e[i].size()), e[i]) << i << ": " << m[i].substr(0, 300);
  // The stream line reader of the text helpers is bounded too.
  TMemoryStream s = StreamOf(std::string((16u << 20) + 3, 'y'));
  bool eof = false;
  EXPECT_THROW(ReadStreamLine(s, eof, 0), EORVError);
  TMemoryStream ok = StreamOf(std::string(16u << 20, 'y') + "\r\n");
  EXPECT_EQ(ReadStreamLine(ok, eof, 0).size(), std::size_t{16u << 20});
}

TEST_F(CalibInput, ImportersRefuseFifosAndEndlessLines) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  const std::string endless((16u << 20) + 4096, '1');
  WriteBytes("endless.points", "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n" + endless);
  WriteBytes("endless.map", "OziExplorer Map Data File Version 2.2\n" + endless);
  TCalibData d;
  TCalibModel m = cmUndefined;
  const struct {
    const char* file;
    std::function<bool()> import;
    std::string message;
  } rows[] = {
      {"fifo", [&] { return ImportQGISPoints(PathOf("fifo"), d); },
       "ImportQGISPoints: \"" + PathOf("fifo") + "\" is not a regular file"},
      {"fifo", [&] { return ImportOziMap(PathOf("fifo"), d, m); },
       "ImportOziMap: \"" + PathOf("fifo") + "\" is not a regular file"},
      {"endless.points", [&] { return ImportQGISPoints(PathOf("endless.points"), d); },
       "ImportQGISPoints: line 2 cannot be read: "},
      {"endless.map", [&] { return ImportOziMap(PathOf("endless.map"), d, m); },
       "ImportOziMap: line 2 cannot be read: "},
  };
  for (const auto& r : rows) {
    const std::string msg = MessageOf(r.import);
    EXPECT_EQ(msg.substr(0, r.message.size()), r.message) << r.file << ": " << msg.substr(0, 200);
  }
  EXPECT_FALSE(ImportQGISPoints(PathOf("missing"), d));
  EXPECT_FALSE(ImportOziMap(Dir.string(), d, m));
}

TEST(CalibPoints, PointsOffTheEarthAreRefusedAndChangeNothing) {
  struct Row {
    double lat, lon;
    bool stored;
    double storedLat;  // the latitude kept when stored
  };
  const Row rows[] = {
      {90.0, 10.0, true, 90.0},         {-90.0, 10.0, true, -90.0},
      {90.0 + 1e-10, 10.0, true, 90.0}, {-90.0 - 9e-10, 10.0, true, -90.0},  // beyond only by rounding
      {90.5, 10.0, false, 0},           {-90.0 - 2e-9, 10.0, false, 0},
      {kNaN, 10.0, false, 0},           {45.0, kInf, false, 0},
      {-kInf, 10.0, false, 0},          {45.0, 400.0, true, 45.0},  // longitudes have no range
  };
  for (const Row& r : rows) {
    TCalibrationEngine e = WithQuads(cmEquiRect, {{48, 10, 0, 0}, {48, 13, 1000, 0}});
    const TCalibData before = e.CalibData();
    EXPECT_EQ(e.AddCalibPoint(r.lat, r.lon, 5, 6, W, H), r.stored) << r.lat << " " << r.lon;
    if (r.stored) {
      ASSERT_EQ(e.CalibData().NumCalQuads, 3);
      EXPECT_EQ(e.CalibData().CalQuads[2].Latitude, r.storedLat);
    } else {
      EXPECT_TRUE(e.CalibData() == before) << r.lat << " " << r.lon;
    }
  }
  // Graticule lines: a parallel is a latitude, a meridian any finite longitude.
  struct LineRow {
    TGratLineKind kind;
    double value;
    bool stored;
  };
  const LineRow lines[] = {{gtlParallel, 91.0, false}, {gtlParallel, -90.0 - 1e-8, false},
                           {gtlParallel, kNaN, false}, {gtlMeridian, kInf, false},
                           {gtlParallel, 90.0, true},  {gtlParallel, 90.0 + 1e-12, true},
                           {gtlMeridian, 200.0, true}};
  for (const LineRow& r : lines) {
    TCalibrationEngine e;
    e.SetCalibModel(cmParabolicIp, W, H);
    e.AddCalibPoint(gtlMeridian, 10.0, 1, 2, W, H);
    const TCalibData before = e.CalibData();
    EXPECT_EQ(e.AddCalibPoint(r.kind, r.value, 5, 6, W, H), r.stored) << r.value;
    if (r.stored) {
      EXPECT_EQ(e.CalibData().NumCalLines, 2) << r.value;
      if (r.kind == gtlParallel) {
        EXPECT_LE(e.CalibData().CalLines[1].LineValue, 90.0);
      }
    } else {
      EXPECT_TRUE(e.CalibData() == before) << r.value;
    }
  }
}

TEST(CalibPoints, NormalizeLatitudeTable) {
  const struct {
    double in;
    bool ok;
    double out;
  } rows[] = {{0, true, 0},          {89.999999, true, 89.999999}, {90, true, 90},
              {90 + 1e-9, true, 90}, {-90 - 1e-9, true, -90},      {90 + 1.1e-9, false, 90 + 1.1e-9},
              {-91, false, -91},     {kNaN, false, kNaN},          {kInf, false, kInf}};
  for (const auto& r : rows) {
    double v = r.in;
    EXPECT_EQ(NormalizeLatitude(v), r.ok) << r.in;
    if (std::isnan(r.out)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, r.out) << r.in;
    }
  }
}

TEST(CalibPoints, TheTopRowOfAWholeEarthMapIsThePole) {
  // An equirectangular map of the whole Earth, 0.1° per pixel: the fitted transform gives the
  // top row a latitude a rounding error beyond 90°, which is the pole and a valid position.
  const int w = 3600, h = 1800;
  TCalibrationEngine e = WithQuads(
      cmEquiRect,
      {{90, -180, 0, 0}, {90, 180, w, 0}, {-90, -180, 0, h}, {-90, 180, w, h}, {0, 0, w / 2, h / 2}}, w, h);
  bool beyond = false;  // the transform itself rounds past the pole somewhere on the top row
  for (int x = 0; x <= w; x += 7) {
    bool valid = false;
    const double lat = e.CalcLatitude(x, 0, valid);
    EXPECT_TRUE(valid) << x;
    EXPECT_EQ(lat, 90.0) << x;
    double la = 0, lo = 0;
    EXPECT_TRUE(e.CalcGeoCoords(x, 0, la, lo)) << x;
    EXPECT_EQ(la, 90.0) << x;
    bool v2 = false;
    EXPECT_EQ(e.CalcLatitude(x, h, v2), -90.0) << x;
    EXPECT_TRUE(v2) << x;
    const std::array<double, 6>& p = e.EquRectPLSP();
    if (std::fabs(p[0] + p[1] * x) > 90.0) beyond = true;
  }
  EXPECT_TRUE(beyond) << "the fit did not round past the pole: the case tests nothing";
  // Farther beyond the pole is still not valid.
  bool valid = true;
  EXPECT_EQ(e.CalcLatitude(0, -1, valid), 0.0);
  EXPECT_FALSE(valid);
}

}  // namespace
}  // namespace orv
