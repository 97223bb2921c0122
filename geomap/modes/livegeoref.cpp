// Live georeferencing as a mouse mode: a left press near a calibration point drags it, the
// calibration refits at every move, the release reports the move; the right button and Esc put
// the point back. The drag outlives a change of mode, so it sees every event first.
#include "geomap/modes/mousemode_p.h"

#include "geomap/core/view.h"
#include "geomap/geomap_p.h"
#include "geomap/georefpoints_p.h"

#include <memory>
#include <utility>

namespace orv {

bool TLiveGeorefMode::Press(TGeoMapPrivate& d, TModeEvent& e) {
  TGeoMapGeoref& g = d.georef;
  if (g.Index != 0) {
    // A right press cancels the drag; other e.Buttons leave it running.
    if (e.Button == mbRight) d.CancelGeorefDrag();
    return true;
  }
  // A left press after a cancelled drag means its release never came.
  if (g.Cancelled && e.Button == mbLeft) g.Cancelled = false;
  if (g.Cancelled) return true;
  if (d.mouse.MouseAction != maLiveGeoref || e.Button != mbLeft) return false;
  const std::int32_t index = d.q->PickCalibPoint(e.X, e.Y);
  TPoint pos;
  if (index == 0 || !CalibPointPosition(d.calib, index, pos)) return false;
  g.Saved = std::make_unique<TCalibrationEngine>(d.calib);
  g.Index = index;
  g.Old = g.Current = pos;
  g.Grab = d.q->ControlToMapImage({e.X, e.Y});
  d.Changed();  // shows the dragged point's marker
  return true;
}

bool TLiveGeorefMode::Move(TGeoMapPrivate& d, TModeEvent& e) {
  TGeoMapGeoref& g = d.georef;
  if (g.Index == 0) {
    if (g.Cancelled && !e.Shift.Contains(ssLeft)) g.Cancelled = false;  // its release never came
    return g.Cancelled;
  }
  if (!GeorefDragHolds(g, d.calib)) {
    // The host edited the calibration during the drag: the edit stands, the drag is over.
    d.EndGeorefDragKeepingCalibration();
    return true;
  }
  if (!e.Shift.Contains(ssLeft)) return true;  // the release comes through MouseUp
  const TPoint at = d.q->ControlToMapImage({e.X, e.Y});
  const TPoint to{OffsetPixel(g.Old.x, static_cast<double>(at.x) - g.Grab.x),
                  OffsetPixel(g.Old.y, static_cast<double>(at.y) - g.Grab.y)};
  if (to == g.Current) return true;
  if (!d.SetCalibPointPos(g.Index, to)) {
    // The calibration changed under the drag (a handler cleared or replaced it): the drag ends.
    g.Index = 0;
    g.Saved.reset();
    d.Changed();
    return true;
  }
  g.Current = to;
  d.Changed();
  return true;
}

bool TLiveGeorefMode::Release(TGeoMapPrivate& d, TModeEvent& e) {
  TGeoMapGeoref& g = d.georef;
  if (e.Button != mbLeft) return g.Index != 0 || g.Cancelled;
  if (g.Cancelled) {
    g.Cancelled = false;
    return true;
  }
  if (g.Index == 0) return false;
  if (!GeorefDragHolds(g, d.calib)) {
    // The host edited the calibration during the drag: the edit stands, no point was moved by it.
    g.Index = 0;
    g.Saved.reset();
    d.Changed();
    return true;
  }
  const std::int32_t index = g.Index;
  const TPoint from = g.Old, to = g.Current;
  if (from == to) {
    // Back where it began: the calibration as it was, exactly (a refit need not reproduce it).
    d.calib = std::move(*g.Saved);
    d.calib.SetComponentName(d.q->Name());
  }
  g.Index = 0;
  g.Saved.reset();
  d.Changed();
  TGeoMap& q = *d.q;
  if (from != to && q.OnCalibPointMoved) q.OnCalibPointMoved(&q, index, from.x, from.y, to.x, to.y);
  return true;
}

bool TLiveGeorefMode::Cancel(TGeoMapPrivate& d) { return d.CancelGeorefDrag(); }

}  // namespace orv
