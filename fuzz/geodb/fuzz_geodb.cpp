// Fuzz target: databases whose files, and the leftovers of an interrupted compaction, are cut from
// the input; opened, checked against their own records, queried, changed, compacted and reopened.
//
// Input layout (a separator rather than lengths, so that inserting or removing bytes inside one
// file does not shift the others):
//   byte 0   options: bit 0 run GarbageCollection, bit 1 LazyWrite on, bit 2 add and delete items,
//            bit 3 force changes to the disk as by default (else Synchronous off: no fsync calls)
//   byte 1   the seven database files that are absent (bit i: file i below is not created)
//   byte 2   the leftover files that are present (bit i: file 7 + i below is created)
//   then up to 12 file contents separated by kSeparator, in this order: summary ".orvgds", data
//   ".orvgdd", the five indexes ".orvgi0" to ".orvgi4", the compaction's new data file
//   ".orvgdd.gc" and new summary ".orvgds.gc", its journal ".orvggc", an index being written
//   ".orvgi2.tmp7", and the rollback journal of an interrupted change ".orvgj". A file without
//   its section is empty.
// The files live in a tmpfs folder (see common/fuzzfiles.h), so an input costs no disk traffic.
//
// Every operation must end normally or with EORVGeoDBError / EInOutError. Beyond that the target
// checks what the database promises: its indexes are sorted and name existing entries, the
// identifier search and the box query agree with a scan of the records, a compaction keeps every
// record, outline and object, and reopening gives back exactly what was in memory.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <geodb/geodb.h>
#include <platform/core/inouterror.h>
#include <platform/core/streams.h>

#include "common/fuzzfiles.h"

namespace {

using orv::TgdbData;
using orv::TGeoDB;

constexpr std::string_view kSeparator = "<orvgdb-file>";
constexpr std::array<const char*, 12> kExt = {".orvgds",    ".orvgdd", ".orvgi0",      ".orvgi1",
                                              ".orvgi2",    ".orvgi3", ".orvgi4",      ".orvgdd.gc",
                                              ".orvgds.gc", ".orvggc", ".orvgi2.tmp7", ".orvgj"};

template <typename F>
bool Guard(F&& f) {
  try {
    f();
    return true;
  } catch (const orv::EORVGeoDBError&) {
  } catch (const orv::EInOutError&) {
  }
  return false;
}

// Removes every file of the scratch folder: what the previous input or the database left behind.
void ClearScratch() {
  DIR* dir = ::opendir(orv::fuzz::ScratchDir().c_str());
  if (dir == nullptr) std::abort();
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& n : names) orv::fuzz::RemoveScratchFile(orv::fuzz::ScratchPath(n));
}

// One entry as the database shows it: the record's bytes (its block offset apart, which a
// compaction changes), the outline or object it reads, and whether it could read them.
struct TEntry {
  std::int32_t Id = 0;
  std::array<std::uint8_t, TgdbData::ByteSize> Record{};
  bool HasPolygon = false;
  std::vector<std::uint8_t> Polygon;  // the points' bytes: NaN coordinates compare as equal
  bool HasBlob = false;
  std::vector<std::uint8_t> Blob;
  bool operator==(const TEntry&) const = default;
};

std::vector<TEntry> Snapshot(TGeoDB& db) {
  std::vector<TEntry> all;
  for (std::int32_t e = 1; e <= db.NumEntries(); ++e) {
    TEntry t;
    TgdbData d = db.Data(e);
    t.Id = d.ItemId;
    d.BlobOffset = 0;
    d.Encode(t.Record.data());
    orv::TgdbPolygon poly;
    Guard([&] { t.HasPolygon = db.RetrievePolygon(e, poly); });
    t.Polygon.resize(poly.size() * sizeof(orv::TSCoords));
    if (!poly.empty()) std::memcpy(t.Polygon.data(), poly.data(), t.Polygon.size());
    orv::TMetaInfo m;
    orv::TMemoryStream s;
    Guard([&] { t.HasBlob = db.RetrieveBLOB(e, m, s); });
    if (t.HasBlob) {
      t.Blob.resize(static_cast<std::size_t>(s.Size()));
      s.SetPosition(0);
      s.Read(t.Blob.data(), t.Blob.size());
      std::uint8_t meta[orv::TMetaInfo::ByteSize];
      m.Encode(meta);
      t.Blob.insert(t.Blob.end(), meta, meta + sizeof meta);
    }
    all.push_back(std::move(t));
  }
  return all;
}

// The indexes are sorted by their keys and every position names an existing entry whose field
// is that key; the identifier search finds an entry with the identifier asked for.
void CheckIndexes(const TGeoDB& db) {
  const std::int32_t n = db.NumEntries();
  for (std::int32_t i = 1; i <= n; ++i) {
    const orv::TIxItemIDRec r = db.IxItemID(i);
    if (r.index < 1 || r.index > n || db.Data(r.index).ItemId != r.ItemID) std::abort();
    if (i > 1 && db.IxItemID(i - 1).ItemID > r.ItemID) std::abort();
    const std::int32_t found = db.SearchForItemID(r.ItemID);
    if (found < 1 || found > n || db.Data(found).ItemId != r.ItemID) std::abort();
    const orv::TIxLLRec ll[4] = {db.IxLatLow(i), db.IxLatHigh(i), db.IxLongLow(i), db.IxLongHigh(i)};
    for (int k = 0; k < 4; ++k) {
      if (ll[k].index < 1 || ll[k].index > n) std::abort();
      const TgdbData d = db.Data(ll[k].index);
      const float key[4] = {d.LatLow, d.LatHigh, d.LongLow, d.LongHigh};
      if (std::memcmp(&key[k], &ll[k].LLValue, sizeof(float)) != 0) std::abort();
    }
    if (i > 1) {
      const orv::TIxLLRec prev[4] = {db.IxLatLow(i - 1), db.IxLatHigh(i - 1), db.IxLongLow(i - 1),
                                     db.IxLongHigh(i - 1)};
      for (int k = 0; k < 4; ++k)
        if (prev[k].LLValue > ll[k].LLValue) std::abort();
    }
  }
}

