// TGeoMap as a control: creation without a QApplication, calls from other threads, coalesced
// composition, panning from the press, the context menu, placing a position under a point, and
// what the rendering hooks learn about the picture.
#include "testmap.h"

#include <base/errors.h>
#include <geomap/geomap.h>
#include <geomap/geomap_p.h>
#include <platform/gui/widgets.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

// ---- Creation without a QApplication -----------------------------------------------------------
// Runs in a child process started afresh (the "threadsafe" death test style re-runs only this
// test), where no QApplication exists: Qt would end the process if a widget were made.

TEST(GeoMapWithoutApplication, CreationRaisesEORVErrorInsteadOfAborting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (QCoreApplication::instance() != nullptr) std::_Exit(2);  // the child is not what it should be
        try {
          TGeoMap m(nullptr);
        } catch (const EORVError& e) {
          std::_Exit(std::string(e.what()) == "A QApplication must exist before controls are created" ? 0
                                                                                                      : 3);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

class GeoMapControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }

  // A 500 × 400 control showing a 1000 × 800 map from memory, calibrated linearly: latitude 50
  // at the top to 40 at the bottom, longitude 0 at the left to 10 at the right.
  static void Prepare(TestMap& m) {
    m.SetBounds(0, 0, 500, 400);
    m.CreateEmptyMapInMemory(40, 0, 50, 10, 1, 1, 1000, 800, false, nullptr);
  }

  // Counts compositions that draw a map (OnBeforeRenderData fires once in each).
  static void Count(TestMap& m, int& composed) {
    m.OnBeforeRenderData = [&composed](TComponent*, TCanvas&) { ++composed; };
  }
};

// ---- Coalesced composition ------------------------------------------------------------------------

TEST_F(GeoMapControl, ManyChangesComposeOnceWhenThePictureIsRead) {
  TestMap m(nullptr);
  Prepare(m);
  int composed = 0;
  Count(m, composed);
  (void)m.AuxBitmap();  // the picture of the map, composed once
  ASSERT_EQ(composed, 1);
  for (int i = 0; i < 5000; ++i) m.AddLandMark(40.0 + (i % 100) * 0.1, (i / 100) * 0.2, 0);
  EXPECT_EQ(m.NumLandMarks(), 5000);
  EXPECT_EQ(composed, 1);  // nothing composed while nobody looks
  (void)m.AuxBitmap();
  EXPECT_EQ(composed, 2);  // read: composed once for all 5,000
  (void)m.AuxBitmap();
  (void)m.Surface();
  EXPECT_EQ(composed, 2);  // unchanged since: nothing to compose
  m.SetTopLeft({10, 10});
  m.SetColorGraticule(clRed);
  (void)m.Surface();  // the screen's picture is a reader too
  EXPECT_EQ(composed, 3);
}

TEST_F(GeoMapControl, PictureReadAfterAChangeIsCurrent) {
  TestMap m(nullptr);
  m.SetBounds(0, 0, 200, 100);  // no map: the background fills the picture
  ASSERT_EQ(m.AuxBitmap().Pixel(100, 50), clSilver);
  m.SetColorBackGnd(clAqua);
  EXPECT_EQ(m.AuxBitmap().Pixel(100, 50), clAqua);
  m.SetColorBackGnd(clYellow);
  EXPECT_EQ(m.Surface().pixel(100, 50) & 0xFFFFFFu, 0xFFFF00u);  // QRgb of yellow
}

TEST_F(GeoMapControl, ShownControlComposesOncePerPaintEvent) {
  TestMap m(nullptr);
  Prepare(m);
  int composed = 0;
  Count(m, composed);
  m.Show();
  QCoreApplication::processEvents();
  const int shown = composed;
  EXPECT_GE(shown, 1);
  for (int i = 0; i < 300; ++i) m.SetTopLeft({i % 7, i % 5});
  EXPECT_EQ(composed, shown);
  QCoreApplication::processEvents();
  EXPECT_EQ(composed, shown + 1);
  // What the widget shows is the picture of the last change.
  const QImage grabbed = m.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(composed, shown + 1);
  const QImage& aux = m.AuxBitmap().Image();
  EXPECT_EQ(grabbed, aux.copy(0, 0, 500, 400).convertToFormat(QImage::Format_RGB32));
  m.SetVisible(false);
}

