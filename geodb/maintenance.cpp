// TGeoDB maintenance: compacting the data file, the text dump, reading a header from outside.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <base/errors.h>
#include <base/filenames.h>
#include <geodb/detail_p.h>
#include <geodb/geodb_p.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>

namespace orv {

namespace {
std::string GcData(const std::string& base) { return base + ".orvgdd.gc"; }
std::string GcSum(const std::string& base) { return base + ".orvgds.gc"; }
std::string GcJournal(const std::string& base) { return base + ".orvggc"; }
}  // namespace

namespace detail {

bool FinishGarbageCollection(const std::string& base, bool sync) {
  // The marker is written only after both new files are complete, so its presence means
  // "roll forward"; without it any leftover new file is an unfinished compaction.
  if (DbPathExists(GcJournal(base))) {
    if (DbPathExists(GcData(base))) DbRename(GcData(base), base + ".orvgdd");
    if (DbPathExists(GcSum(base))) DbRename(GcSum(base), base + ".orvgds");
    // The renames reach the disk before the marker may go: a power cut in between finds the
    // marker and nothing left to rename.
    if (sync) DbSyncDir(DbParentDir(base));
    DbRemove(GcJournal(base));
    return true;
  }
  DbRemove(GcData(base));
  DbRemove(GcSum(base));
  return false;
}

void RemoveStaleIndexTemps(const std::string& base) {
  std::error_code ec;
  const std::filesystem::path b(base);
  const std::filesystem::path folder = b.has_parent_path() ? b.parent_path() : std::filesystem::path(".");
  const std::string prefix = b.filename().string() + ".orvgi";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // <base>.orvgiN.tmp<pid>-<hex> (DbTempName), or <base>.orvgiN.tmp<pid> of older versions.
    if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (rest[0] < '0' || rest[0] > '4' || rest.compare(1, 4, ".tmp") != 0) continue;
    const std::size_t pidEnd = std::min(rest.find_first_not_of("0123456789", 5), rest.size());
    if (pidEnd == 5) continue;
    if (pidEnd < rest.size() && (rest[pidEnd] != '-' || pidEnd + 1 == rest.size() ||
                                 rest.find_first_not_of("0123456789abcdef", pidEnd + 1) != std::string::npos))
      continue;
    DbRemove(entry.path().string());
  }
}

std::string SafeFileName(const std::string& name) { return ReduceStringToFN83CompliantChars(name); }

}  // namespace detail

std::int64_t TGeoDBPrivate::BlockBytes(const TgdbData& d) noexcept {
  if (IsOutlineKind(d.ItemKind))
    return d.BlobOffset < 0 ? 0 : (d.NumPoints < 0 ? -1 : std::int64_t{d.NumPoints} * 8);
  if (d.ItemKind == gitBLOB) return BlobPayload(d);
  return 0;
}

void TGeoDB::GarbageCollection() {
  if (!IsOpen()) return;
  d->Resync();
  if (ReadOnly()) throw EInOutError::FromErrno(d->FNameGDD, EACCES, "Cannot write file");
  const std::size_t n = d->FSumData.size();
  for (std::size_t k = 0; k < n; ++k) {
    const TgdbData& rec = d->FSumData[k];
    const bool hasBlock = (IsOutlineKind(rec.ItemKind) && rec.BlobOffset >= 0) || rec.ItemKind == gitBLOB;
    if (hasBlock) d->CheckBlock("GarbageCollection", k, rec, d->BlockBytes(rec));
  }
  const bool sync = EffectiveSynchronous() != gsmOff;
  // The compaction copies the files as they are: a change that failed half-way must be undone
  // first.
  if (d->FJournalHot) {
    detail::RollBackJournal(d->FNameJournal, d->FData, d->FSum, sync);
    d->FJournalHot = false;
  }
  d->Report(0);
  const std::string gcData = GcData(d->FBase), gcSum = GcSum(d->FBase);
  DbRemove(gcData);
  DbRemove(gcSum);
  std::vector<TgdbData> recs = d->FSumData;
  bool committed = false;
  try {
    // The new files take the place of the old ones with their permissions (0600 stays 0600).
    TDbFile out = TDbFile::CreateNew(gcData);
    out.SetMode(d->FData.Mode());
    std::uint8_t head[TgdbSystemData::ByteSize];
    d->FSystemData.Encode(head);
    out.WriteAt(0, head, sizeof head);
    std::int64_t offset = TgdbSystemData::ByteSize;
    std::vector<std::uint8_t> buf(16384);
    for (std::size_t k = 0; k < n; ++k) {
      TgdbData& rec = recs[k];
      const bool hasBlock = (IsOutlineKind(rec.ItemKind) && rec.BlobOffset >= 0) || rec.ItemKind == gitBLOB;
      if (hasBlock) {
        const std::int64_t bytes = d->BlockBytes(rec);
        for (std::int64_t done = 0; done < bytes;) {
          const auto want = static_cast<std::size_t>(std::min<std::int64_t>(16384, bytes - done));
          d->FData.ReadExact(rec.BlobOffset + done, buf.data(), want);
          out.WriteAt(offset + done, buf.data(), want);
          done += static_cast<std::int64_t>(want);
        }
        rec.BlobOffset = static_cast<std::int32_t>(offset);
        offset += bytes;
      }
      d->ReportFraction(static_cast<std::int64_t>(k + 1), static_cast<std::int64_t>(n));
    }
    if (sync) out.Sync();
    out.Close();
    std::vector<std::uint8_t> bytes(n * TgdbData::ByteSize);
    for (std::size_t k = 0; k < n; ++k) recs[k].Encode(bytes.data() + k * TgdbData::ByteSize);
    TDbFile sum = TDbFile::CreateNew(gcSum);
    sum.SetMode(d->FSum.Mode());
    sum.WriteAt(0, bytes.data(), bytes.size());
    if (sync) sum.Sync();
    sum.Close();
    // The journal of the old files must be cleared on the disk before the new files take their
    // place: a power cut must not bring it back to roll it back onto them.
    if (sync && d->FJournalUnsynced && d->FJournal.IsOpen()) {
      d->FJournal.Sync();
      d->FJournalUnsynced = false;
    }
    // The marker commits the compaction: once its name is on the disk (with the new files'
    // names), every later opening completes it.
    DbWriteFileAtomically(GcJournal(d->FBase), "", 0);
    committed = true;
    if (sync) DbSyncDir(DbParentDir(d->FBase));
  } catch (...) {
    // Not committed: the old files are untouched; the new ones go now, or at the next opening.
    // Committed with the folder not forced: the renames below force it once more.
    if (!committed) {
      DbRemove(gcData);
      DbRemove(gcSum);
      throw;
    }
  }
  try {
    detail::FinishGarbageCollection(d->FBase, sync);
    d->FData = TDbFile::OpenExisting(d->FNameGDD, false);
    d->FSum = TDbFile::OpenExisting(d->FNameGDS, false);
  } catch (...) {
    // The compaction is committed but not finished, and the open files may be the replaced
    // ones: continue only from what is on the disk. Reopening completes the renames; when even
    // that fails the database is closed, and the next opening completes them.
    const std::string base = d->FBase;
    try {
      d->OpenDatabase(base);
    } catch (...) {
      d->Reset();
    }
    throw;
  }
  d->FSumData = std::move(recs);
  d->FUnsynced = !sync;
  d->Report(100);
}

