// TGeoDB against SQLite with an R*Tree: bulk load, box queries and opening, with the ratios.
//
// Run: <build folder>/bench/geodb/bench_geodb [--benchmark_filter=...]. Neither side forces data to
// the disk (SQLite runs with synchronous=OFF), so both measure the same work: building the
// files and indexes in the page cache.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <geodb/geodb.h>

namespace {

using orv::TgdbPolygon;
using orv::TGeoDB;
using orv::TSCoords;

const std::string kDir = "/tmp/orvgeodb_bench";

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
  for (const char* ext :
       {".orvgds", ".orvgdd", ".orvgi0", ".orvgi1", ".orvgi2", ".orvgi3", ".orvgi4", ".sqlite"})
    std::filesystem::remove(base + ext);
}

void LoadOrv(const std::string& base, const std::vector<Item>& items) {
  TGeoDB db;
  db.SetDBName(base);
  db.SetLazyWrite(true);
  for (const Item& it : items) {
    if (it.town)
      db.AddTown("town", 45000.0, 0, it.poly[0], 0, 1, 0);
    else
      db.AddRoad("road", it.poly, 45000.0, 0, 0, 0, 0, 0, 0, 2, 0);
  }
  db.Close();  // saves the indexes
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::cerr << "sqlite: " << sqlite3_errmsg(db) << "\n";
    std::abort();
  }
}

sqlite3* OpenSqlite(const std::string& file) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(file.c_str(), &db), db);
  Check(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db);
  return db;
}

void LoadSqlite(const std::string& file, const std::vector<Item>& items) {
  sqlite3* db = OpenSqlite(file);
  Check(sqlite3_exec(db,
                     "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, kind INT, cls INT, date REAL, "
                     "outline BLOB);"
                     "CREATE VIRTUAL TABLE boxes USING rtree(id, latlo, lathi, lonlo, lonhi);"
                     "BEGIN",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt *ins = nullptr, *box = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO items VALUES(?,?,?,?,?,?)", -1, &ins, nullptr), db);
  Check(sqlite3_prepare_v2(db, "INSERT INTO boxes VALUES(?,?,?,?,?)", -1, &box, nullptr), db);
  std::int64_t id = 0;
  for (const Item& it : items) {
    ++id;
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
  sqlite3_finalize(ins);
  sqlite3_finalize(box);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// ---- Bulk load ----------------------------------------------------------------------------------

void BM_BulkLoad_OrvGeoDB(benchmark::State& state) {
  const auto& items = Items(static_cast<std::size_t>(state.range(0)));
  std::filesystem::create_directories(kDir);
  const std::string base = kDir + "/bulk";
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
  std::filesystem::create_directories(kDir);
  const std::string file = kDir + "/bulk.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
    LoadSqlite(file, items);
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
    std::filesystem::create_directories(kDir);
    base = kDir + "/query";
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
    std::filesystem::create_directories(kDir);
    base = kDir + "/big";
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
BENCHMARK(BM_BoxQuery_OrvGeoDB)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxQuery_SQLite)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open1M_OrvGeoDB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Open1M_ReadFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Collects the times so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;  // name -> real time per iteration (ns)
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  struct Pair {
    const char* label;
    std::string ours, peer;
    const char* goal;
  };
  const Pair pairs[] = {
      {"bulk load 100,000 items (LazyWrite on) vs SQLite transaction",
       "BM_BulkLoad_OrvGeoDB/100000/iterations:3/real_time",
       "BM_BulkLoad_SQLite/100000/iterations:3/real_time", "<= 1.0"},
      {"box query ~0.1% vs SQLite R*Tree", "BM_BoxQuery_OrvGeoDB/10", "BM_BoxQuery_SQLite/10", "<= 1.0"},
      {"box query ~10% vs SQLite R*Tree", "BM_BoxQuery_OrvGeoDB/1000", "BM_BoxQuery_SQLite/1000", "<= 1.0"},
      {"open 1,000,000 items vs one read per file", "BM_Open1M_OrvGeoDB/iterations:5/real_time",
       "BM_Open1M_ReadFiles/iterations:5/real_time", "<= 2.0"},
  };
  std::cout << "\nRatios (OrvGeo time / peer time):\n";
  for (const Pair& p : pairs) {
    const auto a = rep.times.find(p.ours), b = rep.times.find(p.peer);
    if (a == rep.times.end() || b == rep.times.end() || b->second <= 0) continue;
    std::printf("  %-62s %6.2fx  (goal %s)\n", p.label, a->second / b->second, p.goal);
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(kDir, ec);
  return 0;
}
