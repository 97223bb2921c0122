// File-system helpers on POSIX.
#include <platform/core/files.h>

#include <platform/core/inouterror.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// Days since 1899-12-30 of a civil date (Howard Hinnant's days_from_civil, shifted).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

double LocalDateTime(const struct timespec& ts) {
  struct tm tm {};
  const time_t t = ts.tv_sec;
  if (!::localtime_r(&t, &tm)) return 0;
  const double days = static_cast<double>(DaysFromCivil(
      tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)));
  const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec * 1e-9;
  return days + secs / 86400.0;
}

}  // namespace

bool FileExists(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t FileLength(const std::string& name) {
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool TryFileModificationTime(const std::string& name, double& dateTime) {
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  dateTime = LocalDateTime(st.st_mtim);
  return true;
}

double FileModificationTime(const std::string& name) {
  double dt = 0;
  TryFileModificationTime(name, dt);
  return dt;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || newName.empty()) return false;
  if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse atomically: check, then rename.
  struct stat st {};
  if (::lstat(newName.c_str(), &st) == 0) return false;
  return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

void ReplaceFile(const std::string& oldName, const std::string& newName) {
  if (::rename(oldName.c_str(), newName.c_str()) != 0)
    throw EInOutError::FromErrno(newName, errno, "Cannot replace file");
}

bool DeleteFile(const std::string& name) {
  struct stat st {};
  if (name.empty() || ::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(name.c_str()) == 0;
}

std::string ResolveWriteTarget(const std::string& name) {
  std::string current = name;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (current.empty() || ::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) throw EInOutError::FromErrno(name, errno, "Cannot read symbolic link");
    if (static_cast<std::size_t>(n) >= link.size()) throw EInOutError(name, "Cannot read symbolic link");
    link.resize(static_cast<std::size_t>(n));
    if (!link.empty() && link.front() != '/') {
      const std::size_t slash = current.find_last_of('/');
      if (slash != std::string::npos) link = current.substr(0, slash + 1) + link;
    }
    current = link;
  }
  throw EInOutError::FromErrno(name, ELOOP, "Cannot resolve symbolic link");
}

namespace {

// The folder holding path, for the durable rename.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& fileName)
    : FFileName(fileName), FTarget(ResolveWriteTarget(fileName)) {
  if (FTarget.empty()) throw EInOutError(fileName, "Cannot create file (no file name)");
  struct stat old {};
  const bool exists = ::stat(FTarget.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw EInOutError::FromErrno(fileName, EISDIR, "Cannot create file");
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or FIFO cannot be replaced (a rename would put a file in the node's place): the
    // bytes go straight to it. Opened without blocking so that a FIFO without a reader fails
    // at once instead of waiting forever.
    FHandle = ::open(FTarget.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0) throw EInOutError::FromErrno(fileName, errno, "Cannot create file");
    const int fl = ::fcntl(FHandle, F_GETFL);
    if (fl >= 0) ::fcntl(FHandle, F_SETFL, fl & ~O_NONBLOCK);
    FDirect = true;
    return;
  }
  // A fresh name next to the target, so that the rename stays on one file system; the process id
  // and a random part keep two processes (and two writers in one process) apart.
  std::random_device rd;
  for (int attempt = 0; FHandle < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%ld_%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(rd()));
    FTempName = FTarget + suffix;
    FHandle = ::open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FHandle < 0 && (errno != EEXIST || attempt > 100))
      throw EInOutError::FromErrno(fileName, errno, "Cannot create file");
  }
  if (exists) {
    // The replaced file's owner first (a change of owner may clear set-id bits), then its mode.
    if (::fchown(FHandle, old.st_uid, old.st_gid) != 0) {
      // Not permitted for another user's file: keep at least the group where possible.
      (void)!::fchown(FHandle, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(FHandle, old.st_mode & 07777) != 0) Fail(errno, "Cannot create file");
  }
}

TFileReplacement::~TFileReplacement() { Discard(); }

void TFileReplacement::Fail(int err, const char* action) {
  Discard();
  throw EInOutError::FromErrno(FFileName, err, action);
}

void TFileReplacement::Write(const void* data, std::size_t size) {
  if (FHandle < 0) throw EInOutError(FFileName, "File not open for output");
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(FHandle, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "Write error");
    }
    done += static_cast<std::size_t>(n);
  }
}

void TFileReplacement::Prepare() {
  if (FPrepared) return;
  if (FHandle < 0) throw EInOutError(FFileName, "File not open for output");
  if (::fsync(FHandle) != 0 && !(FDirect && (errno == EINVAL || errno == EROFS)))
    Fail(errno, "Cannot flush file");
  const int h = FHandle;
  FHandle = -1;
  if (::close(h) != 0 && errno != EINTR) Fail(errno, "Write error");
  FPrepared = true;
}

void TFileReplacement::Commit() {
  if (FCommitted) return;
  if (FDirect) {
    Prepare();
    FCommitted = true;
    return;
  }
  if (FTempName.empty()) throw EInOutError(FFileName, "Cannot replace file (the new content was discarded)");
  Prepare();
  if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) Fail(errno, "Cannot replace file");
  FCommitted = true;
  // Make the rename itself durable; a failure here leaves a complete file, so it is not reported.
  const int dfd = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void TFileReplacement::Discard() noexcept {
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
  if (!FCommitted && !FTempName.empty()) ::unlink(FTempName.c_str());
  FTempName.clear();
  FPrepared = true;  // nothing more can be written
}

void WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  TFileReplacement f(path);
  f.Write(data, size);
  f.Commit();
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  WriteFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace orv
