// The arguments of the database's internal add and replace operations (not public).
#pragma once

#include <cstdint>
#include <string>

#include <geodb/geodb.h>

namespace orv {

/// Everything AddData and ReplaceData need to write one item.
struct TGeoDB::TAddArgs {
  std::string Name;                      ///< item name (UTF-8)
  const TgdbPolygon* Polygon = nullptr;  ///< outline of outline kinds (null: no points)
  bool ClosedLine = false;               ///< outline kinds: closed polygon
  TgdbItem ItemType = gitUndefined;      ///< kind of the item
  std::uint8_t ClassNumber = 0;          ///< stored as ClassFlag
  double Date = 0;                       ///< date-time (objects from files: replaced by the file's time)
  std::int32_t StateFlag = 0;            ///< caller's state value
  float LatLow = 0, LatHigh = 0, LongLow = 0, LongHigh = 0;  ///< box (outline kinds: replaced)
  float Altitude = 0;                                        ///< altitude
  std::int32_t UserTag = 0;                                  ///< stored as Tag
  TMetaInfo MInfo;                  ///< objects: meta information written in front of the bytes
  const void* PBLOBData = nullptr;  ///< objects from memory
  std::int32_t SizeOfBLOBData = 0;  ///< objects from memory: byte count
  TDbFile* Source = nullptr;        ///< objects from a file: the source, already open
  std::int64_t SourceLength = 0;    ///< its length when it was looked up
};

}  // namespace orv
