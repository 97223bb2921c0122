// TSLine: an unbounded straight line in the plane, clipped to rectangles.
#pragma once

#include <base/types.h>

namespace orv {

/// A straight line through two points, unbounded in both directions.
class TSLine {
 public:
  /// Defines the line through (x1, y1) and (x2, y2). Returns false, leaving no valid line,
  /// when the points coincide or a coordinate is not finite.
  bool LineFrom2Points(double x1, double y1, double x2, double y2) noexcept;
  /// True when LineFrom2Points last succeeded.
  bool Valid() const noexcept { return FValid; }

  /// Clips the line to the box (its corners in any order; edges belong to the box). Returns
  /// true when the line runs through the box over a positive length, and then stores the end
  /// points of the inside part (the first one nearer the first point of LineFrom2Points in the
  /// line's direction) with every coordinate inside the box. Returns false, outputs untouched,
  /// for a line that misses the box, only touches a corner, an invalid line or a box with a
  /// non-finite side. A line along an edge is inside (the edge is returned).
  bool ClipBox(const TRectDouble& box, double& x1, double& y1, double& x2, double& y2) const noexcept;

 private:
  double FX = 0, FY = 0;    // a point of the line
  double FDX = 0, FDY = 0;  // direction (second point minus first)
  bool FValid = false;
};

}  // namespace orv
