// The conversions of the orvgeo tool: reading one input line and writing its converted form.
#pragma once

#include <string>

#include <geobasics/ellipsoids.h>

namespace orv::orvgeo {

/// What an input line holds.
enum TInputKind : unsigned char {
  ikAuto,        ///< detected per line: UTM ("33U e n"), UPS ("N x y"), else geographic
  ikGeo,         ///< latitude longitude [height], decimal or degrees-minutes-seconds
  ikUTM,         ///< zone and band, easting, northing ("33U 601000 5340000")
  ikUPS,         ///< hemisphere N or S, x, y ("N 2000000 2000000")
  ikGeocentric,  ///< X Y Z in metres
};

/// What an output line holds.
enum TOutputKind : unsigned char {
  okGeo,         ///< "lat lon [h]": decimal degrees with 8 decimals, height in metres with 3
  okDMS,         ///< "DDdMM'SS.ssss\"N DDDdMM'SS.ssss\"E [h]"
  okUTM,         ///< "33U easting northing" (3 decimals); UPS form outside latitudes -80..84
  okUPS,         ///< "N x y" or "S x y" (3 decimals); the pole of the point's hemisphere;
                 ///< refused where x or y would leave 0..4000000 (far from the pole)
  okGeocentric,  ///< "X Y Z" in metres with 3 decimals
};

/// The settings of one run.
struct TConvertOptions {
  TInputKind From = ikAuto;               ///< kind of the input lines
  TOutputKind To = okGeo;                 ///< kind of the output lines
  TGeoEllipsoid InEllipsoid = gelWGS84;   ///< ellipsoid of the input coordinates
  TGeoEllipsoid OutEllipsoid = gelWGS84;  ///< ellipsoid of the output coordinates
  int DatumFrom = 0;                      ///< datum number of the input (1..271), 0 for no shift
  int DatumTo = 0;                        ///< datum number of the output (1..271), 0 for no shift
};

/// UTM input is converted only within this many degrees of the zone's central meridian; beyond
/// it the transverse Mercator series lose their accuracy quickly (24 m at 20 degrees, 1.4 km at
/// 30 degrees against GeographicLib's exact projection).
inline constexpr double kTMLimit = 20.0;
/// UTM input farther than this many degrees from the zone's central meridian is converted with a
/// warning: the series error grows from 1e-3 m at 6 degrees to 4e-2 m at 10 and 24 m at 20.
inline constexpr double kTMWarnLimit = 6.0;

/// Converts one input line. Returns true and sets `output` (without a line end) on success;
/// returns false and sets `error` to a one-line reason otherwise. `warning` is set to a one-line
/// remark on a converted line that deserves one (UTM input more than kTMWarnLimit degrees from its
/// zone's central meridian), else cleared. Never raises, whatever the text.
///
/// Every number field follows one rule: a decimal number (optional sign, digits, point,
/// exponent: "4.8e1" is 48) is read as a number and then checked against the field's range, so
/// "99", "1e308" and "1e400" (too large for a double) as a latitude all give "latitude "..." is
/// outside -90..90"; a number too small for a double ("1e-400") reads as 0. Any
/// other text gives '"..." is not a number' (or "is not an angle" for latitude and longitude,
/// which may also be written in degrees, minutes and seconds). NaN and infinity are not numbers.
bool ConvertLine(const std::string& line, const TConvertOptions& options, std::string& output,
                 std::string& error, std::string& warning);

/// Reads one angle token: decimal degrees ("48.2082", "-16.5") or degrees, minutes and seconds
/// ("48d12'29.5\"N", "48°12'29.5\"", "48:12:29.5", "16d22.5'E", "W16d22'25.7\"") with an optional
/// sign or hemisphere letter (N, S, E, W, first or last). `hemisphere` is set to the upper-case
/// letter or 0. Decimal degrees may carry an exponent ("4.8e1"); one too large for a double gives
/// ±infinity, for the caller's range check. Returns false (with `error` set) when the token is
/// not an angle.
bool ParseAngle(const std::string& token, double& degrees, char& hemisphere, std::string& error);

/// The outcome of ReadNumber.
enum TNumberRead : unsigned char {
  nrOk,         ///< a decimal number within the range of doubles (tiny values read as zero)
  nrMalformed,  ///< not a decimal number
  nrOverflow,   ///< a decimal number too large for a double; the value is set to ±infinity
};

/// Reads a decimal number: optional sign, digits with an optional point (at least one digit),
/// optional exponent (e or E, optional sign, digits). Nothing else is allowed in the token: no
/// blanks, hexadecimal, "inf" or "nan". A magnitude below the smallest subnormal double reads as
/// a signed zero; one above the largest double gives nrOverflow with `value` ±infinity, so the
/// caller's range check refuses it like any other value out of range.
TNumberRead ReadNumber(const std::string& token, double& value);

/// Reads a finite decimal number (ReadNumber's grammar; an overflow is refused).
bool ParseNumber(const std::string& token, double& value);

/// Writes `value` with `decimals` decimals in the C locale; a result that reads as a negative zero
/// ("-0.000") is written without its sign.
std::string FormatFixed(double value, int decimals);

}  // namespace orv::orvgeo
