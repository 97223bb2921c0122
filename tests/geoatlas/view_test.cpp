// Tests of what the atlas shows: the picture on the screen after switching maps at several window
// sizes, the outlines on a high-density screen.
#include "atlasfiles.h"
#include "pictures.h"
#include "qtapp.h"

#include <geoatlas/geoatlas.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace orv {
namespace {

using test::TTestMap;

const TShiftState kNone{};

// What the window system shows of the widget: under the offscreen platform the screen's grab
// reads the window's backing store, which only the widget's paint events fill.
QImage OnScreen(QWidget* w) {
  QApplication::processEvents();
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  const QPixmap shot = screen->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height());
  return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

class AtlasView : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::EnsureApp();
    TempDirTest::SetUp();
    atlas = std::make_unique<TGeoAtlas>(nullptr);
  }
  void TearDown() override {
    atlas.reset();
    TempDirTest::TearDown();
  }
  // A map image of stripes (so that a picture at another magnification differs) and its
  // calibration file; returns the calibration file's path.
  std::string MakeMap(const std::string& name, TTestMap m, TColor a, TColor b) {
    m.Image = name + ".bmp";
    TBitmap img(m.W, m.H, pf24bit);
    for (int x = 0; x < m.W; x += 20) {
      img.Canvas().Brush().SetColor((x / 20) % 2 ? a : b);
      img.Canvas().FillRect(TRect{x, 0, std::min(x + 20, m.W), m.H});
    }
    img.SaveToFile(PathOf(m.Image));
    const std::string cal = PathOf(name + ".xml");
    test::WriteTestCalibration(cal, m);
    return cal;
  }
  TGeoMap& Map() { return *atlas->CurrentMap(); }
  std::unique_ptr<TGeoAtlas> atlas;
};

const TTestMap kWorld{"World", "", 60, -20, 20, 60, 1600, 800, 5000};
const TTestMap kRegion{"Region", "", 50, 0, 40, 20, 1000, 500, 2000};

// After a zoom click (press and release as two events of the window system, the host fitting the
// new map at the release) and after wheel zooms, the screen shows the picture last composed, at
// every window size, and that picture is the one a forced resize composes again.
TEST_F(AtlasView, ScreenShowsThePictureAfterSwitchesAndWheelZooms) {
  const std::string world = MakeMap("world", kWorld, RGBColor(200, 220, 240), RGBColor(40, 80, 160));
  const std::string region = MakeMap("region", kRegion, RGBColor(220, 200, 160), RGBColor(120, 90, 40));
  struct Size {
    int W, H;
  };
  for (const Size size :
       {Size{1400, 900}, Size{1024, 720}, Size{800, 600}, Size{1920, 1080}, Size{480, 320}}) {
    SCOPED_TRACE(std::to_string(size.W) + "x" + std::to_string(size.H));
    atlas = std::make_unique<TGeoAtlas>(nullptr);
    ASSERT_TRUE(atlas->RegisterMap(world));
    ASSERT_TRUE(atlas->RegisterMap(region));
    atlas->SetBounds(0, 0, size.W, size.H);
    atlas->Show();
    ASSERT_TRUE(atlas->SelectMap(1));
    Map().ZoomFitPage();
    QApplication::processEvents();
    // A host that fits every new map into the window when the click that switched it ends.
    atlas->OnMouseUp = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
      Map().SetSuppressPaint(true);
      Map().ZoomFitPage();
      Map().SetSuppressPaint(false);
    };
    atlas->ZoomButton()->Click();
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(Map().CalcPixelCoords(45, 10, x, y));
    const TPoint c = Map().MapImageToControl(TPoint{x, y});
    Map().MouseDown(mbLeft, kNone, c.x, c.y);
    QApplication::processEvents();
    Map().MouseUp(mbLeft, kNone, c.x, c.y);
    ASSERT_EQ(atlas->CurrentMapIndex(), 2);
    const QImage shown = OnScreen(Map().Widget());
    EXPECT_EQ(shown, Map().Surface()) << "magnification " << Map().Magnification();
    if (size.W == 1400) shown.save(QString::fromStdString(::test::PicturePath("atlas_zoomclick_1400.png")));

    // Wheel zooms within the map, each shown at once.
    atlas->PointerButton()->Click();
    for (int step = 0; step < 3; ++step) {
      const double before = Map().Magnification();
      const int delta = before > 1 ? -120 : 120;
      ASSERT_TRUE(Map().DoMouseWheel(kNone, delta, TPoint{Map().Width() / 3, Map().Height() / 3}));
      ASSERT_NE(Map().Magnification(), before);
      EXPECT_EQ(OnScreen(Map().Widget()), Map().Surface()) << "wheel " << delta;
    }
    // The picture shown is the one the window composes anew after a resize.
    const QImage last = OnScreen(Map().Widget());
    atlas->SetBounds(0, 0, size.W + 1, size.H);
    QApplication::processEvents();
    atlas->SetBounds(0, 0, size.W, size.H);
    EXPECT_EQ(OnScreen(Map().Widget()), last);
    atlas->OnMouseUp = nullptr;
  }
}

