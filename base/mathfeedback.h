// Progress and abort hooks of long numerical computations (the library's only mutable globals).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace orv {

/// Progress counter of the numerical routines: increased by 1 at each pass of their main loops.
/// The host may reset it (ProcStat = 0) before a computation to count its passes.
inline std::atomic<std::int64_t> ProcStat{0};

/// Optional progress callback, called with the counter each time it is increased; empty by
/// default. Set it before a computation starts; it runs on the computing thread.
inline std::function<void(std::int64_t Count)> MathFeedBackProc;

/// Abort flag: while true, numerical routines that check it stop at once and report failure.
/// It stays set until the host clears it. Atomic, so another thread may set it.
inline std::atomic<bool> AbortMathProc{false};

/// Increases ProcStat and calls MathFeedBackProc when set; returns true when AbortMathProc is set,
/// so a loop can write `if (MathProgressStep()) return false;`.
inline bool MathProgressStep() {
  const std::int64_t count = ++ProcStat;
  if (MathFeedBackProc) MathFeedBackProc(count);
  return AbortMathProc.load();
}

}  // namespace orv
