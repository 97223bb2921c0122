// Not installed: the state of an open TGeoDB (files, records, indexes) and the index types, shared
// by the database's source files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <geodb/dbfile_p.h>
#include <geodb/geodb.h>
#include <geodb/journal_p.h>
#include <geodb/records.h>
#include <geodb/sortedindex_p.h>

namespace orv {

/// Key of an identifier index record.
inline std::int32_t IxItemIdKey(const TIxItemIDRec& r) noexcept { return r.ItemID; }
/// Key of an edge index record, widened to double for exact comparisons with double arguments.
inline double IxLLKey(const TIxLLRec& r) noexcept { return static_cast<double>(r.LLValue); }

/// The identifier index (index 0).
using TItemIdIndex = TSortedIndex<TIxItemIDRec, std::int32_t, &IxItemIdKey>;
/// An edge index (indexes 1 to 4).
using TLLIndex = TSortedIndex<TIxLLRec, double, &IxLLKey>;

/// Bounding box of an item as the box query keeps it (degrees).
struct TBox {
  float LatLow = 0;    ///< southern edge
  float LatHigh = 0;   ///< northern edge
  float LongLow = 0;   ///< western edge
  float LongHigh = 0;  ///< eastern edge
};

/// The box of a summary record.
TBox BoxOf(const TgdbData& d) noexcept;

/// Everything a TGeoDB holds about its open database; the content files, the journal and what is
/// pending for the disk come from TFileSet.
struct TGeoDB::TState : detail::TFileSet {
  std::string FBase;                   // base path, empty while closed
  std::array<std::string, 5> FNameIX;  // index file names
  TDbLock FLock;                       // the open database's lock (not held on an unlockable one)
  std::int32_t FLockTimeout = 5000;    // milliseconds an opening waits for another holder
  TgdbSyncMode FSynchronous = gsmAuto;
  bool FLazyWrite = false;
  bool FIndexesDirty = false;  // indexes changed since they were last saved
  bool FOnPercDoneEnabled = true;
  TgdbSystemData FSystemData{};
  std::vector<TgdbData> FSumData;
  std::vector<TBox> FBoxes;  // the boxes of FSumData, compact for the box query
  TItemIdIndex FIx0ItemId;
  std::array<TLLIndex, 4> FIxLL;                 // LatLow, LatHigh, LongLow, LongHigh
  double FMaxLatExtent = 0, FMaxLongExtent = 0;  // upper bounds of LatHigh-LatLow, LongHigh-LongLow
};

}  // namespace orv
