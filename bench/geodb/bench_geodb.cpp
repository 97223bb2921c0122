// TGeoDB against SQLite with an R*Tree: bulk load, box queries, opening, and the cost of forcing
// changes to the disk at each Synchronous level, with the ratios.
//
// Run: <build folder>/bench/geodb/bench_geodb [--benchmark_filter=...]. Before timing, each pair's
// sides are checked to hold and find the same items. In the bulk load neither side forces data to
// the disk (Synchronous off, SQLite synchronous=OFF), so both measure the same work: building the
// files and indexes in the page cache.
//
// The Synchronous cases add 100 items one at a time, each its own change (SQLite: its own
// transaction), at each level against SQLite's like: off against synchronous=OFF, normal (forced
// at Close) against WAL with synchronous=NORMAL (forced at checkpoints), full against the default
// rollback journal with synchronous=FULL. They wait for the disk, which CPU time (the ratio
// table's) leaves out: compare their real times, and the wall-clock cost per change that each
// prints as us_per_change.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <geodb/geodb.h>

#include "compare.h"

namespace {

using orv::TgdbPolygon;
using orv::TgdbSyncMode;
using orv::TGeoDB;
using orv::TSCoords;
namespace bench = orv::bench;

// A folder of its own under the system's temporary folder, removed at the end of the run.
const std::string& Dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvgeodb_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return tmpl;
  }();
  return dir;
}

struct Item {
  bool town;
  TgdbPolygon poly;  // one point for towns, ten for outlines
  float latLo, latHi, lonLo, lonHi;
};

// Half towns, half 10-point outlines of about 0.1 degree, spread over lat -60..60, lon -180..180.
const std::vector<Item>& Items(std::size_t n) {
  static std::map<std::size_t, std::vector<Item>> cache;
  auto& v = cache[n];
  if (!v.empty()) return v;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> lat(-60, 60), lon(-180, 180), d(0, 0.1f);
  v.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Item it;
    it.town = (i % 2) == 0;
    const float la = lat(rng), lo = lon(rng);
    const int np = it.town ? 1 : 10;
    for (int p = 0; p < np; ++p) it.poly.push_back(TSCoords{la + (p ? d(rng) : 0), lo + (p ? d(rng) : 0)});
    it.latLo = it.latHi = la;
    it.lonLo = it.lonHi = lo;
    for (const auto& p : it.poly) {
      it.latLo = std::min(it.latLo, p.Latit);
      it.latHi = std::max(it.latHi, p.Latit);
      it.lonLo = std::min(it.lonLo, p.Longit);
      it.lonHi = std::max(it.lonHi, p.Longit);
    }
    v.push_back(std::move(it));
  }
  return v;
}

void RemoveDb(const std::string& base) {
  for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4",
                          ".orvgj", ".sqlite", ".sqlite-journal", ".sqlite-wal", ".sqlite-shm"})
    std::filesystem::remove(base + ext);
}

void AddOrv(TGeoDB& db, const Item& it) {
  if (it.town)
    db.AddTown("town", 45000.0, 0, it.poly[0], 0, 1, 0);
  else
    db.AddRoad("road", it.poly, 45000.0, 0, 0, 0, 0, 0, 0, 2, 0);
}

void LoadOrv(const std::string& base, const std::vector<Item>& items, TgdbSyncMode level = orv::gsmOff) {
  TGeoDB db;
  db.SetSynchronous(level);
  db.SetDBName(base);
  db.SetLazyWrite(true);
  for (const Item& it : items) AddOrv(db, it);
  db.Close();  // saves the indexes
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::cerr << "sqlite: " << sqlite3_errmsg(db) << "\n";
    std::abort();
  }
}

sqlite3* OpenSqlite(const std::string& file, const char* pragmas = "PRAGMA synchronous=OFF") {
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr), db);
  return db;
}

constexpr const char* kSchema =
    "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, kind INT, cls INT, date REAL, outline BLOB);"
    "CREATE VIRTUAL TABLE boxes USING rtree(id, latlo, lathi, lonlo, lonhi);";

