// Model fits (biquadratic, affine, Miller cylindrical, conic conformal), calibration quality and residuals.
#include <base/rounding.h>
#include <geomap/calib/calibration.h>
#include <geomap/calib/leastsquares_p.h>
#include <geomap/calib/linefit_p.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Centring and scaling of one column: u' = (u − Mean)/Scale, so that u' lies in −1..1.
struct TColumnScale {
  double Mean = 0;
  double Scale = 1;
};

TColumnScale ScaleOf(const std::vector<double>& u) {
  TColumnScale s;
  if (u.empty()) return s;
  double sum = 0;
  for (double v : u) sum += v;
  s.Mean = sum / static_cast<double>(u.size());
  double m = 0;
  for (double v : u) m = std::max(m, std::fabs(v - s.Mean));
  s.Scale = (m > 0 && std::isfinite(m)) ? m : 1.0;
  return s;
}

// Least squares of t1 and t2 against the polynomial terms of (u, v) up to `order` (1: three
// terms, 2: six terms), solved in centred and scaled columns and expanded back into raw
// coefficients. out[0..terms-1] receives the coefficients for t1, out[terms..2·terms-1] those for
// t2, each set only when its solve succeeds.
void FitPolynomial(const std::vector<double>& u, const std::vector<double>& v, const std::vector<double>& t1,
                   const std::vector<double>& t2, int order, double* out) {
  const int n = static_cast<int>(u.size());
  const int terms = order == 1 ? 3 : 6;
  const TColumnScale su = ScaleOf(u), sv = ScaleOf(v);
  TDenseMatrix design(n, terms);
  for (int i = 0; i < n; ++i) {
    const double a = (u[static_cast<std::size_t>(i)] - su.Mean) / su.Scale;
    const double b = (v[static_cast<std::size_t>(i)] - sv.Mean) / sv.Scale;
    design.At(i, 0) = 1.0;
    design.At(i, 1) = a;
    design.At(i, 2) = b;
    if (terms == 6) {
      design.At(i, 3) = a * a;
      design.At(i, 4) = a * b;
      design.At(i, 5) = b * b;
    }
  }
  // u' = α·u + β, v' = γ·v + δ.
  const double al = 1.0 / su.Scale, be = -su.Mean / su.Scale;
  const double ga = 1.0 / sv.Scale, de = -sv.Mean / sv.Scale;
  for (int pass = 0; pass < 2; ++pass) {
    TDenseMatrix a = design;  // the solver overwrites its matrix
    std::vector<double> d;
    bool rankDeficient = false;
    if (!SolveLeastSquares(a, pass == 0 ? t1 : t2, d, nullptr, rankDeficient)) continue;
    double c[6] = {0, 0, 0, 0, 0, 0};
    if (terms == 3) {
      c[0] = d[0] + d[1] * be + d[2] * de;
      c[1] = d[1] * al;
      c[2] = d[2] * ga;
    } else {
      c[0] = d[0] + d[1] * be + d[2] * de + d[3] * be * be + d[4] * be * de + d[5] * de * de;
      c[1] = d[1] * al + 2.0 * d[3] * al * be + d[4] * al * de;
      c[2] = d[2] * ga + d[4] * be * ga + 2.0 * d[5] * ga * de;
      c[3] = d[3] * al * al;
      c[4] = d[4] * al * ga;
      c[5] = d[5] * ga * ga;
    }
    bool finite = true;
    for (int k = 0; k < terms; ++k) finite = finite && std::isfinite(c[k]);
    if (!finite) continue;
    std::copy(c, c + terms, out + pass * terms);
  }
}

// Distances from (px, py) and angles about it of n pixel positions. On x86-64 a second copy
// compiled for AVX2 is chosen at run time where the processor has it: it handles four values per
// instruction instead of two. AVX2 alone does not contract into fused multiply-adds, so both
// copies give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void PolarAboutPole(const double* X, const double* Y, int n, double px, double py, double* R, double* T) {
  for (int i = 0; i < n; ++i) {
    const double dx = X[i] - px, dy = Y[i] - py;
    R[i] = std::sqrt(dx * dx + dy * dy);
    T[i] = FastAtanOfRatio(dx, dy);
  }
}

}  // namespace

