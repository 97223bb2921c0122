// Not installed: a test seam under the database's file access, in the manner of SQLite's test VFS.
//
// Every change the database makes to its files passes through TDbFile and the Db* path functions
// of dbfile_p.h; each of them asks TFaultInjector::Active() first. While no injector exists that
// is one load and one well-predicted branch. A test creates a TFaultInjector (one at a time, on
// the thread that uses the database) and arms it to
//   - fail the Nth write, sync or rename with the error the system would report (EIO), or make
//     the Nth write short, as a full disk does: the kernel copies a write into the file page by
//     page and stops only between pages, so a short write stores the bytes before the first
//     4096-byte boundary inside it and then fails with ENOSPC; a write within one page fails
//     whole,
//   - or stop the "process" before the Nth file operation (a kill or a power cut): that operation
//     and every later one raise TSimulatedCrash, which the database never handles as an error.
// The injector models what a power cut keeps: per file the content last forced to disk and the
// writes since, per folder the names last forced to disk (creations, renames and removals that no
// folder sync followed are undone). PowerCut() then rewrites the real files to that state, either
// dropping every write not yet synced, or keeping a random subset of them, cut at 512-byte sector
// boundaries (the disk reordering and tearing what it was not told to keep).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orv::detail {

/// The kinds of file operation the seam sees.
enum TFileOp : std::uint8_t {
  fopCreate,    ///< a new file created
  fopWrite,     ///< bytes written at an offset
  fopTruncate,  ///< a file's length set
  fopSync,      ///< a file's content forced to disk
  fopSyncDir,   ///< a folder's names forced to disk
  fopRename,    ///< a name moved over another
  fopRemove     ///< a name removed
};

/// What an operation must do instead of its normal course.
struct TFileFault {
  int Error = 0;            ///< 0: proceed normally; otherwise fail with this errno value
  std::size_t Written = 0;  ///< a failing write: bytes really written before the failure
};

/// Raised by the seam once the simulated process has died (a kill or a power cut): the
/// operation did not happen, and neither will any later one. Deliberately no std::exception, so
/// that no error handler of the library takes it for an ordinary failure.
struct TSimulatedCrash {};

/// The fault injector and power-cut model; see the top of this file.
class TFaultInjector {
 public:
  /// The faults a test can arm.
  enum TFault : std::uint8_t {
    fNone,        ///< count operations only
    fWriteFail,   ///< the Nth write fails (EIO), nothing written
    fShortWrite,  ///< the Nth write stores its bytes up to the first page boundary, then fails (ENOSPC)
    fSyncFail,    ///< the Nth sync of a file or folder fails (EIO)
    fRenameFail,  ///< the Nth rename fails (EIO)
    fCrash        ///< the process stops before the Nth file operation of any kind
  };

  /// Installs the injector; only one may exist at a time.
  TFaultInjector();
  /// Uninstalls it. The files stay as they are.
  ~TFaultInjector();
  TFaultInjector(const TFaultInjector&) = delete;
  TFaultInjector& operator=(const TFaultInjector&) = delete;

  /// The installed injector, null in normal operation.
  static TFaultInjector* Active() noexcept { return FActive; }

  /// Arms a fault at the Nth operation of its kind (counted from 1 after this call). With
  /// persistent true, a failing fault keeps failing every later file operation with EIO (a
  /// dead disk); otherwise it fails once.
  void Arm(TFault fault, std::int64_t n, bool persistent = false);
  /// True once the armed fault has struck.
  bool Fired() const noexcept { return FFired; }
  /// True after a simulated crash: every file operation raises TSimulatedCrash.
  bool Dead() const noexcept { return FDead; }
  /// Whether syncs also reach the real disk (default false: while an injector is installed its
  /// model decides what a power cut keeps, and real syncs would only cost time).
  bool RealSyncs() const noexcept { return FRealSyncs; }
  /// Sets RealSyncs().
  void SetRealSyncs(bool value) noexcept { FRealSyncs = value; }

  /// Operations seen since construction or the last Arm: writes, syncs (files and folders),
  /// renames, and all file operations together.
  std::int64_t Writes() const noexcept { return FWrites; }
  /// See Writes().
  std::int64_t Syncs() const noexcept { return FSyncs; }
  /// See Writes().
  std::int64_t Renames() const noexcept { return FRenames; }
  /// See Writes().
  std::int64_t Operations() const noexcept { return FOps; }

  /// Rewrites every file the injector has seen to what a power cut at this moment leaves: names
  /// as last forced to disk, each file's content as last forced to disk. With keepSeed 0 every
  /// write not yet forced is lost; otherwise each such write (cut at 512-byte sector boundaries)
  /// survives or not, chosen by a generator seeded with keepSeed. Afterwards the model holds the
  /// rewritten state as forced to disk and the injector is alive again.
  void PowerCut(std::uint64_t keepSeed = 0);
  /// PowerCut's keepSeed for a disk that kept, of each file, only the newest write (or length
  /// change) not yet forced: the reordering that breaks code relying on the order of writes.
  static constexpr std::uint64_t kKeepNewest = ~std::uint64_t{0};

  // ---- Called by the database's file access (dbfile.cpp) --------------------------------------

  /// Before an operation on path (and path2, the target of a rename); a write's offset and
  /// length. Returns the fault to simulate; raises TSimulatedCrash when the process is dead or
  /// dies now.
  TFileFault Before(TFileOp op, const std::string& path, const std::string& path2 = {},
                    std::int64_t offset = 0, std::size_t bytes = 0);
  /// A file was opened (created: just created, empty); returns its identifier.
  int Opened(const std::string& path, bool created);
  /// Bytes were written to file `file`.
  void Wrote(int file, std::int64_t offset, const void* data, std::size_t n);
  /// File `file` was set to length bytes.
  void Truncated(int file, std::int64_t length);
  /// File `file` was forced to disk.
  void Synced(int file);
  /// The names in folder dir were forced to disk.
  void SyncedDir(const std::string& dir);
  /// from was renamed to to.
  void Renamed(const std::string& from, const std::string& to);
  /// path was removed.
  void Removed(const std::string& path);

 private:
  struct TPending {
    bool Truncate = false;    // a length change rather than a write
    std::int64_t Offset = 0;  // write offset, or the new length
    std::vector<std::uint8_t> Bytes;
  };
  struct TInode {
    std::vector<std::uint8_t> Durable;  // content as last forced to disk
    std::vector<TPending> Pending;      // changes since, in order
  };
  int Known(const std::string& path);  // registers an existing file met for the first time; -1: none
  static void Apply(std::vector<std::uint8_t>& content, const TPending& p);

  static TFaultInjector* FActive;
  TFault FFault = fNone;
  std::int64_t FAt = 0;
  bool FPersistent = false, FFired = false, FDead = false, FBroken = false, FRealSyncs = false;
  std::int64_t FWrites = 0, FSyncs = 0, FRenames = 0, FOps = 0;
  std::vector<TInode> FInodes;
  std::map<std::string, int> FNames;         // current names
  std::map<std::string, int> FDurableNames;  // names as last forced to disk
};

}  // namespace orv::detail
