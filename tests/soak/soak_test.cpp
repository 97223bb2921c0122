// Soak test of the map control: a long seeded run of random mouse, wheel and key events sent to
// the control's widget as Qt delivers them, interleaved with property changes, resizes, landmark
// and calibration edits, live georeferencing drags, modal box queries and paints. The run must
// not crash, hang (a watchdog aborts it with the last actions), leave inverted feedback on the
// screen, raise an error the library does not document, or grow the heap.
#include "pictures.h"
#include "qtapp.h"
#include "soak_driver.h"
#include "soak_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

namespace orv::soak {
namespace {

constexpr std::int64_t kMaxHeapGrowth = 1 << 20;  // bytes, from the first canonical state to the last

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `count` actions; false at the first failed check. ORV_SOAK_STALL_AT=n blocks the run for
// good at action n, to show the watchdog at work.
bool RunActions(TSoakDriver& driver, std::int64_t count) {
  static const std::uint64_t stallAt = [] {
    const char* v = std::getenv("ORV_SOAK_STALL_AT");
    return v != nullptr ? std::strtoull(v, nullptr, 10) : 0ULL;
  }();
  for (std::int64_t i = 0; i < count; ++i) {
    if (stallAt != 0 && driver.Counts().Actions + 1 == stallAt) std::promise<void>().get_future().wait();
    if (!driver.Step()) return false;
  }
  return true;
}

void Report(TSoakDriver& driver, const TSoakConfig& config, double seconds, std::int64_t heapStart,
            std::int64_t heapEnd) {
  const TSoakCounts& c = driver.Counts();
  std::printf("soak: seed %" PRIu64 ", %" PRIu64 " actions in %.1f s (%.1f us each)\n", config.Seed,
              c.Actions, seconds, c.Actions ? seconds * 1e6 / static_cast<double>(c.Actions) : 0.0);
  std::printf("soak: %" PRIu64 " Qt events, %" PRIu64 " API calls, %" PRIu64 " paint actions, %" PRIu64
              " composed pictures, %" PRIu64 " modal box queries, %" PRIu64 " georef drags, %" PRIu64
              " screen checks\n",
              c.QtEvents, c.ApiCalls, c.Paints, driver.Map().Paints, c.MouseBoxes, c.GeorefDrags,
              c.ScreenChecks);
  for (const auto& [msg, n] : c.Errors)
    std::printf("soak: expected error \"%s...\" x %" PRIu64 "\n", msg.c_str(), n);
  if (kAddressSanitizer)
    std::printf("soak: heap not measured under AddressSanitizer (its leak check runs at exit)\n");
  else
    std::printf("soak: heap in use after warm-up %" PRId64 " bytes, at the end %" PRId64 " bytes (%+" PRId64
                ")\n",
                heapStart, heapEnd, heapEnd - heapStart);
  std::fflush(stdout);
}

TEST(Soak, MapControlUnderRandomInput) {
  test::EnsureApp();
  const TSoakConfig config = TSoakConfig::FromEnvironment();
  std::printf("soak: seed %" PRIu64 " (ORV_SOAK_SEED=%" PRIu64 " repeats the run), %" PRId64
              " actions, watchdog %d s\n",
              config.Seed, config.Seed, config.Events, config.WatchdogSeconds);
  std::fflush(stdout);

  auto driver = std::make_unique<TSoakDriver>(config.Seed);
  const auto start = std::chrono::steady_clock::now();
  std::int64_t heapStart = 0, heapEnd = 0;
  std::vector<std::int64_t> heap, rss;  // at the canonical state after each tenth of the run
  bool ok = true;
  {
    TWatchdog watchdog(driver->Progress(), driver->Log(), config.WatchdogSeconds);
    // The first tenth is the warm-up: it fills what is filled once (Qt's fonts and caches, the
    // bitmaps at their sizes). After each tenth the controls return to the same canonical state
    // and the heap is measured there; it must not grow from the first measure to the last.
    std::int64_t done = 0;
    for (int tenth = 1; tenth <= 10 && ok; ++tenth) {
      const std::int64_t until = std::max<std::int64_t>(config.Events * tenth / 10, 1);
      ok = RunActions(*driver, until - done);
      done = until;
      // The screen as the run left it, for a person to look at.
      if (tenth == 10 || !ok)
        driver->Map().Surface().save(QString::fromStdString(::test::PicturePath("soak_last.png")));
      driver->Canonical();
      heap.push_back(HeapInUse());
      rss.push_back(ResidentBytes());
    }
    heapStart = heap.front();
    heapEnd = heap.back();
  }
  const double seconds = Seconds(start);
  Report(*driver, config, seconds, heapStart, heapEnd);
  if (!kAddressSanitizer) {
    std::printf("soak: heap at each tenth:");
    for (std::int64_t h : heap) std::printf(" %" PRId64, h);
    std::printf("\nsoak: resident memory at each tenth:");
    for (std::int64_t r : rss) std::printf(" %" PRId64, r);
    std::printf("\n");
  }
  if (!ok) {
    std::fprintf(stderr, "soak: FAILED at action %" PRIu64 " (seed %" PRIu64 "): %s\nThe last actions:\n",
                 driver->Counts().Actions, config.Seed, driver->Failure().c_str());
    driver->Log().Dump(stderr);
  }
  EXPECT_TRUE(ok) << driver->Failure() << " (seed " << config.Seed << ", action " << driver->Counts().Actions
                  << ")";
  if (!kAddressSanitizer) {
    EXPECT_LT(heapEnd - heapStart, kMaxHeapGrowth) << "the heap grew during the run";
  }
  driver.reset();
}

}  // namespace
}  // namespace orv::soak
