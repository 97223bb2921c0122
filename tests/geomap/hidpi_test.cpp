// TGeoMap on high-density screens: the picture at ratio 1 unchanged, the surface and every overlay
// at the device pixel ratio, the inverted mouse feedback under the cursor and erased again.
#include "pictures.h"
#include "testmap.h"

#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/clipboard.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

// A map control on a screen of a chosen density.
class RatioMap : public TestMap {
 public:
  using TestMap::TestMap;
  double ratio = 1;
  double DevicePixelRatio() const noexcept override { return ratio; }
};

constexpr int W = 400, H = 300;
constexpr TColor Magenta = 0xFF00FF;

// Pixels of the two images that differ in colour (alpha excluded) inside the margin: the frame
// along the control's edge is drawn on the screen only.
int DifferingPixels(const QImage& a, const QImage& b, int margin) {
  if (a.size() != b.size()) return -1;
  int differ = 0;
  for (int y = margin; y < a.height() - margin; ++y)
    for (int x = margin; x < a.width() - margin; ++x)
      if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu)) ++differ;
  return differ;
}

// Mean signed error, in map pixels, of the map pixel that the colour of each control pixel shows
// against the map position under the control pixel's centre: the pattern's red is the map column
// and its green the map row (mod 256), and blue 77 tells the map's pixels from the overlays'. The
// stretch interpolates between pixel centres and keeps the integer part, so the colour at control
// column x is floor(TopLeft.x + (x + 0.5) / mag − 0.5). A picture shifted by one control pixel is
// off by 1 / mag map pixels.
std::pair<double, double> PatternBias(const QImage& s, TPoint topLeft, double mag) {
  double ex = 0, ey = 0;
  int n = 0;
  const auto wrap = [](double d) { return d - 256 * std::round(d / 256); };
  for (int y = 8; y < s.height() - 8; ++y)
    for (int x = 8; x < s.width() - 8; ++x) {
      const QRgb c = s.pixel(x, y);
      if (qBlue(c) != 77) continue;
      ex += wrap(qRed(c) - std::floor(topLeft.x + (x + 0.5) / mag - 0.5));
      ey += wrap(qGreen(c) - std::floor(topLeft.y + (y + 0.5) / mag - 0.5));
      ++n;
    }
  return n == 0 ? std::pair{1e9, 1e9} : std::pair{ex / n, ey / n};
}

class GeoMapHiDpi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A 400 × 300 control over a 600 × 450 patterned map image, calibrated (equirectangular),
  // with graticule and calibration points, three plus landmarks without captions, a two-stroke
  // mouse trace (one inverting, one red), at magnification mag with TopLeft (20, 10). No text is
  // drawn, so the pixels do not depend on the fonts installed.
  static void Scene(TestMap& m, double mag) {
    m.SetSuppressPaint(true);
    m.SetBounds(0, 0, W, H);
    TBitmap img;
    test::Pattern(img, 600, 450);
    m.SetMapBitmap(img);
    m.SetRandomSeed(42);
    m.SetCalibModel(cmEquiRect);
    for (const TPoint p :
         {TPoint{40, 30}, TPoint{560, 30}, TPoint{40, 420}, TPoint{560, 420}, TPoint{300, 200}})
      ASSERT_TRUE(m.AddCalibPoint(50.0 - p.y * 5.0 / 450, 5.0 + p.x * 7.0 / 600, p.x, p.y));
    m.SetShowGraticule(sgPointsAndLines);
    for (int i = 0; i < 3; ++i) {
      TLandMark lm = m.LandMarkDefault();
      bool v1 = false, v2 = false;
      lm.Latitude = m.CalcLatitude(100 + 90 * i, 80 + 60 * i, v1);
      lm.Longitude = m.CalcLongitude(100 + 90 * i, 80 + 60 * i, v2);
      lm.Tag = i + 1;
      lm.SymbolProps.Kind = lmPlus;
      lm.SymbolProps.Size = 4;
      lm.SymbolProps.FGColor = Magenta;
      lm.SymbolProps.BGColor = clWhite;
      lm.Caption.Text.Assign("");
      m.LandMarkStore().Append(lm);
    }
    std::vector<TColoredPoint>& t = m.MouseTraceStore();
    t[0] = TColoredPoint{60, 60, 2, clWhite};
    t[1] = TColoredPoint{200, 90, 2, clWhite};
    t[2] = TColoredPoint{250, 250, 1 | 2, clWhite};
    t[3] = TColoredPoint{300, 100, 0, clRed};
    t[4] = TColoredPoint{380, 200, 0, clRed};
    m.SetNumMTrace(5);
    m.SetMagnification(mag);
    m.SetTopLeft(TPoint{20, 10});
  }
};

