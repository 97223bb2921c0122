// Pixel/geographic transforms of every model, the line parabolas, corners, resolution and the map-area test.
#include <base/numbers.h>
#include <base/rounding.h>
#include <geomap/calib/calibration.h>
#include <geomap/calib/linefit_p.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kEarthRadius = 6378000.0;  // sphere of the resolution

// Evaluates c[0] + c[1]·u + c[2]·v; the coefficient arrays hold two such triples back to back,
// picked by offset 0 or 3.
double Affine3(const double* c, double u, double v) { return c[0] + c[1] * u + c[2] * v; }

// Full second-order polynomial in u and v; the 12-element arrays hold two sets of six, picked by
// offset 0 or 6.
double Quad6(const double* c, double u, double v) {
  return c[0] + c[1] * u + c[2] * v + c[3] * u * u + c[4] * u * v + c[5] * v * v;
}

}  // namespace

// Inside only when the point lies strictly on the same side of all four edges, walked as corner
// 0→3→2→1→0. The test works for a convex quadrilateral of either winding. A point on an edge, a
// degenerate closing edge (r == 0) or a NaN input makes a product that is not > 0, so the result
// is false.
bool PositionInMap(double Latit, double Longit, const TCornerArray& Corners) {
  const auto& c = Corners;
  const double r =
      (c[3].Latit - c[0].Latit) * (c[0].Longit - Longit) + (c[3].Longit - c[0].Longit) * (Latit - c[0].Latit);
  for (int k = 0; k < 3; ++k) {
    const double s = (c[k].Latit - c[k + 1].Latit) * (c[k + 1].Longit - Longit) +
                     (c[k].Longit - c[k + 1].Longit) * (Latit - c[k + 1].Latit);
    if (!(s * r > 0.0)) return false;
  }
  return true;
}

// Rows are 1-based like FGratMat's; a row outside the matrix counts as not fitted.
bool TCalibrationEngine::GratRowFitted(int row) const noexcept {
  return row >= 1 && row <= static_cast<int>(FGratFitted.size()) &&
         FGratFitted[static_cast<std::size_t>(row - 1)];
}

// Only with FLongShift set, moves Long by whole turns to within 180° of FLongRef. Example:
// FLongRef 170, Long −175 gives d = −345 and round(−0.958) = −1, so the result is 185.
double TCalibrationEngine::ToMapSide(double Long) const noexcept {
  if (!FLongShift || !std::isfinite(Long)) return Long;
  const double d = Long - FLongRef;
  if (d > 180.0 || d < -180.0) return Long - 360.0 * std::round(d / 360.0);
  return Long;
}

// Builds one row per calibration line with column 1 as kind (1 parallel, 0 meridian), column 2 as
// the line's value and columns 3–5 as the parabola c0 + c1·u + c2·u². FGratFitted marks rows whose
// parabola is valid. Returns true only with at least two fitted parallels and two meridians.
bool TCalibrationEngine::RecalcGratMat() {
  const int n = std::clamp(FCalibData.NumCalLines, 0, MaxCalLines);
  // At least one row, so the matrix is never empty even with no lines.
  FGratMat.Resize(5, std::max(n, 1));
  FGratMat.Fill(0.0);
  FGratFitted.assign(static_cast<std::size_t>(std::max(n, 1)), false);
  int parallels = 0, meridians = 0;
  double u[MaxCalLinePoints], v[MaxCalLinePoints];
  for (int i = 0; i < n; ++i) {
    const TCalibLine& line = FCalibData.CalLines[static_cast<std::size_t>(i)];
    const bool parallel = line.LineType == gtlParallel;
    FGratMat.SetVal(1, i + 1, parallel ? 1.0 : 0.0);
    FGratMat.SetVal(2, i + 1, line.LineValue);
    const int np = std::clamp(line.NumPoints, 0, MaxCalLinePoints);
    // A parabola needs three points; such a line keeps its kind and value but stays unfitted.
    if (np <= 2) continue;
    for (int k = 0; k < np; ++k) {
      const TPoint& p = line.CalPoints[static_cast<std::size_t>(k)];
      u[k] = parallel ? p.x : p.y;  // a parallel gives the row from the column, a meridian the reverse
      v[k] = parallel ? p.y : p.x;
    }
    double c0 = 0, c1 = 0, c2 = 0;
    // A failed fit leaves the row zero and unfitted, so both parabolic transforms skip it.
    if (!FitParabola(u, v, np, c0, c1, c2)) continue;
    FGratMat.SetVal(3, i + 1, c0);
    FGratMat.SetVal(4, i + 1, c1);
    FGratMat.SetVal(5, i + 1, c2);
    FGratFitted[static_cast<std::size_t>(i)] = true;
    ++(parallel ? parallels : meridians);
  }
  if (parallels >= 2 && meridians >= 2) return true;
  // Too few curves: the matrix is reset to one unfitted row, which makes ParabolicPixelCoords fail
  // on rows < 4 and ParabolicGeo fail on its counts.
  FGratMat.Resize(5, 1);
  FGratMat.Fill(0.0);
  FGratFitted.assign(1, false);
  return false;
}

