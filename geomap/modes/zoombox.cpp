// The zoom box: a box dragged with the left button; on release the view zooms to show it whole.
#include "geomap/modes/mousemode_p.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"

#include <base/errors.h>

#include <algorithm>
#include <cmath>

namespace orv {

bool TZoomBoxMode::Press(TGeoMapPrivate& d, TModeEvent& e) {
  TGeoMapMouse& m = d.mouse;
  if (m.ZoomState != zsIdle || e.Button != mbLeft || !e.Inside) return false;
  // A selection rectangle left over from its mode (its release came while another mode was set)
  // is erased before the box starts.
  if (m.SelectRectOn) m.Modes.SelectRect.Cancel(d);
  m.ZoomState = zsDragging;
  FAnchorX = FCornerX = e.X;
  FAnchorY = FCornerY = e.Y;
  return false;
}

bool TZoomBoxMode::Move(TGeoMapPrivate& d, TModeEvent& e) {
  if (d.mouse.ZoomState != zsDragging) return false;
  e.X = ClampCoord(e.X, 0, d.q->Width());
  e.Y = ClampCoord(e.Y, 0, d.q->Height());
  d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY);
  d.InvertFeedbackRect(FAnchorX, FAnchorY, e.X, e.Y);
  FCornerX = e.X;
  FCornerY = e.Y;
  return false;
}

bool TZoomBoxMode::Release(TGeoMapPrivate& d, TModeEvent& e) {
  if (d.mouse.ZoomState != zsDragging) return false;
  // The box is erased and the zoom box idle before anything else, also when the zoom fails.
  Cancel(d);
  const std::int32_t w = d.q->Width(), h = d.q->Height();
  const std::int32_t ex = ClampCoord(e.X, 0, w), ey = ClampCoord(e.Y, 0, h);
  if (e.Button != mbLeft || ex == FAnchorX || ey == FAnchorY) return false;
  const TPoint p1 = d.q->ControlToMapImage({std::min(ex, FAnchorX), std::min(ey, FAnchorY)});
  const TPoint p2 = d.q->ControlToMapImage({std::max(ex, FAnchorX), std::max(ey, FAnchorY)});
  if (p1.x == p2.x || p1.y == p2.y) return false;
  TGeoMapView& v = d.view;
  const double dx = std::fabs(static_cast<double>(p2.x) - p1.x);
  const double dy = std::fabs(static_cast<double>(p2.y) - p1.y);
  const double nm = dx > dy ? w / dx : h / dy;
  if (nm > MaxMouseMagnify) {
    v.Magnify = MaxMouseMagnify;
    throw EORVError("Magnification factor too high");
  }
  if (!(nm >= MinMouseMagnify)) {
    v.Magnify = MinMouseMagnify;
    throw EORVError("Magnification factor too small");
  }
  v.Magnify = nm;
  v.TopLeft = {OffsetPixel(p1.x, (static_cast<double>(p2.x) - p1.x - w / nm) / 2),
               OffsetPixel(p1.y, (static_cast<double>(p2.y) - p1.y - h / nm) / 2)};
  d.Changed();
  d.q->DoZoomPanEvent();
  return false;
}

bool TZoomBoxMode::Cancel(TGeoMapPrivate& d) {
  if (d.mouse.ZoomState != zsDragging) return false;
  d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY);
  d.mouse.ZoomState = zsIdle;
  return true;
}

void TZoomBoxMode::RedrawFeedback(TGeoMapPrivate& d) const {
  if (d.mouse.ZoomState == zsDragging) d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY);
}

}  // namespace orv
