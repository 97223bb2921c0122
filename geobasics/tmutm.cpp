// Transverse Mercator, UTM and UPS: series evaluation with per-ellipsoid constants, zones, bands.
//
// The TM series are evaluated with one sincos per direction and point: the multiple-angle sines
// of the meridian arc and of the footpoint latitude come from a Clenshaw sum on sin 2φ and
// cos 2φ, tan φ is sin/cos, and every constant that depends only on the ellipsoid (n, the arc and
// footpoint coefficients, e'², a²/b) is computed once at compile time. The results equal a
// literal evaluation of the series up to rounding (a few nanometres, up to 9° from the meridian).
#include <geobasics/tmutm.h>

#include <array>
#include <cmath>
#include <numbers>

#include <base/numbers.h>

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// Constants of the TM series for one ellipsoid.
struct TTMConstants {
  double alpha;     // (a + b)/2 (1 + n²/4 + n⁴/64)
  double invAlpha;  // 1/alpha
  double arc[4];    // β, γ, δ, ε of the meridian arc (coefficients of sin 2φ .. sin 8φ)
  double foot[4];   // β', γ', δ', ε' of the footpoint latitude
  double ep2;       // second eccentricity squared (a² - b²)/b²
  double a2b;       // a²/b, the radius of curvature at the pole
  double invA2b;    // b/a²
};

constexpr TTMConstants MakeTMConstants(double a, double b) {
  TTMConstants k{};
  const double n = (a - b) / (a + b);
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
  k.alpha = (a + b) / 2.0 * (1.0 + n2 / 4.0 + n4 / 64.0);
  k.invAlpha = 1.0 / k.alpha;
  k.arc[0] = -3.0 * n / 2.0 + 9.0 * n3 / 16.0 - 3.0 * n5 / 32.0;
  k.arc[1] = 15.0 * n2 / 16.0 - 15.0 * n4 / 32.0;
  k.arc[2] = -35.0 * n3 / 48.0 + 105.0 * n5 / 256.0;
  k.arc[3] = 315.0 * n4 / 512.0;
  k.foot[0] = 3.0 * n / 2.0 - 27.0 * n3 / 32.0 + 269.0 * n5 / 512.0;
  k.foot[1] = 21.0 * n2 / 16.0 - 55.0 * n4 / 32.0;
  k.foot[2] = 151.0 * n3 / 96.0 - 417.0 * n5 / 128.0;
  k.foot[3] = 1097.0 * n4 / 512.0;
  k.ep2 = (a - b) * (a + b) / (b * b);
  k.a2b = a * a / b;
  k.invA2b = b / (a * a);
  return k;
}

constexpr std::array<TTMConstants, GeoEllipsoidCount> kTMConstants = [] {
  std::array<TTMConstants, GeoEllipsoidCount> t{};
  for (int i = 0; i < GeoEllipsoidCount; ++i)
    t[i] = MakeTMConstants(GeoEllipsoidData[i][0], GeoEllipsoidData[i][1]);
  return t;
}();

[[noreturn]] void ThrowInvalidEllipsoid() { throw EORVGeoBasicsError("invalid ellipsoid"); }

inline const TTMConstants& TMConstants(TGeoEllipsoid ellipsoid) {
  if (ellipsoid >= GeoEllipsoidCount) [[unlikely]]
    ThrowInvalidEllipsoid();
  return kTMConstants[ellipsoid];
}

// Constants of the polar stereographic projection for one ellipsoid (need exp and atanh, so they
// are computed on first use).
struct TUPSConstants {
  double e;    // first eccentricity sqrt|1 - (b/a)²|
  double e2;   // 1 - (b/a)²
  double rho;  // a k0 2/(sqrt(1 - e²) exp(e artanh e)): ρ = rho tan(c/2) exp(e artanh(e cos c))
};

const TUPSConstants& UPSConstants(TGeoEllipsoid ellipsoid) {
  if (ellipsoid >= GeoEllipsoidCount) [[unlikely]]
    ThrowInvalidEllipsoid();
  static const std::array<TUPSConstants, GeoEllipsoidCount> table = [] {
    std::array<TUPSConstants, GeoEllipsoidCount> t{};
    for (int i = 0; i < GeoEllipsoidCount; ++i) {
      const double a = GeoEllipsoidData[i][0], b = GeoEllipsoidData[i][1];
      const double ba = b / a;
      t[i].e2 = 1.0 - ba * ba;
      t[i].e = std::sqrt(std::fabs(t[i].e2));
      t[i].rho = a * UPSScaleFactor * 2.0 /
                 (std::sqrt(1.0 - t[i].e * t[i].e) * std::exp(t[i].e * std::atanh(t[i].e)));
    }
    return t;
  }();
  return table[ellipsoid];
}

