// The drag shared by the pan modes and the drag zoom: anchors taken at the press, the view moved
// from them at every move with the left button held, put back when the drag is cancelled.
#include "geomap/modes/mousemode_p.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"

namespace orv {

namespace {

void TakeAnchors(TGeoMapPrivate& d, std::int32_t x, std::int32_t y) noexcept {
  TViewDragState& s = d.mouse.Modes.Drag;
  s.MouseAnchorX = x;
  s.MouseAnchorY = y;
  s.TopLeftXAnchor = d.view.TopLeft.x;
  s.TopLeftYAnchor = d.view.TopLeft.y;
  s.MagnifyAnchor = d.view.Magnify;
  s.ZoomLimitRaised = false;
}

}  // namespace

bool TViewDragMode::Press(TGeoMapPrivate& d, TModeEvent& e) {
  // A drag moves the view from where the button went down: the anchors are taken here, so that
  // the first move already moves the map. A press that does not reach the control (it came down
  // elsewhere) leaves the anchors to the first move with the button held.
  if (e.Button != mbLeft || !e.Inside) return false;
  TakeAnchors(d, e.X, e.Y);
  TViewDragState& s = d.mouse.Modes.Drag;
  s.DragCancelled = false;
  s.LButtonWasDown = true;
  return false;
}

bool TViewDragMode::Move(TGeoMapPrivate& d, TModeEvent& e) {
  TViewDragState& s = d.mouse.Modes.Drag;
  if (!e.Shift.Contains(ssLeft)) {
    s.LButtonWasDown = false;
    return false;
  }
  if (s.DragCancelled) return false;
  if (!s.LButtonWasDown)
    TakeAnchors(d, e.X, e.Y);
  else if (e.Inside)
    Step(d, e);
  s.LButtonWasDown = true;
  return false;
}

bool TViewDragMode::Release(TGeoMapPrivate& d, TModeEvent& e) {
  d.q->ZoomStateOnStack();
  if (e.Button == mbLeft) {
    // The next drag takes new anchors even when no move without the button comes between.
    TViewDragState& s = d.mouse.Modes.Drag;
    s.LButtonWasDown = false;
    s.ZoomLimitRaised = false;
    s.DragCancelled = false;
  }
  return false;
}

bool TViewDragMode::Cancel(TGeoMapPrivate& d) {
  TViewDragState& s = d.mouse.Modes.Drag;
  if (!s.LButtonWasDown) return false;
  s.LButtonWasDown = false;
  s.DragCancelled = true;
  d.view.TopLeft = {s.TopLeftXAnchor, s.TopLeftYAnchor};
  if (UsableMagnification(s.MagnifyAnchor)) d.view.Magnify = s.MagnifyAnchor;
  d.Changed();
  d.q->DoZoomPanEvent();
  return true;
}

}  // namespace orv
