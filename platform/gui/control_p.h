// The widget behind TCustomControl and the access to the controls' private members, shared by
// the platform layer's control.cpp and dragdrop.cpp (not installed).
#pragma once

#include "platform/gui/control.h"

#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <stdexcept>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

namespace orv {

// Reaches the protected hooks from the widget classes.
class TControlAccess {
 public:
  static void Resized(TControl* c) { c->Resize(); }
  static bool& NeedsPaint(TCustomControl* c) { return c->FNeedsPaint; }
  static QImage& SurfaceAsIs(TCustomControl* c) { return *c->FSurface; }
  static bool& PressedLeft(TCustomControl* c) { return c->FPressedLeft; }
  static bool& DragArmed(TCustomControl* c) { return c->FDragArmed; }
  static TPoint& DragStart(TCustomControl* c) { return c->FDragStart; }
  static std::int32_t DragThreshold(TCustomControl* c) { return c->FDragThreshold; }
  static void RunDrag(TCustomControl* c);
};

namespace detail {

// Raises EORVError "A QApplication must exist before controls are created" when there is none.
// Called before a control's widget is made: Qt ends the process when a QWidget is created
// without a QApplication.
void RequireApplication();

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
  // The control of a SurfaceWidget, or null.
  static TComponent* ControlOf(QWidget* w);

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
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

  // Drops: only drags between controls of this process (ControlMimeData) are considered
  // (dragdrop.cpp).
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent* e) override;
};

}  // namespace detail
}  // namespace orv
