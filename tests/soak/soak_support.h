// Support of the soak test: its settings from the environment, the log of recent actions, the
// watchdog that ends a hung run with that log, and the heap measure.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace orv::soak {

/// True when the program runs under AddressSanitizer (its allocator replaces malloc's counters).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

/// The run's settings: ORV_SOAK_SEED (the generator's seed; a fresh one when unset),
/// ORV_SOAK_EVENTS (actions to run; 50,000, or 20,000 under AddressSanitizer, when unset) and
/// ORV_SOAK_WATCHDOG (seconds without progress before the run is aborted; 60 when unset).
struct TSoakConfig {
  std::uint64_t Seed = 0;
  std::int64_t Events = 0;
  int WatchdogSeconds = 60;

  /// Reads the environment; unreadable values fall back to the defaults.
  static TSoakConfig FromEnvironment() {
    TSoakConfig c;
    c.Events = kAddressSanitizer ? 20000 : 50000;
    c.Seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
    ReadNumber("ORV_SOAK_SEED", c.Seed);
    std::uint64_t n = 0;
    if (ReadNumber("ORV_SOAK_EVENTS", n) && n > 0) c.Events = static_cast<std::int64_t>(n);
    if (ReadNumber("ORV_SOAK_WATCHDOG", n) && n > 0 && n < 86400) c.WatchdogSeconds = static_cast<int>(n);
    return c;
  }

 private:
  static bool ReadNumber(const char* name, std::uint64_t& out) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return false;
    char* end = nullptr;
    const unsigned long long x = std::strtoull(v, &end, 0);
    if (end == nullptr || *end != '\0') return false;
    out = x;
    return true;
  }
};

/// The last actions of the run, one short line each, in a ring that the watchdog thread can print
/// while the main thread is stuck.
class TActionLog {
 public:
  static constexpr int Size = 256;
  static constexpr int LineLength = 160;

  /// Records one action (printf format); the oldest line is overwritten.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    const std::uint64_t n = FCount.load(std::memory_order_relaxed);
    char* line = FLines[static_cast<std::size_t>(n % Size)].data();
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, LineLength, format, args);
    va_end(args);
    FCount.store(n + 1, std::memory_order_release);
  }

  /// Prints the recorded lines, oldest first, to out.
  void Dump(std::FILE* out) const {
    const std::uint64_t n = FCount.load(std::memory_order_acquire);
    const std::uint64_t first = n > Size ? n - Size : 0;
    for (std::uint64_t i = first; i < n; ++i)
      std::fprintf(out, "  #%llu %s\n", static_cast<unsigned long long>(i),
                   FLines[static_cast<std::size_t>(i % Size)].data());
  }

 private:
  std::array<std::array<char, LineLength>, Size> FLines{};
  std::atomic<std::uint64_t> FCount{0};
};

/// Aborts the process with a message and the action log when the progress counter has not moved
/// for the given number of seconds. Stops (and joins) when destroyed.
class TWatchdog {
 public:
  TWatchdog(const std::atomic<std::uint64_t>& progress, const TActionLog& log, int seconds)
      : FProgress(progress), FLog(log), FSeconds(seconds), FThread([this] { Run(); }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    std::uint64_t last = FProgress.load();
    auto since = std::chrono::steady_clock::now();
    while (!FStop) {
      FWake.wait_for(lock, std::chrono::seconds(1));
      if (FStop) break;
      const std::uint64_t now = FProgress.load();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(FSeconds)) {
        std::fprintf(stderr, "\nSOAK HANG: no progress for %d s at action %llu; the last actions:\n",
                     FSeconds, static_cast<unsigned long long>(now));
        FLog.Dump(stderr);
        std::fflush(stderr);
        std::abort();
      }
    }
  }

  const std::atomic<std::uint64_t>& FProgress;
  const TActionLog& FLog;
  const int FSeconds;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

/// Bytes the C heap has handed out and not taken back: small blocks (uordblks) plus blocks of
/// their own mapping (hblkhd). Meaningless under AddressSanitizer, whose allocator is separate.
inline std::int64_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return static_cast<std::int64_t>(mi.uordblks) + static_cast<std::int64_t>(mi.hblkhd);
}

/// The process's resident memory in bytes (/proc/self/statm), 0 where it cannot be read. Includes
/// what the allocator keeps for reuse after a peak, so it shows growth less sharply than HeapInUse.
inline std::int64_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long long size = 0, resident = 0;
  const int n = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace orv::soak
