// TGeoMap map image files: the pixel limit checked from the header, extensions, the request hook,
// bad files that leave the control alone, saving (pairs written whole or not at all), renaming
// and the generated graticule maps.
#include "testmap.h"

#include <base/errors.h>
#include <geomap/calib/calibfile.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/core/inouterror.h>
#include <platform/gui/jpeg.h>
#include "fulldisk.h"
#include "pictures.h"
#include "tempdir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::TestMap;

std::string LimitMessage(std::int64_t limit, std::int64_t w, std::int64_t h) {
  return "Component \"GeoMap1\": Cannot use map image, maximum of " + std::to_string(limit) +
         " pixels exceeded (size of map is " + std::to_string(w) + " x " + std::to_string(h) +
         "); SetMaxMapImagePixels raises the limit";
}

// A smooth picture with some structure, so that JPEG files of it are realistic.
void Picture(TBitmap& b, int w, int h) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, RGBColor((x * 255) / w, (y * 255) / h, ((x / 16 + y / 16) % 2) ? 200 : 60));
}

class MapFiles : public test::TempDirTest {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  void SetUp() override {
    test::TempDirTest::SetUp();
    m.SetName("GeoMap1");
  }

  void WriteBmp(const std::string& name, int w, int h, TPixelFormat pf = pf24bit) {
    TBitmap b;
    Picture(b, w, h);
    b.SetPixelFormat(pf);
    b.SaveToFile(PathOf(name));
  }
  void WriteJpeg(const std::string& name, int w, int h) {
    TBitmap b;
    Picture(b, w, h);
    TJPEGImage j;
    j.Assign(b);
    j.SaveToFile(PathOf(name));
  }
  // A small real file whose header is patched to declare w × h: the data are then far too short.
  void WritePatchedBmp(const std::string& name, std::uint32_t w, std::uint32_t h) {
    WriteBmp(name, 10, 10);
    std::string bytes = ReadBytes(name);
    for (int i = 0; i < 4; ++i) {
      bytes[18 + i] = static_cast<char>((w >> (8 * i)) & 0xFF);
      bytes[22 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
    }
    WriteBytes(name, bytes);
  }
  void WritePatchedJpeg(const std::string& name, int w, int h) {
    WriteJpeg(name, 16, 16);
    std::string bytes = ReadBytes(name);
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i)
      if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == 0xC0) {
        bytes[i + 5] = static_cast<char>(h >> 8), bytes[i + 6] = static_cast<char>(h & 0xFF);
        bytes[i + 7] = static_cast<char>(w >> 8), bytes[i + 8] = static_cast<char>(w & 0xFF);
        break;
      }
    WriteBytes(name, bytes);
  }

  // What must survive a refused load.
  struct State {
    std::string name;
    std::int32_t w, h;
    TPoint topLeft;
    double cacheMag;
    TColor pixel;
    int paints;
  };
  State Snapshot() const {
    return {m.MapImgFile(), m.MapImgWidth(),           m.MapImgHeight(), m.TopLeft(),
            m.CacheMag(),   m.MapBitmap().Pixel(5, 7), m.paints};
  }
  void ExpectUnchanged(const State& s, const std::string& what) const {
    EXPECT_EQ(m.MapImgFile(), s.name) << what;
    EXPECT_EQ(m.MapImgWidth(), s.w) << what;
    EXPECT_EQ(m.MapImgHeight(), s.h) << what;
    EXPECT_EQ(m.MapBitmap().Width(), s.w) << what;
    EXPECT_EQ(m.TopLeft(), s.topLeft) << what;
    EXPECT_EQ(m.CacheMag(), s.cacheMag) << what;
    EXPECT_EQ(m.MapBitmap().Pixel(5, 7), s.pixel) << what;
    EXPECT_EQ(m.paints, s.paints) << what << ": a refused load repainted";
  }
  // A map in place, shown from (3, 3) with a valid scaled-image cache.
  void LoadStartMap() {
    WriteBmp("start.bmp", 64, 48);
    m.SetMapImgName(PathOf("start.bmp"));
    ASSERT_EQ(m.MapImgWidth(), 64);
    m.SetTopLeft({3, 3});
    m.d()->images.CacheMag = 0.5;
  }

  TestMap m{nullptr};
};

// ---- The pixel limit -----------------------------------------------------------------------------

