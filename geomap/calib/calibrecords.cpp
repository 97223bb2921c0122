// Calibration records: clearing a record and the name tables of models and ellipsoids.
#include <geomap/calib/calibrecords.h>

namespace orv {

// Only the counts and derived fields are reset; CalPoints of the lines keep their old pixels
// (NumPoints 0 hides them), while all 200 CalQuads are zeroed. MapFName and Caption are untouched.
void ClearCalibRecord(TCalibData& data) noexcept {
  data.NumCalLines = 0;
  for (auto& line : data.CalLines) line.NumPoints = 0;
  data.Corners = TCornerArray{};
  data.Resolution = 0;
  data.UTMZone = -1;
  data.UTMSouth = false;
  data.Ellipsoid = gelWGS84;
  data.CalQuads.fill(TCalQuad{});
  data.NumCalQuads = 0;
}

TCalibModel CalibModelFromName(std::string_view name, TCalibModel fallback) noexcept {
  // The match is exact and case-sensitive: "utm" gives ordinal 5 (cmUTM), but "UTM" returns
  // fallback.
  for (int i = 0; i < CalibModelCount; ++i)
    if (CalibModelNames[static_cast<std::size_t>(i)] == name) return static_cast<TCalibModel>(i);
  return fallback;
}

TGeoEllipsoid EllipsoidFromId(std::string_view id, TGeoEllipsoid fallback) noexcept {
  // Same linear search over GeoEllipsoidId; the first exact match wins.
  for (int i = 0; i < GeoEllipsoidCount; ++i)
    if (GeoEllipsoidId[static_cast<std::size_t>(i)] == id) return static_cast<TGeoEllipsoid>(i);
  return fallback;
}

}  // namespace orv