// On a screen of device pixel ratio 2 (this program run with QT_SCALE_FACTOR=2, as the ctest
// entry geoatlas.HiDpiScreenScale2 does) the outlines land on the picture's device pixels.
TEST_F(AtlasView, ScaledScreenOutlinesAtDevicePixels) {
  if (qEnvironmentVariable("QT_SCALE_FACTOR") != QStringLiteral("2"))
    GTEST_SKIP() << "needs QT_SCALE_FACTOR=2 (ctest runs it so in geoatlas.HiDpiScreenScale2)";
  // Map B (lat 49.5..48, long 11..13) on map A (lat 50..47, long 10..14, 100 pixels a degree) is
  // the box of map pixels (100, 50)..(300, 200).
  const TTestMap a{"A", "", 50, 10, 47, 14, 400, 300, 300};
  const TTestMap b{"B", "", 49.5, 11, 48, 13, 200, 150, 100};
  ASSERT_TRUE(atlas->RegisterMap(MakeMap("a", a, RGBColor(220, 220, 200), RGBColor(220, 220, 200))));
  ASSERT_TRUE(atlas->RegisterMap(MakeMap("b", b, RGBColor(200, 230, 200), RGBColor(200, 230, 200))));
  atlas->Show();
  ASSERT_TRUE(atlas->SelectMap(1));
  QApplication::processEvents();
  ASSERT_EQ(Map().SurfaceRatio(), 2.0);
  const QImage pic = Map().Surface();
  ASSERT_EQ(pic.width(), 2 * Map().Width());
  pic.save(QString::fromStdString(::test::PicturePath("atlas_outline_r2.png")));
  const QRgb blue = qRgb(0, 0, 255);
  // The path runs through (200, 100), (200, 400), (600, 400), (600, 100).
  struct Row {
    int x, y;  // picture pixels
    bool outline;
  };
  const Row rows[] = {
      {200, 100, true}, {400, 100, true}, {200, 250, true},  {200, 399, true},
      {100, 50, false}, {200, 50, false}, {150, 200, false}, {300, 250, false},
  };
  for (const Row& r : rows) EXPECT_EQ(pic.pixel(r.x, r.y) == blue, r.outline) << r.x << "," << r.y;
  // The whole top edge, and nothing at half the places.
  for (int x = 200; x < 600; x += 25) {
    EXPECT_EQ(pic.pixel(x, 100), blue) << x;
    EXPECT_NE(pic.pixel(x / 2, 50), blue) << x / 2;
  }
  // The clipboard gets the logical picture: the outline at the control's pixels there.
  Map().CopyToClipboard();
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(copied.size(), QSize(Map().Width(), Map().Height()));
  for (int x = 125; x < 300; x += 25) {
    EXPECT_EQ(copied.pixel(x, 50), blue) << x;
    EXPECT_NE(copied.pixel(x, 100), blue) << x;  // where the picture's device pixels had it
  }
}

}  // namespace
}  // namespace orv
