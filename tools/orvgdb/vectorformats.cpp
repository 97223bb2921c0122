// Vector formats for orvgdb through georaster's OGR exchange, with the properties brought to the tool's
// GeoJSON.
#include "vectorformats.h"

#include "files.h"

#include <georaster/vectorfile.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <regex>
#include <stdexcept>

namespace orv::orvgdb {

namespace {

using nlohmann::json;

// Lowercases ASCII letters only; the cast to unsigned char keeps bytes above 127 from reaching
// std::tolower as negative values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The properties the tool reads under their own spelling; a date-time text and whole numbers in
// texts in the tool's forms.
void Normalise(json& props) {
  if (!props.is_object()) return;
  // A key already spelled exactly is left alone. Otherwise the first property whose lowercased
  // name equals the key is moved under the key, so KML's "Name" becomes "name". Later case
  // variants keep their own spelling.
  for (const char* key : {"name", "class", "tag", "date", "kind"}) {
    if (props.contains(key)) continue;
    for (auto it = props.begin(); it != props.end(); ++it)
      if (Lower(it.key()) == key) {
        json v = it.value();
        // Erasing invalidates `it`, so the value is copied out first and the loop breaks at once.
        props.erase(it);
        props[key] = std::move(v);
        break;
      }
  }
  for (const char* key : {"class", "tag"}) {
    if (!props.contains(key) || !props[key].is_string()) continue;
    const std::string s = props[key].get<std::string>();
    std::int64_t v = 0;
    // from_chars takes no leading '+' or blanks. The full-length check also rejects trailing text,
    // so "+7", "7 " and "7.5" stay strings while "7" and "-7" become numbers.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!s.empty() && ec == std::errc() && ptr == s.data() + s.size()) props[key] = v;
  }
  if (props.contains("date") && props["date"].is_string()) {
    static const std::regex form(
        R"(^(\d{4})[-/](\d{2})[-/](\d{2})(?:[T ](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?)?(?:Z|[+]00(?::?00)?)?$)");
    std::smatch m;
    const std::string s = props["date"].get<std::string>();
    // A date alone is given the time 00:00:00. A fraction of a second is dropped. A zone other
    // than Z, +00, +0000 or +00:00 fails the match, and the text is left unchanged.
    if (std::regex_match(s, m, form))
      props["date"] =
          m[1].str() + "-" + m[2].str() + "-" + m[3].str() + "T" +
          (m[4].matched ? m[4].str() + ":" + m[5].str() + ":" + m[6].str() : std::string("00:00:00"));
  }
}

}  // namespace

std::string VectorFormatOf(const std::string& file, const std::string& option) {
  const std::string format = option.empty() ? VectorFormatForFile(file) : option;
  // An empty result sends the caller to the tool's own GeoJSON reader and writer instead of OGR.
  return format == "GeoJSON" ? std::string() : format;
}

std::string ReadVectorFeatures(const std::string& file, const std::string& format) {
  const std::vector<TVectorLayerText> layers = ReadVectorAsGeoJSON(file, format);
  json features = json::array();
  for (const TVectorLayerText& layer : layers) {
    // With exceptions disabled, malformed text yields a discarded value instead of a throw. The
    // check below then turns it into an error that names the file and layer.
    json doc = json::parse(layer.GeoJSON, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("features") || !doc["features"].is_array())
      throw std::runtime_error(file + ": layer \"" + layer.Name + "\" did not convert to GeoJSON features");
    for (json& f : doc["features"]) {
      // Features without a "properties" member are kept unchanged.
      if (f.is_object() && f.contains("properties")) Normalise(f["properties"]);
      features.push_back(std::move(f));
    }
  }
  // The replace handler writes invalid UTF-8 in property strings as U+FFFD instead of throwing
  // during the dump.
  return json{{"type", "FeatureCollection"}, {"features", features}}.dump(-1, ' ', false,
                                                                          json::error_handler_t::replace);
}

std::vector<std::string> WriteVectorFeatures(const std::string& text, const std::string& target,
                                             const std::string& format, const std::string& base) {
  // The lambda holds `base` by reference. It runs for each file before that file is written, so a
  // refused target stops the export.
  return WriteGeoJSONAsVector(text, target, format,
                              [&](const std::string& file) { VetOutputTarget(file, base); });
}

}  // namespace orv::orvgdb
