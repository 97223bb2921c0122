// The landmark list at scale: loading 1,000,000 landmarks from a file, the rectangle query of a
// view and the nearest-landmark search (FindLandMark) among 1,000,000, and the memory each
// landmark takes.
//
// The landmarks: half spread over the world, half over Europe (35..70 N, 10 W..40 E), each with a
// 10-character caption ("Peak 00042") and an identifier of 8 characters ("WP000042"), in a
// landmark file written once by the library's writer. Peers: a scan of the whole list with the
// same rule (what the list did before it had an index); both sides are checked to give the same
// positions before anything is timed. Budgets: loading at most 1 s, the nearest search at most
// 50 µs. The memory per landmark (heap bytes of the list and its index, through mallinfo2) is
// printed as the counter bytes_per_landmark of BM_Load.
#include <geomap/core/landmarkfile.h>
#include <geomap/core/landmarklist.h>

#include <benchmark/benchmark.h>

#include "compare.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orv;
namespace bench = orv::bench;

constexpr int kCount = 1000000;

TLandMarkList MakeList(int n) {
  std::mt19937 r(20261214);
  std::uniform_real_distribution<double> u(0, 1);
  TLandMarkList list;
  char text[32];
  for (int i = 0; i < n; ++i) {
    TLandMark lm = DefaultLandMark();
    if (i % 2 == 0) {
      lm.Latitude = -80 + 160 * u(r);
      lm.Longitude = -180 + 360 * u(r);
    } else {
      lm.Latitude = 35 + 35 * u(r);
      lm.Longitude = -10 + 50 * u(r);
    }
    lm.ClassFlag = static_cast<std::uint8_t>(i % 4);
    lm.Tag = i;
    std::snprintf(text, sizeof text, "Peak %05d", i % 100000);
    lm.Caption.Text = text;
    std::snprintf(text, sizeof text, "WP%06d", i % 1000000);
    lm.Identifier = text;
    list.Append(std::move(lm));
  }
  return list;
}

const TLandMarkList& List() {
  static const TLandMarkList list = [] {
    TLandMarkList l = MakeList(kCount);
    l.InRect(0, 0, 0, 0);  // builds the index
    return l;
  }();
  return list;
}

const std::string& FileName() {
  static const std::string name = [] {
    const std::string n = (std::filesystem::temp_directory_path() /
                           ("orv_bench_landmarks_" + std::to_string(::getpid()) + ".xml"))
                              .string();
    SaveLandMarksToFile(n, "bench", List());
    std::atexit([] { std::filesystem::remove(FileName()); });
    return n;
  }();
  return name;
}

std::size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// A view over the Alps (about 1,100 landmarks), and points spread like the landmarks.
constexpr double kView[4] = {46, 48, 10, 14};

std::vector<std::int32_t> ScanRect(const TLandMarkList& list, double latMin, double latMax, double lonMin,
                                   double lonMax) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TLandMark& lm = list.Item(i);
    if (latMin <= lm.Latitude && lm.Latitude <= latMax &&
        TLandMarkList::LonInRange(lm.Longitude, lonMin, lonMax))
      out.push_back(i);
  }
  return out;
}

std::int32_t ScanNearest(const TLandMarkList& list, double lat, double lon) {
  double best = 1e10;
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    const TLandMark& lm = list.Item(i);
    const double d = (lm.Latitude - lat) * (lm.Latitude - lat) + (lm.Longitude - lon) * (lm.Longitude - lon);
    if (d < best) best = d, found = i;
  }
  return found;
}

const std::vector<std::pair<double, double>>& Points() {
  static const std::vector<std::pair<double, double>> pts = [] {
    std::mt19937 r(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::pair<double, double>> v;
    for (int i = 0; i < 256; ++i)
      v.emplace_back(i % 2 ? 35 + 35 * u(r) : -80 + 160 * u(r), i % 2 ? -10 + 50 * u(r) : -180 + 360 * u(r));
    return v;
  }();
  return pts;
}

void BM_Load(benchmark::State& state) {
  const std::string& file = FileName();
  double perLandmark = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    TLandMarkList list;
    if (!LoadLandMarksFromFile(file, "bench", list) || list.Count() != kCount)
      state.SkipWithError("not read");
    state.PauseTiming();
    list.InRect(0, 0, 0, 0);  // the index, built by the first query
    perLandmark = static_cast<double>(HeapInUse() - before) / kCount;
    state.ResumeTiming();
  }
  state.counters["bytes_per_landmark"] = perLandmark;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewIndex(benchmark::State& state) {
  const TLandMarkList& list = List();
  std::size_t n = 0;
  for (auto _ : state) {
    list.ForEachInRect(kView[0], kView[1], kView[2], kView[3], [&](std::int32_t) { ++n; });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ViewIndex)->Unit(benchmark::kMicrosecond);

void BM_ViewScan(benchmark::State& state) {
  const TLandMarkList& list = List();
  for (auto _ : state) benchmark::DoNotOptimize(ScanRect(list, kView[0], kView[1], kView[2], kView[3]));
}
BENCHMARK(BM_ViewScan)->Unit(benchmark::kMicrosecond);

void BM_FindIndex(benchmark::State& state) {
  const TLandMarkList& list = List();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& p = Points()[k++ % Points().size()];
    benchmark::DoNotOptimize(list.FindLandMark(p.first, p.second, -1));
  }
}
BENCHMARK(BM_FindIndex)->Unit(benchmark::kMicrosecond);

void BM_FindScan(benchmark::State& state) {
  const TLandMarkList& list = List();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& p = Points()[k++ % Points().size()];
    benchmark::DoNotOptimize(ScanNearest(list, p.first, p.second));
  }
}
BENCHMARK(BM_FindScan)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::vector<bench::TPair> pairs = {
      {"view query among 1,000,000, index vs full scan", "BM_ViewIndex", "BM_ViewScan",
       [](bench::TAgreement& a) {
         const TLandMarkList& list = List();
         const auto ours = list.InRect(kView[0], kView[1], kView[2], kView[3]);
         const auto peer = ScanRect(list, kView[0], kView[1], kView[2], kView[3]);
         a.Equal("landmarks in view", static_cast<long long>(ours.size()),
                 static_cast<long long>(peer.size()));
         if (ours != peer) a.Fail("the positions differ");
       },
       10},
      {"FindLandMark among 1,000,000, index vs full scan", "BM_FindIndex", "BM_FindScan",
       [](bench::TAgreement& a) {
         const TLandMarkList& list = List();
         for (const auto& p : Points())
           a.Equal("nearest", list.FindLandMark(p.first, p.second, -1), ScanNearest(list, p.first, p.second));
       },
       10},
  };
  const std::vector<bench::TBudget> budgets = {
      {"load 1,000,000 landmarks from a file", "BM_Load", "", 1.0},
      {"FindLandMark among 1,000,000", "BM_FindIndex", "", 50e-6},
  };
  return bench::RunComparisons(argc, argv, pairs, budgets);
}
