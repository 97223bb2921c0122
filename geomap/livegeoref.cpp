// TGeoMap live georeferencing: the editable calibration points, the residual arrows, point markers
// and RMSE legend, and the exact restore of a cancelled drag (the drag itself: modes/livegeoref.cpp).
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/rounding.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv {

namespace {

// Where editable point `index` (from 1) lives in the calibration data: a calibration point, or
// point `point` of line `line` (both from 0) under cmParabolicIp.
struct TPointSlot {
  bool onLine = false;
  int line = 0;
  int point = 0;
};

bool FindSlot(const TCalibrationEngine& e, std::int32_t index, TPointSlot& slot) noexcept {
  if (index < 1) return false;
  const TCalibData& cd = e.CalibData();
  if (ModelUsesCalQuads(e.CalibModel())) {
    if (index > std::clamp(cd.NumCalQuads, 0, MaxCalQuads)) return false;
    slot = TPointSlot{false, 0, index - 1};
    return true;
  }
  if (e.CalibModel() != cmParabolicIp) return false;
  std::int32_t left = index;
  for (int l = 0; l < std::clamp(cd.NumCalLines, 0, MaxCalLines); ++l) {
    const int np = std::clamp(cd.CalLines[static_cast<std::size_t>(l)].NumPoints, 0, MaxCalLinePoints);
    if (left <= np) {
      slot = TPointSlot{true, l, left - 1};
      return true;
    }
    left -= np;
  }
  return false;
}

std::int32_t CountPoints(const TCalibrationEngine& e) noexcept {
  const TCalibData& cd = e.CalibData();
  if (ModelUsesCalQuads(e.CalibModel())) return std::clamp(cd.NumCalQuads, 0, MaxCalQuads);
  if (e.CalibModel() != cmParabolicIp) return 0;
  std::int32_t n = 0;
  for (int l = 0; l < std::clamp(cd.NumCalLines, 0, MaxCalLines); ++l)
    n += std::clamp(cd.CalLines[static_cast<std::size_t>(l)].NumPoints, 0, MaxCalLinePoints);
  return n;
}

// Residuals of the line points under cmParabolicIp: each point's offset across its line from the
// line's fitted parabola (a parallel gives the row from the column, a meridian the column from
// the row, as the engine fits them).
TCalibResiduals LineResiduals(const TCalibrationEngine& e) {
  TCalibResiduals r;
  const TCalibData& cd = e.CalibData();
  const TMatrix& g = e.GratMat();
  double sx = 0, sy = 0, worst = -1;
  int valid = 0, index = 0;
  for (int l = 0; l < std::clamp(cd.NumCalLines, 0, MaxCalLines); ++l) {
    const TCalibLine& line = cd.CalLines[static_cast<std::size_t>(l)];
    const bool fitted = e.GratRowFitted(l + 1);
    for (int k = 0; k < std::clamp(line.NumPoints, 0, MaxCalLinePoints); ++k) {
      const TPoint p = line.CalPoints[static_cast<std::size_t>(k)];
      TCalibResidual res;
      res.Index = ++index;
      if (fitted) {
        const double c0 = g.GetVal(3, l + 1), c1 = g.GetVal(4, l + 1), c2 = g.GetVal(5, l + 1);
        const bool parallel = line.LineType == gtlParallel;
        const double u = parallel ? p.x : p.y;
        const double off = c0 + c1 * u + c2 * u * u - (parallel ? p.y : p.x);
        if (std::isfinite(off)) {
          res.Valid = true;
          (parallel ? res.ErrorY : res.ErrorX) = off;
          res.Distance = std::fabs(off);
          sx += res.ErrorX * res.ErrorX;
          sy += res.ErrorY * res.ErrorY;
          ++valid;
          if (res.Distance > worst) {
            worst = res.Distance;
            r.Worst = res.Index;
          }
        }
      }
      r.Points.push_back(res);
    }
  }
  if (valid > 0) {
    r.RMSEX = std::sqrt(sx / valid);
    r.RMSEY = std::sqrt(sy / valid);
    r.RMSE = std::sqrt((sx + sy) / valid);
  }
  return r;
}

// Control position (unrounded) of a map-image position in a view.
void ToView(const TViewSpec& v, double x, double y, double& cx, double& cy) noexcept {
  cx = (x - v.TopLeft.x) * v.Magnify;
  cy = (y - v.TopLeft.y) * v.Magnify;
}

// Control coordinates are drawn as 32-bit pixels; positions far outside any picture are cut to a
// range the canvas clips without overflow.
std::int32_t Px(double v) noexcept { return NRound(std::clamp(v, -1.0e7, 1.0e7)); }

// An arrow from (x0, y0) to (x1, y1): the shaft and two barbs at ±25° of up to 7 logical pixels
// (7 × ratio picture pixels).
void Arrow(TCanvas& c, double x0, double y0, double x1, double y1, double ratio) {
  c.MoveTo(Px(x0), Px(y0));
  c.LineTo(Px(x1), Px(y1));
  const double len = std::hypot(x1 - x0, y1 - y0);
  if (!(len >= 3)) return;
  const double barb = std::min(7.0 * ratio, len / 2), a = std::atan2(y0 - y1, x0 - x1);
  for (double s : {-1.0, 1.0}) {
    const double b = a + s * 0.436;  // 25°
    c.MoveTo(Px(x1), Px(y1));
    c.LineTo(Px(x1 + barb * std::cos(b)), Px(y1 + barb * std::sin(b)));
  }
}

// "12.3" with two significant decimals for small values.
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.2f" : "%.1f", v);
  return buf;
}

// Restores the pen, brush and font of a canvas when it goes out of scope.
class TCanvasStateKeeper {
 public:
  explicit TCanvasStateKeeper(TCanvas& c) : FCanvas(c), FPen(c.Pen()), FBrush(c.Brush()), FFont(c.Font()) {}
  ~TCanvasStateKeeper() {
    FCanvas.Pen() = FPen;
    FCanvas.Brush() = FBrush;
    FCanvas.Font() = FFont;
  }
  TCanvasStateKeeper(const TCanvasStateKeeper&) = delete;
  TCanvasStateKeeper& operator=(const TCanvasStateKeeper&) = delete;

 private:
  TCanvas& FCanvas;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
};

}  // namespace

