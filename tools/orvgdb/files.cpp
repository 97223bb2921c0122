// The files of the orvgdb tool: status checks, the database's own files, atomic output.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <base/filenames.h>

namespace orv::orvgdb {

namespace {

std::string Reason(int err) { return std::generic_category().message(err); }

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// stat() with EINTR retried; returns 0 or the errno value.
int StatOf(const std::string& path, struct stat& st, bool followLinks) {
  for (;;) {
    const int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (r == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Removes the temporary file when the write did not reach its rename.
class TTempFile {
 public:
  TTempFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  ~TTempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  int Fd() const noexcept { return fd_; }
  const std::string& Name() const noexcept { return name_; }
  int CloseNow() noexcept {
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }
  void Release() noexcept { name_.clear(); }

 private:
  std::string name_;
  int fd_;
};

}  // namespace

std::array<std::string, 7> DatabaseFiles(const std::string& base) {
  return {base + ".orvgds", base + ".orvgdd", base + ".orvgi0", base + ".orvgi1",
          base + ".orvgi2", base + ".orvgi3", base + ".orvgi4"};
}

void VetExistingDatabase(const std::string& base) {
  const auto files = DatabaseFiles(base);
  for (std::size_t k = 0; k < files.size(); ++k) {
    struct stat st {};
    const int err = StatOf(files[k], st, true);
    if (err == ENOENT && k < 2) Fail("no database at " + base + " (" + files[k] + " does not exist)");
    if (err == ENOENT) continue;  // a missing index is rebuilt when the database opens
    if (err != 0) Fail("cannot use " + files[k] + ": " + Reason(err));
    if (!S_ISREG(st.st_mode)) Fail(files[k] + " is not a regular file");
  }
}

void VetNewDatabase(const std::string& base) {
  for (const std::string& f : DatabaseFiles(base)) {
    struct stat st {};
    const int err = StatOf(f, st, false);
    if (err == 0) Fail("a database exists already at " + base + " (" + f + " exists)");
    if (err != ENOENT) Fail("cannot create " + f + ": " + Reason(err));
  }
}

void VetInputFile(const std::string& path) {
  struct stat st {};
  const int err = StatOf(path, st, true);
  if (err != 0) Fail("cannot read " + path + ": " + Reason(err));
  if (!S_ISREG(st.st_mode)) Fail("cannot read " + path + ": not a regular file");
}

void VetOutputTarget(const std::string& target, const std::string& base) {
  if (target.empty()) Fail("the output file name is empty");
  struct stat st {};
  const int err = StatOf(target, st, true);
  if (err == ENOENT) {
    // Nothing exists there (or a dangling link, whose target the output creates): it cannot be
    // one of the database's files, which all exist while it is open.
    return;
  }
  if (err != 0) Fail("cannot write " + target + ": " + Reason(err));
  // The seven files, the journal, and the lock file (replacing it would let a second opener in).
  std::vector<std::string> files = {base + ".orvgj", base + ".orvglock"};
  for (const std::string& f : DatabaseFiles(base)) files.push_back(f);
  for (const std::string& f : files) {
    struct stat own {};
    if (StatOf(f, own, true) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino)
      Fail("refusing to write " + target + ": it is the database's own file " + f);
  }
  if (!S_ISREG(st.st_mode)) Fail("cannot write " + target + ": it exists and is not a regular file");
}

std::string ResolveLinks(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (StatOf(p, st, false) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n <= 0) return p;
    const std::string link(buf.data(), static_cast<std::size_t>(n));
    p = link[0] == '/' ? link : ExtractFilePath(p) + link;
  }
  return p;
}

void WriteFileAtomically(const std::string& output, std::string_view content, const std::string& base) {
  if (!base.empty()) VetOutputTarget(output, base);
  // Through a symbolic link the link's target is replaced (a rename over the link itself would
  // put a plain file in its place): the temporary file goes beside the target.
  const std::string target = ResolveLinks(output);
  // The permissions of the file replaced, or those a new file gets.
  struct stat st {};
  mode_t mode = 0;
  if (StatOf(target, st, true) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string folder = ExtractFilePath(target);
  std::vector<char> pattern;
  // A name unique to this process and this call (mkstemp adds random characters and creates
  // the file exclusively).
  const std::string tmpl = folder + ".orvgdb-" + std::to_string(::getpid()) + "-XXXXXX";
  pattern.assign(tmpl.begin(), tmpl.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    Fail("cannot write " + output + ": cannot create a temporary file in its folder (" + Reason(errno) + ")");
  TTempFile tmp(pattern.data(), fd);
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(tmp.Fd(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("cannot write " + output + ": " + Reason(n < 0 ? errno : EIO));
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fchmod(tmp.Fd(), mode) != 0) Fail("cannot write " + output + ": " + Reason(errno));
  if (::fsync(tmp.Fd()) != 0) Fail("cannot write " + output + ": " + Reason(errno));
  if (const int err = tmp.CloseNow(); err != 0) Fail("cannot write " + output + ": " + Reason(err));
  // The target may have changed while the output was prepared.
  if (!base.empty()) VetOutputTarget(output, base);
  if (::rename(tmp.Name().c_str(), target.c_str()) != 0)
    Fail("cannot write " + output + ": " + Reason(errno));
  tmp.Release();
}

}  // namespace orv::orvgdb
