// The text of the atlas's status bar for a position: decimal degrees, degrees-minutes-seconds, UTM or UPS.
#pragma once

#include <string>

namespace orv::demo {

/// The position (degrees, WGS 84) in three forms separated by "   ":
/// "48.85660° N 2.35220° E   48°51'23.8\" N 2°21'07.9\" E   UTM 31U 452101 5411954".
/// Latitude and longitude as unsigned values with N/S and E/W (DegreeToStr: 5 decimals, and
/// seconds with 1 decimal); the grid part is UTM (zone and latitude band, easting, northing in
/// whole metres) inside the UTM area (80° S..84° N) and UPS ("UPS N x y") beyond it. A position
/// that is not finite or outside ±90° / ±180° gives "no position".
std::string PositionText(double Latitude, double Longitude);

}  // namespace orv::demo
