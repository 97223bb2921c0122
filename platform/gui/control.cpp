// TControl and TCustomControl over QWidget: bounds, alignment, surface, paint, mouse, wheel and keys
// (drag and drop in dragdrop.cpp).
#include "platform/gui/control.h"

#include "platform/gui/control_p.h"
#include "platform/gui/internal.h"
#include "platform/gui/widgets.h"

#include <base/errors.h>
#include <base/rounding.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace orv {

using detail::SurfaceWidget;

namespace {

// Watches a control's widget for the control: forwards its resize events, and keeps it alive for
// the control when a host's widget would take it along.
//
// A host puts the widget of a top-level control (one without a parent control) into its own
// widgets, which makes Qt count it among their children: destroying an ancestor would delete it
// while the control still uses it. Qt emits an ancestor's destroyed() before it deletes its
// children, so the watch connects to every ancestor and, when one goes, takes the widget out of
// the tree (without parent, so not shown). A deferred delete that a host's widget posts for it
// (QMainWindow::setCentralWidget replacing it) is refused the same way. The control then deletes
// its widget itself, whichever order the host destroys things in. Widgets of child controls are
// kept with their parent control's widget.
class WidgetWatch : public QObject {
 public:
  explicit WidgetWatch(TControl* control) : FControl(control) {}
  ~WidgetWatch() override { Unwatch(); }

  // Null once the control is being destroyed: the watch then does nothing.
  TControl* FControl;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FControl == nullptr) return false;
    QWidget* w = FControl->Widget();
    switch (event->type()) {
      case QEvent::Resize:
        if (watched == w) TControlAccess::Resized(FControl);
        break;
      case QEvent::ParentChange:  // the widget's chain of ancestors changed
        Rewatch();
        break;
      case QEvent::DeferredDelete:
        if (watched == w) {
          Detach();
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

  // Connects to the ancestors of a top-level control's widget (none for a child control). Ancestors
  // that stay keep their connection, so that a host's event filters on them are not reordered.
  void Rewatch() {
    std::vector<QWidget*> chain;
    if (FControl != nullptr && FControl->Parent() == nullptr && FControl->Widget() != nullptr)
      for (QWidget* a = FControl->Widget()->parentWidget(); a != nullptr; a = a->parentWidget())
        chain.push_back(a);
    std::vector<Ancestor> kept;
    for (Ancestor& old : FAncestors) {
      if (old.widget && std::find(chain.begin(), chain.end(), old.widget.data()) != chain.end()) {
        kept.push_back(std::move(old));
      } else {
        QObject::disconnect(old.connection);
        if (old.widget) old.widget->removeEventFilter(this);
      }
    }
    for (QWidget* a : chain) {
      if (std::any_of(kept.begin(), kept.end(), [a](const Ancestor& k) { return k.widget == a; })) continue;
      a->installEventFilter(this);
      kept.push_back({a, QObject::connect(a, &QObject::destroyed, this, [this] { Detach(); })});
    }
    FAncestors = std::move(kept);
  }

  void Unwatch() {
    for (auto& [a, connection] : FAncestors) {
      QObject::disconnect(connection);
      if (a) a->removeEventFilter(this);
    }
    FAncestors.clear();
  }

 private:
  struct Ancestor {
    QPointer<QWidget> widget;
    QMetaObject::Connection connection;
  };
  std::vector<Ancestor> FAncestors;

  // Takes the widget out of the host's widgets (a widget without parent is not shown until shown
  // as a window; not hidden explicitly, so that a layout shows it again when the host places it
  // anew); its ParentChange then empties the watch list.
  void Detach() {
    QWidget* w = FControl != nullptr ? FControl->Widget() : nullptr;
    if (w == nullptr) return;
    w->setParent(nullptr);
    Unwatch();
  }
};

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s;
  if (mods & Qt::ShiftModifier) s.Include(ssShift);
  if (mods & Qt::AltModifier) s.Include(ssAlt);
  if (mods & Qt::ControlModifier) s.Include(ssCtrl);
  if (buttons & Qt::LeftButton) s.Include(ssLeft);
  if (buttons & Qt::RightButton) s.Include(ssRight);
  if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
  switch (b) {
    case Qt::LeftButton:
      out = mbLeft;
      return true;
    case Qt::RightButton:
      out = mbRight;
      return true;
    case Qt::MiddleButton:
      out = mbMiddle;
      return true;
    default:
      return false;
  }
}

QWidget* CheckedWidget(QWidget* w) {
  if (w == nullptr) throw EORVError("Cannot create a control without its widget");
  return w;
}

}  // namespace

void detail::RequireApplication() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    throw EORVError("A QApplication must exist before controls are created");
}

