// Fuzz target: arbitrary bytes as a symbol file, read from memory; whatever is read must write
// and read back into equal symbols.
#include <base/errors.h>
#include <geomap/symbolrepository.h>
#include <platform/core/streams.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orv;
  const std::string id = size > 0 && (data[0] & 1) ? "x" : "";
  TMemoryStream s;
  s.Write(data, size);
  s.SetPosition(0);
  TSymbolRepository repo;
  try {
    if (!repo.ReadFromStream(s, id)) return 0;
  } catch (const EORVGeoMapError&) {
    return 0;
  }
  std::string text = "<lmsymbols sig=\"DARIRudav\" id=\"\">\r\n";
  for (std::int32_t i = 1; i <= repo.NumEntries(); ++i) text += SymbolToXML(repo.GetValues(i)) + "\r\n";
  text += "</lmsymbols>\r\n";
  TMemoryStream out;
  out.Write(text.data(), text.size());
  out.SetPosition(0);
  TSymbolRepository back;
  if (!back.ReadFromStream(out, "") || back.NumEntries() != repo.NumEntries()) std::abort();
  for (std::int32_t i = 1; i <= repo.NumEntries(); ++i)
    if (!(back.GetValues(i) == repo.GetValues(i))) std::abort();
  return 0;
}
