// The agreement checks, the collecting reporter and the ratio table of the benchmark programs.
#include "compare.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>

namespace orv::bench {

namespace {

// Report shows at most this many messages; later failures are only counted, so a fit that misses
// at all 200 points prints five lines and a total.
constexpr std::size_t kShownDisagreements = 5;

// Seventeen significant digits keep two doubles that differ only in their last bits apart in the
// message, so a miss just over a tiny tolerance still shows two different numbers.
std::string Number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The name of a run without the suffixes Google Benchmark adds for iterations, repetitions,
// real time and threads: "function" or "function/arguments".
std::string PairKey(const benchmark::BenchmarkReporter::Run& r) {
  // For example function "BM_GdalGCPFit" with args "1" gives "BM_GdalGCPFit/1", the form the pairs
  // use to name their two sides.
  return r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
}

// Whether the benchmark filter selects a benchmark of this name, with the rules Google Benchmark
// applies: empty or "all" selects everything, a leading '-' negates, otherwise an extended
// regular expression searched in the name.
bool Selected(const std::string& name) {
  std::string filter = benchmark::GetBenchmarkFilter();
  // A pair with an empty filter, or one containing "all", is always checked.
  if (filter.empty() || filter == "all") return true;
  bool negate = false;
  if (filter[0] == '-') {
    negate = true;
    filter.erase(0, 1);
  }
  try {
    const std::regex re(filter, std::regex::extended);
    return std::regex_search(name, re) != negate;
  } catch (const std::regex_error&) {
    return true;  // Google Benchmark reports the bad filter itself
  }
}

// The console reporter, keeping the fastest CPU time per iteration of every benchmark. Colours
// only on a terminal (a reporter passed in does not see --benchmark_color).
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  TCollectingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Only plain iteration runs count: aggregates of repetitions (mean, median and the like),
      // runs that reported an error and runs without iterations are skipped.
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      const double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      const std::string key = PairKey(r);
      const auto it = FTimes.find(key);
      // With repetitions the same key arrives several times, and the smallest value is kept, so
      // FTimes ends with the fastest run.
      if (it == FTimes.end() || seconds < it->second) FTimes[key] = seconds;
    }
    // The runs are passed on unchanged, so the console output matches that of the plain console
    // reporter.
    ConsoleReporter::ReportRuns(runs);
  }
  /// Fastest CPU seconds per iteration of the benchmark, 0 when it did not run.
  double Time(const std::string& key) const {
    const auto it = FTimes.find(key);
    return it == FTimes.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> FTimes;
};

// The largest unit that keeps the value at least 1 is chosen, with three significant digits:
// 0.0042 s prints as "4.2 ms".
std::string Duration(double seconds) {
  char buf[32];
  if (seconds >= 1.0)
    std::snprintf(buf, sizeof buf, "%.3g s", seconds);
  else if (seconds >= 1e-3)
    std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
  else if (seconds >= 1e-6)
    std::snprintf(buf, sizeof buf, "%.3g us", seconds * 1e6);
  else
    std::snprintf(buf, sizeof buf, "%.3g ns", seconds * 1e9);
  return buf;
}

// A pair where either side has no time prints "not run" instead of a ratio. With peer 2 ms and
// ours 0.5 ms the ratio is 4.000, and a goal of 3 prints ">= 3.00 ok".
void PrintRatios(const std::vector<TPair>& pairs, const TCollectingReporter& rep) {
  std::size_t width = 4;
  // The label column is at least as wide as the header "pair".
  for (const TPair& p : pairs) width = std::max(width, p.Label.size());
  const int w = static_cast<int>(width);
  std::printf(
      "\nRatios: peer time / our time (fastest CPU time per iteration); above 1 means we are faster.\n");
  std::printf("  %-*s %10s %10s %8s  %s\n", w, "pair", "ours", "peer", "ratio", "goal");
  for (const TPair& p : pairs) {
    const double ours = rep.Time(p.Ours), peer = rep.Time(p.Peer);
    if (ours <= 0 || peer <= 0) {
      std::printf("  %-*s %10s %10s %8s\n", w, p.Label.c_str(), "-", "-", "not run");
      continue;
    }
    const double ratio = peer / ours;
    std::string goal;
    if (p.Goal > 0) {
      char buf[48];
      std::snprintf(buf, sizeof buf, ">= %.2f %s", p.Goal, ratio >= p.Goal ? "ok" : "MISSED");
      goal = buf;
    }
    std::printf("  %-*s %10s %10s %8.3f  %s\n", w, p.Label.c_str(), Duration(ours).c_str(),
                Duration(peer).c_str(), ratio, goal.c_str());
  }
}