// Σ c[k] sin(2(k+1)φ), k = 0..3, from s2 = sin 2φ and c2 = cos 2φ (Clenshaw).
inline double SinSeries4(const double (&c)[4], double s2, double c2) {
  const double x = 2.0 * c2;
  const double b4 = c[3];
  const double b3 = c[2] + x * b4;
  const double b2 = c[1] + x * b3 - b4;
  const double b1 = c[0] + x * b2 - b3;
  return b1 * s2;
}

inline double MeridianArc(const TTMConstants& k, double phi, double s, double c) {
  return k.alpha * (phi + SinSeries4(k.arc, 2.0 * s * c, (c - s) * (c + s)));
}

// The forward series for latitude φ (sine s, cosine c) and longitude difference l (radians).
inline void ForwardSeries(const TTMConstants& k, double phi, double s, double c, double l, double& x,
                          double& y) {
  const double c2 = c * c;
  const double nu2 = k.ep2 * c2;
  const double N = k.a2b / std::sqrt(1.0 + nu2);
  const double t = s / c;
  const double T = t * t;
  const double u = c * l;  // cos φ · l
  const double u2 = u * u;
  const double T2 = T * T;
  const double nu2T = T * nu2;
  // x = N u [1 + u²/6 (1 - T + ν²) + u⁴/120 (5 - 18T + T² + 14ν² - 58Tν²)
  //          + u⁶/5040 (61 - 479T + 179T² - T³)]
  const double x3 = (1.0 - T + nu2) * (1.0 / 6.0);
  const double x5 = (5.0 - 18.0 * T + T2 + 14.0 * nu2 - 58.0 * nu2T) * (1.0 / 120.0);
  const double x7 = (61.0 - 479.0 * T + 179.0 * T2 - T2 * T) * (1.0 / 5040.0);
  x = N * u * (1.0 + u2 * (x3 + u2 * (x5 + u2 * x7)));
  // y = arc + N t u²/2 [1 + u²/12 (5 - T + 9ν² + 4ν⁴) + u⁴/360 (61 - 58T + T² + 270ν² - 330Tν²)
  //                    + u⁶/20160 (1385 - 3111T + 543T² - T³)]
  const double y4 = (5.0 - T + nu2 * (9.0 + 4.0 * nu2)) * (1.0 / 12.0);
  const double y6 = (61.0 - 58.0 * T + T2 + 270.0 * nu2 - 330.0 * nu2T) * (1.0 / 360.0);
  const double y8 = (1385.0 - 3111.0 * T + 543.0 * T2 - T2 * T) * (1.0 / 20160.0);
  y = MeridianArc(k, phi, s, c) + 0.5 * N * t * u2 * (1.0 + u2 * (y4 + u2 * (y6 + u2 * y8)));
}