TEST_F(MapFiles, PixelLimitIsCheckedFromTheHeaderBeforeDecoding) {
  // Patched files declare a size but hold the pixels of a 10 × 10 or 16 × 16 picture: decoding
  // them fails. Refused sizes must report the limit, so the limit was checked before decoding.
  WriteJpeg("ok.jpg", 1732, 1732);
  WriteBmp("big.bmp", 1733, 1732);
  WritePatchedJpeg("cut1733.jpg", 1733, 1732);
  WritePatchedBmp("cut1733.bmp", 1733, 1732);
  WritePatchedJpeg("cut1732.jpg", 1732, 1732);
  WritePatchedBmp("cut1732.bmp", 1732, 1732);
  enum Outcome { Loads, Limit, Corrupt };
  struct Row {
    const char* file;
    Outcome outcome;
  };
  const Row rows[] = {
      {"ok.jpg", Loads},         // 2,999,824 pixels
      {"big.bmp", Limit},        // 3,001,556 pixels
      {"cut1733.jpg", Limit},    // refused although its data are cut
      {"cut1733.bmp", Limit},    // the same for BMP
      {"cut1732.jpg", Corrupt},  // within the limit: decoding finds the cut
      {"cut1732.bmp", Corrupt},
  };
  LoadStartMap();
  for (const Row& r : rows) {
    const State before = Snapshot();
    switch (r.outcome) {
      case Loads:
        m.SetMapImgName(PathOf(r.file));
        EXPECT_EQ(m.MapImgWidth(), 1732) << r.file;
        EXPECT_EQ(m.MapImgHeight(), 1732) << r.file;
        EXPECT_EQ(m.TopLeft(), (TPoint{0, 0}));
        LoadStartMap();
        break;
      case Limit:
        try {
          m.SetMapImgName(PathOf(r.file));
          ADD_FAILURE() << r.file << " was accepted";
        } catch (const EORVGeoMapError& e) {
          EXPECT_EQ(e.what(), LimitMessage(3000000, 1733, 1732)) << r.file;
        }
        ExpectUnchanged(before, r.file);
        break;
      case Corrupt:
        try {
          m.SetMapImgName(PathOf(r.file));
          ADD_FAILURE() << r.file << " was accepted";
        } catch (const EInvalidGraphic& e) {
          EXPECT_NE(std::string(e.what()).find(r.file), std::string::npos) << e.what();
        }
        ExpectUnchanged(before, r.file);
        break;
    }
  }
}

TEST_F(MapFiles, RaisingTheLimitLetsLargerMapsIn) {
  EXPECT_EQ(m.MaxMapImagePixels(), 3000000);
  WriteJpeg("wide.jpg", 2700, 1350);  // 3,645,000 pixels
  try {
    m.SetMapImgName(PathOf("wide.jpg"));
    ADD_FAILURE() << "accepted above the default limit";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(e.what(), LimitMessage(3000000, 2700, 1350));
  }
  EXPECT_TRUE(m.MapImgFile().empty());
  m.SetMaxMapImagePixels(100000000);
  EXPECT_EQ(m.MaxMapImagePixels(), 100000000);
  m.SetMapImgName(PathOf("wide.jpg"));
  EXPECT_EQ(m.MapImgWidth(), 2700);
  EXPECT_EQ(m.MapImgHeight(), 1350);
  // The limit governs bitmaps from memory too, and the message quotes the limit in force.
  m.SetMaxMapImagePixels(2000000);
  TBitmap b(2000, 1001);
  try {
    m.SetMapBitmap(b);
    ADD_FAILURE() << "bitmap above the limit accepted";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(e.what(), LimitMessage(2000000, 2000, 1001));
  }
  EXPECT_EQ(m.MapImgWidth(), 2700);  // the map in place stays
  // Limits: below 1 is refused, above the largest bitmap is lowered to it.
  EXPECT_THROW(m.SetMaxMapImagePixels(0), EORVGeoMapError);
  EXPECT_EQ(m.MaxMapImagePixels(), 2000000);
  m.SetMaxMapImagePixels(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(m.MaxMapImagePixels(), std::int64_t{32767} * 32767);
}

// ---- Extensions, the request hook, bad files ----------------------------------------------------

TEST_F(MapFiles, ExtensionsAreComparedInLowerCase) {
  WriteJpeg("a.JPG", 40, 30);
  WriteJpeg("b.JPEG", 41, 30);
  WriteBmp("c.Bmp", 42, 30);
  WriteBmp("d.bMP", 43, 30);
  struct Row {
    const char* file;
    std::int32_t width;
  };
  for (const Row r : {Row{"a.JPG", 40}, Row{"b.JPEG", 41}, Row{"c.Bmp", 42}, Row{"d.bMP", 43}}) {
    m.SetMapImgName(PathOf(r.file));
    EXPECT_EQ(m.MapImgWidth(), r.width) << r.file;
    EXPECT_EQ(m.MapImgFile(), PathOf(r.file));
  }
  // Another extension is refused with an error naming the extensions read: the picture and the
  // name stay (a name taken over the old picture would claim a picture the file does not hold).
  WriteBytes("e.png", "whatever");
  WriteBytes("noext", "whatever");
  WriteBytes("f.jpg.gz", "whatever");
  struct Refused {
    const char* file;
    const char* ext;
  };
  for (const Refused r : {Refused{"e.png", ".png"}, Refused{"noext", ""}, Refused{"f.jpg.gz", ".gz"}}) {
    const State before = Snapshot();
    try {
      m.SetMapImgName(PathOf(r.file));
      ADD_FAILURE() << r.file << " was accepted";
    } catch (const EORVGeoMapError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Component \"GeoMap1\": Cannot load map image \"" + PathOf(r.file) +
                    "\": files of the extension \"" + r.ext +
                    "\" are not read (map images are read from .jpg, .jpeg and .bmp files)");
    }
    ExpectUnchanged(before, r.file);
    EXPECT_EQ(m.MapImgFile(), PathOf("d.bMP"));
    EXPECT_EQ(m.MapImgWidth(), 43);
  }
}

