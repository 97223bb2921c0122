// TGeoMap view operations, zoom history, mouse modes, wheel, keys and the modal box query
// (headless: synthetic input through the virtual hooks or Qt events sent to the widget).
#include "pictures.h"
#include "testmap.h"

#include <geomap/geomap_p.h>

#include <base/errors.h>
#include <geomap/geomap.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::TestMap;

// The int32 limits place TopLeft and pixel positions at the edge of the 32-bit range, where the
// view arithmetic has to saturate instead of wrapping.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// The shift state of a drag with the left button held; kNone is the state of a release or of a
// move with no button down.
const TShiftState kLeft{ssLeft};
const TShiftState kNone{};

// Fixture for the view, mouse, wheel and key tests; SetUpTestSuite creates the application once,
// before any control is built.
class Interaction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  // A 500 × 400 control showing a 1000 × 800 pattern at magnification 1.
  static std::unique_ptr<TestMap> NewMap(int w = 1000, int h = 800) {
    // No parent widget; each test owns its control through the unique_ptr.
    auto m = std::make_unique<TestMap>(nullptr);
    TBitmap img;
    test::Pattern(img, w, h);
    m->SetMapBitmap(img);
    return m;
  }
  // Equirectangular calibration of the 1000 × 800 map: lat = 50 − y / 100, long = 10 + x / 100.
  static void Calibrate(TGeoMap& m) {
    // Three reference points fix the equirectangular model: x from 0 to 1000 spans longitude 10 to
    // 20, and y from 0 to 800 spans latitude 50 down to 42. For example, pixel (500, 400) is at 46
    // N, 15 E.
    m.SetCalibModel(cmEquiRect);
    ASSERT_TRUE(m.AddCalibPoint(50.0, 10.0, 0, 0));
    ASSERT_TRUE(m.AddCalibPoint(50.0, 20.0, 1000, 0));
    ASSERT_TRUE(m.AddCalibPoint(42.0, 10.0, 0, 800));
  }
  // A left drag from a to b through the virtual hooks: press, the first move (anchor), the move.
  static void Drag(TGeoMap& m, TPoint a, TPoint b) {
    // The first move at the press position sets the drag's anchor; only the second move changes
    // the view, by the distance from a to b.
    m.MouseDown(mbLeft, kLeft, a.x, a.y);
    m.MouseMove(kLeft, a.x, a.y);
    m.MouseMove(kLeft, b.x, b.y);
    m.MouseUp(mbLeft, kNone, b.x, b.y);
  }
  // The screen shows exactly the picture last composed (no inverted figure left on it).
  static bool ShowsPicture(TGeoMap& m) {
    // AuxBitmap may be larger than the surface (it is only required to be at least as large), so
    // only its top-left part is compared. An inverted figure drawn on the surface alone makes the
    // two differ.
    return m.Surface() == m.AuxBitmap().Image().copy(0, 0, m.Surface().width(), m.Surface().height());
  }
  static void Send(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent delivers the event synchronously, so its effects can be checked right after Send
    // returns.
    QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, bs, mods);
    QCoreApplication::sendEvent(w, &e);
  }
};

// ---- View operations ------------------------------------------------------------------------------

