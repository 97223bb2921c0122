// TMatrix and TVector: checked indexing and resizing.
#include <base/matrix.h>

#include <base/errors.h>

#include <algorithm>
#include <limits>
#include <string>

namespace orv {

void TMatrix::Resize(int cols, int rows) {
  if (cols < 0 || rows < 0)
    throw EORVError("Invalid matrix size: " + std::to_string(cols) + " x " + std::to_string(rows));
  const std::size_t c = static_cast<std::size_t>(cols), r = static_cast<std::size_t>(rows);
  // Dividing rather than multiplying keeps c * r from wrapping around size_t, so an oversized cell
  // count is refused before allocating.
  if (c != 0 && r > std::vector<double>().max_size() / c)
    throw EORVError("Invalid matrix size: " + std::to_string(cols) + " x " + std::to_string(rows));
  // The checks run first, so a bad size throws even when it equals the current one.
  if (cols == FCols && rows == FRows) return;
  std::vector<double> data(c * r, 0.0);
  const std::size_t keepCols = std::min<std::size_t>(c, static_cast<std::size_t>(FCols));
  const std::size_t keepRows = std::min<std::size_t>(r, static_cast<std::size_t>(FRows));
  // Copies the overlap column by column, reading with the old row stride and writing with the new
  // one: 2×3 resized to 3×2 keeps cells (1..2, 1..2).
  for (std::size_t i = 0; i < keepCols; ++i)
    for (std::size_t j = 0; j < keepRows; ++j)
      data[i * r + j] = FData[i * static_cast<std::size_t>(FRows) + j];
  // Members change only once the new buffer exists, so a failed allocation leaves the matrix as it
  // was.
  FData.swap(data);
  FCols = cols;
  FRows = rows;
}

void TMatrix::Fill(double v) noexcept { std::fill(FData.begin(), FData.end(), v); }

std::size_t TMatrix::Index(int col, int row) const {
  if (col < 1 || col > FCols || row < 1 || row > FRows)
    throw EORVError("Matrix index out of range: (" + std::to_string(col) + ", " + std::to_string(row) +
                    ") of " + std::to_string(FCols) + " x " + std::to_string(FRows));
  // Column-major offset: with 4 rows, (2, 3) gives 1·4 + 2 = 6.
  return static_cast<std::size_t>(col - 1) * static_cast<std::size_t>(FRows) +
         static_cast<std::size_t>(row - 1);
}

void TVector::SetVecSize(int n) {
  if (n < 0) throw EORVError("Invalid vector size: " + std::to_string(n));
  // Shrinking drops trailing elements.
  FData.resize(static_cast<std::size_t>(n), 0.0);
}

void TVector::Fill(double v) noexcept { std::fill(FData.begin(), FData.end(), v); }

std::size_t TVector::Index(int ix) const {
  if (ix < 1 || ix > NrOfElem())
    throw EORVError("Vector index out of range: " + std::to_string(ix) + " of " + std::to_string(NrOfElem()));
  return static_cast<std::size_t>(ix - 1);
}

}  // namespace orv
