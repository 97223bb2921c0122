// TGeoDB: adding, replacing and deleting items, reading outlines, changing descriptive fields.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <base/errors.h>
#include <geodb/detail_p.h>
#include <geodb/geodb.h>
#include <geodb/itemargs_p.h>
#include <geodb/journal_p.h>
#include <platform/core/inouterror.h>

namespace orv {

using detail::jfData;
using detail::jfSummary;
using detail::TChange;

namespace {
// Upper bound for the data file's length, the int32 maximum: block offsets and BLOB sizes are
// stored in records as std::int32_t, so every offset and size cast below stays in range as long as
// the file does.
constexpr std::int64_t kMaxFile = std::numeric_limits<std::int32_t>::max();
// Chunk size for copying a BLOB from its source, and the step between progress reports when the
// BLOB comes from memory.
constexpr std::size_t kCopyBlock = 16384;

// Used only for the stored box of items that are not outlines; an outline's box is recomputed from
// its points, so its passed box is never tested.
bool AnyNaN(float a, float b, float c, float d) noexcept {
  return std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
}
}  // namespace

// Checks everything that can be checked before the first byte is written, and returns the size
// of the block the item will append to the data file.
std::int64_t TGeoDBPrivate::Precheck(const char* op, const TAddArgs& a) const {
  // Every failure message starts with the operation's name, e.g. "AddData: a coordinate is not a
  // number."
  const std::string prefix = std::string(op) + ": ";
  std::int64_t block = 0;
  // Outlines: each point takes 8 bytes in the data file, so 3 points give a 24-byte block. A null
  // polygon counts as zero points.
  if (IsOutlineKind(a.ItemType)) {
    const std::size_t np = a.Polygon ? a.Polygon->size() : 0;
    for (std::size_t i = 0; i < np; ++i)
      if (std::isnan((*a.Polygon)[i].Latit) || std::isnan((*a.Polygon)[i].Longit))
        Fail(prefix + "point " + std::to_string(i + 1) + " of the outline is not a number.");
    // Worked example: 1000 points give block = 8000, checked against kMaxFile below.
    block = static_cast<std::int64_t>(np) * 8;
  } else {
    if (AnyNaN(a.LatLow, a.LatHigh, a.LongLow, a.LongHigh)) Fail(prefix + "a coordinate is not a number.");
    if (a.ItemType == gitBLOB) {
      // With a source, only the length looked up beforehand is known, so this check is
      // provisional; WriteContent checks the limit again on every chunk it copies.
      std::int64_t size = a.Source ? a.SourceLength : a.SizeOfBLOBData;
      // Without a source, a negative size is rejected, and so is a positive size with no buffer; a
      // size of 0 with a null buffer is accepted and writes only the metadata.
      if (!a.Source && (a.SizeOfBLOBData < 0 || (a.SizeOfBLOBData > 0 && a.PBLOBData == nullptr)))
        Fail(prefix + "invalid object data.");
      // A BLOB block is the encoded TMetaInfo followed by the payload, e.g. a 1000-byte payload
      // gives TMetaInfo::ByteSize + 1000.
      block = TMetaInfo::ByteSize + size;
    }
  }
  // Items without a block (towns, undefined kinds) add 0, so they fail here only if the data file
  // is already at the limit.
  if (FData.Length() + block > kMaxFile) Fail(prefix + "the data file would exceed 2147483647 bytes.");
  // AddData and ReplaceData ignore the size and call this only for its checks.
  return block;
}

// Fills a fresh summary record from the arguments. BlobOffset -1 and NumPoints 0 mean "no block";
// WriteContent overwrites these for outlines and BLOBs, and also replaces the box of an outline.
TgdbData TGeoDBPrivate::BuildRecord(const TAddArgs& a, std::int32_t itemId) const {
  TgdbData rec;
  rec.ItemId = itemId;
  rec.Name = MakeItemName(a.Name);
  rec.BlobOffset = -1;
  rec.ClassFlag = a.ClassNumber;
  rec.Tag = a.UserTag;
  rec.Date = a.Date;
  rec.StateFlag = a.StateFlag;
  rec.LatLow = a.LatLow;
  rec.LatHigh = a.LatHigh;
  rec.LongLow = a.LongLow;
  rec.LongHigh = a.LongHigh;
  rec.Altitude = a.Altitude;
  rec.ItemKind = a.ItemType;
  rec.NumPoints = 0;
  rec.Closed = false;
  return rec;
}

// Appends the item's block at the data file's length from before the change and completes rec from
// what was written: offset, point count or size, closed flag and, for outlines, the box. On a
// failure, Restore truncates the data file back to that length.
void TGeoDBPrivate::WriteContent(const char* op, TChange& change, const TAddArgs& a, TgdbData& rec) {
  // Progress is reported only when reporting is enabled and a handler is set.
  const bool reporting = FOnPercDoneEnabled && static_cast<bool>(q->OnPercentDone);
  if (IsOutlineKind(a.ItemType)) {
    const TgdbPolygon empty;
    const TgdbPolygon& poly = a.Polygon ? *a.Polygon : empty;
    rec.Closed = a.ClosedLine;
    // Each bound starts at the opposite extreme, so the first point sets all four. Points (10,20)
    // and (12,18) give latitude 10..12 and longitude 18..20. An empty outline keeps the inverted
    // box 90/-90/180/-180.
    float latLo = 90.0f, latHi = -90.0f, lonLo = 180.0f, lonHi = -180.0f;
    for (const auto& p : poly) {
      if (latLo > p.Latit) latLo = p.Latit;
      if (p.Latit > latHi) latHi = p.Latit;
      if (lonLo > p.Longit) lonLo = p.Longit;
      if (p.Longit > lonHi) lonHi = p.Longit;
    }
    rec.LatLow = latLo;
    rec.LatHigh = latHi;
    rec.LongLow = lonLo;
    rec.LongHigh = lonHi;
    // This is the length before the change, not the current one. An earlier write in this change,
    // such as the 4-byte header in AddData, never reaches past it.
    const std::int64_t offset = change.OldLength(jfData);
    rec.BlobOffset = static_cast<std::int32_t>(offset);
    rec.NumPoints = static_cast<std::int32_t>(poly.size());
    // An empty outline writes nothing, but it still gets this offset with NumPoints 0.
    // RetrievePolygon then reads it back as an empty polygon.
    if (!poly.empty()) {
      // Block layout: for each point, latitude and then longitude as 32-bit floats at i*8 and
      // i*8+4.
      std::vector<std::uint8_t> buf(poly.size() * 8);
      for (std::size_t i = 0; i < poly.size(); ++i) {
        PutF32(buf.data() + i * 8, poly[i].Latit);
        PutF32(buf.data() + i * 8 + 4, poly[i].Longit);
      }
      change.Write(jfData, offset, buf.data(), buf.size());
      // Progress is reported after the single write, once per point, as a fraction of the point
      // count.
      if (reporting)
        for (std::size_t i = 0; i < poly.size(); ++i)
          ReportFraction(static_cast<std::int64_t>(i), static_cast<std::int64_t>(poly.size()));
    }
  } else if (a.ItemType == gitBLOB) {
    // BLOB block: the metadata comes first at offset, and the payload starts right after it at
    // start.
    const std::int64_t offset = change.OldLength(jfData);
    rec.BlobOffset = static_cast<std::int32_t>(offset);
    std::uint8_t meta[TMetaInfo::ByteSize];
    a.MInfo.Encode(meta);
    change.Write(jfData, offset, meta, sizeof meta);
    const std::int64_t start = offset + static_cast<std::int64_t>(TMetaInfo::ByteSize);
    if (a.Source) {
      // Copied to the end of the source, whatever length was looked up before: files of /proc
      // report 0 bytes, and a file may grow or shrink meanwhile. The length looked up only
      // scales the progress reports.
      std::vector<std::uint8_t> buf(kCopyBlock);
      std::int64_t copied = 0;
      // Bytes left before the data file reaches kMaxFile. If start is 2147483000, at most 647
      // payload bytes fit. The min with the int32 maximum also keeps rec.Size representable.
      const std::int64_t limit =
          std::min<std::int64_t>(kMaxFile - start, std::numeric_limits<std::int32_t>::max());
      for (;;) {
        // The source is read at the running position. Only a read of 0 bytes ends the loop, so a
        // source that reports length 0 is still copied in full.
        const std::size_t got = a.Source->ReadAt(copied, buf.data(), kCopyBlock);
        if (got == 0) break;
        // The limit is checked before the chunk is written, so nothing past kMaxFile is ever
        // written. Whatever was copied before the failure is undone by the TChange.
        if (copied + static_cast<std::int64_t>(got) > limit)
          Fail(std::string(op) + ": the data file would exceed 2147483647 bytes.");
        change.Write(jfData, start + copied, buf.data(), got);
        copied += static_cast<std::int64_t>(got);
        // The denominator is never below copied, so a source that grew past its looked-up length
        // never reports more than the whole. For example, SourceLength 0 with 16384 bytes copied
        // reports 16384/16384.
        ReportFraction(copied, std::max(a.SourceLength, copied));
      }
      // The stored size is what was actually copied, which may differ from SourceLength.
      rec.Size = static_cast<std::int32_t>(copied);
    } else {
      const std::int64_t size = a.SizeOfBLOBData;
      if (size > 0) change.Write(jfData, start, a.PBLOBData, static_cast<std::size_t>(size));
      if (reporting)
        for (std::int64_t done = kCopyBlock; done <= size; done += kCopyBlock) ReportFraction(done, size);
      rec.Size = a.SizeOfBLOBData;
    }
  }
  // Towns and undefined items have no block: BlobOffset stays -1.
}

namespace {
// The summary file holds fixed-size records back to back from offset 0, so 0-based position 3
// starts at 3 * TgdbData::ByteSize.
std::int64_t RecordOffset(std::int32_t pos) noexcept {
  return static_cast<std::int64_t>(pos) * static_cast<std::int64_t>(TgdbData::ByteSize);
}
}  // namespace

// Encodes rec and writes it over the slot at 0-based position pos, inside the given change.
void TGeoDBPrivate::WriteSummary(TChange& change, std::int32_t pos, const TgdbData& rec) {
  std::uint8_t buf[TgdbData::ByteSize];
  rec.Encode(buf);
  change.Write(jfSummary, RecordOffset(pos), buf, sizeof buf);
}

// Every change below follows one pattern: the files are changed inside a TChange (journaled,
// undone when anything fails, forced to the disk as the Synchronous level asks), and only when it
// has committed does the in-memory state follow. A failing operation thus leaves files and
// memory as they were.

std::int32_t TGeoDBPrivate::AddData(const TAddArgs& a) {
  // A closed database returns -1 instead of failing.
  if (!q->IsOpen()) return -1;
  Resync();
  // Incrementing HighestID past the int32 maximum would overflow, so this fails first.
  if (FSystemData.HighestID == std::numeric_limits<std::int32_t>::max())
    Fail("AddData: no item identifiers left.");
  // The arguments are checked before the TChange exists, so a rejected argument touches no file
  // and uses up no identifier.
  Precheck("AddData", a);
  Report(0);
  TChange change(*this, q->EffectiveSynchronous());
  // The identifier is handed out for good, even when the addition fails below.
  const std::int32_t id = ++FSystemData.HighestID;
  // The new record goes at 0-based position n, which is 1-based entry n+1.
  const auto n = static_cast<std::int32_t>(FSumData.size());
  // The first 4 bytes of the data file are saved for rollback, because the new HighestID is
  // written over them.
  change.Overwrites(jfData, 0, 4);
  // Normally an append; over a tail that opening left beyond the last record (a trailing
  // duplicate, a cut record) it is an overwrite.
  change.Overwrites(jfSummary, RecordOffset(n), TgdbData::ByteSize);
  // Start must follow every Overwrites call, because it builds the journal from the saved regions.
  // A plain append leaves only the 4-byte header region inside one sector, so no journal is
  // written. An overwritten summary tail adds a second region, and then a journal is written.
  change.Start();
  try {
    std::uint8_t buf[4];
    PutI32(buf, id);
    change.Write(jfData, 0, buf, sizeof buf);  // HighestID, the header's first field
  } catch (const EInOutError&) {
    Fail("AddData: cannot open database.");
  }
  TgdbData rec = BuildRecord(a, id);
  WriteContent("AddData", change, a, rec);
  change.Barrier();  // the block is on the disk before the record that points to it
  WriteSummary(change, n, rec);
  // Memory is updated only after Commit. If anything throws before this point, the files are
  // rolled back and FSumData, FBoxes and the index stay unchanged.
  change.Commit();
  FSumData.push_back(rec);
  FBoxes.push_back(BoxOf(rec));
  InsertIntoIndex(n + 1, rec);
  AfterChange();
  Report(100);
  // The result is the 1-based entry number, not the item identifier.
  return n + 1;
}

// The record keeps its ItemId. The new content is appended as a fresh block and the record is
// pointed at it, while the old block's bytes stay where they were in the data file.
void TGeoDBPrivate::ReplaceData(std::int32_t DBEntry, const TAddArgs& a) {
  if (!q->IsOpen()) return;
  Resync();
  // A closed database or an out-of-range 1-based entry is a silent no-op.
  if (DBEntry < 1 || DBEntry > q->NumEntries()) return;
  Precheck("ReplaceData", a);
  Report(0);
  const auto k = static_cast<std::size_t>(DBEntry - 1);
  TChange change(*this, q->EffectiveSynchronous());
  // Only the record's slot needs saving: the data file is only appended to, and rollback truncates
  // it back to its old length.
  change.Overwrites(jfSummary, RecordOffset(DBEntry - 1), TgdbData::ByteSize);
  change.Start();
  TgdbData rec = BuildRecord(a, FSumData[k].ItemId);
  WriteContent("ReplaceData", change, a, rec);
  change.Barrier();
  WriteSummary(change, DBEntry - 1, rec);
  change.Commit();
  // The old index entries are removed using the old record before it is replaced, since their keys
  // come from its box.
  RemoveIndexEntries(DBEntry, FSumData[k]);
  FSumData[k] = rec;
  FBoxes[k] = BoxOf(rec);
  InsertIntoIndex(DBEntry, rec);
  AfterChange();
  Report(100);
}

// ---- Typed operations ---------------------------------------------------------------------------

namespace {
// The args keep a pointer to the caller's polygon, so they are valid only while Polygon lives;
// every caller passes them straight to AddData or ReplaceData.
detail::TAddArgs OutlineArgs(const std::string& Name, const TgdbPolygon& Polygon, bool ClosedLine,
                             TgdbItem kind, double Date, std::int32_t StateFlag, float LatLow, float LatHigh,
                             float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                             std::int32_t UserTag) {
  detail::TAddArgs a = detail::ItemArgs(Name, kind, Date, StateFlag, LatLow, LatHigh, LongLow, LongHigh,
                                        Altitude, ClassNumber, UserTag);
  a.Polygon = &Polygon;
  a.ClosedLine = ClosedLine;
  return a;
}

detail::TAddArgs TownArgs(const std::string& Name, double Date, std::int32_t StateFlag, TSCoords Location,
                          float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  // A static empty polygon keeps a.Polygon non-null. The town's box is its single location, low
  // and high equal.
  static const TgdbPolygon none;
  return OutlineArgs(Name, none, false, gitTown, Date, StateFlag, Location.Latit, Location.Latit,
                     Location.Longit, Location.Longit, Altitude, ClassNumber, UserTag);
}
}  // namespace

// Lakes are stored closed, rivers, roads and routes open; borders and cities as the caller says.

std::int32_t TGeoDB::AddBorder(const std::string& Name, const TgdbPolygon& Polygon, bool ClosedLine,
                               double Date, std::int32_t StateFlag, float LatLow, float LatHigh,
                               float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                               std::int32_t UserTag) {
  // For outline kinds, the LatLow..LongHigh passed here are discarded: WriteContent stores the box
  // of the polygon's points instead.
  return d->AddData(OutlineArgs(Name, Polygon, ClosedLine, gitBorder, Date, StateFlag, LatLow, LatHigh,
                                LongLow, LongHigh, Altitude, ClassNumber, UserTag));
}

std::int32_t TGeoDB::AddCity(const std::string& Name, const TgdbPolygon& Polygon, bool ClosedLine,
                             double Date, std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                             float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  return d->AddData(OutlineArgs(Name, Polygon, ClosedLine, gitCity, Date, StateFlag, LatLow, LatHigh, LongLow,
                                LongHigh, Altitude, ClassNumber, UserTag));
}

std::int32_t TGeoDB::AddLake(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                             std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                             float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  return d->AddData(OutlineArgs(Name, Polygon, true, gitLake, Date, StateFlag, LatLow, LatHigh, LongLow,
                                LongHigh, Altitude, ClassNumber, UserTag));
}

std::int32_t TGeoDB::AddRiver(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                              std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                              float LongHigh, float Altitude, std::uint8_t ClassNumber,
                              std::int32_t UserTag) {
  return d->AddData(OutlineArgs(Name, Polygon, false, gitRiver, Date, StateFlag, LatLow, LatHigh, LongLow,
                                LongHigh, Altitude, ClassNumber, UserTag));
}

std::int32_t TGeoDB::AddRoad(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                             std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                             float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  return d->AddData(OutlineArgs(Name, Polygon, false, gitRoad, Date, StateFlag, LatLow, LatHigh, LongLow,
                                LongHigh, Altitude, ClassNumber, UserTag));
}

std::int32_t TGeoDB::AddRoute(const std::string& Name, const TgdbPolygon& Polygon, double Date,
                              std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                              float LongHigh, float Altitude, std::uint8_t ClassNumber,
                              std::int32_t UserTag) {
  return d->AddData(OutlineArgs(Name, Polygon, false, gitRoute, Date, StateFlag, LatLow, LatHigh, LongLow,
                                LongHigh, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceBorder(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                           bool ClosedLine, double Date, std::int32_t StateFlag, float LatLow, float LatHigh,
                           float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                           std::int32_t UserTag) {
  d->ReplaceData(DBEntry, OutlineArgs(Name, Polygon, ClosedLine, gitBorder, Date, StateFlag, LatLow, LatHigh,
                                      LongLow, LongHigh, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceCity(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                         bool ClosedLine, double Date, std::int32_t StateFlag, float LatLow, float LatHigh,
                         float LongLow, float LongHigh, float Altitude, std::uint8_t ClassNumber,
                         std::int32_t UserTag) {
  d->ReplaceData(DBEntry, OutlineArgs(Name, Polygon, ClosedLine, gitCity, Date, StateFlag, LatLow, LatHigh,
                                      LongLow, LongHigh, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceLake(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                         double Date, std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                         float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  d->ReplaceData(DBEntry, OutlineArgs(Name, Polygon, true, gitLake, Date, StateFlag, LatLow, LatHigh, LongLow,
                                      LongHigh, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceRiver(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                          double Date, std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                          float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  d->ReplaceData(DBEntry, OutlineArgs(Name, Polygon, false, gitRiver, Date, StateFlag, LatLow, LatHigh,
                                      LongLow, LongHigh, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceRoad(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                         double Date, std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                         float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  d->ReplaceData(DBEntry, OutlineArgs(Name, Polygon, false, gitRoad, Date, StateFlag, LatLow, LatHigh,
                                      LongLow, LongHigh, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceRoute(std::int32_t DBEntry, const std::string& Name, const TgdbPolygon& Polygon,
                          double Date, std::int32_t StateFlag, float LatLow, float LatHigh, float LongLow,
                          float LongHigh, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  d->ReplaceData(DBEntry, OutlineArgs(Name, Polygon, false, gitRoute, Date, StateFlag, LatLow, LatHigh,
                                      LongLow, LongHigh, Altitude, ClassNumber, UserTag));
}

std::int32_t TGeoDB::AddTown(const std::string& Name, double Date, std::int32_t StateFlag, TSCoords Location,
                             float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  // Returns the new 1-based entry number, or -1 if the database is closed.
  return d->AddData(TownArgs(Name, Date, StateFlag, Location, Altitude, ClassNumber, UserTag));
}

void TGeoDB::ReplaceTown(std::int32_t DBEntry, const std::string& Name, double Date, std::int32_t StateFlag,
                         TSCoords Location, float Altitude, std::uint8_t ClassNumber, std::int32_t UserTag) {
  d->ReplaceData(DBEntry, TownArgs(Name, Date, StateFlag, Location, Altitude, ClassNumber, UserTag));
}

// ---- Deleting, reading, updating ----------------------------------------------------------------

void TGeoDB::DeleteData(std::int32_t DbEntry) {
  // Deletion swaps in the last record. With 5 entries, deleting entry 2 writes record 5 into slot
  // 1 and cuts the file to 4 records, so the item that was entry 5 becomes entry 2.
  if (!IsOpen()) return;
  d->Resync();
  const std::int32_t n = NumEntries();
  if (DbEntry < 1 || DbEntry > n) return;
  // The last record is copied before anything changes, since FSumData is popped at the end.
  const TgdbData last = d->FSumData[static_cast<std::size_t>(n - 1)];
  // The last record moves into the freed place first and is cut off second (a crash in between
  // without the journal would leave it twice, and opening drops the trailing copy).
  TChange change(*d, EffectiveSynchronous());
  // When the last entry itself is deleted, no slot is rewritten; the truncation alone removes it.
  if (DbEntry != n) change.Overwrites(jfSummary, RecordOffset(DbEntry - 1), TgdbData::ByteSize);
  // Everything cut off: the last record and any tail beyond it.
  change.Overwrites(
      jfSummary, RecordOffset(n - 1),
      static_cast<std::size_t>(std::max<std::int64_t>(change.OldLength(jfSummary) - RecordOffset(n - 1), 0)));
  change.Start();
  if (DbEntry != n) d->WriteSummary(change, DbEntry - 1, last);
  // Truncate forces the journal to disk first at full level, because a shortening could be kept
  // only in part.
  change.Truncate(jfSummary, RecordOffset(n - 1));
  change.Commit();
  const auto k = static_cast<std::size_t>(DbEntry - 1);
  // The deleted entry's index entries are removed while FSumData[k] still holds it.
  d->RemoveIndexEntries(DbEntry, d->FSumData[k]);
  if (DbEntry != n) d->RenumberEntry(n - 1, DbEntry - 1, last);
  d->FSumData[k] = last;
  // The last record's box moves along with its record, and both vectors then shrink by one.
  d->FBoxes[k] = d->FBoxes.back();
  d->FSumData.pop_back();
  d->FBoxes.pop_back();
  d->AfterChange();
}

// Returns false for a closed database, an index outside FSumData, an item that is not an outline,
// or a negative BlobOffset. Report(0) and Report(100) bracket the call either way.
bool TGeoDB::RetrievePolygon(std::int32_t DBEntry, TgdbPolygon& Polygon) {
  if (!IsOpen()) return false;
  d->Report(0);
  const std::size_t k = detail::EntryIndex(DBEntry);
  bool result = false;
  if (k < d->FSumData.size() && IsOutlineKind(d->FSumData[k].ItemKind) && d->FSumData[k].BlobOffset >= 0) {
    const TgdbData& rec = d->FSumData[k];
    // For example, 3 points at offset 1000 need a data file at least 1024 bytes long.
    d->CheckBlock("RetrievePolygon", k, rec, static_cast<std::int64_t>(rec.NumPoints) * 8);
    const auto np = static_cast<std::size_t>(rec.NumPoints);
    std::vector<std::uint8_t> buf(np * 8);
    // Zero points skip the read, giving an empty polygon.
    if (np > 0) d->FData.ReadExact(rec.BlobOffset, buf.data(), buf.size());
    TgdbPolygon poly(np);
    for (std::size_t i = 0; i < np; ++i)
      poly[i] = TSCoords{GetF32(buf.data() + i * 8), GetF32(buf.data() + i * 8 + 4)};
    // At most about 100 reports: 250 points give step 3, with reports at 3, 6, …, 249; under 100
    // points the step is 1.
    const std::size_t step = np / 100 + 1;
    if (d->FOnPercDoneEnabled && OnPercentDone)
      for (std::size_t i = step; i <= np; i += step)
        d->ReportFraction(static_cast<std::int64_t>(i), static_cast<std::int64_t>(np));
    // The caller's polygon is replaced only once reading succeeded; if CheckBlock or the read
    // fails, it is left untouched.
    Polygon = std::move(poly);
    result = true;
  }
  d->Report(100);
  return result;
}

bool TGeoDBPrivate::BlockValid(const TgdbData& d, std::int64_t payload) const {
  // A block must start at or after the header (TgdbSystemData::ByteSize), so it can never overlap
  // it. A negative payload is invalid.
  if (d.BlobOffset < static_cast<std::int32_t>(TgdbSystemData::ByteSize) || payload < 0) return false;
  // The sum is taken in 64 bits, so a large offset plus a large payload cannot overflow.
  return static_cast<std::int64_t>(d.BlobOffset) + payload <= FData.Length();
}

void TGeoDBPrivate::CheckBlock(const char* op, std::size_t k, const TgdbData& d, std::int64_t payload) const {
  if (!BlockValid(d, payload))
    Fail(std::string(op) + ": entry " + std::to_string(k + 1) + " has a damaged block.");
}

// Changes descriptive fields only. ItemId, ItemKind, BlobOffset, NumPoints, Closed and Size stay
// as stored. The box changes only for items that are not outlines, since an outline's box follows
// its points.
void TGeoDB::UpdateBasicData(std::int32_t DbEntry, const TgdbData& GdbData) {
  if (!IsOpen()) return;
  d->Resync();
  if (DbEntry < 1 || DbEntry > NumEntries()) return;
  const auto k = static_cast<std::size_t>(DbEntry - 1);
  const TgdbData old = d->FSumData[k];
  TgdbData rec = old;
  // Name, altitude, class, tag, date and state are taken for every kind.
  rec.Name = MakeItemName(GdbData.Name.Str());  // blank-padded like every stored name
  rec.Altitude = GdbData.Altitude;
  rec.ClassFlag = GdbData.ClassFlag;
  rec.Tag = GdbData.Tag;
  rec.Date = GdbData.Date;
  rec.StateFlag = GdbData.StateFlag;
  if (!IsOutlineKind(old.ItemKind)) {
    // The NaN check happens before any file is touched.
    if (AnyNaN(GdbData.LatLow, GdbData.LatHigh, GdbData.LongLow, GdbData.LongHigh))
      d->Fail("UpdateBasicData: a coordinate is not a number.");
    rec.LatLow = GdbData.LatLow;
    rec.LatHigh = GdbData.LatHigh;
    rec.LongLow = GdbData.LongLow;
    rec.LongHigh = GdbData.LongHigh;
  }
  {
    // The change is committed and destroyed in this scope before memory is touched, so a failure
    // here leaves FSumData, FBoxes and the index as they were.
    TChange change(*d, EffectiveSynchronous());
    change.Overwrites(jfSummary, RecordOffset(DbEntry - 1), TgdbData::ByteSize);
    change.Start();
    d->WriteSummary(change, DbEntry - 1, rec);
    change.Commit();
  }
  // Compared bit for bit: the indexes hold the exact bits (0 and -0 are different keys there).
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  // moved is true if any of the four bounds differs in its bits.
  const bool moved = bits(rec.LatLow) != bits(old.LatLow) || bits(rec.LatHigh) != bits(old.LatHigh) ||
                     bits(rec.LongLow) != bits(old.LongLow) || bits(rec.LongHigh) != bits(old.LongHigh);
  // Only a moved box needs its index entries redone, and only then does AfterChange run.
  if (moved) d->RemoveIndexEntries(DbEntry, old);
  d->FSumData[k] = rec;
  d->FBoxes[k] = BoxOf(rec);
  if (moved) {
    d->InsertIntoIndex(DbEntry, rec);
    d->AfterChange();
  }
}

}  // namespace orv
