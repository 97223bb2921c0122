// The rollback journal of the database's changes (see journal_p.h for the protocol and layout).
#include <geodb/journal_p.h>

#include <algorithm>
#include <cstring>

#include <geodb/detail_p.h>
#include <platform/core/inouterror.h>

namespace orv::detail {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'G', 'J', 'N', 'L', '1'};
constexpr std::size_t kHead = 8 + 8 + 8 + 8 + 4;  // magic, change number, two lengths, count
constexpr std::size_t kRegionHead = 1 + 8 + 4;
constexpr std::size_t kSector = 512;

std::uint64_t Fnv1a(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void PutU64(std::uint8_t* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetU64(const std::uint8_t* p) noexcept {
  return std::uint64_t{LeU32(p)} | (std::uint64_t{LeU32(p + 4)} << 32);
}

struct TImage {
  std::int64_t OldLen[2] = {0, 0};
  struct TRegion {
    TJFile File;
    std::int64_t Offset;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<TRegion> Regions;
};

// Parses a journal; false unless it is complete and well formed.
bool Parse(const TDbBytes& b, TImage& img) {
  if (b.size() < kHead + 8 || std::memcmp(b.data(), kMagic, 8) != 0) return false;
  const std::uint32_t count = LeU32(b.data() + 32);
  std::size_t at = kHead;
  std::vector<TImage::TRegion> regions;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (b.size() - at < kRegionHead + 8) return false;
    const std::uint8_t file = b[at];
    const auto offset = static_cast<std::int64_t>(GetU64(b.data() + at + 1));
    const std::uint32_t len = LeU32(b.data() + at + 9);
    at += kRegionHead;
    if (file > 1 || offset < 0 || b.size() - at < std::size_t{len} + 8) return false;
    regions.push_back(
        TImage::TRegion{static_cast<TJFile>(file), offset,
                        std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(at),
                                                  b.begin() + static_cast<std::ptrdiff_t>(at + len))});
    at += len;
  }
  if (b.size() - at < 8 || GetU64(b.data() + at) != Fnv1a(b.data(), at)) return false;
  img.OldLen[jfData] = static_cast<std::int64_t>(GetU64(b.data() + 16));
  img.OldLen[jfSummary] = static_cast<std::int64_t>(GetU64(b.data() + 24));
  if (img.OldLen[0] < 0 || img.OldLen[1] < 0) return false;
  img.Regions = std::move(regions);
  return true;
}

// Puts both files back as the image says. The summary gets its old length exactly (a deletion
// shortened it; the regions hold the bytes cut off); the data file only loses what was appended.
void Restore(const TImage& img, TDbFile& data, TDbFile& sum) {
  if (sum.Length() != img.OldLen[jfSummary]) sum.Truncate(img.OldLen[jfSummary]);
  if (data.Length() > img.OldLen[jfData]) data.Truncate(img.OldLen[jfData]);
  for (const auto& r : img.Regions) {
    TDbFile& f = r.File == jfData ? data : sum;
    if (!r.Bytes.empty()) f.WriteAt(r.Offset, r.Bytes.data(), r.Bytes.size());
  }
}

void Clear(TDbFile& journal, bool sync) {
  const std::uint8_t zero[8] = {};
  journal.WriteAt(0, zero, sizeof zero);
  if (sync) journal.Sync();
}

}  // namespace

bool RollBackJournal(const std::string& path, TDbFile& data, TDbFile& sum, bool sync) {
  if (!DbIsRegularFile(path)) return false;
  TDbFile j = TDbFile::OpenExisting(path, true);
  const std::int64_t len = j.Length();
  if (len < static_cast<std::int64_t>(kHead + 8) || len > (std::int64_t{1} << 30)) return false;
  TDbBytes b(static_cast<std::size_t>(len));
  b.resize(j.ReadAt(0, b.data(), b.size()));
  TImage img;
  if (!Parse(b, img)) return false;
  if (j.ReadOnly() || data.ReadOnly() || sum.ReadOnly())
    throw EInOutError(
        path, "Cannot open file (an interrupted change must be rolled back, which needs write access)");
  Restore(img, data, sum);
  if (sync) {
    data.Sync();
    sum.Sync();
  }
  Clear(j, sync);
  return true;
}

