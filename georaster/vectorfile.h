// Vector files of every format OGR reads and writes, exchanged as GeoJSON texts in WGS 84 (for the tools).
//
// The tools keep one reader and one writer of features, for GeoJSON; every other format passes
// through OGR's translation (as `ogr2ogr` does) to or from GeoJSON in memory. Coordinates are
// WGS 84 longitude and latitude in the GeoJSON texts; dates stay texts on the way out, so that a
// format without date-time fields (Shapefile) keeps the time of day.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

/// OGR's driver name for a vector file, chosen by its extension (letter case ignored): .gpkg
/// "GPKG", .shp "ESRI Shapefile", .kml "KML", .csv "CSV", .fgb "FlatGeobuf", .geojson and .json
/// "GeoJSON", .gml "GML", .sqlite "SQLite", .gpx "GPX". Empty for any other extension.
std::string VectorFormatForFile(const std::string& FileName);

/// One layer of a vector file as a GeoJSON FeatureCollection.
struct TVectorLayerText {
  std::string Name;     ///< the layer's name
  std::string GeoJSON;  ///< the FeatureCollection, coordinates in WGS 84 longitude and latitude
};

/// Reads every layer of the vector file FileName (UTF-8) through OGR as GeoJSON texts, each
/// converted to WGS 84 when the layer has another coordinate system (a layer without one is taken
/// as it is). Format, when not empty, is the OGR driver to open it with (e.g. "CSV"); a CSV file
/// takes its geometry from a column named WKT (or geometry), or from longitude and latitude columns
/// (lon/long/longitude/x and lat/latitude/y). Raises EORVGeoMapError "ReadVector: \"<file>\" ..."
/// when the file cannot be opened as a vector file, names no layer, or a layer cannot be
/// converted (GDAL's message appended).
std::vector<TVectorLayerText> ReadVectorAsGeoJSON(const std::string& FileName,
                                                  const std::string& Format = "");

/// Called with each file name before that file is put in place (for refusing targets the caller
/// must not overwrite); it raises to stop the write.
using TVectorTargetCheck = std::function<void(const std::string& FileName)>;

/// Writes the GeoJSON FeatureCollection text GeoJSON (WGS 84) as the vector file FileName in the
/// OGR driver Format (empty: VectorFormatForFile). One layer named after the file (without folder
/// and extension), in EPSG:4326. Date properties are written as texts. Per format:
/// - "ESRI Shapefile" holds one geometry type per file: features of one type go to FileName;
///   features of several types go to NAME_points.shp, NAME_lines.shp and NAME_polygons.shp beside
///   it (each with its .shx, .dbf, .prj and .cpg); text in UTF-8.
/// - "CSV": the geometry as a WKT column, the field types in a .csvt file beside it.
/// - "KML": the "name" property becomes each placemark's name.
/// - "FlatGeobuf": without a spatial index, so that the features keep their order.
/// Every file is first written into a temporary folder beside the target and then renamed into
/// place (each file replaced whole, through a symbolic link its target, an existing file's
/// permissions kept; a set of files is renamed one by one), after Check has accepted its final
/// name. Returns the names of the files written. Raises EORVGeoMapError
/// "WriteVector: \"<file>\" ..." for an unknown format or one that cannot write, or a failed
/// translation (GDAL's message appended); the temporary folder is removed and no target file
/// is touched then (an exception of Check passes through after the same clean-up).
std::vector<std::string> WriteGeoJSONAsVector(const std::string& GeoJSON, const std::string& FileName,
                                              const std::string& Format = "",
                                              const TVectorTargetCheck& Check = {});

}  // namespace orv