// Latitude (or longitude) by interpolation between the two curves of that kind nearest to the pixel.
bool TCalibrationEngine::ParabolicGeo(double x, double y, bool latitude, double& result) const {
  const int rows = FGratMat.NrOfRows();
  int parallels = 0, meridians = 0;
  for (int r = 1; r <= rows; ++r) {
    if (!GratRowFitted(r)) continue;
    ++(NRound(FGratMat.GetVal(1, r)) == 1 ? parallels : meridians);
  }
  // Both kinds are required even when only one is used, matching the rule RecalcGratMat applies.
  if (parallels < 2 || meridians < 2) return false;
  const int kind = latitude ? 1 : 0;
  const double along = latitude ? x : y;   // the curve's argument
  const double across = latitude ? y : x;  // the coordinate the curve gives
  // a and b are the rows of the nearest and second-nearest curve, measured by |across −
  // curve(along)|; 0 means none yet.
  int a = 0, b = 0;
  double ra = std::numeric_limits<double>::infinity(), rb = ra;
  for (int r = 1; r <= rows; ++r) {
    if (!GratRowFitted(r) || NRound(FGratMat.GetVal(1, r)) != kind) continue;
    const double c0 = FGratMat.GetVal(3, r), c1 = FGratMat.GetVal(4, r), c2 = FGratMat.GetVal(5, r);
    const double res = std::fabs(across - (c0 + c1 * along + c2 * along * along));
    // A new best pushes the previous best down to second place.
    if (a == 0 || res < ra) {
      b = a;
      rb = ra;
      a = r;
      ra = res;
    } else if (b == 0 || res < rb) {
      b = r;
      rb = res;
    }
  }
  if (a == 0 || b == 0) return false;
  auto at = [&](int r) {
    return FGratMat.GetVal(3, r) + FGratMat.GetVal(4, r) * along + FGratMat.GetVal(5, r) * along * along;
  };
  const double qa = at(a), qb = at(b);
  // Two curves passing through the same point here would divide by zero.
  if (qa == qb) return false;
  const double va = FGratMat.GetVal(2, a), vb = FGratMat.GetVal(2, b);
  // Linear in the across coordinate and extrapolates beyond the pair. Example: curve a at row 100
  // with value 48, curve b at row 200 with value 47, pixel row 150: 47 + 1·(−50)/(−100) = 47.5.
  result = vb + (va - vb) * (across - qb) / (qa - qb);
  return std::isfinite(result);
}

