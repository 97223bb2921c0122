// The neutral defaults of the mouse mode interface and the choice of handler by mode.
#include "geomap/modes/mousemode_p.h"

#include "geomap/geomap_p.h"

namespace orv {

bool TMouseMode::Press(TGeoMapPrivate&, TModeEvent&) { return false; }
bool TMouseMode::Move(TGeoMapPrivate&, TModeEvent&) { return false; }
bool TMouseMode::Release(TGeoMapPrivate&, TModeEvent&) { return false; }
bool TMouseMode::Cancel(TGeoMapPrivate&) { return false; }
void TMouseMode::RedrawFeedback(TGeoMapPrivate&) const {}

TMouseMode* TGeoMapModes::For(TMouseActMode m) noexcept {
  if (m == maLiveGeoref) return &LiveGeoref;  // the control's own mode, outside the enumeration
  switch (m) {
    case maPan:
      return &Pan;
    case maPanHoriz:
      return &PanHoriz;
    case maPanVert:
      return &PanVert;
    case maZoomDrag:
      return &ZoomDrag;
    case maZoomBox:
      return &ZoomBox;
    case maSelectRect:
      return &SelectRect;
    case maRubberBand:
      return &RubberBand;
    case maMouseTrace:
      return &MouseTrace;
    default:
      return nullptr;
  }
}

}  // namespace orv