void TCalibrationEngine::UpdateLongitudeReference() {
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  FLongRef = 0;
  FLongShift = false;
  FLongUnwrap = false;
  if (n < 1) return;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  std::vector<double> a;
  a.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double v = FCalibData.CalQuads[static_cast<std::size_t>(i)].Longitude;
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    a.push_back(v - 360.0 * std::floor((v + 180.0) / 360.0));  // into −180..180
  }
  if (a.empty()) return;
  FLongRef = (lo + hi) / 2;
  if (hi - lo <= 180.0) {  // an ordinary map: inputs are moved to its side, the points stay
    FLongShift = true;
    return;
  }
  // The points spread over more than half a circle as given. When, taken modulo 360°, they fit
  // into an arc of less than 180° that crosses the ±180° meridian, that arc is the map (points
  // were given as 170 and -170): centre the reference on it and unwrap. Otherwise the map is
  // meant to be that wide (longitudes given continuously, such as 0 to 200) and stays as given.
  std::sort(a.begin(), a.end());
  double gap = a.front() + 360.0 - a.back();  // the gap across ±180°
  double start = a.front();
  bool crossing = false;
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] - a[i - 1] > gap) {
      gap = a[i] - a[i - 1];
      start = a[i];
      crossing = true;
    }
  if (crossing && gap > 180.0) {
    FLongRef = start + (360.0 - gap) / 2;
    FLongShift = true;
    FLongUnwrap = true;
  }
}

double TCalibrationEngine::UnwrappedLongitude(int i) const noexcept {
  const double v = FCalibData.CalQuads[static_cast<std::size_t>(i)].Longitude;
  return FLongUnwrap ? ToMapSide(v) : v;
}

bool TCalibrationEngine::GatherCalQuads(bool unwrap, std::vector<double>& x, std::vector<double>& y,
                                        std::vector<double>& lat, std::vector<double>& lon) const {
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  if (n < 1) return false;
  x.resize(static_cast<std::size_t>(n));
  y.resize(static_cast<std::size_t>(n));
  lat.resize(static_cast<std::size_t>(n));
  lon.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const TCalQuad& q = FCalibData.CalQuads[k];
    x[k] = q.MapX;
    y[k] = q.MapY;
    lat[k] = q.Latitude;
    lon[k] = unwrap ? UnwrappedLongitude(i) : q.Longitude;
  }
  return true;
}

void TCalibrationEngine::CalcBiquadraticCalibration() {
  FCalParsPLSP.fill(0.0);
  FCalParsSPPL.fill(0.0);
  std::vector<double> x, y, lat, lon;
  if (!GatherCalQuads(true, x, y, lat, lon)) return;
  FitPolynomial(x, y, lat, lon, 2, FCalParsPLSP.data());
  FitPolynomial(lat, lon, x, y, 2, FCalParsSPPL.data());
}

void TCalibrationEngine::CalcEquiRectCalibration() {
  FEquRectSPPL.fill(0.0);
  FEquRectPLSP.fill(0.0);
  std::vector<double> x, y, lat, lon;
  if (!GatherCalQuads(FCalibModel != cmUTM, x, y, lat, lon)) return;  // eastings are never unwrapped
  FitPolynomial(x, y, lat, lon, 1, FEquRectPLSP.data());
  FitPolynomial(lat, lon, x, y, 1, FEquRectSPPL.data());
}

void TCalibrationEngine::CalcMillerCylCalibration() {
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  if (n < 3) return;
  std::vector<double> lam(n), mx(n), m(n), my(n);
  for (int i = 0; i < n; ++i) {
    const TCalQuad& q = FCalibData.CalQuads[static_cast<std::size_t>(i)];
    lam[i] = UnwrappedLongitude(i) * kPi / 180.0;
    mx[i] = q.MapX;
    m[i] = std::log(std::tan(0.4 * q.Latitude * kPi / 180.0 + kPi / 4));
    my[i] = q.MapY;
  }
  double k3 = 0, d4 = 0, k1 = 0, d2 = 0;
  // Both lines must be defined (two distinct longitudes and two distinct latitudes); otherwise
  // the previous parameters stay, as they do with too few points.
  if (!FitStraightLine(lam.data(), mx.data(), n, k3, d4)) return;
  if (!FitStraightLine(m.data(), my.data(), n, k1, d2)) return;
  FMillercylPar = {k1, d2, k3, d4};
}

