// TGeoMap and georaster/: rasters with their georeferencing as map image and calibration, the GeoTIFF export,
// landmarks from vector point layers.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/errors.h>
#include <georaster/vectorpoints.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace orv {

namespace {

// The size an image of w × h pixels is read at so that it fits `limit` pixels and the bitmap's
// edge: the same shape, shrunk by one factor, each edge at least 1.
TRasterLevelSize FittingSize(int w, int h, std::int64_t limit) {
  double f = 1;
  const double pixels = static_cast<double>(w) * h;
  if (pixels > static_cast<double>(limit)) f = std::sqrt(static_cast<double>(limit) / pixels);
  f = std::min({f, static_cast<double>(MaxBitmapEdge) / w, static_cast<double>(MaxBitmapEdge) / h});
  auto edge = [&](int v) { return std::max(1, static_cast<int>(std::floor(v * f))); };
  TRasterLevelSize s{edge(w), edge(h)};
  // floor keeps the product within the limit but for rounding at the last pixel; step down then.
  while (static_cast<std::int64_t>(s.Width) * s.Height > limit && (s.Width > 1 || s.Height > 1)) {
    if (s.Width >= s.Height && s.Width > 1)
      --s.Width;
    else
      --s.Height;
  }
  return s;
}

bool Fits(const TRasterLevelSize& s, std::int64_t limit) {
  return s.Width <= MaxBitmapEdge && s.Height <= MaxBitmapEdge &&
         static_cast<std::int64_t>(s.Width) * s.Height <= limit;
}

}  // namespace

const TGeoRaster* TGeoMapPrivate::CurrentRaster() const noexcept {
  if (!raster || !raster->IsOpen()) return nullptr;
  // A tiled map: the map image is the preview, the map's size the full resolution.
  if (images.Tiles.Raster == raster) return images.Tiles.Shows(view, images.GrafBmp) ? raster.get() : nullptr;
  if (view.MapImgName != raster->FileName() || view.MapImgWidth != rasterImgWidth ||
      view.MapImgHeight != rasterImgHeight || images.GrafBmp.Width() != rasterImgWidth ||
      images.GrafBmp.Height() != rasterImgHeight)
    return nullptr;
  return raster.get();
}

void TGeoMap::LoadGeoRaster(const std::string& FileName, const std::string& AssumedCRS) {
  d->CheckThread();
  // Everything is read aside and taken over only when complete: a failure leaves the picture,
  // the calibration and the names as they were.
  std::shared_ptr<TGeoRaster> raster;
  TBitmap picture;
  TRasterGeoreference georef;
  int level = 0;
  bool tiled = false;
  std::vector<TRasterLevelSize> sizes;
  try {
    raster = std::make_shared<TGeoRaster>(FileName);
    const std::int64_t limit = d->images.MaxMapImagePixels;
    // A raster larger than the limit is tiled: drawn from tiles of its levels, which it needs. The
    // levels go to a side file; the user's file is never changed. Where the side file cannot be
    // written (a read-only folder) the map is drawn from the full resolution alone.
    tiled = !Fits(raster->LevelSize(0), limit);
    if (tiled && !raster->HasOverviews()) {
      try {
        raster->BuildOverviews([&](double pct) {
          if (OnDataLoading) {
            const TProgressStage stage = pct <= 0 ? psStarting : pct >= 100 ? psEnding : psRunning;
            OnDataLoading(&picture, stage, static_cast<std::uint8_t>(std::clamp(pct, 0.0, 100.0)), false,
                          TRect{}, "building overviews");
          }
          return true;
        });
        // Closed and opened again: the levels just written reach the file before the decoding
        // threads open it with handles of their own.
        raster.reset();
        raster = std::make_shared<TGeoRaster>(FileName);
      } catch (const EORVGeoMapError&) {
        if (!raster || !raster->IsOpen()) throw;
      }
    }
    // The finest level that fits; else the coarsest one, shrunk to fit.
    sizes = raster->LevelSizes();
    level = static_cast<int>(sizes.size()) - 1;
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i)
      if (Fits(sizes[static_cast<std::size_t>(i)], limit)) {
        level = i;
        break;
      }
    const TRasterLevelSize src = sizes[static_cast<std::size_t>(level)];
    const TRasterLevelSize out = Fits(src, limit) ? src : FittingSize(src.Width, src.Height, limit);
    // The georeferencing first: a raster without one is refused before its pixels are decoded. A
    // tiled map is calibrated in the pixels of the full resolution.
    georef = tiled ? ReadGeoreferenceForSize(*raster, sizes[0].Width, sizes[0].Height, AssumedCRS)
                   : ReadGeoreferenceForSize(*raster, out.Width, out.Height, AssumedCRS);
    georef.CalibData.MapFName = FileName;
    QImage img(out.Width, out.Height, QImage::Format_RGB32);
    if (img.isNull()) throw std::bad_alloc();
    // RGB32 rows are whole 32-bit words, so the image is one block of Width words per row.
    raster->ReadWindow(level, 0, 0, src.Width, src.Height, out.Width, out.Height,
                       reinterpret_cast<std::uint32_t*>(img.bits()));
    // The picture holds the pixels: GDAL's cached blocks of the level would keep them twice.
    raster->ReleaseCachedBlocks(level);
    picture.SetImage(std::move(img));
    picture.SetPixelFormat(pf24bit);
  } catch (const std::bad_alloc&) {
    d->Fail("insufficient memory to load the raster \"" + FileName + "\"");
  } catch (const EORVGeoMapError& e) {
    d->Fail(e.what());
  }
  TCalibrationEngine engine = d->calib;
  engine.ClearCalibData();
  ApplyGeoreference(georef, engine);

  std::string tileFile = tiled ? FileName : std::string();

  // Nothing below fails.
  TGeoMapTiles& tiles = d->images.Tiles;
  tiles.Reset();  // the decoders of an earlier tiled map stop here
  d->images.AuxBmp.SetSize(picture.Width(), picture.Height());
  d->images.GrafBmp.Swap(picture);
  d->images.CacheMag = 0;
  d->calib = std::move(engine);
  d->view.MapImgName = FileName;
  d->view.MapImgWidth = tiled ? sizes[0].Width : d->images.GrafBmp.Width();
  d->view.MapImgHeight = tiled ? sizes[0].Height : d->images.GrafBmp.Height();
  d->view.TopLeft = {0, 0};
  if (tiled) {
    tiles.Raster = raster;
    tiles.FileName = std::move(tileFile);
    tiles.Levels = std::move(sizes);
    tiles.PreviewLevel = level;
    tiles.PreviewWidth = d->images.GrafBmp.Width();
    tiles.PreviewHeight = d->images.GrafBmp.Height();
  }
  d->raster = std::move(raster);
  d->rasterLevel = level;
  d->rasterImgWidth = d->view.MapImgWidth;
  d->rasterImgHeight = d->view.MapImgHeight;
  d->Changed();
}