TEST_F(Interaction, ViewOperationsCentreFitAndConfine) {
  // Each case gives a map size, an action and the TopLeft and magnification expected after it.
  struct Case {
    const char* name;
    int mapW, mapH;  // 0: no map
    std::function<void(TestMap&)> act;
    TPoint topLeft;
    double mag;
  };
  // Fits take min(500 / mapW, 400 / mapH): 1000 × 800 gives 0.5, 100 × 200 gives 2, and 10 × 10
  // gives 40. Centring at magnification 1 sets TopLeft to pixel − (250, 200) and then confines it
  // to [0, map − view].
  const std::vector<Case> cases = {
      {"fit a large map", 1000, 800, [](TestMap& m) { m.ZoomFitPage(); }, {0, 0}, 0.5},
      {"fit a small map (not limited to 2)", 100, 200, [](TestMap& m) { m.ZoomFitPage(); }, {0, 0}, 2.0},
      {"fit a tiny map", 10, 10, [](TestMap& m) { m.ZoomFitPage(); }, {0, 0}, 40.0},
      {"fit without map",
       0,
       0,
       [](TestMap& m) {
         // The non-default TopLeft shows that a fit without a map leaves the view as it was.
         m.SetTopLeft({5, 5});
         m.ZoomFitPage();
       },
       {5, 5},
       1.0},
      {"fit with a control of width 0",
       1000,
       800,
       [](TestMap& m) {
         m.SetTopLeft({5, 5});
         // A control without width has nothing to fit into, so TopLeft and magnification stay.
         m.SetWidth(0);
         m.ZoomFitPage();
       },
       {5, 5},
       1.0},
      {"centre a pixel",
       1000,
       800,
       [](TestMap& m) {
         m.BringMapPixelToCenter({500, 400});
       },
       {250, 200},
       1.0},
      {"centre near the top left",
       1000,
       800,
       [](TestMap& m) {
         // (10, 10) − (250, 200) is negative, so it is confined to (0, 0).
         m.BringMapPixelToCenter({10, 10});
       },
       {0, 0},
       1.0},
      {"centre near the bottom right",
       1000,
       800,
       [](TestMap& m) {
         // (740, 590) is capped at 1000 − 500 and 800 − 400.
         m.BringMapPixelToCenter({990, 790});
       },
       {500, 400},
       1.0},
      {"centre confines without ConfinePan",
       1000,
       800,
       [](TestMap& m) {
         m.SetConfinePanToMapImage(false);
         m.BringMapPixelToCenter({990, 790});
       },
       {500, 400},
       1.0},
      {"centre at magnification 2",
       1000,
       800,
       [](TestMap& m) {
         // At magnification 2 the view shows 250 × 200 map pixels, so centring (500, 400) gives
         // (500 − 125, 400 − 100) = (375, 300).
         m.SetMagnification(2);
         m.BringMapPixelToCenter({500, 400});
       },
       {375, 300},
       2.0},
      {"centre a pixel at the 32-bit limit",
       1000,
       800,
       [](TestMap& m) {
         // Subtracting the half view from kMin must saturate rather than wrap; the result is then
         // confined to (500, 0).
         m.BringMapPixelToCenter({kMax, kMin});
       },
       {500, 0},
       1.0},
      {"confine far outside",
       1000,
       800,
       [](TestMap& m) {
         m.SetTopLeft({kMax, kMin});
         m.PanMapToFillWindow();
       },
       {500, 0},
       1.0},
      {"confine a map smaller than the view",
       300,
       200,
       [](TestMap& m) {
         // When the map is smaller than the view, TopLeft is pulled back to (0, 0) on both axes.
         m.SetTopLeft({40, 40});
         m.PanMapToFillWindow();
       },
       {0, 0},
       1.0},
      {"ConfinePan true confines at once",
       1000,
       800,
       [](TestMap& m) {
         // Switching confinement back on applies it to the current TopLeft at once: (900, −3)
         // becomes (500, 0).
         m.SetConfinePanToMapImage(false);
         m.SetTopLeft({900, -3});
         m.SetConfinePanToMapImage(true);
       },
       {500, 0},
       1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with mapW 0 gets a control without a map image.
    auto m = c.mapW > 0 ? NewMap(c.mapW, c.mapH) : std::make_unique<TestMap>(nullptr);
    c.act(*m);
    EXPECT_EQ(m->TopLeft(), c.topLeft);
    EXPECT_EQ(m->Magnification(), c.mag);
  }
}

// At magnification 2 each control pixel covers half a map pixel.
TEST_F(Interaction, ConversionsFollowTheViewAndSaturate) {
  auto m = NewMap();
  m->SetMagnification(2);
  m->SetTopLeft({100, 50});
  // 100 + 11 / 2 = 105.5 comes back as 106, so control-to-map rounds instead of flooring; 50 + 20
  // / 2 = 60.
  EXPECT_EQ(m->ControlToMapImage({11, 20}), (TPoint{106, 60}));
  // (106 − 100) × 2 = 12 and (60 − 50) × 2 = 20.
  EXPECT_EQ(m->MapImageToControl({106, 60}), (TPoint{12, 20}));
  m->SetTopLeft({kMax - 5, kMin + 5});
  // kMax − 5 + 200 and kMin + 5 − 200 both go past the int32 range and saturate.
  EXPECT_EQ(m->ControlToMapImage({400, -400}), (TPoint{kMax, kMin}));
  // (kMin − TopLeft.x) × 2 and (kMax − TopLeft.y) × 2 overflow, and each result is clamped to the
  // limit on its own side.
  EXPECT_EQ(m->MapImageToControl({kMin, kMax}), (TPoint{kMin, kMax}));
}

TEST_F(Interaction, BringLocationToCenterUsesTheCalibration) {
  auto m = NewMap();
  // Without calibration a geographic position has no pixel, so the call changes nothing.
  m->BringLocationToCenter(46, 15);  // no calibration yet: nothing changes
  EXPECT_EQ(m->TopLeft(), (TPoint{0, 0}));
  Calibrate(*m);
  const int paints = m->paints;
  // 46 N, 15 E is pixel (500, 400); centring it gives TopLeft (250, 200) with exactly one repaint.
  m->BringLocationToCenter(46, 15);  // pixel (500, 400)
  EXPECT_EQ(m->TopLeft(), (TPoint{250, 200}));
  EXPECT_EQ(m->paints, paints + 1);
  m->BringLocationToCenter(42.5, 19.5);  // pixel (950, 750): capped at 1000 − 500, 800 − 400
  EXPECT_EQ(m->TopLeft(), (TPoint{500, 400}));
  // Pixel (1, 1) minus the half view is negative, so TopLeft is confined to (0, 0).
  m->BringLocationToCenter(49.99, 10.01);  // pixel (1, 1)
  EXPECT_EQ(m->TopLeft(), (TPoint{0, 0}));
  // A NaN latitude leaves the view where it was.
  m->BringLocationToCenter(std::nan(""), 15);
  EXPECT_EQ(m->TopLeft(), (TPoint{0, 0}));
}

TEST_F(Interaction, ClearMouseTraceEmptiesAndRepaints) {
  TestMap m(nullptr);
  // Three points are counted without any stored content; only the count and the repaint are
  // checked.
  m.SetNumMTrace(3);
  const int paints = m.paints;
  m.ClearMouseTrace();
  EXPECT_EQ(m.NumMTracePoints(), 0);
  EXPECT_EQ(m.paints, paints + 1);
}

// ---- Zoom history ---------------------------------------------------------------------------------

TEST_F(Interaction, ZoomHistoryRingKeepsTheLastSixteenViews) {
  auto m = NewMap();
  m->SetConfinePanToMapImage(false);
  // The creation pushed (0, 0, 1): push 1. Pushes 2..17 store (k, k).
  for (int k = 2; k <= 17; ++k) {
    // Each pass changes TopLeft and pushes it. With 17 pushes in a ring of 16, the entry pushed at
    // creation is overwritten.
    m->SetTopLeft({k, k});
    m->ZoomStateOnStack();
  }
  // Index 0 is the newest entry and negative indices go back in time. Index −15 is the oldest one
  // kept, and −16 or any positive index yields a default entry.
  EXPECT_EQ(m->ZoomStack(0), (TgmZoomStackEntry{17, 17, 1.0}));
  EXPECT_EQ(m->ZoomStack(-1), (TgmZoomStackEntry{16, 16, 1.0}));
  EXPECT_EQ(m->ZoomStack(-15), (TgmZoomStackEntry{2, 2, 1.0}));  // the first push is gone
  EXPECT_EQ(m->ZoomStack(-16), TgmZoomStackEntry{});
  EXPECT_EQ(m->ZoomStack(1), TgmZoomStackEntry{});

  m->SetTopLeft({99, 99});
  const int paints = m->paints;
  // An index past either end of the ring leaves TopLeft (99, 99) and does not repaint.
  m->ZoomHistory(1);
  m->ZoomHistory(-16);
  EXPECT_EQ(m->TopLeft(), (TPoint{99, 99}));
  EXPECT_EQ(m->paints, paints);
  // Recalling an entry restores its TopLeft with one repaint and leaves the ring unchanged.
  m->ZoomHistory(-15);
  EXPECT_EQ(m->TopLeft(), (TPoint{2, 2}));
  EXPECT_EQ(m->paints, paints + 1);
  EXPECT_EQ(m->ZoomStack(0), (TgmZoomStackEntry{17, 17, 1.0}));  // the history is unchanged

  // Entries that cannot be shown are skipped: empty, zero, negative or NaN magnification.
  m->ClearZoomHistory();
  // After clearing, the ring holds just the current view (2, 2, 1) as its newest entry.
  EXPECT_EQ(m->ZoomStack(0), (TgmZoomStackEntry{2, 2, 1.0}));
  EXPECT_EQ(m->ZoomStack(-1), TgmZoomStackEntry{});
  // Going back from a ring of one entry finds nothing and leaves the view as it is.
  m->ZoomHistory(-1);
  EXPECT_EQ(m->TopLeft(), (TPoint{2, 2}));
  // Infinity is rejected as well. The bad entry is written straight into ring slot 0, bypassing
  // any check a push would make.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // ZoomHistory(0) must then leave TopLeft and magnification unchanged.
    m->d()->view.ZoomStack[0] = {7, 7, bad};
    m->ZoomHistory(0);
    EXPECT_EQ(m->TopLeft(), (TPoint{2, 2})) << bad;
    EXPECT_EQ(m->Magnification(), 1.0) << bad;
  }
}

// ---- Panning and drag zoom -------------------------------------------------------------------------------

