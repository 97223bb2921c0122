// TGeoDB: binary objects added from files, memory blocks and memory streams, and read back.
#include <algorithm>
#include <limits>

#include <base/errors.h>
#include <base/filenames.h>
#include <geodb/detail_p.h>
#include <geodb/geodb.h>
#include <geodb/itemargs_p.h>
#include <geodb/journal_p.h>
#include <platform/core/files.h>
#include <platform/core/inouterror.h>

namespace orv {

namespace {
// Chunk size for CopyBlob; a blob of 40000 bytes is read as 16384, 16384 and 7232 bytes.
constexpr std::size_t kCopyBlock = 16384;

// The file-name part of a path: the text after its last directory separator or drive colon.
std::string FilePart(const std::string& path) {
  // Any of '/', '\\' or ':' counts as a separator, so "C:\data\map.tif" and "C:map.tif" both give
  // "map.tif". A name without a separator comes back whole, and a path ending in a separator gives
  // an empty string.
  const std::size_t p = path.find_last_of("/\\:");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Fills the fields shared by every item through ItemArgs with the kind fixed to gitBLOB, then adds
// the meta information and the optional memory block. Callers that read from a file leave the
// pointer null and size 0 and set Source afterwards.
detail::TAddArgs BlobArgs(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                          float LatHigh, float LongLow, float LongHigh, float Altitude,
                          std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                          const void* PBLOBData = nullptr, std::int32_t SizeOfBLOBData = 0) {
  detail::TAddArgs a = detail::ItemArgs(Name, gitBLOB, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh,
                                        Altitude, ClassNumber, UserTag);
  a.MInfo = MInfo;
  a.PBLOBData = PBLOBData;
  a.SizeOfBLOBData = SizeOfBLOBData;
  return a;
}
}  // namespace

bool TGeoDBPrivate::IsOwnFile(const std::string& path) const {
  if (!q->IsOpen()) return false;
  // Names are compared as strings and by device and inode, so another spelling or a hard link of a
  // database file is caught too. DbSameFile is false when either path is missing, which the string
  // comparison covers.
  if (path == FNameGDS || path == FNameGDD || path == FNameJournal || DbSameFile(path, FNameGDS) ||
      DbSameFile(path, FNameGDD) || DbSameFile(path, FNameJournal))
    return true;
  for (const auto& n : FNameIX)
    if (path == n || DbSameFile(path, n)) return true;
  // The lock file too: replacing it would let a second opener in.
  const std::string lock = FBase + ".orvglock";
  return path == lock || DbSameFile(path, lock);
}

std::int32_t TGeoDBPrivate::AddOrReplaceBlobFile(std::int32_t DBEntry, const std::string& FileName,
                                                 const std::string& nameSrc, const std::string& recordedPath,
                                                 double Date, std::int32_t StateFlag, float LatLow,
                                                 float LatHigh, float LongLow, float LongHigh, float Altitude,
                                                 std::uint8_t ClassNumber, std::int32_t UserTag,
                                                 const TMetaInfo& MInfo) {
  // op only names the call in error texts. DBEntry 0 selects adding and any other value selects
  // replacing.
  const char* op = DBEntry == 0 ? "AddBLOB" : "ReplaceBLOB";
  if (!q->IsOpen()) return -1;
  // A closed database gives -1. An entry to replace that lies outside 1..NumEntries gives 0 with
  // nothing written; a negative DBEntry lands here too.
  if (DBEntry != 0 && (DBEntry < 1 || DBEntry > q->NumEntries())) return 0;
  // A path that exists but is a folder or device goes to Fail. A missing path passes this test and
  // makes OpenReadOnly raise EInOutError below.
  if (DbPathExists(FileName) && !DbIsRegularFile(FileName))
    Fail(std::string(op) + ": \"" + FileName + "\" is not a regular file.");
  if (IsOwnFile(FileName)) Fail(std::string(op) + ": \"" + FileName + "\" is a file of the database.");
  // The full name is opened before anything is written; only the stored path is cut.
  TDbFile src = TDbFile::OpenReadOnly(FileName);
  // Only the file-name part of nameSrc is stored, so FNameInDB "maps/a.tif" is kept as "a.tif".
  // recordedPath goes unchanged into FilePath, overriding whatever MInfo carried there.
  TAddArgs a = BlobArgs(FilePart(nameSrc), Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude,
                        ClassNumber, UserTag, MInfo);
  a.MInfo.FilePath.Assign(recordedPath);
  // Source points at the local src, so it is valid only until this function returns; AddData and
  // ReplaceData are called below while src is still open.
  a.Source = &src;
  a.SourceLength = src.Length();
  // Sizes are kept as 32-bit values, so a source of 2147483648 bytes or more is refused before
  // anything is written.
  if (a.SourceLength > std::numeric_limits<std::int32_t>::max())
    Fail(std::string(op) + ": \"" + FileName + "\" is larger than 2147483647 bytes.");
  double modified = 0;
  // A readable modification time of the source replaces the Date argument; when none can be read,
  // Date stays as passed.
  if (TryFileModificationTime(FileName, modified)) a.Date = modified;
  // Adding returns what AddData returns. Replacing returns the entry number that was replaced.
  if (DBEntry == 0) return AddData(a);
  ReplaceData(DBEntry, a);
  return DBEntry;
}

std::int32_t TGeoDB::AddBLOB(const std::string& FileName, double Date, std::int32_t StateFlag, float LatLow,
                             float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo) {
  // The source, the stored name and the recorded path are all FileName.
  return d->AddOrReplaceBlobFile(0, FileName, FileName, FileName, Date, StateFlag, LatLow, LatHigh, LongLow,
                                 LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

std::int32_t TGeoDB::AddBLOB(const std::string& FileName, const std::string& FNameInDB, double Date,
                             std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                             float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag,
                             const TMetaInfo& MInfo) {
  // Reads FileName, stores the file-name part of FNameInDB and records FileName as the path.
  return d->AddOrReplaceBlobFile(0, FileName, FNameInDB, FileName, Date, StateFlag, LatLow, LatHigh, LongLow,
                                 LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

std::int32_t TGeoDB::AddBLOB(const std::string& FileName, const std::string& FNameInDB,
                             const std::string& OrgFilePath, double Date, std::int32_t StateFlag,
                             float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo) {
  // The object is read from FileName but recorded as coming from OrgFilePath, written so in one
  // change (the same bytes as adding and then updating the meta information, without a moment
  // at which the database holds the object with the other path).
  return d->AddOrReplaceBlobFile(0, FileName, FNameInDB, OrgFilePath, Date, StateFlag, LatLow, LatHigh,
                                 LongLow, LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

std::int32_t TGeoDB::AddBLOB(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                             float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                             const void* PBLOBData, std::int32_t SizeOfBLOBData) {
  // The memory block and its size go to AddData as given.
  return d->AddData(BlobArgs(Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude, ClassNumber,
                             UserTag, MInfo, PBLOBData, SizeOfBLOBData));
}

std::int32_t TGeoDB::AddBLOB(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                             float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                             TMemoryStream& Data) {
  if (!IsOpen()) return -1;
  // This guard makes the narrowing cast to int32 below exact.
  if (Data.Size() > std::numeric_limits<std::int32_t>::max())
    d->Fail("AddBLOB: the stream is larger than 2147483647 bytes.");
  return AddBLOB(Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude, ClassNumber, UserTag,
                 MInfo, Data.Bytes().data(), static_cast<std::int32_t>(Data.Size()));
}

void TGeoDB::ReplaceBLOB(std::int32_t DBEntry, const std::string& FileName, double Date,
                         std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                         float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag,
                         const TMetaInfo& MInfo) {
  if (DBEntry < 1) return;  // 0 would mean "add" to the shared helper
  // The entry number the helper returns is dropped; an out-of-range entry writes nothing.
  d->AddOrReplaceBlobFile(DBEntry, FileName, FileName, FileName, Date, StateFlag, LatLow, LatHigh, LongLow,
                          LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

void TGeoDB::ReplaceBLOB(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                         float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                         std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                         const void* PBLOBData, std::int32_t SizeOfBLOBData) {
  // DBEntry is passed to ReplaceData as given, with no test of its range here.
  d->ReplaceData(DBEntry, BlobArgs(Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude,
                                   ClassNumber, UserTag, MInfo, PBLOBData, SizeOfBLOBData));
}

void TGeoDB::ReplaceBLOB(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                         float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                         std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                         TMemoryStream& Data) {
  // A closed database returns silently, before the stream's size is looked at.
  if (!IsOpen()) return;
  if (Data.Size() > std::numeric_limits<std::int32_t>::max())
    d->Fail("ReplaceBLOB: the stream is larger than 2147483647 bytes.");
  ReplaceBLOB(DBEntry, Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude, ClassNumber,
              UserTag, MInfo, Data.Bytes().data(), static_cast<std::int32_t>(Data.Size()));
}

// ---- Reading objects ----------------------------------------------------------------------------

const TgdbData* TGeoDBPrivate::BlobEntry(std::int32_t DBEntry) const {
  // Null when the index lies past FSumData or the item is not a blob, so callers treat both cases
  // alike. The pointer points into FSumData, and the readers below take a copy of the record.
  const std::size_t k = detail::EntryIndex(DBEntry);
  if (k >= FSumData.size() || FSumData[k].ItemKind != gitBLOB) return nullptr;
  return &FSumData[k];
}

std::int64_t TGeoDBPrivate::BlobPayload(const TgdbData& d) noexcept {
  // A blob block holds the meta information followed by the data: a Size of 1000 gives ByteSize +
  // 1000. A negative Size gives -1.
  return d.Size < 0 ? -1 : static_cast<std::int64_t>(TMetaInfo::ByteSize) + d.Size;
}

// The data starts right after the meta information at BlobOffset and is read in kCopyBlock chunks.
// Each chunk goes to sink as pointer, count and offset within the blob, and progress is reported
// after every chunk. A blob of size 0 reads nothing and never calls sink.
template <typename Sink>
void TGeoDBPrivate::CopyBlob(const TgdbData& d, Sink&& sink) {
  const std::int64_t size = d.Size;
  const std::int64_t start =
      static_cast<std::int64_t>(d.BlobOffset) + static_cast<std::int64_t>(TMetaInfo::ByteSize);
  std::vector<std::uint8_t> buf(kCopyBlock);
  std::int64_t remaining = size;
  while (remaining > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlock, remaining));
    const std::size_t got = FData.ReadAt(start + (size - remaining), buf.data(), want);
    // A zero read means the file ends before the blob does; without this throw the loop would
    // never end. A short read that is not zero is accepted, and the next chunk carries on from
    // there.
    if (got == 0) throw EInOutError(FNameGDD, "Read beyond end of file");
    // The third argument is the offset within the blob: 0 for the first chunk, 16384 for the
    // second.
    sink(buf.data(), got, size - remaining);
    remaining -= static_cast<std::int64_t>(got);
    ReportFraction(size - remaining, size);
  }
}

TMetaInfo TGeoDBPrivate::ReadMeta(const TgdbData& d) const {
  std::uint8_t meta[TMetaInfo::ByteSize];
  // Raises EInOutError when the file ends within the meta information.
  FData.ReadExact(d.BlobOffset, meta, sizeof meta);
  return TMetaInfo::Decode(meta);
}

bool TGeoDB::RetrieveBLOB(std::int32_t DBEntry, const std::string& Filepath, TMetaInfo& MetaInfo) {
  if (!IsOpen()) return false;
  const TgdbData* pd = d->BlobEntry(DBEntry);
  if (!pd) return false;
  const TgdbData rec = *pd;
  const std::size_t k = detail::EntryIndex(DBEntry);
  // The whole block, meta information plus data, goes through CheckBlock before any byte is read.
  d->CheckBlock("RetrieveBLOB", k, rec, d->BlobPayload(rec));
  d->Report(0);
  MetaInfo = d->ReadMeta(rec);  // filled before the target is checked, as callers may rely on
  std::string target = Filepath;
  // A trailing '\\' becomes '/', so "out\\" and "out/" both name a folder that gets the stored
  // name. The name is filtered by SafeFileName and appended; an empty Filepath puts the bare name
  // in the current folder.
  if (!target.empty() && target.back() == '\\') target.back() = '/';  // a Windows-style folder
  if (target.empty() || target.back() == '/') {
    const std::string safe = detail::SafeFileName(rec.Name.Str());
    if (safe.empty()) d->Fail("RetrieveBLOB: invalid filename.");
    target += safe;
  }
  // The final target is tested, so a folder plus stored name that lands on a database file is
  // refused as well.
  if (d->IsOwnFile(target)) d->Fail("RetrieveBLOB: \"" + target + "\" is a file of the database.");
  if (DbPathExists(target) && !DbIsRegularFile(target))
    d->Fail("RetrieveBLOB: \"" + target + "\" is not a regular file.");
  // The object goes to a temporary file that replaces the target (through a symbolic link, the
  // link's target) only when it is complete; a replaced file keeps its permissions.
  DbReplaceFile(target, [&](TDbFile& out) {
    // Each chunk is written at its own offset in the temporary file, so that file ends up equal to
    // the blob.
    d->CopyBlob(rec,
                [&out](const std::uint8_t* p, std::size_t n, std::int64_t at) { out.WriteAt(at, p, n); });
  });
  // Reached only after the replacement is done; a failure leaves the target as it was.
  d->Report(100);
  return true;
}

// The buffer must hold at least the blob's size. A null buffer is accepted only for an empty blob.
// MetaInfo is filled before the size test, so a buffer that is too small still yields the meta
// information. A missing entry or one that is not a blob still reports 0 and 100 and returns
// false.
bool TGeoDB::RetrieveBLOB(std::int32_t DBEntry, TMetaInfo& MetaInfo, void* PBLOBData,
                          std::int32_t SizeOfBLOBData) {
  if (!IsOpen()) return false;
  d->Report(0);
  bool result = false;
  if (const TgdbData* pd = d->BlobEntry(DBEntry)) {
    const TgdbData rec = *pd;
    d->CheckBlock("RetrieveBLOB", detail::EntryIndex(DBEntry), rec, d->BlobPayload(rec));
    MetaInfo = d->ReadMeta(rec);
    if (rec.Size > SizeOfBLOBData)
      d->Fail("RetrieveBLOB: BLOB to be retrieved is larger than SizeOfBlobData.");
    if (rec.Size > 0 && PBLOBData == nullptr) d->Fail("RetrieveBLOB: no buffer given.");
    auto* dst = static_cast<std::uint8_t*>(PBLOBData);
    // Chunk offsets map directly into the caller's buffer, e.g. the second chunk goes to dst +
    // 16384.
    d->CopyBlob(
        rec, [dst](const std::uint8_t* p, std::size_t n, std::int64_t at) { std::copy(p, p + n, dst + at); });
    result = true;
  }
  d->Report(100);
  return result;
}

bool TGeoDB::RetrieveBLOB(std::int32_t DBEntry, TMetaInfo& MetaInfo, TMemoryStream& BlobStream) {
  if (!IsOpen()) return false;
  d->Report(0);
  bool result = false;
  if (const TgdbData* pd = d->BlobEntry(DBEntry)) {
    const TgdbData rec = *pd;
    d->CheckBlock("RetrieveBLOB", detail::EntryIndex(DBEntry), rec, d->BlobPayload(rec));
    const TMetaInfo meta = d->ReadMeta(rec);
    // Read into a separate buffer so the caller's stream changes only on success.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rec.Size));
    d->CopyBlob(rec, [&bytes](const std::uint8_t* p, std::size_t n, std::int64_t at) {
      std::copy(p, p + n, bytes.begin() + at);
    });
    // The stream is emptied and rewound, so it ends up holding only the blob. An empty blob leaves
    // it empty.
    BlobStream.SetSize(0);
    BlobStream.SetPosition(0);
    if (!bytes.empty()) BlobStream.WriteBuffer(bytes.data(), bytes.size());
    // Assigned after the copy, so both out parameters change only once the data has been read.
    MetaInfo = meta;
    result = true;
  }
  d->Report(100);
  return result;
}

// Unlike the readers above, an invalid block gives false through BlockValid instead of going
// through CheckBlock.
bool TGeoDB::GetMetaInfo(std::int32_t DBEntry, TMetaInfo& MetaInfo) {
  if (!IsOpen() || DBEntry < 1) return false;
  const TgdbData* pd = d->BlobEntry(DBEntry);
  if (!pd || !d->BlockValid(*pd, d->BlobPayload(*pd))) return false;
  MetaInfo = d->ReadMeta(*pd);
  return true;
}

bool TGeoDB::UpdateMetaInfo(std::int32_t DBEntry, const TMetaInfo& MetaInfo) {
  if (!IsOpen() || DBEntry < 1) return false;
  // Resync is called before the entry is looked up, so the offset used below comes from the table
  // as it stands after it.
  d->Resync();
  const TgdbData* pd = d->BlobEntry(DBEntry);
  if (!pd || !d->BlockValid(*pd, d->BlobPayload(*pd))) return false;
  std::uint8_t meta[TMetaInfo::ByteSize];
  MetaInfo.Encode(meta);
  // The overwrite is journalled: the range is declared with Overwrites before Start, then written
  // and committed. Only the meta bytes at BlobOffset change; the blob data after them stays as it
  // was.
  detail::TChange change(*d, EffectiveSynchronous());
  change.Overwrites(detail::jfData, pd->BlobOffset, sizeof meta);
  change.Start();
  change.Write(detail::jfData, pd->BlobOffset, meta, sizeof meta);
  change.Commit();
  return true;
}

}  // namespace orv