// Interpolates a parallel's parabola for Lat and a meridian's for Long from the two nearest fitted
// lines of each kind, then intersects the two curves.
bool TCalibrationEngine::ParabolicPixelCoords(double Lat, double Long, double& x, double& y) const {
  const int rows = FGratMat.NrOfRows();
  // A reset matrix has one row; four is the least that can hold two curves of each kind.
  if (rows < 4) return false;
  // The two fitted lines of a kind whose values are nearest to the wanted value.
  auto nearestTwo = [&](int kind, double value, int& n1, int& n2) {
    n1 = n2 = 0;
    double d1 = 0, d2 = 0;
    for (int r = 1; r <= rows; ++r) {
      if (!GratRowFitted(r) || NRound(FGratMat.GetVal(1, r)) != kind) continue;
      const double d = std::fabs(FGratMat.GetVal(2, r) - value);
      if (n1 == 0 || d < d1) {
        n2 = n1;
        d2 = d1;
        n1 = r;
        d1 = d;
      } else if (n2 == 0 || d < d2) {
        n2 = r;
        d2 = d;
      }
    }
    return n1 != 0 && n2 != 0;
  };
  int p1, p2, m1, m2;
  if (!nearestTwo(1, Lat, p1, p2) || !nearestTwo(0, Long, m1, m2)) return false;
  // Blends the coefficients linearly by value. Example: v1 = 48, v2 = 47, value = 47.25 gives f =
  // 0.25, so each coefficient is b + 0.25·(a − b).
  auto interpolate = [&](int n1, int n2, double value, double c[3]) {
    const double v1 = FGratMat.GetVal(2, n1), v2 = FGratMat.GetVal(2, n2);
    if (v1 == v2) return false;
    const double f = (value - v2) / (v1 - v2);
    for (int k = 0; k < 3; ++k) {
      const double a = FGratMat.GetVal(3 + k, n1), b = FGratMat.GetVal(3 + k, n2);
      c[k] = b + (a - b) * f;
    }
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
  };
  double P[3], M[3];
  if (!interpolate(p1, p2, Lat, P) || !interpolate(m1, m2, Long, M)) return false;
  auto Pf = [&](double u) { return P[0] + P[1] * u + P[2] * u * u; };  // row from column
  auto Mf = [&](double u) { return M[0] + M[1] * u + M[2] * u * u; };  // column from row

  // Fixed-point start: column 500, then row from column and column from row in turn for 15 rounds.
  double cx = 500.0, cy = 0.0;
  bool diverged = false;
  for (int it = 0; it < 15; ++it) {
    cy = Pf(cx);
    cx = Mf(cy);
    // Counts as diverged only when both coordinates exceed 50000 in size.
    if (std::fabs(cx) > 50000.0 && std::fabs(cy) > 50000.0) {
      diverged = true;
      break;
    }
  }
  // Accepts u when the round trip through both curves returns to it within a relative 1e-6.
  auto converged = [&](double u) {
    const double F = Mf(Pf(u)) - u;
    return std::isfinite(F) && std::fabs(F) <= 1e-6 * (1.0 + std::fabs(u));
  };
  if (diverged || !std::isfinite(cx) || !converged(cx)) {
    // The fixed-point iteration contracts only while the product of the two slopes stays below
    // 1; Newton's method on F(u) = M(P(u)) − u finishes the other cases.
    double u = (diverged || !std::isfinite(cx)) ? 500.0 : cx;
    bool ok = false;
    for (int it = 0; it < 60; ++it) {
      const double py = Pf(u);
      const double F = Mf(py) - u;
      // Chain rule: M′(P(u))·P′(u) − 1, with both derivatives taken from the parabola
      // coefficients.
      const double dF = (M[1] + 2.0 * M[2] * py) * (P[1] + 2.0 * P[2] * u) - 1.0;
      if (!std::isfinite(F) || !std::isfinite(dF) || dF == 0.0) break;
      const double step = F / dF;
      u -= step;
      if (!std::isfinite(u)) break;
      // Stops once the step is negligible, but the result is kept only if the residual test also
      // passes.
      if (std::fabs(step) <= 1e-10 * (1.0 + std::fabs(u))) {
        ok = converged(u);
        break;
      }
    }
    if (!ok) return false;
    cx = u;
    cy = Pf(cx);
  }
  // After the fixed-point steps the pair is the last one they produced: y = P(x) of the previous
  // column and x = M(y).
  if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
  x = cx;
  y = cy;
  return true;
}

