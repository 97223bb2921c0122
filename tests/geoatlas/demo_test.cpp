// Tests of the demo atlas's parts (tools/demo): the calibration files of its first start, the
// window's switches of maps by the wheel and by the zoom click as the screen shows them.
#include "atlasfiles.h"
#include "pictures.h"
#include "qtapp.h"

#include "atlasmaps.h"
#include "atlaswindow.h"

#include <geomap/calib/calibration.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;
using demo::DemoMaps;
using demo::PrepareCalibrationFiles;
using test::TTestMap;

// Image sizes as marble-qt-data's files have them, without reading any image.
bool FakeSize(const std::string& FileName, int& W, int& H) {
  const bool world = FileName.find("bluemarble") != std::string::npos;
  W = world ? 2700 : 675;
  H = world ? 1350 : 675;
  return true;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DemoFiles : public test::TempDirTest {
 protected:
  void SetUp() override { TempDirTest::SetUp(); }
  std::string marble = "/marble";  // images are never opened: sizes come from FakeSize
};

TEST_F(DemoFiles, FirstStartWritesEveryFileLaterStartsKeepThem) {
  const std::string data = PathOf("data");
  std::vector<std::string> written, replaced;
  const std::vector<std::string> files = PrepareCalibrationFiles(marble, data, FakeSize, written, replaced);
  ASSERT_EQ(files.size(), DemoMaps.size());
  EXPECT_EQ(written, files);
  EXPECT_TRUE(replaced.empty());
  // Only the calibration files are left: no temporary file.
  EXPECT_EQ(FilesIn(data).size(), DemoMaps.size());
  written.clear();
  EXPECT_EQ(PrepareCalibrationFiles(marble, data, FakeSize, written, replaced), files);
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(replaced.empty());
}

// Files that read as calibration sets but would show the map wrongly are named and written anew;
// a damaged file is replaced too.
TEST_F(DemoFiles, WrongCalibrationIsNamedAndReplaced) {
  const std::string data = PathOf("data");
  std::vector<std::string> written, replaced;
  const std::vector<std::string> files = PrepareCalibrationFiles(marble, data, FakeSize, written, replaced);
  TCalibData good;
  TCalibModel model = cmUndefined;
  ASSERT_TRUE(ParseCalibData(files[1], "", good, model));
  const std::string image = good.MapFName;
  struct Row {
    const char* what;
    TTestMap map;  // written in place of europe-arctic's file (675 × 675, 90..45 N, 0..45 E)
    const char* reason;
  };
  const Row rows[] = {
      {"corners of another map", {"x", image, 45, 45, 0, 90, 675, 675, 7400}, "elsewhere"},
      {"all points at one pixel", {"x", image, 90, 0, 90, 0, 0, 0, 7400}, "corners"},
      {"zero resolution", {"x", image, 90, 0, 45, 45, 675, 675, 0}, "resolution"},
      {"resolution of another scale", {"x", image, 90, 0, 45, 45, 675, 675, 74000}, "resolution"},
      {"another image", {"x", "/elsewhere/map.jpg", 90, 0, 45, 45, 675, 675, 7400}, "image"},
  };
  for (const Row& r : rows) {
    test::WriteTestCalibration(files[1], r.map);
    written.clear();
    replaced.clear();
    ASSERT_NO_THROW(PrepareCalibrationFiles(marble, data, FakeSize, written, replaced)) << r.what;
    EXPECT_EQ(written, std::vector<std::string>{files[1]}) << r.what;
    ASSERT_EQ(replaced.size(), 1u) << r.what;
    EXPECT_EQ(replaced[0].rfind(files[1] + ": ", 0), 0u) << replaced[0];
    EXPECT_NE(replaced[0].find(r.reason), std::string::npos) << r.what << ": " << replaced[0];
    // The file written anew passes the check.
    written.clear();
    replaced.clear();
    PrepareCalibrationFiles(marble, data, FakeSize, written, replaced);
    EXPECT_TRUE(written.empty()) << r.what;
  }
  // Half a file: replaced with the reason.
  fs::resize_file(files[2], 60);
  written.clear();
  replaced.clear();
  PrepareCalibrationFiles(marble, data, FakeSize, written, replaced);
  EXPECT_EQ(written, std::vector<std::string>{files[2]});
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].rfind(files[2] + ": ", 0), 0u) << replaced[0];
}

