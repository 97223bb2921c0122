// Graticule, fitted curves, UTM grid and calibration point markers as polylines in control
// coordinates: bounded line counts, points that cannot be placed left out, coordinates cut
// far outside the control instead of saturating.
#include "geomap/core/gridlines.h"

#include <base/curvefit.h>
#include <base/numbers.h>
#include <base/rounding.h>
#include <base/sline.h>
#include <geobasics/tmutm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace orv {

namespace {

bool Finite(double v) noexcept { return std::isfinite(v); }

bool InsideLimit(double cx, double cy) noexcept {
  return std::fabs(cx) <= MaxControlCoord && std::fabs(cy) <= MaxControlCoord;
}

// Collects polylines from a stream of control positions. Consecutive points are joined; a
// non-finite point, or Break, ends the current polyline. Segments that leave the square of
// ±MaxControlCoord are cut at its edge so that every stored coordinate rounds without
// saturating and keeps the segment's direction. Polylines of fewer than two points are dropped
// (they draw nothing).
class TPolylineBuilder {
 public:
  explicit TPolylineBuilder(std::vector<std::vector<TPoint>>& out) : FOut(out) {}
  ~TPolylineBuilder() { Break(); }
  TPolylineBuilder(const TPolylineBuilder&) = delete;
  TPolylineBuilder& operator=(const TPolylineBuilder&) = delete;

  void Add(double cx, double cy) {
    if (!Finite(cx) || !Finite(cy)) {
      Break();
      return;
    }
    const bool inside = InsideLimit(cx, cy);
    if (!FHasPrev) {
      if (inside) Start(cx, cy);
    } else if (FPrevInside && inside) {
      Append(cx, cy);
    } else {
      Cut(cx, cy, inside);
    }
    FHasPrev = true;
    FPx = cx;
    FPy = cy;
    FPrevInside = inside;
  }

  void Break() {
    Finish();
    FHasPrev = false;
  }

 private:
  void Start(double cx, double cy) {
    Finish();
    FOut.emplace_back();
    FOpen = true;
    Append(cx, cy);
  }
  void Append(double cx, double cy) { FOut.back().push_back(TPoint{NRound(cx), NRound(cy)}); }
  void Finish() {
    if (FOpen && FOut.back().size() < 2) FOut.pop_back();
    FOpen = false;
  }

  // The segment from the previous point to (cx, cy), one of them beyond the limit: keep the
  // part inside the square (Liang-Barsky).
  void Cut(double cx, double cy, bool inside) {
    const double dx = cx - FPx, dy = cy - FPy;
    double t0 = 0, t1 = 1;
    bool hit = Finite(dx) && Finite(dy);
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{FPx + MaxControlCoord, MaxControlCoord - FPx, FPy + MaxControlCoord,
                                  MaxControlCoord - FPy};
    for (std::size_t k = 0; hit && k < 4; ++k) {
      if (p[k] == 0) {
        if (q[k] < 0) hit = false;
      } else {
        const double r = q[k] / p[k];
        if (p[k] < 0)
          t0 = std::max(t0, r);
        else
          t1 = std::min(t1, r);
      }
    }
    if (!hit || t0 > t1) {
      Finish();
      if (inside) Start(cx, cy);
      return;
    }
    if (!FPrevInside) {
      const double ax = std::clamp(FPx + t0 * dx, -MaxControlCoord, MaxControlCoord);
      const double ay = std::clamp(FPy + t0 * dy, -MaxControlCoord, MaxControlCoord);
      Start(ax, ay);
    }
    if (inside) {
      Append(cx, cy);
    } else {
      Append(std::clamp(FPx + t1 * dx, -MaxControlCoord, MaxControlCoord),
             std::clamp(FPy + t1 * dy, -MaxControlCoord, MaxControlCoord));
      Finish();
    }
  }

