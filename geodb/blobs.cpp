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
constexpr std::size_t kCopyBlock = 16384;

// The file-name part of a path: the text after its last directory separator or drive colon.
std::string FilePart(const std::string& path) {
  const std::size_t p = path.find_last_of("/\\:");
  return p == std::string::npos ? path : path.substr(p + 1);
}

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

bool TGeoDB::IsOwnFile(const std::string& path) const {
  if (!IsOpen()) return false;
  if (path == FS->FNameGDS || path == FS->FNameGDD || path == FS->FNameJournal ||
      DbSameFile(path, FS->FNameGDS) || DbSameFile(path, FS->FNameGDD) || DbSameFile(path, FS->FNameJournal))
    return true;
  for (const auto& n : FS->FNameIX)
    if (path == n || DbSameFile(path, n)) return true;
  // The lock file too: replacing it would let a second opener in.
  const std::string lock = FS->FBase + ".orvglock";
  return path == lock || DbSameFile(path, lock);
}

std::int32_t TGeoDB::AddOrReplaceBlobFile(std::int32_t DBEntry, const std::string& FileName,
                                          const std::string& nameSrc, const std::string& recordedPath,
                                          double Date, std::int32_t StateFlag, float LatLow, float LatHigh,
                                          float LongLow, float LongHigh, float Altitude,
                                          std::uint8_t ClassNumber, std::int32_t UserTag,
                                          const TMetaInfo& MInfo) {
  const char* op = DBEntry == 0 ? "AddBLOB" : "ReplaceBLOB";
  if (!IsOpen()) return -1;
  if (DBEntry != 0 && (DBEntry < 1 || DBEntry > NumEntries())) return 0;
  if (DbPathExists(FileName) && !DbIsRegularFile(FileName))
    Fail(std::string(op) + ": \"" + FileName + "\" is not a regular file.");
  if (IsOwnFile(FileName)) Fail(std::string(op) + ": \"" + FileName + "\" is a file of the database.");
  // The full name is opened before anything is written; only the stored path is cut.
  TDbFile src = TDbFile::OpenReadOnly(FileName);
  TAddArgs a = BlobArgs(FilePart(nameSrc), Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude,
                        ClassNumber, UserTag, MInfo);
  a.MInfo.FilePath.Assign(recordedPath);
  a.Source = &src;
  a.SourceLength = src.Length();
  if (a.SourceLength > std::numeric_limits<std::int32_t>::max())
    Fail(std::string(op) + ": \"" + FileName + "\" is larger than 2147483647 bytes.");
  double modified = 0;
  if (TryFileModificationTime(FileName, modified)) a.Date = modified;
  if (DBEntry == 0) return AddData(a);
  ReplaceData(DBEntry, a);
  return DBEntry;
}

