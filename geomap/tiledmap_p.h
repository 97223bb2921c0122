// Tiled maps (not installed): a raster larger than the map image limit, drawn from tiles of the level
// that suits the magnification, decoded on background threads into a bounded cache.
//
// Invariants: the cache never holds more than its bound in decoded bytes; a paint never reads the
// disk (tiles it lacks are requested and their area drawn from coarser data); a tile that failed
// to decode is never requested again for the same map; the decoding threads are joined before the
// loader that owns them is destroyed.
#pragma once

#include <geomap/composer_p.h>
#include <georaster/georaster.h>
#include <platform/gui/graphics.h>

#include <QImage>

#include <array>
#include <atomic>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace orv {

struct TGeoMapView;
struct TGeoMapImages;

/// One tile: its level and its column and row in that level's tile grid (TTileLoader::TileSize).
struct TTileKey {
  std::int32_t Level = 0;  ///< raster level (0 = full resolution)
  std::int32_t Col = 0;    ///< tile column (x / tile width)
  std::int32_t Row = 0;    ///< tile row (y / tile height)
  /// Keys are ordered by level, column and row.
  friend auto operator<=>(const TTileKey&, const TTileKey&) = default;
};

/// The decoded tiles of one raster and the threads that decode them. Every member may be called
/// from the control's thread while the workers run; the workers call nothing of it but their own
/// loop. Tiles are kept least recently used first out, within CacheBytes; the tiles of the current
/// picture (pinned by the last Request) are evicted only when nothing else is left. Up to eight
/// evicted images are kept beside the bound for the pixels of the next decodes (no fresh memory
/// per tile); SetCacheBytes drops them.
class TTileLoader {
 public:
  /// Decoders for fileName with the given level sizes (level 0 first), a cache of cacheBytes,
  /// and `arrived`, called on the thread that creates the loader (through its event loop) after
  /// tiles were decoded or failed; calls that follow one another closely are joined into one.
  /// blocks gives each level's block size (TGeoRaster::BlockSize), from which its tile size is
  /// chosen (TileSizeFor); a level without one gets MapTileSize.
  TTileLoader(std::string fileName, std::vector<TRasterLevelSize> levels, std::int64_t cacheBytes,
              std::function<void()> arrived, int threads = 2,
              const std::vector<TRasterLevelSize>& blocks = {});
  /// Stops the decoders and waits for them (a tile being decoded is finished first).
  ~TTileLoader();
  TTileLoader(const TTileLoader&) = delete;
  TTileLoader& operator=(const TTileLoader&) = delete;

  /// The tile size for a level of the given size and block size: on a tiled level (blocks
  /// narrower or wider than the level) the block size when it lies within 256..MapTileSize, the
  /// smallest multiple of it from 256 on when smaller, MapTileSize when larger; on a striped or
  /// untiled level (a block as wide as the level) MapTileSize × MapTileSize. A tile so covers
  /// whole blocks, and a view decodes the blocks it shows and no others.
  static TRasterLevelSize TileSizeFor(TRasterLevelSize level, TRasterLevelSize block) noexcept;
  /// The tile size of a level (MapTileSize × MapTileSize for a level out of range).
  TRasterLevelSize TileSize(std::int32_t level) const noexcept;
  /// The pixel rectangle of a tile in its level: (x, y, w, h), cut at the level's edges.
  std::array<std::int32_t, 4> TileRect(const TTileKey& k) const noexcept;
  /// Bytes of a tile's decoded pixels.
  std::int64_t TileBytes(const TTileKey& k) const noexcept;

  /// The decoded tile k in out (a shared copy, valid however the cache changes); false when it
  /// is not decoded. With touch the tile becomes the most recently used.
  bool Find(const TTileKey& k, QImage& out, bool touch = true);
  /// True when k failed to decode.
  bool Failed(const TTileKey& k) const;
  /// The picture now shows `view` (most wanted first): only these are pinned; the queue becomes
  /// `ask` followed by those of the earlier requests that are still in view, the rest is dropped.
  void Request(const std::vector<TTileKey>& view, const std::vector<TTileKey>& ask);
  /// Stores a tile decoded on the caller's thread (within the bound; dropped when it does not fit
  /// without evicting a pinned tile).
  void Insert(const TTileKey& k, const QImage& img);
  /// Records k as failed with message (reported once through TakeErrors).
  void MarkFailed(const TTileKey& k, const std::string& message);
  /// Waits until no tile is queued or being decoded: true then, false after timeoutMs (negative:
  /// no limit).
  bool WaitIdle(std::int32_t timeoutMs);
  /// The failure messages not yet taken, oldest first.
  std::vector<std::string> TakeErrors();