TEST_F(MapFiles, AFifoAsCalibrationFileIsRefusedByName) {
  // Opening a FIFO without a writer would block forever: a clear error, the control as it was.
  ASSERT_EQ(::mkfifo(PathOf("cal.xml").c_str(), 0600), 0);
  TestMap m(nullptr);
  m.SetName("GeoMap1");
  m.CreateEmptyMapInMemory(46, 10, 48, 13, 0.5, 0.5, 300, 200, true);
  try {
    m.SetCalibDataFile(PathOf("cal.xml"));
    ADD_FAILURE() << "no error";
  } catch (const EORVGeoMapError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Component \"GeoMap1\": calibration file \"" + PathOf("cal.xml") + "\" is not a regular file");
  }
  EXPECT_EQ(m.MapImgWidth(), 300);
  EXPECT_EQ(m.CalibModel(), cmEquiRect);
}

TEST_F(MapFiles, RequestHookRunsFirstAndMaySubstituteTheFile) {
  WriteBmp("local.bmp", 50, 20);
  std::vector<std::string> asked;
  m.OnMapImageRequest = [&](TComponent* sender, std::string& name) {
    EXPECT_EQ(sender, &m);
    asked.push_back(name);
    if (name == "http://maps/remote.bmp") name = PathOf("local.bmp");
  };
  m.SetMapImgName("http://maps/remote.bmp");
  EXPECT_EQ(m.MapImgFile(), "http://maps/remote.bmp");  // the name assigned, not the substitute
  EXPECT_EQ(m.MapImgWidth(), 50);
  // Fired for every assignment, a missing file included (which then empties the control).
  m.SetMapImgName(PathOf("missing.jpg"));
  EXPECT_TRUE(m.MapImgFile().empty());
  EXPECT_EQ(m.MapImgWidth(), 0);
  EXPECT_EQ(asked, (std::vector<std::string>{"http://maps/remote.bmp", PathOf("missing.jpg")}));
}

TEST_F(MapFiles, CorruptAndTruncatedFilesLeaveTheControlAsItWas) {
  WriteJpeg("good.jpg", 64, 48);
  const std::string jpg = ReadBytes("good.jpg");
  WriteBytes("half.jpg", jpg.substr(0, jpg.size() / 2));
  WriteBytes("noise.jpg", std::string(600, 'Z'));
  WriteBytes("empty.jpg", "");
  WriteBmp("good.bmp", 64, 48);
  const std::string bmp = ReadBytes("good.bmp");
  WriteBytes("cutdata.bmp", bmp.substr(0, bmp.size() * 3 / 5));
  WriteBytes("cuthead.bmp", bmp.substr(0, 30));
  WritePatchedBmp("negwidth.bmp", 0xFFFFFFF6u, 10);  // width −10
  WritePatchedBmp("wide.bmp", 40000, 2);             // 80,000 pixels, an edge no bitmap holds
  WritePatchedBmp("tall.bmp", 10, 0x80000000u);      // top-down, 2^31 rows
  struct Row {
    const char* file;
    const char* expected;  // start of the message after "Component "GeoMap1": " or of the reader's
    bool mapError;         // EORVGeoMapError (else EInvalidGraphic)
  };
  const Row rows[] = {
      {"half.jpg", "Invalid JPEG image", false},
      {"noise.jpg", "Invalid JPEG image", false},
      {"empty.jpg", "Invalid JPEG image", false},
      {"cutdata.bmp", "Invalid image: BMP file", false},
      {"cuthead.bmp", "Invalid image: BMP file", false},
      {"negwidth.bmp", "Invalid image: BMP file", false},
      {"wide.bmp", "Cannot use map image, size of map 40000 x 2 cannot be held", true},
      {"tall.bmp",
       "Cannot use map image, maximum of 100000000 pixels exceeded (size of map is 10 x 2147483648)", true},
  };
  m.SetMaxMapImagePixels(100000000);
  LoadStartMap();
  for (const Row& r : rows) {
    const State before = Snapshot();
    try {
      m.SetMapImgName(PathOf(r.file));
      ADD_FAILURE() << r.file << " was accepted";
    } catch (const EORVGeoMapError& e) {
      EXPECT_TRUE(r.mapError) << r.file << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(std::string("Component \"GeoMap1\": ") + r.expected, 0), 0u)
          << e.what();
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(r.mapError) << r.file << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(r.expected, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.file), std::string::npos) << e.what();
    }
    ExpectUnchanged(before, r.file);
  }
}