// ---- Points ---------------------------------------------------------------------------------------

bool TGeoMapPrivate::CalibPointAt(std::int32_t index, TPoint& pos) const noexcept {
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
  calib.RecalcCalibration(view.MapImgWidth, view.MapImgHeight);
  return true;
}

bool TGeoMapPrivate::GeorefDragHoldsCalibration() const noexcept {
  const TGeoMapGeoref& g = georef;
  if (g.Index == 0 || !g.Saved) return false;
  const TCalibrationEngine& saved = *g.Saved;
  TPointSlot slot;
  if (calib.CalibModel() != saved.CalibModel() || !FindSlot(saved, g.Index, slot)) return false;
  const TCalibData& now = calib.CalibData();
  const TCalibData& was = saved.CalibData();
  if (now.NumCalLines != was.NumCalLines || now.NumCalQuads != was.NumCalQuads ||
      now.UTMZone != was.UTMZone || now.UTMSouth != was.UTMSouth || now.Ellipsoid != was.Ellipsoid)
    return false;
  for (int l = 0; l < std::clamp(was.NumCalLines, 0, MaxCalLines); ++l) {
    TCalibLine expected = was.CalLines[static_cast<std::size_t>(l)];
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

void TGeoMapPrivate::EndGeorefDragKeepingCalibration() {
  georef.Index = 0;
  georef.Saved.reset();
  georef.Cancelled = true;
  Changed();
}

std::int32_t TGeoMap::NumCalibPoints() const noexcept { return CountPoints(d->calib); }

bool TGeoMap::GetCalibPointPos(std::int32_t Index, TPoint& Pos) const noexcept {
  return d->CalibPointAt(Index, Pos);
}

bool TGeoMap::MoveCalibPoint(std::int32_t Index, std::int32_t PixPosX, std::int32_t PixPosY) {
  d->CheckThread();
  if (!d->SetCalibPointPos(Index, TPoint{PixPosX, PixPosY})) return false;
  d->Changed();
  return true;
}

std::int32_t TGeoMap::PickCalibPoint(std::int32_t X, std::int32_t Y) const noexcept {
  const std::int32_t n = NumCalibPoints();
  const TViewSpec v{Width(), Height(), d->view.TopLeft, d->view.Magnify, false};
  const double r2 = static_cast<double>(LiveGeorefPickRadius) * LiveGeorefPickRadius;
  std::int32_t best = 0;
  double bestD2 = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    TPoint p;
    if (!d->CalibPointAt(i, p)) continue;
    double cx = 0, cy = 0;
    ToView(v, p.x, p.y, cx, cy);
    const double d2 = (cx - X) * (cx - X) + (cy - Y) * (cy - Y);
    if (d2 <= r2 && (best == 0 || d2 < bestD2)) {
      best = i;
      bestD2 = d2;
    }
  }
  return best;
}

std::int32_t TGeoMap::LiveGeorefIndex() const noexcept {
  return d->GeorefDragHoldsCalibration() ? d->georef.Index : 0;
}

TCalibResiduals TGeoMap::GeorefResiduals() const {
  return d->calib.CalibModel() == cmParabolicIp ? LineResiduals(d->calib) : d->calib.CalibResiduals();
}

bool TGeoMap::ShowResiduals() const noexcept { return d->georef.ShowResiduals; }

void TGeoMap::SetShowResiduals(bool value) {
  d->CheckThread();
  if (d->georef.ShowResiduals == value) return;
  d->georef.ShowResiduals = value;
  d->Changed();
}

double TGeoMap::ResidualScale() const noexcept { return d->georef.ResidualScale; }

void TGeoMap::SetResidualScale(double value) {
  d->CheckThread();
  if (!std::isfinite(value) || value <= 0) return;
  d->georef.ResidualScale = value;
  d->Changed();
}

// ---- Cancelling the drag (the mouse events are modes/livegeoref.cpp's) -------------------------------

bool TGeoMapPrivate::CancelGeorefDrag() {
  TGeoMapGeoref& g = georef;
  if (g.Index == 0) return false;
  if (!GeorefDragHoldsCalibration()) {
    // Restoring would undo what the host changed since the drag began.
    EndGeorefDragKeepingCalibration();
    return true;
  }
  calib = std::move(*g.Saved);
  calib.SetComponentName(q->Name());
  g.Saved.reset();
  g.Index = 0;
  g.Cancelled = true;
  Changed();
  return true;
}

// ---- Drawing ------------------------------------------------------------------------------------------

void TGeoMapPrivate::DrawLiveGeoref(TCanvas& c, const TViewSpec& v) {
  if (!georef.ShowResiduals && mouse.MouseAction != maLiveGeoref) return;
  if (view.MapImgName.empty() || q->Designing()) return;
  const std::int32_t n = CountPoints(calib);
  if (n == 0) return;
  const TCalibResiduals res = q->GeorefResiduals();
  TCanvasStateKeeper keep(c);
  c.Pen().SetMode(pmCopy);
  c.Pen().SetStyle(psSolid);
  c.Brush().SetStyle(bsClear);
  const double k = georef.ResidualScale * v.Magnify;
  const std::int32_t draggedIndex = q->LiveGeorefIndex();
  for (std::int32_t i = 1; i <= n; ++i) {
    TPoint p;
    if (!CalibPointAt(i, p)) continue;
    double cx = 0, cy = 0;
    ToView(v, p.x, p.y, cx, cy);
    const bool dragged = i == draggedIndex;
    // Radii in logical pixels, scaled to the picture's ratio; the rings stay one pixel apart.
    const std::int32_t r = RatioPixels(dragged ? 6 : 4, v.Ratio);
    if (dragged) {
      // The dragged point's marker is ringed in black so that it shows on light maps too.
      c.Pen().SetColor(clBlack);
      c.Ellipse(Px(cx) - r - 1, Px(cy) - r - 1, Px(cx) + r + 2, Px(cy) + r + 2);
      c.Ellipse(Px(cx) - r + 1, Px(cy) - r + 1, Px(cx) + r, Px(cy) + r);
    }
    c.Pen().SetColor(dragged ? GeorefDragColor : ResidualArrowColor);
    c.Ellipse(Px(cx) - r, Px(cy) - r, Px(cx) + r + 1, Px(cy) + r + 1);
    const std::size_t ri = static_cast<std::size_t>(i - 1);
    if (ri < res.Points.size() && res.Points[ri].Valid) {
      c.Pen().SetColor(ResidualArrowColor);
      Arrow(c, cx, cy, cx + res.Points[ri].ErrorX * k, cy + res.Points[ri].ErrorY * k, v.Ratio);
    }
  }
  // Legend in the top-right corner: RMSE and a bar of 40 control pixels with the error it stands
  // for. Text, bar and margins keep their logical size on a high-density picture.
  const auto px = [&](std::int32_t logical) { return RatioPixels(logical, v.Ratio); };
  const std::string l1 = "RMSE " + Num(res.RMSE) + " px (x " + Num(res.RMSEX) + ", y " + Num(res.RMSEY) + ")";
  const std::int32_t bar = px(40);
  const std::string l2 = "= " + Num(bar / k) + " px error (arrows x" + Num(georef.ResidualScale) + ")";
  c.Font().SetColor(clBlack);
  c.Font().SetSize(px(c.Font().Size()));
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clWhite);
  const std::int32_t th = c.TextHeight(l1);
  const std::int32_t w = std::max(c.TextWidth(l1), bar + px(6) + c.TextWidth(l2));
  const std::int32_t x0 = v.Width - w - px(12), y0 = px(6);
  c.Pen().SetColor(clBlack);
  c.Rectangle(x0 - px(4), y0 - px(3), x0 + w + px(4), y0 + 2 * th + px(6));
  c.TextOut(x0, y0, l1);
  c.Pen().SetColor(ResidualArrowColor);
  const std::int32_t by = y0 + th + px(2) + th / 2;
  Arrow(c, x0, by, x0 + bar, by, v.Ratio);
  c.TextOut(x0 + bar + px(6), y0 + th + px(2), l2);
}

}  // namespace orv