  std::vector<std::vector<TPoint>>& FOut;
  bool FOpen = false;  // FOut.back() is the polyline being built
  bool FHasPrev = false;
  bool FPrevInside = false;
  double FPx = 0, FPy = 0;
};

// Number of lines value(i), i = 0, 1, ..., strictly below limit, where value(i) = start + i / f
// (spacing in "per unit", the graticule) or start + i × s (the UTM grid). Returns -1 when the
// count exceeds MaxGridLinesPerDirection or cannot be computed.
template <typename Value>
std::int64_t CountLines(double start, double limit, double estimate, const Value& value) {
  if (!Finite(start) || !Finite(limit)) return -1;
  if (!(start < limit)) return 0;
  const double est = std::ceil(estimate);
  if (!(est >= 0) || est > static_cast<double>(MaxGridLinesPerDirection) + 2) return -1;
  auto c = static_cast<std::int64_t>(est);
  // The estimate is off by at most a rounding step either way.
  while (c > 0 && !(value(c - 1) < limit)) --c;
  for (int k = 0; k < 4 && value(c) < limit; ++k) ++c;
  if (value(c) < limit || c > MaxGridLinesPerDirection) return -1;
  return c;
}

struct TGridContext {
  const TCalibrationEngine& Engine;
  const TViewTransform& View;
  TGridLines& Out;
  std::int32_t MapImgWidth;
  std::int32_t MapImgHeight;
};

// True when lines `spacing` apart, across an extent of `extent` (same unit) that covers
// `imagePixels` map-image pixels, would lie closer than MinGridLineSpacing pixels of the picture:
// such a grid would only flood the picture. An image size of 0 (not known) decides nothing.
bool TooDense(const TGridContext& g, double spacing, double extent, std::int32_t imagePixels) {
  if (imagePixels <= 0) return false;
  const double pixels =
      static_cast<double>(imagePixels) * g.View.Magnify * std::fabs(spacing) / std::fabs(extent);
  return !(pixels >= MinGridLineSpacing);  // NaN too
}

// Control position of a map-image position (unrounded).
void ToControl(const TViewTransform& view, double x, double y, double& cx, double& cy) {
  view.MapImageToControlF(x, y, cx, cy);
}

// Parallels (parallels = true) or meridians of the point models.
void AddGraticuleDirection(const TGridContext& g, bool parallels, double GratLineDist, int segments) {
  const TCornerArray& c = g.Engine.CalibData().Corners;
  const double latLo = std::min(c[gcoBottomLeft].Latit, c[gcoBottomRight].Latit);
  const double latHi = std::max(c[gcoTopLeft].Latit, c[gcoTopRight].Latit);
  const double longLo = std::min(c[gcoTopLeft].Longit, c[gcoBottomLeft].Longit);
  const double longHi = std::max(c[gcoTopRight].Longit, c[gcoBottomRight].Longit);
  const double lo = parallels ? latLo : longLo, hi = parallels ? latHi : longHi;
  const double otherLo = parallels ? longLo : latLo, otherHi = parallels ? longHi : latHi;
  if (!Finite(lo) || !Finite(hi) || !(hi > lo)) return;

  double f = 1;
  if (GratLineDist > 0) {
    f = 1 / GratLineDist;
  } else {
    // The largest power of ten not above the extent (at most 1 degree); a ends in [1, 10)
    // after at most about 330 steps since it is finite and positive.
    double a = std::fabs(hi - lo);
    if (!Finite(a)) return;
    while (a < 1) f *= 10, a *= 10;
  }
  if (!Finite(f) || !(f > 0)) return;
  const double start = std::trunc(lo * f) / f;
  const auto value = [&](std::int64_t i) { return start + static_cast<double>(i) / f; };
  if (TooDense(g, 1 / f, hi - lo, parallels ? g.MapImgHeight : g.MapImgWidth)) return;
  const std::int64_t count = CountLines(start, hi, (hi - start) * f, value);
  const bool conicMeridian = !parallels && g.Engine.CalibModel() == cmConicConformal;
  const int n = conicMeridian ? 1 : segments;
  if (count <= 0 || count * (n + 1) > MaxGraticulePointsPerDirection) return;

  const double span = otherHi - otherLo;
  TPolylineBuilder b(g.Out.Polylines);
  for (std::int64_t i = 0; i < count; ++i) {
    const double v = value(i);
    for (int k = 0; k <= n; ++k) {
      double o = k == 0 ? otherLo : otherLo + k * span / n;
      if (conicMeridian && k == 1) o = otherHi;
      std::int32_t px = 0, py = 0;
      const bool ok =
          parallels ? g.Engine.CalcPixelCoords(v, o, px, py) : g.Engine.CalcPixelCoords(o, v, px, py);
      if (!ok) {
        b.Break();
        continue;
      }
      double cx = 0, cy = 0;
      ToControl(g.View, px, py, cx, cy);
      b.Add(cx, cy);
    }
    b.Break();
  }
}

// One marker at a map-image pixel; markers beyond MaxControlCoord are far outside any control
// and are left out, so that the marker's drawing (±10 pixels) cannot overflow.
void AddMarker(const TGridContext& g, TPoint mapPixel) {
  double cx = 0, cy = 0;
  ToControl(g.View, mapPixel.x, mapPixel.y, cx, cy);
  if (!Finite(cx) || !Finite(cy) || !InsideLimit(cx, cy)) return;
  g.Out.Markers.push_back(TPoint{NRound(cx), NRound(cy)});
  g.Out.MarkerPolylines.push_back(g.Out.Polylines.size());
}

// The fitted curve of one calibration line, walked across the visible columns (parallel) or
// rows (meridian).
void AddFittedCurve(const TGridContext& g, const TCalibLine& line, std::int32_t Width, std::int32_t Height) {
  const bool parallel = line.LineType == gtlParallel;
  TCurveFit fit;
  fit.Init();
  const int np = std::clamp(line.NumPoints, 0, MaxCalLinePoints);
  for (int j = 0; j < np; ++j) {
    const TPoint p = line.CalPoints[static_cast<std::size_t>(j)];
    if (parallel)
      fit.EnterStatValue(p.x, p.y);
    else
      fit.EnterStatValue(p.y, p.x);
  }
  double k0 = 0, k1 = 0, k2 = 0, quality = 0;
  if (!fit.CalcParabolFit(k0, k1, k2, quality)) return;  // fewer than three distinct positions

  const double m = g.View.Magnify;
  const std::int64_t from = parallel ? g.View.TopLeft.x : g.View.TopLeft.y;
  const double limit = static_cast<double>(from) + (parallel ? Width : Height) / m;
  // The walk ends at the first pixel at or beyond the limit; pixels are 32-bit.
  std::int64_t n = 0;
  if (limit > static_cast<double>(from)) {
    const double last =
        std::min(std::ceil(limit), static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    n = static_cast<std::int64_t>(last) - from;
  }
  const std::int64_t stride = n > MaxCurveSteps ? (n + MaxCurveSteps - 1) / MaxCurveSteps : 1;
  const std::int64_t steps = (n + stride - 1) / stride;
  TPolylineBuilder b(g.Out.Polylines);
  for (std::int64_t i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(std::min(from + i * stride, from + n));
    std::int32_t u = 0;
    if (!TryNRound(k0 + k1 * t + k2 * t * t, u)) {
      b.Break();
      continue;
    }
    double cx = 0, cy = 0;
    if (parallel)
      ToControl(g.View, t, u, cx, cy);
    else
      ToControl(g.View, u, t, cx, cy);
    b.Add(cx, cy);
  }
}

// Control coordinate of a grid line end: rounded as MapImageToControl where that cannot
// saturate, else kept unrounded so that the line keeps its direction.
double GridEnd(double v) { return std::fabs(v) <= MaxControlCoord ? RoundHalfEven(v) : v; }

// One UTM grid line through two map-image pixels, clipped to the image in the control.
void AddGridLine(const TGridContext& g, const TRectDouble& box, TPoint p0, TPoint p1) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ToControl(g.View, p0.x, p0.y, x0, y0);
  ToControl(g.View, p1.x, p1.y, x1, y1);
  TSLine line;
  if (!line.LineFrom2Points(GridEnd(x0), GridEnd(y0), GridEnd(x1), GridEnd(y1))) return;
  double a = 0, b = 0, c = 0, d = 0;
  if (!line.ClipBox(box, a, b, c, d)) return;
  g.Out.Polylines.push_back({TPoint{NRound(a), NRound(b)}, TPoint{NRound(c), NRound(d)}});
}

void AddUTMGrid(const TGridContext& g, std::int32_t MapImgWidth, std::int32_t MapImgHeight,
                std::int32_t UTMGridDist) {
  const TCalibData& data = g.Engine.CalibData();
  // Corners projected in the map's own zone and hemisphere, the frame of the grid line
  // functions; only without a zone does each corner take its own.
  std::array<double, 4> E{}, N{};
  for (std::size_t i = 0; i < 4; ++i) {
    const TCoords& c = data.Corners[i];
    if (data.UTMZone >= 1 && data.UTMZone <= 60) {
      constexpr double rad = std::numbers::pi / 180;
      double tx = 0, ty = 0;
      LatLongToTM(c.Latit * rad, c.Longit * rad, UTMCentralMeridian(data.UTMZone), data.Ellipsoid, tx, ty);
      E[i] = tx * 0.9996 + 500000.0;
      N[i] = ty * 0.9996 + (data.UTMSouth ? 10000000.0 : 0.0);
    } else {
      int zone = 0;
      LatLongToUTM(c.Latit, c.Longit, data.Ellipsoid, zone, E[i], N[i]);
    }
  }
  double s = UTMGridDist;
  if (UTMGridDist < 1) {
    // Round125 keeps NaN, infinities and the sign; an extent that is not finite gives 0 here
    // (then the line count is not finite either and no lines are drawn).
    const double a = std::fabs(N[gcoTopLeft] - N[gcoBottomLeft]) / 10;
    const double d = Finite(a) && a > 0 ? Round125(a) : 0;
    s = std::max(d, 1.0);
  }

  const TPoint c0 = g.View.MapImageToControl(TPoint{0, 0});
  const TPoint c1 = g.View.MapImageToControl(TPoint{MapImgWidth, MapImgHeight});
  const TRectDouble box{static_cast<double>(c0.x), static_cast<double>(c0.y), static_cast<double>(c1.x),
                        static_cast<double>(c1.y)};

  const double nStart = std::trunc(N[gcoBottomLeft] / s) * s;
  const double nLimit = N[gcoTopLeft] + s;
  const auto northing = [&](std::int64_t i) { return nStart + static_cast<double>(i) * s; };
  const std::int64_t nCount = TooDense(g, s, N[gcoTopLeft] - N[gcoBottomLeft], MapImgHeight)
                                  ? 0
                                  : CountLines(nStart, nLimit, (nLimit - nStart) / s, northing);
  for (std::int64_t i = 0; i < nCount; ++i) {
    bool v0 = false, v1 = false;
    const double n = northing(i);
    const std::int32_t y0 = g.Engine.CalcUTMyFromNorthingX(n, 0, v0);
    const std::int32_t y1 = g.Engine.CalcUTMyFromNorthingX(n, MapImgWidth, v1);
    if (v0 && v1) AddGridLine(g, box, TPoint{0, y0}, TPoint{MapImgWidth, y1});
  }

  const double eStart = std::trunc(E[gcoBottomLeft] / s) * s;
  const double eLimit = E[gcoBottomRight];
  const auto easting = [&](std::int64_t i) { return eStart + static_cast<double>(i) * s; };
  const std::int64_t eCount = TooDense(g, s, E[gcoBottomRight] - E[gcoBottomLeft], MapImgWidth)
                                  ? 0
                                  : CountLines(eStart, eLimit, (eLimit - eStart) / s, easting);
  for (std::int64_t i = 0; i < eCount; ++i) {
    bool v0 = false, v1 = false;
    const double e = easting(i);
    const std::int32_t x0 = g.Engine.CalcUTMxFromEastingY(e, 0, v0);
    const std::int32_t x1 = g.Engine.CalcUTMxFromEastingY(e, MapImgHeight, v1);
    if (v0 && v1) AddGridLine(g, box, TPoint{x0, 0}, TPoint{x1, MapImgHeight});
  }
}

}  // namespace

