// Transverse Mercator, UTM and UPS grids: projections, UTM zones and latitude bands.
#pragma once

#include <cstdint>
#include <string>

#include <geobasics/ellipsoids.h>

namespace orv {

/// Hemisphere of a UTM grid, as the map control keeps it. The conversion functions take a
/// boolean "south" flag instead.
enum THemisphere : std::uint8_t {
  hemiNorth = 0,  ///< northern hemisphere: northings from the equator
  hemiSouth = 1   ///< southern hemisphere: northings carry the false northing of 10,000,000 m
};

/// UTM scale factor on the central meridian.
inline constexpr double UTMScaleFactor = 0.9996;
/// UTM false easting, metres.
inline constexpr double UTMFalseEasting = 500000.0;
/// UTM false northing of the southern hemisphere, metres.
inline constexpr double UTMFalseNorthingSouth = 10000000.0;
/// UPS scale factor at the pole.
inline constexpr double UPSScaleFactor = 0.994;
/// UPS false easting and false northing, metres.
inline constexpr double UPSFalseOrigin = 2000000.0;

// All functions below are pure and never raise for any double input (NaN, infinities, huge
// values): such input gives the neutral results stated with each function or NaN / infinite
// outputs, never a fault. A `TGeoEllipsoid` outside the 61 valid values raises
// EORVGeoBasicsError "invalid ellipsoid" instead of reading outside the tables.

/// Length of the meridian arc from the equator to latitude `phi` (radians), metres, on
/// `ellipsoid`; negative south of the equator. Helmert's series in n = (a - b)/(a + b) to n⁵:
/// α (φ + β sin 2φ + γ sin 4φ + δ sin 6φ + ε sin 8φ). Within about 1e-7 m of the exact arc
/// (GeographicLib::Ellipsoid::MeridianDistance).
double ArcLengthOfMeridian(double phi, TGeoEllipsoid ellipsoid);

/// Central meridian of UTM zone `zone` (1..60) in radians: (6 zone - 183) degrees. A zone
/// outside 1..60 gives 0.
double UTMCentralMeridian(int zone);

/// UTM zone and latitude band of the point (`latitude`, `longitude`) in degrees.
///
/// The UTM area is latitude -80..84 (both inside) and longitude -180 (inside) to 180 (outside).
/// The band is a letter C..X without I and O, 8 degrees high, X covering 72..84. The zone is
/// floor((longitude + 180)/6) + 1 with the exceptions of Norway (band V, longitude 3..12: zone
/// 32) and Svalbard (band X, longitude 0..42: zones 31, 33, 35, 37). Outside the area, and for
/// NaN input, `zone` is 0 and `band` a blank ' '. A longitude so close to 180 that
/// longitude + 180 rounds to 360 still gives zone 60.
void GeoToUTMZone(double latitude, double longitude, int& zone, char& band);

/// The UTM zone and band of the point (degrees) as text, for example "32U" for latitude 48,
/// longitude 11; empty text outside the UTM area (zone 0), NaN included.
std::string GeoToUTMZone(double latitude, double longitude);

/// Transverse Mercator projection of (`phi`, `lambda`) about the central meridian `lambda0`
/// (all radians) on `ellipsoid`, scale factor 1, no false origin: `x` easting and `y` northing
/// in metres (y is the meridian arc on the central meridian).
///
/// Eighth-order series in the longitude difference l = λ - λ0, which is first wrapped into
/// -π..π (so a point 359° east of the central meridian is treated as 1° west). At the poles x is
/// 0 and y the polar meridian arc.
///
/// Accuracy by distance from the central meridian: the largest distance between (x, y) and
/// GeographicLib's exact TransverseMercatorExact, WGS 84, latitudes -80..84:
///   within 1°: 3e-7 m; 3°: 1.6e-5 m; 6°: 8.4e-4 m; 8°: 5e-3 m; 10°: 2.3e-2 m; 15°: 0.43 m;
///   20°: 4 m; 25°: 25 m; 30°: 120 m; 40°: 1.5 km.
/// Points of a UTM zone lie within 3° (6° in the widened zones of Norway and Svalbard).
void LatLongToTM(double phi, double lambda, double lambda0, TGeoEllipsoid ellipsoid, double& x, double& y);

/// Inverse Transverse Mercator: grid coordinates `x`, `y` (metres, scale factor 1, no false
/// origin) about the central meridian `lambda0` (radians) to `phi`, `lambda` (radians) on
/// `ellipsoid`. Series through the footpoint latitude (in n to n⁵). λ is λ0 plus the series, not
/// wrapped.
///
/// Accuracy by distance of the point from the central meridian, as the largest distance on the
/// ground (metres) between the given (x, y) and the exact projection (GeographicLib's
/// TransverseMercatorExact, WGS 84, latitudes -80..84) of the returned point:
///   within 1°: 5e-7 m; 3°: 4e-6 m; 6°: 4.2e-4 m; 8°: 5e-3 m; 10°: 3.8e-2 m; 15°: 1.6 m;
///   20°: 24 m; 25°: 220 m; 30°: 1.4 km; 40°: 34 km.
/// Far from the central meridian (grid coordinates of points beyond about 40°) the series
/// diverge and the result is meaningless: check the distance before trusting it.
void TMToLatLong(double x, double y, double lambda0, TGeoEllipsoid ellipsoid, double& phi, double& lambda);

/// UTM coordinates of (`latitude`, `longitude`) in degrees on `ellipsoid`, in the point's own
/// zone (GeoToUTMZone, Norway and Svalbard included): `zone` 1..60, `easting` = 0.9996 x +
/// 500000 and `northing` = 0.9996 y, plus 10000000 when negative (southern hemisphere). The
/// hemisphere is not returned. Outside the UTM area `zone` is 0 and the point is projected about
/// central meridian 0. Accuracy as LatLongToTM: 1.6e-5 m for points within 3° of their zone's
/// central meridian (every ordinary zone), 8.4e-4 m within 6° (the widened zones of Norway and
/// Svalbard).
void LatLongToUTM(double latitude, double longitude, TGeoEllipsoid ellipsoid, int& zone, double& easting,
                  double& northing);

/// Geographic coordinates (degrees) of the UTM point (`easting`, `northing`) in `zone` on
/// `ellipsoid`; `south` says that the northing carries the southern false northing. A zone outside
/// 1..60 is taken as central meridian 0. Accuracy as TMToLatLong, by the distance of the point
/// from the zone's central meridian: 4e-6 m within 3°, 4.2e-4 m at 6°, 3.8e-2 m at 10°, 24 m at
/// 20°. Grid coordinates far outside the zone (easting 0 or 1000000 near the poles lies tens of
/// degrees away) give meaningless results; the caller checks the returned longitude.
void UTMToLatLong(double easting, double northing, int zone, bool south, TGeoEllipsoid ellipsoid,
                  double& latitude, double& longitude);

/// UPS coordinates `x`, `y` (metres, false origin 2000000, scale 0.994) of (`latitude`,
/// `longitude`) in degrees on `ellipsoid`. Latitude ≥ 0 (the equator included) uses the north
/// pole aspect, negative latitude the south pole. Longitude 180 is taken as -180 (either gives
/// x = 2000000 exactly); |longitude| = 90 gives y = 2000000 exactly. Exact polar stereographic
/// formula: agrees with GeographicLib's PolarStereographic::UPS to about 1e-8 m. Either pole
/// gives (2000000, 2000000).
void LatLongToUPS(double latitude, double longitude, TGeoEllipsoid ellipsoid, double& x, double& y);

/// Geographic coordinates (degrees) of the UPS point (`x`, `y`) on `ellipsoid`; `south` selects
/// the south pole aspect (latitude negative). The conformal colatitude is found by Newton
/// iteration (at most 6 steps) from a spherical start. At the pole itself (x = y = 2000000)
/// the latitude is ±90 and the longitude is whatever atan2 gives for two zeros (0 or 180).
/// Accuracy about 1e-8 m against GeographicLib.
void UPSToLatLong(double x, double y, bool south, TGeoEllipsoid ellipsoid, double& latitude,
                  double& longitude);

}  // namespace orv