// The inverse series: grid (x, y) to latitude φ and longitude difference dl (radians).
inline void InverseSeries(const TTMConstants& k, double x, double y, double& phi, double& dl) {
  const double yp = y * k.invAlpha;
  const double s1 = std::sin(yp), c1 = std::cos(yp);
  const double d = SinSeries4(k.foot, 2.0 * s1 * c1, (c1 - s1) * (c1 + s1));
  const double phif = yp + d;
  // sin and cos of φf = y' + d from those of y': |d| < 3n/2 < 0.003 for every ellipsoid of the
  // table, so sin d and cos d to d⁷ and d⁸ are exact to rounding; this saves a second sincos.
  const double d2 = d * d;
  const double sd = d * (1.0 - d2 * (1.0 / 6.0) * (1.0 - d2 * (1.0 / 20.0)));
  const double cd = 1.0 - d2 * 0.5 * (1.0 - d2 * (1.0 / 12.0) * (1.0 - d2 * (1.0 / 30.0)));
  const double sf = s1 * cd + c1 * sd, cf = c1 * cd - s1 * sd;
  const double nu2 = k.ep2 * cf * cf;
  const double sq = std::sqrt(1.0 + nu2);
  const double w = x * sq * k.invA2b;  // x/Nf
  const double w2 = w * w;
  const double invCf = 1.0 / cf;
  const double t = sf * invCf;
  const double T = t * t;
  const double T2 = T * T;
  const double nu2T = T * nu2;
  const double nu4 = nu2 * nu2;
  // φ = φf + t w² [-(1 + ν²)/2 + w²/24 (5 + 3T + 6ν² - 6Tν² - 3ν⁴ - 9Tν⁴)
  //               + w⁴/720 (-61 - 90T - 45T² - 107ν² + 162Tν²) + w⁶/40320 (1385 + 3633T + 4095T² + 1575T³)]
  const double p2 = -0.5 * (1.0 + nu2);
  const double p4 = (5.0 + 3.0 * T + 6.0 * nu2 - 6.0 * nu2T - 3.0 * nu4 - 9.0 * T * nu4) * (1.0 / 24.0);
  const double p6 = (-61.0 - 90.0 * T - 45.0 * T2 - 107.0 * nu2 + 162.0 * nu2T) * (1.0 / 720.0);
  const double p8 = (1385.0 + 3633.0 * T + 4095.0 * T2 + 1575.0 * T2 * T) * (1.0 / 40320.0);
  phi = phif + t * w2 * (p2 + w2 * (p4 + w2 * (p6 + w2 * p8)));
  // λ - λ0 = w/cf [1 + w²/6 (-1 - 2T - ν²) + w⁴/120 (5 + 28T + 24T² + 6ν² + 8Tν²)
  //                + w⁶/5040 (-61 - 662T - 1320T² - 720T³)]
  const double l3 = (-1.0 - 2.0 * T - nu2) * (1.0 / 6.0);
  const double l5 = (5.0 + 28.0 * T + 24.0 * T2 + 6.0 * nu2 + 8.0 * nu2T) * (1.0 / 120.0);
  const double l7 = (-61.0 - 662.0 * T - 1320.0 * T2 - 720.0 * T2 * T) * (1.0 / 5040.0);
  dl = w * invCf * (1.0 + w2 * (l3 + w2 * (l5 + w2 * l7)));
}

// Wraps an angle difference into -half..half (period 2 half); NaN and infinities give NaN.
inline double WrapDifference(double d, double half) {
  if (std::fabs(d) <= half) [[likely]]
    return d;
  return std::remainder(d, 2.0 * half);
}

}  // namespace

double ArcLengthOfMeridian(double phi, TGeoEllipsoid ellipsoid) {
  const TTMConstants& k = TMConstants(ellipsoid);
  return MeridianArc(k, phi, std::sin(phi), std::cos(phi));
}

double UTMCentralMeridian(int zone) {
  if (zone < 1 || zone > 60) return 0.0;
  return (6.0 * zone - 183.0) * kDegToRad;
}

void GeoToUTMZone(double latitude, double longitude, int& zone, char& band) {
  zone = 0;
  band = ' ';
  // Written so that NaN fails the test: every later conversion to int sees a bounded value.
  if (!(latitude >= -80.0 && latitude <= 84.0 && longitude >= -180.0 && longitude < 180.0)) return;
  // Band k covers [8k - 80, 8k - 72). latitude / 8 is exact except where it underflows, near
  // the equator, so the sign decides there; latitude + 80 would round -1e-15 up to 80, putting
  // a southern point into band N.
  int k = static_cast<int>(std::floor(latitude / 8.0)) + 10;
  if (latitude < 0.0 && k > 9) k = 9;
  if (k >= 6) ++k;      // skip I
  if (k >= 12) ++k;     // skip O
  if (k >= 21) k = 21;  // X is 12° high
  band = static_cast<char>('C' + k);
  int z = static_cast<int>((longitude + 180.0) / 6.0) + 1;
  if (z > 60) z = 60;  // longitude + 180 may round up to 360 for the last doubles below 180
  if (band == 'V' && longitude >= 3.0 && longitude < 12.0) z = 32;
  if (band == 'X' && longitude >= 0.0 && longitude < 42.0)
    z = static_cast<int>((longitude + 3.0) / 12.0) * 2 + 31;
  zone = z;
}

std::string GeoToUTMZone(double latitude, double longitude) {
  int zone = 0;
  char band = ' ';
  GeoToUTMZone(latitude, longitude, zone, band);
  if (zone == 0) return std::string();
  return std::to_string(zone) + band;
}

void LatLongToTM(double phi, double lambda, double lambda0, TGeoEllipsoid ellipsoid, double& x, double& y) {
  const TTMConstants& k = TMConstants(ellipsoid);
  const double l = WrapDifference(lambda - lambda0, kPi);
  ForwardSeries(k, phi, std::sin(phi), std::cos(phi), l, x, y);
}

