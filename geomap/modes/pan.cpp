// Panning: the view follows the cursor from the anchors of the drag, along one axis or both.
#include "geomap/modes/mousemode_p.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"

namespace orv {

void TPanMode::Step(TGeoMapPrivate& d, const TModeEvent& e) {
  const TViewDragState& s = d.mouse.Modes.Drag;
  TGeoMapView& v = d.view;
  const TPoint before = v.TopLeft;
  if (FHoriz)
    v.TopLeft.x = OffsetPixel(s.TopLeftXAnchor, (static_cast<double>(s.MouseAnchorX) - e.X) / v.Magnify);
  if (FVert)
    v.TopLeft.y = OffsetPixel(s.TopLeftYAnchor, (static_cast<double>(s.MouseAnchorY) - e.Y) / v.Magnify);
  if (v.ConfinePan) d.q->PanMapToFillWindow();
  // A move that leaves the view where it is (back at the press, say) is no pan.
  if (v.TopLeft != before) {
    d.ViewMoved();
    d.q->DoZoomPanEvent();
  }
}

}  // namespace orv
