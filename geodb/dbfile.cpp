// POSIX implementation of the database's file access.
#include <geodb/dbfile_p.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>

#include <geodb/faultinject_p.h>
#include <platform/core/inouterror.h>

namespace orv {

using detail::TFaultInjector;
using detail::TFileFault;

namespace {
// Raises EInOutError unless fd, just opened for name, is an open regular file (a folder or a
// device is no database file and no object source). Files are opened without blocking, so a
// FIFO in a file's place is refused here instead of hanging the caller.
void RequireRegular(int fd, const std::string& name) {
  // Uses errno from the failed open, so it must run straight after open, before any other call can
  // change errno.
  if (fd < 0) throw EInOutError::FromErrno(name, errno, "Cannot open file");
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EInOutError::FromErrno(name, errno, "Cannot open file");
  if (!S_ISREG(st.st_mode)) throw EInOutError(name, "Cannot open file (not a regular file)");
}
}  // namespace

// The source is left with descriptor -1, so its destructor closes nothing.
TDbFile::TDbFile(TDbFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readOnly_(other.readOnly_),
      seamId_(other.seamId_),
      name_(std::move(other.name_)) {}

TDbFile& TDbFile::operator=(TDbFile&& other) noexcept {
  if (this != &other) {
    // The current descriptor is closed first; overwriting fd_ without this would leak it.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    readOnly_ = other.readOnly_;
    seamId_ = other.seamId_;
    name_ = std::move(other.name_);
  }
  return *this;
}

TDbFile::~TDbFile() { Close(); }

void TDbFile::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TDbFile TDbFile::OpenExisting(const std::string& name, bool allowReadOnly) {
  TDbFile f;
  f.name_ = name;
  f.fd_ = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  // Falls back to reading only for permission errors (EACCES, EROFS, EPERM). Other failures such
  // as ENOENT go straight to RequireRegular, which raises them.
  if (f.fd_ < 0 && allowReadOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    f.fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    f.readOnly_ = true;
  }
  RequireRegular(f.fd_, name);
  // The seam identifier is later handed to Wrote, Truncated and Synced.
  if (TFaultInjector* seam = TFaultInjector::Active()) [[unlikely]]
    f.seamId_ = seam->Opened(name, false);
  return f;
}

TDbFile TDbFile::OpenReadOnly(const std::string& name) {
  TDbFile f;
  f.name_ = name;
  f.readOnly_ = true;
  f.fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  RequireRegular(f.fd_, name);
  if (TFaultInjector* seam = TFaultInjector::Active()) [[unlikely]]
    f.seamId_ = seam->Opened(name, false);
  return f;
}

TDbFile TDbFile::CreateNew(const std::string& name) {
  TDbFile f;
  f.name_ = name;
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
    // An injected failure raises before the file system is touched.
    const TFileFault fault = seam->Before(detail::fopCreate, name);
    if (fault.Error != 0) throw EInOutError::FromErrno(name, fault.Error, "Cannot create file");
  }
  // O_EXCL makes creation fail when the name exists, so an existing file is never written into.
  // The mode 0666 is reduced by the umask.
  f.fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.fd_ < 0) throw EInOutError::FromErrno(name, errno, "Cannot create file");
  if (seam) [[unlikely]]
    f.seamId_ = seam->Opened(name, true);
  return f;
}

unsigned TDbFile::Mode() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EInOutError::FromErrno(name_, errno, "Cannot read file");
  // Masking with 07777 keeps the permission bits and the set-id and sticky bits and drops the file
  // type.
  return static_cast<unsigned>(st.st_mode & 07777);
}

void TDbFile::SetMode(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0)
    throw EInOutError::FromErrno(name_, errno, "Cannot write file");
}

std::int64_t TDbFile::Length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EInOutError::FromErrno(name_, errno, "Cannot read file");
  return static_cast<std::int64_t>(st.st_size);
}

std::size_t TDbFile::ReadAt(std::int64_t offset, void* buf, std::size_t n) const {
  auto* p = static_cast<std::uint8_t*>(buf);
  std::size_t done = 0;
  while (done < n) {
    // pread may return fewer bytes than asked, so the loop continues from the next offset. An
    // interrupted call (EINTR) is retried.
    const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno(name_, errno, "Cannot read file");
    }
    // Asking for 100 bytes at offset 950 of a 1000-byte file returns 50.
    if (r == 0) break;  // end of file
    done += static_cast<std::size_t>(r);
  }
  return done;
}

void TDbFile::ReadExact(std::int64_t offset, void* buf, std::size_t n) const {
  if (ReadAt(offset, buf, n) != n) throw EInOutError(name_, "Read beyond end of file");
}

void TDbFile::RequireWritable() const {
  if (readOnly_) throw EInOutError::FromErrno(name_, EACCES, "Cannot write file");
}

