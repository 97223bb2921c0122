// TSLine: parametric line clipped against a rectangle (Liang-Barsky on an unbounded line).
#include <base/sline.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

bool TSLine::LineFrom2Points(double x1, double y1, double x2, double y2) noexcept {
  FValid = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) &&
           std::isfinite(x2 - x1) && std::isfinite(y2 - y1) && (x1 != x2 || y1 != y2);
  FX = x1;
  FY = y1;
  FDX = x2 - x1;
  FDY = y2 - y1;
  return FValid;
}

bool TSLine::ClipBox(const TRectDouble& box, double& x1, double& y1, double& x2, double& y2) const noexcept {
  if (!FValid) return false;
  if (!std::isfinite(box.Left) || !std::isfinite(box.Right) || !std::isfinite(box.Top) ||
      !std::isfinite(box.Bottom))
    return false;
  const double xmin = std::min(box.Left, box.Right), xmax = std::max(box.Left, box.Right);
  const double ymin = std::min(box.Top, box.Bottom), ymax = std::max(box.Top, box.Bottom);
  double t0 = -std::numeric_limits<double>::infinity();
  double t1 = std::numeric_limits<double>::infinity();
  // Narrow the parameter interval axis by axis; an axis the line runs parallel to either
  // contains the line entirely or not at all.
  auto clipAxis = [&](double p, double d, double lo, double hi) {
    if (d == 0) return p >= lo && p <= hi;
    double ta = (lo - p) / d, tb = (hi - p) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    return t0 < t1;
  };
  if (!clipAxis(FX, FDX, xmin, xmax) || !clipAxis(FY, FDY, ymin, ymax)) return false;
  // Clamp into the box: the parameters carry rounding, the box edges are exact. A parameter may
  // overflow to ±∞ for a box near the limits of double; along an axis the line does not move on,
  // the coordinate stays as it is instead of becoming ∞ × 0 = NaN.
  auto at = [](double p, double d, double t, double lo, double hi) {
    return d == 0 ? p : std::clamp(p + t * d, lo, hi);
  };
  const double ax = at(FX, FDX, t0, xmin, xmax), ay = at(FY, FDY, t0, ymin, ymax);
  const double bx = at(FX, FDX, t1, xmin, xmax), by = at(FY, FDY, t1, ymin, ymax);
  if (ax == bx && ay == by) return false;
  x1 = ax;
  y1 = ay;
  x2 = bx;
  y2 = by;
  return true;
}

}  // namespace orv