TEST_F(Interaction, PanModesMoveTheViewAndPushItOnRelease) {
  // zoomPans counts the OnZoomPan calls of the whole drag.
  struct Case {
    TMouseActMode mode;
    TPoint topLeft;
    int zoomPans;
  };
  // Each drag moves the mouse by (−40, −20), which pans TopLeft from (100, 100) by (+40, +20), or
  // by one component for the horizontal and vertical modes. maNone and the value 4 leave the view
  // alone.
  const std::vector<Case> cases = {
      {maPan, {140, 120}, 1},  {maPanHoriz, {140, 100}, 1},       {maPanVert, {100, 120}, 1},
      {maNone, {100, 100}, 0}, {TMouseActMode(4), {100, 100}, 0},  // not a mode: no action
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto m = NewMap();
    m->SetTopLeft({100, 100});
    m->SetMouseAction(c.mode);
    int zoomPans = 0;
    // The sender passed to OnZoomPan must be the control itself.
    m->OnZoomPan = [&](TComponent* s) {
      EXPECT_EQ(s, m.get());
      ++zoomPans;
    };
    Drag(*m, {100, 100}, {60, 80});
    EXPECT_EQ(m->TopLeft(), c.topLeft);
    EXPECT_EQ(zoomPans, c.zoomPans);
    // Only the pan modes push the final view on release. Otherwise the newest entry stays the one
    // pushed when the control was created.
    const bool pushes = c.mode == maPan || c.mode == maPanHoriz || c.mode == maPanVert;
    // The magnification in the pushed entry stays 1.0 because panning never changes it.
    EXPECT_EQ(m->ZoomStack(0),
              pushes ? (TgmZoomStackEntry{c.topLeft.x, c.topLeft.y, 1.0}) : (TgmZoomStackEntry{0, 0, 1.0}));
  }
}

TEST_F(Interaction, PanDragsAreConfinedAndANewDragTakesNewAnchors) {
  auto m = NewMap();
  // Moving the mouse by +200 would take TopLeft to −100, so it is confined to (0, 0).
  Drag(*m, {100, 100}, {300, 300});  // towards the top left: confined at (0, 0)
  EXPECT_EQ(m->TopLeft(), (TPoint{0, 0}));
  m->SetTopLeft({100, 100});
  // A move of (−10, −10) pans TopLeft from (100, 100) to (110, 110).
  Drag(*m, {200, 200}, {190, 190});
  EXPECT_EQ(m->TopLeft(), (TPoint{110, 110}));
  // A second drag right after the release, without a move without the button in between.
  m->MouseDown(mbLeft, kLeft, 400, 300);
  m->MouseMove(kLeft, 400, 300);
  EXPECT_EQ(m->TopLeft(), (TPoint{110, 110}));  // no jump by the first drag's anchors
  // 10 control pixels left at magnification 1 pan the view 10 map pixels right.
  m->MouseMove(kLeft, 390, 300);
  EXPECT_EQ(m->TopLeft(), (TPoint{120, 110}));
  m->MouseUp(mbLeft, kNone, 390, 300);
}

TEST_F(Interaction, PanFarOutsideTheImageSaturates) {
  auto m = NewMap();
  // Without confinement TopLeft may go anywhere, up to the int32 limits.
  m->SetConfinePanToMapImage(false);
  m->SetTopLeft({kMax - 10, kMin + 10});
  // The magnification is written directly into the view state rather than through
  // SetMagnification.
  m->d()->view.Magnify = 0.5;
  Drag(*m, {0, 0}, {-400, 400});  // outside the control: ignored
  // At magnification 0.5 a mouse move of (−400, +400) pans TopLeft by (+800, −800). Starting 10
  // inside each limit, both sums saturate.
  Drag(*m, {400, 0}, {0, 400});   // x grows by 800, y falls by 800
  EXPECT_EQ(m->TopLeft(), (TPoint{kMax, kMin}));
}

TEST_F(Interaction, DragZoomScalesAboutTheCentreAndRaisesOncePerDrag) {
  auto m = NewMap();
  // The press at (250, 200) is the centre of the 500 × 400 control, so map pixel (350, 300) stays
  // under it.
  m->SetTopLeft({100, 100});
  m->SetMouseAction(maZoomDrag);
  int zoomPans = 0;
  m->OnZoomPan = [&](TComponent*) { ++zoomPans; };
  m->MouseDown(mbLeft, kLeft, 250, 200);
  m->MouseMove(kLeft, 250, 200);  // anchor
  // Each move multiplies the current magnification by 1 + (anchor y − y) / height: here 1 + 20 /
  // 400 = 1.05.
  m->MouseMove(kLeft, 250, 180);  // factor 1 + 20 / 400
  EXPECT_DOUBLE_EQ(m->Magnification(), 1.05);
  // The view keeps the centre: 250 / 1.05 rounds to 238 and 200 / 1.05 to 190, so TopLeft is (350
  // − 238, 300 − 190).
  EXPECT_EQ(m->TopLeft(), (TPoint{350 - 238, 300 - 190}));
  EXPECT_EQ(zoomPans, 1);
  // The factor comes from the anchor, not from the previous move: (200 − 0) / 400 gives 1.5, and
  // 1.05 × 1.5 = 1.575.
  m->MouseMove(kLeft, 250, 0);  // × 1.5 = 1.575
  EXPECT_DOUBLE_EQ(m->Magnification(), 1.575);
  const TPoint tl = m->TopLeft();
  try {
    // 1.575 × 1.5 = 2.3625 is above the upper limit 2.
    m->MouseMove(kLeft, 250, 0);  // × 1.5 > 2
    ADD_FAILURE() << "no error at the limit";
  } catch (const EORVError& e) {
    EXPECT_STREQ(e.what(), "Magnification factor too high");
  }
  // The clamped step sets the magnification to 2 but leaves TopLeft and raises no OnZoomPan.
  EXPECT_EQ(m->Magnification(), 2.0);
  EXPECT_EQ(m->TopLeft(), tl);
  // Once a drag has reported the limit, further moves in the same drag stay at the limit without
  // raising again.
  EXPECT_NO_THROW(m->MouseMove(kLeft, 250, 0));  // the same drag does not raise again
  EXPECT_EQ(m->Magnification(), 2.0);
  EXPECT_EQ(zoomPans, 2);
  m->MouseUp(mbLeft, kNone, 250, 0);
  // The release pushes the clamped view onto the zoom history.
  EXPECT_EQ(m->ZoomStack(0).MagF, 2.0);
  // A new drag reports the limit again; downwards it is the lower limit.
  m->SetMagnification(0.6);
  m->MouseDown(mbLeft, kLeft, 250, 0);
  m->MouseMove(kLeft, 250, 0);
  // From anchor y = 0, a move to 400 gives factor 1 − 400 / 400 = 0. The drag is new, so it raises
  // again and clamps to the lower limit 0.5.
  EXPECT_THROW(m->MouseMove(kLeft, 250, 400), EORVError);  // factor 0
  EXPECT_EQ(m->Magnification(), 0.5);
  m->MouseUp(mbLeft, kNone, 250, 400);
}

TEST_F(Interaction, DragZoomIgnoresAControlWithoutArea) {
  auto m = NewMap();
  m->SetMouseAction(maZoomDrag);
  // With height 0 the factor would divide by zero, so the move must be ignored.
  m->SetHeight(0);
  m->MouseDown(mbLeft, kLeft, 0, 0);
  m->MouseMove(kLeft, 0, 0);
  EXPECT_NO_THROW(m->MouseMove(kLeft, 0, 0));
  EXPECT_EQ(m->Magnification(), 1.0);
  EXPECT_EQ(m->TopLeft(), (TPoint{0, 0}));
}