TEST_F(MapFiles, BmpDepthsAndRowOrderDecodeAsQtDoes) {
  // Qt's own BMP reader is the peer: every depth the library writes, and a top-down file.
  struct Row {
    const char* file;
    TPixelFormat format;
  };
  const Row rows[] = {{"d1.bmp", pf1bit}, {"d4.bmp", pf4bit}, {"d8.bmp", pf8bit}, {"d24.bmp", pf24bit}};
  for (const Row& r : rows) WriteBmp(r.file, 37, 23, r.format);
  // Top-down: the 24-bit file with its rows reversed and a negative height.
  std::string td = ReadBytes("d24.bmp");
  const std::size_t off = static_cast<unsigned char>(td[10]) | (static_cast<unsigned char>(td[11]) << 8);
  const std::size_t stride = ((37 * 24 + 31) / 32) * 4;
  std::string flipped = td.substr(0, off);
  for (int y = 22; y >= 0; --y) flipped += td.substr(off + static_cast<std::size_t>(y) * stride, stride);
  const std::uint32_t negH = static_cast<std::uint32_t>(-23);
  for (int i = 0; i < 4; ++i) flipped[22 + i] = static_cast<char>((negH >> (8 * i)) & 0xFF);
  WriteBytes("topdown.bmp", flipped);
  for (const char* file : {"d1.bmp", "d4.bmp", "d8.bmp", "d24.bmp", "topdown.bmp"}) {
    QImage peer;
    ASSERT_TRUE(peer.load(QString::fromStdString(PathOf(file)), "BMP")) << file;
    m.SetMapImgName(PathOf(file));
    ASSERT_EQ(m.MapImgWidth(), 37) << file;
    ASSERT_EQ(m.MapImgHeight(), 23) << file;
    int differ = 0;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        const QRgb q = peer.pixel(x, y);
        if (m.MapBitmap().Pixel(x, y) != RGBColor(qRed(q), qGreen(q), qBlue(q))) ++differ;
      }
    EXPECT_EQ(differ, 0) << file;
  }
}

// ---- Saving and renaming -------------------------------------------------------------------------

TEST_F(MapFiles, SaveMapWritesJpegAndCalibrationThatLoadBack) {
  fs::create_directories(Dir / "out");
  m.CreateEmptyMapInMemory(46, 10, 48, 13, 0.5, 1, 300, 200, true);
  const TCalibData saved = m.CalibData();
  m.SaveMap(PathOf("out/alps.png"), "alps");
  EXPECT_TRUE(fs::exists(Dir / "out" / "alps.xml"));
  EXPECT_TRUE(fs::exists(Dir / "out" / "alps.jpg"));
  EXPECT_FALSE(fs::exists(Dir / "out" / "alps.png"));
  EXPECT_EQ(m.MapImgFile(), PathOf("out/alps.jpg"));
  // The calibration names the image without a folder, next to itself.
  EXPECT_NE(ReadBytes("out/alps.xml").find("id=\"alps\" model=\"equirect\" map=\"alps.jpg\""),
            std::string::npos);

  TestMap r(nullptr);
  r.SetName("GeoMap2");
  r.LoadCalDataFromXML(PathOf("out/alps.xml"), "alps");
  EXPECT_EQ(r.MapImgFile(), PathOf("out/alps.jpg"));
  EXPECT_EQ(r.MapImgWidth(), 300);
  EXPECT_EQ(r.MapImgHeight(), 200);
  EXPECT_EQ(r.CalibModel(), cmEquiRect);
  ASSERT_EQ(r.CalibData().NumCalQuads, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.CalibData().CalQuads[i], saved.CalQuads[i]) << i;
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(r.CalcPixelCoords(47, 11.5, x, y));
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 100);
  // JPEG is lossy: the pictures agree closely, not exactly.
  int worst = 0;
  for (int yy = 0; yy < 200; yy += 3)
    for (int xx = 0; xx < 300; xx += 3) {
      const TColor a = m.MapBitmap().Pixel(xx, yy), b = r.MapBitmap().Pixel(xx, yy);
      for (int s = 0; s < 24; s += 8)
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    }
  EXPECT_LT(worst, 120);  // sharp black text on white rings in JPEG; the rest is much closer
  EXPECT_EQ(r.MapBitmap().Pixel(150, 150) & 0xFF, 255u);  // plain white area stays white
}

// A map image and its calibration are written as a pair: both are prepared first, then the image
// replaces its file, then the calibration. A disk that fills up part-way leaves the old pair as
// it was, byte for byte, whichever of the new files does not fit.
TEST_F(MapFiles, SaveMapOnAFullDiskLeavesTheOldPair) {
  m.CreateEmptyMapInMemory(46, 10, 48, 13, 0.5, 1, 150, 100, true);
  m.SaveMap(PathOf("alps.jpg"), "alps");
  const std::string oldJpg = ReadBytes("alps.jpg"), oldXml = ReadBytes("alps.xml");
  ASSERT_FALSE(oldJpg.empty());
  ASSERT_FALSE(oldXml.empty());
  // A larger map with another calibration: its JPEG is far longer than either calibration.
  m.CreateEmptyMapInMemory(40, 0, 50, 20, 1, 2, 900, 700, true);
  const rlim_t limits[] = {1, static_cast<rlim_t>(2 * oldXml.size() + 1024)};
  for (const rlim_t limit : limits) {
    ASSERT_LT(limit, 4 * oldJpg.size());
    {
      test::DiskFullAfter full(limit);
      EXPECT_THROW(m.SaveMap(PathOf("alps.jpg"), "alps"), EInOutError) << limit;
    }
    EXPECT_EQ(ReadBytes("alps.jpg"), oldJpg) << limit;
    EXPECT_EQ(ReadBytes("alps.xml"), oldXml) << limit;
    EXPECT_EQ(m.MapImgFile(), "$unknown$") << limit;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Dir)) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"alps.jpg", "alps.xml"})) << limit << ": temporary files left";
  }
  // With room the new pair replaces the old one and loads back.
  m.SaveMap(PathOf("alps.jpg"), "alps");
  EXPECT_NE(ReadBytes("alps.jpg"), oldJpg);
  TestMap r(nullptr);
  ASSERT_TRUE(r.LoadCalDataFromXML(PathOf("alps.xml"), "alps"));
  EXPECT_EQ(r.MapImgWidth(), 900);
}

