// TSymbolRepository: a numbered list of named landmark symbols with a backup, and its file.
//
// The file (UTF-8, lines end with CR LF) written by StoreOnFile:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//                                                               (an empty line)
//   <!-- TGeoMap Landmark Repository / ORV Component Suite -->
//   <lmsymbols sig="DARIRudav" vers="1.0" id="palette" encoding="UTF-8">
//   <symbol element="Cross" name="Summit" category="3" colorfg="00008000" colorbg="000000FF"
//     size="8" transp="FALSE" dir="90" leng="40" />               (one line per symbol)
//   </lmsymbols>
//
// Reading finds the header as the landmark file does (a line holding "<lmsymbols" and
// "darirudav" with the wanted id, any letter case) and reads every "symbol" tag up to "/geomap"
// or the end of the input; "/lmsymbols" does not end it. Each symbol starts from
// DefaultSymbolRecord() and takes every attribute (absent ones give 0, empty, false, lmCross):
// the kinds lmPlus and lmUserDef, written "Plus" and "User-Defined", come back as lmCross. Names
// are cut to 40 characters (code points). A file is read as UTF-8 when it says so (in its XML
// declaration, its set header or a byte order mark) and as Windows-1252 otherwise, as all older
// files are; another encoding named is an error, and so is malformed UTF-8 in a UTF-8 file. Names containing
// a double quote, "&", "<", ">" or control characters are written as XML entities, which the reader decodes.
//
// A set needs no closing tag: a file without "</lmsymbols>" is read to its end. A set that
// cannot be trusted raises EORVGeoMapError ("symbol file \"<name>\": ...") and leaves the
// repository as it was: an integer beyond the 32-bit range or a colour of more than 8
// hexadecimal digits. A line beyond 16 MiB or a read error raises EInOutError.
#pragma once

#include <base/shortstring.h>
#include <geomap/core/landmarks.h>
#include <platform/core/component.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class TTextFile;
class TStream;

/// A symbol name: UTF-8, at most 40 characters (code points); longer text is cut, never inside a
/// character; malformed UTF-8 bytes become U+FFFD (see TLMString).
using TSymbolName = TLMString<40>;

/// One named symbol of a repository.
struct TSymbol {
  TSymbolProperties Properties;  ///< kind, size, colours, transparency, direction, length
  TSymbolName Name;              ///< display name
  std::int32_t Category = 0;     ///< free grouping number
  /// Symbols are equal when all fields are.
  friend bool operator==(const TSymbol&, const TSymbol&) = default;
};

/// The default symbol: a black (0x000000) cross of size 8 on red (0x0000FF), opaque, direction
/// 90, length 40, no name, category 0.
TSymbol DefaultSymbolRecord();

/// A non-visual component keeping symbols 1..NumEntries and a backup copy of them.
class TSymbolRepository : public TComponent {
 public:
  /// An empty repository (no symbols, empty backup) owned by AOwner.
  explicit TSymbolRepository(TComponent* AOwner = nullptr);

  /// Number of symbols.
  std::int32_t NumEntries() const noexcept { return static_cast<std::int32_t>(FSymbols.size()); }
  /// Sets the number of symbols: ignored for n < 0; otherwise the list holds exactly n
  /// positions, those beyond n dropped and new ones DefaultSymbolRecord(). Raises std::bad_alloc,
  /// list unchanged, when memory runs out.
  void SetNEntries(std::int32_t n);
  /// Same as SetNEntries.
  void SetNumEntries(std::int32_t n) { SetNEntries(n); }

  /// Symbol ix (1..NumEntries); DefaultSymbolRecord() for any other ix.
  TSymbol GetValues(std::int32_t ix) const;
  /// Replaces symbol ix (1..NumEntries); any other ix is ignored.
  void SetValues(std::int32_t ix, const TSymbol& symbol);
  /// Same as GetValues (the indexed property Symbols).
  TSymbol Symbols(std::int32_t ix) const { return GetValues(ix); }
  /// Same as SetValues.
  void SetSymbols(std::int32_t ix, const TSymbol& symbol) { SetValues(ix, symbol); }

  /// Position (from 1) of the first symbol whose name equals Name (UTF-8, cut to 40 characters
  /// as a stored name is, with or without regard to ASCII letter case); 0 when none.
  std::int32_t FindSymbol(const std::string& Name, bool IgnoreCase = false) const;

  /// Sets every existing position to DefaultSymbolRecord(); the count stays.
  void Clear();
  /// Copies the count and the symbols into the backup.
  void Backup();
  /// Copies the backup's count and symbols back; can be called any number of times.
  void Restore();
  /// Number of symbols in the backup.
  std::int32_t NumBackupEntries() const noexcept { return static_cast<std::int32_t>(FSymbolsBak.size()); }
  /// From another TSymbolRepository: copies the symbols and the backup as independent copies.
  /// Any other source raises EORVError ("Cannot assign a ... to a TSymbolRepository").
  virtual void Assign(const TComponent& Source);

  /// Writes the whole list as the file FName (see the file comment), line by line, replacing it
  /// only once the new file is complete (a failure leaves the old file; through a symbolic link
  /// the link's target is replaced; the file keeps its mode). Raises EORVGeoMapError, before
  /// writing, for a DataID holding a double quote or a control character, and EInOutError when
  /// the file cannot be written.
  void StoreOnFile(const std::string& FName, const std::string& DataID) const;
  /// Writes the list as one set to the open text file f (left open), with the "<?xml ...?>" line
  /// when WithHeader is set. Errors as StoreOnFile.
  void WriteToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) const;
  /// Opens FName and reads it with ReadFromOpenXMLFile; false, list unchanged, when the file
  /// cannot be opened or holds no matching set. A FIFO, a device or a socket is not read (it
  /// could block or never end): EORVGeoMapError "symbol file \"<name>\": not a regular file".
  bool LoadFromFile(const std::string& FName, const std::string& DataID);
  /// Reads the symbol set DataID (empty: the first) from f's current position, replacing the
  /// list; the backup stays. False, list unchanged, when no header matches. Raises
  /// EORVGeoMapError for a set that cannot be trusted and EInOutError for a read error; the
  /// list is then unchanged.
  bool ReadFromOpenXMLFile(TTextFile& f, const std::string& DataID);
  /// ReadFromOpenXMLFile over a stream (8-bit text) from its current position.
  bool ReadFromStream(TStream& s, const std::string& DataID);

 private:
  std::vector<TSymbol> FSymbols;     // positions 1..NumEntries at indices 0..
  std::vector<TSymbol> FSymbolsBak;  // the backup
};

/// The "symbol" line StoreOnFile writes for s (without line end).
std::string SymbolToXML(const TSymbol& s);

}  // namespace orv
