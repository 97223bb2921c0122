// The maps of the demo atlas: images of Debian's marble-qt-data and the calibration files written for them.
#pragma once

#include "relief.h"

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

/// One map of the demo, in plate carrée (equirectangular) form covering a rectangle of latitude
/// and longitude; its far edges are at pixel (width, height). Either an image of marble-qt-data
/// shown as it is (ReliefLevel 0), or a colour relief with hillshading that the first start makes
/// from marble's grey SRTM tiles of level ReliefLevel into the data folder as "<Id>.tif" (see
/// relief.h).
struct TDemoMap {
  std::string_view Id;       ///< base name of the calibration file and its data identifier
  std::string_view Caption;  ///< caption, shown in the atlas's drop-down list
  std::string_view Image;    ///< image path relative to the marble folder; empty for a relief map
  double North;              ///< latitude of the top edge, degrees
  double West;               ///< longitude of the left edge, degrees
  double South;              ///< latitude of the bottom edge, degrees
  double East;               ///< longitude of the right edge, degrees
  int ReliefLevel = 0;       ///< SRTM level of a relief map's tiles; 0 for a marble image
  int ReliefScale = 1;       ///< a relief map's pixels per tile pixel along each axis
};

/// The demo's maps, the least detailed first: the Blue Marble world image (2700 × 1350), colour
/// relief maps of three SRTM tiles of level 2 (45° square, 675 × 675) and three of level 3
/// (22.5°, 675 × 675), and the world relief of level 3 at twice the tiles' resolution (21600 ×
/// 10800, 233 megapixels, tiled with overviews). Marble's tiles of level L have 2^(L+1) columns
/// from 180° W and 2^L rows from 90° N; the file of row r and column c is
/// srtm/L/rrrrrr/rrrrrr_cccccc.jpg.
extern const std::array<TDemoMap, 8> DemoMaps;

/// The relief recipe of map m (a relief map: ReliefLevel > 0): its rectangle, scale, the
/// hillshade's exaggeration for its pixel size, and overviews for the large map.
TReliefRecipe ReliefRecipeOf(const TDemoMap& m);

/// The file the map shows: the marble image's absolute path, or "<DataDir>/<Id>.tif" (absolute)
/// for a relief map.
std::string MapImagePath(const std::string& MarbleDir, const std::string& DataDir, const TDemoMap& m);

/// Reads the width and height of an image file from its header; false when it cannot be read.
using TImageSizeReader = std::function<bool(const std::string& FileName, int& Width, int& Height)>;

/// The files of DemoMaps under MarbleDir that do not exist: the marble images and the SRTM tiles
/// of the relief maps (all of them for an empty or unusable folder name). Never raises for a bad
/// name.
std::vector<std::string> MissingImages(const std::string& MarbleDir);

/// A name for a temporary file beside Target that no other process or thread picks:
/// "<Target>.<process id>-<random>.tmp".
std::string TemporaryFileName(const std::string& Target);
/// Flushes a written file to the disk; EInOutError when it cannot.
void FlushFileToDisk(const std::string& FileName);
/// Flushes the folder of FileName (a rename in it) to the disk, as far as the system allows.
void FlushFolderOf(const std::string& FileName) noexcept;

/// Progress of the relief files: the map being made and the fraction of it done (0..1).
using TReliefMapProgress = std::function<void(const TDemoMap& Map, double Done)>;

/// Makes sure DataDir (created when missing) holds the relief GeoTIFF of every relief map of
/// DemoMaps and returns their paths in the order of DemoMaps. A file that is there is kept when
/// ReliefFileProblem finds nothing wrong with it; a missing one, and one that fails the check
/// (an interrupted or damaged file, one of another recipe), is made anew by MakeReliefFile
/// (written whole: temporary name, then rename), with Progress. Temporary files that an ended
/// process left behind are removed first. One process at a time prepares a folder (a lock file
/// ".relief.lock" in it): a second start waits, then finds the files made. Made files are appended
/// to Written; a replaced file is also appended to Replaced as "<path>: <why>". Raises
/// EInOutError when the folder or the lock cannot be made, std::runtime_error when DataDir is
/// empty or a file cannot be made.
std::vector<std::string> PrepareReliefFiles(const std::string& MarbleDir, const std::string& DataDir,
                                            const TReliefMapProgress& Progress,
                                            std::vector<std::string>& Written,
                                            std::vector<std::string>& Replaced);

/// Makes sure DataDir (created when missing) holds a calibration file "<Id>.xml" for every map and
/// returns their paths in the order of DemoMaps. A file that is there is checked: it must read as
/// a calibration set, name the map's image (absolute path under MarbleDir), and its fit must put
/// the image's corners near the map's edges (within a twentieth of the map's extent) with a
/// resolution within a factor of 1.5 of the demo's; so a calibration the user refined survives.
/// A relief map's calibration names its GeoTIFF in DataDir, in the pixels of its full resolution
/// (whether or not the GeoTIFF exists yet).
/// A missing file, and one that fails the check, is written anew by the calibration engine: model
/// cmEquiRect fitted to the four corners, the image named by its absolute path. Each file is
/// written whole: under a temporary name unique to the process and the call (process id and a
/// random number), flushed to the disk and renamed over the target, so an interrupted start never
/// leaves half a file and two starts at the same moment do not disturb each other. Written files
/// are appended to Written; a replaced file is also appended to Replaced as "<path>: <why>". The
/// sizes of marble's images come from ReadSize, those of relief maps from their recipe. Raises EInOutError
/// when the folder or a file cannot be written, std::runtime_error when DataDir is empty, an image's size
/// cannot be read or the fitted corners disagree with the map's edges.
std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written,
                                                 std::vector<std::string>& Replaced);
/// PrepareCalibrationFiles without the list of replaced files.
std::vector<std::string> PrepareCalibrationFiles(const std::string& MarbleDir, const std::string& DataDir,
                                                 const TImageSizeReader& ReadSize,
                                                 std::vector<std::string>& Written);

}  // namespace orv::demo