// Converts one coordinate per call under the current model; value stays 0 on any failure.
bool TCalibrationEngine::GeoAt(double x, double y, bool latitude, double& value) const {
  value = 0.0;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  double r = 0.0;
  switch (FCalibModel) {
    case cmParabolicIp:
      if (!ParabolicGeo(x, y, latitude, r)) return false;
      break;
    case cmBiquadraticPn:
      r = Quad6(&FCalParsPLSP[latitude ? 0 : 6], x, y);
      break;
    case cmConicConformal: {
      const auto& c = FConicPars;
      if (c[2] == 0.0 || c[4] == 0.0) return false;  // not fitted yet
      const double dx = x - c[0], dy = y - c[1];
      if (latitude) {
        // Conic model: latitude is linear in the distance from the centre (c[0], c[1]) and
        // longitude is linear in the angle about it.
        r = c[2] * std::sqrt(dx * dx + dy * dy) + c[3];
      } else {
        if (dy == 0.0) return false;  // on the pole's row the angle is undefined
        r = c[4] * std::atan(dx / dy) + c[5];
      }
      break;
    }
    case cmMillerCylindrical: {
      const auto& c = FMillercylPar;
      if (latitude) {
        if (c[0] == 0.0) return false;
        // Inverts the logarithm CalcPixelCoordsF uses for the row, so both directions share
        // FMillercylPar.
        const double m = (y - c[1]) / c[0];
        r = (std::atan(std::exp(m)) - kPi / 4) * 143.2394487827058;
      } else {
        if (c[2] == 0.0) return false;
        // The column is linear in longitude in radians; the result is converted back to degrees.
        r = (x - c[3]) / c[2] * 180.0 / kPi;
      }
      break;
    }
    case cmEquiRect:
      r = Affine3(&FEquRectPLSP[latitude ? 0 : 3], x, y);
      break;
    case cmUTM: {
      const int zone = FCalibData.UTMZone;
      if (zone < 1 || zone > 60) return false;
      // The affine maps pixels to northing (offset 0) and easting (offset 3) in the map's zone
      // before the grid-to-geographic conversion.
      const double northing = Affine3(&FEquRectPLSP[0], x, y);
      const double easting = Affine3(&FEquRectPLSP[3], x, y);
      if (!std::isfinite(northing) || !std::isfinite(easting)) return false;
      double la = 0, lo = 0;
      UTMToLatLong(easting, northing, zone, FCalibData.UTMSouth, FCalibData.Ellipsoid, la, lo);
      r = latitude ? la : lo;
      break;
    }
    default:
      return false;
  }
  if (!std::isfinite(r)) return false;
  value = r;
  return true;
}

bool TCalibrationEngine::CalcGeoCoords(double x, double y, double& Lat, double& Long) const {
  // Long is computed only after Lat succeeds; any failure leaves both outputs at 0.
  const bool ok = GeoAt(x, y, true, Lat) && GeoAt(x, y, false, Long) && NormalizeLatitude(Lat);
  if (!ok) {
    Lat = 0.0;
    Long = 0.0;
  }
  return ok;
}

double TCalibrationEngine::CalcLatitude(int x, int y, bool& Valid) const {
  double la = 0;
  // A latitude beyond the poles is no position on the Earth: not valid, and 0 like every other
  // invalid result, so a caller that ignores the flag cannot use it. One beyond a pole only by
  // rounding is the pole.
  Valid = GeoAt(x, y, true, la) && NormalizeLatitude(la);
  return Valid ? la : 0.0;
}

double TCalibrationEngine::CalcLongitude(int x, int y, bool& Valid) const {
  double lo = 0;
  Valid = GeoAt(x, y, false, lo);
  return Valid ? lo : 0.0;
}

namespace {
// Pixel position of a conic model; `roundYFirst` takes x from the rounded row as the integer form does.
bool ConicPixel(const std::array<double, 6>& c, double Lat, double Long, bool roundYFirst, double& x,
                double& y) {
  // Inverse of GeoAt's conic branch. The angle gives t = dx/dy, and the radial distance divided by
  // √(1 + t²) is |dy|. Its sign follows the hemisphere of Lat, and x then follows from dy·t.
  if (c[2] == 0.0 || c[4] == 0.0) return false;
  const double t = std::tan((Long - c[5]) / c[4]);
  const double d = (Lat - c[3]) / c[2] / std::sqrt(t * t + 1.0);
  double yy = Lat < 0 ? c[1] - d : c[1] + d;
  if (!std::isfinite(yy)) return false;
  // With rounding, x lies on the integer row actually returned rather than on the exact one.
  if (roundYFirst) {
    std::int32_t iy = 0;
    if (!TryNRound(yy, iy)) return false;
    yy = iy;
  }
  const double xx = c[0] + (yy - c[1]) * t;
  if (!std::isfinite(xx)) return false;
  x = xx;
  y = yy;
  return true;
}
}  // namespace

