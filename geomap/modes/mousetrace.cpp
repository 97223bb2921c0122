// The mouse trace: points recorded while the left button is held, drawn segment by segment as
// they come and by Compose afterwards, and read back in degrees.
#include "geomap/modes/mousemode_p.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>

namespace orv {

namespace {

// The control position of a trace point (map-image coordinates as doubles), rounded.
TPoint TraceToControl(const TColoredPoint& p, const TViewTransform& view) {
  double cx = 0, cy = 0;
  view.MapImageToControlF(p.x, p.y, cx, cy);
  return {NRound(cx), NRound(cy)};
}

void DrawTraceSegment(TCanvas& c, const TColoredPoint& from, const TColoredPoint& to,
                      const TViewTransform& view) {
  c.Pen().SetColor(to.Color);
  c.Pen().SetMode((to.Flags & 2u) ? pmNot : pmCopy);
  c.Pen().SetStyle(psSolid);
  const TPoint a = TraceToControl(from, view), b = TraceToControl(to, view);
  c.MoveTo(a.x, a.y);
  c.LineTo(b.x, b.y);
}

}  // namespace

// ---- Drawing ----------------------------------------------------------------------------------------

void TGeoMapTrace::Draw(TCanvas& canvas, const TViewTransform& view) const {
  if (Count < 2) return;
  TPenBrushKeeper keep(canvas);
  for (std::int32_t i = 1; i < Count; ++i) {
    const TColoredPoint& prev = Points[static_cast<std::size_t>(i - 1)];
    if (prev.Flags & 1u) continue;  // the stroke ends at prev
    DrawTraceSegment(canvas, prev, Points[static_cast<std::size_t>(i)], view);
  }
}

void TGeoMapPrivate::DrawFeedbackTraceSegment(const TColoredPoint& from, const TColoredPoint& to) {
  TCanvas& c = q->CanvasAsIs();
  TPenBrushKeeper keep(c);
  DrawTraceSegment(c, from, to, view.Transform().Scaled(q->SurfaceRatio()));
}

TColoredPoint TGeoMap::MouseTrace(std::int32_t idx) const {
  TColoredPoint p;
  p.Flags = 0xFFFF;
  if (idx < 1 || idx > d->trace.Count) return p;
  p = d->trace.Points[static_cast<std::size_t>(idx - 1)];
  std::int32_t x = 0, y = 0;
  bool latOk = false, lonOk = false;
  double lat = 0, lon = 0;
  if (TryNRound(p.x, x) && TryNRound(p.y, y)) {
    lat = d->calib.CalcLatitude(x, y, latOk);
    if (latOk) lon = d->calib.CalcLongitude(x, y, lonOk);
  }
  if (latOk && lonOk) {
    p.x = lon;
    p.y = lat;
  } else {
    p.Flags = 0xFFFF;
  }
  return p;
}

// ---- Recording --------------------------------------------------------------------------------------

bool TMouseTraceMode::Move(TGeoMapPrivate& d, TModeEvent& e) {
  // A zoom box left over from its mode, or a cancelled drag, holds the trace until the release.
  if (d.mouse.ZoomState != zsIdle || !e.Shift.Contains(ssLeft) || d.mouse.Modes.Drag.DragCancelled)
    return false;
  TGeoMap& q = *d.q;
  e.X = ClampCoord(e.X, 0, q.Width());
  e.Y = ClampCoord(e.Y, 0, q.Height());
  TGeoMapTrace& t = d.trace;
  if (t.Count >= MaxMouseTracePoints) return false;
  const TPoint p = q.ControlToMapImage({e.X, e.Y});
  t.Points[static_cast<std::size_t>(t.Count)] =
      TColoredPoint{static_cast<double>(p.x), static_cast<double>(p.y),
                    static_cast<std::uint16_t>(t.Invert ? 2u : 0u), t.Color};
  ++t.Count;
  if (t.Count >= 2) {
    const TColoredPoint& prev = t.Points[static_cast<std::size_t>(t.Count - 2)];
    if (!(prev.Flags & 1u)) d.DrawFeedbackTraceSegment(prev, t.Points[static_cast<std::size_t>(t.Count - 1)]);
  }
  return false;
}

bool TMouseTraceMode::Release(TGeoMapPrivate& d, TModeEvent& e) {
  // The stroke ends at the last point: the next press starts a new one.
  TGeoMapTrace& t = d.trace;
  if (t.Count >= 1) t.Points[static_cast<std::size_t>(t.Count - 1)].Flags |= 1u;
  if (e.Button == mbLeft) d.mouse.Modes.Drag.DragCancelled = false;
  return false;
}

}  // namespace orv
