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
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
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

/// The pixel memory of decoded tiles: slabs of equal slots, each slot with an image over it that
/// the pool keeps. A tile takes a slot that no other image shares (one an evicted tile left, its
/// memory already in use by the process, or one of a slab mapped for many tiles at once), so a
/// decode allocates nothing that outlives it: neither the tile's pixels nor the image's own small
/// record. That matters on the decoding threads: GDAL allocates and frees its blocks there for
/// every tile, and a small block kept from one tile to the next settles in the memory GDAL freed,
/// so that GDAL's next blocks take fresh memory from the system (measured: one kept block of 96
/// bytes a tile cost some 16 page faults a tile, two decoding threads on 256 × 256 tiles). A slab
/// whose slots are all free is given back by Trim; its memory goes when the last image over it
/// goes, also after the pool (an image handed out stays valid). Thread-safe.
class TTilePixels {
 public:
  /// A pool whose slabs take at most slabBytes (at least one slot each).
  explicit TTilePixels(std::int64_t slabBytes) noexcept : FSlabBytes(slabBytes) {}
  /// Gives up the slabs; each is unmapped when no image over it is left.
  ~TTilePixels();
  TTilePixels(const TTilePixels&) = delete;
  TTilePixels& operator=(const TTilePixels&) = delete;

  /// An RGB32 image of w × h pixels (contents undefined) over a free slot of slotW × slotH pixels
  /// (w ≤ slotW, h ≤ slotH: the edge tiles of a level take the slots of its full tiles), and its
  /// pixels (w words a row) in pixels, to be filled before the image is shown to anyone: the
  /// image shares them with the pool, so writing through QImage::bits() would copy them. The
  /// slot stays taken while any copy of the image lives. A null image when a size is not
  /// positive or the memory cannot be had.
  QImage Take(std::int32_t w, std::int32_t h, std::int32_t slotW, std::int32_t slotH, std::uint32_t*& pixels);
  /// Gives back every slab whose slots are all free.
  void Trim();
  /// Number of free slots (of every size).
  std::size_t FreeSlots() const;
  /// Bytes of the slabs held (used and free slots).
  std::int64_t SlabBytes() const;

 private:
  struct TSlab;
  static void Cleanup(void* slab);
  static void Unref(TSlab* slab) noexcept;

  const std::int64_t FSlabBytes;
  mutable std::mutex FMutex;
  std::vector<TSlab*> FSlabs;
  std::size_t FCursor = 0;  // the slab the last slot was taken from: free slots are looked for there first
};

/// The decoded tiles of one raster and the threads that decode them. Every member may be called
/// from the control's thread while the workers run; the workers call nothing of it but their own
/// loop. Tiles are kept least recently used first out, within CacheBytes; the tiles of the current
/// picture (pinned by the last Request) are evicted only when nothing else is left. The tiles'
/// pixels live in a TTilePixels pool: an evicted tile's slot takes the next decode (no fresh
/// memory per tile); SetCacheBytes gives back the slabs left empty.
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

  /// Decodes the tile of level at rect (TileRect) with raster (on the caller's thread) into out:
  /// into out's pixels, in place, when it is an RGB32 image of the tile's size (an image from
  /// NewTileImage, which nothing else reads: shared ones are written too), else into a new one;
  /// the failure message otherwise. GDAL's cached blocks behind the tile are dropped afterwards:
  /// the tile holds the pixels.
  static bool Decode(const TGeoRaster& raster, std::int32_t level, const std::array<std::int32_t, 4>& rect,
                     QImage& out, std::string& error);
  /// Number of free tile slots kept for the next decodes, left by evicted tiles or not yet used (a
  /// counter for tests).
  std::size_t SpareBuffers() const;
  /// Bytes of tile memory held (the pool's slabs: the cached tiles and the free slots).
  std::int64_t PixelBytes() const;
  /// A tile image of k's size (TileRect) over a slot of the pool, for a decode on the caller's
  /// thread (Decode fills it); a null image when k is outside the raster or memory is short.
  QImage NewTileImage(const TTileKey& k);

 private:
  struct TEntry {
    QImage Image;
    std::pmr::list<TTileKey>::iterator Use;
  };
  void Run();
  void InsertLocked(const TTileKey& k, const QImage& img);
  void EvictLocked(std::int64_t need, bool forPinned);
  void Posted();

  const std::string FFileName;
  const std::vector<TRasterLevelSize> FLevels;
  std::vector<TRasterLevelSize> FTileSizes;  // per level
  const std::function<void()> FArrived;
  mutable std::mutex FMutex;
  std::condition_variable FWork;  // the workers wait for requests
  std::condition_variable FIdle;  // WaitIdle waits for the queue to empty
  // The cache's nodes come from a pool of their own (under FMutex): inserted on the decoding
  // threads, they would otherwise be small blocks kept from one tile to the next (TTilePixels).
  std::pmr::unsynchronized_pool_resource FNodes;
  std::pmr::map<TTileKey, TEntry> FTiles{&FNodes};
  std::pmr::list<TTileKey> FUse{&FNodes};  // most recently used first
  std::int64_t FBytes = 0;
  std::int64_t FBound = 0;
  std::set<TTileKey> FPinned;
  std::unique_ptr<TTilePixels> FPixels;  // the tiles' pixel memory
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
