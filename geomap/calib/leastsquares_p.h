// Not installed: least-squares solution of an overdetermined (or underdetermined) linear system by singular
// value decomposition.
#pragma once

#include <cstddef>
#include <vector>

namespace orv {

class TMatrix;
class TVector;

/// A dense matrix of doubles stored row by row, for the solver's own use and for callers that
/// build design matrices without the base library's TMatrix. Cell (row r, column c), both from 0,
/// is Values[r * Cols + c].
struct TDenseMatrix {
  int Rows = 0;                ///< number of rows (observations)
  int Cols = 0;                ///< number of columns (unknowns)
  std::vector<double> Values;  ///< Rows * Cols cells, row by row
  /// A Rows × Cols matrix of zeros; negative sizes count as 0.
  TDenseMatrix(int rows, int cols)
      : Rows(rows < 0 ? 0 : rows),
        Cols(cols < 0 ? 0 : cols),
        Values(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Cols)) {}
  /// Cell (r, c), both from 0.
  double& At(int r, int c) { return Values[static_cast<std::size_t>(r) * Cols + c]; }
  /// Cell (r, c), both from 0.
  double At(int r, int c) const { return Values[static_cast<std::size_t>(r) * Cols + c]; }
};

/// Singular value decomposition A = U·W·Vᵀ by the Golub–Reinsch method (Householder reduction to
/// bidiagonal form, accumulation of the right-hand and left-hand transformations, implicitly
/// shifted QR sweeps), then the minimum-norm least-squares solution of A·x ≈ b.
///
/// - `A` (Rows × Cols, any shape, Rows < Cols included) is overwritten by U (its first Rows rows).
/// - `b` has Rows entries; `x` receives Cols coefficients, only on success.
/// - `stdDev`, when not null, receives Cols values σᵢ = √(Σⱼ Vᵢⱼ²/wⱼ²) over the non-zero wⱼ.
/// - `rankDeficient` is cleared first and set when a singular value below wmax·1e-14 was zeroed.
///
/// At the head of each pass of the four main loops the base library's progress counter ProcStat
/// is increased, MathFeedBackProc (when set) is called with it, and when AbortMathProc is set the
/// decomposition stops and the call returns false. A singular value that has not converged after
/// 30 QR sweeps makes the call return false (the remaining work still completes). Never throws
/// for finite input; non-finite input returns false.
bool SolveLeastSquares(TDenseMatrix& A, const std::vector<double>& b, std::vector<double>& x,
                       std::vector<double>* stdDev, bool& rankDeficient);

/// The same solve on the base library's types: `A` has n columns (unknowns) and m rows
/// (observations), cells (column, row) from 1, and is overwritten by U; `b` has m elements; `x`
/// is resized to n and written only on success; `stdDev`, when not null, is resized to n and
/// written on success. Progress, abort and failure rules as above.
bool SolveLeastSquares(TMatrix& A, const TVector& b, TVector& x, TVector* stdDev, bool& rankDeficient);

}  // namespace orv
