// The graticule, the UTM grid and the calibration point markers of a calibrated map image as
// polylines and marker positions in control coordinates, ready to draw (no Qt).
//
// ComputeGridLines does the geometry; the map control draws each polyline with MoveTo to its
// first point and LineTo to every following one, and a calibration point marker at each marker
// position. The result is bounded whatever the input: corners, spacings and views that are not
// finite, zero or absurdly large give fewer lines, never a hang or an overflowing coordinate.
#pragma once

#include <base/types.h>
#include <geomap/calib/calibration.h>
#include <geomap/core/view.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

/// What is drawn over the map image.
enum TShowGrat : std::uint8_t {
  sgNone,              ///< nothing
  sgPoints,            ///< calibration points
  sgLines,             ///< graticule lines
  sgPointsAndLines,    ///< both
  sgUTMGrid,           ///< the UTM grid (cmUTM only)
  sgPointsAndUTMGrid,  ///< calibration points and the UTM grid
};

/// More lines than this in one direction (parallels, meridians, northing lines or easting lines)
/// are not drawn at all in that direction: such a grid (a spacing far below the map's extent)
/// would be a solid fill of lines and would cost long to compute. The automatic spacings give
/// at most a few dozen lines.
inline constexpr std::int64_t MaxGridLinesPerDirection = 10000;

/// Grid lines closer than this many pixels of the picture are not drawn in that direction: the
/// spacing in pixels is the map image's height (parallels, northing lines) or width (meridians,
/// easting lines) at the view's magnification, times the spacing, divided by the extent of the
/// corners in that direction. A UTM grid of 1 m on a map of 500 km, or a graticule of 0.001° on a
/// continent, would otherwise be a solid fill of lines.
inline constexpr double MinGridLineSpacing = 2.0;

/// Parallels or meridians needing more points than this in one direction (lines × points per
/// line: 10000 lines of 10 segments, or about 1000 of 100 segments) are not drawn either, so
/// that the worst case stays at a few tens of milliseconds.
inline constexpr std::int64_t MaxGraticulePointsPerDirection = 110000;

/// A fitted curve of cmParabolicIp walks one map pixel per step across the visible columns (or
/// rows). When more steps than this would be needed (strong zoom-out), the walk takes every
/// k-th map pixel instead, with k the smallest stride that keeps it within this many steps;
/// controls up to this many pixels wide then still get at least one point per control pixel.
inline constexpr std::int64_t MaxCurveSteps = 16384;

/// Control coordinates of drawn points stay within ±this limit. Segments reaching beyond are
/// cut at the limit (splitting the polyline there), so that no coordinate saturates and every
/// drawn segment keeps its true direction. The limit is far outside any control.
inline constexpr double MaxControlCoord = 1073741824.0;  // 2^30

/// Which parts of the overlay are drawn for a setting, model and number of calibration points.
struct TGridParts {
  bool Lines = false;    ///< graticule lines (parallels and meridians, or the fitted curves)
  bool UTMGrid = false;  ///< the UTM grid
  bool Points = false;   ///< the calibration point markers
  /// Equal when all three flags are.
  friend bool operator==(const TGridParts&, const TGridParts&) = default;
};

/// The parts drawn: lines for sgLines and sgPointsAndLines when the model has them (cmParabolicIp
/// always; cmBiquadraticPn from 6 calibration points; cmConicConformal, cmMillerCylindrical,
/// cmEquiRect and cmUTM from 3; cmUndefined never); points for sgPoints and sgPointsAndLines, and
/// under cmUTM also for sgPointsAndUTMGrid, under every model but cmUndefined whatever their
/// number; the UTM grid only under cmUTM with sgUTMGrid or sgPointsAndUTMGrid from 3 calibration
/// points. sgNone and values outside the enumeration give nothing.
TGridParts GridParts(TShowGrat ShowGrat, TCalibModel Model, std::int32_t NumCalQuads) noexcept;