// Straight-line fits of latitude against the distance from (px, py) and of longitude against the
// angle about it; `error` receives εφ² + ελ² (each the mean squared residual of its line), or
// infinity when either fit is undefined. The caller keeps the pole off the rows of the points,
// so every point has an angle. One pass accumulates sums about the first point's values; the
// residual sums follow from them (Syy − Sxy²/Sxx), which is what makes 500 candidates per edit
// affordable.
void TCalibrationEngine::ConicInnerFit(double px, double py, double& error) {
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  error = std::numeric_limits<double>::infinity();
  if (n < 2) return;
  const double* la = FScratchLat.data();
  const double* lo = FScratchLon.data();
  const double* X = FScratchX.data();
  const double* Y = FScratchY.data();
  // Distances and angles first, in a loop without dependencies between points (it vectorises),
  // then the sums.
  double* R = FScratchR.data();
  double* T = FScratchT.data();
  PolarAboutPole(X, Y, n, px, py, R, T);
  const double r0 = R[0], t0 = T[0], la0 = la[0], lo0 = lo[0];
  double sr = 0, srr = 0, sa = 0, saa = 0, sra = 0;
  double st = 0, stt = 0, so = 0, soo = 0, sto = 0;
  for (int i = 0; i < n; ++i) {
    const double r = R[i] - r0, t = T[i] - t0;
    const double a = la[i] - la0, o = lo[i] - lo0;
    sr += r;
    srr += r * r;
    sa += a;
    saa += a * a;
    sra += r * a;
    st += t;
    stt += t * t;
    so += o;
    soo += o * o;
    sto += t * o;
  }
  const double nn = n;
  const double cxx = srr - sr * sr / nn, cxy = sra - sr * sa / nn, cyy = saa - sa * sa / nn;
  const double dxx = stt - st * st / nn, dxy = sto - st * so / nn, dyy = soo - so * so / nn;
  // Fewer than two distinct abscissae: the line is undefined (the tiny bound absorbs rounding
  // of sums whose exact value is 0).
  if (!(cxx > 1e-18 * (1.0 + srr)) || !(dxx > 1e-18 * (stt + 1e-300))) return;
  const double k3 = cxy / cxx, k5 = dxy / dxx;
  const double d4 = (sa - k3 * sr) / nn + la0 - k3 * r0;
  const double d6 = (so - k5 * st) / nn + lo0 - k5 * t0;
  const double el = std::max(0.0, cyy - cxy * k3), eo = std::max(0.0, dyy - dxy * k5);
  const double e = (el + eo) / nn;
  if (!std::isfinite(e) || !std::isfinite(k3) || !std::isfinite(k5) || !std::isfinite(d4) ||
      !std::isfinite(d6))
    return;
  error = e;
  FConicPars = {px, py, k3, d4, k5, d6};
}

void TCalibrationEngine::CalcConicCalibration(int MapImgWidth, int MapImgHeight) {
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  if (n < 3) return;
  FScratchR.resize(static_cast<std::size_t>(n));
  FScratchT.resize(static_cast<std::size_t>(n));
  FScratchX.resize(static_cast<std::size_t>(n));
  FScratchY.resize(static_cast<std::size_t>(n));
  FScratchLat.resize(static_cast<std::size_t>(n));
  FScratchLon.resize(static_cast<std::size_t>(n));
  std::int64_t minX = MapImgWidth, minY = MapImgHeight, maxX = 0, maxY = 0;
  std::int64_t lowY = std::numeric_limits<std::int64_t>::max(),
               highY = std::numeric_limits<std::int64_t>::min();
  double latSum = 0;
  for (int i = 0; i < n; ++i) {
    const TCalQuad& q = FCalibData.CalQuads[static_cast<std::size_t>(i)];
    minX = std::min<std::int64_t>(minX, q.MapX);
    maxX = std::max<std::int64_t>(maxX, q.MapX);
    minY = std::min<std::int64_t>(minY, q.MapY);
    maxY = std::max<std::int64_t>(maxY, q.MapY);
    lowY = std::min<std::int64_t>(lowY, q.MapY);
    highY = std::max<std::int64_t>(highY, q.MapY);
    FScratchX[static_cast<std::size_t>(i)] = q.MapX;
    FScratchY[static_cast<std::size_t>(i)] = q.MapY;
    FScratchLat[static_cast<std::size_t>(i)] = q.Latitude;
    FScratchLon[static_cast<std::size_t>(i)] = UnwrappedLongitude(i);
    latSum += q.Latitude;
  }
  // The transform puts points of non-negative latitude below the pole and points of negative
  // latitude above it; a pole on the other side would mirror the points.
  const bool poleAbove = latSum / n >= 0.0;
  std::int64_t cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const std::array<double, 6> saved = FConicPars;
  std::array<double, 6> bestSet{};
  double best = 1e10;
  bool found = false;
  for (std::int64_t s = 1000000; s > 0; s /= 2) {
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        const std::int64_t px = cx + s * i, py = cy + s * j;
        if (poleAbove ? py >= lowY : py <= highY) continue;
        // The centre of a later step is the best pole so far: its error cannot beat itself.
        if (found && static_cast<double>(px) == bestSet[0] && static_cast<double>(py) == bestSet[1]) continue;
        double err = 0;
        ConicInnerFit(static_cast<double>(px), static_cast<double>(py), err);
        if (err < best) {
          best = err;
          bestSet = FConicPars;
          found = true;
        }
      }
    if (found) {
      cx = NRound64(bestSet[0]);
      cy = NRound64(bestSet[1]);
    }
  }
  FConicPars = found ? bestSet : saved;
}

