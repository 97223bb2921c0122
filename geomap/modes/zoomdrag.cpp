// The drag zoom: moving the cursor right and up from the anchor magnifies about the view's centre.
#include "geomap/modes/mousemode_p.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"

#include <base/errors.h>

#include <cmath>

namespace orv {

void TZoomDragMode::Step(TGeoMapPrivate& d, const TModeEvent& e) {
  const std::int32_t w = d.q->Width(), h = d.q->Height();
  if (w <= 0 || h <= 0) return;
  TViewDragState& s = d.mouse.Modes.Drag;
  TGeoMapView& v = d.view;
  const double f = 1 - (0.05 * (static_cast<double>(s.MouseAnchorX) - e.X) / w -
                        (static_cast<double>(s.MouseAnchorY) - e.Y) / h);
  if (!std::isfinite(f) || !std::isfinite(v.Magnify * f)) return;
  const TPoint centre{OffsetPixel(v.TopLeft.x, HalfViewInMap(w, v.Magnify)),
                      OffsetPixel(v.TopLeft.y, HalfViewInMap(h, v.Magnify))};
  const double nm = v.Magnify * f;
  if (nm > MaxMouseMagnify || nm < MinMouseMagnify) {
    v.Magnify = nm > MaxMouseMagnify ? MaxMouseMagnify : MinMouseMagnify;
    // The limit is reported once per drag; the drag goes on at the limit.
    if (!s.ZoomLimitRaised) {
      s.ZoomLimitRaised = true;
      s.LButtonWasDown = true;
      throw EORVError(nm > MaxMouseMagnify ? "Magnification factor too high"
                                           : "Magnification factor too small");
    }
  } else if (nm != v.Magnify) {  // a move that keeps the factor is no zoom
    v.Magnify = nm;
    v.TopLeft = CenteredTopLeft(centre, w, h, nm);
    d.Changed();
    d.q->DoZoomPanEvent();
  }
}

}  // namespace orv
