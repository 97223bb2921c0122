// TGeoRaster: a raster file opened read-only through GDAL, its overview levels and windowed reads into 32-bit
// pixels.
//
// Any format GDAL reads is accepted (GeoTIFF and Cloud-Optimised GeoTIFF, TIFF, PNG, JPEG, JPEG 2000,
// ...). Pixel positions count from the top-left corner of the image, x to the right and y downwards,
// in the pixels of the level that is read. Level 0 is the full resolution; levels 1..LevelCount() - 1
// are GDAL's overviews (internal, or the side file FILE.ovr), each coarser than the one before.
//
// Threads: a GDAL dataset must not be used by two threads at once, and so a TGeoRaster must not
// either (not even its const members, which read through the dataset). A background thread gets
// a handle of its own with Reopen(), which opens the same file again; handles of the same file are
// independent and may be used on different threads at the same time.
//
// GDAL's messages never reach the standard error output through this module: every GDAL call runs
// under an error handler of the calling thread that collects them, and a failure raises
// EORVGeoMapError with the file name and GDAL's last message.
//
// This is the raster module's umbrella header: it also brings the georeferencing of rasters
// (rastergeoref.h).
#pragma once

#include <georaster/rastergeoref.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {

/// Progress of a long raster operation: receives the percentage done, 0 to 100, rising; returns
/// false to abort the operation (which then raises EORVGeoMapError "... aborted").
using TRasterProgress = std::function<bool(double Percent)>;

/// Size of one level of a raster in pixels.
struct TRasterLevelSize {
  int Width = 0;   ///< pixels per row
  int Height = 0;  ///< rows
  /// Sizes are equal when both fields are.
  friend bool operator==(const TRasterLevelSize&, const TRasterLevelSize&) = default;
};

class TGeoRasterPrivate;

/// A raster file opened read-only through GDAL. See the file comment for coordinates, levels and
/// threads. Movable, not copyable (use Reopen for a second handle).
class TGeoRaster {
 public:
  /// Opens FileName (UTF-8) read-only. Raises EORVGeoMapError naming the file when it is missing,
  /// is not a raster GDAL can read, has no pixels, or is damaged (GDAL's message is appended).
  explicit TGeoRaster(const std::string& FileName);
  /// Closes the file.
  ~TGeoRaster();
  /// Takes over the other handle, which is left closed (every member but the destructor, the
  /// assignment and IsOpen is then undefined to call).
  TGeoRaster(TGeoRaster&& other) noexcept;
  /// Closes this handle and takes over the other one.
  TGeoRaster& operator=(TGeoRaster&& other) noexcept;
  TGeoRaster(const TGeoRaster&) = delete;
  TGeoRaster& operator=(const TGeoRaster&) = delete;

  /// A new, independent handle on the same file (opened again), for use on another thread.
  /// Raises EORVGeoMapError as the constructor does (for example when the file has gone).
  TGeoRaster Reopen() const;

  /// False for a handle that was moved from, and for one whose file could not be opened again
  /// after a failed BuildOverviews (every member but the destructor and the assignments is then
  /// undefined to call).
  bool IsOpen() const noexcept;
  /// The file name as given to the constructor.
  const std::string& FileName() const noexcept;
  /// Short name of the GDAL driver that reads the file ("GTiff", "PNG", "JPEG", ...).
  std::string DriverName() const;

  /// Width of level 0 in pixels (at least 1).
  int Width() const noexcept;
  /// Height of level 0 in pixels (at least 1).
  int Height() const noexcept;
  /// Number of bands (at least 1).
  int BandCount() const noexcept;
  /// True when band 1 holds palette indices with a colour table.
  bool IsPaletted() const;
  /// True when band 1 holds 8-bit values (read as they are); other data types are scaled (see
  /// ReadWindow).
  bool IsEightBit() const;

