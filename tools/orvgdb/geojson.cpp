// GeoJSON for the orvgdb tool: features to items with full checks, items to features.
#include "geojson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <base/datetime.h>

namespace orv::orvgdb {

namespace {

using nlohmann::json;

// The one pattern used both to scan "date" texts on import and to format them on export, so an
// exported date reads back unchanged.
constexpr const char* kDateFormat = "yyyy-mm-ddTHH:MM:SS";

// Every failure in this file is a std::runtime_error carrying a one-line reason;
// ReadFeatureCollection catches it per feature and records its text.
[[noreturn]] void Bad(const std::string& reason) { throw std::runtime_error(reason); }

// The text is shortened to 40 bytes before the quotes are added, with control characters turned
// into '?'.
std::string Quoted(const std::string& s) { return "\"" + Shorten(s, 40) + "\""; }

// A JSON value as short readable text for messages.
std::string Shown(const json& v) {
  // A string is shown quoted; any other value is dumped compactly, with invalid UTF-8 replaced
  // instead of raising, then cut to 40 bytes.
  if (v.is_string()) return Quoted(v.get<std::string>());
  return Shorten(v.dump(-1, ' ', false, json::error_handler_t::replace), 40);
}

// std::to_chars without a precision gives the shortest text that reads back as the same double.
std::string Number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// NaN and infinities are refused before decoding; only the decoder's success matters, and the
// decoded parts are discarded.
bool ValidDate(double d) {
  int y = 0, mo = 0, da = 0, h = 0, mi = 0, s = 0, ms = 0;
  return std::isfinite(d) && DecodeDateTime(d, y, mo, da, h, mi, s, ms);
}

// A property's value, or null when it is absent.
const json& Prop(const json& props, const char* key) {
  // A static null lets a reference be returned for an absent key. Callers therefore treat an
  // explicit null exactly like an absent property.
  static const json kNull;
  const auto it = props.find(key);
  return it == props.end() ? kNull : *it;
}

// Absent or null gives 0. The range is checked on the double before the cast, so the cast never
// sees an out-of-range value. For "class", 12.0 gives 12, while 12.5 fails the whole-number test
// and 256 fails the range.
std::int64_t WholeNumber(const json& props, const char* key, std::int64_t lo, std::int64_t hi) {
  const json& v = Prop(props, key);
  if (v.is_null()) return 0;
  const std::string range =
      " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (!v.is_number()) Bad(std::string("property \"") + key + "\"" + range + ", not " + Shown(v));
  const double d = v.get<double>();
  if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || d != std::trunc(d))
    Bad(std::string("property \"") + key + "\"" + range + ", not " + Shown(v));
  return static_cast<std::int64_t>(d);
}

// Absent or null gives `now`; a number is taken as a day count, and a text is scanned with
// kDateFormat.
double DateProp(const json& props, double now) {
  const json& v = Prop(props, "date");
  if (v.is_null()) return now;
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!ValidDate(d))
      Bad("property \"date\" " + Shown(v) + " is not a day number within years 1..9999 (-693593 to 2958465)");
    return d;
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Positions are counted from 1. A text is accepted only when the scan ends at s.size() + 1,
    // one past its last character. For example, "2020-01-02T03:04:05" (19 characters) must end at
    // 20, so a trailing "Z" is refused.
    int pos = 1;
    const double d = ScanDateTime(s, kDateFormat, lanEnglish, pos);
    if (pos > 1 && static_cast<std::size_t>(pos) == s.size() + 1 && ValidDate(d)) return d;
    Bad("property \"date\" " + Quoted(s) + " is not a date of the form yyyy-mm-ddTHH:MM:SS (years 1..9999)");
  }
  // Booleans, arrays and objects end here.
  Bad("property \"date\" must be a text yyyy-mm-ddTHH:MM:SS or a day number, not " + Shown(v));
}

// One position [longitude, latitude, ...] as a stored point.
TSCoords Position(const json& c, const std::string& where) {
  // Only the first two numbers are used, so a third (altitude) is ignored.
  if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number())
    Bad(where + " is not a position [longitude, latitude]: " + Shown(c));
  const double lon = c[0].get<double>(), lat = c[1].get<double>();
  // The negated form also refuses NaN, since every comparison with NaN is false.
  if (!(lon >= -180 && lon <= 180)) Bad(where + ": longitude " + Number(lon) + " is outside -180..180");
  if (!(lat >= -90 && lat <= 90)) Bad(where + ": latitude " + Number(lat) + " is outside -90..90");
  // TSCoords takes latitude first, while GeoJSON lists longitude first; both are narrowed to
  // float.
  return TSCoords{static_cast<float>(lat), static_cast<float>(lon)};
}