void TCalibrationEngine::CalibQuality(double& QualX, double& QualY) const {
  QualX = 0;
  QualY = 0;
  if (!ModelUsesCalQuads(FCalibModel)) return;
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  std::vector<double> dx, dy;
  for (int i = 0; i < n; ++i) {
    const TCalQuad& q = FCalibData.CalQuads[static_cast<std::size_t>(i)];
    std::int32_t x = 0, y = 0;
    const bool ok = FCalibModel == cmUTM ? CalcPixelCoordsUTM(q.Latitude, q.Longitude, x, y)
                                         : CalcPixelCoords(q.Latitude, q.Longitude, x, y);
    if (!ok) continue;
    dx.push_back(static_cast<double>(q.MapX) - x);
    dy.push_back(static_cast<double>(q.MapY) - y);
  }
  auto spread = [](const std::vector<double>& d) {
    const std::size_t m = d.size();
    if (m < 2) return 0.0;
    double mean = 0;
    for (double v : d) mean += v;
    mean /= static_cast<double>(m);
    double ss = 0;
    for (double v : d) ss += (v - mean) * (v - mean);
    return std::sqrt(ss / static_cast<double>(m - 1));
  };
  QualX = spread(dx);
  QualY = spread(dy);
}

void SummarizeResiduals(TCalibResiduals& Residuals) noexcept {
  double sx = 0, sy = 0, worst = -1;
  int valid = 0;
  Residuals.Worst = 0;
  for (const TCalibResidual& r : Residuals.Points) {
    if (!r.Valid) continue;
    sx += r.ErrorX * r.ErrorX;
    sy += r.ErrorY * r.ErrorY;
    ++valid;
    if (r.Distance > worst) {
      worst = r.Distance;
      Residuals.Worst = r.Index;
    }
  }
  Residuals.RMSEX = valid > 0 ? std::sqrt(sx / valid) : 0;
  Residuals.RMSEY = valid > 0 ? std::sqrt(sy / valid) : 0;
  Residuals.RMSE = valid > 0 ? std::sqrt((sx + sy) / valid) : 0;
}

TCalibResiduals TCalibrationEngine::CalibResiduals() const {
  TCalibResiduals result;
  if (!ModelUsesCalQuads(FCalibModel)) return result;
  const int n = std::clamp(FCalibData.NumCalQuads, 0, MaxCalQuads);
  for (int i = 0; i < n; ++i) {
    const TCalQuad& q = FCalibData.CalQuads[static_cast<std::size_t>(i)];
    TCalibResidual r;
    r.Index = i + 1;
    double x = 0, y = 0;
    bool ok = false;
    if (FCalibModel == cmUTM) {
      x = FEquRectSPPL[0] + FEquRectSPPL[1] * q.Latitude + FEquRectSPPL[2] * q.Longitude;
      y = FEquRectSPPL[3] + FEquRectSPPL[4] * q.Latitude + FEquRectSPPL[5] * q.Longitude;
      ok = std::isfinite(x) && std::isfinite(y);
    } else {
      ok = CalcPixelCoordsF(q.Latitude, q.Longitude, x, y);
    }
    if (ok) {
      r.Valid = true;
      r.ErrorX = x - q.MapX;
      r.ErrorY = y - q.MapY;
      r.Distance = std::hypot(r.ErrorX, r.ErrorY);
    }
    result.Points.push_back(r);
  }
  SummarizeResiduals(result);
  return result;
}

}  // namespace orv
