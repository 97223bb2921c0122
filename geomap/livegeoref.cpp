// TGeoMap live georeferencing: the editable calibration points, their residuals, and the exact
// restore of a cancelled drag (the drag itself: modes/livegeoref.cpp; the drawing: georefdraw.cpp).
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"
#include "geomap/georefpoints_p.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Where editable point `index` (from 1) lives in the calibration data: a calibration point, or
// point `point` of line `line` (both from 0) under cmParabolicIp.
struct TPointSlot {
  // True when the point lies on a calibration line; line is used only then.
  bool onLine = false;
  int line = 0;
  // Counted from 0, either within the line's points or within CalQuads.
  int point = 0;
};

bool FindSlot(const TCalibrationEngine& e, std::int32_t index, TPointSlot& slot) noexcept {
  if (index < 1) return false;
  const TCalibData& cd = e.CalibData();
  if (ModelUsesCalQuads(e.CalibModel())) {
    // Counts are clamped to 0..MaxCalQuads, so a negative or oversized count cannot index past the
    // array.
    if (index > std::clamp(cd.NumCalQuads, 0, MaxCalQuads)) return false;
    slot = TPointSlot{false, 0, index - 1};
    return true;
  }
  if (e.CalibModel() != cmParabolicIp) return false;
  std::int32_t left = index;
  for (int l = 0; l < std::clamp(cd.NumCalLines, 0, MaxCalLines); ++l) {
    // The same clamp applies per line, so a bad NumPoints cannot index past CalPoints.
    const int np = std::clamp(cd.CalLines[static_cast<std::size_t>(l)].NumPoints, 0, MaxCalLinePoints);
    if (left <= np) {
      slot = TPointSlot{true, l, left - 1};
      return true;
    }
    // Skips this line's points and goes on with the next line.
    left -= np;
  }
  return false;
}

// Residuals of the line points under cmParabolicIp: each point's offset across its line from the
// line's fitted parabola (a parallel gives the row from the column, a meridian the column from
// the row, as the engine fits them).
TCalibResiduals LineResiduals(const TCalibrationEngine& e) {
  TCalibResiduals r;
  const TCalibData& cd = e.CalibData();
  const TMatrix& g = e.GratMat();
  int index = 0;
  for (int l = 0; l < std::clamp(cd.NumCalLines, 0, MaxCalLines); ++l) {
    const TCalibLine& line = cd.CalLines[static_cast<std::size_t>(l)];
    // A line the engine has not fitted still gives one residual per point, left not valid, so
    // residual indexes keep FindSlot's numbering.
    const bool fitted = e.GratRowFitted(l + 1);
    for (int k = 0; k < std::clamp(line.NumPoints, 0, MaxCalLinePoints); ++k) {
      const TPoint p = line.CalPoints[static_cast<std::size_t>(k)];
      TCalibResidual res;
      res.Index = ++index;
      if (fitted) {
        // Row l+1 of the graticule matrix holds the line's parabola as c0 + c1·u + c2·u² in
        // columns 3 to 5.
        const double c0 = g.GetVal(3, l + 1), c1 = g.GetVal(4, l + 1), c2 = g.GetVal(5, l + 1);
        const bool parallel = line.LineType == gtlParallel;
        const double u = parallel ? p.x : p.y;
        // For example, a parallel with c0=100, c1=0 and c2=0 and a point at (50, 103) gives an
        // offset of −3 in ErrorY and a distance of 3.
        const double off = c0 + c1 * u + c2 * u * u - (parallel ? p.y : p.x);
        // A non-finite offset leaves the residual not valid.
        if (std::isfinite(off)) {
          res.Valid = true;
          (parallel ? res.ErrorY : res.ErrorX) = off;
          res.Distance = std::fabs(off);
        }
      }
      r.Points.push_back(res);
    }
  }
  SummarizeResiduals(r);
  return r;
}

}  // namespace

// ---- Points ---------------------------------------------------------------------------------------

