// The database's record types and their exact byte layouts, plus the free helper functions.
//
// Every file of a database is little-endian without signature, count or checksum:
//   <base>.orvgds  summary file: TgdbData records of 120 bytes, entry k at (k-1)*120
//   <base>.orvgdd  data file: TgdbSystemData header (260 bytes), then outline and object blocks
//   <base>.orvgi0  identifier index: TIxItemIDRec records of 8 bytes, ascending ItemID
//   <base>.orvgi1..4  edge indexes (LatLow, LatHigh, LongLow, LongHigh): TIxLLRec, ascending key
// While a database is open, "<base>.orvgj" is its rollback journal (geodb/journal_p.h); it is
// not part of the format and goes when the database is closed.
// An outline block is NumPoints TSCoords of 8 bytes; an object block is the 1024-byte TMetaInfo
// followed by Size bytes. Decoding never trusts a byte: text lengths are clamped to their
// fields, ItemKind above 8 reads as gitUndefined and Closed is true for any non-zero byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <base/shortstring.h>
#include <base/types.h>

namespace orv {

/// Kind of a database item (one byte in files).
enum TgdbItem : std::uint8_t {
  gitBorder,    ///< border outline
  gitTown,      ///< town: a single point, no block
  gitCity,      ///< city outline
  gitLake,      ///< lake outline (closed)
  gitRiver,     ///< river line
  gitRoad,      ///< road line
  gitRoute,     ///< route line
  gitBLOB,      ///< binary object with meta information
  gitUndefined  ///< undefined item, no block
};

/// Display texts of the item kinds, indexed by TgdbItem.
extern const std::array<const char*, 9> GDB_ITEMNAMES;

/// True for the kinds that store an outline block (border, city, lake, river, road, route).
constexpr bool IsOutlineKind(TgdbItem k) noexcept {
  return k == gitBorder || k == gitCity || k == gitLake || k == gitRiver || k == gitRoad || k == gitRoute;
}

/// The kind stored in a file byte: ordinals above 8 are undefined items.
constexpr TgdbItem ItemKindFromByte(std::uint8_t b) noexcept {
  return b <= static_cast<std::uint8_t>(gitUndefined) ? static_cast<TgdbItem>(b) : gitUndefined;
}

/// Item name: at most 59 single-byte characters in 60 bytes (length byte first).
using TgdbName = ShortString<59>;

/// A name as items store it: cut to 59 characters, the bytes after it spaces (0x20).
TgdbName MakeItemName(const std::string& utf8);

/// One point of an outline: latitude and longitude as singles (degrees).
struct TSCoords {
  float Latit = 0;   ///< latitude, degrees, north positive
  float Longit = 0;  ///< longitude, degrees, east positive
  /// Points are equal when both coordinates are.
  friend bool operator==(const TSCoords&, const TSCoords&) = default;
};

/// An outline as it passes through the interface.
using TgdbPolygon = std::vector<TSCoords>;

/// Three doubles offered to callers; no database operation uses it.
struct TPositionData {
  double Latit = 0;   ///< latitude, degrees
  double Longit = 0;  ///< longitude, degrees
  double Height = 0;  ///< height in the caller's unit
};

/// Summary record of one item (120 bytes in the summary file).
struct TgdbData {
  static constexpr std::size_t ByteSize = 120;  ///< bytes in the summary file

  std::int32_t ItemId = 0;           ///< identifier, unique, never reused
  TgdbName Name;                     ///< item name
  float Altitude = 0;                ///< altitude in the caller's unit
  std::uint8_t ClassFlag = 0;        ///< caller's class number
  std::int32_t Tag = 0;              ///< caller's value (UserTag)
  std::int32_t BlobOffset = -1;      ///< offset of the item's block in the data file, -1 for none
  double Date = 0;                   ///< date-time (days since 1899-12-30)
  std::int32_t StateFlag = 0;        ///< caller's state value
  float LatLow = 0;                  ///< southern edge of the box, degrees
  float LatHigh = 0;                 ///< northern edge
  float LongLow = 0;                 ///< western edge
  float LongHigh = 0;                ///< eastern edge
  TgdbItem ItemKind = gitUndefined;  ///< kind
  union {
    std::int32_t NumPoints = 0;  ///< outline items: number of points
    std::int32_t Size;           ///< binary objects: length in bytes
  };
  bool Closed = false;  ///< outline items: closed polygon

