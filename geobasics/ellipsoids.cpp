// Ellipsoid parameter functions: minor axis, squared eccentricity and reciprocal flattening.
#include <geobasics/ellipsoids.h>

#include <cmath>
#include <limits>

namespace orv {

namespace {

// (major - minor)(major + minor)/major², correctly rounded in practice: major - minor is exact
// for any real ellipsoid (minor ≥ major/2), the sum, the products and the square are carried as
// double-double with fma, and one Newton correction fixes the quotient.
double EccSquaredOfAxes(double major, double minor) {
  if (major == minor) return 0.0;
  const double d = major - minor;
  const double s = major + minor;
  const double sv = s - major;
  const double sErr = (major - (s - sv)) + (minor - sv);  // s + sErr = major + minor exactly
  const double num = d * s;
  const double numLo = std::fma(d, s, -num) + d * sErr;
  const double den = major * major;
  const double denLo = std::fma(major, major, -den);
  const double q = num / den;
  if (!std::isfinite(q) || !std::isfinite(numLo) || !std::isfinite(denLo)) {
    // Huge axes overflow the products: the plain ratio form does not.
    const double r = minor / major;
    return (1.0 - r) * (1.0 + r);
  }
  const double rem = std::fma(-q, den, num) + numLo - q * denLo;
  return q + rem / den;
}

}  // namespace

double EllipsoidMinAxFlat(double a, double rf) {
  if (!(rf >= 0.0)) throw EORVGeoBasicsError("invalid reciprocal flattening");
  if (rf == 0.0) return a;
  // a - a/rf with the rounding error of a/rf carried along.
  const double q = a / rf;
  // An infinite rf (zero flattening) or an overflowing quotient: the plain form is exact enough
  // there, and the correction below would turn 0 × ∞ into NaN.
  if (!std::isfinite(q) || std::isinf(rf)) return a * (1.0 - 1.0 / rf);
  const double qLo = std::fma(-q, rf, a) / rf;
  return (a - q) - qLo;
}

double EllipsoidMinAxEcc(double a, double e2) {
  if (!(e2 >= 0.0)) throw EORVGeoBasicsError("invalid eccentricity");
  return a * std::sqrt(1.0 - e2);
}

double GeoEllEccSquared(TGeoEllipsoid ellipsoid) {
  if (ellipsoid >= GeoEllipsoidCount) throw EORVGeoBasicsError("invalid ellipsoid");
  return EccSquaredOfAxes(GeoEllipsoidData[ellipsoid][0], GeoEllipsoidData[ellipsoid][1]);
}

double GeoEllEccSquared(double p, double q) {
  if (std::isnan(p) || std::isnan(q)) return std::numeric_limits<double>::quiet_NaN();
  return p >= q ? EccSquaredOfAxes(p, q) : EccSquaredOfAxes(q, p);
}

double GeoEllEccSquared(double rf) {
  if (rf == 0.0) return 0.0;
  // (2 rf - 1)/rf²: 2 rf - 1 is exact for |rf| ≥ 1, rf² is carried as double-double.
  const double num = 2.0 * rf - 1.0;
  const double den = rf * rf;
  const double q = num / den;
  if (!std::isfinite(q) || !std::isfinite(den) || den == 0.0) {
    const double f = 1.0 / rf;
    return f * (2.0 - f);
  }
  const double denLo = std::fma(rf, rf, -den);
  const double rem = std::fma(-q, den, num) - q * denLo;
  return q + rem / den;
}

double RecipFlattening(TGeoEllipsoid ellipsoid) {
  if (ellipsoid >= GeoEllipsoidCount) throw EORVGeoBasicsError("invalid ellipsoid");
  return RecipFlattening(GeoEllipsoidData[ellipsoid][0], GeoEllipsoidData[ellipsoid][1]);
}

double RecipFlattening(double a, double b) {
  if (a == b) return 0.0;
  // An infinite major axis would give ∞/∞; 1/(1 - b/a) has the limit 1 there.
  if (std::isinf(a)) return 1.0 / (1.0 - b / a);
  // a/(a - b) rounds once (a - b is exact for real ellipsoids); 1/(1 - b/a) rounds three times.
  return a / (a - b);
}

double RecipFlattening(double e2) {
  if (!(e2 >= 0.0 && e2 <= 1.0)) throw EORVGeoBasicsError("invalid eccentricity");
  if (e2 == 0.0) return 0.0;
  // 1/(1 - sqrt(1 - e2)) = (1 + sqrt(1 - e2))/e2, without the cancellation that makes the first
  // form divide by zero for e2 below about 1e-16.
  const double rf = (1.0 + std::sqrt(1.0 - e2)) / e2;
  return std::isfinite(rf) ? rf : std::numeric_limits<double>::max();
}

}  // namespace orv