bool TCalibrationEngine::CalcPixelCoordsF(double Lat, double Long, double& x, double& y) const {
  if (!std::isfinite(Lat) || !std::isfinite(Long)) return false;
  double xx = 0, yy = 0;
  switch (FCalibModel) {
    case cmParabolicIp:
      if (!ParabolicPixelCoords(Lat, Long, xx, yy)) return false;
      break;
    case cmBiquadraticPn: {
      // Longitude is first brought to the map's side of the ±180° line so the fitted polynomials
      // see continuous values.
      const double lo = ToMapSide(Long);
      xx = Quad6(&FCalParsSPPL[0], Lat, lo);
      yy = Quad6(&FCalParsSPPL[6], Lat, lo);
      break;
    }
    case cmConicConformal:
      if (!ConicPixel(FConicPars, Lat, ToMapSide(Long), false, xx, yy)) return false;
      break;
    case cmMillerCylindrical: {
      const auto& c = FMillercylPar;
      xx = c[2] * (ToMapSide(Long) * kPi / 180.0) + c[3];
      const double t = std::tan(Lat * 1.2566370614359172 / 180.0 + 0.7853981633974483);
      if (!(t > 0.0)) return false;  // beyond about ±112.5° the logarithm has no real value
      yy = c[0] * std::log(t) + c[1];
      break;
    }
    case cmEquiRect: {
      const double lo = ToMapSide(Long);
      xx = Affine3(&FEquRectSPPL[0], Lat, lo);
      yy = Affine3(&FEquRectSPPL[3], Lat, lo);
      break;
    }
    case cmUTM: {
      const int zone = FCalibData.UTMZone;
      if (zone < 1 || zone > 60) return false;
      double tx = 0, ty = 0;
      LatLongToTM(Lat * kDegToRad, Long * kDegToRad, UTMCentralMeridian(zone), FCalibData.Ellipsoid, tx, ty);
      // Standard UTM scale factor 0.9996, false easting 500000 m, and false northing 10000000 m in
      // the southern hemisphere.
      const double easting = tx * 0.9996 + 500000.0;
      const double northing = ty * 0.9996 + (FCalibData.UTMSouth ? 10000000.0 : 0.0);
      // Northing is the first argument and easting the second, as in CalcPixelCoordsUTM.
      xx = Affine3(&FEquRectSPPL[0], northing, easting);
      yy = Affine3(&FEquRectSPPL[3], northing, easting);
      break;
    }
    default:
      return false;
  }
  if (!std::isfinite(xx) || !std::isfinite(yy)) return false;
  x = xx;
  y = yy;
  return true;
}

// The conic model rounds the row before deriving x; every other model rounds both floating results
// independently.
bool TCalibrationEngine::CalcPixelCoords(double Lat, double Long, std::int32_t& x, std::int32_t& y) const {
  double fx = 0, fy = 0;
  if (FCalibModel == cmConicConformal) {
    if (!std::isfinite(Lat) || !std::isfinite(Long)) return false;
    if (!ConicPixel(FConicPars, Lat, ToMapSide(Long), true, fx, fy)) return false;
  } else if (!CalcPixelCoordsF(Lat, Long, fx, fy)) {
    return false;
  }
  std::int32_t ix = 0, iy = 0;
  if (!TryNRound(fx, ix) || !TryNRound(fy, iy)) return false;
  x = ix;
  y = iy;
  return true;
}

bool TCalibrationEngine::CalcPixelCoordsUTM(double Northing, double Easting, std::int32_t& x,
                                            std::int32_t& y) const {
  // Outputs are zeroed first, so any failure leaves them at 0.
  x = 0;
  y = 0;
  if (FCalibModel != cmUTM) return false;
  std::int32_t ix = 0, iy = 0;
  if (!TryNRound(Affine3(&FEquRectSPPL[0], Northing, Easting), ix) ||
      !TryNRound(Affine3(&FEquRectSPPL[3], Northing, Easting), iy))
    return false;
  x = ix;
  y = iy;
  return true;
}

