// Georeferencing of rasters: a raster's geotransform or ground control points as a calibration (TCalibData
// and model), and the export of a calibrated image as a GeoTIFF.
//
// Pixel coordinates are those of the calibration engine and of GDAL alike: (0, 0) is the top-left
// corner of the top-left pixel, x to the right, y downwards, the far corners at (width, height).
//
// Reading (ReadGeoreference) chooses the calibration by the raster's coordinate reference system:
// - geographic (any datum): cmEquiRect with five calibration points in degrees on WGS 84: the four
//   corners and the centre. Exact for a geotransform on WGS 84 (an affine map in degrees);
// - UTM on WGS 84 or ETRS89 (a transverse Mercator with the UTM parameters, in metres): cmUTM with
//   the zone and hemisphere and the same five points in metres (northing, easting); ellipsoid
//   gelWGS84 or gelGRS80. Exact for a geotransform;
// - any other projection, or UTM on another datum: a grid of 7 × 7 points over the raster, each
//   pixel converted to WGS 84 latitude and longitude by GDAL and PROJ (the same transformation as
//   `gdaltransform -t_srs EPSG:4326`), fitted with cmConicConformal for a Lambert conformal conic
//   projection and cmBiquadraticPn otherwise.
// Ground control points instead of a geotransform always take the last way, each grid pixel placed
// by GDAL's polynomial through the points (of the order GDAL chooses for their number, as
// gdaltransform does).
// GDAL reads world files (.tfw, .jgw, .pgw, .wld ...) and .aux.xml files beside the raster when it
// opens it; a world file carries no coordinate reference system, which then comes from the
// .aux.xml file or from the caller (AssumedCRS).
#pragma once

#include <geomap/calib/calibration.h>

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

class TGeoRaster;

/// The georeferencing of a raster as a calibration.
struct TRasterGeoreference {
  TCalibData CalibData;             ///< calibration points (and UTM zone, hemisphere, ellipsoid for cmUTM)
  TCalibModel Model = cmUndefined;  ///< the model the points are meant for
  /// What the georeferencing was made from, for a user, e.g.
  /// "WGS 84 / UTM zone 32N (EPSG:32632), geotransform".
  std::string Description;
  /// Root-mean-square distance in pixels between each calibration point's pixel and the pixel the
  /// fitted model gives for its coordinates (TCalibrationEngine::CalibResiduals): 0 (to rounding)
  /// for the affine cases, the error of the fit for the others.
  double ResidualRMS = 0;
  int Width = 0;   ///< width of the raster (level 0) in pixels
  int Height = 0;  ///< height of the raster (level 0) in pixels
};

/// Reads the georeferencing of a raster (see the file comment for the models). AssumedCRS (any
/// text GDAL's SetFromUserInput accepts, e.g. "EPSG:4326") is used when the raster has a
/// geotransform or points but no coordinate reference system of its own (a bare world file);
/// empty means none. Raises EORVGeoMapError naming the file when the raster has no georeferencing,
/// when a world file beside it has a zero pixel size or is not six numbers, when its georeferencing
/// is degenerate (a geotransform of zero area, fewer than three ground control points), when it
/// has no coordinate reference system (and none is assumed) or one that cannot be converted to
/// WGS 84 (an engineering or unknown system), or when PROJ cannot invert its projection.
TRasterGeoreference ReadGeoreference(const TGeoRaster& Raster, const std::string& AssumedCRS = {});

/// ReadGeoreference for the pixels of one level of the raster (0 .. LevelCount() - 1; level 0 is
/// ReadGeoreference itself): the calibration points lie at pixels of that level and Width and
/// Height are the level's size, so that the calibration fits an image read whole from the level.
/// A level's pixel (x, y) is placed where the full-resolution pixel (x · W0 / W, y · H0 / H) lies
/// (W0 × H0 the full size, W × H the level's). Raises as ReadGeoreference does, and
/// EORVGeoMapError for a level out of range.
TRasterGeoreference ReadGeoreferenceAtLevel(const TGeoRaster& Raster, int Level,
                                            const std::string& AssumedCRS = {});

/// ReadGeoreference for the whole raster shown as an image of Width × Height pixels (each at
/// least 1; a level's size, or any other size such as a shrunk read): the image pixel (x, y) is
/// placed where the full-resolution pixel (x · W0 / Width, y · H0 / Height) lies. Raises as
/// ReadGeoreference does, and EORVGeoMapError for a size below 1.
TRasterGeoreference ReadGeoreferenceForSize(const TGeoRaster& Raster, int Width, int Height,
                                            const std::string& AssumedCRS = {});

/// Puts a georeference into an engine: its CalibData and model, fitted for the raster's size.
void ApplyGeoreference(const TRasterGeoreference& Georef, TCalibrationEngine& Engine);

/// Supplies row `Row` (0 = top) of an image as Width pixels 0x??RRGGBB (the high byte is ignored).
using TRasterRowSource = std::function<void(int Row, std::uint32_t* Pixels)>;

/// Writes a GeoTIFF of Width × Height pixels (RGB, 8 bits per band, deflate compression) whose
/// rows come from Rows, georeferenced by the calibration Data under Model:
/// - cmEquiRect: a geotransform in EPSG:4326 (WGS 84 longitude and latitude);
/// - cmUTM on gelWGS84: a geotransform in WGS 84 / UTM (EPSG:326zz north, 327zz south); on gelGRS80
///   in ETRS89 / UTM (EPSG:258zz) for the northern zones 28..38 that ETRS89 defines;
/// - every other model (and cmUTM on other ellipsoids): 7 × 7 ground control points in EPSG:4326,
///   each pixel's latitude and longitude as the calibration itself converts it.
/// The file is written whole or not at all: GDAL writes a temporary file beside the target, which
/// then replaces the target by a rename (a symbolic link's target is replaced; the old file's
/// permissions are kept). Raises EORVGeoMapError naming the file for a size below 1, a
/// calibration that cannot convert the corners (too few points, cmUndefined) or is degenerate
/// (affine points on one line), or a failure to
/// write (the old file, if any, is then unchanged and the temporary file removed). An exception
/// thrown by Rows reaches the caller as it is, after the temporary file has been removed.
void ExportGeoTIFF(const std::string& FileName, int Width, int Height, const TRasterRowSource& Rows,
                   const TCalibData& Data, TCalibModel Model);

/// ExportGeoTIFF from an image in memory: Width × Height words 0x??RRGGBB, row after row (Qt's
/// RGB32 layout). Raises EORVGeoMapError for a null Pixels as well.
void ExportGeoTIFF(const std::string& FileName, int Width, int Height, const std::uint32_t* Pixels,
                   const TCalibData& Data, TCalibModel Model);

}  // namespace orv
