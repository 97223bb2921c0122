// The shared driver of every benchmark program: our side and a peer's side are checked to agree
// before anything is timed, then Google Benchmark runs and the ratios are printed in one direction.
//
// Ratio = peer CPU time / our CPU time, per pair: above 1 means we are faster. Each side's time
// is the fastest CPU time per iteration among its repetitions (the least disturbed by other work
// on the machine). CPU time is the benchmark thread's, or the whole process's for benchmarks
// registered with MeasureProcessCPUTime(): a program whose peer spreads work over several threads
// registers its cases that way, so that the peer is charged for all of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv::bench {

/// Collects the disagreements a pair's check finds between our result and the peer's.
class TAgreement {
 public:
  /// Notes a disagreement when |ours − peer| > tolerance, or when either value is NaN or infinite
  /// while the other is not the same value. `what` names the compared quantity in the message.
  void Near(const std::string& what, double ours, double peer, double tolerance);
  /// Notes a disagreement when the two integers differ.
  void Equal(const std::string& what, long long ours, long long peer);
  /// Notes a disagreement described by `message`.
  void Fail(const std::string& message);
  /// True while no disagreement has been noted.
  bool Agrees() const noexcept { return FCount == 0; }
  /// The first few disagreements, one per line, and how many there were in all.
  std::string Report() const;

 private:
  std::vector<std::string> FFirst;
  long long FCount = 0;
};

/// One comparison: a benchmark of ours and the peer's benchmark of the same work.
struct TPair {
  /// What is compared, printed in the ratio table ("UTM forward, GeographicLib").
  std::string Label;
  /// Our benchmark and the peer's, each as "function" or "function/arguments": the name Google
  /// Benchmark prints without its iterations, repetitions, real-time and thread suffixes.
  std::string Ours, Peer;
  /// Computes both sides' results on the benchmark's input and notes where they disagree.
  std::function<void(TAgreement&)> Check;
  /// Smallest acceptable ratio (peer time / our time); 0 when the pair has no goal.
  double Goal = 0;
};

/// A time budget for work of ours that has no peer to be compared with (or a goal in absolute
/// time beside a pair's ratio): our time, less the time of a base benchmark when one is named,
/// must stay within MaxSeconds. Printed after the ratios, as our time against the budget.
struct TBudget {
  /// What is measured, printed in the budget table ("paint with 20,000 landmarks").
  std::string Label;
  /// Our benchmark, named as in TPair.
  std::string Ours;
  /// A benchmark whose time is subtracted ("what the graticule adds"); empty for none.
  std::string Base;
  /// Largest acceptable time (our time less the base's) per iteration, in seconds.
  double MaxSeconds = 0;
};

/// Runs a benchmark program: parses Google Benchmark's flags, runs the check of every pair that
/// the benchmark filter selects, runs the selected benchmarks with the console reporter, then
/// prints the table of ratios. A pair whose sides disagree, or that has no check, is printed with
/// its differences to standard error and nothing is timed. Returns the program's exit status: 0,
/// 1 for an unrecognised argument, 2 when a pair disagrees.
int RunComparisons(int argc, char** argv, const std::vector<TPair>& pairs);
/// RunComparisons, then the table of budgets: each budget's time (less its base's) against its
/// bound.
int RunComparisons(int argc, char** argv, const std::vector<TPair>& pairs,
                   const std::vector<TBudget>& budgets);

/// RunComparisons with `repetitions` repetitions unless the caller chose a number, and with the
/// repetitions of all cases interleaved at random, so that a change of machine load between our
/// run and the peer's favours neither side.
int RunInterleavedComparisons(int argc, char** argv, const std::vector<TPair>& pairs, int repetitions = 5);
/// RunInterleavedComparisons with the table of budgets after the ratios.
int RunInterleavedComparisons(int argc, char** argv, const std::vector<TPair>& pairs,
                              const std::vector<TBudget>& budgets, int repetitions = 5);

}  // namespace orv::bench