void TDbFile::WriteAt(std::int64_t offset, const void* buf, std::size_t n) {
  // A file opened for reading only raises EACCES before any seam call or write.
  RequireWritable();
  TFaultInjector* seam = TFaultInjector::Active();
  std::size_t want = n;  // bytes to write before failing with err (a simulated short write)
  int err = 0;
  if (seam) [[unlikely]] {
    const TFileFault fault = seam->Before(detail::fopWrite, name_, {}, offset, n);
    // The seam can simulate a short write: with Written 10 of 100, 10 bytes are really written and
    // then its error is raised.
    if (fault.Error != 0) want = std::min(fault.Written, n), err = fault.Error;
  }
  const auto* p = static_cast<const std::uint8_t*>(buf);
  std::size_t done = 0;
  while (done < want) {
    const ssize_t r =
        ::pwrite(fd_, p + done, want - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    // A pwrite that writes nothing is taken as a full disk (ENOSPC) instead of looping for ever.
    if (r == 0) {
      err = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(r);
  }
  // The seam is told the bytes actually written, also when the write fails.
  if (seam) [[unlikely]]
    seam->Wrote(seamId_, offset, buf, done);
  if (err != 0) throw EInOutError::FromErrno(name_, err, "Cannot write file");
}

void TDbFile::Truncate(std::int64_t length) {
  RequireWritable();
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
    const TFileFault fault = seam->Before(detail::fopTruncate, name_);
    if (fault.Error != 0) throw EInOutError::FromErrno(name_, fault.Error, "Cannot write file");
  }
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
    throw EInOutError::FromErrno(name_, errno, "Cannot write file");
  if (seam) [[unlikely]]
    seam->Truncated(seamId_, length);
}

void TDbFile::Sync() {
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
    const TFileFault fault = seam->Before(detail::fopSync, name_);
    if (fault.Error != 0) throw EInOutError::FromErrno(name_, fault.Error, "Cannot write file");
  }
  // fdatasync forces the content and the length (what reading the file back needs), not the
  // times of the file.
  if (!seam || seam->RealSyncs()) {
    // With a seam whose RealSyncs is false, the fdatasync is skipped but Synced is still reported.
    int r;
    do r = ::fdatasync(fd_);
    while (r != 0 && errno == EINTR);
    if (r != 0) throw EInOutError::FromErrno(name_, errno, "Cannot write file");
  }
  if (seam) [[unlikely]]
    seam->Synced(seamId_);
}

bool DbPathExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

bool DbIsRegularFile(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// stat follows symbolic links, so a link and its target count as the same file. Either path
// missing gives false.
bool DbSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string DbParentDir(const std::string& path) {
  // Only '/' separates: "a/b/c" gives "a/b", "/c" gives "/" and "c" gives ".".
  const std::size_t p = path.find_last_of('/');
  if (p == std::string::npos) return ".";
  return p == 0 ? "/" : path.substr(0, p);
}

void DbRename(const std::string& from, const std::string& to) {
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
    const TFileFault fault = seam->Before(detail::fopRename, from, to);
    if (fault.Error != 0) throw EInOutError::FromErrno(to, fault.Error, "Cannot rename file");
  }
  // Errors carry the destination name.
  if (::rename(from.c_str(), to.c_str()) != 0) throw EInOutError::FromErrno(to, errno, "Cannot rename file");
  if (seam) [[unlikely]]
    seam->Renamed(from, to);
}

bool DbRemove(const std::string& name) {
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
    // Never throws. Under the seam, a missing file or an injected fault returns false without
    // unlinking.
    if (!DbPathExists(name)) return false;
    if (seam->Before(detail::fopRemove, name).Error != 0) return false;
  }
  if (::unlink(name.c_str()) != 0) return false;
  if (seam) [[unlikely]]
    seam->Removed(name);
  return true;
}

void DbSyncDir(const std::string& dir) {
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
    const TFileFault fault = seam->Before(detail::fopSyncDir, dir);
    if (fault.Error != 0) throw EInOutError::FromErrno(dir, fault.Error, "Cannot write folder");
  }
  if (!seam || seam->RealSyncs()) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw EInOutError::FromErrno(dir, errno, "Cannot open folder");
    int r;
    do r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(fd);
    if (r != 0) throw EInOutError::FromErrno(dir, err, "Cannot write folder");
  }
  if (seam) [[unlikely]]
    seam->SyncedDir(dir);
}

std::string DbResolveLinks(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    // lstat looks at the link itself. A path that does not exist, or is not a link, ends the walk
    // and is returned, so a dangling last link gives its target's name.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // A link's st_size is the length of its target text; 255 is used when 0 is reported, and one
    // extra byte is added.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return p;
    // readlink adds no terminating zero, so the string is cut to the returned length.
    link.resize(static_cast<std::size_t>(n));
    if (link.empty()) return p;
    if (link[0] == '/') {
      p = link;
    } else {
      // A relative target is taken from the link's folder: "dir/ln" pointing at "x" gives "dir/x".
      // After 40 steps the path reached so far is returned, which stops link loops.
      const std::size_t slash = p.find_last_of('/');
      p = slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
    }
  }
  return p;
}

