// TGeoDB: the geographic database component (seven files, five sorted indexes, items and objects).
//
// A database is a set of seven files sharing one base path (see geodb/records.h for every byte).
// While it is open the component keeps the summary records and the five indexes in memory and
// the summary and data files open; every change is written to the files (handed to the operating
// system) before the operation returns, except the index files while LazyWrite is on. An error
// raised by a change means the change did not happen: the index files, a cache of the summary,
// are saved after the change is committed, and a failure to save them (a full disk) is no error
// of the change; they stay pending and are saved later or rebuilt at the next opening.
//
// Invariants after every completed operation: each index holds NumEntries() records, each entry
// position occurs once in each index, keys ascend, and equal keys are in the order that the
// insertion bisection produces. Opening checks these invariants and rebuilds any index that
// breaks them, so the index files are a cache of the summary: they are never forced to the disk.
//
// Every change of the data and summary files is all or nothing: before it overwrites anything,
// the old bytes go to a rollback journal "<base>.orvgj" (an eighth file that exists while the
// database is open and has been changed). A change that fails (a full disk, an I/O error) is
// undone before its error is raised (should even that fail, before the next change or at the
// next opening), and one that a kill or a power cut interrupts is undone when the database is
// next opened. How much survives a power cut depends on Synchronous().
//
// One opener at a time: while a component has a database open it holds an exclusive advisory
// lock (flock) on the lock file "<base>.orvglock", a ninth file that exists only while the
// database is open. Another component, in this process or another, that opens the database
// waits up to LockTimeout() for it and then fails; so no two openers ever interleave their
// changes, and every acknowledged change is stored exactly once. The system drops the lock of a
// process that dies. The lock is advisory: programs that write the files without this library
// are not kept out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <base/errors.h>
#include <base/types.h>
#include <geodb/records.h>
#include <platform/core/component.h>
#include <platform/core/streams.h>

namespace orv {

class TGeoDBPrivate;

/// How hard a TGeoDB forces its changes to the disk, in the manner of SQLite's PRAGMA synchronous.
///
/// A kill of the process loses nothing at any level: every operation hands its writes to the
/// operating system before it returns, and reopening finds every completed change and rolls back
/// the one that was under way. The levels differ in what a power cut (or an operating system
/// crash) keeps; they assume that the disk keeps what it reported as forced (fdatasync, fsync)
/// and writes a 512-byte sector whole or not at all. The index files never need forcing: opening
/// rebuilds the ones that do not match the summary (which takes time, not data).
enum TgdbSyncMode : std::uint8_t {
  /// Nothing is ever forced (not even by GarbageCollection). After a power cut any change since
  /// the database was created may be lost, and since the system writes its cache back in any
  /// order, the files may be left inconsistent (items that read back wrong bytes, or fail to).
  /// For scratch databases that can be rebuilt.
  gsmOff,
  /// Forced at the synchronisation points: Flush, Close (also by opening another database and
  /// by the destructor), switching LazyWrite off, and GarbageCollection, which also forces its
  /// file renames; and the folder after the database's files were created. After a power cut
  /// every change acknowledged before the last completed synchronisation point is there and
  /// intact. Changes after it may be lost; an item such a change touched (including the item a
  /// deletion moved into the freed entry) may come back at any of its states since that point,
  /// and, if the system had written back only part of the changes, damaged (wrong bytes, or an
  /// error when read), and entries that are no item at all may appear. Items no change touched
  /// since that point are intact, and the database always opens with consistent indexes.
  gsmNormal,
  /// Every change is forced before it returns, in an order that keeps the files consistent at
  /// every moment: an outline or object reaches the disk before the summary record that points
  /// to it, and the journal before any overwrite a power cut could keep in part. After a power
  /// cut every acknowledged change is there and the change under way is there entirely or not
  /// at all. Costs one or two forced writes per change (an addition or replacement: the data
  /// file, then the summary), three or four for a change that needs the journal (a deletion, a
  /// meta information update, a record across a sector boundary): in bench/geodb about half the
  /// time of SQLite's synchronous=FULL, one change per transaction.
  gsmFull,
  /// gsmFull while LazyWrite is off, gsmNormal while it is on: a program that asks for
  /// LazyWrite has chosen speed for a batch of changes, which then become durable together at
  /// its end (Flush, or switching LazyWrite off). The default.
  gsmAuto
};

/// The geographic database component.
///
/// Entry numbers count from 1; the last entry takes the number of a deleted one. Identifiers (ItemId) never
/// change and are never reused. Errors: EORVGeoDBError with "Component \"<Name>\": <message>" for the
/// database's own errors, EInOutError (unchanged) for file errors.
class TGeoDB : public TComponent {
 public:
  /// Creates a closed database component owned by AOwner (may be null).
  explicit TGeoDB(TComponent* AOwner = nullptr);
  /// Destroys the component, closing the database as Close() does (pending indexes saved, and
  /// at levels gsmNormal and gsmFull the files forced to the disk). A failure is swallowed here
  /// (destructors never throw): call Close() or Flush() first to see errors.
  ~TGeoDB() override;

