// TCustomControl's drag and drop: starting a drag, the platform's drag loop, the events on the
// source and on the controls passed, and the widget's drop hooks.
#include "platform/gui/control.h"

#include "platform/gui/control_p.h"
#include "platform/gui/internal.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

namespace orv {

using detail::ControlMimeData;
using detail::DropRecord;
using detail::SurfaceWidget;

// ---- The widget's drop hooks ----

void SurfaceWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Only ControlMimeData drags pass; an ignored enter means Qt delivers no moves or drop to this
  // widget.
  const auto* data = dynamic_cast<const ControlMimeData*>(e->mimeData());
  if (FControl == nullptr || data == nullptr) {
    e->ignore();
    return;
  }
  // Kept from the enter because the move and leave events report the same source; the QPointer
  // turns a destroyed source into null, which ControlOf maps to no control.
  FDragSource = data->source;
  FDragPos = e->position().toPoint();
  // Reset before asking, so a missing or throwing OnDragOver leaves the drop refused.
  FDropAllowed = false;
  Dispatch([&] {
    FControl->DragOver(ControlOf(FDragSource), FDragPos.x(), FDragPos.y(), dsDragEnter, FDropAllowed);
  });
  // The enter is taken whatever the answer, so that the moves keep asking.
  e->setDropAction(FDropAllowed ? e->proposedAction() : Qt::IgnoreAction);
  e->accept();
}

void SurfaceWidget::dragMoveEvent(QDragMoveEvent* e) {
  if (FControl == nullptr || dynamic_cast<const ControlMimeData*>(e->mimeData()) == nullptr) {
    e->ignore();
    return;
  }
  FDragPos = e->position().toPoint();
  // Each move asks afresh; a refused move makes Qt treat this position as not droppable.
  FDropAllowed = false;
  Dispatch([&] {
    FControl->DragOver(ControlOf(FDragSource), FDragPos.x(), FDragPos.y(), dsDragMove, FDropAllowed);
  });
  if (FDropAllowed)
    e->acceptProposedAction();
  else
    e->ignore();
}

void SurfaceWidget::dragLeaveEvent(QDragLeaveEvent*) {
  if (FControl == nullptr) return;
  // A leave has no answer to give, so Accept goes to a throwaway.
  bool ignored = false;
  Dispatch(
      [&] { FControl->DragOver(ControlOf(FDragSource), FDragPos.x(), FDragPos.y(), dsDragLeave, ignored); });
  FDragSource = nullptr;
  FDropAllowed = false;
}

void SurfaceWidget::dropEvent(QDropEvent* e) {
  const auto* data = dynamic_cast<const ControlMimeData*>(e->mimeData());
  // Read before the reset below, because a drop is only taken when the last OnDragOver accepted.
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
  // Written before DragDrop runs, so the source's RunDrag finds this target after exec returns
  // even if the handler raises.
  if (auto* s = dynamic_cast<SurfaceWidget*>(source.data())) s->FDrop = DropRecord{this, p};
  Dispatch([&] { FControl->DragDrop(ControlOf(source), p.x(), p.y()); });
}

TComponent* SurfaceWidget::ControlOf(QWidget* w) {
  auto* s = dynamic_cast<SurfaceWidget*>(w);
  return s != nullptr ? s->FControl : nullptr;
}

// ---- Drag and drop ----------------------------------------------------------------------------------

QMimeData* TCustomControl::CreateDragData() const {
  // setMimeData in ExecDrag hands this object to the QDrag, which owns it from then on.
  auto* data = new ControlMimeData();
  data->source = Widget();
  data->setData(ControlDragMimeType, QByteArray::fromStdString(Name()));
  return data;
}

void TCustomControl::BeginDrag(bool Immediate, std::int32_t Threshold) {
  // A second BeginDrag while one runs is ignored.
  if (FDragging) return;
  if (Immediate) {
    TControlAccess::RunDrag(this);
    return;
  }
  // Not immediate: only arms the drag and records the threshold and start point; RunDrag clears
  // the arm when it begins.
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
  // Cancelling marks FDragCancelled, so RunDrag reports no target even if exec still returns a
  // drop action; Drop true lets the running drag finish.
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
  // Cleared so a record from an earlier drag is never read.
  w->FDrop = DropRecord{};
  // Watches the widget through DoStartDrag and exec's nested event loop, where the control may be
  // destroyed.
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
    // The control is only touched if its widget survives and still belongs to it.
    if (self && w->FControl == c) c->FDragging = false;
    throw;
  }
  if (!self || w->FControl != c) return;  // destroyed during the drag
  c->FDragging = false;
  TComponent* target = nullptr;
  TPoint at{};
  // A target needs a real drop, no EndDrag(false), and a surviving target widget; after a cancel,
  // DoEndDrag gets null, 0, 0.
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
  // Only positive numbers, the registered cursors, replace Qt's drag pixmap, for both move and
  // copy.
  if (FDragCursor > 0) {
    const QPixmap pm = QtCursorOf(FDragCursor).pixmap();
    if (!pm.isNull()) {
      drag->setDragCursor(pm, Qt::MoveAction);
      drag->setDragCursor(pm, Qt::CopyAction);
    }
  }
  // Move is the default; any result but IgnoreAction counts as dropped.
  const Qt::DropAction a = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  drag->deleteLater();
  return a != Qt::IgnoreAction;
}

void TCustomControl::DragOver(TComponent* Source, std::int32_t X, std::int32_t Y, TDragState State,
                              bool& Accept) {
  // Accept arrives false from the widget and stays so unless the handler sets it.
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

}  // namespace orv
