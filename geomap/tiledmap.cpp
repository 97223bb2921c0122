// Tiled maps: the bounded cache of decoded tiles, the background decoders, the drawing of a picture
// from tiles of the level that suits the magnification, and the control's tile properties.
#include "geomap/tiledmap_p.h"

#include "geomap/geomap.h"
#include "geomap/geomap_p.h"

#include <base/errors.h>

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace orv {

namespace {

constexpr std::int32_t Tile = TGeoMap::MapTileSize;
constexpr std::int64_t FullTileBytes = std::int64_t{Tile} * Tile * 4;
// Slabs of tile memory: a sixteenth of the cache bound, within one full tile and 8 MB (32 tiles of
// 256 × 256 pixels), so that a small cache does not hold much more than its bound.
constexpr std::int64_t MaxSlabBytes = std::int64_t{8} << 20;
std::int64_t SlabBytesFor(std::int64_t bound) { return std::clamp(bound / 16, FullTileBytes, MaxSlabBytes); }

}  // namespace

// ---- The loader ---------------------------------------------------------------------------------

TTileLoader::TTileLoader(std::string fileName, std::vector<TRasterLevelSize> levels, std::int64_t cacheBytes,
                         std::function<void()> arrived, int threads,
                         const std::vector<TRasterLevelSize>& blocks)
    : FFileName(std::move(fileName)),
      FLevels(std::move(levels)),
      FArrived(std::move(arrived)),
      FBound(std::max(cacheBytes, FullTileBytes)),
      FPixels(std::make_unique<TTilePixels>(SlabBytesFor(FBound))),
      FContext(std::make_unique<QObject>()) {
  for (std::size_t i = 0; i < FLevels.size(); ++i)
    FTileSizes.push_back(i < blocks.size() ? TileSizeFor(FLevels[i], blocks[i])
                                           : TRasterLevelSize{Tile, Tile});
  try {
    for (int i = 0; i < std::max(1, threads); ++i) FThreads.emplace_back([this] { Run(); });
  } catch (...) {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWork.notify_all();
    for (std::thread& t : FThreads) t.join();
    throw;
  }
}

TTileLoader::~TTileLoader() {
  {
    std::lock_guard lock(FMutex);
    FStop = true;
    FQueue.clear();
  }
  FWork.notify_all();
  for (std::thread& t : FThreads) t.join();
  // FContext goes after the threads: no worker can post to it any more, and Qt drops the calls
  // still queued for it.
}

TRasterLevelSize TTileLoader::TileSizeFor(TRasterLevelSize level, TRasterLevelSize block) noexcept {
  if (block.Width < 1 || block.Height < 1 || block.Width == level.Width) return {Tile, Tile};
  auto side = [](std::int32_t b) {
    if (b > Tile) return Tile;
    return b >= 256 ? b : b * ((256 + b - 1) / b);
  };
  return {side(block.Width), side(block.Height)};
}

TRasterLevelSize TTileLoader::TileSize(std::int32_t level) const noexcept {
  if (level < 0 || static_cast<std::size_t>(level) >= FTileSizes.size()) return {Tile, Tile};
  return FTileSizes[static_cast<std::size_t>(level)];
}

std::array<std::int32_t, 4> TTileLoader::TileRect(const TTileKey& k) const noexcept {
  if (k.Level < 0 || static_cast<std::size_t>(k.Level) >= FLevels.size()) return {0, 0, 0, 0};
  const TRasterLevelSize s = FLevels[static_cast<std::size_t>(k.Level)];
  const TRasterLevelSize t = TileSize(k.Level);
  const std::int64_t x = std::int64_t{k.Col} * t.Width, y = std::int64_t{k.Row} * t.Height;
  if (k.Col < 0 || k.Row < 0 || x >= s.Width || y >= s.Height) return {0, 0, 0, 0};
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
          static_cast<std::int32_t>(std::min<std::int64_t>(t.Width, s.Width - x)),
          static_cast<std::int32_t>(std::min<std::int64_t>(t.Height, s.Height - y))};
}