// ---- Zoom box ----------------------------------------------------------------------------------------

TEST_F(Interaction, ZoomBoxDrawsErasesAndZooms) {
  auto m = NewMap();
  m->SetMouseAction(maZoomBox);
  int zoomPans = 0;
  m->OnZoomPan = [&](TComponent*) { ++zoomPans; };
  const QImage before = m->Surface().copy();
  m->MouseDown(mbLeft, kLeft, 0, 0);
  // A left press in zoom-box mode starts the drag at once, before any move.
  EXPECT_EQ(m->ZoomState(), zsDragging);
  m->MouseMove(kLeft, 400, 300);
  EXPECT_NE(m->Surface(), before);  // the box is shown
  m->Surface().save(QString::fromStdString(::test::PicturePath("geomap_zoombox.png")));
  // Moving away and back redraws the inverted box, erasing the previous one each time.
  m->MouseMove(kLeft, 400, 350);
  m->MouseMove(kLeft, 400, 300);
  // Right release discards the box.
  m->MouseUp(mbRight, kNone, 400, 300);
  EXPECT_EQ(m->ZoomState(), zsIdle);
  EXPECT_EQ(m->Surface(), before);
  EXPECT_EQ(zoomPans, 0);
  // A box of 400 × 300 control pixels: magnification 500 / 400, centred.
  m->MouseDown(mbLeft, kLeft, 0, 0);
  m->MouseMove(kLeft, 400, 300);
  m->MouseUp(mbLeft, kNone, 400, 300);
  // min(500 / 400, 400 / 300) = 1.25.
  EXPECT_EQ(m->Magnification(), 1.25);
  // The box's centre (200, 150) stays central. The view spans 400 × 320 map pixels, so TopLeft is
  // (200 − 200, 150 − 160); the y of −10 is kept, not confined.
  EXPECT_EQ(m->TopLeft(), (TPoint{0, -10}));
  EXPECT_EQ(zoomPans, 1);
  EXPECT_EQ(m->ZoomState(), zsIdle);
  // Released where it was pressed: nothing.
  m->MouseDown(mbLeft, kLeft, 50, 50);
  m->MouseUp(mbLeft, kNone, 50, 50);
  EXPECT_EQ(m->Magnification(), 1.25);
  EXPECT_EQ(m->ZoomState(), zsIdle);
  EXPECT_EQ(zoomPans, 1);
}

TEST_F(Interaction, ZoomBoxAtALimitErasesResetsThenRaises) {
  struct Case {
    double mag;
    TPoint a, b;
    double limit;
    const char* message;
  };
  // The factor is the smaller of 500 / box width and 400 / box height, times the current
  // magnification. A 100 × 40 box gives 5 × 1; the whole control at 0.25 gives 0.25.
  const std::vector<Case> cases = {
      {1.0, {100, 100}, {200, 140}, 2.0, "Magnification factor too high"},  // 100 × 40 → 5
      {0.25, {0, 0}, {500, 400}, 0.5, "Magnification factor too small"},    // → 0.25
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto m = NewMap();
    m->SetMouseAction(maZoomBox);
    // 0.25 is written into the view state directly, and Paint then composes the picture at it, so
    // that the box grows from a magnification below the lower limit.
    m->d()->view.Magnify = c.mag;
    m->Paint();
    int zoomPans = 0;
    m->OnZoomPan = [&](TComponent*) { ++zoomPans; };
    const QImage before = m->Surface().copy();
    m->MouseDown(mbLeft, kLeft, c.a.x, c.a.y);
    m->MouseMove(kLeft, c.b.x, c.b.y);
    const int paints = m->paints;
    try {
      m->MouseUp(mbLeft, kNone, c.b.x, c.b.y);
      ADD_FAILURE() << "no error";
    } catch (const EORVError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The magnification is left at the limit, yet no repaint is counted, no OnZoomPan is raised
    // and TopLeft keeps (0, 0).
    EXPECT_EQ(m->Magnification(), c.limit);
    EXPECT_EQ(m->TopLeft(), (TPoint{0, 0}));
    EXPECT_EQ(m->ZoomState(), zsIdle);
    EXPECT_EQ(m->paints, paints);
    EXPECT_EQ(zoomPans, 0);
    // The box is erased before the error leaves MouseUp.
    EXPECT_EQ(m->Surface(), before);  // the box is gone
  }
}

// ---- Selection and rubber band ----------------------------------------------------------------------------

TEST_F(Interaction, SelectionReportsGeographicOrPixelCorners) {
  struct Case {
    const char* name;
    bool calibrated;
    TPoint topLeft;
    // kind 1 means the corners come as longitude and latitude; kind 0 means map pixels.
    int kind;
    double x1, y1, x2, y2;
  };
  // The drag runs from (100, 50) to (300, 250). Calibrated at TopLeft (0, 0), that gives 10 + 100
  // / 100 = 11 E, 50 − 50 / 100 = 49.5 N, and 13 E, 47.5 N.
  const std::vector<Case> cases = {
      {"no calibration", false, {0, 0}, 0, 100, 50, 300, 250},
      {"calibrated", true, {0, 0}, 1, 11.0, 49.5, 13.0, 47.5},
      // Outside the reference points the affine model extrapolates: still geographic.
      {"beyond the reference points", true, {900, 0}, 1, 20.0, 49.5, 22.0, 47.5},
      // Above the pole the model fails: pixels.
      {"latitude beyond 90", true, {0, -5000}, 0, 100, -4950, 300, -4750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = NewMap();
    if (c.calibrated) Calibrate(*m);
    // With confinement off, the TopLeft values far outside the image stay as given.
    m->SetConfinePanToMapImage(false);
    m->SetTopLeft(c.topLeft);
    m->SetMouseAction(maSelectRect);
    std::vector<std::string> log;
    // The rubber-band start is reported with the press position in map pixels, which is why it
    // includes the TopLeft offset.
    m->OnBeginRubberBand = [&](TComponent*, std::int32_t x, std::int32_t y) {
      log.push_back("begin " + std::to_string(x) + "," + std::to_string(y));
    };
    m->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
      log.push_back("down");
    };
    m->OnMouseUp = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
      log.push_back("up");
    };
    int kind = -1;
    double r[4] = {};
    m->OnSelectRect = [&](TComponent*, int k, double a, double b, double cc, double dd) {
      log.push_back("select");
      kind = k;
      r[0] = a, r[1] = b, r[2] = cc, r[3] = dd;
    };
    const QImage before = m->Surface().copy();
    m->MouseDown(mbLeft, kLeft, 100, 50);
    m->MouseMove(kLeft, 300, 250);
    EXPECT_NE(m->Surface(), before);
    // Only the plain calibrated case saves a picture.
    if (c.calibrated && c.topLeft == TPoint{0, 0})
      m->Surface().save(QString::fromStdString(::test::PicturePath("geomap_selection.png")));
    m->MouseUp(mbLeft, kNone, 300, 250);
    EXPECT_EQ(m->Surface(), before);
    // The logged order is fixed: begin, down, up, and the selection only after OnMouseUp.
    const std::string begin =
        "begin " + std::to_string(100 + c.topLeft.x) + "," + std::to_string(50 + c.topLeft.y);
    EXPECT_EQ(log, (std::vector<std::string>{begin, "down", "up", "select"}));
    EXPECT_EQ(kind, c.kind);
    EXPECT_NEAR(r[0], c.x1, 1e-9);
    EXPECT_NEAR(r[1], c.y1, 1e-9);
    EXPECT_NEAR(r[2], c.x2, 1e-9);
    EXPECT_NEAR(r[3], c.y2, 1e-9);
  }
}

