// Vector formats for the orvgdb tool: any format OGR reads and writes, turned into and made from the
// GeoJSON features that the tool imports and exports.
#pragma once

#include <string>
#include <vector>

namespace orv::orvgdb {

/// The OGR driver that a file is read or written with: `option` (the --format value, an OGR
/// driver name such as "GPKG", "ESRI Shapefile", "KML", "CSV", "FlatGeobuf") when given, else the
/// one its extension names. Empty means the tool's own GeoJSON reader and writer: a .geojson or
/// .json file without --format, --format GeoJSON, and any extension OGR formats do not claim.
std::string VectorFormatOf(const std::string& file, const std::string& option);

/// Reads every layer of `file` through OGR (with the driver `format`, an OGR driver name; empty:
/// the one OGR finds) in WGS 84 and returns one GeoJSON FeatureCollection
/// text with the features of all layers, in layer order. The properties the tool reads are
/// matched without regard to letter case (KML's "Name" is "name"); a "class" or "tag" given as a
/// whole number in a text becomes that number; a date-time text of the forms OGR writes
/// (yyyy-mm-dd or yyyy/mm/dd, then a time HH:MM:SS with a fraction and the zone Z or +00 that
/// are dropped) becomes yyyy-mm-ddTHH:MM:SS (a date without time: midnight). Raises
/// std::runtime_error naming the file when OGR cannot read it.
std::string ReadVectorFeatures(const std::string& file, const std::string& format);

/// Writes the GeoJSON FeatureCollection text `text` to `target` in OGR's `format`; each file
/// written is checked first with VetOutputTarget(file, base). Returns the files written (a
/// Shapefile export of points and outlines gives one file per geometry type). Raises
/// std::runtime_error naming the target on failure; no target file is touched then.
std::vector<std::string> WriteVectorFeatures(const std::string& text, const std::string& target,
                                             const std::string& format, const std::string& base);

}  // namespace orv::orvgdb
