// Fuzz target: arbitrary bytes as a QGIS georeferencer ".points" file, read by ImportQGISPoints.
//
// What is read must be usable (finite coordinates, at most 200 points) and must survive
// ExportQGISPoints and a second import with the same pixels and coordinates to the 8 decimals the
// file carries; a refused file leaves the caller's record untouched.
#include <base/errors.h>
#include <geomap/calib/georef.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/fuzzfiles.h"
#include "georeftest_p.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  const std::string in = fuzz::ScratchPath("in.points");
  fuzz::WriteScratchFile(in, data, size);
  const TCalibData before = fuzz::SentinelRecord();
  TCalibData d = before;
  try {
    if (!ImportQGISPoints(in, d)) std::abort();  // the file exists: it must open
  } catch (const EORVGeoMapError&) {
    if (!(d == before)) std::abort();
    return 0;
  }
  fuzz::RequireFinitePoints(d);
  // Only the points change.
  if (d.MapFName != before.MapFName || d.Caption != before.Caption || d.UTMZone != before.UTMZone)
    std::abort();

  const std::string out = fuzz::ScratchPath("out.points");
  ExportQGISPoints(out, d, (data[0] & 1) ? cmUTM : cmEquiRect);
  TCalibData back = fuzz::SentinelRecord();
  if (!ImportQGISPoints(out, back) || back.NumCalQuads != d.NumCalQuads) std::abort();
  for (std::int32_t i = 0; i < d.NumCalQuads; ++i) {
    const TCalQuad& a = d.CalQuads[static_cast<std::size_t>(i)];
    const TCalQuad& b = back.CalQuads[static_cast<std::size_t>(i)];
    if (a.MapX != b.MapX || a.MapY != b.MapY || !fuzz::Near(a.Latitude, b.Latitude, 5.1e-9) ||
        !fuzz::Near(a.Longitude, b.Longitude, 5.1e-9))
      std::abort();
  }
  return 0;
}