void PrintBudgets(const std::vector<TBudget>& budgets, const TCollectingReporter& rep) {
  if (budgets.empty()) return;
  std::size_t width = 6;
  for (const TBudget& b : budgets) width = std::max(width, b.Label.size());
  const int w = static_cast<int>(width);
  std::printf("\nBudgets: our time (fastest CPU time per iteration, less the base's where one is named).\n");
  std::printf("  %-*s %10s %10s  %s\n", w, "budget", "ours", "bound", "");
  for (const TBudget& b : budgets) {
    const double ours = rep.Time(b.Ours), base = b.Base.empty() ? 0.0 : rep.Time(b.Base);
    // When a base is named but did not run, subtracting nothing would overstate the time, so the
    // row is marked "not run".
    if (ours <= 0 || (!b.Base.empty() && base <= 0)) {
      std::printf("  %-*s %10s %10s  %s\n", w, b.Label.c_str(), "-", Duration(b.MaxSeconds).c_str(),
                  "not run");
      continue;
    }
    const double t = ours - base;
    // A difference may come out negative (noise): printed as it is, it meets its bound.
    const std::string shown = t < 0 ? "-" + Duration(-t) : Duration(t);
    std::printf("  %-*s %10s %10s  %s\n", w, b.Label.c_str(), shown.c_str(), Duration(b.MaxSeconds).c_str(),
                t <= b.MaxSeconds ? "ok" : "MISSED");
  }
}

}  // namespace

void TAgreement::Near(const std::string& what, double ours, double peer, double tolerance) {
  // The equality test comes first because equal infinities give a NaN difference and would fail
  // the tolerance test. Two NaNs agree, while a NaN against a number fails.
  const bool same = ours == peer || (std::isnan(ours) && std::isnan(peer));
  if (same || std::fabs(ours - peer) <= tolerance) return;
  Fail(what + ": ours " + Number(ours) + ", peer " + Number(peer) + ", difference " +
       Number(std::fabs(ours - peer)) + " > tolerance " + Number(tolerance));
}

void TAgreement::Equal(const std::string& what, long long ours, long long peer) {
  if (ours != peer) Fail(what + ": ours " + std::to_string(ours) + ", peer " + std::to_string(peer));
}

void TAgreement::Fail(const std::string& message) {
  // Every failure counts toward Agrees, even when its message is not kept.
  if (FFirst.size() < kShownDisagreements) FFirst.push_back(message);
  ++FCount;
}

std::string TAgreement::Report() const {
  std::string s;
  for (const std::string& m : FFirst) s += "    " + m + "\n";
  // The total appears only when some messages were dropped.
  if (FCount > static_cast<long long>(FFirst.size()))
    s += "    ... " + std::to_string(FCount) + " disagreements in all\n";
  return s;
}

int RunComparisons(int argc, char** argv, const std::vector<TPair>& pairs) {
  return RunComparisons(argc, argv, pairs, {});
}

int RunComparisons(int argc, char** argv, const std::vector<TPair>& pairs,
                   const std::vector<TBudget>& budgets) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows, so anything left over is an unknown argument and ends
  // the program with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bool agreed = true;
  for (const TPair& p : pairs) {
    // A pair is checked only when the filter selects one of its sides, and a pair without a check
    // counts as a disagreement.
    if (!(Selected(p.Ours) || Selected(p.Peer))) continue;
    TAgreement a;
    if (!p.Check)
      a.Fail("the pair has no check");
    else
      p.Check(a);
    if (!a.Agrees()) {
      std::fprintf(stderr, "Results disagree: %s (%s against %s):\n%s", p.Label.c_str(), p.Ours.c_str(),
                   p.Peer.c_str(), a.Report().c_str());
      agreed = false;
    }
  }
  // If any pair disagrees, nothing runs and the program ends with 2.
  if (!agreed) {
    std::fprintf(stderr, "Nothing timed: a faster wrong result proves nothing.\n");
    return 2;
  }
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The tables come after all runs because they read the times the reporter collected during them.
  if (!pairs.empty()) PrintRatios(pairs, reporter);
  PrintBudgets(budgets, reporter);
  benchmark::Shutdown();
  return 0;
}

int RunInterleavedComparisons(int argc, char** argv, const std::vector<TPair>& pairs, int repetitions) {
  return RunInterleavedComparisons(argc, argv, pairs, {}, repetitions);
}

int RunInterleavedComparisons(int argc, char** argv, const std::vector<TPair>& pairs,
                              const std::vector<TBudget>& budgets, int repetitions) {
  // args points into reps and interleave, which must live until RunComparisons returns.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=" + std::to_string(repetitions);
  bool hasReps = false;
  for (int i = 1; i < argc; ++i)
    hasReps = hasReps || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
  if (!hasReps) args.push_back(reps.data());
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  return RunComparisons(static_cast<int>(args.size()), args.data(), pairs, budgets);
}

}  // namespace orv::bench