  /// Number of levels: 1 (the full resolution) plus the overviews that band 1 has.
  int LevelCount() const;
  /// Size of a level (0 .. LevelCount() - 1). Raises EORVGeoMapError for a level out of range.
  TRasterLevelSize LevelSize(int Level) const;
  /// All level sizes, level 0 first.
  std::vector<TRasterLevelSize> LevelSizes() const;
  /// The block size of a level (band 1): the unit in which GDAL reads and decodes it. A tiled
  /// file gives its tile size (also on a level narrower than one tile); a striped or untiled one
  /// gives the level's width and the rows of a strip. Raises EORVGeoMapError for a level out of
  /// range.
  TRasterLevelSize BlockSize(int Level) const;
  /// Drops the decoded blocks GDAL keeps for this handle's level in its block cache (every band),
  /// so that pixels a caller holds decoded are not kept a second time. The next read of the level
  /// decodes them again. Does nothing for a level out of range.
  void ReleaseCachedBlocks(int Level) const;
  /// The same for the blocks that hold a pixel of the window (x, y, w, h) of the level (its
  /// pixels) alone, without looking at the others: what a caller who read that window drops.
  /// Parts of the window outside the level, an empty window or a level out of range drop nothing.
  void ReleaseCachedBlocks(int Level, int x, int y, int w, int h) const;
  /// Bytes of decoded blocks GDAL's block cache holds now, for every handle of the process.
  static std::int64_t CachedBlockBytes();
  /// True when the raster has at least one overview level.
  bool HasOverviews() const { return LevelCount() > 1; }

  /// Builds overview levels when the raster has none (otherwise does nothing): factors 2, 4, 8 ...
  /// until the smaller side of the coarsest level is at most 256 pixels; a raster whose smaller
  /// side is already at most 256 pixels needs none (only the progress 0 and 100 is reported).
  /// The file itself is never changed: the levels go to the side
  /// file FILE.ovr beside it (a GeoTIFF that GDAL finds again whenever the file is opened).
  /// Averaging resampling, nearest neighbour for paletted rasters (an average of palette indices
  /// is no colour). Progress is reported from 0 to 100. Raises EORVGeoMapError naming the file
  /// when the side file cannot be written (a read-only folder, a folder of that name, a full
  /// disk) or when the progress callback aborts; a partial side file is then removed.
  void BuildOverviews(const TRasterProgress& Progress = {});

  /// The level to read for a display at magnification m (display pixels per level-0 pixel; 1 is
  /// full size, 0.25 a quarter): the coarsest level whose resolution is still at least what m
  /// needs, i.e. whose reduction factor (level-0 width / level width) is at most 1 / m. A
  /// magnification of 1 or more, or one that is not finite or not positive, gives level 0.
  int LevelForMagnification(double m) const;

  /// Reads the window (x, y, w, h) of a level (in that level's pixels; it must lie inside the
  /// level) scaled to outW × outH pixels into rgb32, row after row (outW words per row), each
  /// pixel a 32-bit word 0xFFRRGGBB (blue in the low byte, as Qt's RGB32 images keep it).
  /// Enlarging takes the nearest pixel, shrinking averages (nearest for paletted rasters).
  ///
  /// Bands: 1 band is grey, or palette indices (of any integer type, never scaled) through the
  /// colour table when it has one (an index beyond the table reads as white); 2 bands
  /// are grey and alpha; 3 bands are red, green, blue; 4 or more bands are red, green, blue and,
  /// when band 4 is marked as alpha, alpha (otherwise band 4 and beyond are ignored). Alpha, of a
  /// band or of a colour table entry, is composed over white: c' = (c·a + 255·(255 − a)) / 255,
  /// rounded; the result is always opaque.
  ///
  /// Data types: 8-bit bands are taken as they are. Every other type (16-bit, 32-bit, floating
  /// point) is scaled linearly from each band's minimum..maximum (computed once, exactly, over
  /// the full-resolution band, no-data values excluded) to 0..255; a band of one value gives 0;
  /// no-data and NaN pixels read as white.
  ///
  /// Raises EORVGeoMapError naming the file for a level out of range, a window that is empty or
  /// not inside the level, an output size below 1 or above 65536 per side, a null rgb32, or a
  /// read that fails (a damaged file; GDAL's message appended).
  void ReadWindow(int Level, int x, int y, int w, int h, int outW, int outH, std::uint32_t* rgb32) const;

 private:
  friend class TGeoRasterPrivate;
  std::unique_ptr<TGeoRasterPrivate> d;
};

}  // namespace orv
