// TControl and TCustomControl over QWidget: bounds, alignment, surface, paint, mouse, wheel and keys.
#include "platform/gui/control.h"

#include "platform/gui/internal.h"

#include <base/errors.h>
#include <base/rounding.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace orv {

// Reaches the protected hooks from the widget classes.
class TControlAccess {
 public:
  static void Resized(TControl* c) { c->Resize(); }
  static bool& NeedsPaint(TCustomControl* c) { return c->FNeedsPaint; }
  static bool& PressedLeft(TCustomControl* c) { return c->FPressedLeft; }
  static bool& DragArmed(TCustomControl* c) { return c->FDragArmed; }
  static TPoint& DragStart(TCustomControl* c) { return c->FDragStart; }
  static std::int32_t DragThreshold(TCustomControl* c) { return c->FDragThreshold; }
  static void RunDrag(TCustomControl* c);
};

namespace {

// The MIME data of a drag between controls: the source's widget, watched so that a source
// destroyed during the drag reads as none.
class ControlMimeData : public QMimeData {
 public:
  QPointer<QWidget> source;
};

// What the source of the running drag learns from the drop: the target's widget and the position.
struct DropRecord {
  QPointer<QWidget> target;
  QPoint pos;
};

// Forwards resize events of any control's widget.
class ResizeFilter : public QObject {
 public:
  explicit ResizeFilter(TControl* control) : FControl(control) {}
  TControl* FControl;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (FControl != nullptr && event->type() == QEvent::Resize && watched == FControl->Widget())
      TControlAccess::Resized(FControl);
    return false;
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

// The widget of a TCustomControl: shows the surface and forwards input. Every hook runs through
// Dispatch, which counts the handlers in progress (a control destroyed inside one leaves its
// widget to deleteLater) and keeps exceptions out of Qt's event loop.
class SurfaceWidget : public QWidget {
 public:
  TCustomControl* FControl = nullptr;
  int FDepth = 0;                 // event handlers of this widget in progress
  QPointer<QWidget> FDragSource;  // source of the drag over this widget (from its enter)
  QPoint FDragPos;                // last position of that drag
  bool FDropAllowed = false;      // the last OnDragOver accepted
  DropRecord FDrop;               // as a drag source: where the running drag was dropped
  double FLastRatio = 0;          // device pixel ratio at the last paint event (0: none yet)
  SurfaceWidget() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
  }

 protected:
  // Runs a hook; false when the control is gone or the hook raised.
  template <typename F>
  bool Dispatch(F&& f) {
    if (FControl == nullptr) return false;
    bool ok = false;
    ++FDepth;
    try {
      f();
      ok = true;
    } catch (const std::exception& e) {
      Report(e);
    } catch (...) {
      Report(std::runtime_error("unknown error in an input handler"));
    }
    --FDepth;
    return ok;
  }
  void Report(const std::exception& e) {
    if (FControl != nullptr && FControl->OnInputError) {
      try {
        FControl->OnInputError(FControl, e);
        return;
      } catch (...) {
        // A handler that fails itself: fall back to the log.
      }
    }
    qWarning("OrvGeo: error in an input handler: %s", e.what());
  }

