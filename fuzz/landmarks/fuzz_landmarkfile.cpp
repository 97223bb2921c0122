// Fuzz target: arbitrary bytes as a landmark file, read from a memory stream and from a text file
// (whose reader also takes CR line ends). Whatever the file reader reads must be written by
// SaveLandMarksToFile and read back into equal landmarks; the stream reader must agree with the
// file reader on every input whose lines end in LF or CR LF only.
//
// The whole input is the file; its first byte's lowest bit also chooses the set identifier ("" takes
// the first set, "x" a named one).
#include <base/errors.h>
#include <geomap/core/landmarkfile.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "common/fuzzfiles.h"

namespace {

using orv::TLandMark;
using orv::TLandMarkList;

// Landmarks beyond this count raise std::bad_alloc; a few thousand already cover every path.
constexpr std::int32_t kCapacityLimit = 4000;

// NaN never equals itself; the round trip keeps it, so compare it as equal here.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool Same(TLandMark a, TLandMark b) {
  if (!SameDouble(a.Latitude, b.Latitude) || !SameDouble(a.Longitude, b.Longitude) ||
      !SameDouble(a.Altitude, b.Altitude) || !SameDouble(a.Time, b.Time))
    return false;
  a.Latitude = b.Latitude = a.Longitude = b.Longitude = a.Altitude = b.Altitude = a.Time = b.Time = 0;
  // Font names reach the file in Windows-1252; names read from a file always fit it.
  return a == b;
}

bool SameLists(const TLandMarkList& a, const TLandMarkList& b) {
  if (a.Count() != b.Count()) return false;
  for (std::int32_t i = 1; i <= a.Count(); ++i)
    if (!Same(a.Item(i), b.Item(i))) return false;
  return true;
}

// What a reader made of the input: no set, a refused set, or the landmarks read.
struct TOutcome {
  enum { kNoSet, kRefused, kRead } Kind = kNoSet;
  TLandMarkList List;
};

// The lists are made per input (an empty list allocates nothing): objects kept across inputs
// would make libFuzzer's malloc and free counts of a run differ, and each such run is repeated
// under the leak checker.
template <typename Read>
void Run(TOutcome& o, Read&& read) {
  o.List.SetCapacityLimit(kCapacityLimit);
  o.Kind = TOutcome::kNoSet;
  try {
    o.Kind = read(o.List) ? TOutcome::kRead : TOutcome::kNoSet;
    // A set that is not found leaves the list empty as it was.
    if (o.Kind == TOutcome::kNoSet && o.List.Count() != 0) std::abort();
  } catch (const orv::EORVGeoMapError&) {
    o.Kind = TOutcome::kRefused;
  } catch (const std::bad_alloc&) {
    o.Kind = TOutcome::kRefused;
  }
  if (o.Kind == TOutcome::kRefused && o.List.Count() != 0) std::abort();  // a refused set changes nothing
}

// True when no line of the input ends in a CR alone (which only the file reader takes as a line end).
bool OnlyLfLineEnds(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  const std::string id = size > 0 && (data[0] & 1) ? "x" : "";

  TOutcome fromStream, fromFile;
  Run(fromStream, [&](TLandMarkList& list) {
    TMemoryStream s;
    s.Write(data, size);
    s.SetPosition(0);
    return ReadLandMarksFromStream(s, id, list);
  });
  const std::string file = fuzz::ScratchPath("in.xml");
  fuzz::WriteScratchFile(file, data, size);
  Run(fromFile, [&](TLandMarkList& list) { return LoadLandMarksFromFile(file, id, list); });

  if (OnlyLfLineEnds(data, size) &&
      (fromStream.Kind != fromFile.Kind || !SameLists(fromStream.List, fromFile.List)))
    std::abort();
  if (fromFile.Kind != TOutcome::kRead) return 0;

  // Write what was read and read it back: every landmark must survive unchanged (the kinds
  // without an element name read back as lmCross, see landmarkfile.h).
  const std::string out = fuzz::ScratchPath("out.xml");
  SaveLandMarksToFile(out, "", fromFile.List);
  TLandMarkList back;
  back.SetCapacityLimit(kCapacityLimit);
  if (!LoadLandMarksFromFile(out, "", back) || !SameLists(back, fromFile.List)) std::abort();
  return 0;
}
