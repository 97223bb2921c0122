// The map control's last click and last mouse position: map-image pixels and geographic position
// after a press or a move, at any view, and their copy by Assign (headless).
#include "qtapp.h"

#include <geomap/geomap.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <memory>

namespace orv {
namespace {

const TShiftState kNone{};
const TShiftState kLeft{ssLeft};

class Clicks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  // A 500 × 400 control showing a 1000 × 800 image; with calibrate, equirectangular with
  // lat = 50 − y / 100 and long = 10 + x / 100 (y, x in map-image pixels).
  static std::unique_ptr<TGeoMap> NewMap(bool calibrate) {
    auto m = std::make_unique<TGeoMap>(nullptr);
    TBitmap img(1000, 800, pf24bit);
    img.Canvas().Brush().SetColor(RGBColor(200, 220, 240));
    img.Canvas().FillRect(TRect{0, 0, 1000, 800});
    m->SetMapBitmap(img);
    if (calibrate) {
      m->SetCalibModel(cmEquiRect);
      EXPECT_TRUE(m->AddCalibPoint(50.0, 10.0, 0, 0));
      EXPECT_TRUE(m->AddCalibPoint(50.0, 20.0, 1000, 0));
      EXPECT_TRUE(m->AddCalibPoint(42.0, 10.0, 0, 800));
    }
    return m;
  }
};

// The geographic position of a map pixel under the calibration above, or 0 where it is not valid.
double Lat(int y) { return std::fabs(50.0 - y / 100.0) <= 90 ? 50.0 - y / 100.0 : 0.0; }
double Lon(int x) { return 10.0 + x / 100.0; }

TEST_F(Clicks, PressAndMoveStoreTheMapPixelAndItsPosition) {
  struct Row {
    const char* what;
    TPoint topLeft;
    double mag;
    TPoint at;     // control pixel
    TPoint pixel;  // map-image pixel under it
  };
  const Row rows[] = {
      {"magnification 1 at the origin", {0, 0}, 1, {0, 0}, {0, 0}},
      {"magnification 1, panned", {200, 100}, 1, {100, 50}, {300, 150}},
      {"magnification 2", {300, 300}, 2, {100, 50}, {350, 325}},
      {"magnification 0.5", {0, 0}, 0.5, {499, 399}, {998, 798}},
      {"left of and above the control: beyond the north pole", {0, 0}, 1, {-10000, -20000}, {-10000, -20000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = NewMap(true);
    m->SetMagnification(r.mag);
    m->SetTopLeft(r.topLeft);
    ASSERT_EQ(m->TopLeft(), r.topLeft);
    ASSERT_EQ(m->ControlToMapImage(r.at), r.pixel);  // the view the row means
    // A move stores the mouse position and leaves the click alone.
    m->MouseMove(kNone, r.at.x, r.at.y);
    EXPECT_EQ(m->LastMousePosX(), r.pixel.x);
    EXPECT_EQ(m->LastMousePosY(), r.pixel.y);
    EXPECT_EQ(m->LastClickPosX(), 0);
    EXPECT_EQ(m->LastClickPosY(), 0);
    // A press stores the click.
    m->MouseDown(mbLeft, kLeft, r.at.x, r.at.y);
    m->MouseUp(mbLeft, kNone, r.at.x, r.at.y);
    EXPECT_EQ(m->LastClickPosX(), r.pixel.x);
    EXPECT_EQ(m->LastClickPosY(), r.pixel.y);
    EXPECT_NEAR(m->LastClickLatitude(), Lat(r.pixel.y), 1e-9);
    EXPECT_NEAR(m->LastClickLongitude(), Lon(r.pixel.x), 1e-9);
    EXPECT_EQ(m->GetLastMClickLatitude(), m->LastClickLatitude());
    EXPECT_EQ(m->GetLastMClickLongitude(), m->LastClickLongitude());
    // A later move changes the mouse position, not the click.
    m->MouseMove(kNone, r.at.x + 4, r.at.y + 2);
    EXPECT_EQ(m->LastMousePosX(), m->ControlToMapImage({r.at.x + 4, r.at.y + 2}).x);
    EXPECT_EQ(m->LastMousePosY(), m->ControlToMapImage({r.at.x + 4, r.at.y + 2}).y);
    EXPECT_EQ(m->LastClickPosX(), r.pixel.x);
    EXPECT_NEAR(m->LastClickLatitude(), Lat(r.pixel.y), 1e-9);
  }
}

TEST_F(Clicks, EveryButtonAndTheWidgetsEventsCount) {
  auto m = NewMap(true);
  m->SetTopLeft({100, 100});
  for (TMouseButton b : {mbLeft, mbRight, mbMiddle}) {
    const int x = 20 + 10 * static_cast<int>(b);
    m->MouseDown(b, kNone, x, 30);
    m->MouseUp(b, kNone, x, 30);
    EXPECT_EQ(m->LastClickPosX(), 100 + x) << static_cast<int>(b);
    EXPECT_NEAR(m->LastClickLongitude(), Lon(100 + x), 1e-9);
  }
  // Through the widget: a press at (70, 80) and a move to (90, 95).
  QWidget* w = m->Widget();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(70, 80), w->mapToGlobal(QPointF(70, 80)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(70, 80), w->mapToGlobal(QPointF(70, 80)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
  QMouseEvent move(QEvent::MouseMove, QPointF(90, 95), w->mapToGlobal(QPointF(90, 95)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
  EXPECT_EQ(m->LastClickPosX(), 170);
  EXPECT_EQ(m->LastClickPosY(), 180);
  EXPECT_NEAR(m->LastClickLatitude(), Lat(180), 1e-9);
  EXPECT_NEAR(m->LastClickLongitude(), Lon(170), 1e-9);
  EXPECT_EQ(m->LastMousePosX(), 190);
  EXPECT_EQ(m->LastMousePosY(), 195);
}

TEST_F(Clicks, WithoutCalibrationThePositionIsZero) {
  auto m = NewMap(false);
  m->SetTopLeft({100, 100});
  m->MouseDown(mbLeft, kLeft, 40, 30);
  m->MouseUp(mbLeft, kNone, 40, 30);
  EXPECT_EQ(m->LastClickPosX(), 140);
  EXPECT_EQ(m->LastClickPosY(), 130);
  EXPECT_EQ(m->LastClickLatitude(), 0.0);
  EXPECT_EQ(m->LastClickLongitude(), 0.0);
}

TEST_F(Clicks, AssignCopiesTheLastClickAndMousePosition) {
  auto a = NewMap(true);
  a->SetTopLeft({200, 100});
  a->MouseDown(mbLeft, kLeft, 50, 60);
  a->MouseUp(mbLeft, kNone, 50, 60);
  a->MouseMove(kNone, 7, 9);
  ASSERT_EQ(a->LastClickPosX(), 250);
  ASSERT_EQ(a->LastClickPosY(), 160);
  ASSERT_EQ(a->LastMousePosX(), 207);
  ASSERT_EQ(a->LastMousePosY(), 109);
  TGeoMap b(nullptr);
  b.MouseDown(mbLeft, kLeft, 3, 4);  // a click of its own, overwritten
  b.MouseUp(mbLeft, kNone, 3, 4);
  b.Assign(*a);
  EXPECT_EQ(b.LastClickPosX(), 250);
  EXPECT_EQ(b.LastClickPosY(), 160);
  EXPECT_EQ(b.LastMousePosX(), 207);
  EXPECT_EQ(b.LastMousePosY(), 109);
  EXPECT_NEAR(b.LastClickLatitude(), Lat(160), 1e-9);
  EXPECT_NEAR(b.LastClickLongitude(), Lon(250), 1e-9);
  // The copy is independent: a new click on the source does not reach it.
  a->MouseDown(mbLeft, kLeft, 0, 0);
  a->MouseUp(mbLeft, kNone, 0, 0);
  EXPECT_EQ(a->LastClickPosX(), 200);
  EXPECT_EQ(b.LastClickPosX(), 250);
}

}  // namespace
}  // namespace orv