  // ---- Opening, closing and the header -------------------------------------------------------

  /// Base path of the open database (summary file name without extension); empty while closed.
  std::string DBName() const;
  /// Opens the database at value (its extension, if any, is removed) or closes it when value is
  /// empty. The database's lock is taken first (see the top of this file), waiting up to
  /// LockTimeout() while another component of this or another process has the database open;
  /// when it stays in use, EORVGeoDBError "Component \"<Name>\": the database \"<base>\" is in
  /// use by another program or component (waited <n> ms)." is raised, nothing is read or
  /// changed, and the component keeps the database it had open. Reopening the database that is
  /// open keeps its lock. In a folder where the lock file cannot be created (and does not exist)
  /// nobody can lock the database, and it is opened for reading only (ReadOnly() true).
  /// Missing files are created (at levels gsmNormal and gsmFull forced to the disk with
  /// their names); an existing file that cannot be opened (or a data file shorter than its
  /// header) raises EInOutError and nothing is created or changed: the component keeps the
  /// database it had open. A change that a crash interrupted is rolled back first, from the
  /// journal (a compaction that a crash interrupted after it was committed is completed); on
  /// write-protected files that roll-back is impossible, and opening raises EInOutError rather
  /// than show a half-made change. Every index is checked against the summary and rebuilt
  /// (entries inserted 1..n) when it does not match; a summary whose last record repeats an
  /// earlier identifier (a deletion cut short) loses that last copy; HighestID is raised to the
  /// largest identifier. Write-protected files are opened for reading: such a database can be
  /// read, and its rebuilt indexes stay in memory; so do they when writing them fails (a full
  /// disk), so that a database can always be read. The database open before is closed as by
  /// Close() (pending indexes saved, files forced to the disk at gsmNormal and gsmFull).
  void SetDBName(const std::string& value);
  /// True while a database is open.
  bool IsOpen() const noexcept;
  /// True when the open database's files are write-protected, or the database lies in a folder
  /// where its lock file cannot be created (see SetDBName): reading works, changes raise
  /// EInOutError (or the operation's own EORVGeoDBError).
  bool ReadOnly() const noexcept;
  /// Closes the database, saving pending indexes and, at levels gsmNormal and gsmFull, forcing
  /// the data and summary files to the disk; raises EInOutError when that fails (the database is
  /// closed anyway). Indexes whose saving failed after a change (a full disk) are tried once
  /// more, without an error when that fails too. The lock is released (its file removed) last.
  /// Does nothing while closed.
  void Close();
  /// Saves the five indexes now when LazyWrite (or a save that failed after a change) has left
  /// them pending and, at levels gsmNormal
  /// and gsmFull, forces the data and summary files (and the folder's names after the database
  /// was created) to the disk; raises EInOutError.
  void Flush();

  /// Postpone index saving until LazyWrite is switched off, the database is closed or another is
  /// opened, or the component is destroyed. Default false; closing resets it to false.
  bool LazyWrite() const noexcept;
  /// Sets LazyWrite; switching it off saves the indexes of the open database and, at levels
  /// gsmNormal and gsmFull, forces the data and summary files as Flush() does.
  void SetLazyWrite(bool value);

  /// How long, in milliseconds, opening a database (SetDBName) waits while another component
  /// (of this or another process) has it open, before it fails with EORVGeoDBError. Default
  /// 5000; 0 tries once without waiting. Kept when databases are opened and closed.
  std::int32_t LockTimeout() const noexcept;
  /// Sets LockTimeout(); negative values count as 0. Takes effect at the next opening.
  void SetLockTimeout(std::int32_t value) noexcept;