TEST_F(GeoMapControl, SuppressPaintHoldsCompositionUntilCleared) {
  TestMap m(nullptr);
  Prepare(m);
  int composed = 0;
  Count(m, composed);
  (void)m.AuxBitmap();
  composed = 0;
  m.SetSuppressPaint(true);
  for (int i = 0; i < 100; ++i) m.AddLandMark(45, 5, 0);
  (void)m.AuxBitmap();
  (void)m.Surface();
  EXPECT_EQ(composed, 0);  // suppressed: the picture stays as it was
  m.SetSuppressPaint(false);
  EXPECT_EQ(composed, 1);  // clearing composes once
  (void)m.AuxBitmap();
  EXPECT_EQ(composed, 1);
}

// ---- Calls from another thread ------------------------------------------------------------------------

TEST_F(GeoMapControl, CallsFromAnotherThreadRaiseAndChangeNothing) {
  TestMap m(nullptr);
  Prepare(m);
  m.SetName("GeoMap1");
  (void)m.AuxBitmap();
  const std::string want =
      "Component \"GeoMap1\": called from a thread other than the control's (a map control may only be used "
      "on the thread of the QApplication)";
  TBitmap small(10, 10);
  struct Row {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Row> rows = {
      {"Paint", [&] { m.Paint(); }},
      {"AuxBitmap", [&] { (void)m.AuxBitmap(); }},
      {"AddLandMark", [&] { m.AddLandMark(45, 5, 0); }},
      {"RemoveAllLandMarks", [&] { m.RemoveAllLandMarks(); }},
      {"AddCalibPoint", [&] { m.AddCalibPoint(45.0, 5.0, 100, 100); }},
      {"ClearCalibData", [&] { m.ClearCalibData(); }},
      {"SetMapBitmap", [&] { m.SetMapBitmap(small); }},
      {"SetMapImgName", [&] { m.SetMapImgName("/nonexistent/map.jpg"); }},
      {"BringLocationToPoint",
       [&] {
         m.BringLocationToPoint(45, 5, {10, 10});
       }},
      {"SetTopLeft",
       [&] {
         m.SetTopLeft({5, 5});
       }},
      {"SetColorBackGnd", [&] { m.SetColorBackGnd(clRed); }},
      {"SetMagnification", [&] { m.SetMagnification(1.5); }},
      {"MouseDown", [&] { m.MouseDown(mbLeft, TShiftState{ssLeft}, 10, 10); }},
  };
  for (const Row& r : rows) {
    std::string message = "nothing raised";
    std::thread t([&] {
      try {
        r.call();
      } catch (const EORVError& e) {
        message = e.what();
      } catch (...) {
        message = "another error";
      }
    });
    t.join();
    EXPECT_EQ(message, want) << r.name;
  }
  EXPECT_EQ(m.NumLandMarks(), 0);
  EXPECT_EQ(m.CalibData().NumCalQuads, 9);
  EXPECT_EQ(m.MapImgWidth(), 1000);
  EXPECT_EQ(m.MapImgFile(), "$unknown$");
  EXPECT_EQ(m.TopLeft(), (TPoint{0, 0}));
  EXPECT_EQ(m.ColorBackGnd(), clSilver);
  EXPECT_EQ(m.Magnification(), 1.0);
  // On its own thread the control works as before.
  m.AddLandMark(45, 5, 0);
  EXPECT_EQ(m.NumLandMarks(), 1);
}

// ---- Panning from the press ---------------------------------------------------------------------------

void Send(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
  QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

TEST_F(GeoMapControl, PressOneMoveAndReleasePan) {
  struct Row {
    TMouseActMode mode;
    TPoint want;  // TopLeft after press (300, 200), move to (100, 50), release
  };
  const Row rows[] = {{maPan, {300, 250}}, {maPanHoriz, {300, 100}}, {maPanVert, {100, 250}}};
  for (const Row& r : rows) {
    TestMap m(nullptr);
    Prepare(m);
    m.SetMouseAction(r.mode);
    m.SetTopLeft({100, 100});
    int events = 0;
    m.OnZoomPan = [&events](TComponent*) { ++events; };
    QWidget* w = m.Widget();
    Send(w, QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, {100, 50}, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, {100, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m.TopLeft(), r.want) << r.mode;
    EXPECT_EQ(events, 1) << r.mode;
  }
}

TEST_F(GeoMapControl, ZoomDragZoomsFromThePress) {
  TestMap m(nullptr);
  Prepare(m);
  m.SetMouseAction(maZoomDrag);
  m.MouseDown(mbLeft, TShiftState{ssLeft}, 250, 200);
  m.MouseMove(TShiftState{ssLeft}, 250, 100);  // 100 pixels up: 1 + 100 / 400 = 1.25
  EXPECT_DOUBLE_EQ(m.Magnification(), 1.25);
  m.MouseUp(mbLeft, TShiftState{}, 250, 100);
}

// ---- The context menu -------------------------------------------------------------------------------

TEST_F(GeoMapControl, RightClickPopsUpTheMenuAtTheCursor) {
  TestMap m(nullptr);
  Prepare(m);
  TPopupMenu menu(nullptr);
  int chosen = 0, popups = 0, aboutToShow = 0;
  menu.AddItem("Zoom &in", [&](TComponent* s) {
    EXPECT_EQ(s, &menu);
    ++chosen;
  });
  menu.AddSeparator();
  menu.AddItem("Zoom &out");
  menu.OnPopup = [&](TComponent*) { ++popups; };
  QObject::connect(menu.Menu(), &QMenu::aboutToShow, [&] { ++aboutToShow; });
  EXPECT_EQ(m.PopupMenu(), nullptr);
  m.SetPopupMenu(&menu);
  EXPECT_EQ(m.PopupMenu(), &menu);
  QWidget* w = m.Widget();
  // A left click shows nothing.
  Send(w, QEvent::MouseButtonPress, {40, 30}, Qt::LeftButton, Qt::LeftButton);
  Send(w, QEvent::MouseButtonRelease, {40, 30}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(menu.Showing());
  Send(w, QEvent::MouseButtonPress, {40, 30}, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(menu.Showing());  // it follows the release
  Send(w, QEvent::MouseButtonRelease, {40, 30}, Qt::RightButton, Qt::NoButton);
  EXPECT_TRUE(menu.Showing());
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(aboutToShow, 1);
  EXPECT_EQ(menu.PopupComponent(), &m);
  EXPECT_EQ(menu.Menu()->pos(), w->mapToGlobal(QPoint(40, 30)));
  menu.Menu()->actions().at(0)->trigger();
  EXPECT_EQ(chosen, 1);
  menu.Close();
  EXPECT_FALSE(menu.Showing());
  EXPECT_EQ(menu.ItemCount(), 3);
  EXPECT_EQ(menu.ItemCaption(0), "Zoom &in");
  EXPECT_EQ(menu.ItemCaption(5), "");
}

TEST_F(GeoMapControl, RightClickWithoutMenuShowsNothing) {
  TestMap m(nullptr);
  Prepare(m);
  QWidget* w = m.Widget();
  Send(w, QEvent::MouseButtonPress, {40, 30}, Qt::RightButton, Qt::RightButton);
  Send(w, QEvent::MouseButtonRelease, {40, 30}, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // A menu destroyed while set reads as none, and a right click then shows nothing.
  {
    TPopupMenu menu(nullptr);
    menu.AddItem("Item");
    m.SetPopupMenu(&menu);
  }
  EXPECT_EQ(m.PopupMenu(), nullptr);
  Send(w, QEvent::MouseButtonPress, {40, 30}, Qt::RightButton, Qt::RightButton);
  Send(w, QEvent::MouseButtonRelease, {40, 30}, Qt::RightButton, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// ---- A position under a control point -----------------------------------------------------------------

TEST_F(GeoMapControl, BringLocationToPointPutsThePositionUnderThePoint) {
  struct Row {
    double lat, lon, mag;
    TPoint at;
  };
  const Row rows[] = {{45, 5, 1.0, {123, 77}},
                      {41.3, 0.7, 1.5, {0, 0}},
                      {49.9, 9.9, 0.5, {499, 399}},
                      {44.44, 2.22, 0.75, {250, 200}},
                      {45, 5, 2.0, {-30, 450}}};
  for (const Row& r : rows) {
    TestMap m(nullptr);
    Prepare(m);
    m.SetMagnification(r.mag);
    int events = 0;
    m.OnZoomPan = [&events](TComponent*) { ++events; };
    ASSERT_TRUE(m.BringLocationToPoint(r.lat, r.lon, r.at)) << r.lat;
    std::int32_t x = 0, y = 0;
    ASSERT_TRUE(m.CalcPixelCoords(r.lat, r.lon, x, y));
    EXPECT_EQ(m.ControlToMapImage(r.at), (TPoint{x, y})) << r.lat << " " << r.mag;
    EXPECT_EQ(events, 0);
  }
  // A position the calibration cannot place changes nothing.
  TestMap m(nullptr);
  Prepare(m);
  m.SetTopLeft({7, 9});
  EXPECT_FALSE(m.BringLocationToPoint(std::numeric_limits<double>::quiet_NaN(), 5, {10, 10}));
  EXPECT_EQ(m.TopLeft(), (TPoint{7, 9}));
  TestMap empty(nullptr);
  EXPECT_FALSE(empty.BringLocationToPoint(45, 5, {10, 10}));  // no calibration
  EXPECT_EQ(empty.TopLeft(), (TPoint{0, 0}));
}

// ---- What the hooks learn about the picture -------------------------------------------------------------

// A map on a screen of device pixel ratio 2.
class DenseMap : public TestMap {
 public:
  using TestMap::TestMap;
  double DevicePixelRatio() const noexcept override { return 2.0; }
};

TEST_F(GeoMapControl, HooksLearnTheRatioAndViewOfThePictureComposed) {
  DenseMap m(nullptr);
  Prepare(m);
  m.SetMagnification(0.75);
  m.SetTopLeft({20, 30});
  std::vector<double> ratios;
  std::vector<TViewTransform> views;
  m.OnDataRendered = [&](TComponent* s, TCanvas&) {
    ratios.push_back(static_cast<TGeoMap*>(s)->RenderRatio());
    views.push_back(static_cast<TGeoMap*>(s)->RenderView());
  };
  (void)m.AuxBitmap();  // the screen's picture at ratio 2
  TBitmap window(300, 200);
  m.CopyToBMP(window, TPoint{100, 50}, 0.5, 0, 0, 300, 200);  // a window of the map at ratio 1
  ASSERT_EQ(ratios.size(), 2u);
  EXPECT_EQ(ratios[0], 2.0);
  EXPECT_EQ(views[0], (TViewTransform{{20, 30}, 1.5}));
  EXPECT_EQ(ratios[1], 1.0);
  EXPECT_EQ(views[1], (TViewTransform{{100, 50}, 0.5}));
  // Outside a composition: the screen's logical view.
  EXPECT_EQ(m.RenderRatio(), 1.0);
  EXPECT_EQ(m.RenderView(), (TViewTransform{{20, 30}, 0.75}));
}

}  // namespace
}  // namespace orv
