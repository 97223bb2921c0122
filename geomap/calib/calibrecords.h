// Calibration records: models, graticule line kinds, corners, calibration points and lines, TCalibData.
#pragma once

#include <base/types.h>
#include <geobasics/ellipsoids.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

/// The calibration models of a map, one byte, ordinals 0..6 in this order.
enum TCalibModel : std::uint8_t {
  cmParabolicIp,        ///< 0: parabolic interpolation between graticule lines (calibration lines)
  cmBiquadraticPn,      ///< 1: second-order polynomial in both directions (calibration points)
  cmConicConformal,     ///< 2: cone about a pole in pixel space (calibration points)
  cmMillerCylindrical,  ///< 3: Miller cylindrical projection, axis-parallel (calibration points)
  cmEquiRect,           ///< 4: affine mapping between pixels and degrees (calibration points)
  cmUTM,                ///< 5: affine mapping between pixels and UTM metres (calibration points)
  cmUndefined           ///< 6: no calibration
};

/// Number of calibration models (ordinals 0..6).
inline constexpr int CalibModelCount = 7;

/// Names of the models as the calibration file writes them, indexed by TCalibModel.
inline constexpr std::array<std::string_view, CalibModelCount> CalibModelNames = {
    "parabolicip", "biquadraticpn", "conicconformal", "millercylindrical", "equirect", "utm", "undefined"};

/// Kind of a graticule line of a printed map.
enum TGratLineKind : std::uint8_t {
  gtlMeridian,  ///< 0: a line of constant longitude
  gtlParallel   ///< 1: a line of constant latitude
};

/// The four corners of a map image, ordinals 0..3.
enum TCorners : std::uint8_t {
  gcoTopLeft,      ///< 0: pixel (0, 0)
  gcoBottomLeft,   ///< 1: pixel (0, height)
  gcoBottomRight,  ///< 2: pixel (width, height)
  gcoTopRight      ///< 3: pixel (width, 0)
};

/// A geographic position in decimal degrees, north and east positive.
struct TCoords {
  double Latit = 0;   ///< latitude, degrees
  double Longit = 0;  ///< longitude, degrees
  /// Positions are equal when both fields are.
  friend bool operator==(const TCoords&, const TCoords&) = default;
};

/// Geographic coordinates of the four image corners, indexed by TCorners.
using TCornerArray = std::array<TCoords, 4>;

/// One calibration point: a pixel of the map image with known coordinates.
struct TCalQuad {
  double Latitude = 0;    ///< latitude in degrees; for cmUTM the northing in metres
  double Longitude = 0;   ///< longitude in degrees; for cmUTM the easting in metres
  std::int32_t MapX = 0;  ///< pixel column in the map image (0 = left edge)
  std::int32_t MapY = 0;  ///< pixel row in the map image (0 = top edge)
  /// Points are equal when all fields are.
  friend bool operator==(const TCalQuad&, const TCalQuad&) = default;
};

/// How far (degrees) a computed latitude may lie beyond a pole and still be that pole: the
/// rounding of a fit or a transform (the top row of a whole-Earth map gives 90.00000000000001).
inline constexpr double PoleLatitudeTolerance = 1e-9;

/// Checks a latitude in degrees: true for a finite value within -90..90, which stays as it is,
/// and for one beyond a pole by at most PoleLatitudeTolerance, which becomes that pole (±90
/// exactly). False for NaN, infinities and anything farther beyond a pole; Lat is then unchanged.
inline bool NormalizeLatitude(double& Lat) noexcept {
  if (!(Lat >= -90.0 - PoleLatitudeTolerance && Lat <= 90.0 + PoleLatitudeTolerance)) return false;
  if (Lat > 90.0) Lat = 90.0;
  if (Lat < -90.0) Lat = -90.0;
  return true;
}

/// Capacity of a calibration line: at most 10 pixel positions.
inline constexpr int MaxCalLinePoints = 10;
/// Capacity of TCalibData::CalLines: at most 25 graticule lines.
inline constexpr int MaxCalLines = 25;
/// Capacity of TCalibData::CalQuads: at most 200 calibration points.
inline constexpr int MaxCalQuads = 200;

/// One graticule line of the printed map (meridian or parallel) with up to 10 pixel positions on it.
struct TCalibLine {
  TGratLineKind LineType = gtlMeridian;  ///< meridian or parallel
  double LineValue = 0;                  ///< longitude (meridian) or latitude (parallel), degrees
  std::int32_t NumPoints = 0;            ///< valid entries of CalPoints, 0..10
  /// Positions on the line in map-image pixels; entry n (counted from 1) is CalPoints[n - 1].
  std::array<TPoint, MaxCalLinePoints> CalPoints{};
  /// Lines are equal when all fields are, entries beyond NumPoints included.
  friend bool operator==(const TCalibLine&, const TCalibLine&) = default;
};

/// The whole calibration of a map image: a value type, copied whole (all 25 lines and all 200
/// points, entries beyond the counts included).
///
/// Invariants kept by the engine: NumCalLines in 0..25, every NumPoints in 0..10, NumCalQuads in
/// 0..200; no two lines have the same LineType and exactly the same LineValue. Entries beyond the
/// counts carry no meaning. Arrays are indexed from 0 here: the n-th line, counted from 1 as the
/// file and the editing operations count, is CalLines[n - 1].
struct TCalibData {
  std::string MapFName;                            ///< file name of the map image (UTF-8)
  std::string Caption;                             ///< caption of the map (UTF-8)
  TCornerArray Corners{};                          ///< corner coordinates (derived from the model)
  double Resolution = 0;                           ///< metres per pixel along the middle row (derived)
  std::int32_t NumCalLines = 0;                    ///< valid entries of CalLines, 0..25
  std::array<TCalibLine, MaxCalLines> CalLines{};  ///< graticule lines (cmParabolicIp)
  std::int32_t NumCalQuads = 0;                    ///< valid entries of CalQuads, 0..200
  std::array<TCalQuad, MaxCalQuads> CalQuads{};    ///< calibration points (all other models)
  std::int32_t UTMZone = -1;                       ///< UTM zone 1..60 for cmUTM; -1 when unset
  bool UTMSouth = false;                           ///< southern hemisphere (false northing 10 000 000 m)
  TGeoEllipsoid Ellipsoid = gelWGS84;              ///< ellipsoid of the UTM grid
  /// Records are equal when all fields are, entries beyond the counts included.
  friend bool operator==(const TCalibData&, const TCalibData&) = default;
};

/// Puts a record into the cleared state: no lines (every NumPoints 0), no points (all 200 zeroed),
/// corners (0, 0), resolution 0, UTM zone -1, northern hemisphere, gelWGS84. MapFName and Caption
/// are kept.
void ClearCalibRecord(TCalibData& data) noexcept;

/// The model whose file name (CalibModelNames) equals `name` exactly; `fallback` for any other
/// text, so no out-of-range ordinal can result.
TCalibModel CalibModelFromName(std::string_view name, TCalibModel fallback) noexcept;

/// The ellipsoid whose identifier (GeoEllipsoidId, e.g. "gelWGS84") equals `id` exactly;
/// `fallback` for any other text, so no out-of-range ordinal can result.
TGeoEllipsoid EllipsoidFromId(std::string_view id, TGeoEllipsoid fallback) noexcept;

/// True for the models that fit calibration points (cmBiquadraticPn to cmUTM).
inline bool ModelUsesCalQuads(TCalibModel model) noexcept {
  return model >= cmBiquadraticPn && model <= cmUTM;
}

}  // namespace orv