// ---- The widget: paint, mouse, wheel and keys ----

void SurfaceWidget::paintEvent(QPaintEvent*) {
  if (FControl == nullptr) return;
  bool& needs = TControlAccess::NeedsPaint(FControl);
  // A move to a screen of another density: the control may compose for the new ratio.
  const double dpr = devicePixelRatioF();
  if (FLastRatio != 0 && dpr != FLastRatio) needs = true;
  FLastRatio = dpr;
  if (needs) {
    needs = false;
    Dispatch([&] { FControl->Paint(); });
    if (FControl == nullptr) return;
  }
  // The surface as it is: a change marked while Paint ran is shown by the paint event it asked for.
  QPainter p(this);
  const QImage& surface = TControlAccess::SurfaceAsIs(FControl);
  if (FControl->SurfaceRatio() == 1)
    p.drawImage(0, 0, surface);
  else
    p.drawImage(QRectF(0, 0, width(), height()), surface);
}

void SurfaceWidget::mousePressEvent(QMouseEvent* e) {
  TMouseButton b;
  if (FControl == nullptr || !ButtonOf(e->button(), b)) return;
  const QPoint p = e->position().toPoint();
  if (b == mbLeft) {
    TControlAccess::PressedLeft(FControl) = true;
    TControlAccess::DragStart(FControl) = TPoint{p.x(), p.y()};
  }
  if (b == mbLeft && FControl->DragMode() == dmAutomatic && !FControl->Dragging()) {
    FControl->BeginDrag(false);
    return;
  }
  Dispatch([&] { FControl->MouseDown(b, ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
}

void SurfaceWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  TMouseButton b;
  if (FControl == nullptr || !ButtonOf(e->button(), b)) return;
  Dispatch([&] { FControl->DblClick(); });
  TShiftState s = ShiftOf(e->modifiers(), e->buttons());
  s.Include(ssDouble);
  const QPoint p = e->position().toPoint();
  Dispatch([&] { FControl->MouseDown(b, s, p.x(), p.y()); });
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (FControl != nullptr && TControlAccess::DragArmed(FControl)) {
    if (!(e->buttons() & Qt::LeftButton)) {
      TControlAccess::DragArmed(FControl) = false;
    } else {
      const TPoint s = TControlAccess::DragStart(FControl);
      const int t = TControlAccess::DragThreshold(FControl);
      if ((p - QPoint(s.x, s.y)).manhattanLength() >= (t >= 0 ? t : QApplication::startDragDistance()))
        Dispatch([&] { TControlAccess::RunDrag(FControl); });
      return;
    }
  }
  Dispatch([&] { FControl->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* e) {
  TMouseButton b;
  if (FControl == nullptr || !ButtonOf(e->button(), b)) return;
  const QPoint p = e->position().toPoint();
  if (b == mbLeft && TControlAccess::DragArmed(FControl)) {
    // A press that armed a drag and never moved far enough: a click, without MouseDown or MouseUp.
    TControlAccess::DragArmed(FControl) = false;
    TControlAccess::PressedLeft(FControl) = false;
    if (rect().contains(p)) Dispatch([&] { FControl->Click(); });
    return;
  }
  const bool ok =
      Dispatch([&] { FControl->MouseUp(b, ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
  // The context menu follows the release of the right button over the control.
  if (FControl != nullptr && b == mbRight && rect().contains(p)) {
    if (TPopupMenu* menu = FControl->PopupMenu()) {
      const QPoint g = mapToGlobal(p);
      Dispatch([&] {
        menu->SetPopupComponent(FControl);
        menu->Popup(g.x(), g.y());
      });
    }
  }
  // A release whose handling failed is no click.
  if (FControl != nullptr && b == mbLeft && TControlAccess::PressedLeft(FControl)) {
    TControlAccess::PressedLeft(FControl) = false;
    if (ok && rect().contains(p)) Dispatch([&] { FControl->Click(); });
  }
}

void SurfaceWidget::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  bool handled = true;
  Dispatch([&] {
    handled = FControl->DoMouseWheel(ShiftOf(e->modifiers(), e->buttons()), e->angleDelta().y(),
                                     TPoint{p.x(), p.y()});
  });
  if (!handled) e->ignore();
}

void SurfaceWidget::keyPressEvent(QKeyEvent* e) {
  std::int32_t key = 0;
  Dispatch([&] {
    key = e->key();
    FControl->KeyDown(key, ShiftOf(e->modifiers(), Qt::NoButton));
  });
  if (key != 0) e->ignore();
}

void SurfaceWidget::keyReleaseEvent(QKeyEvent* e) {
  std::int32_t key = 0;
  Dispatch([&] {
    key = e->key();
    FControl->KeyUp(key, ShiftOf(e->modifiers(), Qt::NoButton));
  });
  if (key != 0) e->ignore();
}

struct TControl::Impl {
  QPointer<QWidget> widget;
  std::unique_ptr<WidgetWatch> filter;
};

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), d(std::make_unique<Impl>()) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    delete widget;
    detail::RequireApplication();
  }
  d->widget = CheckedWidget(widget);
  d->filter = std::make_unique<WidgetWatch>(this);
  widget->installEventFilter(d->filter.get());
}

TControl::~TControl() {
  // Children keep their widgets: detach them before this widget (and Qt's child list) goes.
  for (TControl* child : FChildren) {
    child->FParent = nullptr;
    if (child->d->widget) child->d->widget->setParent(nullptr);
  }
  if (FParent != nullptr) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  d->filter->FControl = nullptr;
  d->filter->Unwatch();
  if (d->widget) {
    QWidget* w = d->widget.data();
    w->removeEventFilter(d->filter.get());
    auto* surface = dynamic_cast<SurfaceWidget*>(w);
    if (surface != nullptr && surface->FDepth > 0) {
      // Destroyed by a handler of its own widget's event: the widget is still on the stack.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    } else {
      delete w;
    }
  }
}

QWidget* TControl::Widget() const noexcept { return d->widget.data(); }

bool TControl::OnOwnThread() const noexcept {
  const QWidget* w = Widget();
  return w != nullptr && QThread::currentThread() == w->thread();
}

void TControl::CheckThread(const std::string& what) const {
  if (!OnOwnThread())
    throw EORVError(what +
                    ": called from a thread other than the control's (controls may only be used on "
                    "the thread of the QApplication)");
}
std::int32_t TControl::Left() const noexcept { return Widget()->x(); }
std::int32_t TControl::Top() const noexcept { return Widget()->y(); }
std::int32_t TControl::Width() const noexcept { return Widget()->width(); }
std::int32_t TControl::Height() const noexcept { return Widget()->height(); }
void TControl::SetLeft(std::int32_t value) { SetBounds(value, Top(), Width(), Height()); }
void TControl::SetTop(std::int32_t value) { SetBounds(Left(), value, Width(), Height()); }
void TControl::SetWidth(std::int32_t value) { SetBounds(Left(), Top(), value, Height()); }
void TControl::SetHeight(std::int32_t value) { SetBounds(Left(), Top(), Width(), value); }

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  width = std::clamp(width, 0, QWIDGETSIZE_MAX);
  height = std::clamp(height, 0, QWIDGETSIZE_MAX);
  if ((width != Width() || height != Height()) && !CanResize(width, height)) {
    width = Width();
    height = Height();
  }
  width = std::clamp(width, 0, QWIDGETSIZE_MAX);
  height = std::clamp(height, 0, QWIDGETSIZE_MAX);
  const bool resized = width != Width() || height != Height();
  Widget()->setGeometry(left, top, width, height);
  // A hidden widget gets its resize event only when shown: report the new size now.
  if (resized && !Widget()->isVisible()) {
    Widget()->setAttribute(Qt::WA_PendingResizeEvent, false);
    Resize();
  }
  if (FParent != nullptr && FAlign != alNone) FParent->Realign();
}

void TControl::SetVisible(bool value) {
  FVisible = value;
  if (FParent != nullptr || value) Widget()->setVisible(value);
  if (FParent != nullptr) FParent->Realign();
}

void TControl::SetParent(TControl* parent) {
  if (parent == FParent || parent == this) return;
  if (FParent != nullptr) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  const QRect g = Widget()->geometry();
  Widget()->setParent(parent != nullptr ? parent->Widget() : nullptr);
  Widget()->setGeometry(g);
  if (parent != nullptr) {
    parent->FChildren.push_back(this);
    Widget()->setVisible(FVisible);
    parent->Realign();
  }
  UpdateHints();
}

bool TControl::CanResize(std::int32_t& NewWidth, std::int32_t& NewHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, resize);
  return resize;
}

void TControl::SetHint(const std::string& value) {
  FHint = value;
  UpdateHints();
}

bool TControl::ShowHint() const noexcept {
  if (!FParentShowHint) return FShowHint;
  return FParent != nullptr && FParent->ShowHint();
}

void TControl::SetShowHint(bool value) {
  FShowHint = value;
  FParentShowHint = false;
  UpdateHints();
}

void TControl::SetParentShowHint(bool value) {
  FParentShowHint = value;
  UpdateHints();
}

void TControl::UpdateHints() {
  Widget()->setToolTip(ShowHint() ? QString::fromStdString(FHint) : QString());
  for (TControl* c : FChildren)
    if (c->FParentShowHint) c->UpdateHints();
}

void TControl::SetAlign(TAlign value) {
  FAlign = value;
  if (FParent != nullptr) FParent->Realign();
}

void TControl::SetCursor(TCursor value) {
  FCursor = value;
  Widget()->setCursor(QtCursorOf(value));
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
  Realign();
}

void TControl::Realign() {
  std::int32_t l = 0, t = 0, r = Width(), b = Height();
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FChildren) {
      if (c->FAlign != pass || !c->FVisible) continue;
      const std::int32_t w = c->Width(), h = c->Height();
      QRect g;
      switch (pass) {
        case alTop:
          g = QRect(l, t, std::max(r - l, 0), h);
          t += h;
          break;
        case alBottom:
          g = QRect(l, b - h, std::max(r - l, 0), h);
          b -= h;
          break;
        case alLeft:
          g = QRect(l, t, w, std::max(b - t, 0));
          l += w;
          break;
        case alRight:
          g = QRect(r - w, t, w, std::max(b - t, 0));
          r -= w;
          break;
        default:
          g = QRect(l, t, std::max(r - l, 0), std::max(b - t, 0));
          break;
      }
      if (g != c->Widget()->geometry()) {
        const bool resized = g.size() != c->Widget()->size();
        c->Widget()->setGeometry(g);
        if (resized && !c->Widget()->isVisible()) {
          c->Widget()->setAttribute(Qt::WA_PendingResizeEvent, false);
          c->Resize();
        }
      }
    }
  }
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TControl(AOwner, (detail::RequireApplication(), new SurfaceWidget())),
      FSurface(std::make_unique<QImage>()),
      FCanvas(std::make_unique<TCanvas>(FSurface.get())) {
  static_cast<SurfaceWidget*>(Widget())->FControl = this;
  Widget()->resize(0, 0);
  FCanvas->OnChange = [this] {
    if (QWidget* w = Widget()) w->update();
  };
}

