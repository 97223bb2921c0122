// TBitmap: RGB32 pixels with a depth tag, BMP reading and writing through Qt's BMP codec.
#include "platform/gui/graphics.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imagefile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <platform/core/inouterror.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orv {

void TGraphic::Progress(TProgressStage stage, std::uint8_t percent) {
  if (OnProgress) OnProgress(this, stage, percent, false, TRect{}, std::string());
}

TBitmap::TBitmap() : FImage(std::make_unique<QImage>()), FCanvas(std::make_unique<TCanvas>(FImage.get())) {}

TBitmap::TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format) : TBitmap() {
  FPixelFormat = format;
  SetSize(width, height);
}

TBitmap::~TBitmap() = default;

std::int32_t TBitmap::Width() const noexcept { return FWidth; }
std::int32_t TBitmap::Height() const noexcept { return FHeight; }
void TBitmap::SetWidth(std::int32_t value) { SetSize(value, Height()); }
void TBitmap::SetHeight(std::int32_t value) { SetSize(Width(), value); }

void TBitmap::SetSize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  if (width > MaxBitmapEdge || height > MaxBitmapEdge)
    throw EORVError("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                    " exceeds the largest edge of " + std::to_string(MaxBitmapEdge) + " pixels");
  if (width == 0 || height == 0) {
    *FImage = QImage();
    FWidth = width;
    FHeight = height;
    FCanvas->SurfaceChanged();
    return;
  }
  QImage img(width, height, QImage::Format_RGB32);
  if (img.isNull())
    throw EORVError("Cannot allocate a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels");
  img.fill(0xFFFFFFFFu);
  const int cw = std::min(width, FImage->width()), ch = std::min(height, FImage->height());
  for (int y = 0; y < ch; ++y)
    std::memcpy(img.scanLine(y), FImage->constScanLine(y), static_cast<std::size_t>(cw) * 4);
  *FImage = std::move(img);
  FWidth = width;
  FHeight = height;
  FCanvas->SurfaceChanged();
}

TColor TBitmap::Pixel(std::int32_t x, std::int32_t y) const noexcept { return FCanvas->Pixel(x, y); }
void TBitmap::SetPixel(std::int32_t x, std::int32_t y, TColor color) noexcept {
  FCanvas->SetPixel(x, y, color);
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  QImage copy = source.FImage->copy();
  if (!source.FImage->isNull() && copy.isNull()) throw EORVError("Cannot allocate a copy of a bitmap");
  *FImage = std::move(copy);
  FPixelFormat = source.FPixelFormat;
  FWidth = source.FWidth;
  FHeight = source.FHeight;
  FCanvas->SurfaceChanged();
}

void TBitmap::Swap(TBitmap& other) noexcept {
  FImage->swap(*other.FImage);
  std::swap(FPixelFormat, other.FPixelFormat);
  std::swap(FWidth, other.FWidth);
  std::swap(FHeight, other.FHeight);
  FCanvas->SurfaceChanged();
  other.FCanvas->SurfaceChanged();
}

void TBitmap::SetImage(const QImage& img) {
  if (img.width() > MaxBitmapEdge || img.height() > MaxBitmapEdge)
    throw EInvalidGraphic("Image of " + std::to_string(img.width()) + " x " + std::to_string(img.height()) +
                          " pixels exceeds the largest edge of " + std::to_string(MaxBitmapEdge) + " pixels");
  QImage conv = img.format() == QImage::Format_RGB32 ? img.copy() : img.convertToFormat(QImage::Format_RGB32);
  if (!img.isNull() && conv.isNull()) throw EORVError("Cannot allocate a bitmap");
  *FImage = std::move(conv);
  FWidth = FImage->width();
  FHeight = FImage->height();
  FCanvas->SurfaceChanged();
}

void TBitmap::SetImage(QImage&& img) {
  if (img.format() != QImage::Format_RGB32) {
    SetImage(static_cast<const QImage&>(img));
    return;
  }
  if (img.width() > MaxBitmapEdge || img.height() > MaxBitmapEdge)
    throw EInvalidGraphic("Image of " + std::to_string(img.width()) + " x " + std::to_string(img.height()) +
                          " pixels exceeds the largest edge of " + std::to_string(MaxBitmapEdge) + " pixels");
  *FImage = std::move(img);
  FWidth = FImage->width();
  FHeight = FImage->height();
  FCanvas->SurfaceChanged();
}

