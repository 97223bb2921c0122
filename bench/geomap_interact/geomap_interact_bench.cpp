// Interaction speed of the map control on a 1920 × 1080 control over a 3-megapixel map: one pan
// step (a mouse move in mode 1, graticule on, with no landmarks and with 20,000) and one live
// georeferencing move with 200 calibration points (refit and repaint) under the conic and the
// biquadratic models.
//
// There is no peer that pans a map control, so the summary prints each case's time against its
// goal (the fastest repetition: the least disturbed by a busy machine). The summary is one
// function over a table of goals, so it moves to a shared reporter by replacing GoalReporter.
#include <geomap/geomap.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv;

constexpr int MapW = 2000, MapH = 1500;  // 3 megapixels
constexpr int CtlW = 1920, CtlH = 1080;
const TShiftState kLeft{ssLeft};

// A map control of CtlW × CtlH over a MapW × MapH image, calibrated: under cmEquiRect with three
// points for the pan, or with 200 noisy points of `model` for live georeferencing.
std::unique_ptr<TGeoMap> NewMap(TCalibModel model, int points) {
  auto m = std::make_unique<TGeoMap>(nullptr);
  m->SetSuppressPaint(true);
  m->SetBounds(0, 0, CtlW, CtlH);
  TBitmap img(MapW, MapH);
  for (int y = 0; y < MapH; ++y)
    for (int x = 0; x < MapW; ++x) img.SetPixel(x, y, RGBColor(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  m->SetMapBitmap(img);
  m->SetCalibModel(model);
  for (int i = 0; i < points; ++i) {
    const int gx = i % 20, gy = i / 20;
    const double x = 50 + gx * 95.0, y = 50 + gy * (model == cmEquiRect ? 700.0 : 140.0);
    const int px = static_cast<int>(x) + (i * 7) % 5 - 2, py = static_cast<int>(y) + (i * 3) % 5 - 2;
    if (model == cmConicConformal) {
      const double dx = x - MapW / 2.0, dy = y + 4000.0;
      m->AddCalibPoint(80.0 - std::hypot(dx, dy) / 100.0, 10.0 + std::atan(dx / dy) * 90.0, px, py);
    } else {
      m->AddCalibPoint(50.0 - y / 100.0, 10.0 + x / 100.0, px, py);
    }
  }
  return m;
}

void BM_PanStep(benchmark::State& state) {
  auto m = NewMap(cmEquiRect, 3);
  const int landmarks = static_cast<int>(state.range(0));
  for (int i = 0; i < landmarks; ++i) m->AddLandMark(50.0 - (i % 150) * 0.1, 10.0 + (i / 150) * 0.15, 0);
  m->SetShowGraticule(sgPointsAndLines);
  m->SetMouseAction(maPan);
  m->SetSuppressPaint(false);
  m->MouseDown(mbLeft, kLeft, 960, 540);
  m->MouseMove(kLeft, 960, 540);  // the drag's anchor
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 40 control pixels: every move changes TopLeft.
    const int x = 960 + ((step / 20) % 2 == 0 ? step % 20 : 20 - step % 20) * 2;
    m->MouseMove(kLeft, x, 540 - (step % 7));
    ++step;
  }
  m->MouseUp(mbLeft, TShiftState{}, 960, 540);
}

void BM_LiveGeorefMove(benchmark::State& state) {
  const auto model = static_cast<TCalibModel>(state.range(0));
  auto m = NewMap(model, 200);
  if (m->NumCalibPoints() != 200) {
    state.SkipWithError("the calibration did not take 200 points");
    return;
  }
  m->SetMouseAction(maLiveGeoref);
  m->SetSuppressPaint(false);
  TPoint p;
  m->GetCalibPointPos(105, p);
  const TPoint c = m->MapImageToControl(p);
  m->MouseDown(mbLeft, kLeft, c.x, c.y);
  if (m->LiveGeorefIndex() != 105) {
    state.SkipWithError("the press did not pick the point");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    m->MouseMove(kLeft, c.x + 1 + step % 30, c.y + step % 11);  // every move changes the pixel
    ++step;
  }
  m->CancelMouseAction();
}

// Keeps the fastest repetition of each case and prints it against the case's goal.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      const double t = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;  // ms
      const auto it = ms.find(name);
      if (it == ms.end() || t < it->second) ms[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    struct Goal {
      const char* name;
      const char* what;
      double goalMs;
    };
    const Goal goals[] = {
        {"BM_PanStep/0", "pan step, graticule, no landmarks", 5},
        {"BM_PanStep/20000", "pan step, graticule, 20,000 landmarks", 16},
        {"BM_LiveGeorefMove/2", "live georeferencing move, 200 points, conic", 16},
        {"BM_LiveGeorefMove/1", "live georeferencing move, 200 points, biquadratic", 16},
    };
    std::printf("\nOur time against the goal (fastest wall time of the repetitions):\n");
    for (const Goal& g : goals) {
      const auto it = ms.find(g.name);
      if (it == ms.end()) {
        std::printf("  %-52s not run\n", g.what);
        continue;
      }
      std::printf("  %-52s %7.2f ms  goal %5.1f ms  %s\n", g.what, it->second, g.goalMs,
                  it->second <= g.goalMs ? "ok" : "MISSED");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=3";
  bool hasReps = false;
  for (int i = 1; i < argc; ++i)
    hasReps = hasReps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!hasReps) args.push_back(reps.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_PanStep", BM_PanStep)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LiveGeorefMove", BM_LiveGeorefMove)
      ->Arg(cmConicConformal)
      ->Arg(cmBiquadraticPn)
      ->Unit(benchmark::kMillisecond);
  GoalReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.Summary();
  benchmark::Shutdown();
  return 0;
}