TGridParts GridParts(TShowGrat ShowGrat, TCalibModel Model, std::int32_t NumCalQuads) noexcept {
  TGridParts r;
  if (Model == cmUndefined) return r;
  const bool lines = ShowGrat == sgLines || ShowGrat == sgPointsAndLines;
  const bool grid = ShowGrat == sgUTMGrid || ShowGrat == sgPointsAndUTMGrid;
  switch (Model) {
    case cmParabolicIp:
      r.Lines = lines;
      break;
    case cmBiquadraticPn:
      r.Lines = lines && NumCalQuads >= 6;
      break;
    case cmConicConformal:
    case cmMillerCylindrical:
    case cmEquiRect:
    case cmUTM:
      r.Lines = lines && NumCalQuads >= 3;
      break;
    default:
      return TGridParts{};  // a value outside the enumeration
  }
  r.UTMGrid = Model == cmUTM && grid && NumCalQuads >= 3;
  r.Points = ShowGrat == sgPoints || ShowGrat == sgPointsAndLines ||
             (Model == cmUTM && ShowGrat == sgPointsAndUTMGrid);
  return r;
}

TGridLines ComputeGridLines(const TCalibrationEngine& Engine, const TViewTransform& View, std::int32_t Width,
                            std::int32_t Height, std::int32_t MapImgWidth, std::int32_t MapImgHeight,
                            TShowGrat ShowGrat, double GratLineDist, std::int32_t UTMGridDist) {
  TGridLines out;
  if (!Finite(View.Magnify) || !(View.Magnify > 0)) return out;
  const TCalibData& data = Engine.CalibData();
  const TCalibModel model = Engine.CalibModel();
  const TGridParts parts = GridParts(ShowGrat, model, data.NumCalQuads);
  const TGridContext g{Engine, View, out, MapImgWidth, MapImgHeight};

  if (model == cmParabolicIp) {
    const int lines = std::clamp(data.NumCalLines, 0, MaxCalLines);
    for (int i = 0; i < lines; ++i) {
      const TCalibLine& line = data.CalLines[static_cast<std::size_t>(i)];
      if (parts.Lines) AddFittedCurve(g, line, Width, Height);
      if (parts.Points)
        for (int j = 0; j < std::clamp(line.NumPoints, 0, MaxCalLinePoints); ++j)
          AddMarker(g, line.CalPoints[static_cast<std::size_t>(j)]);
    }
    return out;
  }

  if (parts.Lines) {
    // Segments per line; the conic meridians are single straight segments (see above).
    const int segments = model == cmEquiRect || model == cmUTM ? 10 : 100;
    AddGraticuleDirection(g, true, GratLineDist, segments);
    AddGraticuleDirection(g, false, GratLineDist, segments);
  }
  if (parts.UTMGrid) AddUTMGrid(g, MapImgWidth, MapImgHeight, UTMGridDist);
  if (parts.Points)
    for (int j = 0; j < std::clamp(data.NumCalQuads, 0, MaxCalQuads); ++j) {
      const TCalQuad& q = data.CalQuads[static_cast<std::size_t>(j)];
      AddMarker(g, TPoint{q.MapX, q.MapY});
    }
  return out;
}

}  // namespace orv
