// Fuzz target: arbitrary bytes as an OziExplorer ".map" file, read by ImportOziMap.
//
// What is read must be usable (finite coordinates, at most 200 points) and must survive
// ExportOziMap (the first 30 points, degrees and decimal minutes with 6 decimals) and a second
// import with the same image name, model, pixels and coordinates; a refused file leaves the
// caller's record and model untouched.
#include <base/errors.h>
#include <geomap/calib/georef.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/fuzzfiles.h"
#include "georeftest_p.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  const std::string in = fuzz::ScratchPath("in.map");
  fuzz::WriteScratchFile(in, data, size);
  const TCalibData before = fuzz::SentinelRecord();
  TCalibData d = before;
  TCalibModel model = cmUTM;  // never the result of an import
  try {
    if (!ImportOziMap(in, d, model)) std::abort();  // the file exists: it must open
  } catch (const EORVGeoMapError&) {
    if (!(d == before) || model != cmUTM) std::abort();
    return 0;
  }
  if (model != cmEquiRect && model != cmBiquadraticPn) std::abort();
  fuzz::RequireFinitePoints(d);

  const std::string out = fuzz::ScratchPath("out.map");
  const int written = ExportOziMap(out, d, model, 1000, 800);
  if (written != std::min(d.NumCalQuads, 30)) std::abort();
  TCalibData back = fuzz::SentinelRecord();
  TCalibModel backModel = cmUTM;
  if (!ImportOziMap(out, back, backModel)) std::abort();
  if (backModel != model || back.MapFName != d.MapFName || back.NumCalQuads != written) std::abort();
  // A minute written with 6 decimals is exact to 5e-7 / 60 degrees.
  for (int i = 0; i < written; ++i) {
    const TCalQuad& a = d.CalQuads[static_cast<std::size_t>(i)];
    const TCalQuad& b = back.CalQuads[static_cast<std::size_t>(i)];
    if (a.MapX != b.MapX || a.MapY != b.MapY || !fuzz::Near(a.Latitude, b.Latitude, 1e-8) ||
        !fuzz::Near(a.Longitude, b.Longitude, 1e-8))
      std::abort();
  }
  return 0;
}