std::int32_t TGeoDB::AddBLOB(const std::string& FileName, double Date, std::int32_t StateFlag, float LatLow,
                             float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo) {
  return AddOrReplaceBlobFile(0, FileName, FileName, FileName, Date, StateFlag, LatLow, LatHigh, LongLow,
                              LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

std::int32_t TGeoDB::AddBLOB(const std::string& FileName, const std::string& FNameInDB, double Date,
                             std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                             float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag,
                             const TMetaInfo& MInfo) {
  return AddOrReplaceBlobFile(0, FileName, FNameInDB, FileName, Date, StateFlag, LatLow, LatHigh, LongLow,
                              LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

std::int32_t TGeoDB::AddBLOB(const std::string& FileName, const std::string& FNameInDB,
                             const std::string& OrgFilePath, double Date, std::int32_t StateFlag,
                             float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo) {
  // The object is read from FileName but recorded as coming from OrgFilePath, written so in one
  // change (the same bytes as adding and then updating the meta information, without a moment
  // at which the database holds the object with the other path).
  return AddOrReplaceBlobFile(0, FileName, FNameInDB, OrgFilePath, Date, StateFlag, LatLow, LatHigh, LongLow,
                              LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

std::int32_t TGeoDB::AddBLOB(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                             float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                             const void* PBLOBData, std::int32_t SizeOfBLOBData) {
  return AddData(BlobArgs(Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude, ClassNumber,
                          UserTag, MInfo, PBLOBData, SizeOfBLOBData));
}

std::int32_t TGeoDB::AddBLOB(const std::string& Name, double Date, std::int32_t StateFlag, float LatLow,
                             float LatHigh, float LongLow, float LongHigh, float Altitude,
                             std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                             TMemoryStream& Data) {
  if (!IsOpen()) return -1;
  if (Data.Size() > std::numeric_limits<std::int32_t>::max())
    Fail("AddBLOB: the stream is larger than 2147483647 bytes.");
  return AddBLOB(Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude, ClassNumber, UserTag,
                 MInfo, Data.Bytes().data(), static_cast<std::int32_t>(Data.Size()));
}

void TGeoDB::ReplaceBLOB(std::int32_t DBEntry, const std::string& FileName, double Date,
                         std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow, float LongHigh,
                         float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag,
                         const TMetaInfo& MInfo) {
  if (DBEntry < 1) return;  // 0 would mean "add" to the shared helper
  AddOrReplaceBlobFile(DBEntry, FileName, FileName, FileName, Date, StateFlag, LatLow, LatHigh, LongLow,
                       LongHigh, Altitude, ClassNumber, UserTag, MInfo);
}

void TGeoDB::ReplaceBLOB(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                         float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                         std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                         const void* PBLOBData, std::int32_t SizeOfBLOBData) {
  ReplaceData(DBEntry, BlobArgs(Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude,
                                ClassNumber, UserTag, MInfo, PBLOBData, SizeOfBLOBData));
}

void TGeoDB::ReplaceBLOB(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                         float LatLow, float LatHigh, float LongLow, float LongHigh, float Altitude,
                         std::uint8_t ClassNumber, std::int32_t UserTag, const TMetaInfo& MInfo,
                         TMemoryStream& Data) {
  if (!IsOpen()) return;
  if (Data.Size() > std::numeric_limits<std::int32_t>::max())
    Fail("ReplaceBLOB: the stream is larger than 2147483647 bytes.");
  ReplaceBLOB(DBEntry, Name, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh, Altitude, ClassNumber,
              UserTag, MInfo, Data.Bytes().data(), static_cast<std::int32_t>(Data.Size()));
}

// ---- Reading objects ----------------------------------------------------------------------------

const TgdbData* TGeoDB::BlobEntry(std::int32_t DBEntry) const {
  const std::size_t k = detail::EntryIndex(DBEntry);
  if (k >= FS->FSumData.size() || FS->FSumData[k].ItemKind != gitBLOB) return nullptr;
  return &FS->FSumData[k];
}

std::int64_t TGeoDB::BlobPayload(const TgdbData& d) noexcept {
  return d.Size < 0 ? -1 : static_cast<std::int64_t>(TMetaInfo::ByteSize) + d.Size;
}

template <typename Sink>
void TGeoDB::CopyBlob(const TgdbData& d, Sink&& sink) {
  const std::int64_t size = d.Size;
  const std::int64_t start =
      static_cast<std::int64_t>(d.BlobOffset) + static_cast<std::int64_t>(TMetaInfo::ByteSize);
  std::vector<std::uint8_t> buf(kCopyBlock);
  std::int64_t remaining = size;
  while (remaining > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyBlock, remaining));
    const std::size_t got = FS->FData.ReadAt(start + (size - remaining), buf.data(), want);
    if (got == 0) throw EInOutError(FS->FNameGDD, "Read beyond end of file");
    sink(buf.data(), got, size - remaining);
    remaining -= static_cast<std::int64_t>(got);
    ReportFraction(size - remaining, size);
  }
}

TMetaInfo TGeoDB::ReadMeta(const TgdbData& d) const {
  std::uint8_t meta[TMetaInfo::ByteSize];
  FS->FData.ReadExact(d.BlobOffset, meta, sizeof meta);
  return TMetaInfo::Decode(meta);
}

bool TGeoDB::RetrieveBLOB(std::int32_t DBEntry, const std::string& Filepath, TMetaInfo& MetaInfo) {
  if (!IsOpen()) return false;
  const TgdbData* pd = BlobEntry(DBEntry);
  if (!pd) return false;
  const TgdbData d = *pd;
  const std::size_t k = detail::EntryIndex(DBEntry);
  CheckBlock("RetrieveBLOB", k, d, BlobPayload(d));
  Report(0);
  MetaInfo = ReadMeta(d);  // filled before the target is checked, as callers may rely on
  std::string target = Filepath;
  if (!target.empty() && target.back() == '\\') target.back() = '/';  // a Windows-style folder
  if (target.empty() || target.back() == '/') {
    const std::string safe = detail::SafeFileName(d.Name.Str());
    if (safe.empty()) Fail("RetrieveBLOB: invalid filename.");
    target += safe;
  }
  if (IsOwnFile(target)) Fail("RetrieveBLOB: \"" + target + "\" is a file of the database.");
  if (DbPathExists(target) && !DbIsRegularFile(target))
    Fail("RetrieveBLOB: \"" + target + "\" is not a regular file.");
  // The object goes to a temporary file that replaces the target (through a symbolic link, the
  // link's target) only when it is complete; a replaced file keeps its permissions.
  DbReplaceFile(target, [&](TDbFile& out) {
    CopyBlob(d, [&out](const std::uint8_t* p, std::size_t n, std::int64_t at) { out.WriteAt(at, p, n); });
  });
  Report(100);
  return true;
}

bool TGeoDB::RetrieveBLOB(std::int32_t DBEntry, TMetaInfo& MetaInfo, void* PBLOBData,
                          std::int32_t SizeOfBLOBData) {
  if (!IsOpen()) return false;
  Report(0);
  bool result = false;
  if (const TgdbData* pd = BlobEntry(DBEntry)) {
    const TgdbData d = *pd;
    CheckBlock("RetrieveBLOB", detail::EntryIndex(DBEntry), d, BlobPayload(d));
    MetaInfo = ReadMeta(d);
    if (d.Size > SizeOfBLOBData) Fail("RetrieveBLOB: BLOB to be retrieved is larger than SizeOfBlobData.");
    if (d.Size > 0 && PBLOBData == nullptr) Fail("RetrieveBLOB: no buffer given.");
    auto* dst = static_cast<std::uint8_t*>(PBLOBData);
    CopyBlob(d,
             [dst](const std::uint8_t* p, std::size_t n, std::int64_t at) { std::copy(p, p + n, dst + at); });
    result = true;
  }
  Report(100);
  return result;
}

bool TGeoDB::RetrieveBLOB(std::int32_t DBEntry, TMetaInfo& MetaInfo, TMemoryStream& BlobStream) {
  if (!IsOpen()) return false;
  Report(0);
  bool result = false;
  if (const TgdbData* pd = BlobEntry(DBEntry)) {
    const TgdbData d = *pd;
    CheckBlock("RetrieveBLOB", detail::EntryIndex(DBEntry), d, BlobPayload(d));
    const TMetaInfo meta = ReadMeta(d);
    // Read into a separate buffer so the caller's stream changes only on success.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(d.Size));
    CopyBlob(d, [&bytes](const std::uint8_t* p, std::size_t n, std::int64_t at) {
      std::copy(p, p + n, bytes.begin() + at);
    });
    BlobStream.SetSize(0);
    BlobStream.SetPosition(0);
    if (!bytes.empty()) BlobStream.WriteBuffer(bytes.data(), bytes.size());
    MetaInfo = meta;
    result = true;
  }
  Report(100);
  return result;
}

bool TGeoDB::GetMetaInfo(std::int32_t DBEntry, TMetaInfo& MetaInfo) {
  if (!IsOpen() || DBEntry < 1) return false;
  const TgdbData* pd = BlobEntry(DBEntry);
  if (!pd || !BlockValid(*pd, BlobPayload(*pd))) return false;
  MetaInfo = ReadMeta(*pd);
  return true;
}

bool TGeoDB::UpdateMetaInfo(std::int32_t DBEntry, const TMetaInfo& MetaInfo) {
  if (!IsOpen() || DBEntry < 1) return false;
  Resync();
  const TgdbData* pd = BlobEntry(DBEntry);
  if (!pd || !BlockValid(*pd, BlobPayload(*pd))) return false;
  std::uint8_t meta[TMetaInfo::ByteSize];
  MetaInfo.Encode(meta);
  detail::TChange change(*FS, EffectiveSynchronous());
  change.Overwrites(detail::jfData, pd->BlobOffset, sizeof meta);
  change.Start();
  change.Write(detail::jfData, pd->BlobOffset, meta, sizeof meta);
  change.Commit();
  return true;
}

}  // namespace orv