// Each failing position is named by its place counted from 1, e.g. "position 3 of the LineString".
TgdbPolygon Positions(const json& list, const std::string& what) {
  if (!list.is_array()) Bad(what + " is not a list of positions: " + Shown(list));
  TgdbPolygon p;
  p.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    p.push_back(Position(list[i], "position " + std::to_string(i + 1) + " of the " + what));
  return p;
}

// Listed in messages for LineString and Polygon features.
const char* const kOutlineKinds = "Border, City, Lake, River, Road, Route";

// The kind named by the "kind" property (null when absent), letter case significant.
bool KindByName(const std::string& s, TgdbItem& kind) {
  // The index in GDB_ITEMNAMES is taken directly as the TgdbItem value.
  for (std::size_t k = 0; k < GDB_ITEMNAMES.size(); ++k) {
    if (s == GDB_ITEMNAMES[k]) {
      kind = static_cast<TgdbItem>(k);
      return true;
    }
  }
  return false;
}

TgdbItem KindOf(const json& props, const std::string& type) {
  const json& v = Prop(props, "kind");
  const bool point = type == "Point";
  // The defaults are Point → Town, Polygon → Border and LineString → Road.
  if (v.is_null()) return point ? gitTown : type == "Polygon" ? gitBorder : gitRoad;
  const std::string allowed = point ? "Town" : kOutlineKinds;
  if (!v.is_string()) Bad("property \"kind\" must be a text (" + allowed + "), not " + Shown(v));
  const std::string s = v.get<std::string>();
  TgdbItem kind = gitUndefined;
  // BLOB and Undefined have names in the table but carry no geometry, so they are refused like
  // unknown names.
  if (!KindByName(s, kind) || kind == gitBLOB || kind == gitUndefined) {
    std::string hint;
    // A name that equals `s` apart from letter case becomes a hint, e.g. "road" suggests "Road";
    // the loop does not stop, so the last such name wins.
    for (const char* name : GDB_ITEMNAMES) {
      const std::string n = name;
      bool same = n.size() == s.size();
      for (std::size_t i = 0; same && i < n.size(); ++i)
        same =
            std::tolower(static_cast<unsigned char>(n[i])) == std::tolower(static_cast<unsigned char>(s[i]));
      if (same && n != s) hint = " (did you mean \"" + n + "\"? letter case matters)";
    }
    Bad("property \"kind\" " + Quoted(s) + " is not a kind that can be imported" + hint + "; kinds: Town, " +
        kOutlineKinds);
  }
  // A kind that exists but does not suit the geometry type is refused in both directions.
  if (point && kind != gitTown) Bad("kind \"" + s + "\" needs a LineString or Polygon geometry, not a Point");
  if (!point && kind == gitTown) Bad("kind \"Town\" needs a Point geometry, not a " + type);
  return kind;
}