// At ratio 1 the screen shows the view composed as any other window of the map is (CopyToBMP of
// the same top-left map pixel and magnification), both through the scaled-image cache (0.5) and the
// direct stretch (1.25), and the map's pixels sit where the view puts them.
TEST_F(GeoMapHiDpi, RatioOneKeepsEveryPixel) {
  for (const double mag : {0.5, 1.25}) {
    SCOPED_TRACE(mag);
    TestMap m(nullptr);
    Scene(m, mag);
    m.SetSuppressPaint(false);
    ASSERT_EQ(m.Surface().width(), W);
    ASSERT_EQ(m.Surface().height(), H);
    m.Surface().save(QString::fromStdString(::test::PicturePath("hidpi_r1_" + std::to_string(mag) + ".png")));
    TBitmap window(W, H);
    m.CopyToBMP(window, m.TopLeft(), mag, 0, 0, W, H);
    EXPECT_EQ(DifferingPixels(m.Surface(), window.Image(), 4), 0);
    const auto [bx, by] = PatternBias(m.Surface(), m.TopLeft(), mag);
    EXPECT_LT(std::abs(bx), 0.25) << "columns";
    EXPECT_LT(std::abs(by), 0.25) << "rows";
  }
}

// The ratio Paint composes at: the screen's, with what no screen reports taken as 1 and very
// dense screens capped; the surface gets N(size × ratio) pixels.
TEST_F(GeoMapHiDpi, RatioIsTakenFromTheScreenWithinLimits) {
  struct Row {
    double device;
    double ratio;
    int w, h;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {{1, 1, 400, 300},   {2, 2, 800, 600},   {1.5, 1.5, 600, 450}, {1.25, 1.25, 500, 375},
                      {4, 4, 1600, 1200}, {9, 4, 1600, 1200}, {0.5, 1, 400, 300},   {0, 1, 400, 300},
                      {-2, 1, 400, 300},  {nan, 1, 400, 300}, {inf, 1, 400, 300}};
  RatioMap m(nullptr);
  Scene(m, 1.25);
  m.SetSuppressPaint(false);
  const QImage first = m.Surface().copy();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    EXPECT_EQ(TGeoMap::PictureRatio(row.device), row.ratio);
    m.ratio = row.device;
    m.Paint();
    EXPECT_EQ(m.SurfaceRatio(), row.ratio);
    EXPECT_EQ(m.Surface().width(), row.w);
    EXPECT_EQ(m.Surface().height(), row.h);
    EXPECT_GE(m.AuxBitmap().Width(), row.w);
    EXPECT_GE(m.AuxBitmap().Height(), row.h);
    // The API stays logical.
    EXPECT_EQ(m.Width(), W);
    EXPECT_EQ(m.Magnification(), 1.25);
  }
  // Back at ratio 1 the picture is the one composed before the density was followed.
  m.ratio = 1;
  m.Paint();
  EXPECT_EQ(DifferingPixels(m.Surface(), first, 0), 0);
}

