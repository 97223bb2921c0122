// Not installed: what the landmark and symbol files share: the sources a set is read from, the
// header search, checked attribute reading, text escaping and the exact number format.
//
// The dialect's attribute values cannot hold a double quote or a line end, so the writers escape
// texts as XML does ("&quot;", "&amp;", "&lt;", "&gt;", "&#N;" for control characters) and the
// readers decode these entities in text attributes; any other "&" stays as written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

class TTextFile;
class TStream;

namespace lmxml {

/// Where a set is read from: lines for the header search, then tags of the dialect's tag list.
class TSource {
 public:
  virtual ~TSource() = default;
  /// Reads the next line; false at the end of the input.
  virtual bool ReadLine(std::string& line) = 0;
  /// Index of the next tag in the dialect's tag list (CalibTagList), its attribute and content texts.
  virtual int NextTag(std::string& attributes, std::string& content) = 0;
  /// The name errors quote: the file name, or a description of a stream.
  virtual std::string Name() const = 0;
};

/// A source over an open text file.
class TFileSource final : public TSource {
 public:
  /// Reads from f's current position.
  explicit TFileSource(TTextFile& f) : F(f) {}
  bool ReadLine(std::string& line) override;
  int NextTag(std::string& attributes, std::string& content) override;
  std::string Name() const override;

 private:
  TTextFile& F;
};

/// A source over a stream (8-bit text, LF or CR LF lines).
class TStreamSource final : public TSource {
 public:
  /// Reads from s's current position.
  explicit TStreamSource(TStream& s) : S(s) {}
  bool ReadLine(std::string& line) override;
  int NextTag(std::string& attributes, std::string& content) override;
  std::string Name() const override;

 private:
  TStream& S;
};

/// Tag indices of the dialect's tag list used by the landmark and symbol readers.
enum : int {
  tagGeomapEnd = 1,
  tagGmLandmarks = 5,
  tagGmLandmarksEnd = 6,
  tagLandmark = 7,
  tagLmSymbols = 9,
  tagLmSymbolsEnd = 10,
  tagSymbol = 11,
  tagEnd = 15,
};

/// ASCII lower case of text.
std::string Lower(std::string_view text);

/// Reads lines until one contains "<" directly followed by `tagName`, contains "darirudav" and,
/// when DataID is not empty, carries the id DataID (all compared in lower case; the id is the
/// text after the first `id="` up to the next double quote, without outer blanks). True when
/// such a line was found.
///
/// The set's encoding: UTF-8 when the header line says encoding="UTF-8", or else when the lines
/// read before it began with a UTF-8 byte order mark or held an XML declaration
/// (`<?xml ... encoding="UTF-8"?>`); Windows-1252 when nothing says otherwise (every older file)
/// or when the encoding named is windows-1252, cp1252, iso-8859-1, latin1 or us-ascii. Any other
/// encoding named raises EORVGeoMapError through Fail(kind, source, ...) once the header is
/// found. DataID is UTF-8 and compared in the set's encoding. utf8 tells the encoding found.
bool FindHeader(TSource& src, std::string_view tagName, const std::string& DataID, std::string_view kind,
                bool& utf8);

/// Raises EORVGeoMapError with "<kind> \"<source>\": <message>".
[[noreturn]] void Fail(std::string_view kind, const std::string& source, const std::string& message);

/// Raises EORVGeoMapError when DataID cannot be written into a header that reads back: it holds a
/// double quote or a control character.
void CheckDataID(std::string_view kind, const std::string& DataID);

/// Reads the attributes of one element, checking every number. Errors name the element (e.g.
/// "landmark 12") and the attribute.
///
/// The attribute text is split into its pairs once, when the reader is made, instead of once per
/// attribute asked for. The values are those AttributeValue gives: the first pair of that name
/// (in lower case), none after a malformed pair.
class TAttributes {
 public:
  /// Reader of the attribute text `attrs` (which must outlive the reader: values are views into
  /// it) of the element described by `where` in a set of the given encoding (utf8: UTF-8, else
  /// Windows-1252); errors go through Fail(kind, source, ...).
  TAttributes(const std::string& attrs, std::string_view kind, std::string source, std::string where,
              bool utf8 = false);
  /// A reader for the elements of one set, each given by Reset; errors name the element as
  /// `item` and its number ("landmark 12").
  TAttributes(bool utf8, std::string_view kind, std::string source, std::string_view item);
  /// Takes the attribute text of the next element (which must outlive the use of the values),
  /// numbered `number` in error messages. The buffers are reused: no allocation per element once
  /// they have grown.
  void Reset(const std::string& attrs, std::int64_t number);
  /// Reset for the layout a writer produces: attrs is exactly ` n1="v1" n2="v2" ...` with the
  /// names of `names` in that order (distinct, lower case, at most 32 characters; the list must
  /// outlive the reader), then nothing, " /" or "/". The values are then taken in one pass and
  /// found by their place in the list, giving what Reset would give. False for any other text:
  /// the reader then holds no attributes, and the caller uses Reset.
  bool ResetInOrder(const std::string& attrs, std::int64_t number, std::span<const std::string_view> names);
  /// The value as written (empty when absent).
  std::string_view Raw(std::string_view name) const;
  /// The value with its entities decoded, as UTF-8: converted from Windows-1252, or checked to
  /// be well-formed UTF-8 (malformed UTF-8 is an error: the file is not what it says it is).
  std::string Text(std::string_view name) const;
  /// The decimal integer at the value's start (0 when absent or without digits); a value
  /// beyond the 32-bit range is an error.
  std::int32_t Int(std::string_view name) const;
  /// The hexadecimal number of the value (0 when absent); more than 8 significant digits is an
  /// error.
  std::uint32_t Hex(std::string_view name) const;
  /// The decimal number of the value, point or comma as separator, exponent allowed (0 when
  /// absent or unreadable); "nan", "inf" and "-inf" give those values; a number beyond the
  /// double range is an error.
  double Number(std::string_view name) const;
  /// True when the value contains "true" in any letter case.
  bool Bool(std::string_view name) const;