TChange::TChange(TFileSet& files, TgdbSyncMode level) : FFiles(files), FLevel(level) {
  FReadOnly = files.FData.ReadOnly() || files.FSum.ReadOnly();
  if (files.FJournalHot && !FReadOnly) {
    RollBackJournal(files.FNameJournal, files.FData, files.FSum, level != gsmOff);
    files.FJournalHot = false;
  }
  FOldLen[jfData] = files.FData.Length();
  FOldLen[jfSummary] = files.FSum.Length();
}

void TChange::Overwrites(TJFile f, std::int64_t offset, std::size_t n) {
  // Only what exists can be overwritten; bytes beyond the end are an append.
  const std::int64_t end = std::min<std::int64_t>(offset + static_cast<std::int64_t>(n), FOldLen[f]);
  if (end <= offset) return;
  TRegion r{f, offset, std::vector<std::uint8_t>(static_cast<std::size_t>(end - offset))};
  File(f).ReadExact(offset, r.Bytes.data(), r.Bytes.size());
  FRegions.push_back(std::move(r));
}

void TChange::Start() {
  if (FReadOnly) return;  // every write fails before changing anything: nothing to undo
  FStarted = true;
  // A change that overwrites one region inside one 512-byte sector (an append aside) needs no
  // journal: a kill or a short write splits a write only at page boundaries, a power cut only
  // at sector boundaries, so such a change is found whole or not at all; the process undoes a
  // failure from memory. Several overwrites, or one across sectors, are journaled.
  bool journal = FRegions.size() >= 2;
  for (const auto& r : FRegions)
    if (static_cast<std::uint64_t>(r.Offset) / kSector !=
        (static_cast<std::uint64_t>(r.Offset) + r.Bytes.size() - 1) / kSector)
      journal = true;
  if (!journal) return;
  std::size_t size = kHead + 8;
  for (const auto& r : FRegions) size += kRegionHead + r.Bytes.size();
  std::vector<std::uint8_t> b(size);
  std::memcpy(b.data(), kMagic, 8);
  PutU64(b.data() + 8, FFiles.FChangeNo++);
  PutU64(b.data() + 16, static_cast<std::uint64_t>(FOldLen[jfData]));
  PutU64(b.data() + 24, static_cast<std::uint64_t>(FOldLen[jfSummary]));
  PutI32(b.data() + 32, static_cast<std::int32_t>(FRegions.size()));
  std::size_t at = kHead;
  for (const auto& r : FRegions) {
    b[at] = static_cast<std::uint8_t>(r.File);
    PutU64(b.data() + at + 1, static_cast<std::uint64_t>(r.Offset));
    PutI32(b.data() + at + 9, static_cast<std::int32_t>(r.Bytes.size()));
    std::copy(r.Bytes.begin(), r.Bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at + kRegionHead));
    at += kRegionHead + r.Bytes.size();
  }
  PutU64(b.data() + at, Fnv1a(b.data(), at));

  if (!FFiles.FJournal.IsOpen()) {
    if (DbPathExists(FFiles.FNameJournal)) {
      FFiles.FJournal = TDbFile::OpenExisting(FFiles.FNameJournal, false);
    } else {
      FFiles.FJournal = TDbFile::CreateNew(FFiles.FNameJournal);
      // The journal protects nothing at a power cut unless its name is on the disk too.
      if (FLevel == gsmFull)
        DbSyncDir(DbParentDir(FFiles.FNameJournal));
      else
        FFiles.FDirUnsynced = true;
    }
  }
  FJournaled = true;  // from the first byte on: a rollback of nothing written is harmless
  FFiles.FJournalUnsynced = true;
  FFiles.FJournal.WriteAt(0, b.data(), b.size());
}

