// The rubber band: a left click starts a line that follows the cursor; Ctrl+left click keeps the
// segment drawn and starts the next one from there; another click ends it.
#include "geomap/modes/mousemode_p.h"

#include "geomap/geomap_p.h"

namespace orv {

bool TRubberBandMode::Press(TGeoMapPrivate& d, TModeEvent& e) {
  TGeoMapMouse& m = d.mouse;
  TGeoMap& q = *d.q;
  if (e.Button == mbLeft && e.Shift.Contains(ssCtrl) && m.RubberBandOn) {
    // The segment drawn so far stays on screen, ending where the click is; a new one starts.
    d.InvertFeedbackLine(FAnchorX, FAnchorY, FEndX, FEndY);
    d.InvertFeedbackLine(FAnchorX, FAnchorY, e.X, e.Y);
    if (q.OnContinueRubberBand) q.OnContinueRubberBand(&q, e.MapPos.x, e.MapPos.y);
    FAnchorX = FEndX = e.X;
    FAnchorY = FEndY = e.Y;
  } else if (e.Button == mbLeft && !m.RubberBandOn) {
    m.RubberBandOn = true;
    if (q.OnBeginRubberBand) q.OnBeginRubberBand(&q, e.MapPos.x, e.MapPos.y);
    FAnchorX = FEndX = e.X;
    FAnchorY = FEndY = e.Y;
  } else if ((e.Button == mbLeft || e.Button == mbRight) && m.RubberBandOn) {
    m.RubberBandOn = false;
    d.InvertFeedbackLine(FAnchorX, FAnchorY, FEndX, FEndY);
    if (q.OnEndRubberBand) q.OnEndRubberBand(&q, e.MapPos.x, e.MapPos.y);
  }
  return false;
}

bool TRubberBandMode::Move(TGeoMapPrivate& d, TModeEvent& e) {
  if (!d.mouse.RubberBandOn) return false;
  d.InvertFeedbackLine(FAnchorX, FAnchorY, FEndX, FEndY);
  d.InvertFeedbackLine(FAnchorX, FAnchorY, e.X, e.Y);
  FEndX = e.X;
  FEndY = e.Y;
  return false;
}

bool TRubberBandMode::Cancel(TGeoMapPrivate& d) {
  TGeoMapMouse& m = d.mouse;
  if (!m.RubberBandOn) return false;
  d.InvertFeedbackLine(FAnchorX, FAnchorY, FEndX, FEndY);
  m.RubberBandOn = false;
  // The band ends where it started: no click gave it an end.
  TGeoMap& q = *d.q;
  const TPoint start = q.ControlToMapImage({FAnchorX, FAnchorY});
  if (q.OnEndRubberBand) q.OnEndRubberBand(&q, start.x, start.y);
  return true;
}

void TRubberBandMode::RedrawFeedback(TGeoMapPrivate& d) const {
  if (d.mouse.RubberBandOn) d.InvertFeedbackLine(FAnchorX, FAnchorY, FEndX, FEndY);
}

}  // namespace orv