// At ratio 2 the picture is the view composed at twice the magnification from the same TopLeft:
// every overlay lands at twice its logical position.
TEST_F(GeoMapHiDpi, RatioTwoComposesEveryOverlayAtDevicePixels) {
  RatioMap m(nullptr);
  m.ratio = 2;
  Scene(m, 1.25);
  m.SetSuppressPaint(false);
  const QImage& s = m.Surface();
  ASSERT_EQ(s.width(), 2 * W);
  ASSERT_EQ(s.height(), 2 * H);
  s.save(QString::fromStdString(::test::PicturePath("hidpi_r2.png")));
  // The same window of the map, composed at magnification 2.5 without the frame, overlays scaled
  // by the ratio.
  TBitmap ref(2 * W, 2 * H);
  m.d()->Compose(ref, TViewSpec{2 * W, 2 * H, TPoint{20, 10}, 2.5, false, 2.0});
  int differ = 0;
  for (int y = 4; y < 2 * H - 4; ++y)
    for (int x = 4; x < 2 * W - 4; ++x)
      if ((s.pixel(x, y) & 0xFFFFFFu) != (ref.Image().pixel(x, y) & 0xFFFFFFu)) ++differ;
  EXPECT_EQ(differ, 0);
  auto bgr = [&](int x, int y) {
    const QRgb c = s.pixel(x, y);
    return RGBColor(qRed(c), qGreen(c), qBlue(c));
  };
  // Landmarks: the plus at twice the logical position of its map pixel (within the rounding of
  // a geographic position to pixels), nothing at the logical position itself.
  auto near = [&](int x, int y, int r, TColor c) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (bgr(x + dx, y + dy) == c) return true;
    return false;
  };
  for (int i = 0; i < 3; ++i) {
    const TPoint at = m.MapImageToControl(TPoint{100 + 90 * i, 80 + 60 * i});
    EXPECT_TRUE(near(2 * at.x, 2 * at.y, 1, Magenta)) << i;
    EXPECT_TRUE(near(2 * at.x + 4, 2 * at.y, 1, Magenta)) << i;
    EXPECT_FALSE(near(at.x, at.y, 6, Magenta)) << i;
  }
  // Calibration point markers likewise.
  for (const TPoint p : {TPoint{40, 30}, TPoint{300, 200}}) {
    const TPoint at = m.MapImageToControl(p);
    EXPECT_EQ(bgr(2 * at.x, 2 * at.y), m.ColorCalibPoints()) << p.x;
  }
  // A meridian: the graticule colour on a whole column near twice its logical column.
  bool v = false;
  std::int32_t px = 0, py = 0;
  ASSERT_TRUE(m.CalcPixelCoords(m.CalcLatitude(300, 200, v), 8.0, px, py));
  const TPoint at = m.MapImageToControl(TPoint{px, py});
  int found = 0;
  for (int x = 2 * at.x - 3; x <= 2 * at.x + 3; ++x)
    if (bgr(x, 2 * 150) == m.ColorGraticule() && bgr(x, 2 * 280) == m.ColorGraticule()) ++found;
  EXPECT_GE(found, 1);
}

// Box of the pixels in which two pictures of the same size differ (empty when none).
QRect DiffBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu)) box |= QRect(x, y, 1, 1);
  return box;
}

// Symbols and captions keep their logical size: at ratio 2 an opaque cross spans twice the pixels
// it spans at ratio 1, and a caption's text box is twice as tall and twice as far from its anchor.
TEST_F(GeoMapHiDpi, OverlaysScaleWithTheRatio) {
  // The picture at a ratio, with or without one extra landmark: an opaque cross of size 5
  // with, when caption is set, a caption offset by 12 pixels to the right.
  auto render = [](double ratio, bool landmark, bool caption) {
    RatioMap m(nullptr);
    m.ratio = ratio;
    Scene(m, 1.0);
    if (landmark) {
      TLandMark lm = m.LandMarkDefault();
      bool v1 = false, v2 = false;
      lm.Latitude = m.CalcLatitude(320, 250, v1);
      lm.Longitude = m.CalcLongitude(320, 250, v2);
      lm.SymbolProps.Kind = lmCross;
      lm.SymbolProps.Size = 5;
      lm.SymbolProps.Transparent = false;
      lm.SymbolProps.FGColor = Magenta;
      lm.SymbolProps.BGColor = clWhite;
      lm.Caption.Text.Assign(caption ? "Caption" : "");
      lm.Caption.Transparent = false;
      lm.Caption.BGColor = 0x00FFFF;
      lm.Caption.FGColor = clBlack;
      lm.Caption.dx = 12;
      lm.Caption.dy = 0;
      lm.Caption.HAlignment = taLeftJustify;
      lm.Caption.VAlignment = vaTop;
      m.LandMarkStore().Append(lm);
    }
    m.SetSuppressPaint(false);
    return m.Surface().copy();
  };
  QRect symbol[2], text[2];
  const double ratios[] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    const QImage none = render(ratios[i], false, false), sym = render(ratios[i], true, false),
                 cap = render(ratios[i], true, true);
    symbol[i] = DiffBox(none, sym);
    text[i] = DiffBox(sym, cap);
    cap.save(
        QString::fromStdString(::test::PicturePath("hidpi_overlays_r" + std::to_string(i + 1) + ".png")));
    ASSERT_FALSE(symbol[i].isEmpty()) << ratios[i];
    ASSERT_FALSE(text[i].isEmpty()) << ratios[i];
  }
  // The cross is centred on its anchor, and its arms double about the doubled anchor; the lines
  // stay one pixel wide with a one-pixel halo each side (3 pixels across at any ratio).
  EXPECT_EQ(symbol[0].width(), 2 * 5 + 3);
  EXPECT_EQ(symbol[1].width() - 3, 2 * (symbol[0].width() - 3));
  EXPECT_EQ(symbol[1].height() - 3, 2 * (symbol[0].height() - 3));
  EXPECT_NEAR(symbol[1].center().x(), 2 * symbol[0].center().x(), 1);
  EXPECT_NEAR(symbol[1].center().y(), 2 * symbol[0].center().y(), 1);
  // The caption's box: about twice as tall, its left edge twice as far right of the anchor.
  EXPECT_GE(text[0].height(), 8);
  EXPECT_NEAR(text[1].height(), 2 * text[0].height(), 2);
  EXPECT_NEAR(text[1].left() - symbol[1].center().x(), 2 * (text[0].left() - symbol[0].center().x()), 1);
}