std::int64_t TTileLoader::TileBytes(const TTileKey& k) const noexcept {
  const auto r = TileRect(k);
  return std::int64_t{r[2]} * r[3] * 4;
}

bool TTileLoader::Decode(const TGeoRaster& raster, std::int32_t level,
                         const std::array<std::int32_t, 4>& rect, QImage& out, std::string& error) {
  try {
    if (rect[2] < 1 || rect[3] < 1) {
      error = "tile outside the raster";
      return false;
    }
    QImage img;
    std::uint32_t* pixels = nullptr;
    if (out.width() == rect[2] && out.height() == rect[3] && out.format() == QImage::Format_RGB32 &&
        out.bytesPerLine() == static_cast<qsizetype>(rect[2]) * 4) {
      // In place, shared or not: a tile image of the pool shares its pixels with the pool alone.
      img = std::move(out);
      pixels = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(img.constBits()));
    } else {
      img = QImage(rect[2], rect[3], QImage::Format_RGB32);
      if (!img.isNull()) pixels = reinterpret_cast<std::uint32_t*>(img.bits());
    }
    out = QImage();
    if (img.isNull() || pixels == nullptr) throw std::bad_alloc();
    // An RGB32 row is whole 32-bit words: the image is one block of rect[2] words per row.
    struct TRelease {
      const TGeoRaster& R;
      std::int32_t L;
      const std::array<std::int32_t, 4>& Rect;
      ~TRelease() { R.ReleaseCachedBlocks(L, Rect[0], Rect[1], Rect[2], Rect[3]); }
    } release{raster, level, rect};
    raster.ReadWindow(level, rect[0], rect[1], rect[2], rect[3], rect[2], rect[3], pixels);
    out = std::move(img);
    return true;
  } catch (const std::bad_alloc&) {
    error = "insufficient memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

void TTileLoader::Run() {
  std::optional<TGeoRaster> raster;
  std::string openError;
  try {
    raster.emplace(FFileName);
  } catch (const std::exception& e) {
    openError = e.what();
  }
  for (;;) {
    TTileKey k;
    {
      std::unique_lock lock(FMutex);
      FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FStop) return;
      k = FQueue.front();
      FQueue.pop_front();
      FBusy.insert(k);
    }
    QImage img = NewTileImage(k);
    std::string error = openError;
    const bool ok = raster && Decode(*raster, k.Level, TileRect(k), img, error);
    bool idle = false;
    {
      std::lock_guard lock(FMutex);
      FBusy.erase(k);
      if (ok) {
        ++FDecoded;
        InsertLocked(k, img);
      } else {
        FFailed.insert(k);
        FErrors.push_back("cannot decode tile " + std::to_string(k.Col) + ", " + std::to_string(k.Row) +
                          " of level " + std::to_string(k.Level) + " of \"" + FFileName + "\": " + error);
      }
      idle = FQueue.empty() && FBusy.empty();
    }
    // WaitIdle is woken when it can return, not after every tile.
    if (idle) FIdle.notify_all();
    Posted();
  }
}

void TTileLoader::Posted() {
  // One call is queued at a time: the control composes once for a burst of tiles.
  if (FPostPending.exchange(true)) return;
  QMetaObject::invokeMethod(
      FContext.get(),
      [this] {
        FPostPending = false;
        // The handler may destroy this loader (another map loaded): it runs from a copy.
        const std::function<void()> arrived = FArrived;
        if (arrived) arrived();
      },
      Qt::QueuedConnection);
}

bool TTileLoader::Find(const TTileKey& k, QImage& out, bool touch) {
  std::lock_guard lock(FMutex);
  const auto it = FTiles.find(k);
  if (it == FTiles.end()) return false;
  out = it->second.Image;
  if (touch) FUse.splice(FUse.begin(), FUse, it->second.Use);
  return true;
}

bool TTileLoader::Failed(const TTileKey& k) const {
  std::lock_guard lock(FMutex);
  return FFailed.count(k) != 0;
}

