// Reading, converting and writing the coordinates of one orvgeo input line.
#include "convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>
#include <vector>

#include <geobasics/datums.h>
#include <geobasics/geocentric.h>
#include <geobasics/tmutm.h>

namespace orv::orvgeo {

namespace {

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

struct TGeoPoint {
  double Lat = 0, Lon = 0, H = 0;
  bool HasHeight = false;
};

bool ReadGeo(const std::vector<std::string>& tk, TGeoPoint& p, std::string& error) {
  if (tk.size() != 2 && tk.size() != 3) {
    error = "expected latitude and longitude (and an optional height), found " + std::to_string(tk.size()) +
            " fields";
    return false;
  }
  double a = 0, b = 0;
  char ha = 0, hb = 0;
  if (!ParseAngle(tk[0], a, ha, error) || !ParseAngle(tk[1], b, hb, error)) return false;
  const bool aIsLon = ha == 'E' || ha == 'W';
  const bool bIsLat = hb == 'N' || hb == 'S';
  const bool aIsLat = ha == 'N' || ha == 'S';
  const bool bIsLon = hb == 'E' || hb == 'W';
  if ((aIsLat && bIsLat) || (aIsLon && bIsLon)) {
    error = "both angles carry a hemisphere letter of the same axis";
    return false;
  }
  // Longitude first is accepted when the hemisphere letters say so ("16d22'E 48d12'N").
  if (aIsLon || bIsLat) std::swap(a, b);
  if (!(a >= -90 && a <= 90)) {
    error = "latitude " + FormatFixed(a, 8) + " is outside -90..90";
    return false;
  }
  if (!(b >= -180 && b <= 180)) {
    error = "longitude " + FormatFixed(b, 8) + " is outside -180..180";
    return false;
  }
  p.Lat = a;
  p.Lon = b;
  p.H = 0;
  p.HasHeight = tk.size() == 3;
  if (p.HasHeight && !ParseNumber(tk[2], p.H)) {
    error = "height \"" + tk[2] + "\" is not a number";
    return false;
  }
  return true;
}

bool ReadTwoNumbers(const std::vector<std::string>& tk, double& x, double& y, std::string& error) {
  if (!ParseNumber(tk[1], x)) {
    error = "\"" + tk[1] + "\" is not a number";
    return false;
  }
  if (!ParseNumber(tk[2], y)) {
    error = "\"" + tk[2] + "\" is not a number";
    return false;
  }
  return true;
}

bool ReadUTM(const std::vector<std::string>& tk, TGeoEllipsoid ell, TGeoPoint& p, std::string& error) {
  int zone = 0;
  char band = 0;
  if (tk.size() != 3 || !ParseZoneBand(tk[0], zone, band)) {
    error = "expected UTM as zone and band, easting, northing (for example 33U 601000 5340000)";
    return false;
  }
  double e = 0, n = 0;
  if (!ReadTwoNumbers(tk, e, n, error)) return false;
  if (e < 0 || e > 1000000 || n < 0 || n > 10000000) {
    error = "UTM easting must be within 0..1000000 and northing within 0..10000000";
    return false;
  }
  // The letter is a latitude band; N and S also serve as hemisphere letters (33N, 33S) when the
  // point does not lie in that band.
  const auto inBand = [&](double lat) {
    const double lo = BandSouth(band), hi = band == 'X' ? 84.0 : lo + 8.0;
    return lat >= lo - 0.5 && lat <= hi + 0.5;
  };
  double lat = 0, lon = 0;
  UTMToLatLong(e, n, zone, band < 'N', ell, lat, lon);
  if (!inBand(lat)) {
    if (band == 'N' && lat >= 0) {
      // hemisphere north: the same northing as band N
    } else if (band == 'S') {
      UTMToLatLong(e, n, zone, true, ell, lat, lon);  // hemisphere south
    } else {
      error = "the point (latitude " + FormatFixed(lat, 4) + ") does not lie in band " + std::string(1, band);
      return false;
    }
  }
  p.Lat = lat;
  p.Lon = lon;
  return true;
}

bool ReadUPS(const std::vector<std::string>& tk, TGeoEllipsoid ell, TGeoPoint& p, std::string& error) {
  if (tk.size() != 3 || !IsHemisphereToken(tk[0])) {
    error = "expected UPS as N or S, x, y (for example N 2000000 2000000)";
    return false;
  }
  double x = 0, y = 0;
  if (!ReadTwoNumbers(tk, x, y, error)) return false;
  if (x < 0 || x > 4000000 || y < 0 || y > 4000000) {
    error = "UPS coordinates must be within 0..4000000";
    return false;
  }
  UPSToLatLong(x, y, Upper(tk[0][0]) == 'S', ell, p.Lat, p.Lon);
  return true;
}

bool ReadGeocentric(const std::vector<std::string>& tk, TGeoEllipsoid ell, TGeoPoint& p, std::string& error) {
  double v[3];
  if (tk.size() != 3) {
    error = "expected geocentric X Y Z, found " + std::to_string(tk.size()) + " fields";
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (!ParseNumber(tk[static_cast<std::size_t>(i)], v[i])) {
      error = "\"" + tk[static_cast<std::size_t>(i)] + "\" is not a number";
      return false;
    }
  }
  CartesianToGeo(v[0], v[1], v[2], ell, p.Lat, p.Lon, p.H);
  p.HasHeight = true;
  return true;
}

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

bool Finite(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

bool Write(const TGeoPoint& p, const TConvertOptions& o, bool showHeight, std::string& out,
           std::string& error) {
  const TGeoEllipsoid ell = o.OutEllipsoid;
  const std::string h = showHeight ? " " + FormatFixed(p.H, 3) : "";
  const auto ups = [&]() {
    double x = 0, y = 0;
    LatLongToUPS(p.Lat, p.Lon, ell, x, y);
    if (!Finite({x, y})) return false;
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
  if (!ok || out.find("nan") != std::string::npos || out.find("inf") != std::string::npos) {
    error = "the result is not a finite position";
    return false;
  }
  return true;
}

}  // namespace

bool ParseNumber(const std::string& token, double& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  double v = 0;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last || !std::isfinite(v)) return false;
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
  if (!t.empty() && isHemi(t.back())) {
    hemisphere = Upper(t.back());
    t.pop_back();
  } else if (!t.empty() && isHemi(t.front())) {
    hemisphere = Upper(t.front());
    t.erase(0, 1);
  }
  if (t.empty() || isHemi(t.back()) || isHemi(t.front())) {
    error = "\"" + token + "\" is not an angle";
    return false;
  }
  bool negative = false;
  std::size_t i = 0;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    i = 1;
  }
  if (negative && hemisphere != 0) {
    error = "\"" + token + "\" has both a sign and a hemisphere letter";
    return false;
  }
  // Up to three numbers, each closed by a unit mark: degrees (d, D, °, :), minutes (', ′, :),
  // seconds (", ″, ''). An unmarked number takes the next unit in turn.
  double parts[3] = {0, 0, 0};
  bool fractional[3] = {false, false, false};
  bool given[3] = {false, false, false};
  int count = 0;
  int unit = 0;  // unit of the next number: 0 degrees, 1 minutes, 2 seconds
  while (i < t.size()) {
    std::size_t j = i;
    while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.')) ++j;
    double v = 0;
    if (j == i || !ParseNumber(t.substr(i, j - i), v) || unit > 2) {
      error = "\"" + token + "\" is not an angle";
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
        next = j + 1;  // the unit in turn
      } else {
        error = "\"" + token + "\" is not an angle";
        return false;
      }
    }
    if (thisUnit < unit || count == 3) {
      error = "\"" + token + "\": degrees, minutes and seconds out of order";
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
    error = "\"" + token + "\" is not an angle";
    return false;
  }
  // Only the last part given may have a fraction; minutes and seconds stay below 60.
  for (int k = 0; k < 3; ++k) {
    for (int j = k + 1; j < 3; ++j) {
      if (fractional[k] && given[j]) {
        error = "\"" + token + "\": only the last of degrees, minutes, seconds may have a fraction";
        return false;
      }
    }
  }
  if (parts[1] >= 60 || parts[2] >= 60) {
    error = "\"" + token + "\": minutes and seconds must be below 60";
    return false;
  }
  double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
  if (negative || hemisphere == 'S' || hemisphere == 'W') v = -v;
  degrees = v;
  return true;
}

std::string FormatFixed(double value, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

bool ConvertLine(const std::string& line, const TConvertOptions& o, std::string& output, std::string& error) {
  try {
    const std::vector<std::string> tk = Tokens(line);
    if (tk.empty()) {
      error = "no coordinates";
      return false;
    }
    TInputKind kind = o.From;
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
        ok = ReadUTM(tk, o.InEllipsoid, p, error);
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
    return Write(p, o, p.HasHeight || shift || kind == ikGeocentric, output, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace orv::orvgeo
