// Fuzz target: arbitrary bytes as a landmark file, read from memory; whatever is read must write
// and read back into equal landmarks.
#include <base/errors.h>
#include <geomap/landmarkfile.h>
#include <platform/core/streams.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// NaN never equals itself; the round trip keeps it, so compare it as equal here.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool Same(orv::TLandMark a, orv::TLandMark b) {
  if (!SameDouble(a.Latitude, b.Latitude) || !SameDouble(a.Longitude, b.Longitude) ||
      !SameDouble(a.Altitude, b.Altitude) || !SameDouble(a.Time, b.Time))
    return false;
  a.Latitude = b.Latitude = a.Longitude = b.Longitude = a.Altitude = b.Altitude = a.Time = b.Time = 0;
  // Font names reach the file in Windows-1252; names read from a file always fit it.
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  // The set identifier comes from the first byte so that selection by id is explored too.
  const std::string id = size > 0 && (data[0] & 1) ? "x" : "";
  TMemoryStream s;
  s.Write(data, size);
  s.SetPosition(0);
  TLandMarkList list;
  list.SetCapacityLimit(4000);  // bound memory: a large set raises std::bad_alloc
  try {
    if (!ReadLandMarksFromStream(s, id, list)) return 0;
  } catch (const EORVGeoMapError&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Write what was read and read it back: every landmark must survive unchanged, except the
  // kinds without an element name, which a file cannot hold.
  TMemoryStream out;
  std::string text = "<gmlandmarks sig=\"DARIRudav\" id=\"\">\r\n";
  for (std::int32_t i = 1; i <= list.Count(); ++i) text += LandMarkToXML(list.Item(i)) + "\r\n";
  text += "</gmlandmarks>\r\n";
  out.Write(text.data(), text.size());
  out.SetPosition(0);
  TLandMarkList back;
  back.SetCapacityLimit(4000);
  if (!ReadLandMarksFromStream(out, "", back) || back.Count() != list.Count()) std::abort();
  for (std::int32_t i = 1; i <= list.Count(); ++i)
    if (!Same(back.Item(i), list.Item(i))) std::abort();
  return 0;
}