// Two first starts at the same moment (threads of one process, which share the process id, so
// the temporary names differ by their random part) both succeed and leave complete files only.
TEST_F(DemoFiles, SimultaneousFirstStartsBothSucceed) {
  for (int round = 0; round < 20; ++round) {
    const std::string data = PathOf("data" + std::to_string(round));
    std::atomic<int> failures{0};
    std::string error;
    std::atomic<bool> go{false};
    auto start = [&] {
      while (!go) std::this_thread::yield();
      try {
        std::vector<std::string> written, replaced;
        PrepareCalibrationFiles(marble, data, FakeSize, written, replaced);
        if (!replaced.empty()) throw std::runtime_error("replaced " + replaced[0]);
      } catch (const std::exception& e) {
        if (failures++ == 0) error = e.what();
      }
    };
    std::thread a(start), b(start);
    go = true;
    a.join();
    b.join();
    ASSERT_EQ(failures, 0) << "round " << round << ": " << error;
    EXPECT_EQ(FilesIn(data).size(), DemoMaps.size()) << "round " << round;
    std::vector<std::string> written, replaced;
    PrepareCalibrationFiles(marble, data, FakeSize, written, replaced);
    EXPECT_TRUE(written.empty()) << "round " << round;
  }
}

TEST_F(DemoFiles, BadFolderNamesRaiseNothingOrAClearError) {
  // Every file is missing: the marble images and each relief map's SRTM tiles, none twice.
  const std::vector<std::string> missing = demo::MissingImages("");
  EXPECT_GT(missing.size(), DemoMaps.size());
  EXPECT_EQ(std::set<std::string>(missing.begin(), missing.end()).size(), missing.size());
  EXPECT_EQ(demo::MissingImages("/nonexistent-folder-of-marble").size(), missing.size());
  std::vector<std::string> written, replaced;
  EXPECT_THROW(PrepareCalibrationFiles(marble, "", FakeSize, written, replaced), std::runtime_error);
  // A data "folder" that is a file.
  std::ofstream(PathOf("plain")) << "x";
  EXPECT_THROW(PrepareCalibrationFiles(marble, PathOf("plain"), FakeSize, written, replaced), std::exception);
}

// ---- The window --------------------------------------------------------------------------------

// What the window system shows of the widget (the offscreen screen's grab reads the window's
// backing store, which only paint events fill).
QImage OnScreen(QWidget* w) {
  QApplication::processEvents();
  const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

class DemoWindow : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::EnsureApp();
    TempDirTest::SetUp();
    files = {MakeMap("world", kWorld, RGBColor(200, 220, 240), RGBColor(40, 80, 160)),
             MakeMap("region", kRegion, RGBColor(220, 200, 160), RGBColor(120, 90, 40))};
  }
  std::string MakeMap(const std::string& name, TTestMap m, TColor a, TColor b) {
    m.Image = PathOf(name + ".bmp");
    TBitmap img(m.W, m.H, pf24bit);
    for (int x = 0; x < m.W; x += 20) {
      img.Canvas().Brush().SetColor((x / 20) % 2 ? a : b);
      img.Canvas().FillRect(TRect{x, 0, std::min(x + 20, m.W), m.H});
    }
    img.SaveToFile(m.Image);
    const std::string cal = PathOf(name + ".xml");
    test::WriteTestCalibration(cal, m);
    return cal;
  }
  // Position under control point p of the map on display.
  static bool At(const TGeoMap& map, TPoint p, double& lat, double& lon) {
    const TPoint mp = map.ControlToMapImage(p);
    bool v1 = false, v2 = false;
    lat = map.CalcLatitude(mp, v1);
    lon = map.CalcLongitude(mp, v2);
    return v1 && v2;
  }
  // World: 0.05 degrees a pixel; region: 0.02.
  const TTestMap kWorld{"World", "", 60, -20, 20, 60, 1600, 800, 5000};
  const TTestMap kRegion{"Region", "", 50, 0, 40, 20, 1000, 500, 2000};
  std::vector<std::string> files;
};

struct TSize {
  int W, H;
};
const TSize kSizes[] = {{1400, 900}, {1024, 720}, {800, 600}, {1920, 1080}};

