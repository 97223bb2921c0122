// The map control's mouse modes as handlers: which modes are known, the handler each one gets,
// the cursor each shows, and the mode state a copy of the control takes along.
#include "testmap.h"

#include <geomap/geomap_p.h>
#include <geomap/modes/mousemode_p.h>

#include <base/errors.h>
#include <geomap/geomap.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace orv {
namespace {

using test::TestMap;

const TShiftState kLeft{ssLeft};
const TShiftState kNone{};

class MouseModes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  static std::unique_ptr<TestMap> NewMap() {
    auto m = std::make_unique<TestMap>(nullptr);
    TBitmap img;
    test::Pattern(img, 1000, 800);
    m->SetMapBitmap(img);
    return m;
  }
};

// The modes the control acts on, with the cursor each shows.
struct TKnownMode {
  TMouseActMode mode;
  TCursor cursor;
};
const TKnownMode kKnown[] = {
    {maPan, crSizeAll},      {maPanHoriz, crSizeAll}, {maPanVert, crSizeAll},
    {maZoomDrag, crSizeAll}, {maRubberBand, crCross}, {maZoomBox, crCross},
    {maSelectRect, crCross}, {maMouseTrace, crCross}, {maLiveGeoref, crHandPoint},
};

TEST(KnownMouseActions, ExactlyTheModesAndNone) {
  std::set<int> known{maNone};
  for (const TKnownMode& k : kKnown) known.insert(k.mode);
  for (int v = -2; v <= 300; ++v) EXPECT_EQ(IsKnownMouseAction(v), known.count(v) == 1) << v;
}

TEST_F(MouseModes, EachKnownModeHasItsOwnHandlerAndCursor) {
  auto m = NewMap();
  TGeoMapModes& modes = m->d()->mouse.Modes;
  std::set<const TMouseMode*> seen;
  for (const TKnownMode& k : kKnown) {
    const TMouseMode* h = modes.For(k.mode);
    ASSERT_NE(h, nullptr) << static_cast<int>(k.mode);
    EXPECT_TRUE(seen.insert(h).second) << "handler shared by mode " << static_cast<int>(k.mode);
    EXPECT_EQ(h->Cursor(), k.cursor) << static_cast<int>(k.mode);
    m->SetMouseAction(k.mode);
    m->MouseMove(kNone, 1, 1);
    EXPECT_EQ(m->Cursor(), k.cursor) << static_cast<int>(k.mode);
  }
  EXPECT_EQ(modes.For(maNone), nullptr);
}

// An ordinal in a gap of the enumeration is stored as set, and acts as no action: no handler, no
// pan, the default cursor.
TEST_F(MouseModes, AnUnknownOrdinalActsAsNone) {
  for (int v : {4, 6, 8, 10, 15, 18, 31, 33, 255}) {
    auto m = NewMap();
    const auto mode = static_cast<TMouseActMode>(v);
    m->SetMouseAction(mode);
    EXPECT_EQ(m->MouseAction(), mode) << v;
    EXPECT_EQ(m->d()->mouse.Modes.For(mode), nullptr) << v;
    const TPoint before = m->TopLeft();
    m->MouseDown(mbLeft, kLeft, 200, 200);
    m->MouseMove(kLeft, 200, 200);
    m->MouseMove(kLeft, 100, 120);
    m->MouseUp(mbLeft, kNone, 100, 120);
    EXPECT_EQ(m->TopLeft(), before) << v;
    EXPECT_EQ(m->ZoomState(), zsIdle) << v;
    EXPECT_EQ(m->Cursor(), crDefault) << v;
    EXPECT_FALSE(m->CancelMouseAction()) << v;
  }
}

// Assign copies the mouse state with each mode's fields: a zoom box being dragged on the source is
// one on the copy, which Esc ends there.
TEST_F(MouseModes, AssignTakesTheModesStateAlong) {
  auto src = NewMap();
  src->SetMouseAction(maZoomBox);
  src->MouseDown(mbLeft, kLeft, 50, 60);
  src->MouseMove(kLeft, 150, 160);
  ASSERT_EQ(src->ZoomState(), zsDragging);
  auto dst = NewMap();
  dst->Assign(*src);
  EXPECT_EQ(dst->ZoomState(), zsDragging);
  EXPECT_TRUE(dst->CancelMouseAction());
  EXPECT_EQ(dst->ZoomState(), zsIdle);
  EXPECT_EQ(src->ZoomState(), zsDragging);  // the source keeps its own
  EXPECT_TRUE(src->CancelMouseAction());
}

// The pan modes and the drag zoom share one drag: a change of mode while the button is held goes
// on from the anchors of the press, and Esc puts back the view of the press.
TEST_F(MouseModes, AChangeBetweenDragModesContinuesTheDrag) {
  auto m = NewMap();
  m->SetMouseAction(maPan);
  const TPoint start = m->TopLeft();
  const double mag = m->Magnification();
  m->MouseDown(mbLeft, kLeft, 200, 200);
  m->MouseMove(kLeft, 180, 190);
  EXPECT_EQ(m->TopLeft(), (TPoint{start.x + 20, start.y + 10}));
  m->SetMouseAction(maPanVert);
  m->MouseMove(kLeft, 100, 170);
  EXPECT_EQ(m->TopLeft(), (TPoint{start.x + 20, start.y + 30}));
  m->SetMouseAction(maZoomDrag);
  m->MouseMove(kLeft, 100, 150);
  EXPECT_NE(m->Magnification(), mag);
  EXPECT_TRUE(m->CancelMouseAction());
  EXPECT_EQ(m->TopLeft(), start);
  EXPECT_EQ(m->Magnification(), mag);
}

// The wheel, the keys and the drag zoom stop at the same magnifications.
TEST_F(MouseModes, WheelKeysAndDragZoomShareTheLimits) {
  auto m = NewMap();
  for (int i = 0; i < 40; ++i) m->DoMouseWheel(kNone, 120, TPoint{250, 200});
  EXPECT_EQ(m->Magnification(), MaxMouseMagnify);
  for (int i = 0; i < 40; ++i) {
    std::int32_t key = vkMinus;
    m->KeyDown(key, kNone);
  }
  EXPECT_EQ(m->Magnification(), MinMouseMagnify);
  m->SetMouseAction(maZoomDrag);
  m->MouseDown(mbLeft, kLeft, 250, 200);
  m->MouseMove(kLeft, 250, 200);
  EXPECT_THROW(m->MouseMove(kLeft, 250, 400), EORVError);  // zooming out below the limit
  EXPECT_EQ(m->Magnification(), MinMouseMagnify);
  m->MouseUp(mbLeft, kNone, 250, 400);
}

}  // namespace
}  // namespace orv
