// TCurveFit: least-squares line and parabola on centred, scaled data; pair statistics.
#include <base/curvefit.h>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Number of distinct values in v, counting at most `limit`.
int DistinctUpTo(const std::vector<double>& v, int limit) {
  std::vector<double> seen;
  for (double x : v) {
    if (std::find(seen.begin(), seen.end(), x) == seen.end()) {
      seen.push_back(x);
      if (static_cast<int>(seen.size()) >= limit) break;
    }
  }
  return static_cast<int>(seen.size());
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// R² of predictions f(x) against y.
template <typename F>
double RSquared(const std::vector<double>& x, const std::vector<double>& y, F f) {
  const double my = Mean(y);
  double ssRes = 0, ssTot = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double r = y[i] - f(x[i]);
    ssRes += r * r;
    ssTot += (y[i] - my) * (y[i] - my);
  }
  if (ssTot == 0) return ssRes == 0 ? 1.0 : 0.0;
  return std::clamp(1.0 - ssRes / ssTot, 0.0, 1.0);
}

}  // namespace

void TCurveFit::EnterStatValue(double x, double y) {
  FX.push_back(x);
  FY.push_back(y);
}

bool TCurveFit::CalcLinFit(double& k, double& d, double& quality) const {
  k = d = quality = 0;
  if (DistinctUpTo(FX, 2) < 2) return false;
  const double mx = Mean(FX), my = Mean(FY);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < FX.size(); ++i) {
    sxx += (FX[i] - mx) * (FX[i] - mx);
    sxy += (FX[i] - mx) * (FY[i] - my);
  }
  const double kk = sxy / sxx, dd = my - kk * mx;
  if (!(sxx > 0) || !std::isfinite(sxx) || !std::isfinite(kk) || !std::isfinite(dd)) return false;
  const double q = RSquared(FX, FY, [&](double x) { return kk * x + dd; });
  if (!std::isfinite(q)) return false;
  k = kk;
  d = dd;
  quality = q;
  return true;
}

bool TCurveFit::CalcParabolFit(double& k0, double& k1, double& k2, double& quality) const {
  k0 = k1 = k2 = quality = 0;
  if (DistinctUpTo(FX, 3) < 3) return false;
  const std::size_t n = FX.size();
  // t = (x - m) / s lies in [-1, 1]; fit y = a + b·t + c·t² by Householder QR of the n × 3
  // design matrix, which avoids the squared condition number of the normal equations.
  const double m = Mean(FX);
  double s = 0;
  for (double x : FX) s = std::max(s, std::fabs(x - m));
  // The x² coefficient is c / s²: s² must be a finite, non-zero double.
  if (!(s * s > 0) || !std::isfinite(s * s)) return false;
  std::vector<double> a(n * 3), b(FY);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = (FX[i] - m) / s;
    a[i] = 1;
    a[n + i] = t;
    a[2 * n + i] = t * t;
  }
  double r[3][3] = {};
  for (std::size_t j = 0; j < 3; ++j) {
    double* col = &a[j * n];
    double norm = 0;
    for (std::size_t i = j; i < n; ++i) norm = std::hypot(norm, col[i]);
    if (!(norm > 0)) return false;
    const double alpha = col[j] > 0 ? -norm : norm;
    // v = col[j..] - alpha·e1, stored in place; apply H = I - 2vvᵀ/vᵀv to later columns and b.
    col[j] -= alpha;
    double vv = 0;
    for (std::size_t i = j; i < n; ++i) vv += col[i] * col[i];
    auto reflect = [&](double* w) {
      double dot = 0;
      for (std::size_t i = j; i < n; ++i) dot += col[i] * w[i];
      const double f = 2 * dot / vv;
      for (std::size_t i = j; i < n; ++i) w[i] -= f * col[i];
    };
    for (std::size_t k = j + 1; k < 3; ++k) reflect(&a[k * n]);
    reflect(b.data());
    r[j][j] = alpha;
    for (std::size_t k = j + 1; k < 3; ++k) r[j][k] = a[k * n + j];
  }
  // Nearly coincident abscissas leave a negligible diagonal: the parabola is not determined.
  const double scale = std::max({std::fabs(r[0][0]), std::fabs(r[1][1]), std::fabs(r[2][2])});
  for (int j = 0; j < 3; ++j)
    if (std::fabs(r[j][j]) <= scale * 1e-12) return false;
  double c[3];
  for (int j = 2; j >= 0; --j) {
    double v = b[static_cast<std::size_t>(j)];
    for (int k = j + 1; k < 3; ++k) v -= r[j][k] * c[k];
    c[j] = v / r[j][j];
  }
  // Back to x: y = a + b(x-m)/s + c(x-m)²/s².
  const double q2 = c[2] / (s * s);
  const double q1 = c[1] / s - 2 * q2 * m;
  const double q0 = c[0] - c[1] * m / s + q2 * m * m;
  if (!std::isfinite(q0) || !std::isfinite(q1) || !std::isfinite(q2)) return false;
  const double q = RSquared(FX, FY, [&](double x) {
    const double t = (x - m) / s;
    return c[0] + c[1] * t + c[2] * t * t;
  });
  if (!std::isfinite(q)) return false;
  k0 = q0;
  k1 = q1;
  k2 = q2;
  quality = q;
  return true;
}

bool TCurveFit::CalcStatistics(int& count, double& meanX, double& meanY, double& stdDevX, double& stdDevY,
                               double& meanDiff, double& stdDevDiff, double& correlation) const {
  count = NumData();
  meanX = meanY = stdDevX = stdDevY = meanDiff = stdDevDiff = correlation = 0;
  if (count == 0) return false;
  meanX = Mean(FX);
  meanY = Mean(FY);
  double sxx = 0, syy = 0, sxy = 0, sdd = 0, sd = 0;
  for (std::size_t i = 0; i < FX.size(); ++i) sd += FX[i] - FY[i];
  meanDiff = sd / count;
  for (std::size_t i = 0; i < FX.size(); ++i) {
    const double dx = FX[i] - meanX, dy = FY[i] - meanY, dd = FX[i] - FY[i] - meanDiff;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    sdd += dd * dd;
  }
  if (count >= 2) {
    stdDevX = std::sqrt(sxx / (count - 1));
    stdDevY = std::sqrt(syy / (count - 1));
    stdDevDiff = std::sqrt(sdd / (count - 1));
  }
  if (sxx > 0 && syy > 0) correlation = std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
  return true;
}

}  // namespace orv
