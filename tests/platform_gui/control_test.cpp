// TCustomControl input and paint hooks, alignment, child widgets, cursors, clipboard.
#include "qtapp.h"

#include <platform/gui/application.h>
#include <platform/gui/clipboard.h>
#include <platform/gui/control.h>
#include <platform/gui/cursors.h>
#include <platform/gui/graphics.h>
#include <platform/gui/widgets.h>

#include <base/errors.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orv {
namespace {

// The fixture runs test::EnsureApp once before the suite's first test. Every test here builds
// controls, and the ControlsWithoutApplication test below shows that creating a control with no
// QApplication throws.
class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
};

// Records what reaches the virtual hooks.
class Probe : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Counts calls to Paint. The tests compare it around Surface reads, Invalidate, Repaint and Qt
  // paint events to see when a paint actually ran.
  int paints = 0;
  // Entries read "down <button> <shift bits> x,y", "move <shift bits> x,y" and "up <button> x,y".
  // The up entry leaves out the shift state.
  std::vector<std::string> log;
  // Fills the whole client rect with clGreen, so after any paint every pixel of the surface, and
  // of the widget's grab, reads green.
  void Paint() override {
    ++paints;
    Canvas().Brush().SetColor(clGreen);
    Canvas().FillRect(ClientRect());
  }
  // Each hook logs first and then calls the TCustomControl implementation, so overriding it does
  // not replace the base class's own handling.
  void MouseDown(TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) override {
    log.push_back("down " + std::to_string(b) + " " + std::to_string(s.Bits()) + " " + std::to_string(x) +
                  "," + std::to_string(y));
    TCustomControl::MouseDown(b, s, x, y);
  }
  void MouseMove(TShiftState s, std::int32_t x, std::int32_t y) override {
    log.push_back("move " + std::to_string(s.Bits()) + " " + std::to_string(x) + "," + std::to_string(y));
    TCustomControl::MouseMove(s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState s, std::int32_t x, std::int32_t y) override {
    log.push_back("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    TCustomControl::MouseUp(b, s, x, y);
  }
};

// Maps the local point to global coordinates for the event. sendEvent delivers it synchronously,
// so the hooks have already run when this returns. b is the button that changed; bs is the set
// held after the event: the button on a press, NoButton on a release.
void SendMouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs,
               Qt::KeyboardModifiers m) {
  QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, bs, m);
  QCoreApplication::sendEvent(w, &e);
}