TEST_F(Interaction, RubberBandBeginsContinuesAndEnds) {
  auto m = NewMap();
  m->SetMouseAction(maRubberBand);
  std::vector<std::string> log;
  // `what` is captured by value because each handler outlives the call to rec; log is captured by
  // reference.
  auto rec = [&](const char* what) {
    return [&log, what](TComponent*, std::int32_t x, std::int32_t y) {
      log.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    };
  };
  m->OnBeginRubberBand = rec("begin");
  m->OnContinueRubberBand = rec("continue");
  m->OnEndRubberBand = rec("end");
  // TopLeft (10, 20) makes every reported position control position + (10, 20).
  m->SetTopLeft({10, 20});
  const QImage before = m->Surface().copy();
  // A band of one segment, ended by a left click: the line is drawn and erased again.
  m->MouseDown(mbLeft, kLeft, 10, 10);
  m->MouseUp(mbLeft, kNone, 10, 10);
  m->MouseMove(kNone, 200, 100);
  EXPECT_NE(m->Surface(), before);
  m->MouseMove(kNone, 300, 150);
  // A plain left press ends the band at map (310, 170) and erases the line.
  m->MouseDown(mbLeft, kLeft, 300, 150);
  EXPECT_EQ(m->Surface(), before);
  // Ended by a right click.
  m->MouseDown(mbLeft, kLeft, 20, 20);
  m->MouseMove(kNone, 120, 220);
  // A right press ends the band as well.
  m->MouseDown(mbRight, TShiftState{ssRight}, 120, 220);
  EXPECT_EQ(m->Surface(), before);
  // Ctrl + click continues: the first segment stays on screen, the second is erased at the end.
  m->MouseDown(mbLeft, kLeft, 10, 10);
  m->MouseMove(kNone, 100, 10);
  // A Ctrl + left press reports a continue and fixes the first segment, which stays on the screen.
  m->MouseDown(mbLeft, TShiftState{ssLeft, ssCtrl}, 100, 10);
  const QImage firstSegment = m->Surface().copy();
  m->MouseMove(kNone, 100, 200);
  // The end erases only the segment still following the mouse.
  m->MouseDown(mbLeft, kLeft, 100, 200);
  EXPECT_EQ(m->Surface(), firstSegment);
  EXPECT_NE(m->Surface().pixel(50, 10), before.pixel(50, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"begin 20,30", "end 310,170", "begin 30,40", "end 130,240",
                                           "begin 20,30", "continue 110,30", "end 110,220"}));
  // The last click is kept in map pixels: control (100, 200) + (10, 20).
  EXPECT_EQ(m->LastClickPosX(), 110);
  EXPECT_EQ(m->LastClickPosY(), 220);
}

// ---- Mouse trace ---------------------------------------------------------------------------------------

TEST_F(Interaction, TraceRecordsStrokesAndDrawsWhatARepaintDraws) {
  auto m = NewMap();
  m->SetMouseAction(maMouseTrace);
  m->SetMouseTraceColor(clRed);
  m->SetMouseTraceInvert(false);
  m->MouseDown(mbLeft, kLeft, 50, 50);
  m->MouseMove(kLeft, 50, 50);
  m->MouseMove(kLeft, 150, 60);
  // A move without a button records nothing, so the stroke's third point is (150, 160).
  m->MouseMove(kNone, 160, 160);  // no button: nothing recorded
  m->MouseMove(kLeft, 150, 160);
  m->MouseUp(mbLeft, kNone, 150, 160);
  m->SetMouseTraceInvert(true);
  m->MouseDown(mbLeft, kLeft, 300, 300);
  m->MouseMove(kLeft, 300, 300);
  m->MouseMove(kLeft, 400, 380);
  m->MouseUp(mbLeft, kNone, 400, 380);
  // The two strokes give 3 + 2 points: the anchor and each move with the button, without the
  // release point.
  ASSERT_EQ(m->NumMTracePoints(), 5);
  const auto& t = m->MouseTraceStore();
  EXPECT_EQ(t[0], (TColoredPoint{50, 50, 0, clRed}));
  // Bit 0 of Flags ends a stroke and bit 1 marks an inverted segment. The last point of the
  // inverted stroke therefore carries 3.
  EXPECT_EQ(t[2], (TColoredPoint{150, 160, 1, clRed}));  // ends the stroke
  EXPECT_EQ(t[3], (TColoredPoint{300, 300, 2, clRed}));
  EXPECT_EQ(t[4], (TColoredPoint{400, 380, 3, clRed}));
  // (100, 55) lies on the segment from (50, 50) to (150, 60). The colour is read as QRgb.
  EXPECT_EQ(m->Surface().pixel(100, 55) & 0xFFFFFFu, 0xFF0000u);  // red, as QRgb
  // The live drawing equals the composed picture (inside the frame).
  const QImage live = m->Surface().copy();
  // A fresh composition must reproduce the live segments; the 3-pixel frame along the edge is left
  // out of the comparison.
  m->Paint();
  for (int y = 3; y < 397; ++y)
    for (int x = 3; x < 497; ++x) ASSERT_EQ(live.pixel(x, y), m->Surface().pixel(x, y)) << x << "," << y;
  // Capacity: the 5000th point is stored, later ones are dropped.
  m->SetNumMTrace(MaxMouseTracePoints - 1);
  m->MouseDown(mbLeft, kLeft, 10, 10);
  m->MouseMove(kLeft, 10, 10);
  m->MouseMove(kLeft, 20, 10);
  EXPECT_EQ(m->NumMTracePoints(), MaxMouseTracePoints);
}

TEST_F(Interaction, TracePointsReportFailuresWithTheFlagWord) {
  auto m = NewMap();
  auto& t = m->MouseTraceStore();
  // The map pixel (500, 400) is 46 N, 15 E once calibrated.
  t[0] = {500, 400, 2, clBlue};
  t[1] = {1e12, 5, 0, clBlue};  // no 32-bit pixel
  m->SetNumMTrace(2);
  // Index 0 fails like 3, −1 and kMax, so valid indices run from 1 to the count. A failure is
  // reported through Flags 0xFFFF.
  for (int idx : {0, 3, -1, kMax}) {
    const TColoredPoint p = m->MouseTrace(idx);
    EXPECT_EQ(p.Flags, 0xFFFF) << idx;
  }
  // Without calibration, GetMTracePoint returns the stored pixel position with Flags 0xFFFF.
  EXPECT_EQ(m->GetMTracePoint(1), (TColoredPoint{500, 400, 0xFFFF, clBlue}));  // no calibration
  Calibrate(*m);
  // Index 1 is t[0]: its pixel is converted to longitude in x and latitude in y, and Flags and
  // Color are kept.
  const TColoredPoint p = m->GetMTracePoint(1);
  EXPECT_NEAR(p.x, 15.0, 1e-9);
  EXPECT_NEAR(p.y, 46.0, 1e-9);
  EXPECT_EQ(p.Flags, 2);
  EXPECT_EQ(p.Color, clBlue);
  // 1e12 has no 32-bit pixel, so the conversion fails.
  EXPECT_EQ(m->GetMTracePoint(2).Flags, 0xFFFF);
}

