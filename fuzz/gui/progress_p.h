// The progress reports of an image reader, recorded and checked by the image fuzz targets.
#pragma once

#include <platform/gui/graphics.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orv::fuzz {

/// Records every report of g's OnProgress.
class TProgressLog {
 public:
  /// Hooks g's progress event; g must outlive the log's use.
  explicit TProgressLog(TGraphic& g) {
    g.OnProgress = [this](TGraphic*, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                          const std::string&) {
      FReports.push_back({stage, percent});
    };
  }
  /// Aborts unless the reports of a completed read are in order: psStarting 0 first, psEnding
  /// 100 last, psRunning in between with percentages that never fall and stay within 0..100.
  void RequireComplete() const {
    if (FReports.size() < 2 || FReports.front().Stage != psStarting || FReports.front().Percent != 0 ||
        FReports.back().Stage != psEnding || FReports.back().Percent != 100)
      std::abort();
    std::uint8_t last = 0;
    for (std::size_t i = 1; i + 1 < FReports.size(); ++i) {
      const TReport& r = FReports[i];
      if (r.Stage != psRunning || r.Percent > 100 || r.Percent < last) std::abort();
      last = r.Percent;
    }
  }

 private:
  struct TReport {
    TProgressStage Stage;
    std::uint8_t Percent;
  };
  std::vector<TReport> FReports;
};

}  // namespace orv::fuzz
