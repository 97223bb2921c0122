// TGeoMap map images: JPEG and BMP loading with the host's request hook and the pixel limit, maps
// from memory, rescaling the map image, and loading a calibration file with the image it names.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"

#include <base/filenames.h>
#include <base/rounding.h>
#include <geomap/calib/xmltext_p.h>
#include <platform/core/inouterror.h>
#include <platform/gui/jpeg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>

namespace orv {

namespace {

// The marker that a calibration carries for a map image that came from memory.
constexpr const char* MapFromMemory = "$unknown$";

bool IsRegularFile(const std::string& name, std::error_code& ec) {
  return !name.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(name), ec);
}

}  // namespace

void TGeoMapPrivate::CheckPixelLimit(std::int64_t w, std::int64_t h) const {
  // w × h > limit without forming the product, which overflows for the sizes a huge scale factor
  // gives. Sizes that are not positive hold no pixels; the edge checks refuse them.
  const std::int64_t limit = images.MaxMapImagePixels;
  if (w > 0 && h > 0 && h > limit / w)
    Fail("Cannot use map image, maximum of " + std::to_string(images.MaxMapImagePixels) +
         " pixels exceeded (size of map is " + std::to_string(w) + " x " + std::to_string(h) +
         "); SetMaxMapImagePixels raises the limit");
}

void TGeoMapPrivate::CheckMapImageSize(std::int64_t w, std::int64_t h) const {
  CheckPixelLimit(w, h);
  if (w <= 0 || h <= 0 || w > MaxBitmapEdge || h > MaxBitmapEdge)
    Fail("Cannot use map image, size of map " + std::to_string(w) + " x " + std::to_string(h) +
         " cannot be held (edges 1.." + std::to_string(MaxBitmapEdge) + " pixels)");
}

void TGeoMapPrivate::LoadMapImage(const std::string& value, bool missingRaises) {
  CheckThread();
  const std::string given = value;
  std::string name = value;
  if (q->OnMapImageRequest) q->OnMapImageRequest(q, name);
  std::error_code ec;
  const bool exists = IsRegularFile(name, ec);
  if (!exists && missingRaises && !name.empty()) {
    // A calibration of a map from memory applies to the picture in place.
    if (std::filesystem::u8path(name).filename().string() == MapFromMemory) return;
    throw EInOutError::FromErrno(name, ec ? ec.value() : ENOENT, "Cannot open map image");
  }
  if (!exists) {
    images.Tiles.Reset();
    images.CacheMag = 0;
    view.MapImgName.clear();
    view.MapImgWidth = 0;
    view.MapImgHeight = 0;
    Changed();
    return;
  }
  std::string ext = ExtractFileExt(name);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  // A file no reader takes is refused before anything changes: taking its name while showing the
  // old picture would pair the name with a picture that is not the file's.
  if (ext != ".jpg" && ext != ".jpeg" && ext != ".bmp")
    Fail("Cannot load map image \"" + name + "\": files of the extension \"" + ExtractFileExt(name) +
         "\" are not read (map images are read from .jpg, .jpeg and .bmp files)");
  // The size is taken from the file's header and checked before anything is decoded; the picture
  // is read aside and taken over only when it is complete, so a refused or unreadable file
  // leaves the control as it was. The readers apply the same limit themselves, which also
  // covers a file that changes between the two reads.
  TBitmap picture;
  bool read = false;
  if (ext == ".jpg" || ext == ".jpeg") {
    const TImageSize size = TJPEGImage::ReadFileSize(name);
    CheckMapImageSize(size.Width, size.Height);
    TJPEGImage jpg;
    jpg.OnProgress = q->OnDataLoading;
    jpg.SetMaxDecodedPixels(images.MaxMapImagePixels);
    jpg.LoadFromFile(name);
    jpg.ReleaseTo(picture);
    read = true;
  } else if (ext == ".bmp") {
    const TImageSize size = ReadBMPFileSize(name);
    CheckMapImageSize(size.Width, size.Height);
    picture.OnProgress = q->OnDataLoading;
    picture.SetMaxDecodedPixels(images.MaxMapImagePixels);
    picture.LoadFromFile(name);
    read = true;
  }
  if (!read) return;  // not reached: the extension was checked above
  CheckPixelLimit(picture.Width(), picture.Height());
  images.Tiles.Reset();  // the decoders of a tiled map stop here
  images.AuxBmp.SetSize(picture.Width(), picture.Height());
  images.GrafBmp.Swap(picture);
  images.CacheMag = 0;
  view.MapImgName = given;
  view.MapImgWidth = images.GrafBmp.Width();
  view.MapImgHeight = images.GrafBmp.Height();
  view.TopLeft = {0, 0};
  Changed();
}

