// Fuzz target: arbitrary bytes as a symbol file, read from a memory stream and from a text file
// (whose reader also takes CR line ends). Whatever the file reader reads must be written by
// StoreOnFile and read back into equal symbols; the stream reader must agree with the file reader
// on every input whose lines end in LF or CR LF only.
//
// The whole input is the file; its first byte's lowest bit also chooses the set identifier ("" takes
// the first set, "x" a named one).
#include <base/errors.h>
#include <geomap/core/symbolrepository.h>
#include <platform/core/streams.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/fuzzfiles.h"

namespace {

using orv::TSymbolRepository;

bool SameSymbols(const TSymbolRepository& a, const TSymbolRepository& b) {
  if (a.NumEntries() != b.NumEntries()) return false;
  for (std::int32_t i = 1; i <= a.NumEntries(); ++i)
    if (!(a.GetValues(i) == b.GetValues(i))) return false;
  return true;
}

// What a reader made of the input: no set, a refused set, or the symbols read.
struct TOutcome {
  enum { kNoSet, kRefused, kRead } Kind = kNoSet;
  TSymbolRepository Repo;
};

template <typename Read>
void Run(TOutcome& o, Read&& read) {
  // A recognisable list: a set that is not found or is refused must leave it as it was.
  o.Repo.SetNEntries(1);
  try {
    o.Kind = read(o.Repo) ? TOutcome::kRead : TOutcome::kNoSet;
  } catch (const orv::EORVGeoMapError&) {
    o.Kind = TOutcome::kRefused;
  }
  if (o.Kind != TOutcome::kRead &&
      (o.Repo.NumEntries() != 1 || !(o.Repo.GetValues(1) == orv::DefaultSymbolRecord())))
    std::abort();
}

bool OnlyLfLineEnds(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  const std::string id = size > 0 && (data[0] & 1) ? "x" : "";

  TOutcome fromStream;
  Run(fromStream, [&](TSymbolRepository& repo) {
    TMemoryStream s;
    s.Write(data, size);
    s.SetPosition(0);
    return repo.ReadFromStream(s, id);
  });
  const std::string file = fuzz::ScratchPath("in.xml");
  fuzz::WriteScratchFile(file, data, size);
  TOutcome fromFile;
  Run(fromFile, [&](TSymbolRepository& repo) { return repo.LoadFromFile(file, id); });

  if (OnlyLfLineEnds(data, size) &&
      (fromStream.Kind != fromFile.Kind || !SameSymbols(fromStream.Repo, fromFile.Repo)))
    std::abort();
  if (fromFile.Kind != TOutcome::kRead) return 0;

  const std::string out = fuzz::ScratchPath("out.xml");
  fromFile.Repo.StoreOnFile(out, "");
  TSymbolRepository back;
  if (!back.LoadFromFile(out, "") || !SameSymbols(back, fromFile.Repo)) std::abort();
  return 0;
}