void TChange::Protect(bool tearable) {
  // At full level a power cut must find the change whole or not at all. The disk writes a
  // 512-byte sector whole or not at all, so a single overwrite inside one sector needs no
  // journal on the disk; an overwrite across sectors, a second overwrite or a shortening of a
  // file could be kept in part, so the journal must reach the disk before it.
  if (FLevel != gsmFull || FJournalSynced || !FJournaled) return;
  if (tearable || FOverwrites > 0) {
    FFiles.FJournal.Sync();
    FJournalSynced = true;
  }
}

void TChange::Write(TJFile f, std::int64_t offset, const void* p, std::size_t n) {
  const std::int64_t end = std::min<std::int64_t>(offset + static_cast<std::int64_t>(n), FOldLen[f]);
  if (end > offset) {
    Protect(static_cast<std::uint64_t>(offset) / kSector != static_cast<std::uint64_t>(end - 1) / kSector);
    ++FOverwrites;
  }
  FDirty[f] = true;
  File(f).WriteAt(offset, p, n);
}

void TChange::Truncate(TJFile f, std::int64_t length) {
  if (length < File(f).Length()) {
    Protect(true);
    ++FOverwrites;
  }
  FDirty[f] = true;
  File(f).Truncate(length);
}

void TChange::Forward(bool sync) {
  for (const TJFile f : {jfData, jfSummary}) {
    if (!FDirty[f]) continue;
    if (sync) {
      File(f).Sync();
      FDirty[f] = false;
    } else {
      FFiles.FUnsynced = true;
    }
  }
}

void TChange::Barrier() {
  if (FLevel == gsmFull && FDirty[jfData]) {
    FFiles.FData.Sync();
    FDirty[jfData] = false;
  }
}

void TChange::Commit() {
  if (FLevel == gsmFull && FFiles.FUnsynced) {
    // Left pending at a lower level (a synchronisation point that failed): acknowledging this
    // change at full level acknowledges everything before it too.
    FDirty[jfData] = FDirty[jfSummary] = true;
  }
  Forward(FLevel == gsmFull);
  if (FLevel == gsmFull) {
    FFiles.FUnsynced = false;
    if (FFiles.FDirUnsynced) {
      DbSyncDir(DbParentDir(FFiles.FNameGDS));
      FFiles.FDirUnsynced = false;
    }
  }
  if (FJournaled) {
    Clear(FFiles.FJournal, FLevel == gsmFull);
    FFiles.FJournalUnsynced = FLevel != gsmFull;
  }
  FCommitted = true;
}

void TChange::Undo() {
  TImage img;
  img.OldLen[jfData] = FOldLen[jfData];
  img.OldLen[jfSummary] = FOldLen[jfSummary];
  for (auto& r : FRegions) img.Regions.push_back(TImage::TRegion{r.File, r.Offset, r.Bytes});
  Restore(img, FFiles.FData, FFiles.FSum);
  // At full level the restored files must be on the disk before the journal stops protecting
  // them; below it nothing was forced, so nothing needs undoing on the disk.
  if (FLevel == gsmFull) {
    FFiles.FData.Sync();
    FFiles.FSum.Sync();
  }
  if (FJournaled) {
    Clear(FFiles.FJournal, FLevel == gsmFull);
    FFiles.FJournalUnsynced = FLevel != gsmFull;
  }
}

TChange::~TChange() {
  if (FCommitted || !FStarted) return;
  try {
    Undo();
  } catch (...) {
    // With a journal, the journal on disk still describes the change: the next change, or the
    // next opening, rolls it back. Without one the change is in the files whole or not at all,
    // but perhaps not as the component's memory has it: it reloads before its next change.
    if (FJournaled)
      FFiles.FJournalHot = true;
    else
      FFiles.FStale = true;
  }
}

}  // namespace orv::detail