TCustomControl::~TCustomControl() {
  if (Widget() != nullptr) static_cast<SurfaceWidget*>(Widget())->FControl = nullptr;
}

void TCustomControl::Resize() {
  ResizeSurface();
  FNeedsPaint = true;
  Widget()->update();
  TControl::Resize();
}

void TCustomControl::ResizeSurface() {
  // N(size · ratio), the rounding the components use to size their pictures for the surface.
  const int w = NRound(Width() * FSurfaceRatio);
  const int h = NRound(Height() * FSurfaceRatio);
  if (FSurface->width() != w || FSurface->height() != h) {
    QImage img;
    if (w > 0 && h > 0) {
      img = QImage(w, h, QImage::Format_RGB32);
      img.fill(0xFFFFFFFFu);
      const int cw = std::min(w, FSurface->width()), ch = std::min(h, FSurface->height());
      for (int y = 0; y < ch; ++y)
        std::memcpy(img.scanLine(y), FSurface->constScanLine(y), static_cast<std::size_t>(cw) * 4);
    }
    *FSurface = std::move(img);
    FCanvas->SurfaceChanged();
  }
}

double TCustomControl::DevicePixelRatio() const noexcept {
  const double r = Widget()->devicePixelRatioF();
  return std::isfinite(r) && r > 0 ? r : 1.0;
}