// Inserts one item (its row and its box) with the prepared statements.
void InsertSqlite(sqlite3* db, sqlite3_stmt* ins, sqlite3_stmt* box, std::int64_t id, const Item& it) {
  sqlite3_bind_int64(ins, 1, id);
  sqlite3_bind_text(ins, 2, it.town ? "town" : "road", -1, SQLITE_STATIC);
  sqlite3_bind_int(ins, 3, it.town ? 1 : 5);
  sqlite3_bind_int(ins, 4, it.town ? 1 : 2);
  sqlite3_bind_double(ins, 5, 45000.0);
  if (it.town)
    sqlite3_bind_null(ins, 6);
  else
    sqlite3_bind_blob(ins, 6, it.poly.data(), static_cast<int>(it.poly.size() * sizeof(TSCoords)),
                      SQLITE_STATIC);
  Check(sqlite3_step(ins), db);
  sqlite3_reset(ins);
  sqlite3_bind_int64(box, 1, id);
  sqlite3_bind_double(box, 2, it.latLo);
  sqlite3_bind_double(box, 3, it.latHi);
  sqlite3_bind_double(box, 4, it.lonLo);
  sqlite3_bind_double(box, 5, it.lonHi);
  Check(sqlite3_step(box), db);
  sqlite3_reset(box);
}

void LoadSqlite(const std::string& file, const std::vector<Item>& items,
                const char* pragmas = "PRAGMA synchronous=OFF") {
  sqlite3* db = OpenSqlite(file, pragmas);
  Check(sqlite3_exec(db, (std::string(kSchema) + "BEGIN").c_str(), nullptr, nullptr, nullptr), db);
  sqlite3_stmt *ins = nullptr, *box = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?,?,?)", -1, &ins, nullptr), db);
  Check(sqlite3_prepare_v2(db, "INSERT INTO boxes VALUES(?,?,?,?,?)", -1, &box, nullptr), db);
  std::int64_t id = 0;
  for (const Item& it : items) InsertSqlite(db, ins, box, ++id, it);
  sqlite3_finalize(ins);
  sqlite3_finalize(box);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// ---- Bulk load ----------------------------------------------------------------------------------