void TGeoDB::ExportDataDebug(const std::string& FName) {
  if (d->IsOwnFile(FName)) d->Fail("ExportDataDebug: \"" + FName + "\" is a file of the database.");
  std::ostringstream o;
  o.imbue(std::locale::classic());
  o << "TGeoDB dump\n";
  o << "DBName: " << d->FBase << "\n";
  o << "HighestID: " << d->FSystemData.HighestID << "\nDBVersion: " << d->FSystemData.DBVersion
    << "\nDescription: " << d->FSystemData.Description.Str() << "\nRevision: " << d->FSystemData.Revision
    << "\nNumEntries: " << d->FSumData.size() << "\n\n";
  o << "Entry\tItemId\tKind\tName\tClass\tTag\tState\tDate\tLatLow\tLatHigh\tLongLow\tLongHigh\tAltitude\t"
       "BlobOffset\tNumPoints/Size\tClosed\n";
  o.precision(9);
  for (std::size_t k = 0; k < d->FSumData.size(); ++k) {
    const TgdbData& rec = d->FSumData[k];
    o << k + 1 << '\t' << rec.ItemId << '\t' << GDB_ITEMNAMES[rec.ItemKind] << '\t' << rec.Name.Str() << '\t'
      << int{rec.ClassFlag} << '\t' << rec.Tag << '\t' << rec.StateFlag << '\t' << rec.Date << '\t'
      << rec.LatLow << '\t' << rec.LatHigh << '\t' << rec.LongLow << '\t' << rec.LongHigh << '\t'
      << rec.Altitude << '\t' << rec.BlobOffset << '\t' << rec.NumPoints << '\t' << (rec.Closed ? 1 : 0)
      << '\n';
  }
  o << "\nIndex 0 (ItemId): position, key, entry\n";
  std::int32_t pos = 1;
  d->FIx0ItemId.ForEach(
      [&](const TIxItemIDRec& r) { o << pos++ << '\t' << r.ItemID << '\t' << r.index + 1 << '\n'; });
  static const char* names[4] = {"LatLow", "LatHigh", "LongLow", "LongHigh"};
  for (int k = 0; k < 4; ++k) {
    o << "\nIndex " << k + 1 << " (" << names[k] << "): position, key, entry\n";
    pos = 1;
    d->FIxLL[static_cast<std::size_t>(k)].ForEach(
        [&](const TIxLLRec& r) { o << pos++ << '\t' << r.LLValue << '\t' << r.index + 1 << '\n'; });
  }
  WriteFileAtomically(FName, o.str());
}

TgdbSystemData ReadSystemInformation(const std::string& DBName) {
  const TDbFile f = TDbFile::OpenReadOnly(StripExtension(DBName) + ".orvgdd");
  std::uint8_t buf[TgdbSystemData::ByteSize];
  f.ReadExact(0, buf, sizeof buf);
  return TgdbSystemData::Decode(buf);
}

}  // namespace orv
