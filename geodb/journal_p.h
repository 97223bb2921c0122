// Not installed: the rollback journal that makes every change of a database's files all or nothing,
// and the forcing of changes to the disk that the Synchronous setting asks for.
//
// The content of a database is its data file and its summary file; the five index files are
// derived from the summary and rebuilt on opening when they do not match it, so they are never
// journaled nor forced to the disk. A change appends to both files and overwrites a few regions
// in place (the header, summary records, an object's meta information, the summary's length).
// Before the first byte changes, the journal file "<base>.orvgj" receives the old lengths of both
// files and the old bytes of every region to be overwritten, closed by a checksum. (A change
// whose only overwrite lies inside one 512-byte sector cannot be found half made and needs no
// journal.) When the
// change is complete the journal is cleared (its first eight bytes zeroed). A journal found
// complete (valid checksum) is therefore a change that did not finish: it is rolled back by
// restoring the regions and the lengths. A journal cut short fails its checksum and means the
// change had not begun.
//
// Journal layout (little-endian): "ORVGJNL1", a 64-bit number that differs for each change (so a
// new journal cut short over an old one never checks out), the old lengths of the data and the
// summary file (64-bit), the region count (32-bit), then per region the file (1 byte: 0 data,
// 1 summary), the offset (64-bit), the length (32-bit) and the old bytes; last the FNV-1a 64-bit
// hash of everything before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <geodb/dbfile_p.h>
#include <geodb/geodb.h>

namespace orv::detail {

/// The two content files of a database.
enum TJFile : std::uint8_t {
  jfData = 0,    ///< the data file (header and blocks)
  jfSummary = 1  ///< the summary file
};

/// The files of an open database as a change sees them, and what is not yet on the disk.
struct TFileSet {
  std::string FNameGDS, FNameGDD;  ///< summary and data file names
  std::string FNameJournal;        ///< the journal's name
  TDbFile FSum, FData;             ///< summary and data files, open while the database is
  TDbFile FJournal;                ///< the journal, opened at the first change
  bool FJournalHot = false;        ///< a failed change could not be undone: roll back first
  bool FStale = false;             ///< a failed change without journal could not be undone:
                                   ///< the files may differ from memory, reload first
  bool FUnsynced = false;          ///< changes not yet forced to the disk
  bool FJournalUnsynced = false;   ///< the journal was written since it was last forced
  bool FDirUnsynced = false;       ///< files created since the folder's names were forced
  std::uint64_t FChangeNo = 0;     ///< number of the next change (the journal's second field)
};

/// One change of a database's files, undone unless Commit() completes.
///
/// Use: Overwrites() for every region to be overwritten in place, Start(), then the writes in the
/// order the files need them (Barrier() between a block and the record that points to it), then
/// Commit(). A change whose only overwrite lies inside one disk sector writes no journal (see
/// Start()); it is undone from memory. With the effective level gsmFull, Barrier() and Commit() force the
/// files to the disk and the journal is forced before any in-place write that a power cut could keep in part;
/// with gsmNormal and gsmOff nothing is forced (FUnsynced records that something is pending).
class TChange {
 public:
  /// Begins a change at the effective level (gsmOff, gsmNormal or gsmFull). A journal left hot
  /// by an earlier failure is rolled back first; raises EInOutError when that fails.
  TChange(TFileSet& files, TgdbSyncMode level);
  /// Rolls the change back unless it was committed; never throws (a failing rollback leaves the
  /// journal hot).
  ~TChange();
  TChange(const TChange&) = delete;
  TChange& operator=(const TChange&) = delete;

  /// Notes that [offset, offset + n) of file f will be overwritten (its bytes are read now).
  void Overwrites(TJFile f, std::int64_t offset, std::size_t n);
  /// Writes the journal; call after every Overwrites() and before the first write.
  void Start();
  /// Writes n bytes at offset to file f.
  void Write(TJFile f, std::int64_t offset, const void* p, std::size_t n);
  /// Sets the length of file f.
  void Truncate(TJFile f, std::int64_t length);
  /// Length of file f when the change began.
  std::int64_t OldLength(TJFile f) const noexcept { return FOldLen[f]; }
  /// At gsmFull forces what was written to the data file so far to the disk.
  void Barrier();
  /// Completes the change: at gsmFull forces the files, then clears the journal.
  void Commit();

 private:
  struct TRegion {
    TJFile File;
    std::int64_t Offset;
    std::vector<std::uint8_t> Bytes;
  };
  TDbFile& File(TJFile f) noexcept { return f == jfData ? FFiles.FData : FFiles.FSum; }
  void Forward(bool sync);      // forces the files changed so far
  void Undo();                  // restores the old lengths and bytes
  void Protect(bool tearable);  // forces the journal before an overwrite when it must be

  TFileSet& FFiles;
  TgdbSyncMode FLevel;
  std::int64_t FOldLen[2] = {0, 0};
  std::vector<TRegion> FRegions;
  bool FReadOnly = false;
  bool FStarted = false;    // Start() was called: files may change from here on
  bool FJournaled = false;  // the journal on disk holds this change
  bool FCommitted = false;
  bool FJournalSynced = false;  // the journal of this change is on the disk
  int FOverwrites = 0;          // in-place writes and shortenings so far
  bool FDirty[2] = {false, false};
};

/// Rolls back a complete journal at path onto data and sum (both open for writing), forcing the
/// restored files and the cleared journal to the disk when sync is true. Returns false when there
/// is no complete journal. Raises EInOutError when a complete journal cannot be applied (for
/// example on write-protected files: opening must not go on with a half-made change).
bool RollBackJournal(const std::string& path, TDbFile& data, TDbFile& sum, bool sync);

}  // namespace orv::detail