void TTileLoader::Request(const std::vector<TTileKey>& view, const std::vector<TTileKey>& ask) {
  {
    std::lock_guard lock(FMutex);
    FPinned = std::set<TTileKey>(view.begin(), view.end());
    std::deque<TTileKey> queue;
    std::set<TTileKey> queued;
    for (const TTileKey& k : ask)
      if (FTiles.count(k) == 0 && FFailed.count(k) == 0 && FBusy.count(k) == 0 && queued.insert(k).second)
        queue.push_back(k);
    for (const TTileKey& k : FQueue)
      if (FPinned.count(k) != 0 && queued.insert(k).second) queue.push_back(k);
    FQueue.swap(queue);
  }
  FWork.notify_all();
  FIdle.notify_all();
}

void TTileLoader::EvictLocked(std::int64_t need, bool forPinned) {
  // Unpinned tiles go first, least recently used first; pinned ones only for another pinned tile.
  for (int pass = 0; pass < 2 && FBytes + need > FBound; ++pass) {
    if (pass == 1 && !forPinned) return;
    for (auto it = FUse.end(); it != FUse.begin() && FBytes + need > FBound;) {
      --it;
      if (pass == 0 && FPinned.count(*it) != 0) continue;
      const auto t = FTiles.find(*it);
      FBytes -= static_cast<std::int64_t>(t->second.Image.sizeInBytes());
      // The image's slot goes back to the pool for the next decode (when nobody else holds it).
      FTiles.erase(t);
      it = FUse.erase(it);
    }
  }
}

QImage TTileLoader::NewTileImage(const TTileKey& k) {
  const auto r = TileRect(k);
  const TRasterLevelSize t = TileSize(k.Level);
  std::uint32_t* pixels = nullptr;
  return FPixels->Take(r[2], r[3], t.Width, t.Height, pixels);
}

std::size_t TTileLoader::SpareBuffers() const { return FPixels->FreeSlots(); }

std::int64_t TTileLoader::PixelBytes() const { return FPixels->SlabBytes(); }

void TTileLoader::InsertLocked(const TTileKey& k, const QImage& img) {
  if (FTiles.count(k) != 0) return;
  const auto bytes = static_cast<std::int64_t>(img.sizeInBytes());
  EvictLocked(bytes, FPinned.count(k) != 0);
  if (FBytes + bytes > FBound) return;  // no room without evicting a tile of the picture
  FUse.push_front(k);
  FTiles.emplace(k, TEntry{img, FUse.begin()});
  FBytes += bytes;
}

void TTileLoader::Insert(const TTileKey& k, const QImage& img) {
  std::lock_guard lock(FMutex);
  InsertLocked(k, img);
}

void TTileLoader::MarkFailed(const TTileKey& k, const std::string& message) {
  {
    std::lock_guard lock(FMutex);
    if (!FFailed.insert(k).second) return;
    FErrors.push_back(message);
  }
  Posted();
}