TEST_F(MapFiles, CreateAndLoadEmptyMapOnAFullDiskLeavesTheOldPair) {
  m.CreateAndLoadEmptyMap(PathOf("grid.dat"), 40, 0, 50, 10, 1, 1, 120, 100, nullptr);
  const std::string oldBmp = ReadBytes("grid.bmp"), oldXml = ReadBytes("grid.xml");
  ASSERT_FALSE(oldBmp.empty());
  const TCalibData oldCalib = m.CalibData();
  const rlim_t limits[] = {1, static_cast<rlim_t>(2 * oldXml.size() + 1024)};
  for (const rlim_t limit : limits) {
    {
      test::DiskFullAfter full(limit);
      EXPECT_THROW(m.CreateAndLoadEmptyMap(PathOf("grid.dat"), 30, 0, 60, 40, 5, 5, 800, 600, nullptr),
                   EInOutError)
          << limit;
    }
    EXPECT_EQ(ReadBytes("grid.bmp"), oldBmp) << limit;
    EXPECT_EQ(ReadBytes("grid.xml"), oldXml) << limit;
    EXPECT_EQ(m.MapImgWidth(), 120) << limit;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(m.CalibData().Corners[k].Latit, oldCalib.Corners[k].Latit) << limit;
      EXPECT_EQ(m.CalibData().Corners[k].Longit, oldCalib.Corners[k].Longit) << limit;
    }
  }
  m.CreateAndLoadEmptyMap(PathOf("grid.dat"), 30, 0, 60, 40, 5, 5, 800, 600, nullptr);
  EXPECT_EQ(m.MapImgWidth(), 800);
  EXPECT_NE(ReadBytes("grid.xml"), oldXml);
}

// A calibration that cannot be written (its name is taken by a folder) fails the call before the
// image is replaced: no new image beside a calibration that does not name it.
TEST_F(MapFiles, UnwritableCalibrationLeavesTheImageAlone) {
  WriteBytes("blocked.bmp", "old image");
  fs::create_directories(Dir / "blocked.xml");
  EXPECT_THROW(m.CreateAndLoadEmptyMap(PathOf("blocked.dat"), 40, 0, 50, 10, 1, 1, 120, 100, nullptr),
               EInOutError);
  EXPECT_EQ(ReadBytes("blocked.bmp"), "old image");
  m.CreateEmptyMapInMemory(46, 10, 48, 13, 0.5, 1, 150, 100, true);
  WriteBytes("blocked.jpg", "old image");
  EXPECT_THROW(m.SaveMap(PathOf("blocked.jpg"), "x"), EInOutError);
  EXPECT_EQ(ReadBytes("blocked.jpg"), "old image");
  EXPECT_EQ(m.MapImgFile(), "$unknown$");
}

// Through a symbolic link the link stays and its target gets the new content, for both files.
TEST_F(MapFiles, SaveMapThroughSymbolicLinksReplacesTheTargets) {
  fs::create_directories(Dir / "real");
  m.CreateEmptyMapInMemory(46, 10, 48, 13, 0.5, 1, 150, 100, true);
  m.SaveMap(PathOf("real/alps.jpg"), "alps");
  const std::string oldJpg = ReadBytes("real/alps.jpg");
  fs::create_symlink(Dir / "real" / "alps.jpg", Dir / "alps.jpg");
  fs::create_symlink(Dir / "real" / "alps.xml", Dir / "alps.xml");
  m.CreateEmptyMapInMemory(40, 0, 50, 20, 1, 2, 300, 200, true);
  m.SaveMap(PathOf("alps.jpg"), "alps");
  EXPECT_TRUE(fs::is_symlink(Dir / "alps.jpg"));
  EXPECT_TRUE(fs::is_symlink(Dir / "alps.xml"));
  EXPECT_NE(ReadBytes("real/alps.jpg"), oldJpg);
  EXPECT_EQ(ReadBytes("alps.jpg"), ReadBytes("real/alps.jpg"));
  TestMap r(nullptr);
  ASSERT_TRUE(r.LoadCalDataFromXML(PathOf("real/alps.xml"), "alps"));
  EXPECT_EQ(r.MapImgWidth(), 300);
}