// Solves the x equation x = E0 + E1·N + E2·e for the easting e, then puts e into the y equation.
// Example: E0 = E1 = 0, E2 = 2 and x = 10 give e = 5. With E2 = 0 the column does not depend on
// easting, so there is no answer.
std::int32_t TCalibrationEngine::CalcUTMyFromNorthingX(double Northing, std::int32_t x, bool& Valid) const {
  const auto& E = FEquRectSPPL;
  Valid = false;
  if (E[2] == 0.0) return 0;
  const double e = (x - E[0] - E[1] * Northing) / E[2];
  std::int32_t r = 0;
  Valid = TryNRound(E[3] + E[4] * Northing + E[5] * e, r);
  return Valid ? r : 0;
}

// Same result without the flag: 0 when invalid.
std::int32_t TCalibrationEngine::CalcUTMyFromNorthingX(double Northing, std::int32_t x) const {
  bool valid = false;
  return CalcUTMyFromNorthingX(Northing, x, valid);
}

// Mirror of the above: solves the y equation for the northing, then evaluates x.
std::int32_t TCalibrationEngine::CalcUTMxFromEastingY(double Easting, std::int32_t y, bool& Valid) const {
  const auto& E = FEquRectSPPL;
  Valid = false;
  if (E[4] == 0.0) return 0;
  const double n = (y - E[3] - E[5] * Easting) / E[4];
  std::int32_t r = 0;
  Valid = TryNRound(E[0] + E[1] * n + E[2] * Easting, r);
  return Valid ? r : 0;
}

std::int32_t TCalibrationEngine::CalcUTMxFromEastingY(double Easting, std::int32_t y) const {
  bool valid = false;
  return CalcUTMxFromEastingY(Easting, y, valid);
}

// Stores the geographic positions of the four image corners (at 0 and the full width and height),
// then the resolution as metres per pixel along the middle row.
void TCalibrationEngine::CalcExtentsAndResolution(int MapImgWidth, int MapImgHeight) {
  const int W = MapImgWidth, H = MapImgHeight;
  // A corner of an image whose edge lies (a pixel or a rounding error) beyond a pole has its
  // latitude at that pole, not the 0 of an invalid conversion: the extent still ends there.
  auto geo = [&](int x, int y) {
    bool v = false;
    TCoords c;
    double la = 0;
    if (GeoAt(x, y, true, la) && std::isfinite(la)) c.Latit = std::clamp(la, -90.0, 90.0);
    // An invalid longitude comes back as 0 from CalcLongitude.
    c.Longit = CalcLongitude(x, y, v);
    return c;
  };
  FCalibData.Corners[gcoTopLeft] = geo(0, 0);
  FCalibData.Corners[gcoBottomLeft] = geo(0, H);
  FCalibData.Corners[gcoBottomRight] = geo(W, H);
  FCalibData.Corners[gcoTopRight] = geo(W, 0);
  // Zero width would divide by zero below.
  if (W < 1) {
    FCalibData.Resolution = 0;
    return;
  }
  const int midRow = H / 2;
  const TCoords p1 = geo(0, midRow);
  const TCoords p2 = geo(W, midRow);
  double D = SphereGreatCircleDist(kEarthRadius, p1.Latit, p1.Longit, p2.Latit, p2.Longit);
  const double span = p2.Longit - p1.Longit;
  if (span > 180.0) {
    // A chord between the ends measures the shorter way round; follow the row instead, in pieces
    // short enough that each piece is the short way.
    const int pieces = std::clamp(NRound(std::ceil(span / 30.0)), 4, 1000);
    double sum = 0;
    bool ok = true;
    double la0 = 0, lo0 = 0;
    if (!CalcGeoCoords(0.0, midRow, la0, lo0)) ok = false;
    for (int k = 1; ok && k <= pieces; ++k) {
      double la = 0, lo = 0;
      if (!CalcGeoCoords(static_cast<double>(W) * k / pieces, midRow, la, lo) ||
          std::fabs(lo - lo0) >= 180.0) {
        ok = false;
        break;
      }
      sum += SphereGreatCircleDist(kEarthRadius, la0, lo0, la, lo);
      la0 = la;
      lo0 = lo;
    }
    if (ok) {
      D = sum;
    } else if (span > 360.0) {
      D += 40074155.889191404;
    } else {
      D += 20037077.944595702;
    }
  }
  // The radius is in metres, so D = 100000 over W = 1000 gives 100 m per pixel.
  FCalibData.Resolution = D / W;
}

}  // namespace orv
