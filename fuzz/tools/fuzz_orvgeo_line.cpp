// Fuzz target: input lines of the orvgeo tool, converted by ConvertLine with settings taken from
// the input.
//
// Input: byte 0 the input kind (low nibble, modulo 5) and output kind (high nibble, modulo 5),
// bytes 1 and 2 the input and output ellipsoids (modulo 61), byte 3 the datum pair (0: none,
// else datums 1 + byte 3 and 1 + byte 4, modulo 271, as the tool sets them), then the lines
// (separated by LF; a CR before the LF stays, as std::getline leaves it).
// ConvertLine must never raise and must give either an output or a reason; an output line holds
// no line end and is itself a line the tool reads back (geographic, DMS, UTM, UPS and geocentric
// output converted again on the output's ellipsoid).
#include <geobasics/datums.h>
#include <geobasics/ellipsoids.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert.h"

namespace {

using namespace orv;
using namespace orv::orvgeo;

// The input kind that reads an output kind back.
TInputKind ReaderOf(TOutputKind k) {
  switch (k) {
    case okGeo:
    case okDMS:
      return ikGeo;
    case okGeocentric:
      return ikGeocentric;
    default:
      return ikAuto;  // UTM, or UPS near the poles
  }
}

void Convert(const std::string& line, const TConvertOptions& o) {
  std::string out, error, warning;
  if (!ConvertLine(line, o, out, error, warning)) {
    if (error.empty() || !out.empty() || error.find('\n') != std::string::npos) std::abort();
    return;
  }
  if (out.empty() || out.find_first_of("\r\n") != std::string::npos || !error.empty() ||
      warning.find('\n') != std::string::npos)
    std::abort();
  TConvertOptions again;
  again.From = ReaderOf(o.To);
  again.To = okGeo;
  again.InEllipsoid = again.OutEllipsoid = o.OutEllipsoid;
  std::string out2, error2, warning2;
  if (!ConvertLine(out, again, out2, error2, warning2)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  TConvertOptions o;
  o.From = static_cast<TInputKind>((data[0] & 0x0F) % 5);
  o.To = static_cast<TOutputKind>((data[0] >> 4) % 5);
  o.InEllipsoid = static_cast<TGeoEllipsoid>(data[1] % GeoEllipsoidCount);
  o.OutEllipsoid = static_cast<TGeoEllipsoid>(data[2] % GeoEllipsoidCount);
  if (data[3] != 0) {
    o.DatumFrom = 1 + data[3] % DatumCount;
    o.DatumTo = 1 + data[4] % DatumCount;
    o.InEllipsoid = DatumTable[static_cast<std::size_t>(o.DatumFrom - 1)].Ellipsoid;
    o.OutEllipsoid = DatumTable[static_cast<std::size_t>(o.DatumTo - 1)].Ellipsoid;
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = text.find('\n', from);
    Convert(
        std::string(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from)),
        o);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  // The token readers on the raw text.
  double value = 0;
  char hemisphere = 0;
  std::string error;
  ReadNumber(std::string(text), value);
  ParseAngle(std::string(text), value, hemisphere, error);
  return 0;
}