// The control's own texts keep their logical size and place: the empty message and the residual
// legend of live georeferencing are about twice as large at ratio 2, and twice as far from the
// corner they keep to.
TEST_F(GeoMapHiDpi, ControlTextsScaleWithTheRatio) {
  QRect message[2], legend[2];
  for (int i = 0; i < 2; ++i) {
    const int ratio = i + 1;
    {
      RatioMap m(nullptr);
      m.ratio = ratio;
      m.SetSuppressPaint(true);
      m.SetBounds(0, 0, W, H);
      m.SetEmptyMsg("");
      m.SetSuppressPaint(false);
      const QImage blank = m.Surface().copy();
      m.SetEmptyMsg("No map loaded");
      message[i] = DiffBox(blank, m.Surface());
      m.Surface().save(
          QString::fromStdString(::test::PicturePath("hidpi_empty_r" + std::to_string(ratio) + ".png")));
    }
    {
      RatioMap m(nullptr);
      m.ratio = ratio;
      Scene(m, 1.0);
      m.SetSuppressPaint(false);
      const QImage without = m.Surface().copy();
      m.SetShowResiduals(true);
      // The top-right quarter holds the legend and no calibration point.
      const QRect quarter(W * ratio / 2, 0, W * ratio / 2, H * ratio / 4);
      legend[i] = DiffBox(without.copy(quarter), m.Surface().copy(quarter)).translated(quarter.topLeft());
      m.Surface().save(
          QString::fromStdString(::test::PicturePath("hidpi_legend_r" + std::to_string(ratio) + ".png")));
    }
    ASSERT_FALSE(message[i].isEmpty()) << ratio;
    ASSERT_FALSE(legend[i].isEmpty()) << ratio;
  }
  for (const auto* box : {message, legend}) {
    EXPECT_NEAR(box[1].height(), 2 * box[0].height(), 3);
    EXPECT_NEAR(box[1].width(), 2 * box[0].width(), 0.1 * box[1].width());
    EXPECT_NEAR(box[1].top(), 2 * box[0].top(), 2);
  }
  EXPECT_NEAR(message[1].left(), 2 * message[0].left(), 2);
  EXPECT_NEAR(2 * W - 1 - legend[1].right(), 2 * (W - 1 - legend[0].right()), 2);
}

// The inverted feedback of the mouse modes appears under the cursor (at twice its logical
// position) and is erased again: the oracle draws the same figure on a copy of the picture.
TEST_F(GeoMapHiDpi, FeedbackIsDrawnAtDevicePixelsAndErased) {
  enum Figure { fRect, fDotRect, fLine };
  struct Row {
    const char* name;
    TMouseActMode mode;
    Figure figure;
    bool box;  // a modal box query is armed (as MouseBox arms it)
  };
  const Row rows[] = {{"zoom box", maZoomBox, fRect, false},
                      {"select rect", maSelectRect, fDotRect, false},
                      {"rubber band", maRubberBand, fLine, false},
                      {"mouse box", maNone, fRect, true}};
  const TPoint a{50, 40}, b{150, 120};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RatioMap m(nullptr);
    m.ratio = 2;
    Scene(m, 1.25);
    m.SetSuppressPaint(false);
    m.SetMouseAction(row.mode);
    if (row.box) m.d()->mouse.MouseBoxState = mbsArmed;
    const QImage before = m.Surface().copy();
    m.MouseDown(mbLeft, TShiftState{ssLeft}, a.x, a.y);
    m.MouseMove(TShiftState{ssLeft}, (a.x + b.x) / 2, (a.y + b.y) / 2);
    m.MouseMove(TShiftState{ssLeft}, b.x, b.y);
    QImage expected = before.copy();
    TCanvas oracle(&expected);
    oracle.Pen().SetMode(pmNot);
    oracle.Pen().SetStyle(row.figure == fDotRect ? psDot : psSolid);
    oracle.Brush().SetStyle(bsClear);
    if (row.figure == fLine) {
      oracle.MoveTo(2 * a.x, 2 * a.y);
      oracle.LineTo(2 * b.x, 2 * b.y);
    } else {
      oracle.Rectangle(2 * a.x, 2 * a.y, 2 * b.x, 2 * b.y);
    }
    ASSERT_NE(expected, before);
    EXPECT_EQ(m.Surface(), expected);
    EXPECT_TRUE(m.CancelMouseAction());
    EXPECT_EQ(m.Surface(), before);
    EXPECT_EQ(m.Magnification(), 1.25);  // nothing zoomed
  }
}