// A left press, move and release, then a lone right press. The logged shift bits combine the
// keyboard modifiers with the buttons held.
TEST_F(Controls, MouseEventsArriveWithButtonShiftAndCoordinates) {
  Probe p(nullptr);
  p.SetBounds(0, 0, 120, 80);
  int clicks = 0, hostDowns = 0;
  p.OnClick = [&](TComponent* s) {
    EXPECT_EQ(s, &p);
    ++clicks;
  };
  p.OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, std::int32_t, std::int32_t) { ++hostDowns; };
  QWidget* w = p.Widget();
  SendMouse(w, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  // The move changes no button (NoButton), but bs still holds the left button. With Ctrl this
  // yields {ssCtrl, ssLeft}.
  SendMouse(w, QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  SendMouse(w, QEvent::MouseButtonRelease, {16, 26}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  SendMouse(w, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  const TShiftState downShift{ssShift, ssLeft}, moveShift{ssCtrl, ssLeft}, rightShift{ssRight};
  // The left button logs as 0 and the right as 1, through std::to_string of the TMouseButton.
  const std::vector<std::string> want = {"down 0 " + std::to_string(downShift.Bits()) + " 10,20",
                                         "move " + std::to_string(moveShift.Bits()) + " 15,25", "up 0 16,26",
                                         "down 1 " + std::to_string(rightShift.Bits()) + " 30,40"};
  EXPECT_EQ(p.log, want);
  // Only the left press and release pair makes a click. The right press has no release.
  EXPECT_EQ(clicks, 1);
  // OnMouseDown ran for both presses, so the host event still fires when the hook is overridden.
  EXPECT_EQ(hostDowns, 2);
  int wheel = 0, up = 0;
  p.OnMouseWheel = [&](TComponent*, TShiftState, std::int32_t d, TPoint pos, bool&) {
    wheel = d;
    EXPECT_EQ(pos, (TPoint{5, 6}));
  };
  p.OnMouseWheelUp = [&](TComponent*, TShiftState, TPoint, bool& handled) {
    ++up;
    handled = true;
  };
  // An angle delta of (0, 120) is one notch upward at widget position (5, 6).
  QWheelEvent we(QPointF(5, 6), w->mapToGlobal(QPointF(5, 6)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &we);
  // OnMouseWheel receives the raw 120 and the local point. The positive delta also fires
  // OnMouseWheelUp.
  EXPECT_EQ(wheel, 120);
  EXPECT_EQ(up, 1);
  std::int32_t gotKey = 0;
  TShiftState gotShift;
  p.OnKeyDown = [&](TComponent*, std::int32_t& key, TShiftState s) {
    gotKey = key;
    gotShift = s;
  };
  QKeyEvent ke(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier);
  QCoreApplication::sendEvent(w, &ke);
  // The key arrives as the Qt key code, and Alt maps to exactly {ssAlt}.
  EXPECT_EQ(gotKey, Qt::Key_Escape);
  EXPECT_EQ(gotShift, TShiftState{ssAlt});
}

TEST_F(Controls, PaintIsSynchronousAndTheWidgetShowsTheSurface) {
  Probe p(nullptr);
  int resizes = 0;
  p.OnResize = [&](TComponent*) { ++resizes; };
  // SetBounds fires OnResize once but paints nothing yet; paints stays 0 until something reads the
  // surface.
  p.SetBounds(0, 0, 50, 30);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(p.paints, 0);
  EXPECT_EQ(p.Surface().width(), 50);
  EXPECT_EQ(p.paints, 1);  // the resize marked the picture: reading the surface paints it
  // Repaint paints at once, whether or not anything is marked.
  p.Repaint();
  EXPECT_EQ(p.paints, 2);
  // (49, 29) is the last pixel of the 50×30 client rect, so the fill covered all of it.
  EXPECT_EQ(p.Canvas().Pixel(49, 29), clGreen);
  // The widget grabs what the surface holds.
  const QImage shown = p.Widget()->grab().toImage();
  // Only the low 24 bits are compared, which leaves out the top byte of the grabbed 32-bit pixel.
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFFu, ColorToPixel(clGreen) & 0xFFFFFFu);
  // Designing starts false and follows SetDesigning.
  EXPECT_FALSE(p.Designing());
  p.SetDesigning(true);
  EXPECT_TRUE(p.Designing());
}

TEST_F(Controls, AlignmentOwnershipAndChildren) {
  // The host is on the heap so that deleting it destroys the two controls it owns.
  auto* host = new Probe(nullptr);
  host->SetBounds(0, 0, 400, 300);
  auto* panel = new TPanel(host);  // owned by host: destroyed with it
  panel->SetParent(host);
  panel->SetHeight(33);
  // With alTop the panel keeps its height of 33, takes the full width of 400 and moves to the top.
  panel->SetAlign(alTop);
  auto* inner = new Probe(host);
  inner->SetParent(host);
  // alClient fills what the panel leaves: top 33, height 300 - 33 = 267.
  inner->SetAlign(alClient);
  EXPECT_EQ(panel->Width(), 400);
  EXPECT_EQ(panel->Top(), 0);
  EXPECT_EQ(inner->Top(), 33);
  EXPECT_EQ(inner->Height(), 267);
  // Resizing the host aligns again: width 500, height 200 - 33 = 167.
  host->SetBounds(0, 0, 500, 200);
  EXPECT_EQ(inner->Width(), 500);
  EXPECT_EQ(inner->Height(), 167);
  // Both panel and inner were created with host as their owner.
  EXPECT_EQ(host->ComponentCount(), 2);
  delete host;  // must not double-free the children's widgets
}

TEST_F(Controls, SpeedButtonsInAGroupReleaseEachOther) {
  Probe host(nullptr);
  host.SetBounds(0, 0, 100, 40);
  TSpeedButton a(nullptr), b(nullptr);
  a.SetParent(&host);
  b.SetParent(&host);
  // The shared group index 999 makes the two buttons exclusive: pressing one releases the other.
  a.SetGroupIndex(999);
  b.SetGroupIndex(999);
  a.SetFlat(true);
  // A 40×20 glyph holds two 20×20 images side by side, which is why NumGlyphs is 2. Only the left
  // one is filled red.
  TBitmap glyph(40, 20);
  glyph.Canvas().Brush().SetColor(clRed);
  glyph.Canvas().FillRect(TRect{0, 0, 20, 20});
  b.SetGlyph(glyph, 2);
  EXPECT_EQ(b.NumGlyphs(), 2);
  a.SetDown(true);
  EXPECT_TRUE(a.Down());
  int clicksB = 0;
  b.OnClick = [&](TComponent*) { ++clicksB; };
  // A QToolButton click, as a user would make it, fires OnClick, puts b down and releases a.
  static_cast<QToolButton*>(b.Widget())->click();  // as the user
  EXPECT_EQ(clicksB, 1);
  EXPECT_TRUE(b.Down());
  EXPECT_FALSE(a.Down());
  b.SetDown(false);  // without AllowAllUp one button stays down
  EXPECT_TRUE(b.Down());
  TSpeedButton lone(nullptr);
  lone.SetDown(true);  // no group: never down
  EXPECT_FALSE(lone.Down());
}

TEST_F(Controls, ComboBoxSelectionOnly) {
  TComboBox c(nullptr);
  int changes = 0;
  c.OnChange = [&](TComponent*) { ++changes; };
  c.AddItem("Alps");
  c.AddItem("Tyrol");
  EXPECT_EQ(c.ItemCount(), 2);
  EXPECT_EQ(c.ItemIndex(), -1);
  // Setting the index from code does not fire OnChange; only SelectByUser does.
  c.SetItemIndex(1);
  EXPECT_EQ(c.ItemIndex(), 1);
  EXPECT_EQ(changes, 0);
  c.SelectByUser(0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c.Item(0), "Alps");
  // An index out of range gives an empty string rather than throwing.
  EXPECT_EQ(c.Item(5), "");
  // Setting an index out of range leaves no selection (-1).
  c.SetItemIndex(7);
  EXPECT_EQ(c.ItemIndex(), -1);
  // The box is not editable, so items can only be picked.
  EXPECT_FALSE(static_cast<QComboBox*>(c.Widget())->isEditable());
  c.ClearItems();
  EXPECT_EQ(c.ItemCount(), 0);
}

TEST_F(Controls, CursorsClipboardAndMessages) {
  TBitmap cur(32, 32);
  cur.Canvas().Brush().SetColor(clFuchsia);
  cur.Canvas().FillRect(TRect{0, 0, 32, 32});
  cur.Canvas().Rectangle(2, 2, 12, 12);
  // Id 1000 is unregistered before RegisterCursor and registered after it.
  EXPECT_FALSE(CursorRegistered(1000));
  RegisterCursor(1000, cur, TPoint{6, 6});
  EXPECT_TRUE(CursorRegistered(1000));
  // Registering under the negative id -21 throws EORVError.
  EXPECT_THROW(RegisterCursor(-21, cur, TPoint{0, 0}), EORVError);
  Probe p(nullptr);
  p.SetCursor(1000);
  EXPECT_EQ(p.Cursor(), 1000);
  // A registered id gives the widget a cursor with the hot spot passed at registration, (6, 6).
  EXPECT_EQ(p.Widget()->cursor().hotSpot(), QPoint(6, 6));
  // A built-in id maps to its Qt shape.
  p.SetCursor(crHandPoint);
  EXPECT_EQ(p.Widget()->cursor().shape(), Qt::PointingHandCursor);
  // Empties the registry, so id 1000 is unregistered again, as the check before RegisterCursor
  // expects.
  ClearRegisteredCursors();

  TBitmap pic(7, 5);
  pic.SetPixel(3, 2, clRed);
  ClipboardAssignBitmap(pic);
  TBitmap back;
  // ASSERT, because back holds nothing to check if no bitmap came back.
  ASSERT_TRUE(ClipboardGetBitmap(back));
  EXPECT_EQ(back.Width(), 7);
  EXPECT_EQ(back.Pixel(3, 2), clRed);

  bool fired = false;
  // A zero-delay timer only queues the lambda. It runs only if ProcessMessages handles pending
  // events.
  QTimer::singleShot(0, [&] { fired = true; });
  ProcessMessages();
  EXPECT_TRUE(fired);
}

// ---- Creation without a QApplication -----------------------------------------------------------
// In a child process started afresh (only this test runs there), where no QApplication exists:
// Qt would end the process if a widget were made, so the control must refuse before.
TEST(ControlsWithoutApplication, CreationRaisesEORVErrorInsteadOfAborting) {
  // The threadsafe style runs each EXPECT_EXIT body in a fresh run of the test binary instead of a
  // fork. That is what gives the child a process with no QApplication.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One constructor per control type. Each builds with the owner passed, which is null here, and
  // is destroyed at the end of its lambda.
  const std::function<void(TComponent*)> rows[] = {
      [](TComponent* o) { Probe p(o); },         [](TComponent* o) { TPanel p(o); },
      [](TComponent* o) { TSpeedButton b(o); },  [](TComponent* o) { TComboBox c(o); },
      [](TComponent* o) { TPopupMenu menu(o); },
  };
  for (const auto& create : rows) {
    // Exit codes: 2 means a QApplication already exists; 0 means EORVError with the expected text;
    // 3 means EORVError with other text; 1 means nothing was thrown. Only 0 passes. Any other
    // exception, or Qt ending the process, fails too.
    EXPECT_EXIT(
        {
          if (QCoreApplication::instance() != nullptr) std::_Exit(2);
          try {
            create(nullptr);
          } catch (const EORVError& e) {
            std::_Exit(std::string(e.what()) == "A QApplication must exist before controls are created" ? 0
                                                                                                        : 3);
          }
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// ---- Marked pictures ---------------------------------------------------------------------------------

TEST_F(Controls, MarkedChangesPaintOnceWhenTheSurfaceIsRead) {
  Probe p(nullptr);
  p.SetBounds(0, 0, 40, 30);
  (void)p.Surface();  // the first picture
  const int first = p.paints;
  // The first read of the surface paints once.
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(p.PaintMarked());
  // Each Invalidate only marks; none of the 1000 calls paints.
  for (int i = 0; i < 1000; ++i) p.Invalidate();
  EXPECT_TRUE(p.PaintMarked());
  EXPECT_EQ(p.paints, first);
  EXPECT_EQ(p.Surface().pixel(5, 5) & 0xFFFFFFu, 0x008000u);  // green, painted on the read
  // One paint covered all 1000 marks.
  EXPECT_EQ(p.paints, first + 1);
  (void)p.Surface();
  // The read before this one left nothing marked, so PaintIfMarked paints nothing.
  p.PaintIfMarked();
  EXPECT_EQ(p.paints, first + 1);
  p.Repaint();  // at once, whatever is marked
  EXPECT_EQ(p.paints, first + 2);
}

TEST_F(Controls, ShownControlPaintsMarkedChangesOnceAtTheNextPaintEvent) {
  Probe p(nullptr);
  p.SetBounds(0, 0, 40, 30);
  // Show plus processEvents delivers Qt's paint events. The test expects at least one paint, not
  // exactly one.
  p.Show();
  QCoreApplication::processEvents();
  const int shown = p.paints;
  EXPECT_GE(shown, 1);
  // The 100 marks are painted together at the next paint event, giving exactly one more paint.
  for (int i = 0; i < 100; ++i) p.Invalidate();
  QCoreApplication::processEvents();
  EXPECT_EQ(p.paints, shown + 1);
  p.SetVisible(false);
}

// ---- Threads -------------------------------------------------------------------------------------------

TEST_F(Controls, OtherThreadsAreRecognised) {
  Probe p(nullptr);
  // The control was built on the test thread, so there it reports its own thread and CheckThread
  // does not throw.
  EXPECT_TRUE(p.OnOwnThread());
  EXPECT_NO_THROW(p.CheckThread("Probe"));
  bool own = true;
  std::string message;
  // On another thread OnOwnThread is false, and CheckThread throws EORVError with a message that
  // starts with the name passed in.
  std::thread t([&] {
    own = p.OnOwnThread();
    try {
      p.CheckThread("Probe");
    } catch (const EORVError& e) {
      message = e.what();
    }
  });
  // join comes before own and message are read, since only the thread writes them.
  t.join();
  EXPECT_FALSE(own);
  EXPECT_EQ(
      message,
      "Probe: called from a thread other than the control's (controls may only be used on the thread of "
      "the QApplication)");
}

// ---- The context menu ------------------------------------------------------------------------------------

TEST_F(Controls, RightReleasePopsUpTheMenu) {
  Probe p(nullptr);
  p.SetBounds(0, 0, 120, 80);
  TPopupMenu menu(nullptr);
  std::vector<std::string> log;
  // The handler also checks that the sender is the menu itself.
  menu.AddItem("First", [&](TComponent* s) { log.push_back(s == &menu ? "first" : "wrong sender"); });
  // The separator takes index 1, so "Second" is index 2 both for actions().at(2) and for Click.
  menu.AddSeparator();
  menu.AddItem("Second", [&](TComponent*) { log.push_back("second"); });
  menu.OnPopup = [&](TComponent*) { log.push_back("popup"); };
  int aboutToShow = 0;
  QObject::connect(menu.Menu(), &QMenu::aboutToShow, [&] { ++aboutToShow; });
  p.SetPopupMenu(&menu);
  QWidget* w = p.Widget();
  // A right press alone shows nothing; the menu appears on the release inside the control.
  SendMouse(w, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  EXPECT_FALSE(menu.Showing());
  SendMouse(w, QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_TRUE(menu.Showing());
  EXPECT_EQ(aboutToShow, 1);
  // The menu records the control it popped up from and opens at the global position of the release
  // point.
  EXPECT_EQ(menu.PopupComponent(), &p);
  EXPECT_EQ(menu.Menu()->pos(), w->mapToGlobal(QPoint(30, 40)));
  // The hooks still see the right button.
  ASSERT_GE(p.log.size(), 2u);
  // The last log entry is the right release, so the MouseUp hook also ran for the release that
  // opened the menu.
  EXPECT_EQ(p.log[p.log.size() - 1], "up 1 30,40");
  menu.Menu()->actions().at(2)->trigger();
  menu.Click(0);
  menu.Click(1);   // the separator: nothing
  menu.Click(7);   // outside: nothing
  menu.Click(-1);  // outside: nothing
  // "popup" comes from OnPopup at the release, then "second" from the triggered action, then
  // "first" from Click(0).
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "second", "first"}));
  menu.Close();
  EXPECT_FALSE(menu.Showing());
  // A release outside the control (the press came inside) shows nothing.
  SendMouse(w, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  // (300, 40) lies outside the 120×80 control.
  SendMouse(w, QEvent::MouseButtonRelease, {300, 40}, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(menu.Showing());
  // An empty menu is not shown, but OnPopup still runs (a host may fill the menu there).
  menu.ClearItems();
  EXPECT_EQ(menu.ItemCount(), 0);
  // On an empty menu, OnPopup still runs (logging "popup") but nothing is shown.
  menu.Popup(10, 10);
  EXPECT_FALSE(menu.Showing());
  EXPECT_EQ(log.back(), "popup");
  // OnPopup runs before the menu checks that it has items, so an item added there lets this Popup
  // show.
  menu.OnPopup = [&](TComponent*) { menu.AddItem("Filled late"); };
  menu.Popup(10, 10);
  EXPECT_TRUE(menu.Showing());
  menu.Close();
}

TEST_F(Controls, NoMenuOrAGoneMenuShowsNothing) {
  Probe p(nullptr);
  p.SetBounds(0, 0, 120, 80);
  QWidget* w = p.Widget();
  SendMouse(w, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  SendMouse(w, QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  // With no popup menu set, a right click leaves no active popup widget.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  auto menu = std::make_unique<TPopupMenu>(nullptr);
  menu->AddItem("Item");
  p.SetPopupMenu(menu.get());
  EXPECT_EQ(p.PopupMenu(), menu.get());
  // Destroying the menu clears the control's reference, so the next right click finds no menu.
  menu.reset();
  EXPECT_EQ(p.PopupMenu(), nullptr);
  SendMouse(w, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  SendMouse(w, QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // A menu destroyed by its own item's handler while shown.
  auto* self = new TPopupMenu(nullptr);
  // self is captured by reference so that the handler can null it. The check after the trigger
  // sees that it ran.
  self->AddItem("Close me", [&self](TComponent*) {
    delete self;
    self = nullptr;
  });
  self->Popup(5, 5);
  // The QMenu pointer is taken before the trigger, because self is deleted during it.
  QMenu* qm = self->Menu();
  qm->actions().at(0)->trigger();
  EXPECT_EQ(self, nullptr);
  // Runs events posted while the menu was being destroyed, now that it is gone.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace orv