namespace {

// Qt's conversions to 1 and 8 bits leave the bytes after each row's last pixel (and the unused
// bits of a 1-bit row's last byte) uninitialised, and its BMP writer copies whole rows into the
// file: they are cleared first, so that a file holds no stray memory and a bitmap always gives
// the same bytes.
void ClearRowPadding(QImage& img) {
  const std::int64_t bits = static_cast<std::int64_t>(img.width()) * img.depth();
  const auto used = static_cast<std::size_t>((bits + 7) / 8);
  const int spare = static_cast<int>(bits % 8);  // bits used in the last byte (most significant first)
  const auto stride = static_cast<std::size_t>(img.bytesPerLine());
  for (int y = 0; y < img.height(); ++y) {
    uchar* line = img.scanLine(y);
    if (spare != 0) line[used - 1] &= static_cast<uchar>(0xFF << (8 - spare));
    if (stride > used) std::memset(line + used, 0, stride - used);
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Rows of an uncompressed (BI_RGB) BMP of 1, 4, 8, 24 or 32 bits into RGB32. The caller has
// checked that the pixel data lies within the file.
QImage DecodeBmpRgb(const std::uint8_t* data, std::size_t size, const TBmpHeader& h) {
  const int w = static_cast<int>(h.Width), ht = static_cast<int>(h.Height);
  QImage img(w, ht, QImage::Format_RGB32);
  if (img.isNull())
    throw EORVError("Cannot allocate a bitmap of " + std::to_string(w) + " x " + std::to_string(ht) +
                    " pixels");
  // Colour table: entries that the file lacks (or that lie past the pixel data) stay black.
  std::uint32_t palette[256];
  std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
  if (h.Bits <= 8) {
    const std::uint32_t maxColors = 1u << h.Bits;
    const std::uint32_t n = h.ColorsUsed == 0 ? maxColors : std::min(h.ColorsUsed, maxColors);
    const std::size_t end = std::min<std::size_t>(size, h.PixelOffset);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t at =
          static_cast<std::size_t>(h.PaletteOffset) + static_cast<std::size_t>(i) * h.PaletteEntry;
      if (at + 3 > end) break;
      palette[i] =
          0xFF000000u | (std::uint32_t{data[at + 2]} << 16) | (std::uint32_t{data[at + 1]} << 8) | data[at];
    }
  }
  const std::size_t stride = ((static_cast<std::size_t>(w) * h.Bits + 31) / 32) * 4;
  for (int y = 0; y < ht; ++y) {
    const std::uint8_t* src = data + h.PixelOffset + static_cast<std::size_t>(y) * stride;
    auto* dst = reinterpret_cast<std::uint32_t*>(img.scanLine(h.TopDown ? y : ht - 1 - y));
    switch (h.Bits) {
      case 32:
        for (int x = 0; x < w; ++x, src += 4)
          dst[x] = 0xFF000000u | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0];
        break;
      case 24:
        for (int x = 0; x < w; ++x, src += 3)
          dst[x] = 0xFF000000u | (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0];
        break;
      case 8:
        for (int x = 0; x < w; ++x) dst[x] = palette[src[x]];
        break;
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
      case 1:
        for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      default:
        break;
    }
  }
  return img;
}

}  // namespace

TImageSize ReadBMPFileSize(const std::string& fileName) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(fileName.c_str(), "rb"));
  if (!f) throw EInOutError::FromErrno(fileName, errno, "Cannot open file");
  std::uint8_t head[BmpHeaderBytes];
  const std::size_t n = std::fread(head, 1, sizeof head, f.get());
  if (n < sizeof head && std::ferror(f.get()))
    throw EInOutError::FromErrno(fileName, errno, "Cannot read file");
  const TBmpHeader h = ParseBmpHeader(head, n, "BMP file \"" + fileName + "\"");
  return {h.Width, h.Height};
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  const std::vector<std::uint8_t> data = ReadWholeFile(fileName);
  LoadEncoded(data.data(), data.size(), fileName);
}

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  LoadEncoded(data, size, std::string());
}

