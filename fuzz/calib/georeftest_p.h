// Helpers shared by the fuzz targets of the georeferencer importers: a recognisable record to
// import into, and the comparison of points that went through a text file.
#pragma once

#include <geomap/calib/calibrecords.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orv::fuzz {

/// A record with values no import produces, so that "unchanged after an error" is visible.
inline TCalibData SentinelRecord() {
  TCalibData d;
  d.MapFName = "sentinel.jpg";
  d.Caption = "sentinel";
  d.Resolution = 12.5;
  d.NumCalQuads = 2;
  d.CalQuads[0] = TCalQuad{1.25, 2.5, 3, 4};
  d.CalQuads[1] = TCalQuad{-1.25, -2.5, -3, -4};
  d.UTMZone = 33;
  return d;
}

/// True when b is a written and read again within `absolute` (plus a relative part for the
/// large values a fixed number of decimals cannot round).
inline bool Near(double a, double b, double absolute) {
  return std::fabs(a - b) <= absolute + 1e-12 * std::fabs(a);
}

/// Aborts unless every imported coordinate is a finite number: a point at infinity or NaN
/// would poison every fit it takes part in.
inline void RequireFinitePoints(const TCalibData& d) {
  if (d.NumCalQuads < 0 || d.NumCalQuads > MaxCalQuads) std::abort();
  for (std::int32_t i = 0; i < d.NumCalQuads; ++i) {
    const TCalQuad& q = d.CalQuads[static_cast<std::size_t>(i)];
    if (!std::isfinite(q.Latitude) || !std::isfinite(q.Longitude)) std::abort();
  }
}

}  // namespace orv::fuzz