  /// Encodes the record into 120 bytes at p (fill bytes zero).
  void Encode(std::uint8_t* p) const noexcept;
  /// Decodes 120 bytes at p.
  static TgdbData Decode(const std::uint8_t* p) noexcept;
};

/// Header of the data file (260 bytes at offset 0).
struct TgdbSystemData {
  static constexpr std::size_t ByteSize = 260;  ///< bytes in the data file

  std::int32_t HighestID = 0;                ///< last identifier handed out
  std::int32_t DBVersion = 4;                ///< format version
  ShortString<63> Description;               ///< free description (64 bytes in the file)
  std::int32_t Revision = 0;                 ///< caller's revision number
  std::array<std::uint8_t, 184> Reserved{};  ///< not interpreted, written back as read

  /// Encodes the header into 260 bytes at p.
  void Encode(std::uint8_t* p) const noexcept;
  /// Decodes 260 bytes at p.
  static TgdbSystemData Decode(const std::uint8_t* p) noexcept;
};

/// The parts of an object's meta information.
enum TMetaItem : std::uint8_t {
  miKwd,         ///< keywords
  miCaption,     ///< caption
  miFilePath,    ///< path of the source file
  miDescriptor,  ///< descriptor
  miComment      ///< comment
};

/// Meta information of a binary object (1024 bytes in front of its data).
struct TMetaInfo {
  static constexpr std::size_t ByteSize = 1024;  ///< bytes in the data file

  ShortString<255> Keywords;    ///< keywords
  ShortString<127> Caption;     ///< caption
  ShortString<127> FilePath;    ///< path of the file the object came from
  ShortString<255> Descriptor;  ///< descriptor
  ShortString<255> Comment;     ///< comment

  /// Encodes into 1024 bytes at p.
  void Encode(std::uint8_t* p) const noexcept;
  /// Decodes 1024 bytes at p (lengths clamped to the fields).
  static TMetaInfo Decode(const std::uint8_t* p) noexcept;
  /// Equal when all five texts are equal.
  friend bool operator==(const TMetaInfo&, const TMetaInfo&) = default;
};

/// Identifier index record: key and summary position (from 0 in files and memory; the public
/// accessors hand it out from 1).
struct TIxItemIDRec {
  std::int32_t ItemID = 0;  ///< the item's identifier
  std::int32_t index = 0;   ///< summary position
  /// Records are equal when both fields are.
  friend bool operator==(const TIxItemIDRec&, const TIxItemIDRec&) = default;
};

/// Edge index record: a box edge and the summary position.
struct TIxLLRec {
  float LLValue = 0;       ///< LatLow, LatHigh, LongLow or LongHigh
  std::int32_t index = 0;  ///< summary position
  /// Records are equal when both fields are (the key compared as a float).
  friend bool operator==(const TIxLLRec&, const TIxLLRec&) = default;
};

/// Clears a summary record: empty blank-padded name, BlobOffset -1, ItemId, ClassFlag, Tag,
/// StateFlag, box and Altitude 0, ItemKind gitUndefined, Closed false, Date the current local
/// date-time. NumPoints/Size keep their value.
void ClearGdbData(TgdbData& GdbData);
/// Empties the five texts of the meta information.
void ClearMetaInfo(TMetaInfo& MetaInfo);
/// The record's (LatLow, LongLow): a town's position, the south-west corner of other items.
TSCoords ExtractLocation(const TgdbData& GdbData);
/// Latitude clamped into -90..90 as DegreeToStr text of its absolute value, then " S" or " N".
std::string GeoLatitude(double Latitude, TDegreeFormat Format, std::int32_t Decimals);
/// Longitude clamped into -180..180 as DegreeToStr text of its absolute value, then " W" or " E".
std::string GeoLongitude(double Longitude, TDegreeFormat Format, std::int32_t Decimals);

}  // namespace orv
