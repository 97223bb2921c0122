// Geodetic to geocentric coordinates and back (Bowring's closed form), on any of the ellipsoids.
#include <geobasics/geocentric.h>

#include <cmath>
#include <numbers>

#include <base/errors.h>

namespace orv {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// The two axes of a valid ellipsoid; an enumerator value outside the table is refused rather
// than read past the end of it.
void Axes(TGeoEllipsoid ellipsoid, double& a, double& b) {
  if (static_cast<int>(ellipsoid) >= GeoEllipsoidCount) throw EORVGeoBasicsError("invalid ellipsoid");
  a = GeoEllipsoidData[ellipsoid][0];
  b = GeoEllipsoidData[ellipsoid][1];
}

}  // namespace

void GeoToCartesian(double latitude, double longitude, double height, TGeoEllipsoid ellipsoid, double& X,
                    double& Y, double& Z) {
  double a = 0, b = 0;
  Axes(ellipsoid, a, b);
  const double e2 = GeoEllEccSquared(ellipsoid);
  const double phi = latitude * DegToRad;
  const double lambda = longitude * DegToRad;
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  const double N = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
  X = (N + height) * cosPhi * std::cos(lambda);
  Y = (N + height) * cosPhi * std::sin(lambda);
  Z = (N * (1.0 - e2) + height) * sinPhi;
}

void CartesianToGeo(double X, double Y, double Z, TGeoEllipsoid ellipsoid, double& latitude,
                    double& longitude, double& height) {
  double a = 0, b = 0;
  Axes(ellipsoid, a, b);
  const double e2 = GeoEllEccSquared(ellipsoid);
  // The flattening from the axes, so that a sphere (a = b) has f = 0 instead of 1/0.
  const double f = (a - b) / a;
  const double p = std::hypot(X, Y);  // hypot: no overflow for huge coordinates
  const double r = std::hypot(p, Z);
  if (r == 0) {
    // The centre: the poles are the nearest surface points; take the north pole.
    latitude = 90.0;
    longitude = 0.0;
    height = -b;
    return;
  }
  // Parametric latitude μ with tan μ = (Z/p)((1 - f) + e² a/r). Its sine and cosine are taken
  // from the two legs directly: that is exact on the polar axis (cos μ = 0 where p = 0), where
  // cos(π/2) in floating point is not, and Z/r ≤ 1 keeps every term finite near the centre.
  const double zk = Z * (1.0 - f) + e2 * a * (Z / r);
  const double t = std::hypot(p, zk);
  const double sinMu = zk / t;
  const double cosMu = p / t;
  const double num = Z * (1.0 - f) + e2 * a * sinMu * sinMu * sinMu;
  const double den = (1.0 - f) * (p - e2 * a * cosMu * cosMu * cosMu);
  // φ = arctan(num/den) kept in -90..90: on the polar axis den is 0 and this gives ±90 from the
  // sign of Z; elsewhere it equals the one-argument arctangent of the quotient (den < 0 occurs
  // only within about e²a = 43 km of the centre, near the equatorial plane).
  const double phi = std::atan2(den < 0 ? -num : num, std::fabs(den));
  const double sinPhi = std::sin(phi);
  const double cosPhi = std::cos(phi);
  latitude = phi * RadToDeg;
  longitude = p == 0 ? 0.0 : std::atan2(Y, X) * RadToDeg;
  if (p == 0) {
    // On the axis cos φ is not exactly 0 in floating point; the height is exact from Z alone.
    height = std::fabs(Z) - b;
  } else {
    height = p * cosPhi + Z * sinPhi - a * std::sqrt(1.0 - e2 * sinPhi * sinPhi);
  }
}

}  // namespace orv
