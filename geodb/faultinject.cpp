// The test seam of the database's file access: fault injection and the power-cut model.
#include <geodb/faultinject_p.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <stdexcept>

#include <geodb/dbfile_p.h>

namespace orv::detail {

TFaultInjector* TFaultInjector::FActive = nullptr;

namespace {

// The whole content of path as it is on disk now; false when it cannot be read.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& out) {
  // Opening with O_NONBLOCK keeps a FIFO from blocking the open, and the S_ISREG check then
  // refuses anything but a regular file, so Known registers nothing for such a path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The buffer is sized from fstat, and pread fills it until end of file; a file that shrank
  // meanwhile is cut to the bytes really read, and true is still returned.
  out.assign(static_cast<std::size_t>(st.st_size), 0);
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t r = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

// Creates or truncates path, then writes every byte, retrying on EINTR and partial writes; any
// failure throws, which aborts PowerCut partway.
void WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("power cut: cannot rewrite " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ::close(fd);
      throw std::runtime_error("power cut: cannot rewrite " + path);
    }
    done += static_cast<std::size_t>(r);
  }
  ::close(fd);
}

}  // namespace

TFaultInjector::TFaultInjector() {
  // A second injector throws here and leaves the first one installed.
  if (FActive != nullptr) throw std::logic_error("TFaultInjector: another injector is installed");
  FActive = this;
}

TFaultInjector::~TFaultInjector() { FActive = nullptr; }

void TFaultInjector::Arm(TFault fault, std::int64_t n, bool persistent) {
  // Only the fault and the counters start over; the model of files and names is kept, so the Nth
  // operation is counted from 1 after this call.
  FFault = fault;
  FAt = n;
  FPersistent = persistent;
  FFired = FDead = FBroken = false;
  FWrites = FSyncs = FRenames = FOps = 0;
}

// The first time a path is met, its content on disk counts as durable and its name as durable; a
// missing or unreadable path registers nothing and gives -1.
int TFaultInjector::Known(const std::string& path) {
  const auto it = FNames.find(path);
  if (it != FNames.end()) return it->second;
  TInode inode;
  if (!ReadWhole(path, inode.Durable)) return -1;
  // A file met for the first time has been on disk all along, under its name.
  const int id = static_cast<int>(FInodes.size());
  FInodes.push_back(std::move(inode));
  FNames[path] = id;
  FDurableNames[path] = id;
  return id;
}

TFileFault TFaultInjector::Before(TFileOp op, const std::string& path, const std::string& path2,
                                  std::int64_t offset, std::size_t bytes) {
  if (FDead) throw TSimulatedCrash{};
  // Register the files a path operation touches while they still hold what they held.
  if (op == fopRename) {
    Known(path);
    Known(path2);
  } else if (op == fopRemove) {
    Known(path);
  }
  // The counters advance before the broken and fired checks, so Writes() and the others keep
  // counting after a fault struck.
  ++FOps;
  if (op == fopWrite) ++FWrites;
  if (op == fopSync || op == fopSyncDir) ++FSyncs;
  if (op == fopRename) ++FRenames;
  // A persistent fault that struck fails every later operation with EIO and zero bytes written,
  // creates and renames included.
  if (FBroken) return TFileFault{EIO, 0};
  if (FFired || FFault == fNone) return {};
  bool hit = false;
  switch (FFault) {
    case fWriteFail:
    case fShortWrite:
      hit = op == fopWrite && FWrites == FAt;
      break;
    case fSyncFail:
      hit = (op == fopSync || op == fopSyncDir) && FSyncs == FAt;
      break;
    case fRenameFail:
      hit = op == fopRename && FRenames == FAt;
      break;
    case fCrash:
      // fCrash counts operations of every kind, so a create or a truncate can be the one that
      // dies.
      hit = FOps == FAt;
      break;
    case fNone:
      break;
  }
  if (!hit) return {};
  FFired = true;
  if (FFault == fCrash) {
    // FDead is set before throwing, so every later Before throws at its first check.
    FDead = true;
    throw TSimulatedCrash{};
  }
  if (FPersistent) FBroken = true;
  if (FFault == fShortWrite) {
    constexpr std::int64_t kPage = 4096;
    // For example, offset 5000 with 10000 bytes gives boundary 8192, and 3192 bytes are kept;
    // offset 5000 with 100 bytes gives kept 3192, which is not below 100, so Written is 0 and the
    // whole write fails.
    const std::int64_t boundary = (offset / kPage + 1) * kPage;
    const std::int64_t kept = boundary - offset;
    return TFileFault{ENOSPC, kept < static_cast<std::int64_t>(bytes) ? static_cast<std::size_t>(kept) : 0};
  }
  return TFileFault{EIO, 0};
}

int TFaultInjector::Opened(const std::string& path, bool created) {
  // A created file gets a fresh empty inode whose name is current but not durable until a folder
  // sync covers it.
  if (!created) return Known(path);
  const int id = static_cast<int>(FInodes.size());
  FInodes.emplace_back();
  FNames[path] = id;
  return id;
}