// The wheel beyond magnification 2 switches to the detailed map with the position under the
// cursor kept, at the same ground distance per screen pixel; beyond 0.5 back again.
TEST_F(DemoWindow, WheelSwitchKeepsThePositionUnderTheCursor) {
  for (const TSize& s : kSizes) {
    demo::TAtlasWindow win(files, s.W, s.H);
    win.Window().show();
    QApplication::processEvents();
    TGeoMap& map = *win.Atlas().CurrentMap();
    // Control points around the view's centre (45 N, 10 E), away from it (a switch that centres
    // would move them), within the region's extent (±5 degrees = ±200 pixels, ±10 = ±400).
    const TPoint mid{map.Width() / 2, map.Height() / 2};
    for (const TPoint p : {TPoint{mid.x - 350, mid.y - 150}, TPoint{mid.x + 300, mid.y + 120},
                           TPoint{mid.x - 100, mid.y + 160}}) {
      ASSERT_TRUE(win.ShowMap(1));
      double lat = 0, lon = 0;
      win.MagnifyAt(2.0, 45.0, 10.0);
      ASSERT_TRUE(At(map, p, lat, lon));
      ASSERT_TRUE(lat > 40.5 && lat < 49.5 && lon > 0.5 && lon < 19.5) << lat << " " << lon;
      const double pixelBefore = 0.05 / map.Magnification();  // degrees per control pixel
      QWheelEvent in(QPointF(p.x, p.y), map.Widget()->mapToGlobal(QPointF(p.x, p.y)), QPoint(),
                     QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(map.Widget(), &in);
      ASSERT_EQ(win.Atlas().CurrentMapIndex(), 2) << s.W << "x" << s.H;
      EXPECT_DOUBLE_EQ(map.Magnification(), 0.8);  // 0.025 degrees a screen pixel, as before
      double lat2 = 0, lon2 = 0;
      ASSERT_TRUE(At(map, p, lat2, lon2));
      EXPECT_NEAR(lat2, lat, pixelBefore) << s.W << "x" << s.H << " at " << p.x << "," << p.y;
      EXPECT_NEAR(lon2, lon, pixelBefore) << s.W << "x" << s.H << " at " << p.x << "," << p.y;
      // The screen shows the new picture.
      EXPECT_EQ(OnScreen(map.Widget()), map.Surface()) << s.W << "x" << s.H;
      if (s.W == 1400 && p.x == mid.x - 350)
        win.Grab().save(QString::fromStdString(::test::PicturePath("demo_wheel_switch_1400.png")));
    }
    // Out below 0.5 from the region to the world, at points of the region's picture.
    ASSERT_TRUE(win.ShowMap(2));
    win.MagnifyAt(0.5, 45.0, 10.0);
    std::int32_t cx = 0, cy = 0;
    ASSERT_TRUE(map.CalcPixelCoords(45.0, 10.0, cx, cy));
    const TPoint centre = map.MapImageToControl(TPoint{cx, cy});
    for (const TPoint p : {TPoint{centre.x - 180, centre.y - 90}, TPoint{centre.x + 150, centre.y + 60}}) {
      ASSERT_TRUE(win.ShowMap(2));
      win.MagnifyAt(0.5, 45.0, 10.0);
      double lat = 0, lon = 0;
      ASSERT_TRUE(At(map, p, lat, lon));
      const double pixelBefore = 0.02 / map.Magnification();
      QWheelEvent out(QPointF(p.x, p.y), map.Widget()->mapToGlobal(QPointF(p.x, p.y)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(map.Widget(), &out);
      ASSERT_EQ(win.Atlas().CurrentMapIndex(), 1) << s.W << "x" << s.H;
      EXPECT_DOUBLE_EQ(map.Magnification(), 1.25);  // 0.04 degrees a screen pixel, as before
      double lat2 = 0, lon2 = 0;
      ASSERT_TRUE(At(map, p, lat2, lon2));
      // A screen pixel of either view is the tolerance.
      const double pixelAfter = 0.05 / map.Magnification();
      EXPECT_NEAR(lat2, lat, std::max(pixelBefore, pixelAfter))
          << s.W << "x" << s.H << " at " << p.x << "," << p.y;
      EXPECT_NEAR(lon2, lon, std::max(pixelBefore, pixelAfter))
          << s.W << "x" << s.H << " at " << p.x << "," << p.y;
      EXPECT_EQ(OnScreen(map.Widget()), map.Surface());
    }
  }
}

// The zoom button and a click: the release fits the new map; the screen shows it at the
// magnification the status bar gives, at every window size.
TEST_F(DemoWindow, ZoomClickShowsTheNewMapAtItsMagnification) {
  for (const TSize& s : kSizes) {
    demo::TAtlasWindow win(files, s.W, s.H);
    win.Window().show();
    QApplication::processEvents();
    win.Refit();
    QApplication::processEvents();
    TGeoAtlas& atlas = win.Atlas();
    TGeoMap& map = *atlas.CurrentMap();
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(map.CalcPixelCoords(45.0, 10.0, x, y));
    const TPoint c = map.MapImageToControl(TPoint{x, y});
    atlas.ZoomButton()->Click();
    map.MouseDown(mbLeft, TShiftState{}, c.x, c.y);
    QApplication::processEvents();  // the user's hand: press and release are two events
    map.MouseUp(mbLeft, TShiftState{}, c.x, c.y);
    ASSERT_EQ(atlas.CurrentMapIndex(), 2);
    char zoom[32];
    std::snprintf(zoom, sizeof zoom, "zoom %.2f", map.Magnification());
    EXPECT_NE(win.MapStatus().find(zoom), std::string::npos) << win.MapStatus();
    const QImage shown = OnScreen(map.Widget());
    EXPECT_EQ(shown, map.Surface()) << s.W << "x" << s.H << " magnification " << map.Magnification();
    // The same as a picture composed after a forced resize.
    win.Window().resize(s.W + 1, s.H);
    QApplication::processEvents();
    win.Window().resize(s.W, s.H);
    QApplication::processEvents();
    EXPECT_EQ(OnScreen(map.Widget()), shown) << s.W << "x" << s.H;
  }
}

}  // namespace
}  // namespace orv