bool TTileLoader::WaitIdle(std::int32_t timeoutMs) {
  std::unique_lock lock(FMutex);
  const auto idle = [this] { return FQueue.empty() && FBusy.empty(); };
  if (timeoutMs < 0) {
    FIdle.wait(lock, idle);
    return true;
  }
  return FIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

std::vector<std::string> TTileLoader::TakeErrors() {
  std::lock_guard lock(FMutex);
  std::vector<std::string> e;
  e.swap(FErrors);
  return e;
}

std::int64_t TTileLoader::CacheBytes() const {
  std::lock_guard lock(FMutex);
  return FBound;
}

void TTileLoader::SetCacheBytes(std::int64_t bytes) {
  std::lock_guard lock(FMutex);
  FBound = std::max(bytes, FullTileBytes);
  EvictLocked(0, true);
  FPixels->Trim();
}

std::int64_t TTileLoader::CachedBytes() const {
  std::lock_guard lock(FMutex);
  return FBytes;
}

std::size_t TTileLoader::CachedTiles() const {
  std::lock_guard lock(FMutex);
  return FTiles.size();
}

std::int64_t TTileLoader::CapacityTiles(std::int32_t level) const {
  const TRasterLevelSize t = TileSize(level);
  std::lock_guard lock(FMutex);
  return FBound / (std::int64_t{t.Width} * t.Height * 4);
}

std::int64_t TTileLoader::DecodedCount() const {
  std::lock_guard lock(FMutex);
  return FDecoded;
}

// ---- The control's tile state -------------------------------------------------------------------

bool TGeoMapTiles::Shows(const TGeoMapView& view, const TBitmap& preview) const noexcept {
  return Raster != nullptr && !Levels.empty() && view.MapImgName == FileName &&
         view.MapImgWidth == Levels[0].Width && view.MapImgHeight == Levels[0].Height &&
         preview.Width() == PreviewWidth && preview.Height() == PreviewHeight;
}

TTileLoader& TGeoMapTiles::EnsureLoader() {
  if (!Loader) {
    std::vector<TRasterLevelSize> blocks;
    if (Raster && Raster->IsOpen())
      for (std::size_t i = 0; i < Levels.size(); ++i)
        blocks.push_back(Raster->BlockSize(static_cast<int>(i)));
    Loader = std::make_unique<TTileLoader>(FileName, Levels, CacheBytes, Arrived, 2, blocks);
  }
  return *Loader;
}

void TGeoMapTiles::Reset() noexcept {
  Loader.reset();
  Raster.reset();
  FileName.clear();
  Levels.clear();
  PreviewLevel = 0;
  PreviewWidth = PreviewHeight = 0;
}

// ---- Drawing ------------------------------------------------------------------------------------

namespace {

// The coarsest level whose reduction factor is at most 1 / m (as TGeoRaster::LevelForMagnification).
int LevelFor(const std::vector<TRasterLevelSize>& levels, double m) {
  if (!std::isfinite(m) || m <= 0 || m >= 1) return 0;
  const double maxFactor = 1.0 / m;
  int best = 0;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    if (levels[i].Width < 1) continue;
    if (static_cast<double>(levels[0].Width) / levels[i].Width <= maxFactor * (1 + 1e-9))
      best = static_cast<int>(i);
  }
  return best;
}

// The level pixel of each level-0 coordinate in pos (a picture pixel p shows level-0 coordinate
// origin + (p + 0.5) / m, which lies in level pixel floor(coordinate / factor)), kept inside the
// level's size.
std::vector<std::int32_t> AxisIndex(const std::vector<double>& pos, double factor, std::int32_t size) {
  std::vector<std::int32_t> idx(pos.size());
  for (std::size_t i = 0; i < pos.size(); ++i) {
    const double v = std::floor(pos[i] / factor);
    idx[i] = v < 0 ? 0 : v >= size ? size - 1 : static_cast<std::int32_t>(v);
  }
  return idx;
}

// Runs of equal tile number (index / tile) within [a, b) of idx: (tile, start, end).
struct TRun {
  std::int32_t Tile, Begin, End;
};
std::vector<TRun> Runs(const std::vector<std::int32_t>& idx, std::int32_t tile, std::int32_t a,
                       std::int32_t b) {
  std::vector<TRun> runs;
  for (std::int32_t i = a; i < b; ++i) {
    const std::int32_t t = idx[static_cast<std::size_t>(i)] / tile;
    if (runs.empty() || runs.back().Tile != t)
      runs.push_back({t, i, i + 1});
    else
      runs.back().End = i + 1;
  }
  return runs;
}

// One level's column and row indexes over the region's map area.
struct TLevelIndex {
  std::vector<std::int32_t> Cols, Rows;
};

class TTiledPainter {
 public:
  TTiledPainter(TBitmap& target, const TViewSpec& spec, TGeoMapImages& images, bool screen)
      : FTarget(target), FSpec(spec), FImages(images), FTiles(images.Tiles), FScreen(screen) {}

  void Paint();

 private:
  const TLevelIndex& Index(int level);
  const TLevelIndex& PreviewIndex();
  // Copies src (whose pixel (0, 0) is level pixel (ox, oy)) into the region's map columns
  // [a, b) × rows [c, d) (offsets from the map area's corner) through the level's indexes.
  void Blit(const QImage& src, std::int32_t ox, std::int32_t oy, const TLevelIndex& li, std::int32_t a,
            std::int32_t b, std::int32_t c, std::int32_t d);
  // The area [a, b) × [c, d) from the finest tiles held above level, the preview where none is.
  void Fallback(int level, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  // The coarsest level whose tiles Fallback looks at.
  int TopFallbackLevel() const;

  TBitmap& FTarget;
  const TViewSpec& FSpec;
  TGeoMapImages& FImages;
  TGeoMapTiles& FTiles;
  const bool FScreen;
  TTileLoader* FLoader = nullptr;
  std::uint32_t* FBits = nullptr;
  std::ptrdiff_t FStride = 0;
  std::int32_t FMapX0 = 0, FMapY0 = 0;   // picture pixel of the map area's corner
  std::vector<double> FColPos, FRowPos;  // level-0 coordinate of each map column and row
  std::vector<std::optional<TLevelIndex>> FLevelIndex;
  std::optional<TLevelIndex> FPreviewIndex;
  std::vector<std::int32_t> FXs;  // Blit's source column per map column, reused
};

const TLevelIndex& TTiledPainter::Index(int level) {
  auto& slot = FLevelIndex[static_cast<std::size_t>(level)];
  if (!slot) {
    const TRasterLevelSize s = FTiles.Levels[static_cast<std::size_t>(level)];
    const TRasterLevelSize s0 = FTiles.Levels[0];
    slot = TLevelIndex{AxisIndex(FColPos, static_cast<double>(s0.Width) / s.Width, s.Width),
                       AxisIndex(FRowPos, static_cast<double>(s0.Height) / s.Height, s.Height)};
  }
  return *slot;
}

const TLevelIndex& TTiledPainter::PreviewIndex() {
  if (!FPreviewIndex) {
    const TRasterLevelSize s0 = FTiles.Levels[0];
    const std::int32_t pw = FImages.GrafBmp.Width(), ph = FImages.GrafBmp.Height();
    FPreviewIndex = TLevelIndex{AxisIndex(FColPos, static_cast<double>(s0.Width) / pw, pw),
                                AxisIndex(FRowPos, static_cast<double>(s0.Height) / ph, ph)};
  }
  return *FPreviewIndex;
}

void TTiledPainter::Blit(const QImage& src, std::int32_t ox, std::int32_t oy, const TLevelIndex& li,
                         std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  const std::int32_t sw = src.width(), sh = src.height();
  if (sw < 1 || sh < 1) return;
  if (a >= b || c >= d) return;
  const auto* base = reinterpret_cast<const std::uint32_t*>(src.constBits());
  const std::ptrdiff_t sstride = src.bytesPerLine() / 4;
  // The source column of every map column, once per call; at 1:1 the columns are consecutive
  // and inside the source, and a row is one copy.
  const auto n = static_cast<std::size_t>(b - a);
  FXs.resize(n);
  bool consecutive = true;
  for (std::size_t i = 0; i < n; ++i) {
    FXs[i] = std::clamp(li.Cols[static_cast<std::size_t>(a) + i] - ox, 0, sw - 1);
    if (i > 0 && FXs[i] != FXs[i - 1] + 1) consecutive = false;
  }
  const std::int32_t* xs = FXs.data();
  std::int32_t lastSy = -1;
  for (std::int32_t r = c; r < d; ++r) {
    const std::int32_t sy = std::clamp(li.Rows[static_cast<std::size_t>(r)] - oy, 0, sh - 1);
    const std::uint32_t* srow = base + sy * sstride;
    std::uint32_t* drow = FBits + (FMapY0 + r) * FStride + FMapX0 + a;
    if (sy == lastSy) {
      // Enlarged: the row above shows the same source row.
      std::memcpy(drow, drow - FStride, n * sizeof(std::uint32_t));
    } else if (consecutive) {
      std::memcpy(drow, srow + xs[0], n * sizeof(std::uint32_t));
    } else {
      for (std::size_t i = 0; i < n; ++i) drow[i] = srow[xs[i]];
    }
    lastSy = sy;
  }
}

int TTiledPainter::TopFallbackLevel() const {
  // Levels between the tiles' and the preview's; the preview's own level counts when the preview
  // was shrunk from it.
  const bool shrunk =
      FTiles.Levels[static_cast<std::size_t>(FTiles.PreviewLevel)].Width != FTiles.PreviewWidth;
  return std::min<int>(static_cast<int>(FTiles.Levels.size()) - 1,
                       shrunk ? FTiles.PreviewLevel : FTiles.PreviewLevel - 1);
}

void TTiledPainter::Fallback(int level, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  // Finest first: each pixel is drawn once, from the finest coarser tile held over it, else from
  // the preview.
  const int k = level + 1;
  if (FLoader == nullptr || k > TopFallbackLevel()) {
    Blit(FImages.GrafBmp.Image(), 0, 0, PreviewIndex(), a, b, c, d);
    return;
  }
  const TLevelIndex& li = Index(k);
  const TRasterLevelSize t = FLoader->TileSize(k);
  for (const TRun& rr : Runs(li.Rows, t.Height, c, d))
    for (const TRun& cr : Runs(li.Cols, t.Width, a, b)) {
      QImage img;
      if (FLoader->Find(TTileKey{k, cr.Tile, rr.Tile}, img, false))
        Blit(img, cr.Tile * t.Width, rr.Tile * t.Height, li, cr.Begin, cr.End, rr.Begin, rr.End);
      else
        Fallback(k, cr.Begin, cr.End, rr.Begin, rr.End);
    }
}

void TTiledPainter::Paint() {
  TCanvas& canvas = FTarget.Canvas();
  const TRasterLevelSize s0 = FTiles.Levels[0];
  // The region: the clip, or the whole picture, within the target.
  TRect region{0, 0, std::min(FSpec.Width, FTarget.Width()), std::min(FSpec.Height, FTarget.Height())};
  const TRect& clip = FSpec.Clip;
  if (clip.Right > clip.Left && clip.Bottom > clip.Top)
    region = TRect{std::max(region.Left, clip.Left), std::max(region.Top, clip.Top),
                   std::min(region.Right, clip.Right), std::min(region.Bottom, clip.Bottom)};
  if (region.Right <= region.Left || region.Bottom <= region.Top) return;
  const double m = FSpec.View.Magnify;
  if (!std::isfinite(m) || m <= 0) {
    canvas.FillRect(region);
    return;
  }
  // The map area: picture pixels whose centre shows a level-0 position inside the map.
  const double tlx = FSpec.View.TopLeft.x, tly = FSpec.View.TopLeft.y;
  std::int32_t mx0 = region.Right, mx1 = region.Left, my0 = region.Bottom, my1 = region.Top;
  for (std::int32_t x = region.Left; x < region.Right; ++x) {
    const double p = tlx + (x + 0.5) / m;
    if (p >= 0 && p < s0.Width) {
      if (FColPos.empty()) mx0 = x;
      FColPos.push_back(p);
      mx1 = x + 1;
    }
  }
  for (std::int32_t y = region.Top; y < region.Bottom; ++y) {
    const double p = tly + (y + 0.5) / m;
    if (p >= 0 && p < s0.Height) {
      if (FRowPos.empty()) my0 = y;
      FRowPos.push_back(p);
      my1 = y + 1;
    }
  }
  if (FColPos.empty() || FRowPos.empty()) {
    canvas.FillRect(region);
    return;
  }
  canvas.FillRect(TRect{region.Left, region.Top, region.Right, my0});
  canvas.FillRect(TRect{region.Left, my1, region.Right, region.Bottom});
  canvas.FillRect(TRect{region.Left, my0, mx0, my1});
  canvas.FillRect(TRect{mx1, my0, region.Right, my1});

  QImage& img = FTarget.Image();
  if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32 &&
      img.format() != QImage::Format_ARGB32_Premultiplied)
    img.convertTo(QImage::Format_RGB32);
  FBits = reinterpret_cast<std::uint32_t*>(img.bits());  // detaches a shared picture
  FStride = img.bytesPerLine() / 4;
  FTarget.Canvas().SurfaceChanged();
  if (FBits == nullptr) return;
  FMapX0 = mx0;
  FMapY0 = my0;
  FLevelIndex.assign(FTiles.Levels.size(), std::nullopt);
  const std::int32_t nc = mx1 - mx0, nr = my1 - my0;

  // The preview suffices where it has at least the resolution the magnification needs.
  const double previewFactor = static_cast<double>(s0.Width) / FImages.GrafBmp.Width();
  if (previewFactor * m <= 1 + 1e-9) {
    if (FScreen && FTiles.Loader) FTiles.Loader->Request({}, {});
    Blit(FImages.GrafBmp.Image(), 0, 0, PreviewIndex(), 0, nc, 0, nr);
    return;
  }
  const int level = LevelFor(FTiles.Levels, m);
  FLoader = &FTiles.EnsureLoader();
  const TLevelIndex& li = Index(level);
  const TRasterLevelSize ts = FLoader->TileSize(level);
  const std::vector<TRun> rowRuns = Runs(li.Rows, ts.Height, 0, nr), colRuns = Runs(li.Cols, ts.Width, 0, nc);

  if (FScreen) {
    // The tiles of the whole picture at this level, nearest to its centre first, as many as the
    // cache holds: these are kept while the picture shows them; the rest is drawn coarser.
    const TRasterLevelSize s = FTiles.Levels[static_cast<std::size_t>(level)];
    const double fx = static_cast<double>(s0.Width) / s.Width, fy = static_cast<double>(s0.Height) / s.Height;
    auto tileOf = [](double p, double f, std::int32_t n, std::int32_t tile) {
      const double v = std::floor(std::clamp(p / f, 0.0, static_cast<double>(n - 1)));
      return static_cast<std::int32_t>(v) / tile;
    };
    std::int32_t c0 = tileOf(tlx + 0.5 / m, fx, s.Width, ts.Width);
    std::int32_t c1 = tileOf(tlx + (FSpec.Width - 0.5) / m, fx, s.Width, ts.Width);
    std::int32_t r0 = tileOf(tly + 0.5 / m, fy, s.Height, ts.Height);
    std::int32_t r1 = tileOf(tly + (FSpec.Height - 0.5) / m, fy, s.Height, ts.Height);
    const double cx = (tlx + FSpec.Width / m / 2) / fx / ts.Width - 0.5,
                 cy = (tly + FSpec.Height / m / 2) / fy / ts.Height - 0.5;
    const std::int64_t capacity = std::max<std::int64_t>(1, FLoader->CapacityTiles(level));
    if (std::int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > 4 * capacity) {
      // Far more tiles than the cache holds (a raster without overviews, zoomed out): only a
      // square around the centre can be decoded, so only that is looked at.
      const auto half =
          static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(capacity)) / 2)) + 1;
      const auto ccx = static_cast<std::int32_t>(std::lround(cx)),
                 ccy = static_cast<std::int32_t>(std::lround(cy));
      c0 = std::max(c0, ccx - half);
      c1 = std::min(c1, ccx + half);
      r0 = std::max(r0, ccy - half);
      r1 = std::min(r1, ccy + half);
    }
    std::vector<TTileKey> view;
    for (std::int32_t r = r0; r <= r1; ++r)
      for (std::int32_t c = c0; c <= c1; ++c) view.push_back(TTileKey{level, c, r});
    std::stable_sort(view.begin(), view.end(), [&](const TTileKey& a, const TTileKey& b) {
      return std::hypot(a.Col - cx, a.Row - cy) < std::hypot(b.Col - cx, b.Row - cy);
    });
    if (view.size() > static_cast<std::size_t>(capacity)) view.resize(static_cast<std::size_t>(capacity));
    std::vector<TTileKey> ask;
    for (const TTileKey& k : view) {
      QImage dummy;
      if (!FLoader->Find(k, dummy, true) && !FLoader->Failed(k)) ask.push_back(k);
    }
    FLoader->Request(view, ask);
  }

  for (const TRun& rr : rowRuns)
    for (const TRun& cr : colRuns) {
      const TTileKey k{level, cr.Tile, rr.Tile};
      QImage tile;
      bool have = FLoader->Find(k, tile, true);
      if (!have && !FScreen && !FLoader->Failed(k) && FTiles.Raster) {
        // Not the screen: the picture is for keeping (clipboard, bitmap, printer), so it waits.
        std::string error;
        tile = FLoader->NewTileImage(k);
        if (TTileLoader::Decode(*FTiles.Raster, k.Level, FLoader->TileRect(k), tile, error)) {
          FLoader->Insert(k, tile);
          have = true;
        } else {
          FLoader->MarkFailed(k, "cannot decode tile " + std::to_string(k.Col) + ", " +
                                     std::to_string(k.Row) + " of level " + std::to_string(k.Level) +
                                     " of \"" + FTiles.FileName + "\": " + error);
        }
      }
      if (have)
        Blit(tile, cr.Tile * ts.Width, rr.Tile * ts.Height, li, cr.Begin, cr.End, rr.Begin, rr.End);
      else
        Fallback(level, cr.Begin, cr.End, rr.Begin, rr.End);
    }
}

}  // namespace