TEST_F(MapFiles, SaveMapRefusesWithoutWritingAnything) {
  EXPECT_THROW(m.SaveMap(PathOf("none.jpg"), "x"), EInvalidGraphic);  // no map image
  EXPECT_TRUE(m.MapImgFile().empty());
  m.CreateEmptyMapInMemory(0, 0, 1, 1, 0, 0, 100, 100, false);
  EXPECT_THROW(m.SaveMap(PathOf("sub") + "/", "x"), EORVGeoMapError);  // no name part
  EXPECT_THROW(m.SaveMap(PathOf("nodir/a.jpg"), "x"), EInOutError);
  EXPECT_EQ(m.MapImgFile(), "$unknown$");
  EXPECT_TRUE(fs::is_empty(Dir));
}

TEST_F(MapFiles, RenameMapImgRefusesAndNeverOverwrites) {
  EXPECT_FALSE(m.RenameMapImg("x"));  // no map loaded
  m.CreateEmptyMapInMemory(0, 0, 1, 1, 0, 0, 100, 100, false);
  EXPECT_FALSE(m.RenameMapImg("x"));  // "$unknown$": no file
  WriteJpeg("map.jpg", 30, 20);
  WriteBytes("taken.jpg", "keep me");
  m.SetMapImgName(PathOf("map.jpg"));
  const std::string original = ReadBytes("map.jpg");
  struct Row {
    const char* name;
    const char* why;
  };
  for (const Row r : {Row{"", "empty"}, Row{"///", "separators only"}, Row{"* ? :", "nothing allowed"},
                      Row{"...", "dots only"}, Row{"../.jpg", "a dot name"}, Row{"taken", "exists"},
                      Row{"ta/ken.bmp", "exists, once the separator and extension are dropped"}}) {
    EXPECT_FALSE(m.RenameMapImg(r.name)) << r.why;
    EXPECT_EQ(m.MapImgFile(), PathOf("map.jpg")) << r.why;
    EXPECT_EQ(ReadBytes("map.jpg"), original) << r.why;
    EXPECT_EQ(ReadBytes("taken.jpg"), "keep me") << r.why;
  }
  // A valid name: reduced to short-file-name characters, folder and extension of the map kept.
  EXPECT_TRUE(m.RenameMapImg("../new map!.png"));
  EXPECT_EQ(m.MapImgFile(), PathOf("..newmap!.jpg"));
  EXPECT_FALSE(fs::exists(Dir / "map.jpg"));
  EXPECT_EQ(ReadBytes("..newmap!.jpg"), original);
  EXPECT_TRUE(m.RenameMapImg("..newmap!.bmp"));  // the same name: nothing to do
  EXPECT_EQ(m.MapImgFile(), PathOf("..newmap!.jpg"));
}

// ---- Generated maps ------------------------------------------------------------------------------

TEST_F(MapFiles, CreateAndLoadEmptyMapNormalisesAndWritesItsFiles) {
  struct Args {
    TComponent* sender = nullptr;
    double latLow = 0, longLow = 0, latHigh = 0, longHigh = 0;
    std::int32_t wid = 0, hgt = 0;
    int calls = 0;
  } got;
  const TOnDrawMapDataEvent draw = [&](TComponent* s, TCanvas& c, double a, double b, double cc, double dd,
                                       std::int32_t w, std::int32_t h) {
    got = {s, a, b, cc, dd, w, h, got.calls + 1};
    c.Pen().SetStyle(psSolid);
    c.Pen().SetColor(clRed);
    c.MoveTo(40, 60);
    c.LineTo(60, 60);
  };
  m.CreateAndLoadEmptyMap(PathOf("grid.dat"), 50, 10, 40, 0, 0, 2.5, 50, 50, draw);
  EXPECT_EQ(got.calls, 1);
  EXPECT_EQ(got.sender, &m);
  EXPECT_EQ(got.latLow, 40);
  EXPECT_EQ(got.latHigh, 50);
  EXPECT_EQ(got.longLow, 0);
  EXPECT_EQ(got.longHigh, 10);
  EXPECT_EQ(got.wid, 100);
  EXPECT_EQ(got.hgt, 100);
  EXPECT_FALSE(fs::exists(Dir / "grid.dat"));
  const std::string bmp = ReadBytes("grid.bmp");
  ASSERT_GT(bmp.size(), 30u);
  EXPECT_EQ(bmp[28], 4);  // 4 bits per pixel
  EXPECT_EQ(bmp[29], 0);

  // The calibration file, read back without a control, is exactly the generated record.
  TCalibData expected;
  expected.MapFName = "grid.bmp";
  expected.Caption = "Map generated by TGeoMap";
  expected.Corners = {TCoords{50, 0}, TCoords{40, 0}, TCoords{40, 10}, TCoords{50, 10}};
  expected.NumCalQuads = 9;
  const TCalQuad points[9] = {{40, 0, 30, 70}, {40, 5, 50, 70}, {40, 10, 70, 70},
                              {45, 0, 30, 50}, {45, 5, 50, 50}, {45, 10, 70, 50},
                              {50, 0, 30, 30}, {50, 5, 50, 30}, {50, 10, 70, 30}};
  for (int i = 0; i < 9; ++i) expected.CalQuads[i] = points[i];
  TCalibData read;
  TCalibModel model = cmUndefined;
  ASSERT_TRUE(ParseCalibData(PathOf("grid.xml"), "ORV_geomap_caldata", read, model));
  EXPECT_EQ(model, cmBiquadraticPn);
  EXPECT_TRUE(read == expected);
  EXPECT_EQ(read.MapFName, expected.MapFName);
  EXPECT_NE(ReadBytes("grid.xml")
                .find("<geomap sig=\"DARIRudav\" vers=\"1.0\" id=\"ORV_geomap_caldata\" "
                      "model=\"biquadraticpn\" map=\"grid.bmp\" caption=\"Map generated by "
                      "TGeoMap\">"),
            std::string::npos);

  // The control holds the pair: image, model and a fit that places the points.
  EXPECT_EQ(m.MapImgFile(), PathOf("grid.bmp"));
  EXPECT_EQ(m.MapImgWidth(), 100);
  EXPECT_EQ(m.MapImgHeight(), 100);
  EXPECT_EQ(m.CalibModel(), cmBiquadraticPn);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(m.CalcPixelCoords(42.5, 7.5, x, y));
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 60);
  // The host's drawing is in the file (red is one of the 16 colours).
  EXPECT_EQ(m.MapBitmap().Pixel(45, 60), clRed);
}

