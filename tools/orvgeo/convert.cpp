// Reading, converting and writing the coordinates of one orvgeo input line.
#include "convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <sstream>
#include <vector>

#include <geobasics/datums.h>
#include <geobasics/geocentric.h>
#include <geobasics/tmutm.h>

namespace orv::orvgeo {

namespace {

// Blanks, tabs, commas and line ends all separate tokens, and runs of them produce no empty
// tokens. For example, "48.2,,16.3" gives two tokens.
std::vector<std::string> Tokens(const std::string& line) {
  // Commas separate like blanks, so "48.2, 16.3" reads as two tokens.
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBandLetter(char c) { return c >= 'C' && c <= 'X' && c != 'I' && c != 'O'; }

// Lower latitude of a band (C is -80, X is 72; X is 12 degrees high, the others 8).
double BandSouth(char band) {
  int k = band - 'C';
  if (band > 'I') --k;
  if (band > 'O') --k;
  return -80.0 + 8.0 * k;
}

// "33U" or "5c": zone 1..60 and a band letter.
bool ParseZoneBand(const std::string& t, int& zone, char& band) {
  // Only one or two digits before the letter are allowed, so "033U" fails on length and "0U" fails
  // on the zone range below.
  if (t.size() < 2 || t.size() > 3) return false;
  const char letter = Upper(t.back());
  if (!IsBandLetter(letter)) return false;
  int z = 0;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    z = z * 10 + (t[i] - '0');
  }
  if (z < 1 || z > 60) return false;
  zone = z;
  band = letter;
  return true;
}

bool IsHemisphereToken(const std::string& t) {
  return t.size() == 1 && (Upper(t[0]) == 'N' || Upper(t[0]) == 'S');
}

bool Finite(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

constexpr double kPi = 3.14159265358979323846;

struct TGeoPoint {
  double Lat = 0, Lon = 0, H = 0;
  bool HasHeight = false;
};

// A field of the input as it is echoed in messages: quoted and cut to a readable length.
std::string Field(const std::string& token) {
  // Tokens longer than 40 characters are cut to 37 plus "...", so the quoted text stays at most 40
  // characters.
  return "\"" + (token.size() > 40 ? token.substr(0, 37) + "..." : token) + "\"";
}

std::string NotANumber(const std::string& token) { return Field(token) + " is not a number"; }

// A number field: malformed text and out-of-range values (overflow included) get the two
// messages every field shares.
bool ReadField(const std::string& token, const char* what, double lo, double hi, const char* range, double& v,
               std::string& error) {
  // Overflow is not treated as malformed. ReadNumber gives ±infinity, which fails the range test,
  // so a huge value gets the "outside" message. The negated test also fails for NaN.
  if (ReadNumber(token, v) == nrMalformed) {
    error = NotANumber(token);
    return false;
  }
  if (!(v >= lo && v <= hi)) {
    error = std::string(what) + " " + Field(token) + " is outside " + range;
    return false;
  }
  return true;
}

constexpr double kHuge = std::numeric_limits<double>::max();

bool ReadGeo(const std::vector<std::string>& tk, TGeoPoint& p, std::string& error) {
  if (tk.size() != 2 && tk.size() != 3) {
    error = "expected latitude and longitude (and an optional height), found " + std::to_string(tk.size()) +
            " fields";
    return false;
  }
  double a = 0, b = 0;
  char ha = 0, hb = 0;
  if (!ParseAngle(tk[0], a, ha, error) || !ParseAngle(tk[1], b, hb, error)) return false;
  // With no hemisphere letters, the first angle is the latitude.
  const bool aIsLon = ha == 'E' || ha == 'W';
  const bool bIsLat = hb == 'N' || hb == 'S';
  const bool aIsLat = ha == 'N' || ha == 'S';
  const bool bIsLon = hb == 'E' || hb == 'W';
  if ((aIsLat && bIsLat) || (aIsLon && bIsLon)) {
    error = "both angles carry a hemisphere letter of the same axis";
    return false;
  }
  // Longitude first is accepted when the hemisphere letters say so ("16d22'E 48d12'N").
  std::string latText = tk[0], lonText = tk[1];
  // For "16E 48N", a = 16 with E, so the values swap: latitude 48, longitude 16. The texts swap as
  // well, so messages quote the right field.
  if (aIsLon || bIsLat) {
    std::swap(a, b);
    std::swap(latText, lonText);
  }
  if (!(a >= -90 && a <= 90)) {
    error = "latitude " + Field(latText) + " is outside -90..90";
    return false;
  }
  if (!(b >= -180 && b <= 180)) {
    error = "longitude " + Field(lonText) + " is outside -180..180";
    return false;
  }
  p.Lat = a;
  p.Lon = b;
  p.H = 0;
  // A third field is the height. With only two fields, H stays 0 and HasHeight stays false.
  p.HasHeight = tk.size() == 3;
  if (p.HasHeight && !ReadField(tk[2], "height", -kHuge, kHuge, "the range of finite numbers", p.H, error))
    return false;
  return true;
}

// Northing (metres) of latitude `lat` (degrees) on the central meridian, with the southern false
// northing when `south`.
double NorthingOnMeridian(double lat, bool south, TGeoEllipsoid ell) {
  double x = 0, y = 0;
  // Longitude 0 against central meridian 0 puts the point on the meridian, so only the northing is
  // used.
  LatLongToTM(lat * kPi / 180, 0, 0, ell, x, y);
  return UTMScaleFactor * y + (south ? UTMFalseNorthingSouth : 0.0);
}

// Rounds to whole kilometres for the band message.
std::string Kilometres(double metres) { return std::to_string(std::lround(metres / 1000)) + " km"; }

bool ReadUTM(const std::vector<std::string>& tk, TGeoEllipsoid ell, TGeoPoint& p, std::string& error,
             std::string& warning) {
  int zone = 0;
  char band = 0;
  if (tk.size() != 3 || !ParseZoneBand(tk[0], zone, band)) {
    error = "expected UTM as zone and band, easting, northing (for example 33U 601000 5340000)";
    return false;
  }
  double e = 0, n = 0;
  if (!ReadField(tk[1], "UTM easting", 0, 1000000, "0..1000000", e, error) ||
      !ReadField(tk[2], "UTM northing", 0, 10000000, "0..10000000", n, error))
    return false;
  // The letter is a latitude band; N and S also serve as hemisphere letters (33N, 33S) when the
  // point does not lie in that band.
  const double bandLo = BandSouth(band), bandHi = band == 'X' ? 84.0 : bandLo + 8.0;
  // Half a degree of tolerance either side of the band edges.
  const auto inBand = [&](double lat) { return lat >= bandLo - 0.5 && lat <= bandHi + 0.5; };
  // Central meridian of the zone. For zone 33: 6·33 - 183 = 15 degrees.
  const double cm = 6.0 * zone - 183.0;
  // Bands C to M lie south of the equator and use the southern false northing.
  bool south = band < 'N';
  double lat = 0, lon = 0;
  UTMToLatLong(e, n, zone, south, ell, lat, lon);
  // Only when the band check fails does N or S act as a hemisphere letter. For "33S 500000
  // 5000000", band S (32..40 N) gives about 45 N, which misses the band. The point is then read
  // again as southern hemisphere, giving about 45 S.
  if (!inBand(lat)) {
    if (band == 'N' && lat >= 0) {
      // hemisphere north: the same northing as band N
    } else if (band == 'S') {
      south = true;  // hemisphere south
      UTMToLatLong(e, n, zone, south, ell, lat, lon);
    }
  }
  // The series are valid near the central meridian only: beyond kTMLimit degrees (or where the
  // inverse does not return to the input) the point is refused, whatever latitude it gave.
  const auto outside = [&]() {
    // Sets the message and returns false, so each refusal below can simply return outside().
    error = "UTM easting " + tk[1] + ", northing " + tk[2] + " lies outside what zone " +
            std::to_string(zone) + " represents: latitudes -80..84 within " + FormatFixed(kTMLimit, 0) +
            " degrees of its central meridian at longitude " + FormatFixed(cm, 0) +
            " (so the valid eastings narrow toward the poles)";
    return false;
  };
  const double dl = lon - cm;
  // The latitude bounds carry the same half-degree tolerance as inBand.
  if (!Finite({lat, lon}) || !(lat >= -80.5 && lat <= 84.5) || !(std::fabs(dl) <= kTMLimit)) return outside();
  double x = 0, y = 0;
  // Round trip: the result is projected forward again and must land within 100 m of the input. Far
  // from the central meridian the inverse series can return a latitude that does not map back.
  LatLongToTM(lat * kPi / 180, lon * kPi / 180, cm * kPi / 180, ell, x, y);
  const double e2 = UTMScaleFactor * x + UTMFalseEasting;
  const double n2 = UTMScaleFactor * y + (south ? UTMFalseNorthingSouth : 0.0);
  if (!(std::hypot(e2 - e, n2 - n) <= 100)) return outside();
  // When N or S served as a hemisphere letter, the band test is skipped.
  const bool hemisphereOnly = (band == 'N' && !south) || (band == 'S' && south);
  if (!hemisphereOnly && !inBand(lat)) {
    error = "UTM northing " + Field(tk[2]) + " does not lie in band " + std::string(1, band) +
            ": the band covers latitudes " + FormatFixed(bandLo, 0) + ".." + FormatFixed(bandHi, 0) +
            ", northings about " + Kilometres(NorthingOnMeridian(bandLo, south, ell)) + ".." +
            Kilometres(NorthingOnMeridian(bandHi, south, ell)) + " on the central meridian";
    return false;
  }
  // The point is accepted either way; only a warning is set.
  if (std::fabs(dl) > kTMWarnLimit)
    warning = "the position lies " + FormatFixed(std::fabs(dl), 1) +
              " degrees from the central meridian of zone " + std::to_string(zone) + " (longitude " +
              FormatFixed(cm, 0) + "); beyond " + FormatFixed(kTMWarnLimit, 0) +
              " degrees the conversion loses accuracy (about 4 cm at 10 degrees, 24 m at 20)";
  // Zones near longitude 180 can produce longitudes just past ±180; this wraps them into
  // -180..180.
  if (lon > 180) lon -= 360;
  if (lon < -180) lon += 360;
  p.Lat = lat;
  p.Lon = lon;
  return true;
}

// Both grid values must lie in 0..4000000, the same range Write accepts for UPS output.
bool ReadUPS(const std::vector<std::string>& tk, TGeoEllipsoid ell, TGeoPoint& p, std::string& error) {
  if (tk.size() != 3 || !IsHemisphereToken(tk[0])) {
    error = "expected UPS as N or S, x, y (for example N 2000000 2000000)";
    return false;
  }
  double x = 0, y = 0;
  if (!ReadField(tk[1], "UPS x", 0, 4000000, "0..4000000", x, error) ||
      !ReadField(tk[2], "UPS y", 0, 4000000, "0..4000000", y, error))
    return false;
  // S selects the south pole grid; any other hemisphere token means north.
  UPSToLatLong(x, y, Upper(tk[0][0]) == 'S', ell, p.Lat, p.Lon);
  return true;
}

bool ReadGeocentric(const std::vector<std::string>& tk, TGeoEllipsoid ell, TGeoPoint& p, std::string& error) {
  double v[3];
  if (tk.size() != 3) {
    error = "expected geocentric X Y Z, found " + std::to_string(tk.size()) + " fields";
    return false;
  }
  const char* names[3] = {"X", "Y", "Z"};
  for (std::size_t i = 0; i < 3; ++i)
    if (!ReadField(tk[i], names[i], -kHuge, kHuge, "the range of finite numbers", v[i], error)) return false;
  // A geocentric input always yields a height, so it is always shown.
  CartesianToGeo(v[0], v[1], v[2], ell, p.Lat, p.Lon, p.H);
  p.HasHeight = true;
  return true;
}

// Negative zero is not below zero, so it takes the positive letter.
std::string FormatDMS(double deg, char pos, char neg) {
  const char hemi = deg < 0 ? neg : pos;
  // Round once at the last printed unit (1e-4 arc second), then split.
  const long long units = std::llround(std::fabs(deg) * 3600.0 * 10000.0);
  const long long d = units / (3600LL * 10000);
  const long long m = units / (60LL * 10000) % 60;
  const long long s = units % (60LL * 10000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldd%02lld'%02lld.%04lld\"%c", d, m, s / 10000, s % 10000, hemi);
  return buf;
}

bool Write(const TGeoPoint& p, const TConvertOptions& o, bool showHeight, std::string& out,
           std::string& error) {
  const TGeoEllipsoid ell = o.OutEllipsoid;
  // The height, with a leading blank and three decimals, is appended only when asked for.
  const std::string h = showHeight ? " " + FormatFixed(p.H, 3) : "";
  std::string upsError;
  // Returns false without upsError for a non-finite grid value; the generic message below then
  // applies. upsError is set only for the range failure.
  const auto ups = [&]() {
    double x = 0, y = 0;
    LatLongToUPS(p.Lat, p.Lon, ell, x, y);
    if (!Finite({x, y})) return false;
    // Written only where the grid is read (ReadUPS): nearer the equator the numbers grow into
    // the tens of millions, a grid no one reads, GeographicLib included.
    if (!(x >= 0 && x <= 4000000 && y >= 0 && y <= 4000000)) {
      upsError = "latitude " + FormatFixed(p.Lat, 8) + " lies too far from the pole for UPS (x " +
                 FormatFixed(x, 3) + ", y " + FormatFixed(y, 3) + " would be outside 0..4000000)";
      return false;
    }
    out = std::string(p.Lat >= 0 ? "N " : "S ") + FormatFixed(x, 3) + " " + FormatFixed(y, 3);
    return true;
  };
  bool ok = true;
  switch (o.To) {
    case okGeo:
      out = FormatFixed(p.Lat, 8) + " " + FormatFixed(p.Lon, 8) + h;
      break;
    case okDMS:
      out = FormatDMS(p.Lat, 'N', 'S') + " " + FormatDMS(p.Lon, 'E', 'W') + h;
      break;
    case okUTM: {
      int zone = 0;
      char band = ' ';
      // Longitude 180 is zone 1's western edge (the zones run from -180 up to, not including, 180).
      const double lon = p.Lon >= 180 ? p.Lon - 360 : p.Lon;
      GeoToUTMZone(p.Lat, lon, zone, band);
      // Zone 0 from GeoToUTMZone means the polar caps, where UPS output is written instead.
      if (zone == 0) {
        ok = ups();  // polar caps: the UPS grid continues UTM there
        break;
      }
      double e = 0, n = 0;
      LatLongToUTM(p.Lat, lon, ell, zone, e, n);
      ok = zone != 0 && Finite({e, n});
      out = std::to_string(zone) + band + " " + FormatFixed(e, 3) + " " + FormatFixed(n, 3);
      break;
    }
    case okUPS:
      ok = ups();
      break;
    case okGeocentric: {
      double X = 0, Y = 0, Z = 0;
      GeoToCartesian(p.Lat, p.Lon, p.H, ell, X, Y, Z);
      ok = Finite({X, Y, Z});
      out = FormatFixed(X, 3) + " " + FormatFixed(Y, 3) + " " + FormatFixed(Z, 3);
      break;
    }
  }
  // The UPS range message takes precedence over the generic one.
  if (!upsError.empty()) {
    error = upsError;
    return false;
  }
  // The text itself is also checked, since FormatFixed prints non-finite values as "nan" or "inf".
  if (!ok || out.find("nan") != std::string::npos || out.find("inf") != std::string::npos) {
    error = "the result is not a finite position";
    return false;
  }
  return true;
}

}  // namespace

// Grammar: an optional sign, then digits with an optional point and at least one digit in all,
// then an optional exponent with digits. ".5" is accepted; "inf", "nan" and "e5" are not.
TNumberRead ReadNumber(const std::string& token, double& value) {
  // The grammar is checked here; from_chars alone would also take "inf", "nan" and "1." forms.
  std::size_t i = 0;
  const std::size_t n = token.size();
  const auto digits = [&]() {
    const std::size_t start = i;
    while (i < n && token[i] >= '0' && token[i] <= '9') ++i;
    return i - start;
  };
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  const std::size_t mantissaStart = i;
  std::size_t count = digits();
  if (i < n && token[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return nrMalformed;
  const std::size_t mantissaEnd = i;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    if (digits() == 0) return nrMalformed;
  }
  if (i != n) return nrMalformed;
  const bool negative = token[0] == '-';
  // A mantissa made only of zeros and a point gives a signed zero directly. The out-of-range
  // branch below relies on a nonzero leading digit.
  if (token.find_first_not_of("0.", mantissaStart) >= mantissaEnd) {
    value = negative ? -0.0 : 0.0;  // a zero mantissa, whatever its exponent
    return nrOk;
  }
  // The leading '+' is skipped because from_chars does not accept it.
  const char* first = token.data() + (token[0] == '+' ? 1 : 0);
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, token.data() + n, v);
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double, or too small even for a subnormal: the decimal exponent decides.
    const std::size_t point = token.find('.', mantissaStart);
    const std::size_t intEnd = point < mantissaEnd ? point : mantissaEnd;
    const std::size_t firstDigit = token.find_first_not_of("0.", mantissaStart);
    long long exponent = 0;
    if (mantissaEnd < n) {
      // The character after the mantissa is the 'e'. An explicit '+' after it is skipped for
      // from_chars. An exponent too large for long long is clamped to ±1,000,000, keeping its
      // sign.
      const auto [p2, e2] = std::from_chars(token.data() + mantissaEnd + 1 + (token[mantissaEnd + 1] == '+'),
                                            token.data() + n, exponent);
      if (e2 != std::errc()) exponent = token[mantissaEnd + 1] == '-' ? -1000000 : 1000000;
    }
    // Position of the leading digit relative to the point.
    const long long lead = firstDigit < intEnd ? static_cast<long long>(intEnd - firstDigit)
                                               : -static_cast<long long>(firstDigit - intEnd - 1);
    if (lead + exponent > 0) {
      value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      // Signed infinity with nrOverflow lets ReadField report a range error instead of a malformed
      // number.
      return nrOverflow;
    }
    value = negative ? -0.0 : 0.0;
    return nrOk;
  }
  // Any text that from_chars leaves unconsumed makes the token malformed.
  if (ec != std::errc() || ptr != token.data() + n) return nrMalformed;
  value = v;
  return nrOk;
}

bool ParseNumber(const std::string& token, double& value) {
  double v = 0;
  // Unlike ReadField's path, overflow is refused here as well.
  if (ReadNumber(token, v) != nrOk) return false;
  value = v;
  return true;
}

bool ParseAngle(const std::string& token, double& degrees, char& hemisphere, std::string& error) {
  std::string t = token;
  hemisphere = 0;
  const auto isHemi = [](char c) {
    c = Upper(c);
    return c == 'N' || c == 'S' || c == 'E' || c == 'W';
  };
  // One hemisphere letter is taken, from the end first, then from the front. A letter left at
  // either end afterwards, as in "N48E" or "NE", is refused.
  if (!t.empty() && isHemi(t.back())) {
    hemisphere = Upper(t.back());
    t.pop_back();
  } else if (!t.empty() && isHemi(t.front())) {
    hemisphere = Upper(t.front());
    t.erase(0, 1);
  }
  if (t.empty() || isHemi(t.back()) || isHemi(t.front())) {
    error = Field(token) + " is not an angle";
    return false;
  }
  bool negative = false;
  std::size_t i = 0;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    i = 1;
  }
  // "-48S" is refused, while "48S" and "-48" both give -48.
  if (negative && hemisphere != 0) {
    error = Field(token) + " has both a sign and a hemisphere letter";
    return false;
  }
  // Decimal degrees, an exponent allowed ("4.8e1"); too large a number reads as infinite and
  // fails the caller's range check like any other value outside the range.
  if (double v = 0; t[i] != '+' && t[i] != '-' && ReadNumber(t.substr(i), v) != nrMalformed) {
    degrees = (negative || hemisphere == 'S' || hemisphere == 'W') ? -v : v;
    return true;
  }
  // Up to three numbers, each closed by a unit mark: degrees (d, D, °, :), minutes (', ′, :),
  // seconds (", ″, ''). An unmarked number takes the next unit in turn.
  double parts[3] = {0, 0, 0};
  bool fractional[3] = {false, false, false};
  bool given[3] = {false, false, false};
  int count = 0;
  int unit = 0;  // unit of the next number: 0 degrees, 1 minutes, 2 seconds
  // "48d12'30\"" reads parts 48, 12 and 30, giving 48 + 12/60 + 30/3600 = 48.2083333 degrees.
  while (i < t.size()) {
    std::size_t j = i;
    while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.')) ++j;
    double v = 0;
    // unit > 2 means a number follows the seconds.
    if (j == i || !ParseNumber(t.substr(i, j - i), v) || unit > 2) {
      error = Field(token) + " is not an angle";
      return false;
    }
    int thisUnit = unit;
    std::size_t next = j;
    if (j < t.size()) {
      const std::string rest = t.substr(j);
      const auto starts = [&](const char* s) { return rest.rfind(s, 0) == 0; };
      if (starts("d") || starts("D")) {
        thisUnit = 0, next = j + 1;
      } else if (starts("\xC2\xB0")) {  // °
        thisUnit = 0, next = j + 2;
      } else if (starts("''")) {
        thisUnit = 2, next = j + 2;
      } else if (starts("'")) {
        thisUnit = 1, next = j + 1;
      } else if (starts("\xE2\x80\xB2")) {  // ′
        thisUnit = 1, next = j + 3;
      } else if (starts("\"")) {
        thisUnit = 2, next = j + 1;
      } else if (starts("\xE2\x80\xB3")) {  // ″
        thisUnit = 2, next = j + 3;
      } else if (starts(":")) {
        // Colons take the unit in turn, so "48:12:30" reads as degrees, minutes, seconds.
        next = j + 1;  // the unit in turn
      } else {
        error = Field(token) + " is not an angle";
        return false;
      }
    }
    // Units must rise, so "12'48d" is refused.
    if (thisUnit < unit || count == 3) {
      error = Field(token) + ": degrees, minutes and seconds out of order";
      return false;
    }
    parts[thisUnit] = v;
    fractional[thisUnit] = v != std::floor(v);
    given[thisUnit] = true;
    count++;
    unit = thisUnit + 1;
    i = next;
  }
  if (count == 0) {
    error = Field(token) + " is not an angle";
    return false;
  }
  // Only the last part given may have a fraction; minutes and seconds stay below 60.
  for (int k = 0; k < 3; ++k) {
    for (int j = k + 1; j < 3; ++j) {
      if (fractional[k] && given[j]) {
        error = Field(token) + ": only the last of degrees, minutes, seconds may have a fraction";
        return false;
      }
    }
  }
  // Degrees are not bounded here; ReadGeo checks the latitude and longitude ranges.
  if (parts[1] >= 60 || parts[2] >= 60) {
    error = Field(token) + ": minutes and seconds must be below 60";
    return false;
  }
  double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
  if (negative || hemisphere == 'S' || hemisphere == 'W') v = -v;
  degrees = v;
  return true;
}

std::string FormatFixed(double value, int decimals) {
  char buf[400];
  // 400 bytes hold the roughly 309 integer digits of the largest double at the decimal counts used
  // here.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // Drops the minus from results that round to zero, so -0.0000001 with 3 decimals prints "0.000".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

bool ConvertLine(const std::string& line, const TConvertOptions& o, std::string& output, std::string& error,
                 std::string& warning) {
  // The warning is cleared at the start so one from an earlier line does not carry over.
  // Exceptions from the conversions are turned into an error message below.
  warning.clear();
  try {
    const std::vector<std::string> tk = Tokens(line);
    if (tk.empty()) {
      error = "no coordinates";
      return false;
    }
    TInputKind kind = o.From;
    // Auto-detection: a zone and band first ("33U", also "33N") means UTM, and a lone N or S means
    // UPS. Anything else is read as geographic; geocentric input is used only when requested.
    if (kind == ikAuto) {
      int zone = 0;
      char band = 0;
      if (ParseZoneBand(tk[0], zone, band))
        kind = ikUTM;
      else if (IsHemisphereToken(tk[0]))
        kind = ikUPS;
      else
        kind = ikGeo;
    }
    TGeoPoint p;
    bool ok = false;
    switch (kind) {
      case ikUTM:
        ok = ReadUTM(tk, o.InEllipsoid, p, error, warning);
        break;
      case ikUPS:
        ok = ReadUPS(tk, o.InEllipsoid, p, error);
        break;
      case ikGeocentric:
        ok = ReadGeocentric(tk, o.InEllipsoid, p, error);
        break;
      default:
        ok = ReadGeo(tk, p, error);
        break;
    }
    if (!ok) return false;
    if (!Finite({p.Lat, p.Lon, p.H})) {
      error = "the input is not a finite position";
      return false;
    }
    // The shift runs only when a source datum is set. A nonzero status from HelmertTransform ends
    // the line with an error.
    const bool shift = o.DatumFrom != 0;
    if (shift) {
      double lat = 0, lon = 0, h = 0;
      const int status = HelmertTransform(o.DatumFrom, p.Lat, p.Lon, p.H, o.DatumTo, lat, lon, h);
      if (status != 0) {
        error = "datum shift failed with status " + std::to_string(status);
        return false;
      }
      p.Lat = lat;
      p.Lon = lon;
      p.H = h;
    }
    // A height is shown when the input had one, when a datum shift changed it, or when the input
    // was geocentric.
    return Write(p, o, p.HasHeight || shift || kind == ikGeocentric, output, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace orv::orvgeo