void TMToLatLong(double x, double y, double lambda0, TGeoEllipsoid ellipsoid, double& phi, double& lambda) {
  const TTMConstants& k = TMConstants(ellipsoid);
  double dl = 0.0;
  InverseSeries(k, x, y, phi, dl);
  lambda = lambda0 + dl;
}

void LatLongToUTM(double latitude, double longitude, TGeoEllipsoid ellipsoid, int& zone, double& easting,
                  double& northing) {
  const TTMConstants& k = TMConstants(ellipsoid);
  char band = ' ';
  GeoToUTMZone(latitude, longitude, zone, band);
  // The longitude difference is formed in degrees (exact for the zone's own points), then wrapped.
  const double cm = (zone >= 1 && zone <= 60) ? 6.0 * zone - 183.0 : 0.0;
  const double l = WrapDifference(longitude - cm, 180.0) * kDegToRad;
  const double phi = latitude * kDegToRad;
  double x = 0.0, y = 0.0;
  ForwardSeries(k, phi, std::sin(phi), std::cos(phi), l, x, y);
  easting = x * UTMScaleFactor + UTMFalseEasting;
  northing = y * UTMScaleFactor;
  if (northing < 0.0) northing += UTMFalseNorthingSouth;
}

void UTMToLatLong(double easting, double northing, int zone, bool south, TGeoEllipsoid ellipsoid,
                  double& latitude, double& longitude) {
  const TTMConstants& k = TMConstants(ellipsoid);
  if (south) northing -= UTMFalseNorthingSouth;
  constexpr double invScale = 1.0 / UTMScaleFactor;
  const double x = (easting - UTMFalseEasting) * invScale;
  const double y = northing * invScale;
  double phi = 0.0, dl = 0.0;
  InverseSeries(k, x, y, phi, dl);
  const double cm = (zone >= 1 && zone <= 60) ? 6.0 * zone - 183.0 : 0.0;
  latitude = phi * kRadToDeg;
  longitude = cm + dl * kRadToDeg;
}

void LatLongToUPS(double latitude, double longitude, TGeoEllipsoid ellipsoid, double& x, double& y) {
  const TUPSConstants& k = UPSConstants(ellipsoid);
  const double c = (latitude < 0.0 ? latitude + 90.0 : 90.0 - latitude) * kDegToRad;
  if (longitude >= 180.0)
    longitude -= 360.0;
  else if (longitude < -180.0)
    longitude += 360.0;
  const double lambda = longitude * kDegToRad;
  const double rho = k.rho * std::tan(c / 2.0) * std::exp(k.e * std::atanh(k.e * std::cos(c)));
  x = longitude == -180.0 ? 0.0 : rho * std::sin(lambda);
  y = std::fabs(longitude) == 90.0 ? 0.0 : rho * std::cos(lambda);
  if (latitude >= 0.0) y = -y;
  x += UPSFalseOrigin;
  y += UPSFalseOrigin;
}

void UPSToLatLong(double x, double y, bool south, TGeoEllipsoid ellipsoid, double& latitude,
                  double& longitude) {
  const TUPSConstants& k = UPSConstants(ellipsoid);
  const double e = k.e, e2 = k.e2;
  const double dx = x - UPSFalseOrigin;
  const double dy = y - UPSFalseOrigin;
  const double g = 2.0 * std::hypot(dx, dy) / k.rho;
  double chi = 2.0 * std::atan(g / 2.0);
  // A tenth of the square root of the smallest positive double (uc_MinDouble): in practice the
  // loop ends when a Newton step no longer changes χ at all, or after 6 steps.
  static const double tolerance = 0.1 * std::sqrt(uc_MinDouble);
  for (int i = 0; i < 6; ++i) {
    const double cosChi = std::cos(chi);
    const double ch2 = std::cos(chi / 2.0);
    const double ex = std::exp(e * std::atanh(e * cosChi));
    const double F = 2.0 * std::tan(chi / 2.0) * ex - g;
    const double dF = (1.0 - e2) * ex / ((1.0 - e2 * cosChi * cosChi) * ch2 * ch2);
    const double delta = -F / dF;
    chi += delta;
    if (std::fabs(delta) < tolerance) break;
  }
  latitude = 90.0 - chi * kRadToDeg;
  if (south) latitude = -latitude;
  longitude = (south ? -std::atan2(-dx, dy) : -std::atan2(-dx, -dy)) * kRadToDeg;
}

}  // namespace orv