void BM_BulkLoad_OrvGeoDB(benchmark::State& state) {
  const auto& items = Items(static_cast<std::size_t>(state.range(0)));
  const std::string base = Dir() + "/bulk";
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDb(base);
    state.ResumeTiming();
    LoadOrv(base, items);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BulkLoad_SQLite(benchmark::State& state) {
  const auto& items = Items(static_cast<std::size_t>(state.range(0)));
  const std::string file = Dir() + "/bulk.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
    LoadSqlite(file, items);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same with what each side does by default: the Synchronous default (LazyWrite on: forced
// once, at Close) and SQLite's synchronous=FULL (forced at the commit).
void BM_BulkLoadDurable_OrvGeoDB(benchmark::State& state) {
  const auto& items = Items(static_cast<std::size_t>(state.range(0)));
  const std::string base = Dir() + "/bulk";
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDb(base);
    state.ResumeTiming();
    LoadOrv(base, items, orv::gsmAuto);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BulkLoadDurable_SQLite(benchmark::State& state) {
  const auto& items = Items(static_cast<std::size_t>(state.range(0)));
  const std::string file = Dir() + "/bulk.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
    LoadSqlite(file, items, "PRAGMA synchronous=FULL");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- Box queries --------------------------------------------------------------------------------

struct Query {
  double latLo, latHi, lonLo, lonHi;
};

// Boxes covering the given fraction of the area the items are spread over.
std::vector<Query> Queries(double fraction) {
  std::mt19937 rng(9);
  const double s = std::sqrt(fraction);
  const double h = 120 * s, w = 360 * s;
  std::uniform_real_distribution<double> lat(-60, 60 - h), lon(-180, 180 - w);
  std::vector<Query> q;
  for (int i = 0; i < 64; ++i) {
    const double la = lat(rng), lo = lon(rng);
    q.push_back(Query{la, la + h, lo, lo + w});
  }
  return q;
}

const std::string& QueryDb() {
  static std::string base;
  if (base.empty()) {
    base = Dir() + "/query";
    RemoveDb(base);
    LoadOrv(base, Items(100000));
    LoadSqlite(base + ".sqlite", Items(100000));
  }
  return base;
}

void BM_BoxQuery_OrvGeoDB(benchmark::State& state) {
  TGeoDB db;
  db.SetDBName(QueryDb());
  const auto qs = Queries(static_cast<double>(state.range(0)) / 10000.0);
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const Query& q = qs[i++ % qs.size()];
    const auto r = db.FindItemsInBox(q.latLo, q.latHi, q.lonLo, q.lonHi);
    found += r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_BoxQuery_SQLite(benchmark::State& state) {
  sqlite3* db = OpenSqlite(QueryDb() + ".sqlite");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(
            db, "SELECT id FROM boxes WHERE latlo <= ?2 AND lathi >= ?1 AND lonlo <= ?4 AND lonhi >= ?3", -1,
            &st, nullptr),
        db);
  const auto qs = Queries(static_cast<double>(state.range(0)) / 10000.0);
  std::size_t i = 0, found = 0;
  std::vector<std::int32_t> r;
  for (auto _ : state) {
    const Query& q = qs[i++ % qs.size()];
    r.clear();
    sqlite3_bind_double(st, 1, q.latLo);
    sqlite3_bind_double(st, 2, q.latHi);
    sqlite3_bind_double(st, 3, q.lonLo);
    sqlite3_bind_double(st, 4, q.lonHi);
    while (sqlite3_step(st) == SQLITE_ROW) r.push_back(sqlite3_column_int(st, 0));
    sqlite3_reset(st);
    found += r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["hits"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// ---- Opening 1,000,000 items --------------------------------------------------------------------

const std::string& BigDb() {
  static std::string base;
  if (base.empty()) {
    base = Dir() + "/big";
    RemoveDb(base);
    LoadOrv(base, Items(1000000));
  }
  return base;
}

void BM_Open1M_OrvGeoDB(benchmark::State& state) {
  const std::string& base = BigDb();
  for (auto _ : state) {
    auto db = std::make_unique<TGeoDB>();
    db->SetDBName(base);
    benchmark::DoNotOptimize(db->NumEntries());
    state.PauseTiming();
    db.reset();  // freeing the memory is not part of opening
    state.ResumeTiming();
  }
}

// The peer: the seven files read into memory with one read each.
void BM_Open1M_ReadFiles(benchmark::State& state) {
  const std::string& base = BigDb();
  for (auto _ : state) {
    std::size_t total = 0;
    std::vector<std::vector<char>> bufs;
    for (const char* ext : {".orvgds", ".orvgdd", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"}) {
      const std::string name = base + ext;
      const auto size = static_cast<std::size_t>(std::filesystem::file_size(name));
      std::vector<char>& buf = bufs.emplace_back(size);
      std::FILE* f = std::fopen(name.c_str(), "rb");
      total += std::fread(buf.data(), 1, size, f);
      std::fclose(f);
      benchmark::DoNotOptimize(buf.data());
    }
    benchmark::DoNotOptimize(total);
    state.PauseTiming();
    bufs.clear();  // freeing is not part of reading, as on the other side
    state.ResumeTiming();
  }
}

BENCHMARK(BM_BulkLoad_OrvGeoDB)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BulkLoad_SQLite)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BulkLoadDurable_OrvGeoDB)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_BulkLoadDurable_SQLite)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_BoxQuery_OrvGeoDB)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxQuery_SQLite)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open1M_OrvGeoDB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Open1M_ReadFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ---- The cost of Synchronous -------------------------------------------------------------------

constexpr std::size_t kEach = 100;  // items added one at a time per iteration

// SQLite's counterpart of each level (see the top of the file).
constexpr const char* kSqliteLevel[3] = {"PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF",
                                         "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL",
                                         "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"};

// Adds the items one at a time to an existing empty database, then closes it.
void AddEachOrv(const std::string& base, const std::vector<Item>& items, TgdbSyncMode level, bool lazy) {
  TGeoDB db;
  db.SetSynchronous(level);
  db.SetDBName(base);
  db.SetLazyWrite(lazy);
  for (const Item& it : items) AddOrv(db, it);
  db.Close();
}

// Inserts the items one transaction each into an existing empty database, then closes it.
void AddEachSqlite(const std::string& file, const std::vector<Item>& items, int level) {
  sqlite3* db = OpenSqlite(file, kSqliteLevel[level]);
  sqlite3_stmt *ins = nullptr, *box = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?,?,?)", -1, &ins, nullptr), db);
  Check(sqlite3_prepare_v2(db, "INSERT INTO boxes VALUES(?,?,?,?,?)", -1, &box, nullptr), db);
  std::int64_t id = 0;
  for (const Item& it : items) {
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    InsertSqlite(db, ins, box, ++id, it);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(box);
  sqlite3_close(db);
}

void EmptyOrv(const std::string& base) {
  RemoveDb(base);
  TGeoDB db;
  db.SetSynchronous(orv::gsmOff);
  db.SetDBName(base);
}

void EmptySqlite(const std::string& file, int level) {
  std::filesystem::remove(file);
  std::filesystem::remove(file + "-journal");
  std::filesystem::remove(file + "-wal");
  std::filesystem::remove(file + "-shm");
  sqlite3* db = OpenSqlite(file, kSqliteLevel[level]);  // WAL mode stays with the file
  Check(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// Arguments: the level (0 off, 1 normal, 2 full) and LazyWrite (0, 1).
void BM_AddEach_OrvGeoDB(benchmark::State& state) {
  const auto level = static_cast<TgdbSyncMode>(state.range(0));
  const bool lazy = state.range(1) != 0;
  const auto& items = Items(kEach);
  const std::string base = Dir() + "/each";
  double wall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyOrv(base);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    AddEachOrv(base, items, level, lazy);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["us_per_change"] = wall * 1e6 / static_cast<double>(state.iterations() * kEach);
}

// Argument: the level (0 off, 1 normal, 2 full).
void BM_AddEach_SQLite(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const auto& items = Items(kEach);
  const std::string file = Dir() + "/each.sqlite";
  double wall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EmptySqlite(file, level);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    AddEachSqlite(file, items, level);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["us_per_change"] = wall * 1e6 / static_cast<double>(state.iterations() * kEach);
}

BENCHMARK(BM_AddEach_OrvGeoDB)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_AddEach_SQLite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- Agreement checks -------------------------------------------------------------------------

// Both sides hold the same items: the same number of entries, and entry k has the same box on
// both sides.
void CompareLoaded(bench::TAgreement& a, const std::string& base, const std::vector<Item>& items) {
  TGeoDB ours;
  ours.SetDBName(base);
  sqlite3* peer = OpenSqlite(base + ".sqlite");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(peer, "SELECT id, latlo, lathi, lonlo, lonhi FROM boxes ORDER BY id", -1, &st,
                           nullptr),
        peer);
  std::int32_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    const auto id = static_cast<std::int32_t>(sqlite3_column_int64(st, 0));
    if (id != rows || id > ours.NumEntries()) {
      a.Fail("SQLite row " + std::to_string(rows) + " has id " + std::to_string(id));
      break;
    }
    const orv::TgdbData d = ours.Data(id);
    const std::string at = "entry " + std::to_string(id);
    a.Near(at + " LatLow", d.LatLow, sqlite3_column_double(st, 1), 0);
    a.Near(at + " LatHigh", d.LatHigh, sqlite3_column_double(st, 2), 0);
    a.Near(at + " LongLow", d.LongLow, sqlite3_column_double(st, 3), 0);
    a.Near(at + " LongHigh", d.LongHigh, sqlite3_column_double(st, 4), 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(peer);
  a.Equal("entries", ours.NumEntries(), rows);
  a.Equal("entries loaded", ours.NumEntries(), static_cast<long long>(items.size()));
}

// Both loaders fill a fresh database with the same items.
void CheckBulkLoad(bench::TAgreement& a) {
  const auto& items = Items(100000);
  const std::string base = Dir() + "/check_bulk";
  RemoveDb(base);
  LoadOrv(base, items);
  LoadSqlite(base + ".sqlite", items);
  CompareLoaded(a, base, items);
  RemoveDb(base);
}

// The one-at-a-time loaders of a level fill a fresh database with the same items.
void CheckAddEach(bench::TAgreement& a, int level, bool lazy) {
  const auto& items = Items(kEach);
  const std::string base = Dir() + "/check_each";
  EmptyOrv(base);
  AddEachOrv(base, items, static_cast<TgdbSyncMode>(level), lazy);
  EmptySqlite(base + ".sqlite", level);
  AddEachSqlite(base + ".sqlite", items, level);
  CompareLoaded(a, base, items);
  RemoveDb(base);
}

// Every query of the benchmark finds the same entries on both sides (SQLite's ids are the entry
// numbers: both number the items in the order they were added).
void CheckBoxQuery(bench::TAgreement& a, std::int64_t arg) {
  TGeoDB ours;
  ours.SetDBName(QueryDb());
  sqlite3* peer = OpenSqlite(QueryDb() + ".sqlite");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(peer,
                           "SELECT id FROM boxes WHERE latlo <= ?2 AND lathi >= ?1 AND lonlo <= ?4 AND lonhi "
                           ">= ?3 ORDER BY id",
                           -1, &st, nullptr),
        peer);
  std::size_t total = 0;
  for (const Query& q : Queries(static_cast<double>(arg) / 10000.0)) {
    const std::vector<std::int32_t> found = ours.FindItemsInBox(q.latLo, q.latHi, q.lonLo, q.lonHi);
    std::vector<std::int32_t> want;
    sqlite3_bind_double(st, 1, q.latLo);
    sqlite3_bind_double(st, 2, q.latHi);
    sqlite3_bind_double(st, 3, q.lonLo);
    sqlite3_bind_double(st, 4, q.lonHi);
    while (sqlite3_step(st) == SQLITE_ROW) want.push_back(sqlite3_column_int(st, 0));
    sqlite3_reset(st);
    total += want.size();
    if (found != want)
      a.Fail("box " + std::to_string(q.latLo) + ".." + std::to_string(q.latHi) + " x " +
             std::to_string(q.lonLo) + ".." + std::to_string(q.lonHi) + ": " + std::to_string(found.size()) +
             " entries found, SQLite finds " + std::to_string(want.size()));
  }
  if (total == 0) a.Fail("no query finds anything: the comparison would prove nothing");
  sqlite3_finalize(st);
  sqlite3_close(peer);
}

std::int32_t I32(const std::vector<char>& b, std::size_t off) {
  std::int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

// The opened database holds what the files hold: one summary record of 120 bytes and one record
// of 8 bytes per index per entry, and the index records in memory equal those in the files
// (every 997th position of each index).
void CheckOpen(bench::TAgreement& a) {
  const std::string& base = BigDb();
  TGeoDB ours;
  ours.SetDBName(base);
  a.Equal("entries", ours.NumEntries(), 1000000);
  std::vector<std::vector<char>> files;
  for (const char* ext : {".orvgds", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4"}) {
    std::ifstream f(base + ext, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  a.Equal("summary records", ours.NumEntries(), static_cast<long long>(files[0].size() / 120));
  for (int k = 0; k < 5; ++k) {
    const std::vector<char>& b = files[static_cast<std::size_t>(k) + 1];
    const std::string ix = "index " + std::to_string(k);
    a.Equal(ix + " records", ours.NumEntries(), static_cast<long long>(b.size() / 8));
    if (static_cast<std::int64_t>(b.size()) < std::int64_t{8} * ours.NumEntries()) continue;
    for (std::int32_t i = 1; i <= ours.NumEntries(); i += 997) {
      const std::size_t off = static_cast<std::size_t>(i - 1) * 8;
      std::int32_t key = 0, entry = 0;
      switch (k) {
        case 0:
          key = ours.IxItemID(i).ItemID, entry = ours.IxItemID(i).index;
          break;
        default: {
          const orv::TIxLLRec r = k == 1   ? ours.IxLatLow(i)
                                  : k == 2 ? ours.IxLatHigh(i)
                                  : k == 3 ? ours.IxLongLow(i)
                                           : ours.IxLongHigh(i);
          std::memcpy(&key, &r.LLValue, 4);
          entry = r.index;
        }
      }
      const std::string at = ix + " position " + std::to_string(i);
      a.Equal(at + " key bits", key, I32(b, off));
      a.Equal(at + " entry", entry, I32(b, off + 4) + 1);  // the files count entries from 0
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::RunComparisons(
      argc, argv,
      {
          // Goals: at most as slow as SQLite for loading and queries, at most twice the time of
          // reading the files for opening.
          {"bulk load 100,000 items (LazyWrite on), SQLite transaction", "BM_BulkLoad_OrvGeoDB/100000",
           "BM_BulkLoad_SQLite/100000", CheckBulkLoad, 1.0},
          {"box query ~0.1%, SQLite R*Tree", "BM_BoxQuery_OrvGeoDB/10", "BM_BoxQuery_SQLite/10",
           [](bench::TAgreement& a) { CheckBoxQuery(a, 10); }, 1.0},
          {"box query ~10%, SQLite R*Tree", "BM_BoxQuery_OrvGeoDB/1000", "BM_BoxQuery_SQLite/1000",
           [](bench::TAgreement& a) { CheckBoxQuery(a, 1000); }, 1.0},
          {"open 1,000,000 items, one read per file", "BM_Open1M_OrvGeoDB", "BM_Open1M_ReadFiles", CheckOpen,
           0.5},
          // The cost of Synchronous: no goals (the times are the disk's); see the top of the file.
          {"bulk load 100,000 items, default Synchronous (LazyWrite on); SQLite transaction, FULL",
           "BM_BulkLoadDurable_OrvGeoDB/100000", "BM_BulkLoadDurable_SQLite/100000", CheckBulkLoad},
          {"add 100 one by one, Synchronous off, LazyWrite on; SQLite synchronous=OFF",
           "BM_AddEach_OrvGeoDB/0/1", "BM_AddEach_SQLite/0",
           [](bench::TAgreement& a) { CheckAddEach(a, 0, true); }},
          {"add 100 one by one, Synchronous normal, LazyWrite on; SQLite WAL, synchronous=NORMAL",
           "BM_AddEach_OrvGeoDB/1/1", "BM_AddEach_SQLite/1",
           [](bench::TAgreement& a) { CheckAddEach(a, 1, true); }},
          {"add 100 one by one, Synchronous full, LazyWrite on; SQLite synchronous=FULL",
           "BM_AddEach_OrvGeoDB/2/1", "BM_AddEach_SQLite/2",
           [](bench::TAgreement& a) { CheckAddEach(a, 2, true); }},
          {"add 100 one by one, Synchronous off, LazyWrite off; SQLite synchronous=OFF",
           "BM_AddEach_OrvGeoDB/0/0", "BM_AddEach_SQLite/0",
           [](bench::TAgreement& a) { CheckAddEach(a, 0, false); }},
          {"add 100 one by one, Synchronous normal, LazyWrite off; SQLite WAL, synchronous=NORMAL",
           "BM_AddEach_OrvGeoDB/1/0", "BM_AddEach_SQLite/1",
           [](bench::TAgreement& a) { CheckAddEach(a, 1, false); }},
          {"add 100 one by one, Synchronous full (the default), LazyWrite off; SQLite synchronous=FULL",
           "BM_AddEach_OrvGeoDB/2/0", "BM_AddEach_SQLite/2",
           [](bench::TAgreement& a) { CheckAddEach(a, 2, false); }},
      });
  std::error_code ec;
  std::filesystem::remove_all(Dir(), ec);
  return status;
}