void TFaultInjector::Wrote(int file, std::int64_t offset, const void* data, std::size_t n) {
  // Writes to files the injector could not register (-1) and empty writes leave no pending change.
  if (file < 0 || n == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  FInodes[static_cast<std::size_t>(file)].Pending.push_back(
      TPending{false, offset, std::vector<std::uint8_t>(p, p + n)});
}

void TFaultInjector::Truncated(int file, std::int64_t length) {
  if (file < 0) return;
  FInodes[static_cast<std::size_t>(file)].Pending.push_back(TPending{true, length, {}});
}

void TFaultInjector::Apply(std::vector<std::uint8_t>& content, const TPending& p) {
  if (p.Truncate) {
    content.resize(static_cast<std::size_t>(p.Offset));
    return;
  }
  // A write past the end grows the content, so any gap is filled with zeros.
  const auto end = static_cast<std::size_t>(p.Offset) + p.Bytes.size();
  if (content.size() < end) content.resize(end);
  std::copy(p.Bytes.begin(), p.Bytes.end(), content.begin() + p.Offset);
}

void TFaultInjector::Synced(int file) {
  if (file < 0) return;
  TInode& inode = FInodes[static_cast<std::size_t>(file)];
  // Pending changes are folded into the durable content in the order they happened.
  for (const TPending& p : inode.Pending) Apply(inode.Durable, p);
  inode.Pending.clear();
}

void TFaultInjector::SyncedDir(const std::string& dir) {
  // Durable names in dir that no longer exist are dropped first, then every current name in dir
  // becomes durable with its current inode.
  for (auto it = FDurableNames.begin(); it != FDurableNames.end();) {
    if (DbParentDir(it->first) == dir && FNames.count(it->first) == 0)
      it = FDurableNames.erase(it);
    else
      ++it;
  }
  for (const auto& [name, id] : FNames)
    if (DbParentDir(name) == dir) FDurableNames[name] = id;
}

void TFaultInjector::Renamed(const std::string& from, const std::string& to) {
  const auto it = FNames.find(from);
  // Renaming an untracked source is ignored; a replaced target loses its current name but keeps
  // any durable one.
  if (it == FNames.end()) return;
  const int id = it->second;
  FNames.erase(it);
  FNames[to] = id;
}

void TFaultInjector::Removed(const std::string& path) { FNames.erase(path); }

void TFaultInjector::PowerCut(std::uint64_t keepSeed) {
  std::set<std::string> all;
  for (const auto& e : FNames) all.insert(e.first);
  for (const auto& e : FDurableNames) all.insert(e.first);
  // Every name seen, current or durable, is unlinked, so names that no folder sync covered vanish,
  // and only durable names are rewritten below.
  for (const std::string& name : all) ::unlink(name.c_str());

  std::mt19937_64 rng(keepSeed);
  std::vector<TInode> inodes;
  std::map<std::string, int> names;
  for (const auto& [name, id] : FDurableNames) {
    const TInode& inode = FInodes[static_cast<std::size_t>(id)];
    std::vector<std::uint8_t> content = inode.Durable;
    if (keepSeed == kKeepNewest) {
      // Only the last pending change is applied on top of the durable content.
      if (!inode.Pending.empty()) Apply(content, inode.Pending.back());
    } else if (keepSeed != 0) {
      for (const TPending& p : inode.Pending) {
        if (p.Truncate) {
          if (rng() & 1) Apply(content, p);
          continue;
        }
        // Each sector of a write reaches the disk or not on its own.
        std::size_t at = 0;
        while (at < p.Bytes.size()) {
          const auto pos = static_cast<std::size_t>(p.Offset) + at;
          // Each piece ends at a 512-byte boundary: offset 1000 with 1200 bytes splits into 24,
          // 512, 512 and 152 bytes.
          const std::size_t len = std::min(p.Bytes.size() - at, 512 - pos % 512);
          // One draw per piece: the same seed and the same pending changes always give the same
          // result.
          if (rng() & 1) {
            TPending piece{
                false, static_cast<std::int64_t>(pos),
                std::vector<std::uint8_t>(p.Bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                          p.Bytes.begin() + static_cast<std::ptrdiff_t>(at + len))};
            Apply(content, piece);
          }
          at += len;
        }
      }
    }
    WriteWhole(name, content);
    names[name] = static_cast<int>(inodes.size());
    // Two durable names of one inode get separate copies from here on.
    inodes.push_back(TInode{std::move(content), {}});
  }
  // The rewritten state becomes durable with nothing pending and the fault is disarmed, but the
  // counters are not reset.
  FInodes = std::move(inodes);
  FNames = names;
  FDurableNames = std::move(names);
  FFault = fNone;
  FFired = FDead = FBroken = false;
}

}  // namespace orv::detail