std::string DbTempName(const std::string& path) {
  std::uint64_t r = 0;
  try {
    std::random_device rd;
    r = (std::uint64_t{rd()} << 32) ^ rd();
  } catch (...) {
    // No random source: the clock and an address of this call still set two calls apart, and
    // the temporary file is created exclusively anyway.
  }
  // The clock reading and the address of r are mixed in whether or not the random source worked.
  // %016llx pads the result to 16 hexadecimal digits, e.g. pid 1234 gives "db.gdd.tmp1234-"
  // followed by them.
  r ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
       0x9E3779B97F4A7C15ull;
  r ^= reinterpret_cast<std::uintptr_t>(&r);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r));
  return path + ".tmp" + std::to_string(::getpid()) + "-" + hex;
}

void DbReplaceFile(const std::string& name, const std::function<void(TDbFile&)>& fill) {
  // Through a symbolic link the link's target is replaced: a rename over the link itself
  // would put a plain file in its place.
  const std::string target = DbResolveLinks(name);
  struct stat st {};
  // Permissions are copied only from an existing regular file; otherwise the new file keeps
  // CreateNew's mode.
  const bool existed = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  std::string tmp = DbTempName(target);
  // Up to 8 further names are tried when one is taken. CreateNew's O_EXCL still refuses a name
  // taken in between.
  for (int attempt = 0; attempt < 8 && DbPathExists(tmp); ++attempt) tmp = DbTempName(target);
  {
    // The inner block closes the temporary file through the destructor before the rename.
    TDbFile f = TDbFile::CreateNew(tmp);
    try {
      fill(f);
      // The mode is set after fill succeeds, so a failing fill never changes it.
      if (existed) f.SetMode(static_cast<unsigned>(st.st_mode & 07777));
    } catch (...) {
      // The file is closed and removed and the error raised again; the original name is untouched.
      f.Close();
      DbRemove(tmp);
      throw;
    }
  }
  try {
    DbRename(tmp, target);
  } catch (...) {
    // A failed rename leaves the target as it was, and the temporary file is removed.
    DbRemove(tmp);
    throw;
  }
}

void DbWriteFileAtomically(const std::string& name, const void* data, std::size_t n) {
  DbReplaceFile(name, [data, n](TDbFile& f) { f.WriteAt(0, data, n); });
}

// ---- The lock ----------------------------------------------------------------------------------

TDbLock::TDbLock(TDbLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

// Release first drops, and unlinks, any lock this object holds.
TDbLock& TDbLock::operator=(TDbLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

TDbLock::~TDbLock() { Release(); }

namespace {
bool SameObject(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}
}  // namespace

// False after the lock file has been replaced or removed by someone else.
bool TDbLock::IsLockOn(const std::string& path) const { return fd_ >= 0 && SameObject(fd_, path); }

void TDbLock::Release() noexcept {
  // The file is unlinked only when path_ still names the locked file, so a lock file newly created
  // by another taker stays.
  if (fd_ < 0) return;
  // Removed while still held: a taker that locks the removed file finds the name no longer
  // leading to it and starts again.
  if (SameObject(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);  // closing the last descriptor of the open file description drops the lock
  fd_ = -1;
}

TDbLock::TResult TDbLock::Acquire(const std::string& path, std::int32_t timeoutMs, TDbLock& out) {
  using Clock = std::chrono::steady_clock;
  // A negative timeout counts as 0: one attempt. The deadline is fixed once and is not reset when
  // the outer loop starts over.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // The pause doubles from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20, 20 ...) and never runs past the
  // deadline.
  std::chrono::milliseconds pause(1);
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // A folder or a lock file that this user cannot write: an existing lock file is still
      // locked for reading (flock needs no write access); without one nobody can lock.
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      // A missing file that cannot be created, or one that cannot even be read, means nobody can
      // lock. Other errors of this second open are raised below.
      if (fd < 0 && (errno == ENOENT || errno == EACCES)) return lrUnavailable;
    }
    if (fd < 0) throw EInOutError::FromErrno(path, errno, "Cannot open file");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw EInOutError(path, "Cannot open file (not a regular file)");
    }
    for (;;) {
      // LOCK_NB keeps flock from blocking. EINTR is retried at once, and only EWOULDBLOCK (held by
      // someone else) leads to waiting.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      const int err = errno;
      if (err == EINTR) continue;
      if (err != EWOULDBLOCK) {
        ::close(fd);
        throw EInOutError::FromErrno(path, err, "Cannot lock file");
      }
      const Clock::time_point now = Clock::now();
      if (now >= deadline) {
        ::close(fd);
        return lrBusy;
      }
      std::this_thread::sleep_for(
          std::min<Clock::duration>(pause, std::chrono::duration_cast<Clock::duration>(deadline - now)));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // Held, but the name may now lead to another file or to none; only a match is kept.
    if (SameObject(fd, path)) {
      // Any lock out held before is let go before the new descriptor is adopted.
      out.Release();
      out.fd_ = fd;
      out.path_ = path;
      return lrLocked;
    }
    // The holder before us removed the file after we had opened it: lock the current one.
    ::close(fd);
  }
}

}  // namespace orv
