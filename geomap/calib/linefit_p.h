// Not installed: straight-line and parabola least-squares fits with the degeneracy rules the calibration
// models need.
#pragma once

namespace orv {

/// Arc tangent of dx / dy in radians without the division: the reduction works on |dx| and |dy|
/// directly (Cephes' rational approximation after reduction to a ratio of at most 0.66). dy must
/// not be 0. Agrees with std::atan(dx / dy) to a few units in the last place. Inline and written
/// with selections instead of branches, so that loops over many values vectorise; it is several
/// times faster than the library call in the conic pole search, which takes 100 000 arc tangents
/// per edit.
inline double FastAtanOfRatio(double dx, double dy) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kMoreBits = 6.123233995736765886130e-17;
  const double ax = dx < 0 ? -dx : dx;
  const double ay = dy < 0 ? -dy : dy;
  const bool big = ax > 2.41421356237309504880 * ay;
  const bool mid = ax > 0.66 * ay;
  const double num = big ? -ay : mid ? ax - ay : ax;
  const double den = big ? ax : mid ? ax + ay : ay;
  const double base = big ? kPi / 2 : mid ? kPi / 4 : 0.0;
  const double extra = big ? kMoreBits : mid ? 0.5 * kMoreBits : 0.0;
  const double u = num / den;
  const double z = u * u;
  const double p =
      (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z -
       1.228866684490136173410e2) *
          z -
      6.485021904942025371773e1;
  const double q =
      ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) *
           z +
       4.853903996359136964868e2) *
          z +
      1.945506571482613964425e2;
  const double r = base + (u * (z * p / q) + u + extra);
  return (dx < 0) != (dy < 0) ? -r : r;
}

/// Arc tangent in radians, within a few units in the last place of std::atan for every finite x;
/// ±π/2 for infinities, NaN for NaN.
inline double FastAtan(double x) { return FastAtanOfRatio(x, 1.0); }

/// Least-squares straight line y = Slope·x + Intercept through n pairs.
///
/// Returns false (Slope and Intercept untouched) when fewer than two distinct abscissae exist or
/// when an input is not finite: such a "fit" has no defined slope. The sums are taken about the
/// first abscissa and ordinate, so pixel distances of millions do not lose the digits that matter.
bool FitStraightLine(const double* x, const double* y, int n, double& Slope, double& Intercept);

/// Least-squares parabola y = C0 + C1·x + C2·x² through n pairs.
///
/// Three or more distinct abscissae give the parabola; exactly two give the straight line through
/// their least-squares fit (C2 = 0), so a duplicated point never makes the system singular; fewer
/// give false with the coefficients untouched. Non-finite input gives false.
bool FitParabola(const double* x, const double* y, int n, double& C0, double& C1, double& C2);

/// Number of distinct values among x[0..n-1], counted up to `limit` (at most 8; the count stops there).
int CountDistinct(const double* x, int n, int limit);

}  // namespace orv