TEST_F(MapFiles, GeneratedMapsRefuseWhatCannotBeDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Row {
    double latLow, longLow, latHigh, longHigh, dLat, dLong;
    std::int32_t wid, hgt;
    const char* why;
  };
  const Row rows[] = {
      {nan, 0, 1, 1, 1, 1, 100, 100, "NaN bound"},
      {0, 0, inf, 1, 1, 1, 100, 100, "infinite bound"},
      {0, 0, 1, 1, nan, 1, 100, 100, "NaN spacing"},
      {5, 0, 5, 1, 1, 1, 100, 100, "equal latitudes"},
      {0, 3, 1, 3, 1, 1, 100, 100, "equal longitudes"},
      {0, 0, 10, 10, 1e-6, 1, 100, 100, "ten million parallels"},
      {-1e308, 0, 1e308, 1, 1, 1, 100, 100, "a range beyond doubles"},
      {0, 0, 1, 1, 1, 1, 2000, 1501, "above the pixel limit"},
  };
  for (const Row& r : rows) {
    EXPECT_THROW(m.CreateAndLoadEmptyMap(PathOf("g.xml"), r.latLow, r.longLow, r.latHigh, r.longHigh, r.dLat,
                                         r.dLong, r.wid, r.hgt),
                 EORVGeoMapError)
        << r.why;
    EXPECT_THROW(m.CreateEmptyMapInMemory(r.latLow, r.longLow, r.latHigh, r.longHigh, r.dLat, r.dLong, r.wid,
                                          r.hgt, true),
                 EORVGeoMapError)
        << r.why;
  }
  EXPECT_THROW(m.CreateAndLoadEmptyMap(PathOf("sub") + "/", 0, 0, 1, 1, 1, 1, 100, 100), EORVGeoMapError);
  EXPECT_TRUE(fs::is_empty(Dir));
  EXPECT_TRUE(m.MapImgFile().empty());
}

TEST_F(MapFiles, LabelsUseTheThreeDegreeFormats) {
  EXPECT_EQ(TGeoMap::EmptyMapLabelFormat(2), dfDecDeg);
  EXPECT_EQ(TGeoMap::EmptyMapLabelFormat(1), dfDecDeg);
  EXPECT_EQ(TGeoMap::EmptyMapLabelFormat(0.5), dfDegMin);
  EXPECT_EQ(TGeoMap::EmptyMapLabelFormat(0.07), dfDegMin);
  EXPECT_EQ(TGeoMap::EmptyMapLabelFormat(0.06), dfDegMinSec);
  EXPECT_EQ(TGeoMap::EmptyMapLabelFormat(0.05), dfDegMinSec);
  struct Row {
    double value, spacing;
    bool latitude;
    const char* text;
  };
  const Row rows[] = {
      {42, 2, true, " 42° N "},
      {-4, 2, true, " 4° S "},
      {45.5, 0.5, true, " 45°30' N "},
      {-0.5, 0.5, true, " 0°30' S "},
      {10.05, 0.05, false, " 10°03'00\" E "},
      {-120.25, 0.05, false, " 120°15'00\" W "},
      {-7.5, 2.5, false, " 7°30' W "},
      {0, 1, false, " 0° E "},
      {-1e-13, 0.1, true, " 0°00' N "},  // rounding noise is not southern
  };
  for (const Row& r : rows)
    EXPECT_EQ(TGeoMap::EmptyMapLabel(r.value, r.spacing, r.latitude), r.text) << r.value;
}