  /// The bound in bytes.
  std::int64_t CacheBytes() const;
  /// Sets the bound and evicts down to it.
  void SetCacheBytes(std::int64_t bytes);
  /// Bytes of the decoded tiles held.
  std::int64_t CachedBytes() const;
  /// Number of decoded tiles held.
  std::size_t CachedTiles() const;
  /// How many full tiles of a level the bound holds.
  std::int64_t CapacityTiles(std::int32_t level) const;
  /// Tiles decoded by the workers so far (a counter for tests).
  std::int64_t DecodedCount() const;

  /// Decodes the tile of level at rect (TileRect) with raster (on the caller's thread) into out
  /// (into out's own pixels when it is an unshared image of the tile's size, else into a new one);
  /// the failure message otherwise. GDAL's cached blocks of the level are dropped afterwards: the
  /// tile holds the pixels.
  static bool Decode(const TGeoRaster& raster, std::int32_t level, const std::array<std::int32_t, 4>& rect,
                     QImage& out, std::string& error);
  /// Number of evicted tile images kept for reuse (a counter for tests).
  std::size_t SpareBuffers() const;

 private:
  struct TEntry {
    QImage Image;
    std::list<TTileKey>::iterator Use;
  };
  void Run();
  void InsertLocked(const TTileKey& k, const QImage& img);
  void EvictLocked(std::int64_t need, bool forPinned);
  void Posted();
  QImage TakeBufferLocked(std::int32_t w, std::int32_t h);

  const std::string FFileName;
  const std::vector<TRasterLevelSize> FLevels;
  std::vector<TRasterLevelSize> FTileSizes;  // per level
  const std::function<void()> FArrived;
  mutable std::mutex FMutex;
  std::condition_variable FWork;  // the workers wait for requests
  std::condition_variable FIdle;  // WaitIdle waits for the queue to empty
  std::map<TTileKey, TEntry> FTiles;
  std::list<TTileKey> FUse;  // most recently used first
  std::int64_t FBytes = 0;
  std::int64_t FBound = 0;
  std::set<TTileKey> FPinned;
  std::vector<QImage> FSpare;  // evicted, unshared tile images whose pixels the next decode reuses
  std::deque<TTileKey> FQueue;
  std::set<TTileKey> FBusy;
  std::set<TTileKey> FFailed;
  std::vector<std::string> FErrors;
  std::int64_t FDecoded = 0;
  bool FStop = false;
  std::atomic<bool> FPostPending{false};
  std::unique_ptr<QObject> FContext;  // receives the posted arrival calls on the creating thread
  std::vector<std::thread> FThreads;
};

/// The tile state of a control: the tile cache property, the tiled map shown (if any) and its
/// loader. Assign copies CacheBytes and the description of the map, never the loader.
struct TGeoMapTiles {
  /// Bound of the decoded-tile cache (TGeoMap::TileCacheBytes).
  std::int64_t CacheBytes = std::int64_t{256} * 1024 * 1024;
  /// The raster the map is drawn from (shared with TGeoMapPrivate::raster; used on the control's
  /// thread only: for decoding tiles of pictures that are not the screen's). Null: not tiled.
  std::shared_ptr<TGeoRaster> Raster;
  std::string FileName;                  ///< the raster's file name (MapImgFile while it is shown)
  std::vector<TRasterLevelSize> Levels;  ///< the raster's level sizes, level 0 first
  std::int32_t PreviewLevel = 0;         ///< the level the preview (GrafBmp) was read from
  std::int32_t PreviewWidth = 0;         ///< size of the preview
  std::int32_t PreviewHeight = 0;        ///< see PreviewWidth
  /// Called on the control's thread after tiles arrived (set by the control: marks the picture,
  /// reports failures).
  std::function<void()> Arrived;
  /// The decoders and the cache; created when a picture first needs a tile.
  std::unique_ptr<TTileLoader> Loader;

  /// True when the map shown (view, preview) is the tiled map described here.
  bool Shows(const TGeoMapView& view, const TBitmap& preview) const noexcept;
  /// The loader, created when missing.
  TTileLoader& EnsureLoader();
  /// Stops the decoders and forgets the map (the property stays).
  void Reset() noexcept;
};

/// Draws the tiled map into spec's region of target (the composer's map image step): tiles of the
/// level that suits spec.View.Magnify, nearest pixel, where they are decoded; elsewhere the best
/// coarser tile held, else the preview; the canvas's brush where the map does not reach. On the
/// screen's picture (screen) missing tiles are requested from the decoders; on any other picture
/// they are decoded at once on the caller's thread (the clipboard, bitmaps and printing get the
/// full resolution).
void DrawTiledMapImage(TBitmap& target, const TViewSpec& spec, TGeoMapImages& images, bool screen);

}  // namespace orv
