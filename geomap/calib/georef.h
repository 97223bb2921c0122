// Exchange of calibration points with other georeferencers: QGIS ".points" files and OziExplorer ".map"
// files.
//
// Pixel coordinates: QGIS, GDAL and OziExplorer count pixels from the image's top-left corner,
// x to the right and y downwards, as MapX and MapY do (the far corners at the width and height),
// so points are exchanged unchanged, except that QGIS stores the source y negated.
//
// QGIS georeferencer ".points" (comma-separated text):
//   #CRS: <WKT of WGS 84>                       (written for geographic models; QGIS reads it)
//   mapX,mapY,sourceX,sourceY,enable,dX,dY,residual
//   10.00000000,48.00000000,0,-0,1,0,0,0        (longitude or easting, latitude or northing,
//                                                pixel x, −pixel y, enabled)
// Reading accepts the older header "mapX,mapY,pixelX,pixelY,enable,..." and files without the
// "#CRS:" line; disabled points (enable 0) are skipped. QGIS keeps the transformation type in its
// own settings, not in the file: choose "Polynomial 1" for cmEquiRect and cmUTM, "Polynomial 2"
// for cmBiquadraticPn. Under cmUTM mapX and mapY are easting and northing in the map's zone.
//
// OziExplorer ".map" (version 2.2 text): line 2 holds the map's name and line 3 names the image
// file (both free text, never read as keyword lines); the "Map Projection" line
// is "Latitude/Longitude" with "PolyCal,No" for the affine model (polynomial 1, cmEquiRect) and
// "PolyCal,Yes" for the biquadratic model (polynomial 2, cmBiquadraticPn); up to 30 "PointNN"
// lines carry pixel x, y and latitude and longitude in degrees and decimal minutes; datum WGS 84.
// Other models are written as affine. OziExplorer reads at most 30 points: export writes the
// first 30 and says how many it wrote.
#pragma once

#include <geomap/calib/calibrecords.h>

#include <string>

namespace orv {

/// Writes the calibration points of `data` as a QGIS georeferencer ".points" file (created or
/// replaced whole or not at all, see TTextFile::OpenWrite). Under cmUTM the points are easting/northing and
/// no CRS line is written. Raises EInOutError when the file cannot be written.
void ExportQGISPoints(const std::string& FileName, const TCalibData& data, TCalibModel model);

/// Reads the enabled points of a QGIS ".points" file into data.CalQuads (replacing them; mapY
/// becomes Latitude, mapX Longitude, sourceX MapX, −sourceY MapY). False when the file cannot be
/// opened. Raises EORVGeoMapError ("ImportQGISPoints: ...") for a line that is not a point, a
/// file of more than 200 points, a line that cannot be read (beyond 16 MiB) and a file that is
/// not a regular file (a FIFO, a device); `data` is then unchanged.
bool ImportQGISPoints(const std::string& FileName, TCalibData& data);

/// Writes an OziExplorer ".map" file for the image `data.MapFName` of the given size: the model
/// as described in the file comment, the first 30 points, the four corners as moving-map
/// parameters. Returns the number of points written. The file is replaced whole or not at all
/// (see TTextFile::OpenWrite). Raises EInOutError on write failures.
int ExportOziMap(const std::string& FileName, const TCalibData& data, TCalibModel model, int MapImgWidth,
                 int MapImgHeight);

/// Reads an OziExplorer ".map" file of projection Latitude/Longitude: MapFName (line 3, as
/// written), the points (replacing data.CalQuads) and the model (cmBiquadraticPn for "PolyCal,Yes",
/// else cmEquiRect). False when the file cannot be opened. Raises EORVGeoMapError
/// ("ImportOziMap: ...") for a file that is not a ".map" file or whose projection is not
/// Latitude/Longitude, a line that cannot be read (beyond 16 MiB) and a file that is not a
/// regular file (a FIFO, a device); `data` and `model` are then unchanged.
bool ImportOziMap(const std::string& FileName, TCalibData& data, TCalibModel& model);

}  // namespace orv