/// The overlay to draw, in drawing order.
struct TGridLines {
  /// Polylines in control coordinates, in drawing order: the graticule lines (parallels, then
  /// meridians; or for cmParabolicIp the curve of each calibration line in order), then the UTM
  /// grid (northing lines, then easting lines). Each holds at least two points: MoveTo the
  /// first, LineTo each following one. A line whose point could not be placed is split there
  /// into separate polylines.
  std::vector<std::vector<TPoint>> Polylines;
  /// Calibration point marker positions in control coordinates, in drawing order.
  std::vector<TPoint> Markers;
  /// For each marker (same index), the number of polylines drawn before it. Under cmParabolicIp
  /// the markers of a calibration line follow that line's curve, so a later curve covers an
  /// earlier marker where they cross; under every other model all markers follow all polylines.
  /// Draw: for each polyline i, first the markers whose entry is i, then the polyline; then the
  /// markers whose entry is Polylines.size().
  std::vector<std::size_t> MarkerPolylines;
};

/// Computes the graticule, UTM grid and calibration point markers of the calibration in Engine
/// for a control of Width × Height pixels showing a map image of MapImgWidth × MapImgHeight
/// pixels through View. GratLineDist is the graticule spacing in degrees (0 or less, or NaN:
/// automatic); UTMGridDist the UTM grid spacing in metres (below 1: automatic). The parts drawn
/// follow GridParts.
///
/// Parallels and meridians (every model but cmParabolicIp and cmUndefined) span the corners'
/// extent: latitudes LatLo = min(bottom corners), LatHi = max(top corners), longitudes LongLo =
/// min(left corners), LongHi = max(right corners). The spacing is GratLineDist, or automatic:
/// the largest power of ten not above the extent (1° for extents of 1° and more). The lines are
/// start + i × spacing, start = trunc(LatLo / spacing) × spacing, while below LatHi (the
/// meridians alike); each is a polyline of n segments (100 per parallel and meridian for
/// cmBiquadraticPn and cmMillerCylindrical, 100 per parallel and one straight segment per
/// meridian for cmConicConformal, 10 and 10 for cmEquiRect and cmUTM) through the pixels that
/// Engine.CalcPixelCoords gives. A point that cannot be placed is left out, splitting its line.
/// A direction whose extent is zero, negative or not finite, whose lines would lie closer than
/// MinGridLineSpacing pixels (judged when the map image size is known, i.e. positive), or that
/// would need more than MaxGridLinesPerDirection lines or MaxGraticulePointsPerDirection points,
/// has no lines.
///
/// cmParabolicIp: per calibration line with at least three distinct positions along it, the
/// parabola through its points (row from column for a parallel, column from row for a
/// meridian) is walked across the visible columns (rows) from View.TopLeft, one map pixel per
/// step (see MaxCurveSteps), up to the first column at or beyond TopLeft.x + Width / Magnify;
/// then, when points are drawn, the markers of that line's points.
///
/// UTM grid (cmUTM): the corners projected with LatLongToUTM on the calibration's ellipsoid give
/// eastings E and northings N; spacing s = UTMGridDist, or automatic Round125(|N(top-left) −
/// N(bottom-left)| / 10) but at least 1 m. Northing lines trunc(N(bottom-left) / s) × s + i × s
/// while below N(top-left) + s, through the pixels CalcUTMyFromNorthingX gives at columns 0 and
/// MapImgWidth; easting lines trunc(E(bottom-left) / s) × s + i × s while below E(bottom-right),
/// through CalcUTMxFromEastingY at rows 0 and MapImgHeight. Each is clipped to the map image's
/// rectangle in the control (MapImageToControl of (0, 0) and of (MapImgWidth, MapImgHeight)) and
/// becomes a two-point polyline with the clipped ends rounded to nearest. A line that cannot be
/// computed (zero divisor, result out of range) or misses the image is left out; the same line
/// bound, spacing (MinGridLineSpacing, with the northing extent of the left corners and the
/// easting extent of the bottom corners) and non-finite rules apply as for the graticule.
///
/// A magnification that is not finite and positive gives an empty result. Never throws except
/// std::bad_alloc.
TGridLines ComputeGridLines(const TCalibrationEngine& Engine, const TViewTransform& View, std::int32_t Width,
                            std::int32_t Height, std::int32_t MapImgWidth, std::int32_t MapImgHeight,
                            TShowGrat ShowGrat, double GratLineDist, std::int32_t UTMGridDist);

}  // namespace orv