std::int32_t CalibPointCount(const TCalibrationEngine& e) noexcept {
  const TCalibData& cd = e.CalibData();
  // Uses the same clamps and model rules as FindSlot, so every index from 1 to the returned count
  // resolves to a slot.
  if (ModelUsesCalQuads(e.CalibModel())) return std::clamp(cd.NumCalQuads, 0, MaxCalQuads);
  if (e.CalibModel() != cmParabolicIp) return 0;
  std::int32_t n = 0;
  for (int l = 0; l < std::clamp(cd.NumCalLines, 0, MaxCalLines); ++l)
    n += std::clamp(cd.CalLines[static_cast<std::size_t>(l)].NumPoints, 0, MaxCalLinePoints);
  return n;
}

bool CalibPointPosition(const TCalibrationEngine& calib, std::int32_t index, TPoint& pos) noexcept {
  TPointSlot s;
  if (!FindSlot(calib, index, s)) return false;
  const TCalibData& cd = calib.CalibData();
  if (s.onLine) {
    pos = cd.CalLines[static_cast<std::size_t>(s.line)].CalPoints[static_cast<std::size_t>(s.point)];
  } else {
    const TCalQuad& q = cd.CalQuads[static_cast<std::size_t>(s.point)];
    pos = TPoint{q.MapX, q.MapY};
  }
  return true;
}

bool TGeoMapPrivate::SetCalibPointPos(std::int32_t index, TPoint pos) {
  TPointSlot s;
  if (!FindSlot(calib, index, s)) return false;
  // The engine edits whole records: the point changes in a copy, which replaces the data, and the
  // refit is the engine's own (line parabolas, the model, corners and resolution).
  TCalibData cd = calib.CalibData();
  if (s.onLine) {
    cd.CalLines[static_cast<std::size_t>(s.line)].CalPoints[static_cast<std::size_t>(s.point)] = pos;
  } else {
    TCalQuad& q = cd.CalQuads[static_cast<std::size_t>(s.point)];
    q.MapX = pos.x;
    q.MapY = pos.y;
  }
  calib.SetCalibData(cd);
  // The refit uses the current map image size.
  calib.RecalcCalibration(view.MapImgWidth, view.MapImgHeight);
  return true;
}

TCalibResiduals GeorefResidualsOf(const TCalibrationEngine& calib) {
  // Under cmParabolicIp the residuals are the line offsets computed here, not the engine's own.
  return calib.CalibModel() == cmParabolicIp ? LineResiduals(calib) : calib.CalibResiduals();
}

// True only if the live calibration matches the saved one in every compared field, except that the
// dragged point must equal g.Current. Any other change the host made since the drag began makes it
// false.
bool GeorefDragHolds(const TGeoMapGeoref& g, const TCalibrationEngine& calib) noexcept {
  // Either no drag is running, or there is no saved calibration to compare against.
  if (g.Index == 0 || !g.Saved) return false;
  const TCalibrationEngine& saved = *g.Saved;
  TPointSlot slot;
  // The slot is resolved in the saved data, because the dragged index refers to the layout at the
  // start of the drag.
  if (calib.CalibModel() != saved.CalibModel() || !FindSlot(saved, g.Index, slot)) return false;
  const TCalibData& now = calib.CalibData();
  const TCalibData& was = saved.CalibData();
  if (now.NumCalLines != was.NumCalLines || now.NumCalQuads != was.NumCalQuads ||
      now.UTMZone != was.UTMZone || now.UTMSouth != was.UTMSouth || now.Ellipsoid != was.Ellipsoid)
    return false;
  for (int l = 0; l < std::clamp(was.NumCalLines, 0, MaxCalLines); ++l) {
    TCalibLine expected = was.CalLines[static_cast<std::size_t>(l)];
    // The expected line is the saved one with the dragged point moved to where the drag has put
    // it.
    if (slot.onLine && slot.line == l) expected.CalPoints[static_cast<std::size_t>(slot.point)] = g.Current;
    const TCalibLine& line = now.CalLines[static_cast<std::size_t>(l)];
    if (line.LineType != expected.LineType || line.LineValue != expected.LineValue ||
        line.NumPoints != expected.NumPoints)
      return false;
    for (int k = 0; k < std::clamp(line.NumPoints, 0, MaxCalLinePoints); ++k)
      if (line.CalPoints[static_cast<std::size_t>(k)] != expected.CalPoints[static_cast<std::size_t>(k)])
        return false;
  }
  for (int i = 0; i < std::clamp(was.NumCalQuads, 0, MaxCalQuads); ++i) {
    TCalQuad expected = was.CalQuads[static_cast<std::size_t>(i)];
    if (!slot.onLine && slot.point == i) {
      expected.MapX = g.Current.x;
      expected.MapY = g.Current.y;
    }
    if (now.CalQuads[static_cast<std::size_t>(i)] != expected) return false;
  }
  return true;
}

