// TSymbolRepository: the symbol list, its backup and its file (see symbolrepository.h).
#include <geomap/core/symbolrepository.h>

#include <base/errors.h>
#include <base/numbers.h>
#include <geomap/calib/xmltext_p.h>
#include <geomap/core/lmxml_p.h>
#include <platform/core/codepage.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>
#include <platform/core/textfile.h>

#include <functional>
#include <limits>
#include <typeinfo>

namespace orv {

namespace {

// The file-kind wording passed to the header search, the attribute reader, every DataID check and
// every Fail call, so all messages of this file name the same kind.
constexpr std::string_view kKind = "symbol file";

// Every field is overwritten from an attribute, so a missing attribute gives the reader's empty
// value rather than the default: a symbol line without "size" comes back with size 0, not 8.
TSymbol ParseSymbol(const lmxml::TAttributes& a) {
  TSymbol s = DefaultSymbolRecord();
  s.Category = a.Int("category");
  s.Name.Assign(a.Text("name"));
  s.Properties.FGColor = a.Hex("colorfg");
  s.Properties.BGColor = a.Hex("colorbg");
  s.Properties.Size = a.Int("size");
  s.Properties.Transparent = a.Bool("transp");
  s.Properties.Direction = a.Int("dir");
  s.Properties.Length = a.Int("leng");
  s.Properties.Kind = LandMarkElementFromName(a.Raw("element"));
  return s;
}

// Symbols are collected in a local vector and swapped in only after the whole set is read, so a
// Fail or read error midway leaves the caller's list as it was. No matching header returns false
// with the list also untouched.
bool ReadSet(lmxml::TSource& src, const std::string& DataID, std::vector<TSymbol>& symbols) {
  bool utf8 = false;
  // FindHeader sets utf8 from the file, and the attribute reader built below uses it to decode
  // every symbol line.
  if (!lmxml::FindHeader(src, "lmsymbols", DataID, kKind, utf8)) return false;
  const std::string name = src.Name();
  std::vector<TSymbol> read;
  const lmxml::TSetTags tags{lmxml::tagLmSymbols, lmxml::tagLmSymbolsEnd, lmxml::tagSymbol, "lmsymbols"};
  lmxml::TAttributes a(utf8, kKind, name, "symbol");
  lmxml::ReadSetItems(src, tags, [&](const std::string& attrs) {
    // This keeps every 1-based position within int32: with 2147483647 symbols already read, the
    // next would need position 2147483648, which NumEntries and GetValues could not express.
    if (read.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      lmxml::Fail(kKind, name, "more symbols than a repository can count");
    // Each item gets its 1-based number, so the third symbol line gets 3, matching the positions
    // 1..NumEntries it will occupy.
    a.Reset(attrs, static_cast<std::int64_t>(read.size()) + 1);
    read.push_back(ParseSymbol(a));
  });
  // Commit: the previous contents move into read and are destroyed with it.
  symbols.swap(read);
  return true;
}

// Items are emitted in list order, so position 1 is written first and a reload restores the same
// numbering.
void WriteSet(const std::function<void(const std::string&)>& writeLine, bool WithHeader,
              const std::string& DataID, const std::vector<TSymbol>& symbols) {
  lmxml::WriteSetLines(writeLine, WithHeader, "<!-- TGeoMap Landmark Repository / ORV Component Suite -->",
                       "lmsymbols", DataID, [&](const std::function<void(const std::string&)>& item) {
                         for (const TSymbol& s : symbols) item(SymbolToXML(s));
                       });
}

}  // namespace

TSymbol DefaultSymbolRecord() {
  TSymbol s;
  s.Properties.Kind = lmCross;
  s.Properties.Size = 8;
  s.Properties.FGColor = 0x000000;
  s.Properties.BGColor = 0x0000FF;
  s.Properties.Transparent = false;
  s.Properties.Direction = 90;
  s.Properties.Length = 40;
  s.Category = 0;
  return s;
}

// Attributes are written in a fixed order. Only the name is escaped, because every other value is
// a number, a hexadecimal colour or a fixed word. Colours take 8 hex digits, for example 0x0000FF
// as "000000FF".
std::string SymbolToXML(const TSymbol& s) {
  using lmxml::Attr;
  const TSymbolProperties& p = s.Properties;
  std::string line = "<symbol";
  line += Attr("element", LandMarkElementName(p.Kind));
  line += Attr("name", lmxml::Escape(s.Name.View()));
  line += Attr("category", std::to_string(s.Category));
  line += Attr("colorfg", Hex(p.FGColor, 8));
  line += Attr("colorbg", Hex(p.BGColor, 8));
  line += Attr("size", std::to_string(p.Size));
  line += Attr("transp", BoolText(p.Transparent, 0));
  line += Attr("dir", std::to_string(p.Direction));
  line += Attr("leng", std::to_string(p.Length));
  line += " />";
  return line;
}

TSymbolRepository::TSymbolRepository(TComponent* AOwner) : TComponent(AOwner) {}

// resize keeps the first min(old, n) symbols and fills new positions with the default; n = 0
// empties the list. The backup is not touched.
void TSymbolRepository::SetNEntries(std::int32_t n) {
  if (n < 0) return;
  FSymbols.resize(static_cast<std::size_t>(n), DefaultSymbolRecord());
}

// ix is checked before subtracting, so 0 or a negative value never indexes: with 3 symbols, ix 3
// reads index 2 and ix 4 gives the default.
TSymbol TSymbolRepository::GetValues(std::int32_t ix) const {
  if (ix < 1 || ix > NumEntries()) return DefaultSymbolRecord();
  return FSymbols[static_cast<std::size_t>(ix - 1)];
}

void TSymbolRepository::SetValues(std::int32_t ix, const TSymbol& symbol) {
  if (ix < 1 || ix > NumEntries()) return;
  FSymbols[static_cast<std::size_t>(ix - 1)] = symbol;
}

// Passing Name through TSymbolName cuts it as stored names are, so a 50-character query matches a
// stored name equal to its first 40. The scan is linear and the first duplicate wins; 0 cannot be
// a position, so it means none.
std::int32_t TSymbolRepository::FindSymbol(const std::string& Name, bool IgnoreCase) const {
  const TSymbolName wanted(Name);
  const std::string key = IgnoreCase ? lmxml::Lower(wanted.View()) : std::string(wanted.View());
  for (std::size_t i = 0; i < FSymbols.size(); ++i) {
    const std::string_view n = FSymbols[i].Name.View();
    if (IgnoreCase ? lmxml::Lower(n) == key : n == key) return static_cast<std::int32_t>(i + 1);
  }
  return 0;
}

// The default is built once and copied into each position; the count and the backup stay.
void TSymbolRepository::Clear() {
  const TSymbol d = DefaultSymbolRecord();
  for (TSymbol& s : FSymbols) s = d;
}

// The whole vector is copied, count included. Restore before any Backup empties the list, since
// the backup starts empty.
void TSymbolRepository::Backup() { FSymbolsBak = FSymbols; }

void TSymbolRepository::Restore() { FSymbols = FSymbolsBak; }

void TSymbolRepository::Assign(const TComponent& Source) {
  const auto* src = dynamic_cast<const TSymbolRepository*>(&Source);
  if (src == nullptr)
    throw EORVError("Cannot assign a " + std::string(typeid(Source).name()) + " to a TSymbolRepository");
  if (src == this) return;
  // Both copies are made before anything is swapped, so a bad_alloc leaves both lists unchanged;
  // the swaps cannot throw.
  std::vector<TSymbol> symbols = src->FSymbols, backup = src->FSymbolsBak;  // allocate first
  FSymbols.swap(symbols);
  FSymbolsBak.swap(backup);
}

void TSymbolRepository::WriteToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) const {
  // The id is checked before any line, so an invalid DataID writes nothing to f.
  lmxml::CheckDataID(kKind, DataID);
  WriteSet([&](const std::string& line) { f.WriteLn(line); }, WithHeader, DataID, FSymbols);
}

void TSymbolRepository::StoreOnFile(const std::string& FName, const std::string& DataID) const {
  lmxml::CheckDataID(kKind, DataID);
  lmxml::SaveLinesAtomically(FName, [&](const std::function<void(const std::string&)>& writeLine) {
    // StoreOnFile always writes the header line.
    WriteSet(writeLine, true, DataID, FSymbols);
  });
}

bool TSymbolRepository::LoadFromFile(const std::string& FName, const std::string& DataID) {
  TTextFile f;
  try {
    f.OpenRead(FName);
  } catch (const EInOutError&) {
    // A FIFO or a device is refused (reading it could block or never end): a clear error, not
    // the false of a missing file.
    if (IsSpecialFile(FName)) lmxml::Fail(kKind, FName, "not a regular file");
    // Any other open failure, such as a missing file, becomes false.
    return false;
  }
  return ReadFromOpenXMLFile(f, DataID);
}

// This and ReadFromStream differ only in the source adapter; ReadSet replaces FSymbols only on
// success and never touches FSymbolsBak.
bool TSymbolRepository::ReadFromOpenXMLFile(TTextFile& f, const std::string& DataID) {
  lmxml::TFileSource src(f);
  return ReadSet(src, DataID, FSymbols);
}

bool TSymbolRepository::ReadFromStream(TStream& s, const std::string& DataID) {
  lmxml::TStreamSource src(s);
  return ReadSet(src, DataID, FSymbols);
}

}  // namespace orv
