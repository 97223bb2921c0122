// TMatrix and TVector: dense matrices and vectors of doubles with indexes from 1.
#pragma once

#include <cstddef>
#include <vector>

namespace orv {

/// Dense matrix of doubles addressed (column, row) with both indexes from 1.
///
/// A new matrix has 0 columns and 0 rows. Resize keeps the values of the cells that exist before
/// and after and sets new cells to 0. Any index outside 1..NrOfColumns() or 1..NrOfRows() raises
/// EORVError; so does a negative size or one whose cell count does not fit memory arithmetic.
/// Copying (or Clone) gives an independent copy.
class TMatrix {
 public:
  /// An empty matrix (0 × 0).
  TMatrix() = default;
  /// A matrix of cols columns and rows rows, all 0.
  TMatrix(int cols, int rows) { Resize(cols, rows); }

  /// Changes the size to cols columns and rows rows (both ≥ 0), keeping overlapping cells.
  void Resize(int cols, int rows);
  /// Number of columns.
  int NrOfColumns() const noexcept { return FCols; }
  /// Number of rows.
  int NrOfRows() const noexcept { return FRows; }
  /// Stores v in cell (col, row).
  void SetVal(int col, int row, double v) { FData[Index(col, row)] = v; }
  /// The value of cell (col, row).
  double GetVal(int col, int row) const { return FData[Index(col, row)]; }
  /// Sets every cell to v.
  void Fill(double v) noexcept;
  /// An independent copy of the matrix.
  TMatrix Clone() const { return *this; }
  /// Makes this matrix an independent copy of source (size and values).
  void CopyFrom(const TMatrix& source) { *this = source; }

 private:
  std::size_t Index(int col, int row) const;
  int FCols = 0;
  int FRows = 0;
  std::vector<double> FData;  // column after column
};

/// Vector of doubles with indexes from 1. An index outside 1..NrOfElem() raises EORVError.
class TVector {
 public:
  /// An empty vector.
  TVector() = default;
  /// A vector of n elements, all 0.
  explicit TVector(int n) { SetVecSize(n); }

  /// Changes the number of elements (≥ 0), keeping the existing ones; new elements are 0.
  void SetVecSize(int n);
  /// Number of elements.
  int NrOfElem() const noexcept { return static_cast<int>(FData.size()); }
  /// Stores v at index ix.
  void SetVal(int ix, double v) { FData[Index(ix)] = v; }
  /// The value at index ix.
  double GetVal(int ix) const { return FData[Index(ix)]; }
  /// Sets every element to v.
  void Fill(double v) noexcept;

 private:
  std::size_t Index(int ix) const;
  std::vector<double> FData;
};

}  // namespace orv