  /// The Synchronous setting (default gsmAuto); kept when databases are opened and closed.
  TgdbSyncMode Synchronous() const noexcept;
  /// Sets how hard changes are forced to the disk (see TgdbSyncMode). Raising the level to
  /// gsmNormal or gsmFull while a database is open forces what is pending at once (raises
  /// EInOutError when that fails).
  void SetSynchronous(TgdbSyncMode value);
  /// The level in force: Synchronous() with gsmAuto resolved by LazyWrite().
  TgdbSyncMode EffectiveSynchronous() const noexcept;

  /// Number of items of the open database (0 while closed).
  std::int32_t NumEntries() const noexcept;

  /// Progress handler: called with this component and a percentage 0..100 by the adding,
  /// replacing and retrieving operations, while OnPercDoneEnabled() is true.
  TOnPercentDoneEvent OnPercentDone;
  /// Whether progress is reported; default true.
  bool OnPercDoneEnabled() const noexcept;
  /// Turns progress reports on or off.
  void SetOnPercDoneEnabled(bool value) noexcept;

  /// The header's description (UTF-8); empty while closed.
  std::string Description() const;
  /// Stores the first 60 characters of value in the header and rewrites it; ignored while closed.
  /// A failing rewrite raises EORVGeoDBError "SetDescription: cannot open database.".
  void SetDescription(const std::string& value);
  /// The header's revision number; 0 while closed.
  std::int32_t Revision() const noexcept;
  /// Stores the revision and rewrites the header; ignored while closed. A failing rewrite raises
  /// EORVGeoDBError "SetRevision: cannot open database.".
  void SetRevision(std::int32_t value);
  /// The header's format version (4 for databases this library creates).
  std::int32_t DBVersion() const noexcept;
  /// The header's last identifier handed out.
  std::int32_t HighestID() const noexcept;
  /// Copy of the whole in-memory header.
  TgdbSystemData SystemData() const;

  // ---- Records and indexes ---------------------------------------------------------------------

  /// Copy of the summary record of entry ix (clamped into 1..NumEntries); a cleared record
  /// (ClearGdbData, Date 0) when the database holds no items.
  TgdbData Data(std::int32_t ix) const;
  /// Record at position ix (clamped) of the identifier index, its index as an entry number.
  TIxItemIDRec IxItemID(std::int32_t ix) const;
  /// Record at position ix (clamped) of the LatLow index, its index as an entry number.
  TIxLLRec IxLatLow(std::int32_t ix) const;
  /// Record at position ix (clamped) of the LatHigh index.
  TIxLLRec IxLatHigh(std::int32_t ix) const;
  /// Record at position ix (clamped) of the LongLow index.
  TIxLLRec IxLongLow(std::int32_t ix) const;
  /// Record at position ix (clamped) of the LongHigh index.
  TIxLLRec IxLongHigh(std::int32_t ix) const;

  /// Position (from 1) that the bisection gives for ItemID in the identifier index: 1 for an
  /// empty database, NumEntries()+1 when every identifier is smaller.
  std::int32_t GetClosestItemIDIx(std::int32_t ItemID) const;
  /// The same in the LatLow index (degrees).
  std::int32_t GetClosestLatLowIx(double Latit) const;
  /// The same in the LatHigh index.
  std::int32_t GetClosestLatHighIx(double Latit) const;
  /// The same in the LongLow index.
  std::int32_t GetClosestLongLowIx(double Longit) const;
  /// The same in the LongHigh index.
  std::int32_t GetClosestLongHighIx(double Longit) const;
  /// Entry number of the item with identifier ItemID, 0 when there is none.
  std::int32_t SearchForItemID(std::int32_t ItemID) const;

  /// Finds an item by name: the first entry number at or after StartSearchAt (values below 1
  /// start at 1) whose name equals Name exactly (after the cut to 59 characters and the
  /// single-byte conversion), whose kind is ItemType and whose class is ClassNumber; 0 when
  /// there is none. gitUndefined as ItemType matches any kind and ClassNumber 255 any class.
  std::int32_t SearchData(const std::string& Name, TgdbItem ItemType, std::int32_t StartSearchAt,
                          std::uint8_t ClassNumber) const;
  /// Entry number of the first item whose name equals Name, 0 when there is none.
  std::int32_t SearchData(const std::string& Name) const;
  /// Rebuilds all five indexes from the summary (entries inserted 1..n in order) and saves them
  /// unless LazyWrite is on.
  void RecalcIndexes();