void TGeoMap::SetMapImgName(const std::string& value) { d->LoadMapImage(value, false); }

void TGeoMap::SetMapBitmap(const TBitmap& value) {
  d->CheckThread();
  d->CheckPixelLimit(value.Width(), value.Height());
  TBitmap copy;
  copy.Assign(value);
  d->images.Tiles.Reset();  // the decoders of a tiled map stop here
  d->images.AuxBmp.SetSize(copy.Width(), copy.Height());
  d->images.CacheMag = 0;
  d->images.GrafBmp.Swap(copy);
  d->view.MapImgName = MapFromMemory;
  d->view.MapImgWidth = d->images.GrafBmp.Width();
  d->view.MapImgHeight = d->images.GrafBmp.Height();
  d->view.TopLeft = {0, 0};
  d->Changed();
}

const TBitmap& TGeoMap::MapBitmap() const {
  d->CheckNotTiled("MapBitmap");
  return d->images.GrafBmp;
}

std::int64_t TGeoMap::MaxMapImagePixels() const noexcept { return d->images.MaxMapImagePixels; }

void TGeoMap::SetMaxMapImagePixels(std::int64_t value) {
  if (value < 1) d->Fail("invalid map image pixel limit " + std::to_string(value));
  d->images.MaxMapImagePixels = std::min(value, MaxMapImagePixelsCeiling);
}

void TGeoMap::ResizeMap(double Magnification) {
  d->CheckThread();
  TGeoMapImages& im = d->images;
  d->CheckNotTiled("ResizeMap");
  if (!std::isfinite(Magnification) || Magnification <= 0)
    d->Fail("invalid map resize factor " + std::to_string(Magnification));
  const std::int64_t w = im.GrafBmp.Width(), h = im.GrafBmp.Height();
  const std::int64_t nw = NRound64(static_cast<double>(w) * Magnification);
  const std::int64_t nh = NRound64(static_cast<double>(h) * Magnification);
  if ((w > 0 && nw <= 0) || (h > 0 && nh <= 0))
    d->Fail("map resize factor " + std::to_string(Magnification) + " leaves an empty map image");
  d->CheckPixelLimit(nw, nh);
  if (nw > MaxBitmapEdge || nh > MaxBitmapEdge)
    d->Fail("map image of " + std::to_string(nw) + " x " + std::to_string(nh) +
            " pixels exceeds an edge of " + std::to_string(MaxBitmapEdge));
  const auto sw = static_cast<std::int32_t>(nw), sh = static_cast<std::int32_t>(nh);
  TBitmap scaled(sw, sh);
  scaled.SetPixelFormat(im.GrafBmp.PixelFormat());
  scaled.Canvas().SetStretchMode(d->settings.AntiAlias ? smHalftone : smColorOnColor);
  scaled.Canvas().StretchDraw(TRect{0, 0, sw, sh}, im.GrafBmp);
  im.AuxBmp.SetSize(sw, sh);
  // Nothing below fails but the refit, which works on the new picture's size.
  im.CacheMag = 0;
  im.GrafBmp.Swap(scaled);
  d->calib.ScalePixelPositions(Magnification);
  d->view.MapImgWidth = sw;
  d->view.MapImgHeight = sh;
  d->view.TopLeft = {0, 0};
  d->calib.RecalcCalibration(sw, sh);
  d->Changed();
}

void TGeoMap::ResizeMap(std::int32_t LongerEdgeLength) {
  if (d->view.MapImgName.empty()) return;
  d->CheckNotTiled("ResizeMap");
  const std::int32_t e = std::max(d->view.MapImgWidth, d->view.MapImgHeight);
  if (e <= 0) return;
  ResizeMap(static_cast<double>(LongerEdgeLength) / e);
}

// ---- Calibration files with their map image -----------------------------------------------------------

bool TGeoMap::LoadCalDataFromXML(const std::string& FName, const std::string& DataID) {
  return d->ReadCalibration([&](TCalibrationEngine& e, const TMapImageLoader& loader) {
    return e.LoadCalDataFromXML(FName, DataID, d->view.MapImgWidth, d->view.MapImgHeight, loader);
  });
}

void TGeoMap::SetCalibDataFile(const std::string& value) {
  d->CheckThread();
  std::error_code ec;
  // A FIFO or device could block or never end: refused by name, not taken for a missing file.
  if (IsSpecialFile(value)) d->Fail("calibration file \"" + value + "\" is not a regular file");
  if (IsRegularFile(value, ec)) {
    LoadCalDataFromXML(value, "");  // errors pass on before the name is taken
    d->view.CalDatName = value;
  } else {
    d->view.MapImgName.clear();
    d->view.MapImgWidth = 0;
    d->view.MapImgHeight = 0;
  }
  d->Changed();
}

}  // namespace orv
