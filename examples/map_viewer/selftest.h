// The viewer's self-test: runs the main path without a user and writes the window as a PNG file.
#pragma once

#include <QString>

namespace viewer {

/// Generates a calibrated map (BMP and JPEG, with their calibration files) in a temporary
/// folder, opens it through the window's own commands, moves the mouse over a known position,
/// zooms, checks what the status bar says; then makes georeferenced rasters with the GDAL tools
/// (a GeoTIFF reprojected by gdalwarp, a PNG with a world file, a PNG without georeferencing),
/// opens them and checks the status bar against gdaltransform and the refusal of the last one;
/// opens a raster above the control's image limit as a tiled map and checks that the control
/// repaints by itself when the tiles arrive and then shows the full resolution;
/// when LargeRaster is not empty, opens it (a raster above the image limit that shows detail at
/// 52.8 % of its width and 24.2 % of its height) and checks that the tiles arrive with GDAL's
/// pixels; and saves the window, showing the GeoTIFF, as PngFile. Missing GDAL tools fail the test with
/// a message naming them. Prints each failed check; returns 0 when all pass, 1 otherwise. A
/// QApplication must exist.
int RunSelfTest(const QString& PngFile, const QString& LargeRaster = {});

}  // namespace viewer