  /// Entry numbers, ascending, of all items whose bounding box intersects the box
  /// [LatLow, LatHigh] x [LongLow, LongHigh] (degrees, edges included). The box is not wrapped
  /// around the antimeridian: a query with LongLow > LongHigh (or LatLow > LatHigh) finds nothing,
  /// as does any NaN edge. Items with an inverted box (an outline without points) have no
  /// location and are never found. Comparisons are exact (the stored singles widened to double). Found
  /// through the LatLow or LongLow index, whichever gives fewer candidates.
  std::vector<std::int32_t> FindItemsInBox(double LatLow, double LatHigh, double LongLow,
                                           double LongHigh) const;

  // ---- Items -----------------------------------------------------------------------------------

  /// Adds a border with the outline Polygon; the box arguments are replaced by the outline's box.
  /// Returns the new entry number, -1 when no database is open. NaN coordinates raise
  /// EORVGeoDBError before anything is written.
  std::int32_t AddBorder(const std::string& Name, const TgdbPolygon& Polygon, bool ClosedLine, double Date,
                         std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                         float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Adds a city outline (as AddBorder).
  std::int32_t AddCity(const std::string& Name, const TgdbPolygon& Polygon, bool ClosedLine, double Date,
                       std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                       float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Adds a lake (closed outline).
  std::int32_t AddLake(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                       std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                       float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Adds a river (open line).
  std::int32_t AddRiver(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                        std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                        float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Adds a road (open line).
  std::int32_t AddRoad(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                       std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                       float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Adds a route (open line).
  std::int32_t AddRoute(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                        std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                        float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Adds a town at Location (its box is the point). Returns the entry number, -1 when closed.
  std::int32_t AddTown(const std::string& Name, double Date, std::int32_t StateFlag, TSCoords Location,
                       float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);

  /// Replaces entry DBEntry by a border (keeps its ItemId and entry number); out-of-range entry
  /// numbers and a closed database do nothing.
  void ReplaceBorder(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                     bool ClosedLine, double Date, std::int32_t StateFlag, float LatLow, float LatHigh,
                     float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                     std::int32_t UserTag);
  /// Replaces entry DBEntry by a city.
  void ReplaceCity(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon, bool ClosedLine,
                   double Date, std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                   float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Replaces entry DBEntry by a lake.
  void ReplaceLake(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon, double Date,
                   std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                   float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Replaces entry DBEntry by a river.
  void ReplaceRiver(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon, double Date,
                    std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                    float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Replaces entry DBEntry by a road.
  void ReplaceRoad(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon, double Date,
                   std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                   float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Replaces entry DBEntry by a route.
  void ReplaceRoute(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon, double Date,
                    std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                    float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);
  /// Replaces entry DBEntry by a town.
  void ReplaceTown(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                   TSCoords Location, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag);

  /// Deletes entry DbEntry: the last entry takes its number. Out-of-range numbers do nothing.
  void DeleteData(std::int32_t DbEntry);
  /// Reads the outline of entry DBEntry (values below 1 read entry 1) into Polygon. False, with
  /// Polygon untouched, for non-outline items, entries beyond NumEntries(), a closed database and
  /// blocks that do not lie within the data file.
  bool RetrievePolygon(std::int32_t DBEntry, TgdbPolygon& Polygon);
  /// Changes the descriptive fields of entry DbEntry (Name, Altitude, ClassFlag, Tag, Date,
  /// StateFlag; and the box of towns, BLOBs and undefined items) without touching its block.
  /// ItemId, ItemKind, BlobOffset, NumPoints/Size and Closed keep their stored values, and an
  /// outline's box stays the box of its outline. Out-of-range numbers do nothing; NaN box edges
  /// raise EORVGeoDBError.
  void UpdateBasicData(std::int32_t DbEntry, const TgdbData& GdbData);
  /// Writes a compacted data file holding the header and only the blocks still referenced,
  /// fixes every BlobOffset, and replaces the data and summary files atomically (the old files
  /// stay whole until the new ones are complete). Reports progress 0..100. At levels gsmNormal
  /// and gsmFull the new files and the renames are forced to the disk: a power cut at any moment
  /// leaves the old database or the compacted one. When the renames fail half-way the database
  /// is reopened from its files (which completes the compaction); if even that fails it is
  /// closed, and the next opening completes it.
  void GarbageCollection();
  /// Writes a readable text dump (header, every record, the five indexes) to the file FName
  /// (through a temporary file). One of the database's own files is refused with EORVGeoDBError.
  void ExportDataDebug(const std::string& FName);

  // ---- Binary objects --------------------------------------------------------------------------

  /// Adds the file FileName as a binary object named after its file part; the meta information's
  /// FilePath becomes FileName (cut to 127 characters). Date becomes the file's modification time.
  /// Returns the entry number, -1 when closed. Only regular files that are not files of this
  /// database are accepted (EORVGeoDBError otherwise); a file that cannot be opened raises
  /// EInOutError before anything is written.
  std::int32_t AddBLOB(const std::string& FileName, double Date, std::int32_t StateFlag, float LatLow,
                       float LatHigh, float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                       std::int32_t UserTag, const TMetaInfo& MInfo);
  /// As above, the item named after the file part of FNameInDB.
  std::int32_t AddBLOB(const std::string& FileName, const std::string& FNameInDB, double Date,
                       std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                       float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag,
                       const TMetaInfo& MInfo);
  /// As above, with OrgFilePath (cut to 127 characters) recorded as FilePath.
  std::int32_t AddBLOB(const std::string& FileName, const std::string& FNameInDB,
                       const std::string& OrgFilePath, double Date, std::int32_t StateFlag, float LatLow,
                       float LatHigh, float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                       std::int32_t UserTag, const TMetaInfo& MInfo);
  /// Adds SizeOfBLOBData bytes at PBLOBData as a binary object named Name.
  std::int32_t AddBLOB(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                       float LatHigh, float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                       std::int32_t UserTag, const TMetaInfo& MInfo, const void* PBLOBData,
                       std::int32_t SizeOfBLOBData);
  /// Adds the whole content of Data (from its start, whatever its position) as an object.
  std::int32_t AddBLOB(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                       float LatHigh, float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                       std::int32_t UserTag, const TMetaInfo& MInfo, TMemoryStream& Data);
  /// Replaces entry DBEntry by the file FileName.
  void ReplaceBLOB(std::int32_t DBEntry, const std::string& FileName, double Date, std::int32_t StateFlag,
                   float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                   std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo);
  /// Replaces entry DBEntry by SizeOfBLOBData bytes at PBLOBData.
  void ReplaceBLOB(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                   float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                   std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                   const void* PBLOBData, std::int32_t SizeOfBLOBData);
  /// Replaces entry DBEntry by the whole content of Data.
  void ReplaceBLOB(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                   float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                   std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                   TMemoryStream& Data);

  /// Writes object DBEntry to the file Filepath (through a temporary file renamed over it). An
  /// empty Filepath or one ending in a directory separator gets the item's name (made safe as a
  /// file name) appended. False for non-objects and out-of-range entries; EORVGeoDBError for an
  /// invalid target, a target that is one of the database's files (MetaInfo is filled and 0
  /// reported before the target is checked), or a damaged block (MetaInfo untouched).
  bool RetrieveBLOB(std::int32_t DBEntry, const std::string& Filepath, TMetaInfo& MetaInfo);
  /// Copies object DBEntry into the caller's buffer of SizeOfBLOBData bytes; EORVGeoDBError when
  /// the object is larger ("RetrieveBLOB: BLOB to be retrieved is larger than SizeOfBlobData.").
  bool RetrieveBLOB(std::int32_t DBEntry, TMetaInfo& MetaInfo, void* PBLOBData, std::int32_t SizeOfBLOBData);
  /// Copies object DBEntry into BlobStream (size = object size, position at the end).
  bool RetrieveBLOB(std::int32_t DBEntry, TMetaInfo& MetaInfo, TMemoryStream& BlobStream);
  /// Reads the stored meta information of object DBEntry; false (MetaInfo untouched) for
  /// non-objects, out-of-range entries, damaged blocks and a closed database.
  bool GetMetaInfo(std::int32_t DBEntry, TMetaInfo& MetaInfo);
  /// Overwrites the stored meta information of object DBEntry in place; false when it is not an
  /// object (or out of range, damaged, closed).
  bool UpdateMetaInfo(std::int32_t DBEntry, const TMetaInfo& MetaInfo);

 private:
  friend class TGeoDBPrivate;
  const std::unique_ptr<TGeoDBPrivate> d;  // the open database's files, records and indexes; never null
};

/// Reads the header of the data file of the database at DBName (extension ignored) without
/// opening the database. Raises EInOutError when the file cannot be read or is shorter than the
/// header.
TgdbSystemData ReadSystemInformation(const std::string& DBName);

}  // namespace orv
