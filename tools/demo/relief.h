// Colour relief with hillshading: GeoTIFFs made from the grey SRTM height tiles of Debian's marble-qt-data.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::demo {

/// Edge of marble's SRTM tiles, pixels (every level).
inline constexpr int SrtmTileEdge = 675;

/// A relief map made from marble's SRTM tiles of one level: the tiles' grey values are relative
/// heights (about 92 at sea level, lower values are sea floor, 240 the highest peaks), turned into
/// a colour ramp (gdaldem color-relief) and multiplied by a multidirectional hillshade (gdaldem
/// hillshade). The rectangle lies on the level's tile grid: level L has 2^(L+1) columns of tiles
/// from 180° W and 2^L rows from 90° N, each 180° / 2^L wide.
struct TReliefRecipe {
  int Level = 3;           ///< marble's SRTM level of the tiles read
  double North = 90;       ///< latitude of the top edge, degrees
  double West = -180;      ///< longitude of the left edge, degrees
  double South = -90;      ///< latitude of the bottom edge, degrees
  double East = 180;       ///< longitude of the right edge, degrees
  int Scale = 1;           ///< output pixels per tile pixel along each axis (1 or 2; 2 resamples cubically)
  double ZFactor = 300;    ///< vertical exaggeration of the hillshade, metres per grey level
  bool Overviews = false;  ///< reduced levels (2, 4, 8 ...) down to about 256 pixels, for large maps
};

/// Width of the relief GeoTIFF of Recipe, pixels.
int ReliefWidth(const TReliefRecipe& Recipe);
/// Height of the relief GeoTIFF of Recipe, pixels.
int ReliefHeight(const TReliefRecipe& Recipe);

/// The marble tile files Recipe reads (its own tiles; the neighbours that exist are read too, for
/// the hillshade at the edges, but are not required), absolute under MarbleDir ("…/earth").
std::vector<std::string> ReliefSourceTiles(const std::string& MarbleDir, const TReliefRecipe& Recipe);

/// The colour of each grey value 0..255 as red, green, blue: the demo's ramp (deep sea dark blue,
/// shallow sea light blue, lowland green, then tan, brown, grey and white peaks) evaluated by
/// GDAL's colour relief, linear between the ramp's stops.
std::array<std::array<std::uint8_t, 3>, 256> ReliefColours();

/// Empty when FileName is a complete relief GeoTIFF of Recipe made by this program; otherwise why
/// not: it does not open, has the wrong size, bands, georeferencing (EPSG:4326, the rectangle of
/// Recipe), maker's mark, tiling or overviews, a tile or overview that lies beyond the end of the
/// file (an interrupted copy), or its corner tiles and smallest overview do not decode. Never
/// raises.
std::string ReliefFileProblem(const TReliefRecipe& Recipe, const std::string& FileName);

/// Progress of making a file: the fraction done, 0..1.
using TReliefProgress = std::function<void(double Done)>;

/// Makes the relief GeoTIFF of Recipe from the tiles under MarbleDir and writes it to FileName
/// whole: under a temporary name unique to the process beside it (made in bands of rows, so the
/// largest map needs a few hundred megabytes, not gigabytes), with overviews when Recipe asks, then
/// flushed and renamed over FileName. The file: 3 bands (RGB), 256 × 256 tiles, JPEG compressed
/// (YCbCr, quality 90), EPSG:4326 with the geotransform of the rectangle, and the maker's mark
/// that ReliefFileProblem checks. Raises std::runtime_error naming the file on a GDAL failure
/// (a missing or unreadable tile, a full disk) and EInOutError when the file cannot be renamed;
/// the temporary file is removed then.
void MakeReliefFile(const std::string& MarbleDir, const TReliefRecipe& Recipe, const std::string& FileName,
                    const TReliefProgress& Progress);

/// Removes the temporary files of Target (made by MakeReliefFile in a process that has ended
/// since, e.g. an interrupted first start) from its folder; those of running processes stay.
/// Returns how many were removed. Never raises.
int RemoveStaleTemporaries(const std::string& Target);

}  // namespace orv::demo