std::int32_t DraggedCalibPoint(const TGeoMapGeoref& georef, const TCalibrationEngine& calib) noexcept {
  // Reports the dragged index only while restoring the saved calibration would still be exact;
  // otherwise it gives 0.
  return GeorefDragHolds(georef, calib) ? georef.Index : 0;
}

// Ends the drag but keeps the current calibration, drops the saved copy and marks the drag as
// cancelled.
void TGeoMapPrivate::EndGeorefDragKeepingCalibration() {
  georef.Index = 0;
  georef.Saved.reset();
  georef.Cancelled = true;
  Changed();
}

std::int32_t TGeoMap::NumCalibPoints() const noexcept { return CalibPointCount(d->calib); }

bool TGeoMap::GetCalibPointPos(std::int32_t Index, TPoint& Pos) const noexcept {
  return CalibPointPosition(d->calib, Index, Pos);
}

bool TGeoMap::MoveCalibPoint(std::int32_t Index, std::int32_t PixPosX, std::int32_t PixPosY) {
  d->CheckThread();
  // An index with no slot, or a model without editable points, gives false and no repaint.
  if (!d->SetCalibPointPos(Index, TPoint{PixPosX, PixPosY})) return false;
  d->Changed();
  return true;
}

std::int32_t TGeoMap::PickCalibPoint(std::int32_t X, std::int32_t Y) const noexcept {
  const std::int32_t n = NumCalibPoints();
  const TViewTransform& v = d->view.Transform();
  // Compares squared distances, so no square root is needed. For example, a radius of 5 accepts
  // points up to 25 squared pixels away.
  const double r2 = static_cast<double>(LiveGeorefPickRadius) * LiveGeorefPickRadius;
  std::int32_t best = 0;
  double bestD2 = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    TPoint p;
    if (!CalibPointPosition(d->calib, i, p)) continue;
    double cx = 0, cy = 0;
    v.MapImageToControlF(p.x, p.y, cx, cy);
    const double d2 = (cx - X) * (cx - X) + (cy - Y) * (cy - Y);
    // Strict less-than keeps the lower index when two points are equally near.
    if (d2 <= r2 && (best == 0 || d2 < bestD2)) {
      best = i;
      bestD2 = d2;
    }
  }
  return best;
}

std::int32_t TGeoMap::LiveGeorefIndex() const noexcept { return DraggedCalibPoint(d->georef, d->calib); }

TCalibResiduals TGeoMap::GeorefResiduals() const { return GeorefResidualsOf(d->calib); }

bool TGeoMap::ShowResiduals() const noexcept { return d->georef.ShowResiduals; }

void TGeoMap::SetShowResiduals(bool value) {
  d->CheckThread();
  // An unchanged value skips the repaint.
  if (d->georef.ShowResiduals == value) return;
  d->georef.ShowResiduals = value;
  d->Changed();
}

double TGeoMap::ResidualScale() const noexcept { return d->georef.ResidualScale; }

void TGeoMap::SetResidualScale(double value) {
  d->CheckThread();
  // Non-finite or non-positive scales are ignored without an error.
  if (!std::isfinite(value) || value <= 0) return;
  d->georef.ResidualScale = value;
  d->Changed();
}

// ---- Cancelling the drag (the mouse events are modes/livegeoref.cpp's) -------------------------------

bool TGeoMapPrivate::CancelGeorefDrag() {
  TGeoMapGeoref& g = georef;
  if (g.Index == 0) return false;
  if (!GeorefDragHolds(g, calib)) {
    // Restoring would undo what the host changed since the drag began.
    EndGeorefDragKeepingCalibration();
    return true;
  }
  // The saved engine replaces the live one whole, and its component name is then set again from
  // the control before the emptied saved copy is released.
  calib = std::move(*g.Saved);
  calib.SetComponentName(q->Name());
  g.Saved.reset();
  g.Index = 0;
  g.Cancelled = true;
  Changed();
  return true;
}

}  // namespace orv
