// TBitmap: RGB32 pixels with a depth tag, BMP reading and writing through Qt's BMP codec.
#include "platform/gui/graphics.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imagefile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>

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
  // BITMAPFILEHEADER (14 bytes) then at least the 12-byte core header.
  if (size < 26 || data[0] != 'B' || data[1] != 'M')
    throw EInvalidGraphic("Invalid image: " + where + " is not a BMP image");
  const std::uint32_t headerSize = ReadLE32(data + 14);
  std::uint16_t bits = headerSize == 12 ? ReadLE16(data + 24) : (size >= 30 ? ReadLE16(data + 28) : 0);
  const QImage img = DecodeWithQt(data, size, "bmp", where);
  SetImage(img);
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

void TBitmap::SaveToFile(const std::string& fileName) const {
  if (Empty()) throw EInvalidGraphic("Cannot write an empty bitmap to \"" + fileName + "\"");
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
  WriteWithQt(out, fileName, "bmp");
  const_cast<TBitmap*>(this)->Progress(psEnding, 100);
}

void TBitmap::SaveToPngFile(const std::string& fileName) const {
  if (Empty()) throw EInvalidGraphic("Cannot write an empty bitmap to \"" + fileName + "\"");
  WriteWithQt(*FImage, fileName, "png");
}

}  // namespace orv
