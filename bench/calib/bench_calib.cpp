// Refit of 200 calibration points for every model, with GDAL's polynomial GCP fit as the peer.
#include <geomap/calib/calibration.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef ORV_HAVE_GDAL
// GDAL's stable C API for ground control points (gdal.h, gdal_alg.h), declared here so that the
// runtime library suffices.
extern "C" {
struct GDAL_GCP {
  char* pszId;
  char* pszInfo;
  double dfGCPPixel;
  double dfGCPLine;
  double dfGCPX;
  double dfGCPY;
  double dfGCPZ;
};
void* GDALCreateGCPTransformer(int nGCPCount, const GDAL_GCP* pasGCPList, int nReqOrder, int bReversed);
void GDALDestroyGCPTransformer(void* pTransformArg);
}
#endif

namespace {

using namespace orv;

constexpr int W = 4000, H = 3000;

// 200 points of a slightly distorted Lambert-like map of the Alps (pole far above the image).
struct TSample {
  double Lat, Long;
  int X, Y;
};

std::vector<TSample> Samples() {
  std::vector<TSample> s;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 10; ++j) {
      const double lat = 44.0 + 0.4 * j + 0.013 * i;
      const double lon = 5.0 + 0.5 * i + 0.007 * j;
      const double r = (80.0 - lat) * 1000.0;
      const double th = (lon - 10.0) / 40.0;
      const double x = 2000.0 + r * std::sin(th);
      const double y = -33000.0 + r * std::cos(th);
      s.push_back({lat, lon, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
    }
  return s;
}

TCalibrationEngine Engine(TCalibModel model) {
  TCalibrationEngine e;
  e.SetCalibModel(model, W, H);
  TCalibData d = e.CalibData();
  const auto s = Samples();
  if (model == cmParabolicIp) {
    // 20 lines of 10 points: 10 parallels and 10 meridians.
    d.NumCalLines = 20;
    for (int k = 0; k < 10; ++k) {
      TCalibLine& par = d.CalLines[static_cast<std::size_t>(k)];
      par.LineType = gtlParallel;
      par.LineValue = 44.0 + k;
      par.NumPoints = 10;
      TCalibLine& mer = d.CalLines[static_cast<std::size_t>(10 + k)];
      mer.LineType = gtlMeridian;
      mer.LineValue = 5.0 + k;
      mer.NumPoints = 10;
      for (int p = 0; p < 10; ++p) {
        par.CalPoints[static_cast<std::size_t>(p)] = TPoint{400 * p, 300 * k + p * p};
        mer.CalPoints[static_cast<std::size_t>(p)] = TPoint{400 * k + p * p, 300 * p};
      }
    }
  } else if (model == cmUTM) {
    d.UTMZone = 32;
    d.NumCalQuads = 200;
    for (int i = 0; i < 200; ++i)
      d.CalQuads[static_cast<std::size_t>(i)] =
          TCalQuad{5000000.0 - 10.0 * s[i].Y + 0.3 * s[i].X, 400000.0 + 10.0 * s[i].X, s[i].X, s[i].Y};
  } else {
    d.NumCalQuads = 200;
    for (int i = 0; i < 200; ++i)
      d.CalQuads[static_cast<std::size_t>(i)] = TCalQuad{s[i].Lat, s[i].Long, s[i].X, s[i].Y};
  }
  e.SetCalibData(d);
  e.RecalcCalibration(W, H);
  return e;
}

void BM_Refit(benchmark::State& state) {
  const auto model = static_cast<TCalibModel>(state.range(0));
  TCalibrationEngine e = Engine(model);
  for (auto _ : state) {
    e.RecalcCalibration(W, H);
    benchmark::DoNotOptimize(e.ConicPars());
  }
  state.SetLabel(std::string(CalibModelNames[static_cast<std::size_t>(model)]));
}
BENCHMARK(BM_Refit)
    ->Arg(cmParabolicIp)
    ->Arg(cmBiquadraticPn)
    ->Arg(cmConicConformal)
    ->Arg(cmMillerCylindrical)
    ->Arg(cmEquiRect)
    ->Arg(cmUTM)
    ->Unit(benchmark::kMicrosecond);

#ifdef ORV_HAVE_GDAL
// GDAL fits both directions of a polynomial of the given order when the transformer is created.
void BM_GdalGCPFit(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const auto s = Samples();
  std::vector<GDAL_GCP> gcps(s.size());
  char empty[1] = "";
  for (std::size_t i = 0; i < s.size(); ++i)
    gcps[i] = GDAL_GCP{empty, empty, double(s[i].X), double(s[i].Y), s[i].Long, s[i].Lat, 0.0};
  for (auto _ : state) {
    void* t = GDALCreateGCPTransformer(static_cast<int>(gcps.size()), gcps.data(), order, 0);
    benchmark::DoNotOptimize(t);
    if (t) GDALDestroyGCPTransformer(t);
  }
  state.SetLabel(order == 1 ? "GDAL order 1 (peer of equirect)" : "GDAL order 2 (peer of biquadraticpn)");
}
BENCHMARK(BM_GdalGCPFit)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
#endif

// Prints each refit time as a ratio to GDAL's fit of the same order (order 2 for the models
// without a GDAL counterpart).
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions only the medians count; single runs count as they are.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const double t = r.GetAdjustedRealTime();
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      if (name == "BM_GdalGCPFit/1") FGdal1 = t;
      if (name == "BM_GdalGCPFit/2") FGdal2 = t;
      if (r.run_name.function_name == "BM_Refit") FRefits[r.report_label] = {t, r.GetAdjustedCPUTime()};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nRefit of 200 points (wall and CPU microseconds) and wall-time ratio to GDAL's GCP polynomial "
        "fit:\n");
    for (const auto& [label, times] : FRefits) {
      const auto [t, cpu] = times;
      const bool affine = label == "equirect" || label == "utm";
      const double peer = affine ? FGdal1 : FGdal2;
      if (peer > 0)
        std::printf("  %-18s %9.1f us wall %9.1f us CPU   %6.2f x GDAL order %d\n", label.c_str(), t, cpu,
                    t / peer, affine ? 1 : 2);
      else
        std::printf("  %-18s %9.1f us wall %9.1f us CPU\n", label.c_str(), t, cpu);
    }
  }

 private:
  double FGdal1 = 0, FGdal2 = 0;
  std::map<std::string, std::pair<double, double>> FRefits;  // wall and CPU time
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
