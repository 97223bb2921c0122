// The map control's keys: every panning and zooming key, the limits of panning and magnification,
// OnKeyDown consuming a key, and OnZoomPan (headless).
#include "qtapp.h"

#include <geomap/geomap.h>
#include <platform/gui/graphics.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace orv {
namespace {

const TShiftState kNone{};

class Keyboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  // A 500 × 400 control showing a 1000 × 800 image at magnification 1; panning is confined to the
  // image, so the top-left map pixel ranges over 0..500 × 0..400 at magnification 1.
  static std::unique_ptr<TGeoMap> NewMap() {
    auto m = std::make_unique<TGeoMap>(nullptr);
    TBitmap img(1000, 800, pf24bit);
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 1000; ++x) img.SetPixel(x, y, RGBColor(x & 0xFF, y & 0xFF, 77));
    m->SetMapBitmap(img);
    EXPECT_EQ(m->Width(), 500);
    EXPECT_EQ(m->Height(), 400);
    EXPECT_TRUE(m->ConfinePanToMapImage());
    return m;
  }
};

TEST_F(Keyboard, EveryKeyPansOrZoomsWithinTheLimits) {
  struct Row {
    const char* what;
    std::int32_t key;
    TPoint from;
    double mag;
    TPoint to;     // top-left map pixel afterwards
    double magTo;  // magnification afterwards
    int zoomPans;  // OnZoomPan calls
  };
  // An arrow key moves by an eighth of the smaller side (400 / 8 = 50 control pixels, in map pixels
  // at the magnification); a page is the control's height.
  const Row rows[] = {
      {"left", vkLeft, {200, 200}, 1, {150, 200}, 1, 1},
      {"right", vkRight, {200, 200}, 1, {250, 200}, 1, 1},
      {"up", vkUp, {200, 200}, 1, {200, 150}, 1, 1},
      {"down", vkDown, {200, 200}, 1, {200, 250}, 1, 1},
      {"left at magnification 2 moves 25 map pixels", vkLeft, {200, 200}, 2, {175, 200}, 2, 1},
      {"page up", vkPageUp, {200, 400}, 1, {200, 0}, 1, 1},
      {"page down", vkPageDown, {200, 0}, 1, {200, 400}, 1, 1},
      {"page up stops at the top", vkPageUp, {200, 100}, 1, {200, 0}, 1, 1},
      {"left stops at the left edge", vkLeft, {20, 200}, 1, {0, 200}, 1, 1},
      {"left at the left edge", vkLeft, {0, 200}, 1, {0, 200}, 1, 0},
      {"up at the top", vkUp, {200, 0}, 1, {200, 0}, 1, 0},
      {"right at the right edge", vkRight, {500, 200}, 1, {500, 200}, 1, 0},
      {"down at the bottom", vkDown, {200, 400}, 1, {200, 400}, 1, 0},
      {"page down at the bottom", vkPageDown, {200, 400}, 1, {200, 400}, 1, 0},
      // Zooming by 1.25 about the centre (250, 200): map pixel (450, 400) stays there.
      {"minus", vkMinus, {200, 200}, 1, {138, 150}, 0.8, 1},
      {"plus", vkPlus, {200, 200}, 1, {250, 240}, 1.25, 1},
      {"equal zooms in as plus", vkEqual, {200, 200}, 1, {250, 240}, 1.25, 1},
      {"minus stops at 0.5", vkMinus, {0, 0}, 0.55, {0, 0}, 0.5, 1},
      {"plus stops at 2", vkPlus, {200, 200}, 1.9, {207, 205}, 2, 1},
      {"minus at 0.5", vkMinus, {0, 0}, 0.5, {0, 0}, 0.5, 0},
      {"plus at 2", vkPlus, {200, 200}, 2, {200, 200}, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = NewMap();
    m->SetMagnification(r.mag);
    m->SetTopLeft(r.from);
    ASSERT_EQ(m->TopLeft(), r.from);
    int zoomPans = 0;
    m->OnZoomPan = [&](TComponent* sender) {
      EXPECT_EQ(sender, m.get());
      EXPECT_EQ(m->TopLeft(), r.to);  // fired after the move
      ++zoomPans;
    };
    // The map position under the control's centre (250, 200).
    const double cx = r.from.x + 250 / r.mag, cy = r.from.y + 200 / r.mag;
    std::int32_t key = r.key;
    m->KeyDown(key, kNone);
    EXPECT_EQ(key, 0);  // a key the control acts on is consumed, at a limit too
    EXPECT_EQ(m->TopLeft(), r.to);
    EXPECT_DOUBLE_EQ(m->Magnification(), r.magTo);
    EXPECT_EQ(zoomPans, r.zoomPans);
    if (r.magTo != r.mag && r.to.x > 0 && r.to.y > 0) {
      // Away from the edges the zoom keeps the map position under the centre (within the
      // rounding of the top-left map pixel).
      EXPECT_NEAR(m->TopLeft().x + 250 / r.magTo, cx, 0.5 + 1e-9);
      EXPECT_NEAR(m->TopLeft().y + 200 / r.magTo, cy, 0.5 + 1e-9);
    }
  }
}

TEST_F(Keyboard, KeysArriveFromTheWidget) {
  auto m = NewMap();
  m->SetTopLeft({200, 200});
  int zoomPans = 0;
  m->OnZoomPan = [&](TComponent*) { ++zoomPans; };
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(m->Widget(), &press);
  EXPECT_EQ(m->TopLeft(), (TPoint{150, 200}));
  EXPECT_EQ(zoomPans, 1);
  QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, "-");
  QCoreApplication::sendEvent(m->Widget(), &minus);
  EXPECT_DOUBLE_EQ(m->Magnification(), 0.8);
  EXPECT_EQ(zoomPans, 2);
}

