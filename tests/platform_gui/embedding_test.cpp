// A control placed in a host's Qt window: both destruction orders, nested containers, reparenting.
#include "qtapp.h"

#include <platform/gui/control.h>
#include <platform/gui/graphics.h>
#include <platform/gui/widgets.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace orv {
namespace {

class Embedding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

// A composite control as hosts meet them (the atlas is one): a surface with a panel and a speed
// button as child controls, owned by it. The speed button's destructor talks to its widget, so a
// widget destroyed behind the control's back shows up under the sanitizers.
class Composite : public TCustomControl {
 public:
  explicit Composite(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 300, 200);
    Panel = new TPanel(this);
    Panel->SetParent(this);
    Panel->SetHeight(30);
    Panel->SetAlign(alTop);
    Button = new TSpeedButton(this);
    Button->SetParent(Panel);
    Button->SetGroupIndex(1);
  }
  void Paint() override {
    ++Paints;
    Canvas().Brush().SetColor(clGreen);
    Canvas().FillRect(ClientRect());
  }
  TPanel* Panel = nullptr;
  TSpeedButton* Button = nullptr;
  int Paints = 0;
};

// Everything a host may still call on a control after its window went away: the control keeps a
// working widget of its own, no longer shown.
void ExpectStillUsable(Composite& c) {
  ASSERT_NE(c.Widget(), nullptr);
  EXPECT_EQ(c.Widget()->parentWidget(), nullptr);
  EXPECT_FALSE(c.Widget()->isVisible());
  c.SetBounds(0, 0, 120, 90);
  EXPECT_EQ(c.Width(), 120);
  EXPECT_EQ(c.Height(), 90);
  EXPECT_EQ(c.Panel->Width(), 120);  // the children follow: the control's own tree is intact
  EXPECT_EQ(c.Panel->Widget()->parentWidget(), c.Widget());
  EXPECT_EQ(c.Button->Widget()->parentWidget(), c.Panel->Widget());
  const int before = c.Paints;
  c.Repaint();
  EXPECT_EQ(c.Paints, before + 1);
  c.Canvas().FillRect(TRect{0, 0, 10, 10});  // the canvas tells the widget to update
  c.Invalidate();
  c.Button->SetDown(true);
  EXPECT_TRUE(c.Button->Down());
}

TEST_F(Embedding, ControlDeletedBeforeItsWindow) {
  // The order a host gets from a window class holding the control as a member (members go before
  // the QWidget base) or from deleting the control explicitly.
  QMainWindow window;
  auto* c = new Composite(nullptr);
  window.setCentralWidget(c->Widget());
  window.resize(400, 300);
  window.show();
  EXPECT_EQ(c->Width(), 400);  // the window's layout sizes the control
  QPointer<QWidget> widget = c->Widget();
  delete c;
  EXPECT_TRUE(widget.isNull());  // the control took its widget along
  EXPECT_EQ(window.centralWidget(), nullptr);
  window.resize(500, 300);  // the window lives on without it
}

