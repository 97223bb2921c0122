// Point features of a vector file read through OGR as named positions in WGS 84 (landmarks from any vector
// format).
#pragma once

#include <string>
#include <vector>

namespace orv {

/// A named point of a vector layer.
struct TVectorPoint {
  std::string Name;      ///< the text of the name field (UTF-8; empty when the field is null)
  double Latitude = 0;   ///< degrees on WGS 84, north positive
  double Longitude = 0;  ///< degrees on WGS 84, east positive
};

/// The point features of a vector layer, in the order OGR reads them.
struct TVectorPoints {
  std::vector<TVectorPoint> Points;  ///< one per point feature (a multi-point gives one per member)
  int Skipped = 0;                   ///< features without geometry or with a non-point geometry
  std::string LayerName;             ///< the layer read
};

/// Reads the point features of the layer LayerName (empty: the first layer) of the vector file
/// FileName (UTF-8; any format OGR reads: GeoPackage, Shapefile, GeoJSON, KML, FlatGeobuf ...;
/// a .csv file with a column WKT (or geometry), or with columns lon/long/longitude/x and
/// lat/latitude/y). Positions are converted to WGS 84 latitude and longitude with
/// OGR and PROJ when the layer has another coordinate system (the same conversion as
/// `ogr2ogr -t_srs EPSG:4326`); a layer without one is taken as WGS 84 longitude and latitude.
/// NameField names the field whose text becomes each point's name (compared without regard to
/// case). Raises EORVGeoMapError "ReadVectorPoints: \"<file>\" ..." when the file cannot be opened
/// as a vector file, has no such layer (the layers are listed), no such field (the fields are
/// listed), a coordinate system that cannot be converted to WGS 84, or a point whose converted
/// position is not a valid latitude and longitude.
TVectorPoints ReadVectorPoints(const std::string& FileName, const std::string& LayerName = "",
                               const std::string& NameField = "name");

}  // namespace orv
