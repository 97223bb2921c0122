// Conversions between geographic coordinates with ellipsoidal height and geocentric Cartesian ones.
#pragma once

#include <geobasics/ellipsoids.h>

namespace orv {

/// Converts a geographic position to geocentric Cartesian coordinates on `ellipsoid`.
///
/// @param latitude  geodetic latitude in degrees, north positive; meant for -90..90.
/// @param longitude longitude in degrees, east positive; any value (taken modulo 360).
/// @param height    height above the ellipsoid in metres.
/// @param ellipsoid reference ellipsoid; its axes come from `GeoEllipsoidData`.
/// @param X,Y,Z     out: geocentric coordinates in metres; origin at the ellipsoid's centre,
///                  Z towards the north pole, X towards longitude 0, Y towards longitude 90 E.
///
/// Closed form: N = a / sqrt(1 - e² sin²φ), X = (N + h) cos φ cos λ, Y = (N + h) cos φ sin λ,
/// Z = (N (1 - e²) + h) sin φ. Exact up to rounding (agrees with GeographicLib::Geocentric to
/// a few nanometres near the Earth's surface). The input is not checked: NaN or infinite input
/// gives NaN or infinite output, never a fault. Latitude 90 gives (0, 0, b + h) up to the
/// rounding of cos(π/2). Raises EORVGeoBasicsError "invalid ellipsoid" for a value outside the
/// enumeration instead of reading past the ellipsoid table.
void GeoToCartesian(double latitude, double longitude, double height, TGeoEllipsoid ellipsoid, double& X,
                    double& Y, double& Z);

/// Converts geocentric Cartesian coordinates on `ellipsoid` to a geographic position, with
/// Bowring's closed-form method (1985), no iteration.
///
/// @param X,Y,Z     geocentric coordinates in metres (axes as in GeoToCartesian).
/// @param ellipsoid reference ellipsoid; its axes come from `GeoEllipsoidData`.
/// @param latitude  out: geodetic latitude in degrees, -90..90.
/// @param longitude out: longitude in degrees, -180..180 (atan2 of Y and X).
/// @param height    out: height above the ellipsoid in metres.
///
/// Accuracy: for heights from -1 km to 9 km, within 2e-6 m of GeographicLib's exact
/// Geocentric::Reverse (measured 1.6e-6 m at worst); it degrades slowly far from the surface.
/// Within about e²a (43 km for WGS 84) of the centre, near the equatorial plane, the foot point
/// found is one of several and need not be the nearest. The formula is evaluated with two-argument
/// arctangents, so
///  - points on the polar axis (X = Y = 0, Z ≠ 0) give latitude +90 or -90, longitude 0 and the
///    height |Z| - b;
///  - the centre (0, 0, 0) gives latitude 90, longitude 0 and height -b: the poles are the
///    nearest points of the surface, and the north pole is chosen (as GeographicLib does);
///  - spheres (a = b, reciprocal flattening 0) work: the flattening is taken as (a - b)/a.
/// NaN input gives NaN output; infinite or huge input gives a defined (possibly NaN or infinite)
/// result, never a fault. Raises EORVGeoBasicsError "invalid ellipsoid" for a value outside the
/// enumeration.
void CartesianToGeo(double X, double Y, double Z, TGeoEllipsoid ellipsoid, double& latitude,
                    double& longitude, double& height);

}  // namespace orv