void TCustomControl::SetSurfaceRatio(double value) {
  if (!(value >= 1 && value <= 8) || value == FSurfaceRatio) return;
  FSurfaceRatio = value;
  ResizeSurface();
  Invalidate();
}

void TCustomControl::Paint() { FCanvas->FillRect(ClientRect()); }

void TCustomControl::Invalidate() {
  // update() merges into one pending paint event, however often it is called.
  if (!FNeedsPaint) {
    FNeedsPaint = true;
    Widget()->update();
  }
}

void TCustomControl::PaintIfMarked() {
  if (!FNeedsPaint) return;
  FNeedsPaint = false;
  Paint();
}

TPopupMenu* TCustomControl::PopupMenu() const noexcept {
  const auto menu = FPopupMenu.lock();
  return menu ? *menu : nullptr;
}

void TCustomControl::SetPopupMenu(TPopupMenu* value) {
  FPopupMenu = value != nullptr ? value->Watch() : std::weak_ptr<TPopupMenu* const>();
}

void TCustomControl::MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TCustomControl::MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TCustomControl::MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
bool TCustomControl::DoMouseWheel(TShiftState Shift, std::int32_t WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (!handled) {
    if (WheelDelta > 0 && OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
    if (WheelDelta < 0 && OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
  }
  return handled;
}
void TCustomControl::KeyDown(std::int32_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TCustomControl::KeyUp(std::int32_t& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TCustomControl::Click() {
  if (OnClick) OnClick(this);
}
void TCustomControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

}  // namespace orv
