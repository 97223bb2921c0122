// Refit of 200 calibration points for every model, with GDAL's polynomial GCP fit as the peer of
// the polynomial and affine models; before timing, both sides' fits are checked to agree.
#include <geomap/calib/calibration.h>

#include <benchmark/benchmark.h>

#include "compare.h"

#include <cmath>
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
int GDALGCPTransform(void* pTransformArg, int bDstToSrc, int nPointCount, double* x, double* y, double* z,
                     int* panSuccess);
}
#endif

namespace {

using namespace orv;
namespace bench = orv::bench;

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

// ---- Agreement checks ---------------------------------------------------------------------------

#ifdef ORV_HAVE_GDAL
// GDAL's fit of the given order to (pixel, line) -> (X, Y) points, and its transform of one pixel.
class TGdalFit {
 public:
  TGdalFit(const std::vector<GDAL_GCP>& gcps, int order)
      : FT(GDALCreateGCPTransformer(static_cast<int>(gcps.size()), gcps.data(), order, 0)) {}
  ~TGdalFit() {
    if (FT) GDALDestroyGCPTransformer(FT);
  }
  TGdalFit(const TGdalFit&) = delete;
  TGdalFit& operator=(const TGdalFit&) = delete;
  bool Valid() const { return FT != nullptr; }
  /// X and Y at pixel (x, y); false when GDAL cannot transform it.
  bool At(double x, double y, double& X, double& Y) const {
    double z = 0;
    int ok = 0;
    X = x, Y = y;
    return GDALGCPTransform(FT, 0, 1, &X, &Y, &z, &ok) != 0 && ok != 0;
  }

 private:
  void* FT;
};

// Our refit and GDAL's polynomial of the same order, fitted to the benchmark's 200 points, give
// the same latitude and longitude at every point within 1e-6 degrees.
void CheckGeoFit(bench::TAgreement& a, TCalibModel model, int order) {
  const auto s = Samples();
  std::vector<GDAL_GCP> gcps(s.size());
  char empty[1] = "";
  for (std::size_t i = 0; i < s.size(); ++i)
    gcps[i] = GDAL_GCP{empty, empty, double(s[i].X), double(s[i].Y), s[i].Long, s[i].Lat, 0.0};
  const TGdalFit gdal(gcps, order);
  if (!gdal.Valid()) return a.Fail("GDAL could not fit the points");
  const TCalibrationEngine e = Engine(model);
  for (const TSample& p : s) {
    double lat = 0, lon = 0, glat = 0, glon = 0;
    const std::string at = "pixel " + std::to_string(p.X) + "," + std::to_string(p.Y);
    if (!e.CalcGeoCoords(p.X, p.Y, lat, lon)) a.Fail(at + ": no position from our fit");
    if (!gdal.At(p.X, p.Y, glon, glat)) a.Fail(at + ": no position from GDAL's fit");
    a.Near(at + " latitude", lat, glat, 1e-6);
    a.Near(at + " longitude", lon, glon, 1e-6);
  }
}

// The UTM model fits northing and easting with the same affine least squares as GDAL's first
// order; GDAL fitted to the same 200 (pixel, northing, easting) points gives the same metres
// within 1 mm. (The timed peer fits the latitudes and longitudes: the same work on other numbers.)
void CheckUTMFit(bench::TAgreement& a) {
  const TCalibrationEngine e = Engine(cmUTM);
  const TCalibData& d = e.CalibData();
  std::vector<GDAL_GCP> gcps(static_cast<std::size_t>(d.NumCalQuads));
  char empty[1] = "";
  for (std::size_t i = 0; i < gcps.size(); ++i) {
    const TCalQuad& q = d.CalQuads[i];
    gcps[i] = GDAL_GCP{empty, empty, double(q.MapX), double(q.MapY), q.Longitude, q.Latitude, 0.0};
  }
  const TGdalFit gdal(gcps, 1);
  if (!gdal.Valid()) return a.Fail("GDAL could not fit the points");
  const auto& c = e.EquRectPLSP();
  for (const GDAL_GCP& g : gcps) {
    const double x = g.dfGCPPixel, y = g.dfGCPLine;
    double east = 0, north = 0;
    const std::string at = "pixel " + std::to_string(x) + "," + std::to_string(y);
    if (!gdal.At(x, y, east, north)) a.Fail(at + ": no position from GDAL's fit");
    a.Near(at + " northing", c[0] + c[1] * x + c[2] * y, north, 1e-3);
    a.Near(at + " easting", c[3] + c[4] * x + c[5] * y, east, 1e-3);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::TPair> pairs;
#ifdef ORV_HAVE_GDAL
  // The conic conformal, Miller cylindrical and parabolic fits have no counterpart in GDAL: their
  // refit times appear in the benchmark's own output only.
  pairs = {
      {"refit equirect, GDAL order 1", "BM_Refit/" + std::to_string(cmEquiRect), "BM_GdalGCPFit/1",
       [](bench::TAgreement& a) { CheckGeoFit(a, cmEquiRect, 1); }},
      {"refit biquadraticpn, GDAL order 2", "BM_Refit/" + std::to_string(cmBiquadraticPn), "BM_GdalGCPFit/2",
       [](bench::TAgreement& a) { CheckGeoFit(a, cmBiquadraticPn, 2); }},
      {"refit utm, GDAL order 1", "BM_Refit/" + std::to_string(cmUTM), "BM_GdalGCPFit/1", CheckUTMFit},
  };
#endif
  return bench::RunComparisons(argc, argv, pairs);
}
