// The table of 231 countries with their codes, centre points and capitals.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orv {

/// One country: names, codes, a representative centre point and the capital.
struct TCountryData {
  std::string_view Name;       ///< English country name, at most 40 characters ("Afghanistan")
  std::string_view Fips10;     ///< FIPS 10-4 country code, 2 lower-case letters ("af")
  std::string_view ISO3166_2;  ///< ISO 3166-1 two-letter code, lower case ("af")
  std::string_view ISO3166_3;  ///< ISO 3166-1 three-letter code, lower case ("afg")
  double CLat;                 ///< latitude of a representative centre point, degrees, north positive
  double CLong;                ///< longitude of that point, degrees, east positive
  std::string_view Capital;    ///< name of the capital (at most 19 characters); empty for Antarctica
  double CapLat;               ///< latitude of the capital, degrees
  double CapLong;              ///< longitude of the capital, degrees
  std::int32_t CapAlt;         ///< altitude of the capital above sea level, metres
};

/// Number of rows of `CountryData`.
inline constexpr int CountryCount = 231;

/// The countries, sorted by `Name` in ascending order from "Afghanistan" to "Zimbabwe"; index 0
/// is the first row. Historical entries (Netherlands Antilles, Serbia and Montenegro) keep their
/// withdrawn ISO codes. Three names contain a semicolon ("Burma;Myanmar",
/// "East Timor;Timor Lestre", "Falkland Islands; Malvinas"); each is a single name.
extern const std::array<TCountryData, CountryCount> CountryData;

}  // namespace orv
