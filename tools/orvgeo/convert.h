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
  okUPS,         ///< "N x y" or "S x y" (3 decimals); the pole of the point's hemisphere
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

/// Converts one input line. Returns true and sets `output` (without a line end) on success;
/// returns false and sets `error` to a one-line reason otherwise. Never raises, whatever the text.
bool ConvertLine(const std::string& line, const TConvertOptions& options, std::string& output,
                 std::string& error);

/// Reads one angle token: decimal degrees ("48.2082", "-16.5") or degrees, minutes and seconds
/// ("48d12'29.5\"N", "48°12'29.5\"", "48:12:29.5", "16d22.5'E", "W16d22'25.7\"") with an optional
/// sign or hemisphere letter (N, S, E, W, first or last). `hemisphere` is set to the upper-case
/// letter or 0. Returns false (with `error` set) when the token is not an angle.
bool ParseAngle(const std::string& token, double& degrees, char& hemisphere, std::string& error);

/// Reads a finite decimal number (optional sign, digits, point, exponent). NaN, infinities and
/// trailing characters are refused.
bool ParseNumber(const std::string& token, double& value);

/// Writes `value` with `decimals` decimals in the C locale; a result that reads as a negative zero
/// ("-0.000") is written without its sign.
std::string FormatFixed(double value, int decimals);

}  // namespace orv::orvgeo
