// Golub–Reinsch singular value decomposition and the minimum-norm least-squares solution built on it.
#include <geomap/calib/leastsquares_p.h>

#include <base/mathfeedback.h>
#include <base/matrix.h>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// √(a² + b²) without destructive underflow or overflow.
double Pythag(double a, double b) {
  // Dividing by the larger magnitude keeps the squared ratio at most 1, so nothing overflows; for
  // a = 3e200 and b = 4e200, r = 0.75 and the result is 4e200·√1.5625 = 5e200, although squaring
  // either input would overflow.
  const double absa = std::fabs(a);
  const double absb = std::fabs(b);
  if (absa > absb) {
    const double r = absb / absa;
    return absa * std::sqrt(1.0 + r * r);
  }
  // Both inputs are zero here, so 0 is returned instead of dividing 0 by 0.
  if (absb == 0.0) return 0.0;
  const double r = absa / absb;
  return absb * std::sqrt(1.0 + r * r);
}

// Returns |a| with the sign of b, and a zero b counts as positive. The Householder steps use it so
// that g has the opposite sign of f, and f − g adds magnitudes instead of cancelling.
double SignOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Decomposes a (m × n, m ≥ n, row-major) into U (in a), w and v (n × n, row-major).
// Returns false when aborted or when a singular value did not converge.
bool Svd(std::vector<double>& a, int m, int n, std::vector<double>& w, std::vector<double>& v) {
  // Both arrays are row-major with n columns. a must already hold m·n cells, and v is sized below
  // before V is used.
  auto A = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * n + c]; };
  auto V = [&](int r, int c) -> double& { return v[static_cast<std::size_t>(r) * n + c]; };
  // rv1 ends up holding the superdiagonal of the bidiagonal form. rv1[0] stays 0 because the first
  // pass writes scale·g while both are still 0.
  std::vector<double> rv1(static_cast<std::size_t>(n), 0.0);
  w.assign(static_cast<std::size_t>(n), 0.0);
  v.assign(static_cast<std::size_t>(n) * n, 0.0);
  bool ok = true;
  // g and scale carry over between passes of step 1: each pass first stores the previous row
  // reflection's scale·g as its superdiagonal element.
  double g = 0, scale = 0, anorm = 0, s = 0, f = 0, h = 0;
  int l = 0;

  // 1. Householder reduction to bidiagonal form.
  for (int i = 0; i < n; ++i) {
    // A true result from the progress step means abort. The arrays are then left partly
    // transformed.
    if (MathProgressStep()) return false;
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0.0;
    if (i < m) {
      // Scaling the column by its sum of absolute values keeps the sum of squares from overflowing
      // or underflowing. An all-zero column skips the reflection and leaves w[i] at 0.
      for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
      if (scale != 0.0) {
        for (int k = i; k < m; ++k) {
          A(k, i) /= scale;
          s += A(k, i) * A(k, i);
        }
        f = A(i, i);
        g = -SignOf(std::sqrt(s), f);
        // h = f·g − s is the negative normalising factor of the reflection; with f and g of
        // opposite signs it is non-zero whenever s is.
        h = f * g - s;
        A(i, i) = f - g;
        for (int j = l; j < n; ++j) {
          s = 0.0;
          for (int k = i; k < m; ++k) s += A(k, i) * A(k, j);
          f = s / h;
          for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
        }
        // This restores the stored Householder vector to its unscaled size; steps 2 and 3 read it
        // back from a.
        for (int k = i; k < m; ++k) A(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    // The last column has nothing to its right, so it gets no row reflection.
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(A(i, k));
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        f = A(i, l);
        g = -SignOf(std::sqrt(s), f);
        h = f * g - s;
        A(i, l) = f - g;
        // rv1[l..n-1] briefly holds the scaled reflection row; later passes overwrite these
        // entries with superdiagonal values.
        for (int k = l; k < n; ++k) rv1[k] = A(i, k) / h;
        for (int j = l; j < m; ++j) {
          s = 0.0;
          for (int k = l; k < n; ++k) s += A(j, k) * A(i, k);
          for (int k = l; k < n; ++k) A(j, k) += s * rv1[k];
        }
        for (int k = l; k < n; ++k) A(i, k) *= scale;
      }
    }
    // anorm, the largest |diagonal| + |superdiagonal|, is the negligibility scale of step 4: a
    // value counts as zero when adding it to anorm leaves anorm unchanged.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }

  // 2. Accumulation of the right-hand transformations.
  for (int i = n - 1; i >= 0; --i) {
    if (MathProgressStep()) return false;
    if (i < n - 1) {
      if (g != 0.0) {
        for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;  // two divisions avoid underflow
        for (int j = l; j < n; ++j) {
          s = 0.0;
          for (int k = l; k < n; ++k) s += A(i, k) * V(k, j);
          for (int k = l; k < n; ++k) V(k, j) += s * V(k, i);
        }
      }
      // Row and column i right of the diagonal are cleared before the identity entry is set.
      for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
    }
    V(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }

  // 3. Accumulation of the left-hand transformations.
  for (int i = std::min(m, n) - 1; i >= 0; --i) {
    if (MathProgressStep()) return false;
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        s = 0.0;
        for (int k = l; k < m; ++k) s += A(k, i) * A(k, j);
        f = (s / A(i, i)) * g;
        for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      // For a zero singular value the column is cleared, and the next step makes it a unit vector.
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }

  // 4. Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps.
  for (int k = n - 1; k >= 0; --k) {
    if (MathProgressStep()) return false;
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      int nm = 0;
      for (l = k; l >= 0; --l) {  // test for splitting; rv1[0] is always 0
        nm = l - 1;
        // A negligible rv1[l] splits off the block l..k with nothing to cancel. A negligible
        // w[l-1] instead leaves flag set, and the rotations below zero rv1[l].
        if (std::fabs(rv1[l]) + anorm == anorm) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }
      if (flag) {  // cancellation of rv1[l] when l > 0
        double c = 0.0;
        s = 1.0;
        for (int i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          h = Pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int j = 0; j < m; ++j) {
            const double y = A(j, nm);
            const double z = A(j, i);
            A(j, nm) = y * c + z * s;
            A(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {  // converged: make the singular value non-negative
        if (z < 0.0) {
          w[k] = -z;
          // Negating column k of V compensates the sign change of w[k], so U·W·Vᵀ is unchanged.
          for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
        }
        break;
      }
      if (its == 30) {
        ok = false;  // no convergence; finish the remaining values all the same
        break;
      }
      double x = w[l];  // shift from the bottom 2 × 2 minor
      nm = k - 1;
      double y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
      double c = 1.0;
      s = 1.0;
      // Each j chases the bulge down one step with two Givens rotations: one mixes columns j and i
      // of V, and the other mixes the same columns of U.
      for (int j = l; j <= nm; ++j) {  // next QR transformation
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 0; jj < n; ++jj) {
          x = V(jj, j);
          z = V(jj, i);
          V(jj, j) = x * c + z * s;
          V(jj, i) = z * c - x * s;
        }
        z = Pythag(f, h);
        w[j] = z;
        // When z is 0 the rotation from the previous step is kept, since any rotation serves
        // there.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 0; jj < m; ++jj) {
          y = A(jj, j);
          z = A(jj, i);
          A(jj, j) = y * c + z * s;
          A(jj, i) = z * c - y * s;
        }
      }
      // After the sweep the bulge is gone: rv1[l] is cleared, and rv1[k] and w[k] get the new
      // bottom values.
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  return ok;
}

}  // namespace

bool SolveLeastSquares(TDenseMatrix& A, const std::vector<double>& b, std::vector<double>& x,
                       std::vector<double>* stdDev, bool& rankDeficient) {
  // rankDeficient is cleared before any early return, so every false result leaves it false.
  rankDeficient = false;
  const int m = A.Rows;
  const int n = A.Cols;
  // b may be longer than m, and its extra entries are ignored. A.Values must have exactly m·n
  // cells.
  if (m < 1 || n < 1 || b.size() < static_cast<std::size_t>(m) ||
      A.Values.size() != static_cast<std::size_t>(m) * static_cast<std::size_t>(n))
    return false;
  for (double value : A.Values)
    if (!std::isfinite(value)) return false;
  for (int r = 0; r < m; ++r)
    if (!std::isfinite(b[static_cast<std::size_t>(r)])) return false;

  // The decomposition needs at least as many rows as columns; rows of zeros change neither the
  // least-squares solution nor its minimum norm.
  const int mm = std::max(m, n);
  // For m < n the copy is padded with zero rows: a 2 × 3 system gives mm = 3 and 9 cells, with the
  // last row zero.
  std::vector<double> u(static_cast<std::size_t>(mm) * n, 0.0);
  std::copy(A.Values.begin(), A.Values.end(), u.begin());
  std::vector<double> w, v;
  const bool decomposed = Svd(u, mm, n, w, v);
  // The first m rows of U are written back into A before success is checked, so A is overwritten
  // even when the decomposition fails.
  std::copy(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(A.Values.size()), A.Values.begin());
  if (!decomposed) return false;

  double wmax = 0.0;
  for (double wi : w) wmax = std::max(wmax, wi);
  // With wmax = 2 the threshold is 2e-14, and a singular value of 1e-15 is zeroed. If every value
  // is 0, the threshold is 0, nothing is flagged and x comes out all zeros.
  const double threshold = wmax * 1e-14;
  for (double& wi : w)
    if (wi < threshold) {
      wi = 0.0;
      rankDeficient = true;
    }

  // t = W⁺·Uᵀ·b uses only the first m rows of U, since the padded rows meet no b entries. Zeroed
  // singular values contribute nothing, which yields the minimum-norm solution x = V·t.
  std::vector<double> t(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    if (w[i] == 0.0) continue;
    double s = 0.0;
    for (int j = 0; j < m; ++j) s += u[static_cast<std::size_t>(j) * n + i] * b[static_cast<std::size_t>(j)];
    t[i] = s / w[i];
  }
  x.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += v[static_cast<std::size_t>(i) * n + j] * t[j];
    x[i] = s;
  }
  if (stdDev) {
    stdDev->assign(static_cast<std::size_t>(n), 0.0);
    // σᵢ is the root of the i-th diagonal entry of V·W⁻²·Vᵀ over the non-zero wⱼ; it is not scaled
    // by any residual.
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j)
        if (w[j] != 0.0) {
          const double q = v[static_cast<std::size_t>(i) * n + j] / w[j];
          s += q * q;
        }
      (*stdDev)[i] = std::sqrt(s);
    }
  }
  return true;
}

