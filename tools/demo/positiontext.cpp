// The status bar's position text, built from the base library's angle texts and the geodesy module.
#include "positiontext.h"

#include <base/angletext.h>
#include <geobasics/tmutm.h>

#include <cmath>
#include <cstdio>

namespace orv::demo {

namespace {

std::string Angle(double value, TDegreeFormat format, int decimals, char positive, char negative) {
  return DegreeToStr(std::abs(value), format, decimals) + ' ' + (value < 0 ? negative : positive);
}

std::string Metres(double v) {
  char buf[32];
  // Uses floor rather than rounding, so 452101.9 prints as 452101, and a negative value such as
  // -0.2 prints as -1.
  std::snprintf(buf, sizeof buf, "%.0f", std::floor(v));  // grid references truncate
  return buf;
}

}  // namespace

std::string PositionText(double Latitude, double Longitude) {
  // The finiteness test comes first because NaN compares false against both limits and would
  // otherwise pass the range check.
  if (!std::isfinite(Latitude) || !std::isfinite(Longitude) || std::abs(Latitude) > 90 ||
      std::abs(Longitude) > 180)
    return "no position";
  std::string s = Angle(Latitude, dfDecDeg, 5, 'N', 'S') + ' ' + Angle(Longitude, dfDecDeg, 5, 'E', 'W');
  s += "   " + Angle(Latitude, dfDegMinSec, 1, 'N', 'S') + ' ' + Angle(Longitude, dfDegMinSec, 1, 'E', 'W');
  // An empty zone means the point lies outside the UTM area, so the UPS branch is taken; inside
  // it, the zone text comes from this string, not from the number z.
  const std::string zone = GeoToUTMZone(Latitude, Longitude);
  if (!zone.empty()) {
    int z = 0;
    double e = 0, n = 0;
    LatLongToUTM(Latitude, Longitude, gelWGS84, z, e, n);
    s += "   UTM " + zone + ' ' + Metres(e) + ' ' + Metres(n);
  } else {
    double x = 0, y = 0;
    LatLongToUPS(Latitude, Longitude, gelWGS84, x, y);
    s += std::string("   UPS ") + (Latitude < 0 ? 'S' : 'N') + ' ' + Metres(x) + ' ' + Metres(y);
  }
  return s;
}

}  // namespace orv::demo
