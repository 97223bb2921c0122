// TCurveFit: collects (x, y) pairs and fits lines and parabolas, and reports statistics.
#pragma once

#include <vector>

namespace orv {

/// Accumulator of (x, y) pairs with least-squares fits and simple statistics.
///
/// The fits return true on success. They return false, and set every output to 0, when the data
/// cannot determine the curve: fewer than two distinct x values for a line, fewer than three for
/// a parabola, or a result that is not finite (non-finite input, or x values so far apart or so
/// close together that their squared spread leaves the range of double). The fits centre and scale x
/// before solving (QR factorisation for the parabola), so data far from the origin, such as pixel
/// columns in the thousands, keep their accuracy.
///
/// The quality output is the coefficient of determination R² = 1 − SSres/SStot in 0..1 (1 for an
/// exact fit; 1 also when every y is equal, since the fit is then exact).
class TCurveFit {
 public:
  /// Empties the accumulator.
  void Init() noexcept { FX.clear(), FY.clear(); }
  /// Adds one pair.
  void EnterStatValue(double x, double y);
  /// Number of pairs entered since the last Init.
  int NumData() const noexcept { return static_cast<int>(FX.size()); }

  /// Least-squares line y = k·x + d.
  bool CalcLinFit(double& k, double& d, double& quality) const;
  /// Least-squares parabola y = k0 + k1·x + k2·x².
  bool CalcParabolFit(double& k0, double& k1, double& k2, double& quality) const;
  /// Statistics of the pairs: count, then MeanX, MeanY, StdDevX, StdDevY, MeanDiff (mean of
  /// x − y), StdDevDiff (the spread of x − y) and the correlation coefficient of x and y.
  /// Standard deviations are sample values (divisor count − 1); with fewer than two pairs they
  /// are 0, and with no pairs every output is 0. The correlation is 0 when either spread is 0.
  /// Returns false when there are no pairs.
  bool CalcStatistics(int& count, double& meanX, double& meanY, double& stdDevX, double& stdDevY,
                      double& meanDiff, double& stdDevDiff, double& correlation) const;

 private:
  std::vector<double> FX, FY;
};

}  // namespace orv
