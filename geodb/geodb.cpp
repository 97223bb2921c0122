// TGeoDB: opening, validating and closing a database, its header properties and its indexes.
#include <geodb/geodb_p.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>

#include <base/errors.h>
#include <base/filenames.h>
#include <geodb/detail_p.h>
#include <platform/core/codepage.h>
#include <platform/core/inouterror.h>

namespace orv {

// Everything an opening loads, kept apart until it has all succeeded.
struct TGeoDBPrivate::TLoaded {
  std::string base, gds, gdd;
  std::array<std::string, 5> ix;
  TDbFile sum, data;
  TgdbSystemData header;
  std::vector<TgdbData> sumData;
  std::vector<TBox> boxes;
  TItemIdIndex ix0;
  std::array<TLLIndex, 4> ixLL;
  bool rebuilt = false;
  TDbLock lock;  // the lock taken for this opening (not held when the open one's is reused)
  // Shared by the phases of an opening.
  std::string journal;
  TgdbSyncMode level = gsmAuto;  // the effective level at the opening
  bool forceReadOnly = false;    // no lock can be made: the files are only read
  bool gcDone = false;           // a compaction was completed first
  bool sumExists = false, dataExists = false, created = false;
  std::array<bool, 5> ixExists{}, ixRebuilt{};
  std::array<TDbFile, 5> ixFiles;  // the existing index files, open for reading
  std::vector<std::int32_t> ids;   // the identifiers of sumData, compact for the checks
};

namespace {

constexpr const char* kIxExt[5] = {".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"};
constexpr const char* kLockExt = ".orvglock";

std::uint32_t Bits(float f) noexcept { return std::bit_cast<std::uint32_t>(f); }

// An index file is trusted only when it is exactly the index the summary implies: n records,
// each position once, keys equal to the summary's fields bit for bit, keys ascending.
// Reads an index file in chunks and hands each record (key bytes, position) to check, which
// returns false at the first fault. The file must hold exactly n records.
template <typename Check>
bool ScanIndexFile(const TDbFile& f, std::size_t n, Check&& check) {
  if (!f.IsOpen() || f.Length() != static_cast<std::int64_t>(n * 8)) return false;
  constexpr std::size_t kChunk = 8192;  // records per read
  TDbBytes buf(std::min(n, kChunk) * 8);
  for (std::size_t done = 0; done < n;) {
    const std::size_t want = std::min(n - done, kChunk);
    if (f.ReadAt(static_cast<std::int64_t>(done * 8), buf.data(), want * 8) != want * 8) return false;
    for (std::size_t i = 0; i < want; ++i)
      if (!check(done + i, buf.data() + i * 8, detail::LeI32(buf.data() + i * 8 + 4))) return false;
    done += want;
  }
  return true;
}

// An index file is trusted only when it is exactly the index the summary implies: n records,
// each position once, keys equal to the summary's fields bit for bit, keys ascending.
bool ValidIdIndex(const TDbFile& f, const std::vector<std::int32_t>& ids, std::vector<TIxItemIDRec>& out,
                  std::vector<std::uint8_t>& seen) {
  const std::size_t n = ids.size();
  out.resize(n);
  std::fill(seen.begin(), seen.end(), 0);
  return ScanIndexFile(f, n, [&](std::size_t i, const std::uint8_t* p, std::int32_t pos) {
    const std::int32_t key = detail::LeI32(p);
    if (pos < 0 || static_cast<std::size_t>(pos) >= n || seen[static_cast<std::size_t>(pos)]) return false;
    seen[static_cast<std::size_t>(pos)] = 1;
    if (ids[static_cast<std::size_t>(pos)] != key) return false;
    if (i > 0 && out[i - 1].ItemID > key) return false;
    out[i] = TIxItemIDRec{key, pos};
    return true;
  });
}

bool ValidLLIndex(const TDbFile& f, const std::vector<float>& keys, std::vector<TIxLLRec>& out,
                  std::vector<std::uint8_t>& seen) {
  const std::size_t n = keys.size();
  out.resize(n);
  std::fill(seen.begin(), seen.end(), 0);
  return ScanIndexFile(f, n, [&](std::size_t i, const std::uint8_t* p, std::int32_t pos) {
    const float key = detail::LeF32(p);
    if (pos < 0 || static_cast<std::size_t>(pos) >= n || seen[static_cast<std::size_t>(pos)]) return false;
    seen[static_cast<std::size_t>(pos)] = 1;
    if (Bits(keys[static_cast<std::size_t>(pos)]) != Bits(key)) return false;
    if (std::isnan(key)) return false;
    if (i > 0 && !(static_cast<double>(out[i - 1].LLValue) <= static_cast<double>(key))) return false;
    out[i] = TIxLLRec{key, pos};
    return true;
  });
}

float BoxEdge(const TBox& b, int k) noexcept {
  switch (k) {
    case 0:
      return b.LatLow;
    case 1:
      return b.LatHigh;
    case 2:
      return b.LongLow;
    default:
      return b.LongHigh;
  }
}

float Edge(const TgdbData& d, int k) noexcept { return BoxEdge(BoxOf(d), k); }

}  // namespace

TBox BoxOf(const TgdbData& d) noexcept { return TBox{d.LatLow, d.LatHigh, d.LongLow, d.LongHigh}; }

TGeoDB::TGeoDB(TComponent* AOwner) : TComponent(AOwner), d(std::make_unique<TGeoDBPrivate>(this)) {}

bool TGeoDB::IsOpen() const noexcept { return d->FData.IsOpen(); }
bool TGeoDB::ReadOnly() const noexcept {
  return d->FData.IsOpen() && (d->FData.ReadOnly() || d->FSum.ReadOnly());
}
bool TGeoDB::LazyWrite() const noexcept { return d->FLazyWrite; }
std::int32_t TGeoDB::LockTimeout() const noexcept { return d->FLockTimeout; }
void TGeoDB::SetLockTimeout(std::int32_t value) noexcept { d->FLockTimeout = std::max(value, 0); }
TgdbSyncMode TGeoDB::Synchronous() const noexcept { return d->FSynchronous; }
TgdbSyncMode TGeoDB::EffectiveSynchronous() const noexcept {
  if (d->FSynchronous != gsmAuto) return d->FSynchronous;
  return d->FLazyWrite ? gsmNormal : gsmFull;
}
std::int32_t TGeoDB::NumEntries() const noexcept { return static_cast<std::int32_t>(d->FSumData.size()); }
bool TGeoDB::OnPercDoneEnabled() const noexcept { return d->FOnPercDoneEnabled; }
void TGeoDB::SetOnPercDoneEnabled(bool value) noexcept { d->FOnPercDoneEnabled = value; }
std::int32_t TGeoDB::Revision() const noexcept { return d->FSystemData.Revision; }
std::int32_t TGeoDB::DBVersion() const noexcept { return d->FSystemData.DBVersion; }
std::int32_t TGeoDB::HighestID() const noexcept { return d->FSystemData.HighestID; }
TgdbSystemData TGeoDB::SystemData() const { return d->FSystemData; }
std::int32_t TGeoDB::GetClosestItemIDIx(std::int32_t ItemID) const {
  return d->FIx0ItemId.Bisect(ItemID) + 1;
}
std::int32_t TGeoDB::GetClosestLatLowIx(double Latit) const { return d->FIxLL[0].Bisect(Latit) + 1; }
std::int32_t TGeoDB::GetClosestLatHighIx(double Latit) const { return d->FIxLL[1].Bisect(Latit) + 1; }
std::int32_t TGeoDB::GetClosestLongLowIx(double Longit) const { return d->FIxLL[2].Bisect(Longit) + 1; }
std::int32_t TGeoDB::GetClosestLongHighIx(double Longit) const { return d->FIxLL[3].Bisect(Longit) + 1; }

TGeoDB::~TGeoDB() {
  // A destructor must not throw: a failing save of pending indexes or a failing sync is dropped
  // here. The next opening rebuilds whatever index is stale; what was not forced to the disk is
  // still in the system's cache.
  try {
    Close();
  } catch (...) {
  }
}

void TGeoDBPrivate::Report(std::int32_t percent) {
  if (FOnPercDoneEnabled && q->OnPercentDone) q->OnPercentDone(q, percent);
}

void TGeoDBPrivate::ReportFraction(std::int64_t done, std::int64_t total) {
  if (total <= 0) return;
  Report(detail::PercentOf(done, total));
}

void TGeoDBPrivate::Fail(const std::string& message) const {
  throw EORVGeoDBError(ComponentMessage(q->Name(), message));
}

std::string TGeoDB::DBName() const { return d->FBase; }

void TGeoDBPrivate::Reset() noexcept {
  FBase.clear();
  FNameGDS.clear();
  FNameGDD.clear();
  FNameJournal.clear();
  for (auto& n : FNameIX) n.clear();
  FSum.Close();
  FData.Close();
  FJournal.Close();
  FJournalHot = FStale = FUnsynced = FDirUnsynced = FJournalUnsynced = false;
  FSystemData = TgdbSystemData{};
  std::vector<TgdbData>().swap(FSumData);  // a closed database gives its memory back
  std::vector<TBox>().swap(FBoxes);
  FIx0ItemId.Clear();
  for (auto& ix : FIxLL) ix.Clear();
  FIndexesDirty = false;
  FMaxLatExtent = FMaxLongExtent = 0;
}

void TGeoDB::Close() {
  std::exception_ptr err;
  if (IsOpen()) {
    try {
      if (d->FLazyWrite) d->SaveAllIndexes();
    } catch (...) {
      err = std::current_exception();
    }
    // Indexes left pending by a save that failed after a change (see AfterChange) get one more
    // try; a failure is no error here either, as the next opening rebuilds them.
    if (!d->FLazyWrite && d->FIndexesDirty && !ReadOnly()) {
      try {
        d->SaveAllIndexes();
      } catch (const EInOutError&) {
      }
    }
    try {
      d->SyncPoint();
      // A cleared journal is of no further use; a hot one must stay for the next opening.
      if (!d->FJournalHot && !ReadOnly()) {
        d->FJournal.Close();
        DbRemove(d->FNameJournal);
      }
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  }
  d->Reset();
  d->FLock.Release();  // after the files are closed and the journal is gone
  d->FLazyWrite = false;
  if (err) std::rethrow_exception(err);
}

void TGeoDB::Flush() {
  if (!IsOpen()) return;
  d->SaveAllIndexes();
  d->SyncPoint();
}

void TGeoDBPrivate::SyncPoint() {
  if (!q->IsOpen() || q->EffectiveSynchronous() == gsmOff) return;
  // The data file first: a summary on the disk never points to blocks that are not.
  if (FUnsynced) {
    FData.Sync();
    FSum.Sync();
    FUnsynced = false;
  }
  // The journal is cleared between changes; on the disk it must be too, or a power cut could
  // bring back the journal of a change acknowledged before this point and roll it back.
  if (FJournalUnsynced && FJournal.IsOpen()) {
    FJournal.Sync();
    FJournalUnsynced = false;
  }
  if (FDirUnsynced) {
    DbSyncDir(DbParentDir(FNameGDS));
    FDirUnsynced = false;
  }
}

void TGeoDBPrivate::Resync() {
  // A change failed and could not be undone: the files are the truth.
  if (q->IsOpen() && FStale) OpenDatabase(FBase);
}

void TGeoDB::SetSynchronous(TgdbSyncMode value) {
  if (value > gsmAuto) value = gsmAuto;
  d->FSynchronous = value;
  d->SyncPoint();
}

void TGeoDB::SetDBName(const std::string& value) {
  if (value.empty()) {
    Close();
    return;
  }
  if (IsOpen()) {
    if (d->FLazyWrite) d->SaveAllIndexes();
    d->SyncPoint();
  }
  d->OpenDatabase(StripExtension(value));
}

void TGeoDBPrivate::OpenDatabase(const std::string& base) {
  TLoaded L;
  L.base = base;
  L.gds = base + ".orvgds";
  L.gdd = base + ".orvgdd";
  for (int n = 0; n < 5; ++n) L.ix[static_cast<std::size_t>(n)] = base + kIxExt[n];
  L.journal = base + ".orvgj";

  LockForOpening(L);
  L.level = q->EffectiveSynchronous();
  L.gcDone = detail::FinishGarbageCollection(base, L.level != gsmOff);
  ReadExisting(L);
  RepairRecords(L);
  ValidateIndexes(L);
  CreateMissing(L);
  SwitchOver(L);
}

void TGeoDBPrivate::LockForOpening(TLoaded& L) {
  // The lock comes first: nothing of the database is read, repaired or written while another
  // component (of this process or another) has it open. Reopening the open database (under any
  // spelling of its name) keeps the lock already held.
  const std::string lockName = L.base + kLockExt;
  if (FLock.IsLockOn(lockName)) return;
  switch (TDbLock::Acquire(lockName, FLockTimeout, L.lock)) {
    case TDbLock::lrLocked:
      break;
    case TDbLock::lrBusy:
      Fail("the database \"" + L.base + "\" is in use by another program or component (waited " +
           std::to_string(FLockTimeout) + " ms).");
    case TDbLock::lrUnavailable:
      // No lock file can be made in this folder, so no other opener can change the database
      // while holding a lock either: it is opened for reading only.
      L.forceReadOnly = true;
      break;
  }
}

void TGeoDBPrivate::ReadExisting(TLoaded& L) {
  // Nothing is created before everything existing has been read.
  const auto openExisting = [&L](const std::string& name) {
    return L.forceReadOnly ? TDbFile::OpenReadOnly(name) : TDbFile::OpenExisting(name, true);
  };
  L.sumExists = DbPathExists(L.gds);
  L.dataExists = DbPathExists(L.gdd);
  if (L.sumExists) L.sum = openExisting(L.gds);
  if (L.dataExists) L.data = openExisting(L.gdd);
  // The index files are opened now, so that an unreadable one fails before any change.
  for (std::size_t n = 0; n < 5; ++n) {
    L.ixExists[n] = DbPathExists(L.ix[n]);
    if (L.ixExists[n]) L.ixFiles[n] = TDbFile::OpenReadOnly(L.ix[n]);
  }
  // A change that a crash interrupted is rolled back before anything is read. A journal cannot
  // belong to files that a finished compaction just replaced, nor to files that must be created
  // anew: it is discarded then (it would damage the new files at a later opening).
  if (L.sumExists && L.dataExists && !L.gcDone)
    detail::RollBackJournal(L.journal, L.data, L.sum, L.level != gsmOff);
  else if (DbPathExists(L.journal) && !L.sum.ReadOnly() && !L.data.ReadOnly())
    DbRemove(L.journal);

  L.header = TgdbSystemData{};
  if (L.dataExists) {
    std::uint8_t buf[TgdbSystemData::ByteSize];
    L.data.ReadExact(0, buf, sizeof buf);
    L.header = TgdbSystemData::Decode(buf);
  }

  if (L.sumExists) {
    // Read in chunks and decode as we go: the raw file never sits in memory as a whole.
    const auto n = static_cast<std::size_t>(L.sum.Length()) / TgdbData::ByteSize;
    L.sumData.reserve(n);
    constexpr std::size_t kChunk = 32768;  // records per read
    TDbBytes buf(std::min(n, kChunk) * TgdbData::ByteSize);
    for (std::size_t done = 0; done < n;) {
      const std::size_t want = std::min(n - done, kChunk);
      const std::size_t got = L.sum.ReadAt(static_cast<std::int64_t>(done * TgdbData::ByteSize), buf.data(),
                                           want * TgdbData::ByteSize) /
                              TgdbData::ByteSize;
      for (std::size_t i = 0; i < got; ++i)
        L.sumData.push_back(TgdbData::Decode(buf.data() + i * TgdbData::ByteSize));
      if (got < want) break;  // the file shrank meanwhile: keep the whole records read
      done += got;
    }
  }
}

void TGeoDBPrivate::RepairRecords(TLoaded& L) {
  // One pass over the records; identifiers and boxes are copied out compactly for the checks of
  // the indexes.
  auto& S = L.sumData;
  L.ids.assign(S.size(), 0);
  L.boxes.resize(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    TgdbData& rec = S[i];
    // NaN edges would break the index order for good; such an item gets the empty box.
    if (std::isnan(rec.LatLow) || std::isnan(rec.LatHigh) || std::isnan(rec.LongLow) ||
        std::isnan(rec.LongHigh)) {
      rec.LatLow = 90.0f;
      rec.LatHigh = -90.0f;
      rec.LongLow = 180.0f;
      rec.LongHigh = -180.0f;
    }
    L.ids[i] = rec.ItemId;
    L.boxes[i] = BoxOf(rec);
    L.header.HighestID = std::max(L.header.HighestID, rec.ItemId);
  }
  // A crash inside DeleteData leaves the last record twice: drop the trailing copy.
  auto& ids = L.ids;
  if (S.size() >= 2 && std::find(ids.begin(), ids.end() - 1, ids.back()) != ids.end() - 1) {
    S.pop_back();
    ids.pop_back();
    L.boxes.pop_back();
  }
}

void TGeoDBPrivate::ValidateIndexes(TLoaded& L) {
  const std::size_t n = L.sumData.size();
  std::vector<std::uint8_t> seen(n);
  {
    std::vector<TIxItemIDRec> flat;
    if (ValidIdIndex(L.ixFiles[0], L.ids, flat, seen)) {
      L.ix0.Assign(flat);
    } else {
      L.ixRebuilt[0] = true;
      for (std::size_t e = 0; e < n; ++e) L.ix0.Insert(TIxItemIDRec{L.ids[e], static_cast<std::int32_t>(e)});
    }
  }
  std::vector<float> keys(n);
  std::vector<TIxLLRec> flat;
  for (int k = 0; k < 4; ++k) {
    for (std::size_t e = 0; e < n; ++e) keys[e] = BoxEdge(L.boxes[e], k);
    auto& ix = L.ixLL[static_cast<std::size_t>(k)];
    if (ValidLLIndex(L.ixFiles[static_cast<std::size_t>(k) + 1], keys, flat, seen)) {
      ix.Assign(flat);
    } else {
      L.ixRebuilt[static_cast<std::size_t>(k) + 1] = true;
      for (std::size_t e = 0; e < n; ++e) ix.Insert(TIxLLRec{keys[e], static_cast<std::int32_t>(e)});
    }
  }
}

void TGeoDBPrivate::CreateMissing(TLoaded& L) {
  // Everything existing has been read. The names of created files are forced to the disk with
  // the header (the summary is empty or was there).
  if (!L.sumExists) L.sum = TDbFile::CreateNew(L.gds);
  if (!L.dataExists) {
    L.data = TDbFile::CreateNew(L.gdd);
    std::uint8_t buf[TgdbSystemData::ByteSize];
    L.header.Encode(buf);
    L.data.WriteAt(0, buf, sizeof buf);
  }
  L.created = !L.sumExists || !L.dataExists;
  if (L.created && L.level != gsmOff) {
    L.data.Sync();
    DbSyncDir(DbParentDir(L.gds));
  }
  const bool writable = !L.sum.ReadOnly() && !L.data.ReadOnly();
  if (writable) detail::RemoveStaleIndexTemps(L.base);
  // A write-protected database is only read: its missing or rebuilt indexes live in memory. So
  // do they when writing them fails (a full disk must not keep the database from being read);
  // they are saved with the next change or by Flush, or rebuilt at the next opening.
  for (std::size_t k = 0; k < 5; ++k) {
    if (L.ixExists[k] && !L.ixRebuilt[k]) continue;
    if (!writable || L.rebuilt) {
      L.rebuilt = true;
      continue;
    }
    std::vector<std::uint8_t> buf;
    if (k == 0)
      detail::FlattenIndex(L.ix0, buf);
    else
      detail::FlattenIndex(L.ixLL[k - 1], buf);
    try {
      DbWriteFileAtomically(L.ix[k], buf.data(), buf.size());
    } catch (const EInOutError&) {
      L.rebuilt = true;
    }
  }
}

void TGeoDBPrivate::SwitchOver(TLoaded& L) {
  // The journal of the database left behind is cleared and of no further use.
  if (q->IsOpen() && !FJournalHot && !q->ReadOnly() && FNameJournal != L.journal) {
    FJournal.Close();
    DbRemove(FNameJournal);
  }
  Reset();
  FBase = std::move(L.base);
  FNameGDS = std::move(L.gds);
  FNameGDD = std::move(L.gdd);
  FNameJournal = L.journal;
  // Each change numbers its journal; starting from the clock keeps a new journal written over
  // one of an earlier session from ever checking out when cut short.
  FChangeNo = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
              0x9E3779B97F4A7C15ull;
  FUnsynced = FDirUnsynced = L.created && L.level == gsmOff;
  FNameIX = std::move(L.ix);
  FSum = std::move(L.sum);
  FData = std::move(L.data);
  FSystemData = L.header;
  FSumData = std::move(L.sumData);
  FBoxes = std::move(L.boxes);
  FIx0ItemId = std::move(L.ix0);
  FIxLL = std::move(L.ixLL);
  FIndexesDirty = L.rebuilt;
  if (L.lock.Held()) FLock = std::move(L.lock);  // releases the lock of the database left
  RecalcExtents();
}

void TGeoDBPrivate::RecalcExtents() noexcept {
  FMaxLatExtent = FMaxLongExtent = 0;
  for (const auto& b : FBoxes) GrowExtents(b);
}

void TGeoDBPrivate::GrowExtents(const TBox& b) noexcept {
  // Rounded up: the difference of two far-apart values rounds in a double, and a box query must
  // never start its candidate range above an item's low edge.
  constexpr double up = std::numeric_limits<double>::infinity();
  const double lat = std::nextafter(static_cast<double>(b.LatHigh) - static_cast<double>(b.LatLow), up);
  const double lon = std::nextafter(static_cast<double>(b.LongHigh) - static_cast<double>(b.LongLow), up);
  if (lat > FMaxLatExtent) FMaxLatExtent = lat;
  if (lon > FMaxLongExtent) FMaxLongExtent = lon;
}

void TGeoDB::SetLazyWrite(bool value) {
  if (value == d->FLazyWrite) return;
  d->FLazyWrite = value;
  if (!value && IsOpen()) {
    d->SaveAllIndexes();
    d->SyncPoint();
  }
}

std::string TGeoDB::Description() const { return d->FSystemData.Description.Str(); }

void TGeoDBPrivate::WriteHeader(const TgdbSystemData& header, const char* failMessage) {
  Resync();
  try {
    std::uint8_t buf[TgdbSystemData::ByteSize];
    header.Encode(buf);
    detail::TChange change(*this, q->EffectiveSynchronous());
    change.Overwrites(detail::jfData, 0, sizeof buf);
    change.Start();
    change.Write(detail::jfData, 0, buf, sizeof buf);
    change.Commit();
  } catch (const EInOutError&) {
    Fail(failMessage);
  }
  FSystemData = header;
}

void TGeoDB::SetDescription(const std::string& value) {
  if (!IsOpen()) return;
  d->Resync();
  // At most 60 characters are kept (counted after the single-byte conversion).
  std::string raw = Utf8ToWin1252(value);
  if (raw.size() > 60) raw.resize(60);
  TgdbSystemData header = d->FSystemData;
  header.Description.AssignRaw(raw);
  d->WriteHeader(header, "SetDescription: cannot open database.");
}

void TGeoDB::SetRevision(std::int32_t value) {
  if (!IsOpen()) return;
  d->Resync();
  TgdbSystemData header = d->FSystemData;
  header.Revision = value;
  d->WriteHeader(header, "SetRevision: cannot open database.");
}

// ---- Indexes ------------------------------------------------------------------------------------

void TGeoDBPrivate::SaveIndex(int ix) {
  if (!q->IsOpen() || ix < 0 || ix > 4) return;
  std::vector<std::uint8_t> buf;
  if (ix == 0)
    detail::FlattenIndex(FIx0ItemId, buf);
  else
    detail::FlattenIndex(FIxLL[static_cast<std::size_t>(ix - 1)], buf);
  DbWriteFileAtomically(FNameIX[static_cast<std::size_t>(ix)], buf.data(), buf.size());
}

void TGeoDBPrivate::SaveAllIndexes() {
  if (!q->IsOpen() || !FIndexesDirty) return;
  for (int ix = 0; ix < 5; ++ix) SaveIndex(ix);
  FIndexesDirty = false;
}

void TGeoDBPrivate::AfterChange() {
  FIndexesDirty = true;
  if (FLazyWrite) return;
  // The change is committed: an error now would report a stored change as failed (and a retry
  // would store it twice). The index files are only a cache of the summary, so a failing save
  // (a full disk) leaves them pending for the next change, Flush or Close, and an opening
  // rebuilds any that does not match the summary.
  try {
    SaveAllIndexes();
  } catch (const EInOutError&) {
    FIndexesDirty = true;
  }
}

void TGeoDBPrivate::InsertIntoIndex(std::int32_t DBEntry, const TgdbData& d) {
  const std::int32_t index = DBEntry - 1;
  FIx0ItemId.Insert(TIxItemIDRec{d.ItemId, index});
  for (int k = 0; k < 4; ++k) FIxLL[static_cast<std::size_t>(k)].Insert(TIxLLRec{Edge(d, k), index});
  GrowExtents(BoxOf(d));
}

void TGeoDBPrivate::RemoveIndexEntries(std::int32_t DBEntry, const TgdbData& d) {
  const std::int32_t index = DBEntry - 1;
  const std::int32_t p0 = FIx0ItemId.FindEntry(d.ItemId, index);
  if (p0 >= 0) FIx0ItemId.EraseAt(p0);
  for (int k = 0; k < 4; ++k) {
    auto& ix = FIxLL[static_cast<std::size_t>(k)];
    const std::int32_t p = ix.FindEntry(static_cast<double>(Edge(d, k)), index);
    if (p >= 0) ix.EraseAt(p);
  }
}

void TGeoDBPrivate::RenumberEntry(std::int32_t fromIndex, std::int32_t toIndex, const TgdbData& d) {
  const std::int32_t p0 = FIx0ItemId.FindEntry(d.ItemId, fromIndex);
  if (p0 >= 0) FIx0ItemId.AtMut(p0).index = toIndex;
  for (int k = 0; k < 4; ++k) {
    auto& ix = FIxLL[static_cast<std::size_t>(k)];
    const std::int32_t p = ix.FindEntry(static_cast<double>(Edge(d, k)), fromIndex);
    if (p >= 0) ix.AtMut(p).index = toIndex;
  }
}

void TGeoDB::RecalcIndexes() {
  if (!IsOpen()) return;
  d->FIx0ItemId.Clear();
  for (auto& ix : d->FIxLL) ix.Clear();
  for (std::size_t e = 0; e < d->FSumData.size(); ++e)
    d->InsertIntoIndex(static_cast<std::int32_t>(e) + 1, d->FSumData[e]);
  d->RecalcExtents();
  d->AfterChange();
}

// ---- Accessors and searches ---------------------------------------------------------------------

TgdbData TGeoDB::Data(std::int32_t ix) const {
  if (d->FSumData.empty()) {
    TgdbData rec;
    rec.Name = MakeItemName("");
    return rec;
  }
  const auto n = static_cast<std::int32_t>(d->FSumData.size());
  return d->FSumData[static_cast<std::size_t>(std::clamp(ix, 1, n) - 1)];
}

TIxItemIDRec TGeoDB::IxItemID(std::int32_t ix) const {
  const std::int32_t n = d->FIx0ItemId.Size();
  if (n == 0) return TIxItemIDRec{};
  TIxItemIDRec r = d->FIx0ItemId.At(std::clamp(ix, 1, n) - 1);
  r.index += 1;
  return r;
}

TIxLLRec TGeoDB::IxLatLow(std::int32_t ix) const { return d->LLAt(1, ix); }
TIxLLRec TGeoDB::IxLatHigh(std::int32_t ix) const { return d->LLAt(2, ix); }
TIxLLRec TGeoDB::IxLongLow(std::int32_t ix) const { return d->LLAt(3, ix); }
TIxLLRec TGeoDB::IxLongHigh(std::int32_t ix) const { return d->LLAt(4, ix); }

TIxLLRec TGeoDBPrivate::LLAt(int ix, std::int32_t pos) const {
  const auto& index = FIxLL[static_cast<std::size_t>(ix - 1)];
  const std::int32_t n = index.Size();
  if (n == 0) return TIxLLRec{};
  TIxLLRec r = index.At(std::clamp(pos, 1, n) - 1);
  r.index += 1;
  return r;
}

std::int32_t TGeoDB::SearchForItemID(std::int32_t ItemID) const {
  const std::int32_t p = d->FIx0ItemId.Bisect(ItemID);
  if (p < d->FIx0ItemId.Size() && d->FIx0ItemId.At(p).ItemID == ItemID) return d->FIx0ItemId.At(p).index + 1;
  return 0;
}

std::int32_t TGeoDB::SearchData(const std::string& Name, TgdbItem ItemType, std::int32_t StartSearchAt,
                                std::uint8_t ClassNumber) const {
  const TgdbName key = MakeItemName(Name);
  const auto n = static_cast<std::int32_t>(d->FSumData.size());
  for (std::int32_t e = std::max(StartSearchAt, 1); e <= n; ++e) {
    const TgdbData& rec = d->FSumData[static_cast<std::size_t>(e - 1)];
    if (rec.Name == key && (ItemType == gitUndefined || rec.ItemKind == ItemType) &&
        (ClassNumber == 255 || rec.ClassFlag == ClassNumber))
      return e;
  }
  return 0;
}

std::int32_t TGeoDB::SearchData(const std::string& Name) const {
  const TgdbName key = MakeItemName(Name);
  for (std::size_t e = 0; e < d->FSumData.size(); ++e)
    if (d->FSumData[e].Name == key) return static_cast<std::int32_t>(e) + 1;
  return 0;
}

std::vector<std::int32_t> TGeoDB::FindItemsInBox(double LatLow, double LatHigh, double LongLow,
                                                 double LongHigh) const {
  std::vector<std::int32_t> result;
  if (!(LatLow <= LatHigh) || !(LongLow <= LongHigh) || d->FSumData.empty()) return result;
  // An item intersects when LatLow(item) <= LatHigh and LatHigh(item) >= LatLow, the same for
  // longitudes. Since LatHigh(item) - LatLow(item) <= d->FMaxLatExtent, every hit has its LatLow
  // in [LatLow - d->FMaxLatExtent, LatHigh]: one contiguous range of the LatLow index (likewise
  // for LongLow). The narrower range gives the candidates, which are then tested in full.
  const TLLIndex& lat = d->FIxLL[0];
  const TLLIndex& lon = d->FIxLL[2];
  // Both ends rounded outwards (the extents are rounded up, the differences down).
  constexpr double down = -std::numeric_limits<double>::infinity();
  const std::int32_t a1 = lat.LowerBound(std::nextafter(LatLow - d->FMaxLatExtent, down)),
                     b1 = lat.UpperBound(LatHigh);
  const std::int32_t a3 = lon.LowerBound(std::nextafter(LongLow - d->FMaxLongExtent, down)),
                     b3 = lon.UpperBound(LongHigh);
  const bool useLat = (b1 - a1) <= (b3 - a3);
  const TLLIndex& ix = useLat ? lat : lon;
  const std::int32_t a = useLat ? a1 : a3, b = useLat ? b1 : b3;
  if (a >= b) return result;
  const std::size_t n = d->FSumData.size();
  std::vector<std::uint64_t> hit((n + 63) / 64);
  const TBox* boxes = d->FBoxes.data();
  std::size_t count = 0;
  const auto test = [&](const TIxLLRec& r) {
    const auto e = static_cast<std::size_t>(r.index);
    if (e >= n) return;
    const TBox& bx = boxes[e];
    const double lo = bx.LatLow, hi = bx.LatHigh, wlo = bx.LongLow, whi = bx.LongHigh;
    if (lo <= LatHigh && hi >= LatLow && wlo <= LongHigh && whi >= LongLow && lo <= hi && wlo <= whi) {
      hit[e >> 6] |= std::uint64_t{1} << (e & 63);
      ++count;
    }
  };
  const std::int32_t other = useLat ? b3 - a3 : b1 - a1;
  if (static_cast<std::size_t>(b - a) * 8 < n && other > 0) {
    // Both ranges are small: mark the first range's entries in a bitmap (which stays in the
    // cache) and test the boxes only of the entries that the second range also holds.
    std::vector<std::uint64_t> cand((n + 63) / 64);
    ix.ForRange(a, b, [&](const TIxLLRec& r) {
      const auto e = static_cast<std::size_t>(r.index);
      if (e < n) cand[e >> 6] |= std::uint64_t{1} << (e & 63);
    });
    const TLLIndex& ix2 = useLat ? lon : lat;
    ix2.ForRange(useLat ? a3 : a1, useLat ? b3 : b1, [&](const TIxLLRec& r) {
      const auto e = static_cast<std::size_t>(r.index);
      if (e < n && (cand[e >> 6] >> (e & 63) & 1) != 0) test(r);
    });
  } else {
    ix.ForRange(a, b, test);
  }
  result.reserve(count);
  for (std::size_t w = 0; w < hit.size(); ++w) {
    std::uint64_t bits = hit[w];
    while (bits) {
      const int t = std::countr_zero(bits);
      result.push_back(static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(t)) + 1);
      bits &= bits - 1;
    }
  }
  return result;
}

}  // namespace orv