std::int32_t TGeoMap::GeoRasterLevel() const noexcept {
  return d->CurrentRaster() != nullptr ? d->rasterLevel : -1;
}

void TGeoMap::ExportGeoRaster(const std::string& FileName) {
  d->CheckThread();
  d->CheckNotTiled("ExportGeoRaster");
  const TBitmap& bmp = d->images.GrafBmp;
  if (d->view.MapImgName.empty() || bmp.Width() < 1 || bmp.Height() < 1)
    d->Fail("cannot export \"" + FileName + "\": no map image is loaded");
  // The corners and resolution brought up to date, as a calibration file would carry them.
  const TCalibrationEngine& engine = d->EngineForSave();
  const QImage& img = bmp.Image();
  try {
    ExportGeoTIFF(
        FileName, bmp.Width(), bmp.Height(),
        [&](int row, std::uint32_t* pixels) {
          const auto* line = reinterpret_cast<const std::uint32_t*>(img.constScanLine(row));
          std::copy(line, line + bmp.Width(), pixels);
        },
        engine.CalibData(), engine.CalibModel());
  } catch (const EORVGeoMapError& e) {
    d->Fail(e.what());
  }
}

std::int32_t TGeoMap::LoadLandMarksFromVector(const std::string& FileName, const std::string& NameField,
                                              const std::string& LayerName) {
  return LoadLandMarksFromVector(FileName, NameField, LayerName, d->landmarks.Default);
}

std::int32_t TGeoMap::LoadLandMarksFromVector(const std::string& FileName, const std::string& NameField,
                                              const std::string& LayerName, const TLandMark& Template) {
  d->CheckLandMarkListChangeable();
  TVectorPoints points;
  try {
    points = ReadVectorPoints(FileName, LayerName, NameField);
  } catch (const EORVGeoMapError& e) {
    d->Fail(e.what());
  }
  const TLandMark model = Template;  // Template may be a landmark of the list itself
  std::int32_t added = 0;
  for (const TVectorPoint& p : points.Points) {
    TLandMark lm = model;
    lm.Latitude = p.Latitude;
    lm.Longitude = p.Longitude;
    lm.Caption.Text.Assign(p.Name);
    if (d->AppendLandMark(lm)) ++added;
  }
  d->Changed();
  return added;
}

}  // namespace orv