// The box query against a scan of every record.
void CheckBoxQuery(const TGeoDB& db, double latLow, double latHigh, double longLow, double longHigh) {
  std::vector<std::int32_t> expected;
  if (latLow <= latHigh && longLow <= longHigh) {
    for (std::int32_t e = 1; e <= db.NumEntries(); ++e) {
      const TgdbData d = db.Data(e);
      const double lo = d.LatLow, hi = d.LatHigh, wlo = d.LongLow, whi = d.LongHigh;
      if (lo <= latHigh && hi >= latLow && wlo <= longHigh && whi >= longLow && lo <= hi && wlo <= whi)
        expected.push_back(e);
    }
  }
  if (db.FindItemsInBox(latLow, latHigh, longLow, longHigh) != expected) std::abort();
}

void CheckQueries(const TGeoDB& db) {
  CheckIndexes(db);
  CheckBoxQuery(db, -90, 90, -180, 180);
  CheckBoxQuery(db, -10, 10, -10, 10);
  const std::int32_t n = db.NumEntries();
  for (const std::int32_t e : {1, n}) {
    if (n == 0) break;
    const TgdbData d = db.Data(e);
    CheckBoxQuery(db, d.LatLow, d.LatLow, d.LongLow, d.LongLow);
    CheckBoxQuery(db, d.LatHigh, d.LatHigh + 1, d.LongHigh, d.LongHigh + 1);
    (void)db.SearchData(d.Name.Str());
  }
  (void)db.GetClosestLatLowIx(0.5);
  (void)db.GetClosestLongHighIx(-0.5);
  (void)db.GetClosestItemIDIx(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t options = data[0], absent = data[1], leftovers = data[2];
  const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::array<std::string_view, kExt.size()> content{};
  std::size_t from = 0;
  for (std::size_t i = 0; i < kExt.size() && from <= rest.size(); ++i) {
    const std::size_t at = rest.find(kSeparator, from);
    content[i] = rest.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (at == std::string_view::npos) break;
    from = at + kSeparator.size();
  }

  ClearScratch();
  const std::string base = orv::fuzz::ScratchPath("db");
  for (std::size_t i = 0; i < kExt.size(); ++i) {
    const bool present = i < 7 ? (absent & (1u << i)) == 0 : (leftovers & (1u << (i - 7))) != 0;
    if (present)
      orv::fuzz::WriteScratchFile(base + kExt[i], reinterpret_cast<const std::uint8_t*>(content[i].data()),
                                  content[i].size());
  }

  TGeoDB db;
  db.SetOnPercDoneEnabled(false);
  if ((options & 8) == 0) db.SetSynchronous(orv::gsmOff);
  if (!Guard([&] { db.SetDBName(base); }) || !db.IsOpen()) return 0;
  Guard([&] { db.SetLazyWrite((options & 2) != 0); });
  CheckQueries(db);
  std::vector<TEntry> before = Snapshot(db);

  if ((options & 4) != 0) {
    std::int32_t added = -1;
    if (Guard([&] {
          added = db.AddTown("fuzz", 0, 0, orv::TSCoords{1, 2}, 0, 0, 0);
        }) &&
        added != db.NumEntries())
      std::abort();
    Guard([&] { db.DeleteData(1); });
    CheckQueries(db);
    before = Snapshot(db);
  }
  if ((options & 1) != 0 && Guard([&] { db.GarbageCollection(); })) {
    // A compaction moves blocks, nothing else.
    if (Snapshot(db) != before) std::abort();
  }
  // What is in memory is what the files hold: reopening gives the same entries. One exception
  // is documented: a summary file whose last record repeats an earlier identifier is taken for
  // the remnant of an interrupted deletion, and that record is dropped (in memory; the file
  // keeps it until it is overwritten). Only a damaged summary holds such duplicates, and a
  // deletion can move one of them to the end of the file.
  std::vector<TEntry> expected = Snapshot(db);
  if (!Guard([&] { db.Close(); })) return 0;
  std::error_code ec;
  const std::uintmax_t summaryBytes = std::filesystem::file_size(base + kExt[0], ec);
  if (!ec && summaryBytes / TgdbData::ByteSize == expected.size() && expected.size() >= 2 &&
      std::any_of(expected.begin(), expected.end() - 1,
                  [&](const TEntry& t) { return t.Id == expected.back().Id; }))
    expected.pop_back();
  if (!Guard([&] { db.SetDBName(base); }) || !db.IsOpen()) return 0;
  if (Snapshot(db) != expected) std::abort();
  CheckQueries(db);
  return 0;
}