TEST_F(Interaction, TraceSegmentsTakeTheirOwnPointsColourAndModeAndRestoreTheCanvas) {
  TGeoMapTrace t;
  // Each segment ends at a point and takes that point's colour and invert bit. A point with bit 0
  // set draws no segment to the next point.
  t.Points = {
      {10, 10, 0, clRed}, {50, 10, 0, clBlue}, {50, 30, 2, clRed}, {90, 30, 1, clGreen}, {90, 60, 0, clRed}};
  t.Count = 5;
  TBitmap b;
  b.SetSize(100, 100);
  b.Canvas().Brush().SetColor(clSilver);
  b.Canvas().FillRect(TRect{0, 0, 100, 100});
  TCanvas& c = b.Canvas();
  // The canvas is given an unusual pen and brush, so the test can see that Draw restores them
  // afterwards.
  c.Pen().SetColor(clYellow);
  c.Pen().SetStyle(psDot);
  c.Pen().SetMode(pmXor);
  c.Brush().SetColor(clNavy);
  c.Brush().SetStyle(bsClear);
  // The identity transform keeps map pixels as canvas pixels.
  t.Draw(c, TViewTransform{{0, 0}, 1.0});
  EXPECT_EQ(b.Pixel(30, 10), clBlue);     // segment 1→2 in point 2's colour
  // Inverting silver (0xC0C0C0) gives 0x3F3F3F.
  EXPECT_EQ(b.Pixel(50, 20), 0x3F3F3Fu);  // segment 2→3 inverted by point 3's bit 1
  // The green segment is drawn with a copying pen even though the canvas pen mode is xor.
  EXPECT_EQ(b.Pixel(70, 30), clGreen);    // segment 3→4 in point 4's colour, copied
  EXPECT_EQ(b.Pixel(90, 45), clSilver);   // point 4 ends its stroke
  EXPECT_EQ(c.Pen().Color(), clYellow);
  EXPECT_EQ(c.Pen().Style(), psDot);
  EXPECT_EQ(c.Pen().Mode(), pmXor);
  EXPECT_EQ(c.Brush().Color(), clNavy);
  EXPECT_EQ(c.Brush().Style(), bsClear);
}

// ---- Events through the widget
// ------------------------------------------------------------------------------

TEST_F(Interaction, WidgetEventsRunInOrderAndErrorsStayOutOfQt) {
  auto m = NewMap();
  m->SetMouseAction(maZoomBox);
  std::vector<std::string> log;
  m->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    log.push_back("down");
  };
  m->OnMouseMove = [&](TComponent*, TShiftState, std::int32_t x, std::int32_t y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  m->OnMouseUp = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    log.push_back("up");
  };
  // The click is reported after the release and its zoom.
  m->OnClick = [&](TComponent*) { log.push_back("click"); };
  m->OnZoomPan = [&](TComponent*) { log.push_back("zoompan"); };
  // Exceptions thrown by the input handlers are passed here instead of leaving the Qt event
  // handler.
  m->OnInputError = [&](TComponent*, const std::exception& e) { log.push_back(e.what()); };
  QWidget* w = m->Widget();
  Send(w, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
  // A move far outside the control is logged clamped to (500, 300).
  Send(w, QEvent::MouseMove, {600, 300}, Qt::NoButton, Qt::LeftButton);  // clamped to the control
  // The box from (0, 0) to (400, 300) zooms to 1.25, so OnZoomPan is raised before the click.
  Send(w, QEvent::MouseButtonRelease, {400, 300}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "move 500,300", "up", "zoompan", "click"}));
  log.clear();
  // A box at the limit: the error goes to OnInputError, not into Qt's event loop.
  Send(w, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  // A 2 × 2 box would give 500 / 2 = 250, far above the limit. No move was sent, so none is
  // logged.
  Send(w, QEvent::MouseButtonRelease, {102, 102}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "Magnification factor too high"}));
  EXPECT_EQ(m->ZoomState(), zsIdle);
}

TEST_F(Interaction, WheelZoomsAboutTheCursor) {
  auto m = NewMap();
  int zoomPans = 0;
  m->OnZoomPan = [&](TComponent*) { ++zoomPans; };
  // A notch of +120 multiplies the magnification by 1.25 about the cursor: TopLeft = 100 − 100 /
  // 1.25 = 20 keeps map pixel (100, 100) under it.
  EXPECT_TRUE(m->DoMouseWheel(kNone, 120, {100, 100}));
  EXPECT_EQ(m->Magnification(), 1.25);
  EXPECT_EQ(m->TopLeft(), (TPoint{20, 20}));
  EXPECT_EQ(m->ControlToMapImage({100, 100}), (TPoint{100, 100}));
  EXPECT_EQ(zoomPans, 1);
  // Further notches stop at the limits 2 and 0.5 without raising.
  for (int i = 0; i < 10; ++i) m->DoMouseWheel(kNone, 120, {100, 100});
  EXPECT_EQ(m->Magnification(), 2.0);
  for (int i = 0; i < 10; ++i) m->DoMouseWheel(kNone, -120, {0, 0});
  EXPECT_EQ(m->Magnification(), 0.5);
  m->SetWheelZoom(false);
  // With wheel zoom off, the wheel is reported as not handled.
  EXPECT_FALSE(m->DoMouseWheel(kNone, 120, {0, 0}));
  EXPECT_EQ(m->Magnification(), 0.5);
  m->SetWheelZoom(true);
  // A handler that sets handled takes the wheel, so the control does not zoom.
  m->OnMouseWheel = [](TComponent*, TShiftState, std::int32_t, TPoint, bool& handled) { handled = true; };
  EXPECT_TRUE(m->DoMouseWheel(kNone, 120, {0, 0}));
  EXPECT_EQ(m->Magnification(), 0.5);
}