// A trace segment drawn while the mouse moves lies where the next composition draws it.
TEST_F(GeoMapHiDpi, LiveTraceSegmentMatchesTheComposedTrace) {
  RatioMap m(nullptr);
  m.ratio = 2;
  Scene(m, 1.25);
  m.SetNumMTrace(0);
  m.SetSuppressPaint(false);
  m.SetMouseAction(maMouseTrace);
  const QImage before = m.Surface().copy();
  m.MouseMove(TShiftState{ssLeft}, 60, 50);
  m.MouseMove(TShiftState{ssLeft}, 170, 130);
  ASSERT_EQ(m.d()->trace.Count, 2);
  const QImage live = m.Surface().copy();
  ASSERT_NE(live, before);
  // Every changed pixel lies within the segment's box at device pixels.
  for (int y = 0; y < live.height(); ++y)
    for (int x = 0; x < live.width(); ++x)
      if (live.pixel(x, y) != before.pixel(x, y)) {
        ASSERT_TRUE(x >= 118 && x <= 342 && y >= 98 && y <= 262) << x << "," << y;
      }
  m.MouseUp(mbLeft, TShiftState{}, 170, 130);
  m.Paint();
  EXPECT_EQ(m.Surface(), live);
}

// The clipboard gets the logical picture at any ratio.
TEST_F(GeoMapHiDpi, ClipboardStaysLogical) {
  TBitmap pictures[2];
  const double ratios[] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    RatioMap m(nullptr);
    m.ratio = ratios[i];
    Scene(m, 1.25);
    m.SetSuppressPaint(false);
    m.CopyToClipboard();
    ASSERT_TRUE(ClipboardGetBitmap(pictures[i]));
  }
  ASSERT_EQ(pictures[1].Width(), W);
  ASSERT_EQ(pictures[1].Height(), H);
  EXPECT_EQ(pictures[0].Image(), pictures[1].Image());
}

// On a screen that really reports ratio 2 (this process run with QT_SCALE_FACTOR=2, as the ctest
// entry geomap.HiDpiScreenScale2 does), the widget shows the composed picture pixel for pixel.
TEST_F(GeoMapHiDpi, ScaledScreenShowsThePictureOneToOne) {
  if (qEnvironmentVariable("QT_SCALE_FACTOR") != QStringLiteral("2"))
    GTEST_SKIP() << "needs QT_SCALE_FACTOR=2 (ctest runs it so in geomap.HiDpiScreenScale2)";
  TestMap m(nullptr);
  Scene(m, 1.25);
  m.Show();  // a hidden widget gets a new resize event, and so a new Paint, at every grab
  m.SetSuppressPaint(false);
  ASSERT_EQ(m.DevicePixelRatio(), 2.0);
  ASSERT_EQ(m.SurfaceRatio(), 2.0);
  ASSERT_EQ(m.Surface().size(), QSize(2 * W, 2 * H));
  const QImage shown = m.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(2 * W, 2 * H));
  EXPECT_EQ(shown, m.Surface());
  // A zoom box dragged in logical coordinates shows under the cursor at device pixels.
  m.SetMouseAction(maZoomBox);
  m.MouseDown(mbLeft, TShiftState{ssLeft}, 50, 40);
  m.MouseMove(TShiftState{ssLeft}, 150, 120);
  const QImage boxed = m.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(boxed.pixel(100, 160), shown.pixel(100, 160) ^ 0xFFFFFFu);
  EXPECT_EQ(boxed.pixel(50, 160), shown.pixel(50, 160));
  EXPECT_TRUE(m.CancelMouseAction());
  EXPECT_EQ(m.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
}

}  // namespace
}  // namespace orv
