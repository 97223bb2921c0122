// The georeferencer's self-test: runs the main path without a user and writes the window as a PNG.
#pragma once

#include <QString>

namespace georef {

/// Generates a scanned map in a temporary folder, adds calibration points by clicking on it
/// (answering the coordinates dialog from the map's known layout, one answer deliberately wrong),
/// drags the wrong point to its place in the live georeferencing mode, removes a point, saves the
/// calibration, QGIS and OziExplorer files and reads them back, and saves the window as PngFile.
/// Prints each failed check; returns 0 when all pass, 1 otherwise. A QApplication must exist.
int RunSelfTest(const QString& PngFile);

}  // namespace georef
