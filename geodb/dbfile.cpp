// POSIX implementation of the database's file access.
#include <geodb/dbfile_p.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <platform/core/inouterror.h>

namespace orv {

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
    : fd_(std::exchange(other.fd_, -1)), readOnly_(other.readOnly_), name_(std::move(other.name_)) {}

TDbFile& TDbFile::operator=(TDbFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    readOnly_ = other.readOnly_;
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
  return f;
}

TDbFile TDbFile::OpenReadOnly(const std::string& name) {
  TDbFile f;
  f.name_ = name;
  f.readOnly_ = true;
  f.fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  RequireRegular(f.fd_, name);
  return f;
}

TDbFile TDbFile::CreateNew(const std::string& name) {
  TDbFile f;
  f.name_ = name;
  f.fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (f.fd_ < 0) throw EInOutError::FromErrno(name, errno, "Cannot create file");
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
  const auto* p = static_cast<const std::uint8_t*>(buf);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r =
        ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno(name_, errno, "Cannot write file");
    }
    if (r == 0) throw EInOutError(name_, "Cannot write file (nothing written)");
    done += static_cast<std::size_t>(r);
  }
}

void TDbFile::Truncate(std::int64_t length) {
  RequireWritable();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
    throw EInOutError::FromErrno(name_, errno, "Cannot write file");
}

void TDbFile::Sync() {
  if (::fsync(fd_) != 0) throw EInOutError::FromErrno(name_, errno, "Cannot write file");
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

void DbWriteFileAtomically(const std::string& name, const void* data, std::size_t n) {
  const std::string tmp = name + ".tmp" + std::to_string(::getpid());
  {
    TDbFile f;
    ::unlink(tmp.c_str());
    f = TDbFile::CreateNew(tmp);
    try {
      f.WriteAt(0, data, n);
    } catch (...) {
      f.Close();
      ::unlink(tmp.c_str());
      throw;
    }
  }
  if (::rename(tmp.c_str(), name.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw EInOutError::FromErrno(name, err, "Cannot rename file");
  }
}

}  // namespace orv
