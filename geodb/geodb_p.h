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

namespace detail {
struct TAddArgs;
class TChange;
}  // namespace detail

/// The private part of a TGeoDB: everything it holds about its open database, and the helpers
/// that work on it, so that geodb.h shows only the API. The content files, the journal and what
/// is pending for the disk come from TFileSet.
class TGeoDBPrivate : public detail::TFileSet {
 public:
  using TAddArgs = detail::TAddArgs;  // defined in geodb/itemargs_p.h

  /// The private part of q (which outlives it).
  explicit TGeoDBPrivate(TGeoDB* q) noexcept : q(q) {}
  /// The private part of a component, for tests.
  static TGeoDBPrivate* get(TGeoDB& db) noexcept { return db.d.get(); }

  TGeoDB* const q;                     // the component this is the private part of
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

  // ---- Progress, errors, the header and the disk (geodb.cpp) -----------------------------------

  /// Record at position pos (clamped) of edge index ix (1 to 4), its index as an entry number.
  TIxLLRec LLAt(int ix, std::int32_t pos) const;
  /// Reports percent through the component's OnPercentDone while reports are enabled.
  void Report(std::int32_t percent);
  /// Reports done of total (nothing when total is not positive).
  void ReportFraction(std::int64_t done, std::int64_t total);
  /// Raises EORVGeoDBError with the component's name before message.
  [[noreturn]] void Fail(const std::string& message) const;
  /// Rewrites the data file's header; failMessage is raised when that fails.
  void WriteHeader(const TgdbSystemData& header, const char* failMessage);
  /// Forces what is pending to the disk as the effective Synchronous level asks.
  void SyncPoint();
  /// Reopens the database from its files after a change that failed and could not be undone.
  void Resync();
  /// Saves index ix (0 identifier, 1 to 4 edges) through a temporary file.
  void SaveIndex(int ix);
  /// Saves the five indexes and clears FIndexesDirty.
  void SaveAllIndexes();
  /// Saves the indexes after a committed change unless LazyWrite is on; a failure leaves them
  /// pending.
  void AfterChange();
  /// Recomputes the largest box extents from every box.
  void RecalcExtents() noexcept;
  /// Widens the largest box extents to cover b.
  void GrowExtents(const TBox& b) noexcept;
  /// Points the index entries of the record d at position fromIndex to position toIndex (both
  /// counted from 0).
  void RenumberEntry(std::int32_t fromIndex, std::int32_t toIndex, const TgdbData& d);
  /// Inserts the record d as entry DBEntry (from 1) into the five indexes.
  void InsertIntoIndex(std::int32_t DBEntry, const TgdbData& d);
  /// Removes the index entries of the record d at entry DBEntry (from 1).
  void RemoveIndexEntries(std::int32_t DBEntry, const TgdbData& d);
  /// Forgets the open database (files closed, memory given back); the settings stay.
  void Reset() noexcept;

  // ---- Opening, one function per phase (geodb.cpp) ---------------------------------------------

  struct TLoaded;
  /// Opens the database at base (no extension): the phases below, in order.
  void OpenDatabase(const std::string& base);
  /// 0. Takes the database's lock unless this component holds it already.
  void LockForOpening(TLoaded& L);
  /// 1. Opens and reads what exists, after rolling back an interrupted change.
  void ReadExisting(TLoaded& L);
  /// 2. Repairs what a crash can leave in the summary records.
  void RepairRecords(TLoaded& L);
  /// 3. Validates each index against the summary and rebuilds those that fail.
  void ValidateIndexes(TLoaded& L);
  /// 4. Creates the missing files and saves the rebuilt indexes where it can.
  void CreateMissing(TLoaded& L);
  /// 5. Makes the loaded database the open one.
  void SwitchOver(TLoaded& L);

  // ---- Items and objects (items.cpp, blobs.cpp) ------------------------------------------------

  /// Checks an addition or replacement before anything is written; returns its block's size.
  std::int64_t Precheck(const char* op, const TAddArgs& a) const;
  /// The summary record of an addition or replacement with identifier itemId.
  TgdbData BuildRecord(const TAddArgs& a, std::int32_t itemId) const;
  /// True when the block of d (payload bytes after its header) lies within the data file.
  bool BlockValid(const TgdbData& d, std::int64_t payload) const;
  /// Raises EORVGeoDBError naming op and entry k + 1 (k counts from 0) when the block of d is not
  /// valid.
  void CheckBlock(const char* op, std::size_t k, const TgdbData& d, std::int64_t payload) const;
  /// Bytes of an object's block after its offset: the meta information and the content (-1 for a
  /// negative size).
  static std::int64_t BlobPayload(const TgdbData& d) noexcept;
  /// Bytes of the block of d in the data file (0 for items without one, -1 for a negative count).
  static std::int64_t BlockBytes(const TgdbData& d) noexcept;
  /// The record of object DBEntry, null when it is none or out of range.
  const TgdbData* BlobEntry(std::int32_t DBEntry) const;
  /// Reads the stored meta information of the object d.
  TMetaInfo ReadMeta(const TgdbData& d) const;
  /// True when path names one of the open database's files.
  bool IsOwnFile(const std::string& path) const;
  /// Adds an item; returns its entry number, -1 when closed.
  std::int32_t AddData(const TAddArgs& a);
  /// Replaces entry DBEntry by an item.
  void ReplaceData(std::int32_t DBEntry, const TAddArgs& a);
  /// Writes the block of an addition or replacement inside change and completes rec with what
  /// the block gives it (offset, size, an outline's box).
  void WriteContent(const char* op, detail::TChange& change, const TAddArgs& a, TgdbData& rec);
  /// Writes rec as summary record pos (counted from 0) inside change.
  void WriteSummary(detail::TChange& change, std::int32_t pos, const TgdbData& rec);
  /// Adds (DBEntry 0) or replaces (DBEntry 1..NumEntries) an object read from a file.
  std::int32_t AddOrReplaceBlobFile(std::int32_t DBEntry, const std::string& FileName,
                                    const std::string& nameSrc, const std::string& recordedPath, double Date,
                                    std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                                    float LongHigh, float Altitude, std::uint8_t ClassNumber,
                                    std::int32_t UserTag, const TMetaInfo& MInfo);
  /// Hands the content of the object d to sink in chunks (bytes, count, offset).
  template <typename Sink>
  void CopyBlob(const TgdbData& d, Sink&& sink);
};

}  // namespace orv
