// Not installed: the arguments of the database's internal add and replace operations.
#pragma once

#include <cstdint>
#include <string>

#include <geodb/geodb_p.h>

namespace orv {

namespace detail {

/// Everything AddData and ReplaceData need to write one item.
struct TAddArgs {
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

/// The arguments every item kind shares, in the order the public operations take them.
inline TAddArgs ItemArgs(const std::string& Name, TgdbItem kind, double Date, std::int32_t StateFlag,
                         float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                         std::uint8_t ClassNumber, std::int32_t UserTag) {
  TAddArgs a;
  a.Name = Name;
  a.ItemType = kind;
  a.Date = Date;
  a.StateFlag = StateFlag;
  a.LatLow = LatLow;
  a.LatHigh = LatHigh;
  a.LongLow = LongLow;
  a.LongHigh = LongHigh;
  a.Altitude = Altitude;
  a.ClassNumber = ClassNumber;
  a.UserTag = UserTag;
  return a;
}

}  // namespace detail
}  // namespace orv