 private:
  [[noreturn]] void Bad(std::string_view name, const std::string& value, const char* what) const;
  static std::size_t Bucket(std::string_view lowerName) noexcept;
  // The pairs read, in their order: name (lower case, in FNames) and value (in the attribute
  // text) as offsets and lengths.
  struct TPair {
    std::uint32_t NameAt, NameLen;
    std::string_view Value;
  };
  std::vector<TPair> FPairs;
  std::string FNames;  // the lowered names, one after another
  // Pairs chained by a hash of their name, in their order, so that a lookup finds the first pair
  // of a name after a comparison or two: FHead per bucket, FNext per pair (-1 ends a chain).
  static constexpr std::size_t kBuckets = 64;
  std::array<std::int32_t, kBuckets> FHead{};
  std::array<std::int32_t, kBuckets> FTail{};
  std::vector<std::int32_t> FNext;
  // Set by ResetInOrder: the names and their values (FPairs unused), and where the next lookup
  // starts (the readers ask in about the order the writer writes).
  std::span<const std::string_view> FOrderNames;
  std::vector<std::string_view> FOrderValues;
  mutable std::size_t FCursor = 0;
  bool FOrdered = false;
  bool FUtf8 = false;
  std::string_view FKind;
  std::string FSource;
  std::string FWhere;         // the element's description, or its item name with FNumber
  std::int64_t FNumber = -1;  // -1: FWhere is complete
};

/// Text (UTF-8 or Windows-1252) escaped for a double-quoted attribute value; bytes from 0x80 up
/// pass unchanged.
std::string Escape(std::string_view raw);
/// Decodes the entities Escape writes ("&quot;", "&amp;", "&lt;", "&gt;", "&apos;", "&#N;",
/// "&#xH;"); anything else stays as written. A numeric entity gives the byte N (up to 255) in
/// Windows-1252 text and the UTF-8 form of the code point N (up to U+10FFFF, not a surrogate)
/// in UTF-8 text.
std::string Unescape(std::string_view text, bool utf8 = false);

/// The shortest decimal text that reads back as exactly v ("nan", "inf", "-inf" for values
/// that are not finite).
std::string NumberText(double v);

/// One attribute as written: a blank, the name, "=" and the value in double quotes.
std::string Attr(std::string_view name, std::string_view value);

/// The tags of one kind of set: its opening and closing tags, its item tag, and the set's tag
/// name (e.g. "gmlandmarks").
struct TSetTags {
  int Open;
  int Close;
  int Item;
  std::string_view Name;
};

/// Reads the tags after a found header (FindHeader) up to "/geomap" or the end of the input and
/// calls onItem with the attribute text of each item tag. Reading runs to the end of the input:
/// a closing tag does not end it (later sets are read too), and neither does its absence.
void ReadSetItems(TSource& src, const TSetTags& tags,
                  const std::function<void(const std::string& attrs)>& onItem);

/// Writes the lines that `produce` hands to its line writer to FileName, each ended by CR LF, as
/// they come (nothing is gathered in memory) through TTextFile::OpenWrite: the file is replaced
/// only once the new one is complete, through a symbolic link its target, keeping its mode; an
/// exception from `produce` or a failed write leaves the old file as it was.
void SaveLinesAtomically(const std::string& FileName,
                         const std::function<void(const std::function<void(const std::string&)>&)>& produce);

/// Writes a set in UTF-8: the XML declaration naming UTF-8 when WithHeader, an empty line, the
/// comment line, the header "<name sig=... vers=... id=... encoding="UTF-8">" (so that a set
/// written without the declaration reads back as UTF-8 too), one line per item from itemLines,
/// and the closing tag.
void WriteSetLines(const std::function<void(const std::string&)>& writeLine, bool WithHeader,
                   std::string_view comment, std::string_view name, const std::string& DataID,
                   const std::function<void(const std::function<void(const std::string&)>&)>& itemLines);

}  // namespace lmxml
}  // namespace orv
