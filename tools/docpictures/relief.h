// Map images for the documentation's pictures: marble-qt-data's SRTM relief reprojected into a UTM
// zone, and a generated relief when marble-qt-data is not installed.
#pragma once

#include <QImage>

#include <map>
#include <string>

namespace orv::docpictures {

/// Relief heights as grey values 0..255 (brighter is higher) at any position: from the level-3
/// SRTM tiles of marble-qt-data (22.5° square, 675 × 675 pixels, bilinear), or generated from a
/// smooth formula when MarbleDir is empty. The generated relief only has to look like a landscape.
class TReliefSource {
 public:
  /// Reads the tiles under MarbleDir (marble's Earth maps folder), or generates when it is empty.
  explicit TReliefSource(std::string MarbleDir);
  /// The grey value at (Latitude, Longitude) in degrees; 0 where a tile is missing.
  double Sample(double Latitude, double Longitude);
  /// True when the heights come from marble-qt-data.
  bool FromMarble() const noexcept { return !FMarbleDir.empty(); }

 private:
  const QImage* Tile(int Row, int Column);
  std::string FMarbleDir;
  std::map<int, QImage> FTiles;  // key Row * 100 + Column; a null image for a missing tile
};

/// The colour of a relief grey value: sea blue below the coast, then green lowlands, brown hills
/// and white peaks.
QRgb TintRelief(double Grey) noexcept;

/// The extent of a map image in UTM coordinates: easting of its left edge and northing of its top
/// edge (metres), the ground size of a pixel and the size in pixels. Pixel (x, y) covers easting
/// West + x · Metres and northing North − y · Metres; the far edges lie at (Width, Height).
struct TUTMExtent {
  int Zone = 32;         ///< UTM zone, northern hemisphere
  double West = 0;       ///< easting of the left edge, metres
  double North = 0;      ///< northing of the top edge, metres
  double Metres = 1000;  ///< metres per pixel
  int Width = 0;         ///< pixels per row
  int Height = 0;        ///< rows
};

/// The relief of the extent drawn as a map in the UTM projection (WGS 84): each pixel's centre is
/// converted to latitude and longitude and the relief sampled there.
QImage MakeUTMRelief(TReliefSource& Relief, const TUTMExtent& Extent);

}  // namespace orv::docpictures