void DrawTiledMapImage(TBitmap& target, const TViewSpec& spec, TGeoMapImages& images, bool screen) {
  TTiledPainter(target, spec, images, screen).Paint();
}

// ---- The control's tile properties --------------------------------------------------------------

bool TGeoMap::MapIsTiled() const noexcept { return d->images.Tiles.Shows(d->view, d->images.GrafBmp); }

std::int64_t TGeoMap::TileCacheBytes() const noexcept { return d->images.Tiles.CacheBytes; }

void TGeoMap::SetTileCacheBytes(std::int64_t value) {
  if (value < MinTileCacheBytes)
    d->Fail("invalid tile cache size " + std::to_string(value) + " bytes (at least " +
            std::to_string(MinTileCacheBytes) + ", one tile)");
  d->images.Tiles.CacheBytes = value;
  if (d->images.Tiles.Loader) d->images.Tiles.Loader->SetCacheBytes(value);
}

bool TGeoMap::WaitForTiles(std::int32_t TimeoutMs) {
  d->CheckThread();
  d->UpdatePicture();
  TGeoMapTiles& t = d->images.Tiles;
  if (!MapIsTiled() || !t.Loader) return true;
  const bool complete = t.Loader->WaitIdle(TimeoutMs);
  d->TilesArrived();
  return complete;
}

void TGeoMapPrivate::CheckNotTiled(const std::string& operation) const {
  if (!images.Tiles.Shows(view, images.GrafBmp)) return;
  Fail(operation + ": the map \"" + view.MapImgName + "\" is tiled (" + std::to_string(view.MapImgWidth) +
       " x " + std::to_string(view.MapImgHeight) +
       " pixels, above the map image limit): it is not held in memory as a whole");
}

void TGeoMapPrivate::TilesArrived() {
  if (!images.Tiles.Loader) return;
  const std::vector<std::string> errors = images.Tiles.Loader->TakeErrors();
  Changed();
  for (const std::string& e : errors) {
    // A handler may load another map: the messages were taken before.
    if (q->OnTileError) q->OnTileError(q, ComponentMessage(q->Name(), e));
  }
}

}  // namespace orv