TEST_F(MapFiles, GeneratedGraticuleIsDrawnWhereTheLayoutSays) {
  // 400 × 300, latitudes 40..44 every 2, longitudes 0..6 every 2: one parallel (42) at y = 150,
  // meridians 2 and 4 at x = 143 and 257 (N(340/3) + 30, N(680/3) + 30); 40 and 0 fall on the frame.
  m.CreateEmptyMapInMemory(44, 6, 40, 0, 2, 2, 400, 300, true);
  const TBitmap& b = m.MapBitmap();
  auto silverOn = [&](bool row, int at, int from, int to) {
    int n = 0;
    for (int i = from; i < to; ++i) n += (row ? b.Pixel(i, at) : b.Pixel(at, i)) == clSilver;
    return n;
  };
  EXPECT_GT(silverOn(true, 150, 160, 240), 40);  // dashed: most pixels drawn
  EXPECT_GT(silverOn(false, 143, 60, 140), 40);
  EXPECT_GT(silverOn(false, 257, 60, 140), 40);
  EXPECT_EQ(silverOn(true, 90, 160, 240), 0);  // no parallel between
  // The solid inner frame and the dotted one 4 pixels outside it.
  int solid = 0, dotted = 0;
  for (int y = 40; y < 130; ++y) {
    solid += (b.Pixel(30, y) == clBlack) + (b.Pixel(370, y) == clBlack);
    dotted += (b.Pixel(26, y) == clBlack) + (b.Pixel(374, y) == clBlack);
  }
  EXPECT_EQ(solid, 180);
  // The dotted pen is 3 pixels on, 3 off: any 90 consecutive pixels of a line (rows 40..129, away
  // from the corners) hold 15 periods, 45 pixels on, whatever the phase; 2 × 45 for the two sides.
  EXPECT_EQ(dotted, 90);
  // Labels: dark pixels in each label box, none in an empty stretch of the margin.
  TBitmap probe(10, 10);
  const std::string lat = TGeoMap::EmptyMapLabel(42, 2, true), lon = TGeoMap::EmptyMapLabel(2, 2, false);
  const int lw = probe.Canvas().TextWidth(lat), lh = probe.Canvas().TextHeight(lat);
  const int mw = probe.Canvas().TextWidth(lon), mh = probe.Canvas().TextHeight(lon);
  auto dark = [&](int l, int t, int r, int bt) {
    int n = 0;
    for (int y = t; y < bt; ++y)
      for (int x = l; x < r; ++x) n += (b.Pixel(x, y) & 0xFF) < 100 && ((b.Pixel(x, y) >> 8) & 0xFF) < 100;
    return n;
  };
  EXPECT_GT(dark(36, 150 - lh / 2, 36 + lw, 150 - lh / 2 + lh), 10);
  EXPECT_GT(dark(400 - lw - 36, 150 - lh / 2, 400 - 36, 150 - lh / 2 + lh), 10);
  EXPECT_GT(dark(143 - mw / 2, 24 - mh, 143 - mw / 2 + mw, 24), 10);
  EXPECT_GT(dark(257 - mw / 2, 300 - 24, 257 - mw / 2 + mw, 300 - 24 + mh), 10);
  EXPECT_EQ(dark(170, 2, 230, 20), 0);
  // Without the grid the rectangle fills the bitmap: corners of the picture are the bounds.
  m.CreateEmptyMapInMemory(40, 0, 44, 6, 2, 2, 400, 300, false);
  EXPECT_EQ(m.MapImgFile(), "$unknown$");
  EXPECT_EQ(m.CalibModel(), cmEquiRect);
  EXPECT_EQ(m.CalibData().CalQuads[0], (TCalQuad{40, 0, 0, 300}));
  EXPECT_EQ(m.CalibData().CalQuads[8], (TCalQuad{44, 6, 400, 0}));
  bool valid = false;
  EXPECT_NEAR(m.CalcLatitude(200, 150, valid), 42, 1e-9);
  EXPECT_TRUE(valid);
  EXPECT_NEAR(m.CalcLongitude(100, 150, valid), 1.5, 1e-9);
}

TEST_F(MapFiles, WholeWorldMapKeepsItsCornersAtThePoles) {
  // The fitted top edge lies a rounding error (or, with the grid's margin, a few pixels) beyond
  // the pole: the corners end at ±90°, not at the 0 of an invalid conversion.
  for (const bool grid : {false, true}) {
    m.CreateEmptyMapInMemory(-90, -180, 90, 180, 30, 30, 720, 360, grid);
    const TCornerArray& c = m.Corners();
    EXPECT_EQ(c[gcoTopLeft].Latit, 90.0) << grid;
    EXPECT_EQ(c[gcoTopRight].Latit, 90.0) << grid;
    EXPECT_EQ(c[gcoBottomLeft].Latit, -90.0) << grid;
    EXPECT_EQ(c[gcoBottomRight].Latit, -90.0) << grid;
    EXPECT_LE(c[gcoTopLeft].Longit, -180.0 + 1e-9) << grid;
    EXPECT_GE(c[gcoTopRight].Longit, 180.0 - 1e-9) << grid;
  }
}

TEST_F(MapFiles, GeneratedMapRendersToPng) {
  // For the eye: a generated file map at 640 × 480 with minute labels, saved as PNG.
  m.SetBounds(0, 0, 640, 480);
  m.CreateAndLoadEmptyMap(PathOf("alps.xml"), 45.2, 5.5, 48.9, 11, 0.5, 1, 640, 480);
  const fs::path out = ::test::PicturePath("generated_map.png");
  m.MapBitmap().SaveToPngFile(out.string());
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(m.MapImgWidth(), 640);
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(m.CalcPixelCoords(47.05, 8.25, x, y));  // the centre of the rectangle
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
}

}  // namespace
}  // namespace orv