bool SolveLeastSquares(TMatrix& A, const TVector& b, TVector& x, TVector* stdDev, bool& rankDeficient) {
  rankDeficient = false;
  const int n = A.NrOfColumns();
  const int m = A.NrOfRows();
  if (m < 1 || n < 1 || b.NrOfElem() < m) return false;
  TDenseMatrix dense(m, n);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) dense.At(r, c) = A.GetVal(c + 1, r + 1);
  std::vector<double> rhs(static_cast<std::size_t>(m));
  for (int r = 0; r < m; ++r) rhs[static_cast<std::size_t>(r)] = b.GetVal(r + 1);
  std::vector<double> sol, sd;
  const bool ok = SolveLeastSquares(dense, rhs, sol, stdDev ? &sd : nullptr, rankDeficient);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) A.SetVal(c + 1, r + 1, dense.At(r, c));
  if (!ok) return false;
  // x and stdDev are resized and written only after success.
  x.SetVecSize(n);
  for (int c = 0; c < n; ++c) x.SetVal(c + 1, sol[static_cast<std::size_t>(c)]);
  if (stdDev) {
    stdDev->SetVecSize(n);
    for (int c = 0; c < n; ++c) stdDev->SetVal(c + 1, sd[static_cast<std::size_t>(c)]);
  }
  return true;
}

}  // namespace orv