TEST_F(Interaction, KeysPanZoomAndCancel) {
  auto m = NewMap();
  m->SetTopLeft({100, 100});
  // A consumed key is set to 0; keys the control does not use are left as they were.
  std::int32_t key = vkRight;
  m->KeyDown(key, kNone);
  EXPECT_EQ(key, 0);
  // The view moves 50 pixels.
  EXPECT_EQ(m->TopLeft(), (TPoint{150, 100}));  // an eighth of 400
  key = vkPageDown;
  // A page down moves y from 100 by 400 to 500, which is confined to 800 − 400.
  m->KeyDown(key, kNone);
  EXPECT_EQ(m->TopLeft(), (TPoint{150, 400}));  // a page, confined
  key = vkPlus;
  m->KeyDown(key, kNone);
  EXPECT_EQ(m->Magnification(), 1.25);
  // The centre's map pixel, (150 + 250, 400 + 200), is kept under the centre at 1.25.
  EXPECT_EQ(m->ControlToMapImage({250, 200}), (TPoint{400, 600}));  // the centre stays
  key = 'A';
  m->KeyDown(key, kNone);
  EXPECT_EQ(key, 'A');  // not ours

  // Esc cancels a zoom box and a pan drag.
  m->SetMouseAction(maZoomBox);
  const QImage before = m->Surface().copy();
  m->MouseDown(mbLeft, kLeft, 10, 10);
  m->MouseMove(kLeft, 200, 200);
  key = vkEscape;
  // Esc ends the zoom box and erases it.
  m->KeyDown(key, kNone);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(m->ZoomState(), zsIdle);
  EXPECT_EQ(m->Surface(), before);
  // The release after Esc zooms nothing.
  m->MouseUp(mbLeft, kNone, 200, 200);
  EXPECT_EQ(m->Magnification(), 1.25);
  m->SetMouseAction(maPan);
  const TPoint tl = m->TopLeft();
  m->MouseDown(mbLeft, kLeft, 200, 200);
  m->MouseMove(kLeft, 200, 200);
  m->MouseMove(kLeft, 250, 250);
  EXPECT_NE(m->TopLeft(), tl);
  key = vkEscape;
  // Esc during a pan restores the TopLeft from the drag's start.
  m->KeyDown(key, kNone);
  EXPECT_EQ(m->TopLeft(), tl);
  // After Esc, moves with the button still held do not pan until the release.
  m->MouseMove(kLeft, 100, 100);  // ignored until the release
  EXPECT_EQ(m->TopLeft(), tl);
  m->MouseUp(mbLeft, kNone, 100, 100);
  key = vkEscape;
  m->KeyDown(key, kNone);
  EXPECT_EQ(key, vkEscape);  // nothing to cancel
}

TEST_F(Interaction, CursorShowsTheMode) {
  auto m = NewMap();
  m->MouseMove(kNone, 1, 1);
  // The default mode is the one shown by crSizeAll.
  EXPECT_EQ(m->Cursor(), crSizeAll);
  m->SetMouseAction(maZoomBox);
  m->MouseMove(kNone, 1, 1);
  EXPECT_EQ(m->Cursor(), crCross);
  // With ModeCursor off, the cursor set by the host stays whatever the mode.
  m->SetModeCursor(false);
  m->SetCursor(crHandPoint);
  m->SetMouseAction(maNone);
  m->MouseMove(kNone, 1, 1);
  EXPECT_EQ(m->Cursor(), crHandPoint);
}

// A paint while a drag runs (a wheel turn, a key, a change by the host) composes the picture
// anew and draws the drag's inverted figure on it again: erasing the figure later leaves the
// picture as composed, with nothing of the figure behind.
TEST_F(Interaction, APaintDuringADragKeepsItsFigure) {
  struct Case {
    const char* name;
    TMouseActMode mode;
    // The band is started by a click and then followed with no button, which is why the held state
    // differs.
    bool clickStarts;  // the rubber band starts with a click and follows the mouse without a button
  };
  const std::vector<Case> cases = {{"zoom box", maZoomBox, false},
                                   {"selection", maSelectRect, false},
                                   {"rubber band", maRubberBand, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = NewMap();
    m->SetMouseAction(c.mode);
    ASSERT_TRUE(ShowsPicture(*m));
    const TShiftState held = c.clickStarts ? kNone : kLeft;
    m->MouseDown(mbLeft, kLeft, 100, 100);
    if (c.clickStarts) m->MouseUp(mbLeft, kNone, 100, 100);
    m->MouseMove(held, 180, 150);
    // Paint draws the figure again on the surface only, so it differs from the composed picture.
    m->Paint();
    EXPECT_FALSE(ShowsPicture(*m)) << "the figure is gone from the new picture";
    m->MouseMove(held, 220, 170);
    // CancelMouseAction returns true when there was something to cancel. The erase must then leave
    // the picture exactly as composed.
    EXPECT_TRUE(m->CancelMouseAction());
    EXPECT_TRUE(ShowsPicture(*m)) << "a figure was left behind";
  }
}

// The zoom box and the selection rectangle share their corners. One whose release came while
// another mode was set stays active; starting the other erases it first, so that no figure is
// left behind when the new one ends.
TEST_F(Interaction, AZoomBoxAndASelectionLeftOverDoNotLeaveFiguresBehind) {
  struct Case {
    const char* name;
    TMouseActMode first, second;
  };
  const std::vector<Case> cases = {{"selection, then zoom box", maSelectRect, maZoomBox},
                                   {"zoom box, then selection", maZoomBox, maSelectRect}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = NewMap();
    m->SetMouseAction(c.first);
    m->MouseDown(mbLeft, kLeft, 100, 100);
    m->MouseMove(kLeft, 200, 160);
    // Changing the mode in the middle of the drag makes the release below miss the first figure's
    // handling.
    m->SetMouseAction(maPan);
    m->MouseUp(mbLeft, kNone, 200, 160);  // released in another mode: the figure stays
    m->SetMouseAction(c.second);
    // Starting the other mode must erase the left-over figure first, because both figures share
    // their corners.
    m->MouseDown(mbLeft, kLeft, 300, 50);
    m->MouseMove(kLeft, 350, 120);
    // Only zoom-box mode reports zsDragging; a selection leaves the zoom state idle.
    EXPECT_EQ(m->ZoomState(), c.second == maZoomBox ? zsDragging : zsIdle);
    EXPECT_TRUE(m->CancelMouseAction());
    EXPECT_TRUE(ShowsPicture(*m)) << "a figure was left behind";
  }
}

// ---- Modal box query
// ---------------------------------------------------------------------------------------

class MouseBoxQuery : public Interaction {
 protected:
  // Runs MouseBox on m while `script` runs from the event loop; a guard aborts a query that is
  // still running after a long time, and the test fails then.
  bool RunQuery(TestMap* m, const std::function<void()>& script, std::int32_t (&box)[4]) {
    bool finished = false;
    // MouseBox blocks in its own event loop, so the script must be queued to run from that loop.
    QTimer::singleShot(0, [&] {
      script();
      finished = true;
    });
    // timedOut is reset for each run, because one test may call RunQuery several times.
    timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      // alive is cleared by a script that deletes the control, so that the guard does not touch it
      // afterwards.
      if (alive) m->MouseBoxAbort();
    });
    guard.start(20000);
    // MouseBox returns true and writes the box only when a left drag ends it.
    const bool ok = m->MouseBox(box[0], box[1], box[2], box[3]);
    EXPECT_FALSE(timedOut) << "MouseBox did not end";
    EXPECT_TRUE(finished);
    return ok;
  }
  // Set to false by a test that destroys the control inside the script.
  bool alive = true;
  bool timedOut = false;
};

