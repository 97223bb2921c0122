// Drag and drop between map controls, hints, OnCanResize and the screen density of the surface
// (headless: Qt's drag events are built and sent to the widgets by the test, which stands in
// for the platform's drag loop).
#include "testmap.h"

#include <geomap/geomap.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

// A map whose drag loop is a script of Qt drag events sent to other widgets.
class DragMap : public TGeoMap {
 public:
  using TGeoMap::TGeoMap;
  std::function<bool(QMimeData* data)> script;  // returns whether the drop was taken
  int loops = 0;

 protected:
  bool ExecDrag(QMimeData* data) override {
    ++loops;
    std::unique_ptr<QMimeData> owned(data);
    return script ? script(data) : false;
  }
};

// Paints 2 × 2 blocks of surface pixels: block (i, j) has red i mod 256, green j mod 256, blue 9.
class BlockControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  void Paint() override {
    QImage& s = Surface();
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) s.setPixel(x, y, qRgb((x / 2) & 0xFF, (y / 2) & 0xFF, 9));
  }
};

enum Step { Enter, Move, Leave, Drop };
struct DragStep {
  Step step;
  int x, y;
};

// Sends the steps to w as Qt would during a drag; true when the last drop was accepted.
bool SendDrag(QWidget* w, QMimeData* data, const std::vector<DragStep>& steps) {
  bool dropped = false;
  for (const DragStep& s : steps) {
    const QPoint p(s.x, s.y);
    switch (s.step) {
      case Enter: {
        QDragEnterEvent e(p, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        break;
      }
      case Move: {
        QDragMoveEvent e(p, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        break;
      }
      case Leave: {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(w, &e);
        break;
      }
      case Drop: {
        QDropEvent e(QPointF(p), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        dropped = e.isAccepted() && e.dropAction() != Qt::IgnoreAction;
        break;
      }
    }
  }
  return dropped;
}

class DragDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  void SetUp() override {
    source = std::make_unique<DragMap>(nullptr);
    source->SetName("Source");
    target = std::make_unique<TGeoMap>(nullptr);
    target->SetName("Target");
    source->OnStartDrag = [this](TComponent* s) { log.push_back("start " + s->Name()); };
    source->OnEndDrag = [this](TComponent* s, TComponent* t, std::int32_t x, std::int32_t y) {
      log.push_back("end " + s->Name() + " " + (t ? t->Name() : "-") + " " + std::to_string(x) + "," +
                    std::to_string(y));
    };
    target->OnDragDrop = [this](TComponent* s, TComponent* src, std::int32_t x, std::int32_t y) {
      log.push_back("drop " + s->Name() + " from " + (src ? src->Name() : "-") + " " + std::to_string(x) +
                    "," + std::to_string(y));
    };
  }
  // The target accepts drops right of x = 50.
  void AcceptRightOf50() {
    target->OnDragOver = [this](TComponent* s, TComponent* src, std::int32_t x, std::int32_t y, TDragState st,
                                bool& accept) {
      static const char* names[] = {"enter", "leave", "move"};
      EXPECT_FALSE(accept);
      accept = x > 50;
      log.push_back(std::string("over ") + names[st] + " " + s->Name() + " from " +
                    (src ? src->Name() : "-") + " " + std::to_string(x) + "," + std::to_string(y));
    };
  }
  std::unique_ptr<DragMap> source;
  std::unique_ptr<TGeoMap> target;
  std::vector<std::string> log;
};

TEST_F(DragDrop, EventsComeInOrderAndTheDropFollowsTheLastAnswer) {
  AcceptRightOf50();
  struct Case {
    const char* name;
    std::vector<DragStep> steps;
    bool cancel;  // EndDrag(false) during the drag
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"accepted drop",
       {{Enter, 10, 10}, {Move, 60, 20}, {Drop, 60, 20}},
       false,
       {"start Source", "over enter Target from Source 10,10", "over move Target from Source 60,20",
        "drop Target from Source 60,20", "end Source Target 60,20"}},
      {"refused where it was dropped",
       {{Enter, 60, 10}, {Move, 40, 20}, {Drop, 40, 20}},
       false,
       {"start Source", "over enter Target from Source 60,10", "over move Target from Source 40,20",
        "end Source - 0,0"}},
      {"passed over and left",
       {{Enter, 70, 10}, {Move, 80, 20}, {Leave, 0, 0}},
       false,
       {"start Source", "over enter Target from Source 70,10", "over move Target from Source 80,20",
        "over leave Target from Source 80,20", "end Source - 0,0"}},
      {"cancelled by the source",
       {{Enter, 70, 10}, {Drop, 70, 10}},
       true,
       {"start Source", "over enter Target from Source 70,10", "drop Target from Source 70,10",
        "end Source - 0,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    source->script = [&](QMimeData* data) {
      EXPECT_TRUE(source->Dragging());
      EXPECT_EQ(data->data(ControlDragMimeType).toStdString(), "Source");
      if (c.cancel) source->EndDrag(false);
      return SendDrag(target->Widget(), data, c.steps);
    };
    source->BeginDrag(true);
    EXPECT_FALSE(source->Dragging());
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(DragDrop, ForeignDataAndControlsWithoutHandlerTakeNothing) {
  // No OnDragOver: nothing is accepted, and the drop does not reach OnDragDrop.
  source->script = [&](QMimeData* data) {
    return SendDrag(target->Widget(), data, {{Enter, 70, 10}, {Move, 80, 20}, {Drop, 80, 20}});
  };
  source->BeginDrag(true);
  EXPECT_EQ(log, (std::vector<std::string>{"start Source", "end Source - 0,0"}));
  // Data from outside the library (no source control) is not offered to OnDragOver.
  AcceptRightOf50();
  log.clear();
  QMimeData text;
  text.setText("hello");
  EXPECT_FALSE(SendDrag(target->Widget(), &text, {{Enter, 70, 10}, {Move, 80, 20}, {Drop, 80, 20}}));
  EXPECT_TRUE(log.empty());
  // A drag whose source went away arrives with no source.
  log.clear();
  std::unique_ptr<QMimeData> orphan;
  {
    TGeoMap gone(nullptr);
    orphan.reset(gone.CreateDragData());
  }
  EXPECT_TRUE(SendDrag(target->Widget(), orphan.get(), {{Enter, 70, 10}, {Drop, 70, 10}}));
  EXPECT_EQ(log, (std::vector<std::string>{"over enter Target from - 70,10", "drop Target from - 70,10"}));
}

TEST_F(DragDrop, AutomaticModeStartsOnAPressAndMoveAndAClickStaysAClick) {
  source->SetBounds(0, 0, 200, 100);
  source->SetDragMode(dmAutomatic);
  int downs = 0, clicks = 0;
  source->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) { ++downs; };
  source->OnClick = [&](TComponent*) { ++clicks; };
  source->script = [&](QMimeData*) { return false; };
  QWidget* w = source->Widget();
  auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  // A click: no drag, no MouseDown, OnClick.
  send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {21, 20}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {21, 20}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(source->loops, 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 0);
  // A press and a move beyond the drag distance start the drag.
  send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {20 + QApplication::startDragDistance() + 1, 20}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(source->loops, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"start Source", "end Source - 0,0"}));
  // In dmManual a press reaches MouseDown; BeginDrag(false) waits for the threshold given.
  source->SetDragMode(dmManual);
  send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(downs, 1);
  source->BeginDrag(false, 30);
  send(QEvent::MouseMove, {20, 40}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(source->loops, 1);
  send(QEvent::MouseMove, {20, 50}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(source->loops, 2);
  send(QEvent::MouseButtonRelease, {20, 50}, Qt::LeftButton, Qt::NoButton);
  // EndDrag disarms a drag that has not started.
  source->BeginDrag(false, 5);
  source->EndDrag(true);
  send(QEvent::MouseMove, {80, 80}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(source->loops, 2);
}

TEST_F(DragDrop, CanResizeAdjustsOrRefuses) {
  struct Case {
    const char* name;
    std::function<void(std::int32_t&, std::int32_t&, bool&)> handler;
    int w, h;
  };
  const std::vector<Case> cases = {
      {"no handler", nullptr, 300, 200},
      {"refused", [](std::int32_t&, std::int32_t&, bool& r) { r = false; }, 500, 400},
      {"adjusted", [](std::int32_t& w, std::int32_t& h, bool&) { w = std::min(w, 250), h += 1; }, 250, 201},
      {"adjusted to a negative size", [](std::int32_t& w, std::int32_t&, bool&) { w = -5; }, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMap m(nullptr);
    int asked = 0;
    if (c.handler)
      m.OnCanResize = [&](TComponent* s, std::int32_t& w, std::int32_t& h, bool& r) {
        EXPECT_EQ(s, &m);
        EXPECT_TRUE(r);
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 200);
        ++asked;
        c.handler(w, h, r);
      };
    m.SetBounds(0, 0, 300, 200);
    EXPECT_EQ(m.Width(), c.w);
    EXPECT_EQ(m.Height(), c.h);
    EXPECT_EQ(asked, c.handler ? 1 : 0);
    // Moving without resizing does not ask.
    m.SetLeft(10);
    EXPECT_EQ(asked, c.handler ? 1 : 0);
  }
}

TEST_F(DragDrop, HintsFollowShowHintAndTheParent) {
  TGeoMap parent(nullptr), child(nullptr);
  EXPECT_FALSE(parent.ShowHint());
  EXPECT_TRUE(parent.ParentShowHint());
  child.SetParent(&parent);
  child.SetHint("Map of Tyrol");
  EXPECT_TRUE(child.Widget()->toolTip().isEmpty());
  parent.SetShowHint(true);
  EXPECT_FALSE(parent.ParentShowHint());
  EXPECT_TRUE(child.ShowHint());
  EXPECT_EQ(child.Widget()->toolTip().toStdString(), "Map of Tyrol");
  child.SetShowHint(false);  // its own value from now on
  EXPECT_FALSE(child.ParentShowHint());
  EXPECT_TRUE(child.Widget()->toolTip().isEmpty());
  parent.SetShowHint(false);
  parent.SetShowHint(true);
  EXPECT_TRUE(child.Widget()->toolTip().isEmpty());
  child.SetParentShowHint(true);
  EXPECT_EQ(child.Widget()->toolTip().toStdString(), "Map of Tyrol");
  child.SetParent(nullptr);  // no parent: no hint
  EXPECT_FALSE(child.ShowHint());
  EXPECT_TRUE(child.Widget()->toolTip().isEmpty());
}

TEST_F(DragDrop, SurfaceRatioOneShowsEveryPixelAsComposed) {
  test::TestMap m(nullptr);
  m.SetBounds(0, 0, 320, 240);
  TBitmap img;
  test::Pattern(img, 600, 500);
  m.SetMapBitmap(img);
  EXPECT_EQ(m.DevicePixelRatio(), 1.0);
  EXPECT_EQ(m.SurfaceRatio(), 1.0);
  ASSERT_EQ(m.Surface().size(), QSize(320, 240));
  const QImage shown = m.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, m.Surface().convertToFormat(QImage::Format_RGB32));
  // At ratio 2 the surface has twice the pixels in each direction and is shown over the logical
  // size: a control that paints 2 × 2 blocks in surface pixels shows each block as one pixel on
  // this 1:1 screen.
  m.SetSurfaceRatio(2);
  EXPECT_EQ(m.SurfaceRatio(), 2.0);
  ASSERT_EQ(m.Width(), 320);
  for (double bad : {0.5, 0.0, 9.0, std::nan("")}) {
    m.SetSurfaceRatio(bad);
    EXPECT_EQ(m.SurfaceRatio(), 2.0);
  }
  // The map composes for its screen: reading the surface paints the marked change at the
  // screen's ratio (1 here) again.
  EXPECT_EQ(m.Surface().size(), QSize(320, 240));
  EXPECT_EQ(m.SurfaceRatio(), 1.0);
  BlockControl blocks(nullptr);
  blocks.SetBounds(0, 0, 320, 240);
  blocks.SetSurfaceRatio(2);
  const QImage half = blocks.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(blocks.Surface().size(), QSize(640, 480));
  ASSERT_EQ(half.size(), QSize(320, 240));
  EXPECT_EQ(half.pixel(17, 33), qRgb(17, 33, 9));
  EXPECT_EQ(half.pixel(300, 200), qRgb(300 & 0xFF, 200, 9));
  m.SetSurfaceRatio(1);
  EXPECT_EQ(m.Surface().size(), QSize(320, 240));
}

}  // namespace
}  // namespace orv
