// Straight-line and parabola least-squares fits with explicit degeneracy rules.
#include <geomap/calib/linefit_p.h>

#include <cmath>

namespace orv {

int CountDistinct(const double* x, int n, int limit) {
  if (limit > 8) limit = 8;
  int count = 0;
  double seen[8];
  for (int i = 0; i < n && count < limit; ++i) {
    bool isNew = true;
    for (int j = 0; j < count; ++j)
      if (seen[j] == x[i]) {
        isNew = false;
        break;
      }
    if (isNew) {
      if (count < 8) seen[count] = x[i];
      ++count;
    }
  }
  return count;
}

bool FitStraightLine(const double* x, const double* y, int n, double& Slope, double& Intercept) {
  if (n < 2) return false;
  const double x0 = x[0];
  const double y0 = y[0];
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  bool distinct = false;
  for (int i = 0; i < n; ++i) {
    const double dx = x[i] - x0;
    const double dy = y[i] - y0;
    if (dx != 0.0) distinct = true;
    sx += dx;
    sy += dy;
    sxx += dx * dx;
    sxy += dx * dy;
  }
  if (!distinct || !std::isfinite(sxx) || !std::isfinite(sxy) || !std::isfinite(sy)) return false;
  const double mx = sx / n;
  const double my = sy / n;
  const double cxx = sxx - sx * mx;
  if (!(cxx > 0.0)) return false;
  const double k = (sxy - sx * my) / cxx;
  const double d = (my - k * mx) + y0 - k * x0;
  if (!std::isfinite(k) || !std::isfinite(d)) return false;
  Slope = k;
  Intercept = d;
  return true;
}

bool FitParabola(const double* x, const double* y, int n, double& C0, double& C1, double& C2) {
  const int distinct = CountDistinct(x, n, 3);
  if (distinct < 2) return false;
  if (distinct == 2) {
    double k = 0, d = 0;
    if (!FitStraightLine(x, y, n, k, d)) return false;
    C0 = d;
    C1 = k;
    C2 = 0.0;
    return true;
  }
  // Normal equations in the centred and scaled abscissa u = (x - m)/s, solved by Cramer's rule
  // on the 3 × 3 system; well conditioned because u lies in about -1..1.
  double m = 0;
  for (int i = 0; i < n; ++i) m += x[i];
  m /= n;
  double s = 0;
  for (int i = 0; i < n; ++i) s = std::fmax(s, std::fabs(x[i] - m));
  if (!(s > 0.0) || !std::isfinite(s)) return false;
  double s0 = n, s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (int i = 0; i < n; ++i) {
    const double u = (x[i] - m) / s;
    const double u2 = u * u;
    s1 += u;
    s2 += u2;
    s3 += u2 * u;
    s4 += u2 * u2;
    t0 += y[i];
    t1 += y[i] * u;
    t2 += y[i] * u2;
  }
  // | s0 s1 s2 | |a|   |t0|
  // | s1 s2 s3 | |b| = |t1|
  // | s2 s3 s4 | |c|   |t2|
  const double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
  const double a = (t0 * (s2 * s4 - s3 * s3) - s1 * (t1 * s4 - s3 * t2) + s2 * (t1 * s3 - s2 * t2)) / det;
  const double b = (s0 * (t1 * s4 - t2 * s3) - t0 * (s1 * s4 - s3 * s2) + s2 * (s1 * t2 - t1 * s2)) / det;
  const double c = (s0 * (s2 * t2 - s3 * t1) - s1 * (s1 * t2 - t1 * s2) + t0 * (s1 * s3 - s2 * s2)) / det;
  // Back to x: a + b·u + c·u² with u = (x - m)/s.
  const double c2 = c / (s * s);
  const double c1 = b / s - 2.0 * c * m / (s * s);
  const double c0 = a - b * m / s + c * m * m / (s * s);
  if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2)) return false;
  C0 = c0;
  C1 = c1;
  C2 = c2;
  return true;
}

}  // namespace orv