// Properties are checked before the geometry, so a feature wrong in both reports its property
// first.
TImportItem ReadFeature(const json& f, double now) {
  if (!f.is_object()) Bad("it is not a JSON object but " + Shown(f));
  const json& ftype = Prop(f, "type");
  // A non-string "type" compares unequal to "Feature" and is refused.
  if (ftype != "Feature") Bad("its \"type\" must be \"Feature\", not " + Shown(ftype));
  const json& props = Prop(f, "properties");
  if (!props.is_null() && !props.is_object()) Bad("its \"properties\" are not an object: " + Shown(props));
  // Absent or null properties read as an empty object, so every property then takes its default.
  static const json kEmpty = json::object();
  const json& pr = props.is_null() ? kEmpty : props;

  TImportItem item;
  const json& name = Prop(pr, "name");
  if (!name.is_null() && !name.is_string()) Bad("property \"name\" must be a text, not " + Shown(name));
  if (name.is_string()) item.Name = name.get<std::string>();
  item.Class = static_cast<std::uint8_t>(WholeNumber(pr, "class", 0, 255));
  item.Tag = static_cast<std::int32_t>(WholeNumber(pr, "tag", std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
  item.Date = DateProp(pr, now);

  const json& g = Prop(f, "geometry");
  if (g.is_null()) Bad("it has no geometry (a Point, LineString or Polygon is needed)");
  if (!g.is_object()) Bad("its \"geometry\" is not an object: " + Shown(g));
  const json& gtype = Prop(g, "type");
  if (!gtype.is_string() || (gtype != "Point" && gtype != "LineString" && gtype != "Polygon"))
    Bad("geometry type " + Shown(gtype) + " cannot be imported (Point, LineString or Polygon)");
  const std::string type = gtype.get<std::string>();
  const json& coords = Prop(g, "coordinates");
  if (coords.is_null()) Bad("the " + type + " has no coordinates (missing or null)");
  // The kind is settled before any position is read, so a kind mismatch is reported ahead of
  // coordinate errors.
  item.Kind = KindOf(pr, type);
  if (type == "Point") {
    item.Points = {Position(coords, "the Point's position")};
  } else if (type == "LineString") {
    item.Points = Positions(coords, "LineString");
    if (item.Points.size() < 2)
      Bad("the LineString has " + std::to_string(item.Points.size()) + " position(s); at least 2 are needed");
    item.Closed = false;
  } else {
    // Only the outer ring, coords[0], is read; any further rings (holes) are ignored.
    if (!coords.is_array() || coords.empty())
      Bad("the Polygon has no rings (its coordinates must be a list of rings): " + Shown(coords));
    TgdbPolygon ring = Positions(coords[0], "Polygon's outer ring");
    // A one-position ring has no closing copy, even though its front equals its back.
    const bool closingCopy = ring.size() > 1 && ring.front() == ring.back();
    // For example, [[0,0],[1,0],[1,1],[0,0]] has a closing copy, giving 3 corners.
    const std::size_t corners = ring.size() - (closingCopy ? 1 : 0);
    if (corners < 3)
      Bad("the Polygon's outer ring has " + std::to_string(corners) + " corner(s); at least 3 are needed");
    // Border, City and Lake are stored open-ended, with Closed true except for a lake. River, Road
    // and Route keep Closed false, and an unclosed ring of 3 positions gains its first point
    // again, giving 4.
    if (item.Kind == gitBorder || item.Kind == gitCity || item.Kind == gitLake) {
      // Closed outlines are stored without the ring's closing copy of the first point.
      if (closingCopy) ring.pop_back();
      item.Closed = item.Kind != gitLake;  // a lake is closed by its kind
    } else if (!closingCopy) {
      // A line kind keeps the whole ring, returning to its start.
      ring.push_back(ring.front());
    }
    item.Points = std::move(ring);
  }
  return item;
}

// The readable part of a JSON parse error and its line and column (from the byte offset).
std::string ParseErrorText(const std::string& text, const json::parse_error& e) {
  const std::size_t byte = std::min<std::size_t>(e.byte, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i + 1 < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  // The library's text reads "[json.exception.parse_error.101] parse error at line 1, column 2:
  // syntax error while parsing value - invalid literal; last read: 'x'": keep what follows " - ".
  std::string what = e.what();
  // Without " - " the reason falls back to "syntax error"; the "; last read" tail is also dropped.
  const auto dash = what.find(" - ");
  std::string reason = dash == std::string::npos ? "syntax error" : what.substr(dash + 3);
  const auto last = reason.find("; last read");
  if (last != std::string::npos) reason.erase(last);
  return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
         Shorten(reason, 80);
}

// Other errors of the JSON reader (a number too large for a double): the text without the
// library's "[json.exception.out_of_range.406] " tag, with the line of the quoted literal.
std::string OtherJsonErrorText(const std::string& text, const json::exception& e) {
  std::string what = e.what();
  // Removes a leading "[...] " tag when one is present.
  if (!what.empty() && what[0] == '[') {
    const auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  std::string where;
  // The quoted literal must be non-empty. Its first occurrence in the text gives the line: 1 plus
  // the newlines before it.
  const auto q1 = what.find('\''), q2 = what.rfind('\'');
  if (q1 != std::string::npos && q2 > q1 + 1) {
    const auto at = text.find(what.substr(q1 + 1, q2 - q1 - 1));
    if (at != std::string::npos)
      where =
          " at line " +
          std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }
  return "not valid JSON" + where + ": " + Shorten(what, 80);
}

}  // namespace

std::string Shorten(const std::string& text, std::size_t limit) {
  std::string s;
  // Control bytes and DEL become '?' before the length is measured; the limit counts bytes.
  for (unsigned char c : text) s += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  if (s.size() <= limit) return s;
  // With limit 40, at most 37 bytes are kept and "..." is appended.
  std::size_t cut = limit > 3 ? limit - 3 : 0;
  // Do not split a UTF-8 sequence: back up to the start of a character.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "...";
}

std::vector<TImportItem> ReadFeatureCollection(const std::string& text, double now,
                                               std::vector<TFeatureError>& errors) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    Bad(ParseErrorText(text, e));
  } catch (const json::exception& e) {
    Bad(OtherJsonErrorText(text, e));
  }
  if (!doc.is_object()) Bad("not a GeoJSON FeatureCollection (the text is not a JSON object)");
  const json& type = Prop(doc, "type");
  // The "type" may be absent; only a different value is refused.
  if (!type.is_null() && type != "FeatureCollection")
    Bad("not a GeoJSON FeatureCollection (its \"type\" is " + Shown(type) + ")");
  const json& features = Prop(doc, "features");
  if (!features.is_array()) Bad("not a GeoJSON FeatureCollection (no \"features\" list)");
  std::vector<TImportItem> items;
  items.reserve(features.size());
  for (std::size_t i = 0; i < features.size(); ++i) {
    const json& f = features[i];
    // One bad feature does not stop the loop; the good ones are still returned, in order, beside
    // the errors.
    try {
      items.push_back(ReadFeature(f, now));
    } catch (const std::exception& e) {
      TFeatureError err;
      err.Number = i + 1;
      if (f.is_object()) {
        const json& props = Prop(f, "properties");
        if (props.is_object() && Prop(props, "name").is_string())
          err.Name = Prop(props, "name").get<std::string>();
      }
      // Anything the JSON library raised is reported without its own wording.
      err.Reason = dynamic_cast<const json::exception*>(&e) ? "malformed feature" : e.what();
      errors.push_back(std::move(err));
    }
  }
  return items;
}

json FeatureOf(const TgdbData& d, const TgdbPolygon& outline) {
  // The negated test refuses NaN as well as infinities and values out of range.
  const auto check = [](double lat, double lon, const std::string& where) {
    if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180))
      Bad(where + " (latitude " + Number(lat) + ", longitude " + Number(lon) + ") is not a valid position");
  };
  // The shortest decimal that reads back as the same single, as a JSON number.
  const auto coord = [](float f) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
  };
  // The date is checked first, since it is formatted into the properties below.
  if (!ValidDate(d.Date)) Bad("its date " + Number(d.Date) + " lies outside years 1..9999");
  json geom;
  if (d.ItemKind == gitTown) {
    // A town's location is its LatLow/LongLow corner, written longitude first.
    check(d.LatLow, d.LongLow, "its location");
    geom = {{"type", "Point"}, {"coordinates", {coord(d.LongLow), coord(d.LatLow)}}};
  } else if (IsOutlineKind(d.ItemKind)) {
    if (outline.empty()) Bad("its outline has no point");
    // The outline must hold exactly the record's NumPoints.
    if (static_cast<std::int64_t>(outline.size()) != d.NumPoints)
      Bad("its outline holds " + std::to_string(outline.size()) + " points, its record says " +
          std::to_string(d.NumPoints));
    json coords = json::array();
    for (std::size_t i = 0; i < outline.size(); ++i) {
      check(outline[i].Latit, outline[i].Longit, "point " + std::to_string(i + 1) + " of its outline");
      coords.push_back({coord(outline[i].Longit), coord(outline[i].Latit)});
    }
    // This mirrors the import: the closing copy removed on reading is appended again, and a closed
    // outline of fewer than 3 points is written as a LineString.
    if (d.Closed && outline.size() >= 3) {
      coords.push_back(coords.front());
      // json::array({coords}) wraps the single outer ring in the Polygon's list of rings.
      geom = {{"type", "Polygon"}, {"coordinates", json::array({coords})}};
    } else {
      geom = {{"type", "LineString"}, {"coordinates", coords}};
    }
  } else {
    Bad(std::string("a ") + GDB_ITEMNAMES[d.ItemKind] + " has no geometry");
  }
  // "id" is written for reference only; ReadFeature does not read it back. The date uses
  // kDateFormat, so a re-import accepts it.
  const json props = {{"name", d.Name.Str()},
                      {"class", d.ClassFlag},
                      {"tag", d.Tag},
                      {"date", FormatDateTime(kDateFormat, d.Date)},
                      {"kind", GDB_ITEMNAMES[d.ItemKind]},
                      {"id", d.ItemId}};
  return {{"type", "Feature"}, {"properties", props}, {"geometry", geom}};
}

}  // namespace orv::orvgdb