TEST_F(MouseBoxQuery, EndsByReleaseRightButtonAbortAndEsc) {
  auto m = NewMap();
  m->SetMouseAction(maZoomBox);
  const QImage before = m->Surface().copy();
  QWidget* w = m->Widget();
  std::int32_t box[4] = {-1, -1, -1, -1};
  // Dragged from (300, 250) to (100, 50) through the widget: corners ordered.
  EXPECT_TRUE(RunQuery(
      m.get(),
      [&] {
        // During the query the control is armed, and its mouse mode is switched off so the zoom
        // box does not run.
        EXPECT_EQ(m->MouseBoxState(), mbsArmed);
        EXPECT_EQ(m->MouseAction(), maNone);
        Send(w, QEvent::MouseButtonPress, {300, 250}, Qt::LeftButton, Qt::LeftButton);
        Send(w, QEvent::MouseMove, {100, 50}, Qt::NoButton, Qt::LeftButton);
        EXPECT_NE(m->Surface(), before);
        Send(w, QEvent::MouseButtonRelease, {100, 50}, Qt::LeftButton, Qt::NoButton);
      },
      box));
  // Corners dragged from the bottom right come back ordered as left, top, right and bottom.
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{100, 50, 300, 250}));
  EXPECT_EQ(m->MouseBoxState(), mbsIdle);
  // The mode from before the query is restored, and the query's box is erased.
  EXPECT_EQ(m->MouseAction(), maZoomBox);
  EXPECT_EQ(m->Surface(), before);
  EXPECT_EQ(m->ZoomState(), zsIdle);  // the zoom box mode was off during the query

  // Each of these ends the query without a box: a right press, a right release of a drag,
  // MouseBoxAbort, and Esc.
  const std::vector<std::pair<const char*, std::function<void()>>> endings = {
      {"right press", [&] { m->MouseDown(mbRight, TShiftState{ssRight}, 5, 5); }},
      {"right release",
       [&] {
         m->MouseDown(mbLeft, kLeft, 5, 5);
         m->MouseMove(kLeft, 50, 60);
         m->MouseUp(mbRight, kNone, 50, 60);
       }},
      {"abort",
       [&] {
         m->MouseDown(mbLeft, kLeft, 5, 5);
         m->MouseMove(kLeft, 50, 60);
         m->MouseBoxAbort();
       }},
      {"esc",
       [&] {
         std::int32_t key = vkEscape;
         m->KeyDown(key, kNone);
       }},
  };
  for (const auto& [name, script] : endings) {
    SCOPED_TRACE(name);
    std::int32_t out[4] = {-7, -7, -7, -7};
    EXPECT_FALSE(RunQuery(m.get(), script, out));
    // A query that ends without a box leaves the caller's variables untouched.
    EXPECT_EQ(out[0], -7);  // untouched
    EXPECT_EQ(m->MouseBoxState(), mbsIdle);
    EXPECT_EQ(m->MouseAction(), maZoomBox);
    EXPECT_EQ(m->Surface(), before);
  }
}

TEST_F(MouseBoxQuery, EndsWhenTheControlIsDestroyed) {
  // The control is released from the unique_ptr because the script deletes it while MouseBox
  // waits.
  auto* m = NewMap().release();
  std::int32_t box[4] = {-7, -7, -7, -7};
  EXPECT_FALSE(RunQuery(
      m,
      [&] {
        m->MouseDown(mbLeft, kLeft, 5, 5);
        // Deleting the control must end the running query and make it return false.
        delete m;
        alive = false;
      },
      box));
  EXPECT_EQ(box[0], -7);
}

TEST_F(MouseBoxQuery, EndsWhenTheApplicationExits) {
  auto m = NewMap();
  std::int32_t box[4] = {-7, -7, -7, -7};
  bool result = true, ran = false;
  // The query runs inside the application's own loop, which the exit ends too.
  QTimer::singleShot(0, [&] {
    // The exit is queued for the moment MouseBox is already waiting.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    result = m->MouseBox(box[0], box[1], box[2], box[3]);
    ran = true;
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    // If the exit did not end the query, the guard aborts it and ends the application loop with 1.
    m->MouseBoxAbort();
    QCoreApplication::exit(1);
  });
  guard.start(20000);
  QCoreApplication::exec();
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(result);
  EXPECT_EQ(m->MouseBoxState(), mbsIdle);
  // The default mode is restored after a query ended by the exit.
  EXPECT_EQ(m->MouseAction(), maPan);
  // A second query still works afterwards.
  EXPECT_TRUE(RunQuery(
      m.get(),
      [&] {
        m->MouseDown(mbLeft, kLeft, 5, 5);
        // A box from (5, 5) to (9, 8) shows that the control is usable for a new query.
        m->MouseUp(mbLeft, kNone, 9, 8);
      },
      box));
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{5, 5, 9, 8}));
}

// The state of a query belongs to the control whose MouseBox waits: Assign neither ends a running
// query (it would wait for ever) nor starts one on the target. A paint during the drag keeps the box.
TEST_F(MouseBoxQuery, AssignAndPaintLeaveTheQueryRunning) {
  auto m = NewMap();
  auto other = NewMap(640, 480);
  m->SetMouseAction(maZoomBox);
  QWidget* w = m->Widget();
  std::int32_t box[4] = {-1, -1, -1, -1};
  EXPECT_TRUE(RunQuery(
      m.get(),
      [&] {
        Send(w, QEvent::MouseButtonPress, {300, 250}, Qt::LeftButton, Qt::LeftButton);
        // Assign copies the settings but leaves this control's running query in mbsDragging.
        m->Assign(*other);
        EXPECT_EQ(m->MouseBoxState(), mbsDragging);
        // Assigning back does not arm the target, which has no waiting MouseBox.
        other->Assign(*m);
        EXPECT_EQ(other->MouseBoxState(), mbsIdle);
        Send(w, QEvent::MouseMove, {120, 80}, Qt::NoButton, Qt::LeftButton);
        // A paint during the drag redraws the box on the surface, and the release erases it again.
        m->Paint();
        Send(w, QEvent::MouseMove, {100, 50}, Qt::NoButton, Qt::LeftButton);
        Send(w, QEvent::MouseButtonRelease, {100, 50}, Qt::LeftButton, Qt::NoButton);
      },
      box));
  EXPECT_FALSE(timedOut);
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{100, 50, 300, 250}));
  EXPECT_EQ(m->MouseAction(), maZoomBox);
  EXPECT_TRUE(ShowsPicture(*m)) << "the box was left behind";
}

TEST_F(MouseBoxQuery, ASecondQueryWhileOneRunsReturnsFalse) {
  auto m = NewMap();
  std::int32_t box[4] = {}, inner[4] = {-7, -7, -7, -7};
  bool innerResult = true;
  RunQuery(
      m.get(),
      [&] {
        // A nested query returns false at once and leaves its variables; the abort then ends the
        // outer query.
        innerResult = m->MouseBox(inner[0], inner[1], inner[2], inner[3]);
        m->MouseBoxAbort();
      },
      box);
  EXPECT_FALSE(innerResult);
  EXPECT_EQ(inner[0], -7);
}

}  // namespace
}  // namespace orv
