// The maps of the demo atlas: images of Debian's marble-qt-data and the calibration files written for them.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::demo {

/// The Debian package that holds the images.
inline constexpr std::string_view MarblePackage = "marble-qt-data";
/// The folder of marble-qt-data's Earth maps.
inline constexpr std::string_view DefaultMarbleDir = "/usr/share/marble/data/maps/earth";

/// One map of the demo: an image of marble-qt-data in plate carrée (equirectangular) form covering
/// a rectangle of latitude and longitude; its far edges are at pixel (width, height).
struct TDemoMap {
  std::string_view Id;       ///< base name of the calibration file and its data identifier
  std::string_view Caption;  ///< caption, shown in the atlas's drop-down list
  std::string_view Image;    ///< image path relative to the marble folder
  double North;              ///< latitude of the top edge, degrees
  double West;               ///< longitude of the left edge, degrees
  double South;              ///< latitude of the bottom edge, degrees
  double East;               ///< longitude of the right edge, degrees
};

/// The demo's maps, the least detailed first: the Blue Marble world image (2700 × 1350), three
/// SRTM relief tiles of level 2 (45° square, 675 × 675) and three of level 3 (22.5°, 675 × 675).
/// Marble's tiles of level L have 2^(L+1) columns from 180° W and 2^L rows from 90° N; the file
/// of row r and column c is L/rrrrrr/rrrrrr_cccccc.jpg.
extern const std::array<TDemoMap, 7> DemoMaps;

/// Reads the width and height of an image file from its header; false when it cannot be read.
using TImageSizeReader = std::function<bool(const std::string& FileName, int& Width, int& Height)>;

/// The image files of DemoMaps under MarbleDir that do not exist (all of them for an empty or
/// unusable folder name). Never raises for a bad name.
std::vector<std::string> MissingImages(const std::string& MarbleDir);

/// Makes sure DataDir (created when missing) holds a calibration file "<Id>.xml" for every map and
/// returns their paths in the order of DemoMaps. A file that is there is checked: it must read as
/// a calibration set, name the map's image (absolute path under MarbleDir), and its fit must put
/// the image's corners near the map's edges (within a twentieth of the map's extent) with a
/// resolution within a factor of 1.5 of the demo's; so a calibration the user refined survives.
/// A missing file, and one that fails the check, is written anew by the calibration engine: model
/// cmEquiRect fitted to the four corners, the image named by its absolute path. Each file is
/// written whole: under a temporary name unique to the process and the call (process id and a
/// random number), flushed to the disk and renamed over the target, so an interrupted start never
/// leaves half a file and two starts at the same moment do not disturb each other. Written files
/// are appended to Written; a replaced file is also appended to Replaced as "<path>: <why>". The
/// image sizes come from ReadSize. Raises EInOutError when the folder or a file cannot be
/// written, std::runtime_error when DataDir is empty, an image's size cannot be read or the fitted
/// corners disagree with the map's edges.
std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written,
                                                 std::vector<std::string>& Replaced);
/// PrepareCalibrationFiles without the list of replaced files.
std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written);

}  // namespace orv::demo
