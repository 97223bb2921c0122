// TDbFile: one database file held open through a POSIX descriptor, with positioned reads and writes,
// the path operations (rename, remove, folder sync, whole-file replacement) the database needs, and
// TDbLock, the lock that keeps a database to one opener at a time.
//
// Every write goes straight to the operating system (no buffering in the process), so a change is
// in the file when the call returns, even if the process is killed right after it. Only Sync()
// and DbSyncDir() force anything to the disk, which is what survives a power cut. Every operation
// that changes a file or a name passes the test seam of faultinject_p.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {

/// Allocator that leaves new bytes uninitialised: files are read in large chunks into such buffers, so
/// clearing them first would only cost time.
template <typename T>
struct TNoInitAllocator : std::allocator<T> {
  using value_type = T;
  TNoInitAllocator() noexcept = default;
  template <typename U>
  TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}  // NOLINT: converting on purpose
  template <typename U>
  struct rebind {
    using other = TNoInitAllocator<U>;
  };
  /// Default-initialisation: nothing is written for bytes.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  /// Any other construction as usual.
  template <typename U, typename... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

/// A byte buffer whose growth does not clear the new bytes.
using TDbBytes = std::vector<std::uint8_t, TNoInitAllocator<std::uint8_t>>;

/// An open file of a database. Errors raise EInOutError with the file name and the system's reason.
class TDbFile {
 public:
  TDbFile() = default;
  TDbFile(const TDbFile&) = delete;
  TDbFile& operator=(const TDbFile&) = delete;
  TDbFile(TDbFile&& other) noexcept;
  TDbFile& operator=(TDbFile&& other) noexcept;
  /// Closes the descriptor (errors on closing are ignored: nothing is buffered).
  ~TDbFile();

  /// Opens an existing regular file for reading and writing; when writing is not permitted
  /// (write-protected file or read-only file system) and allowReadOnly is true, opens it for
  /// reading only. Never creates or truncates. Raises EInOutError when it cannot be opened.
  static TDbFile OpenExisting(const std::string& name, bool allowReadOnly);
  /// Opens an existing regular file for reading only (never writes to it).
  static TDbFile OpenReadOnly(const std::string& name);
  /// Creates a new empty file; fails (EInOutError) when the file exists already.
  static TDbFile CreateNew(const std::string& name);

  /// True while a file is open.
  bool IsOpen() const noexcept { return fd_ >= 0; }
  /// True when the file was opened for reading only.
  bool ReadOnly() const noexcept { return readOnly_; }
  /// The file's name.
  const std::string& Name() const noexcept { return name_; }

  /// Current length of the file in bytes.
  std::int64_t Length() const;
  /// Reads up to n bytes at offset; returns the number of bytes read (short at end of file).
  std::size_t ReadAt(std::int64_t offset, void* buf, std::size_t n) const;
  /// Reads exactly n bytes at offset or raises EInOutError ("Read beyond end of file").
  void ReadExact(std::int64_t offset, void* buf, std::size_t n) const;
  /// Writes all n bytes at offset or raises EInOutError.
  void WriteAt(std::int64_t offset, const void* buf, std::size_t n);
  /// Cuts or extends the file to length bytes.
  void Truncate(std::int64_t length);
  /// Forces the file's content and length to the disk (fdatasync); raises EInOutError.
  void Sync();
  /// Closes the file now.
  void Close() noexcept;
  /// The file's permission bits (the low 12 bits of its mode); raises EInOutError.
  unsigned Mode() const;
  /// Sets the file's permission bits (the low 12 bits of mode); raises EInOutError.
  void SetMode(unsigned mode);

 private:
  void RequireWritable() const;
  int fd_ = -1;
  bool readOnly_ = false;
  int seamId_ = -1;  // the file's identifier in the test seam, -1 without one
  std::string name_;
};

/// The folder part of a path ("." for a bare file name): the folder DbSyncDir takes.
std::string DbParentDir(const std::string& path);
/// Renames from to to (replacing to); raises EInOutError.
void DbRename(const std::string& from, const std::string& to);
/// Removes the file name; false when it does not exist or cannot be removed.
bool DbRemove(const std::string& name);
/// Forces the names in folder dir (creations, renames, removals) to the disk; raises EInOutError.
void DbSyncDir(const std::string& dir);

/// True when name exists (any kind of file system object).
bool DbPathExists(const std::string& name);
/// True when name exists and is a regular file.
bool DbIsRegularFile(const std::string& name);
/// True when a and b name the same file system object (same device and inode).
bool DbSameFile(const std::string& a, const std::string& b);

/// The file a path finally names: symbolic links are followed (a relative link from the folder
/// of the link) up to 40 deep, also when the last one points to nothing; other paths are returned
/// as they are.
std::string DbResolveLinks(const std::string& path);
/// A name for a temporary file beside path that no other process (nor another call of this one)
/// uses at the same time: path + ".tmp" + the process identifier + "-" + 16 random hexadecimal
/// digits.
std::string DbTempName(const std::string& path);

/// Replaces the file name whole or not at all: fill writes the new content into a new temporary
/// file beside the file that name finally names (DbTempName; through symbolic links, so that the
/// link stays and its target is replaced), which is then renamed over it. An existing file's
/// permission bits are kept (0600 stays 0600); a new file gets 0666 less the umask. Nothing is
/// forced to the disk. On any failure the temporary file is removed and the error (EInOutError)
/// raised; name is then as it was.
void DbReplaceFile(const std::string& name, const std::function<void(TDbFile&)>& fill);

/// Writes data to name atomically with DbReplaceFile, so that name holds either the old or the
/// new content whatever happens in between (for a kill; nothing is forced to the disk).
void DbWriteFileAtomically(const std::string& name, const void* data, std::size_t n);

/// An exclusive advisory lock (flock) on a database's lock file "<base>.orvglock", held while a
/// component has the database open. The lock belongs to one open file description, so it
/// excludes other processes and other components of the same process alike, and the system drops
/// it when its holder dies. The holder removes the file before it lets the lock go; every taker
/// checks, once it holds the lock, that the name still leads to the file it locked (and starts
/// again otherwise), so a removed or replaced lock file never lets two holders in.
class TDbLock {
 public:
  /// How an attempt to take the lock ended.
  enum TResult : std::uint8_t {
    lrLocked,      ///< the lock is held
    lrBusy,        ///< another holder kept it for the whole waiting time
    lrUnavailable  ///< there is no lock file and none can be created (a folder that cannot be
                   ///< written): nobody can lock the database
  };

  TDbLock() = default;
  TDbLock(const TDbLock&) = delete;
  TDbLock& operator=(const TDbLock&) = delete;
  TDbLock(TDbLock&& other) noexcept;
  TDbLock& operator=(TDbLock&& other) noexcept;
  /// Releases the lock as Release() does.
  ~TDbLock();

  /// Takes the lock on the file path (created when missing), trying again every few
  /// milliseconds until timeoutMs have passed (0: one attempt). Raises EInOutError when the lock
  /// file exists but cannot be opened or is no regular file, or the system cannot lock it.
  static TResult Acquire(const std::string& path, std::int32_t timeoutMs, TDbLock& out);
  /// True while the lock is held.
  bool Held() const noexcept { return fd_ >= 0; }
  /// True when the lock is held on the file that path names now.
  bool IsLockOn(const std::string& path) const;
  /// Removes the lock file (while still holding it) and lets the lock go; never throws.
  void Release() noexcept;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace orv
