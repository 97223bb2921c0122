// Geodetic datums: the constant table of 271 datums and the seven-parameter (Helmert) datum shift.
#pragma once

#include <array>
#include <string_view>

#include <geobasics/ellipsoids.h>

namespace orv {

/// One geodetic datum: its reference ellipsoid and the seven parameters that take a position
/// from this datum to WGS 84 (position-vector convention, as PROJ's `+towgs84`).
struct TDatumData {
  std::string_view Name;    ///< datum name, at most 33 characters (the table's own spelling)
  std::string_view Region;  ///< region where this parameter set applies, at most 35 characters
  TGeoEllipsoid Ellipsoid;  ///< reference ellipsoid of the datum
  double dX;                ///< shift along X to WGS 84, metres
  double dY;                ///< shift along Y to WGS 84, metres
  double dZ;                ///< shift along Z to WGS 84, metres
  double s;                 ///< scale change, parts per million
  double rX;                ///< rotation about X, arc seconds (position vector)
  double rY;                ///< rotation about Y, arc seconds (position vector)
  double rZ;                ///< rotation about Z, arc seconds (position vector)
};

/// Number of rows of `DatumTable`; datum numbers run from 1 to this value.
inline constexpr int DatumCount = 271;

/// Number of the WORLD GEODETIC SYSTEM 1984 row, whose seven parameters are all 0.
inline constexpr int DatumWGS84 = 269;

/// The datum table. Datum number n (1..DatumCount) is `DatumTable[n - 1]`. The figures come from
/// NGA TR8350.2 (three-parameter shifts), the EPSG dataset and the ISO/IEC 18026 datum-shift
/// table; 58 rows carry a scale change or rotations, the others are pure shifts.
extern const std::array<TDatumData, DatumCount> DatumTable;

/// Shifts a position from datum `sourceDatum` to datum `targetDatum` through WGS 84.
///
/// @param sourceDatum  datum number of the input, 1..271.
/// @param latitude     latitude on the source datum in degrees, -90..90 (bounds valid).
/// @param longitude    longitude on the source datum in degrees, -180..180 (bounds valid).
/// @param height       ellipsoidal height on the source datum in metres.
/// @param targetDatum  datum number of the output, 1..271.
/// @param outLatitude,outLongitude,outHeight out: the position on the target datum (degrees,
///                     degrees, metres).
/// @return 0 on success; otherwise the last failing of these checks, made in this order:
///         -1 source datum outside 1..271, -2 target datum outside 1..271, -3 latitude outside
///         -90..90 (NaN included), -4 longitude outside -180..180 (NaN included).
///
/// The position goes to geocentric coordinates on the source datum's ellipsoid
/// (GeoToCartesian), then to WGS 84 with the source parameters (k = 1 + s·1e-6, rotations in
/// radians): X1 = dX + k (X - Y rZ + Z rY), Y1 = dY + k (X rZ + Y - Z rX),
/// Z1 = dZ + k (-X rY + Y rX + Z); then from WGS 84 to the target datum by the same formula with
/// all seven target parameters negated (the small-angle inverse: going there and back through a
/// rotated datum is off by a few millimetres); finally back to geographic coordinates on the
/// target datum's ellipsoid (CartesianToGeo). Agrees with PROJ's `+towgs84` shift to well below
/// a millimetre into WGS 84 and within a few millimetres out of it.
///
/// When either datum number is invalid the outputs are left unchanged. A latitude or longitude
/// out of range with valid datum numbers still yields converted outputs with the non-zero status.
/// Never raises.
int HelmertTransform(int sourceDatum, double latitude, double longitude, double height, int targetDatum,
                     double& outLatitude, double& outLongitude, double& outHeight);

}  // namespace orv