void TBitmap::LoadEncoded(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
  Progress(psStarting, 0);
  const std::string where = fileName.empty() ? std::string("BMP data") : "BMP file \"" + fileName + "\"";
  const TBmpHeader h = ParseBmpHeader(data, size, where);
  if (h.Width * h.Height > MaxDecodedPixels())
    throw EInvalidGraphic("Invalid image: " + where + " declares " + std::to_string(h.Width) + " x " +
                          std::to_string(h.Height) + " pixels, more than the reader's limit of " +
                          std::to_string(MaxDecodedPixels()));
  if (h.Width > MaxBitmapEdge || h.Height > MaxBitmapEdge)
    throw EInvalidGraphic("Invalid image: " + where + " declares " + std::to_string(h.Width) + " x " +
                          std::to_string(h.Height) + " pixels, beyond the largest edge of " +
                          std::to_string(MaxBitmapEdge));
  // Uncompressed pixel data has a known length: a file cut short is an error, not a picture
  // with a blank lower part.
  const bool uncompressed = h.Compression == 0 || h.Compression == 3 || h.Compression == 6;
  if (uncompressed) {
    const std::uint64_t stride = ((static_cast<std::uint64_t>(h.Width) * h.Bits + 31) / 32) * 4;
    const std::uint64_t need = stride * static_cast<std::uint64_t>(h.Height);
    if (h.PixelOffset > size || size - h.PixelOffset < need)
      throw EInvalidGraphic("Invalid image: " + where + " is cut short (" + std::to_string(need) +
                            " bytes of pixel data declared, " +
                            std::to_string(h.PixelOffset > size ? 0 : size - h.PixelOffset) + " present)");
  }
  QImage img = h.Compression == 0 && h.Bits != 16
                   ? DecodeBmpRgb(data, size, h)
                   : DecodeWithQt(data, size, "bmp", where, MaxDecodedPixels());
  SetImage(std::move(img));
  const std::uint16_t bits = h.Bits;
  switch (bits) {
    case 1:
      FPixelFormat = pf1bit;
      break;
    case 4:
      FPixelFormat = pf4bit;
      break;
    case 8:
      FPixelFormat = pf8bit;
      break;
    case 16:
      FPixelFormat = pf15bit;
      break;
    case 24:
      FPixelFormat = pf24bit;
      break;
    case 32:
      FPixelFormat = pf32bit;
      break;
    default:
      FPixelFormat = pf24bit;
      break;
  }
  Progress(psEnding, 100);
}

std::vector<std::uint8_t> TBitmap::EncodeBmp(const std::string& where) const {
  if (Empty()) throw EInvalidGraphic("Cannot write an empty bitmap to \"" + where + "\"");
  const_cast<TBitmap*>(this)->Progress(psStarting, 0);
  QImage out;
  switch (FPixelFormat) {
    case pf1bit:
      out = FImage->convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
      break;
    case pf4bit: {
      // The 16 colours of the standard VGA palette; Qt writes 4 bits for at most 16 colours.
      static const QList<QRgb> vga = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                                      0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                      0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
      out = FImage->convertToFormat(QImage::Format_Indexed8, vga, Qt::ThresholdDither | Qt::AvoidDither);
      break;
    }
    case pf8bit:
      out = FImage->convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
      break;
    default:
      out = *FImage;
      break;
  }
  if (out.depth() < 24) ClearRowPadding(out);
  std::vector<std::uint8_t> bytes = EncodeWithQt(out, where, "bmp");
  const_cast<TBitmap*>(this)->Progress(psEnding, 100);
  return bytes;
}

std::vector<std::uint8_t> TBitmap::SaveToMemory() const { return EncodeBmp("memory"); }

void TBitmap::SaveToFile(const std::string& fileName) const {
  const std::vector<std::uint8_t> bytes = EncodeBmp(fileName);
  WriteWholeFile(fileName, bytes.data(), bytes.size());
}

void TBitmap::SaveToPngFile(const std::string& fileName) const {
  if (Empty()) throw EInvalidGraphic("Cannot write an empty bitmap to \"" + fileName + "\"");
  WriteWithQt(*FImage, fileName, "png");
}

}  // namespace orv
