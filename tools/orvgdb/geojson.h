// GeoJSON for the orvgdb tool: reading a FeatureCollection into items (checked whole before
// anything is stored) and writing items as features.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <geodb/records.h>

namespace orv::orvgdb {

/// One item read from a feature, ready to be stored.
struct TImportItem {
  TgdbItem Kind = gitTown;  ///< Town, or one of the outline kinds
  std::string Name;         ///< the "name" property, UTF-8 (the database cuts it to 59 characters)
  TgdbPolygon Points;       ///< the town's location, or the outline (a polygon ring without its closing copy)
  bool Closed = false;      ///< the outline is a closed ring (Border and City from a Polygon)
  double Date = 0;          ///< date-time (days since 1899-12-30), within years 1..9999
  std::uint8_t Class = 0;   ///< the "class" property, 0..255
  std::int32_t Tag = 0;     ///< the "tag" property
};

/// A feature that cannot be imported.
struct TFeatureError {
  std::size_t Number = 0;  ///< position of the feature in the "features" list, counted from 1
  std::string Name;        ///< its "name" property when that is a text, else empty
  std::string Reason;      ///< what is wrong, one line
};

/// Reads the GeoJSON text `text` as a FeatureCollection. Every feature is checked; the good ones
/// are returned in their order and every bad one is added to `errors` (so the caller can refuse
/// the whole file when `errors` is not empty). A feature without a "date" property gets `now`.
/// Raises std::runtime_error with a one-line reason (no file name) when the text is not JSON
/// (with its line and column) or not a FeatureCollection. Never lets a JSON library exception
/// through.
std::vector<TImportItem> ReadFeatureCollection(const std::string& text, double now,
                                               std::vector<TFeatureError>& errors);

/// The GeoJSON feature of the record `d`: a town as a Point; an outline (`outline`, its points)
/// as a Polygon when it is closed and has at least 3 points, else as a LineString. Properties:
/// name, class, tag, date (yyyy-mm-ddTHH:MM:SS), kind, id. Raises std::runtime_error with the
/// reason when the record cannot be written faithfully: a coordinate that is not finite or lies
/// outside -90..90 / -180..180, a date outside years 1..9999, an outline whose point count
/// differs from the record's or that has no point, or a kind without geometry.
nlohmann::json FeatureOf(const TgdbData& d, const TgdbPolygon& outline);

/// A text cut to at most `limit` characters (bytes), "..." marking the cut; for echoing input.
std::string Shorten(const std::string& text, std::size_t limit = 60);

}  // namespace orv::orvgdb