TEST_F(Embedding, WindowDeletedBeforeTheControl) {
  // The order a host gets from a control declared before the window, or from a window closed with
  // Qt::WA_DeleteOnClose while the control lives on elsewhere. A table: shown or hidden window,
  // directly the central widget or inside a container with a layout.
  struct Case {
    const char* name;
    bool shown;
    bool inContainer;
  };
  const Case cases[] = {
      {"hidden, central", false, false},
      {"shown, central", true, false},
      {"hidden, in a container", false, true},
      {"shown, in a container", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto c = std::make_unique<Composite>(nullptr);
    auto* window = new QMainWindow;
    if (k.inContainer) {
      auto* box = new QWidget;
      auto* layout = new QVBoxLayout(box);
      layout->addWidget(c->Widget());
      window->setCentralWidget(box);
    } else {
      window->setCentralWidget(c->Widget());
    }
    window->resize(300, 200);
    if (k.shown) window->show();
    QPointer<QWidget> widget = c->Widget();
    delete window;
    EXPECT_FALSE(widget.isNull());  // kept for the control, which still owns it
    EXPECT_EQ(c->Widget(), widget.data());
    ExpectStillUsable(*c);
    // The control can go into another window later.
    QMainWindow again;
    again.setCentralWidget(c->Widget());
    again.resize(250, 150);
    again.show();
    EXPECT_EQ(c->Width(), 250);
    c.reset();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(again.centralWidget(), nullptr);
  }
}

TEST_F(Embedding, ContainerMovedIntoAnotherWindowAfterTheControlWasPlaced) {
  // The control's parent chain changes above its own parent: the window deleted at the end is
  // not the one that was there when the control was placed.
  auto c = std::make_unique<Composite>(nullptr);
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(c->Widget());
  auto* first = new QMainWindow;
  first->setCentralWidget(box);
  auto* second = new QMainWindow;
  auto* holder = new QWidget;
  box->setParent(holder);  // taken out of the first window, put into the second
  second->setCentralWidget(holder);
  delete first;
  EXPECT_EQ(c->Widget()->parentWidget(), box);  // the first window's end does not concern it
  delete second;
  ExpectStillUsable(*c);
}

TEST_F(Embedding, ContainerDeletedInsideALivingWindow) {
  // Only the control's container goes (a page of a dialog closed, say); its window stays.
  QMainWindow window;
  auto* outer = new QWidget;
  auto* box = new QWidget(outer);
  auto* layout = new QVBoxLayout(box);
  auto c = std::make_unique<Composite>(nullptr);
  layout->addWidget(c->Widget());
  window.setCentralWidget(outer);
  window.show();
  delete box;
  ExpectStillUsable(*c);
  EXPECT_EQ(window.centralWidget(), outer);
}

TEST_F(Embedding, ControlMovedFromOneWindowToAnother) {
  auto c = std::make_unique<Composite>(nullptr);
  auto* first = new QMainWindow;
  first->setCentralWidget(c->Widget());
  QMainWindow second;
  second.setCentralWidget(c->Widget());  // Qt takes it out of the first window
  delete first;
  EXPECT_EQ(c->Widget()->parentWidget(), &second);
  EXPECT_EQ(second.centralWidget(), c->Widget());
  c.reset();
  EXPECT_EQ(second.centralWidget(), nullptr);
}

TEST_F(Embedding, ReplacedCentralWidgetStaysWithTheControl) {
  // QMainWindow::setCentralWidget schedules the old central widget for deletion: the control's
  // widget is refused to it and stays the control's, out of the window.
  QMainWindow window;
  auto c = std::make_unique<Composite>(nullptr);
  window.setCentralWidget(c->Widget());
  window.show();
  window.setCentralWidget(new QWidget);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(c->Widget(), nullptr);
  EXPECT_EQ(c->Widget()->parentWidget(), nullptr);
  ExpectStillUsable(*c);
  QPointer<QWidget> widget = c->Widget();
  c.reset();
  EXPECT_TRUE(widget.isNull());
}

TEST_F(Embedding, ControlDestroyedByItsOwnHandlerInsideAWindow) {
  // The control's own deferred deletion of its widget (it was on the stack) is not refused.
  QMainWindow window;
  auto* c = new Composite(nullptr);
  window.setCentralWidget(c->Widget());
  window.resize(300, 200);
  window.show();
  c->OnMouseDown = [c](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) { delete c; };
  QPointer<QWidget> widget = c->Widget();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), widget->mapToGlobal(QPointF(50, 50)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(widget.isNull());
  EXPECT_EQ(window.centralWidget(), nullptr);
}

TEST_F(Embedding, ChildControlOfAControlInAWindow) {
  // A child control follows its parent control, not the window: when the window goes, the
  // parent control keeps its whole tree, children included.
  auto parent = std::make_unique<Composite>(nullptr);
  auto* child = new Composite(parent.get());  // owned by parent
  child->SetParent(parent.get());
  child->SetAlign(alClient);
  auto* window = new QMainWindow;
  window->setCentralWidget(parent->Widget());
  window->resize(300, 200);
  delete window;
  EXPECT_EQ(child->Widget()->parentWidget(), parent->Widget());
  ExpectStillUsable(*parent);
  EXPECT_EQ(child->Width(), 120);  // aligned in its parent: 120 x 90 less the 30 of the panel
  EXPECT_EQ(child->Height(), 60);
  // A child control taken out of its parent and put straight into a host's window is a
  // top-level control of its own again: that window's end leaves it whole too.
  child->SetParent(nullptr);
  auto* other = new QMainWindow;
  other->setCentralWidget(child->Widget());
  delete other;
  ExpectStillUsable(*child);
  parent.reset();  // destroys the child as its owner
}

}  // namespace
}  // namespace orv