  void paintEvent(QPaintEvent*) override {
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
    QPainter p(this);
    if (FControl->SurfaceRatio() == 1)
      p.drawImage(0, 0, FControl->Surface());
    else
      p.drawImage(QRectF(0, 0, width(), height()), FControl->Surface());
  }
  void mousePressEvent(QMouseEvent* e) override {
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
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    TMouseButton b;
    if (FControl == nullptr || !ButtonOf(e->button(), b)) return;
    Dispatch([&] { FControl->DblClick(); });
    TShiftState s = ShiftOf(e->modifiers(), e->buttons());
    s.Include(ssDouble);
    const QPoint p = e->position().toPoint();
    Dispatch([&] { FControl->MouseDown(b, s, p.x(), p.y()); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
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
  void mouseReleaseEvent(QMouseEvent* e) override {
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
    // A release whose handling failed is no click.
    if (FControl != nullptr && b == mbLeft && TControlAccess::PressedLeft(FControl)) {
      TControlAccess::PressedLeft(FControl) = false;
      if (ok && rect().contains(p)) Dispatch([&] { FControl->Click(); });
    }
  }
  void wheelEvent(QWheelEvent* e) override {
    const QPoint p = e->position().toPoint();
    bool handled = true;
    Dispatch([&] {
      handled = FControl->DoMouseWheel(ShiftOf(e->modifiers(), e->buttons()), e->angleDelta().y(),
                                       TPoint{p.x(), p.y()});
    });
    if (!handled) e->ignore();
  }
  void keyPressEvent(QKeyEvent* e) override {
    std::int32_t key = 0;
    Dispatch([&] {
      key = e->key();
      FControl->KeyDown(key, ShiftOf(e->modifiers(), Qt::NoButton));
    });
    if (key != 0) e->ignore();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    std::int32_t key = 0;
    Dispatch([&] {
      key = e->key();
      FControl->KeyUp(key, ShiftOf(e->modifiers(), Qt::NoButton));
    });
    if (key != 0) e->ignore();
  }

  // ---- Drops: only drags between controls of this process (ControlMimeData) are considered.
 public:
  // The control of a SurfaceWidget, or null.
  static TComponent* ControlOf(QWidget* w);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    const auto* data = dynamic_cast<const ControlMimeData*>(e->mimeData());
    if (FControl == nullptr || data == nullptr) {
      e->ignore();
      return;
    }
    FDragSource = data->source;
    FDragPos = e->position().toPoint();
    FDropAllowed = false;
    Dispatch([&] {
      FControl->DragOver(ControlOf(FDragSource), FDragPos.x(), FDragPos.y(), dsDragEnter, FDropAllowed);
    });
    // The enter is taken whatever the answer, so that the moves keep asking.
    e->setDropAction(FDropAllowed ? e->proposedAction() : Qt::IgnoreAction);
    e->accept();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (FControl == nullptr || dynamic_cast<const ControlMimeData*>(e->mimeData()) == nullptr) {
      e->ignore();
      return;
    }
    FDragPos = e->position().toPoint();
    FDropAllowed = false;
    Dispatch([&] {
      FControl->DragOver(ControlOf(FDragSource), FDragPos.x(), FDragPos.y(), dsDragMove, FDropAllowed);
    });
    if (FDropAllowed)
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    if (FControl == nullptr) return;
    bool ignored = false;
    Dispatch([&] {
      FControl->DragOver(ControlOf(FDragSource), FDragPos.x(), FDragPos.y(), dsDragLeave, ignored);
    });
    FDragSource = nullptr;
    FDropAllowed = false;
  }
  void dropEvent(QDropEvent* e) override {
    const auto* data = dynamic_cast<const ControlMimeData*>(e->mimeData());
    const bool allowed = FDropAllowed;
    // A drop ends the drag over this control, taken or not (no leave follows).
    FDragSource = nullptr;
    FDropAllowed = false;
    if (FControl == nullptr || data == nullptr || !allowed) {
      e->ignore();
      return;
    }
    const QPoint p = e->position().toPoint();
    QPointer<QWidget> source = data->source;
    e->acceptProposedAction();
    if (auto* s = dynamic_cast<SurfaceWidget*>(source.data())) s->FDrop = DropRecord{this, p};
    Dispatch([&] { FControl->DragDrop(ControlOf(source), p.x(), p.y()); });
  }
};

TComponent* SurfaceWidget::ControlOf(QWidget* w) {
  auto* s = dynamic_cast<SurfaceWidget*>(w);
  return s != nullptr ? s->FControl : nullptr;
}

QWidget* CheckedWidget(QWidget* w) {
  if (w == nullptr) throw EORVError("Cannot create a control without its widget");
  return w;
}

}  // namespace

struct TControl::Impl {
  QPointer<QWidget> widget;
  std::unique_ptr<ResizeFilter> filter;
};

TControl::TControl(TComponent* AOwner, QWidget* widget)
    : TComponent(AOwner), FImpl(std::make_unique<Impl>()) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    delete widget;
    throw EORVError("A QApplication must exist before controls are created");
  }
  FImpl->widget = CheckedWidget(widget);
  FImpl->filter = std::make_unique<ResizeFilter>(this);
  widget->installEventFilter(FImpl->filter.get());
}

