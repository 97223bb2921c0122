// POSIX implementation of the database's file access.
#include <geodb/dbfile_p.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  if (fd < 0) throw EInOutError::FromErrno(name, errno, "Cannot open file");
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EInOutError::FromErrno(name, errno, "Cannot open file");
  if (!S_ISREG(st.st_mode)) throw EInOutError(name, "Cannot open file (not a regular file)");
}
}  // namespace

TDbFile::TDbFile(TDbFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readOnly_(other.readOnly_),
      seamId_(other.seamId_),
      name_(std::move(other.name_)) {}

TDbFile& TDbFile::operator=(TDbFile&& other) noexcept {
  if (this != &other) {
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
  if (f.fd_ < 0 && allowReadOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    f.fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    f.readOnly_ = true;
  }
  RequireRegular(f.fd_, name);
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
    const TFileFault fault = seam->Before(detail::fopCreate, name);
    if (fault.Error != 0) throw EInOutError::FromErrno(name, fault.Error, "Cannot create file");
  }
  f.fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.fd_ < 0) throw EInOutError::FromErrno(name, errno, "Cannot create file");
  if (seam) [[unlikely]]
    f.seamId_ = seam->Opened(name, true);
  return f;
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
    const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno(name_, errno, "Cannot read file");
    }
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
  RequireWritable();
  TFaultInjector* seam = TFaultInjector::Active();
  std::size_t want = n;  // bytes to write before failing with err (a simulated short write)
  int err = 0;
  if (seam) [[unlikely]] {
    const TFileFault fault = seam->Before(detail::fopWrite, name_, {}, offset, n);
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
    if (r == 0) {
      err = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(r);
  }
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

bool DbSameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string DbParentDir(const std::string& path) {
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
  if (::rename(from.c_str(), to.c_str()) != 0) throw EInOutError::FromErrno(to, errno, "Cannot rename file");
  if (seam) [[unlikely]]
    seam->Renamed(from, to);
}

bool DbRemove(const std::string& name) {
  TFaultInjector* seam = TFaultInjector::Active();
  if (seam) [[unlikely]] {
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
    const int err = errno;
    ::close(fd);
    if (r != 0) throw EInOutError::FromErrno(dir, err, "Cannot write folder");
  }
  if (seam) [[unlikely]]
    seam->SyncedDir(dir);
}

void DbWriteFileAtomically(const std::string& name, const void* data, std::size_t n) {
  const std::string tmp = name + ".tmp" + std::to_string(::getpid());
  {
    TDbFile f;
    DbRemove(tmp);
    f = TDbFile::CreateNew(tmp);
    try {
      f.WriteAt(0, data, n);
    } catch (...) {
      f.Close();
      DbRemove(tmp);
      throw;
    }
  }
  try {
    DbRename(tmp, name);
  } catch (...) {
    DbRemove(tmp);
    throw;
  }
}

}  // namespace orv
