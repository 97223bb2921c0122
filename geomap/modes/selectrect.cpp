// The selection rectangle: dragged with the left button, reported to OnSelectRect on release in
// degrees when the calibration converts both corners, else in map-image pixels.
#include "geomap/modes/mousemode_p.h"

#include "geomap/geomap_p.h"

namespace orv {

bool TSelectRectMode::Press(TGeoMapPrivate& d, TModeEvent& e) {
  if (e.Button != mbLeft) return false;
  TGeoMapMouse& m = d.mouse;
  // A rectangle left over from a press whose release never came is erased first, and so is a
  // zoom box left over from its mode.
  if (m.SelectRectOn) d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY, psDot);
  m.Modes.ZoomBox.Cancel(d);
  FAnchorX = FCornerX = e.X;
  FAnchorY = FCornerY = e.Y;
  m.SelectRectOn = true;
  TGeoMap& q = *d.q;
  if (q.OnBeginRubberBand) q.OnBeginRubberBand(&q, e.MapPos.x, e.MapPos.y);
  return false;
}

bool TSelectRectMode::Move(TGeoMapPrivate& d, TModeEvent& e) {
  if (!d.mouse.SelectRectOn || !e.Shift.Contains(ssLeft)) return false;
  e.X = ClampCoord(e.X, 0, d.q->Width());
  e.Y = ClampCoord(e.Y, 0, d.q->Height());
  d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY, psDot);
  d.InvertFeedbackRect(FAnchorX, FAnchorY, e.X, e.Y, psDot);
  FCornerX = e.X;
  FCornerY = e.Y;
  return false;
}

bool TSelectRectMode::Release(TGeoMapPrivate& d, TModeEvent& e) {
  if (e.Button != mbLeft || !Cancel(d)) return false;
  TGeoMap& q = *d.q;
  const TPoint p1 = q.ControlToMapImage({FAnchorX, FAnchorY});
  const TPoint p2 = q.ControlToMapImage({e.X, e.Y});
  bool ok = false;
  double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
  lon1 = d.calib.CalcLongitude(p1.x, p1.y, ok);
  if (ok) lat1 = d.calib.CalcLatitude(p1.x, p1.y, ok);
  if (ok) lon2 = d.calib.CalcLongitude(p2.x, p2.y, ok);
  if (ok) lat2 = d.calib.CalcLatitude(p2.x, p2.y, ok);
  if (ok)
    q.DoSelectRectEvent(1, lon1, lat1, lon2, lat2);
  else
    q.DoSelectRectEvent(0, p1.x, p1.y, p2.x, p2.y);
  return false;
}

bool TSelectRectMode::Cancel(TGeoMapPrivate& d) {
  if (!d.mouse.SelectRectOn) return false;
  d.mouse.SelectRectOn = false;
  d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY, psDot);
  return true;
}

void TSelectRectMode::RedrawFeedback(TGeoMapPrivate& d) const {
  if (d.mouse.SelectRectOn) d.InvertFeedbackRect(FAnchorX, FAnchorY, FCornerX, FCornerY, psDot);
}

}  // namespace orv