TControl::~TControl() {
  // Children keep their widgets: detach them before this widget (and Qt's child list) goes.
  for (TControl* child : FChildren) {
    child->FParent = nullptr;
    if (child->FImpl->widget) child->FImpl->widget->setParent(nullptr);
  }
  if (FParent != nullptr) {
    auto& siblings = FParent->FChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FImpl->filter->FControl = nullptr;
  if (FImpl->widget) {
    QWidget* w = FImpl->widget.data();
    w->removeEventFilter(FImpl->filter.get());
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

QWidget* TControl::Widget() const noexcept { return FImpl->widget.data(); }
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
    : TControl(AOwner, new SurfaceWidget()),
      FSurface(std::make_unique<QImage>()),
      FCanvas(std::make_unique<TCanvas>(FSurface.get())) {
  static_cast<SurfaceWidget*>(Widget())->FControl = this;
  Widget()->resize(0, 0);
  FCanvas->OnChange = [w = Widget()] { w->update(); };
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

// ---- Drag and drop ----------------------------------------------------------------------------------

QMimeData* TCustomControl::CreateDragData() const {
  auto* data = new ControlMimeData();
  data->source = Widget();
  data->setData(ControlDragMimeType, QByteArray::fromStdString(Name()));
  return data;
}

void TCustomControl::BeginDrag(bool Immediate, std::int32_t Threshold) {
  if (FDragging) return;
  if (Immediate) {
    TControlAccess::RunDrag(this);
    return;
  }
  FDragArmed = true;
  FDragThreshold = Threshold;
  // The threshold counts from the press of the left button that is down, else from the cursor.
  if (!FPressedLeft) {
    const QPoint p = Widget()->mapFromGlobal(QCursor::pos());
    FDragStart = TPoint{p.x(), p.y()};
  }
}

void TCustomControl::EndDrag(bool Drop) {
  FDragArmed = false;
  if (FDragging && !Drop) {
    FDragCancelled = true;
    QDrag::cancel();
  }
}

void TControlAccess::RunDrag(TCustomControl* c) {
  c->FDragArmed = false;
  c->FDragging = true;
  c->FDragCancelled = false;
  auto* w = static_cast<SurfaceWidget*>(c->Widget());
  w->FDrop = DropRecord{};
  QPointer<QWidget> self = w;
  try {
    c->DoStartDrag();
  } catch (...) {
    c->FDragging = false;
    throw;
  }
  bool dropped = false;
  try {
    dropped = c->ExecDrag(c->CreateDragData());
  } catch (...) {
    if (self && w->FControl == c) c->FDragging = false;
    throw;
  }
  if (!self || w->FControl != c) return;  // destroyed during the drag
  c->FDragging = false;
  TComponent* target = nullptr;
  TPoint at{};
  if (dropped && !c->FDragCancelled && w->FDrop.target) {
    target = SurfaceWidget::ControlOf(w->FDrop.target);
    if (target != nullptr) at = TPoint{w->FDrop.pos.x(), w->FDrop.pos.y()};
  }
  w->FDrop = DropRecord{};
  c->DoEndDrag(target, at.x, at.y);
}

bool TCustomControl::ExecDrag(QMimeData* data) {
  auto* drag = new QDrag(Widget());
  drag->setMimeData(data);
  if (FDragCursor > 0) {
    const QPixmap pm = QtCursorOf(FDragCursor).pixmap();
    if (!pm.isNull()) {
      drag->setDragCursor(pm, Qt::MoveAction);
      drag->setDragCursor(pm, Qt::CopyAction);
    }
  }
  const Qt::DropAction a = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  drag->deleteLater();
  return a != Qt::IgnoreAction;
}

void TCustomControl::DragOver(TComponent* Source, std::int32_t X, std::int32_t Y, TDragState State,
                              bool& Accept) {
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}
void TCustomControl::DragDrop(TComponent* Source, std::int32_t X, std::int32_t Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}
void TCustomControl::DoStartDrag() {
  if (OnStartDrag) OnStartDrag(this);
}
void TCustomControl::DoEndDrag(TComponent* Target, std::int32_t X, std::int32_t Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TCustomControl::Paint() { FCanvas->FillRect(ClientRect()); }

void TCustomControl::Invalidate() {
  FNeedsPaint = true;
  Widget()->update();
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