TEST_F(Keyboard, OnKeyDownConsumingAKeyStopsTheControl) {
  auto m = NewMap();
  m->SetTopLeft({200, 200});
  int zoomPans = 0, seen = 0;
  m->OnZoomPan = [&](TComponent*) { ++zoomPans; };
  m->OnKeyDown = [&](TComponent* sender, std::int32_t& key, TShiftState) {
    EXPECT_EQ(sender, m.get());
    ++seen;
    if (key != vkDown) key = 0;  // consumes everything but Down
  };
  for (std::int32_t k : {vkLeft, vkRight, vkUp, vkPageUp, vkPageDown, vkPlus, vkMinus, vkEqual}) {
    std::int32_t key = k;
    m->KeyDown(key, kNone);
    EXPECT_EQ(key, 0) << k;
  }
  EXPECT_EQ(seen, 8);
  EXPECT_EQ(m->TopLeft(), (TPoint{200, 200}));
  EXPECT_EQ(m->Magnification(), 1.0);
  EXPECT_EQ(zoomPans, 0);
  // A key the handler lets through still acts.
  std::int32_t key = vkDown;
  m->KeyDown(key, kNone);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(m->TopLeft(), (TPoint{200, 250}));
  EXPECT_EQ(zoomPans, 1);

  // A consumed Esc does not cancel a zoom box.
  m->SetMouseAction(maZoomBox);
  m->MouseDown(mbLeft, TShiftState{ssLeft}, 10, 10);
  m->MouseMove(TShiftState{ssLeft}, 200, 200);
  ASSERT_NE(m->ZoomState(), zsIdle);
  key = vkEscape;
  m->KeyDown(key, kNone);
  EXPECT_NE(m->ZoomState(), zsIdle);
  m->OnKeyDown = nullptr;
  key = vkEscape;
  m->KeyDown(key, kNone);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(m->ZoomState(), zsIdle);
}

TEST_F(Keyboard, WithoutAMapKeysAreLeftToTheHost) {
  TGeoMap m(nullptr);
  int zoomPans = 0;
  m.OnZoomPan = [&](TComponent*) { ++zoomPans; };
  for (std::int32_t k : {vkLeft, vkRight, vkUp, vkDown, vkPageUp, vkPageDown, vkPlus, vkMinus, vkEscape}) {
    std::int32_t key = k;
    m.KeyDown(key, kNone);
    EXPECT_EQ(key, k);
  }
  EXPECT_EQ(zoomPans, 0);
  EXPECT_EQ(m.TopLeft(), (TPoint{0, 0}));
  EXPECT_EQ(m.Magnification(), 1.0);
}

}  // namespace
}  // namespace orv
