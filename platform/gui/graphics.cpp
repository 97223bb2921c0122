// TBitmap: RGB32 pixels with a depth tag; BMP files read by our own decoder, written by Qt's codec.
#include "platform/gui/graphics.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imagefile.h"

#include <QImage>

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

// The colour table of a BMP of at most 8 bits: entries that the file lacks (or that lie past the
// start of the pixel data) stay black.
void ReadPalette(const std::uint8_t* data, std::size_t size, const TBmpHeader& h,
                 std::uint32_t (&palette)[256]) {
  std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
  if (h.Bits > 8) return;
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

QImage AllocateRgb32(std::int64_t w, std::int64_t h) {
  QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  if (img.isNull())
    throw EORVError("Cannot allocate a bitmap of " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels");
  return img;
}

// Rows of an uncompressed (BI_RGB) BMP of 1, 4, 8, 24 or 32 bits into RGB32. The caller has
// checked that the pixel data lies within the data.
QImage DecodeBmpRgb(const std::uint8_t* data, std::size_t size, const TBmpHeader& h) {
  const int w = static_cast<int>(h.Width), ht = static_cast<int>(h.Height);
  QImage img = AllocateRgb32(w, ht);
  std::uint32_t palette[256];
  ReadPalette(data, size, h, palette);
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

// One colour channel of a 16- or 32-bit pixel: its bits (mask) and how they scale to 0..255.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint64_t Max = 0;  // the channel's largest value (mask >> shift); 0: no such channel
  explicit TChannel(std::uint32_t mask) : Mask(mask) {
    if (mask == 0) return;
    while (((mask >> Shift) & 1u) == 0) ++Shift;
    Max = mask >> Shift;
  }
  // Nearest 0..255 value: the channel's full range maps onto the byte's full range.
  std::uint32_t operator()(std::uint32_t px) const {
    if (Max == 0) return 0;
    return static_cast<std::uint32_t>((((px & Mask) >> Shift) * 255 + Max / 2) / Max);
  }
};

// Rows of a 16- or 32-bit BMP with colour masks (BI_BITFIELDS, BI_ALPHABITFIELDS, or a 16-bit
// BI_RGB file, 5-5-5) into RGB32; the alpha channel is not kept (bitmaps are opaque). The masks
// of a 40-byte info header follow it; larger info headers hold them. The caller has checked that
// the pixel data lie within the data.
QImage DecodeBmpMasked(const std::uint8_t* data, std::size_t size, const TBmpHeader& h,
                       const std::string& where) {
  if (h.Bits != 16 && h.Bits != 32)
    throw EInvalidGraphic("Invalid image: " + where + " declares colour masks with " +
                          std::to_string(h.Bits) + " bits per pixel");
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (h.Compression != 0) {
    const std::size_t at = 14 + 40;  // in or after the info header, the same place
    const std::size_t end = std::min<std::size_t>(size, h.PixelOffset);
    if (at + 12 > end)
      throw EInvalidGraphic("Invalid image: " + where + " lacks the colour masks of its pixels");
    for (int i = 0; i < 3; ++i) masks[i] = ReadLE32(data + at + 4 * static_cast<std::size_t>(i));
  }
  const TChannel red(masks[0]), green(masks[1]), blue(masks[2]);
  const int w = static_cast<int>(h.Width), ht = static_cast<int>(h.Height);
  QImage img = AllocateRgb32(w, ht);
  const std::size_t stride = ((static_cast<std::size_t>(w) * h.Bits + 31) / 32) * 4;
  for (int y = 0; y < ht; ++y) {
    const std::uint8_t* src = data + h.PixelOffset + static_cast<std::size_t>(y) * stride;
    auto* dst = reinterpret_cast<std::uint32_t*>(img.scanLine(h.TopDown ? y : ht - 1 - y));
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = h.Bits == 16 ? ReadLE16(src + 2 * static_cast<std::size_t>(x))
                                            : ReadLE32(src + 4 * static_cast<std::size_t>(x));
      dst[x] = 0xFF000000u | (red(px) << 16) | (green(px) << 8) | blue(px);
    }
  }
  return img;
}

// Most bytes the run-length data of a w × h picture is read for: two bytes per pixel (a run of
// one pixel, the dearest way to store it), twice that for pixels skipped one by one with delta
// escapes, and an end of line per row. A file whose data go on longer without their end-of-bitmap
// marker is refused instead of being read to its end.
std::uint64_t MaxRleBytes(std::int64_t w, std::int64_t h) {
  return 4 * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) +
         4 * static_cast<std::uint64_t>(h) + 16;
}

// The pixel bytes of a BMP, from memory or read from a file block by block up to a limit, so that
// run-length data are read up to their end-of-bitmap marker and no further.
class TBmpPixelInput {
 public:
  TBmpPixelInput(const std::uint8_t* data, std::size_t size) : FNext(data), FEnd(data + size) {}
  TBmpPixelInput(std::FILE* f, const std::string& fileName, std::uint64_t limit)
      : FFile(f), FFileName(fileName), FLimit(limit), FBuffer(16384) {}
  // The next byte; false at the end of the data (or at the limit: see LimitReached).
  bool Get(std::uint8_t& b) {
    if (FNext == FEnd && !Refill()) return false;
    b = *FNext++;
    return true;
  }
  // True when a file's data stopped at the limit rather than at the end of the file.
  bool LimitReached() const noexcept { return FFile != nullptr && FRead >= FLimit; }
  std::uint64_t Limit() const noexcept { return FLimit; }

 private:
  bool Refill() {
    if (FFile == nullptr || FRead >= FLimit) return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(FBuffer.size(), FLimit - FRead));
    const std::size_t n = ReadBlock(FFile, FFileName, FBuffer.data(), want);
    if (n == 0) return false;
    FRead += n;
    FNext = FBuffer.data();
    FEnd = FNext + n;
    return true;
  }
  const std::uint8_t* FNext = nullptr;
  const std::uint8_t* FEnd = nullptr;
  std::FILE* FFile = nullptr;
  std::string FFileName;
  std::uint64_t FLimit = 0;
  std::uint64_t FRead = 0;
  std::vector<std::uint8_t> FBuffer;
};

// Run-length data (RLE8 with 8 bits, RLE4 with 4 bits per pixel) into RGB32. Pixels that no run
// reaches (after an early end of line or bitmap, or skipped by a delta) take colour 0 of the
// table; runs past the right edge or the last row are dropped. Data that end before the
// end-of-bitmap marker are a truncated file unless every row has already been ended.
QImage DecodeBmpRle(const TBmpHeader& h, const std::uint32_t (&palette)[256], TBmpPixelInput& in,
                    const std::string& where) {
  const bool four = h.Compression == 2;
  if (h.Bits != (four ? 4 : 8))
    throw EInvalidGraphic("Invalid image: " + where + " declares " + (four ? "RLE4" : "RLE8") +
                          " compression with " + std::to_string(h.Bits) + " bits per pixel");
  const std::int64_t w = h.Width, ht = h.Height;
  QImage img = AllocateRgb32(w, ht);
  img.fill(palette[0]);
  std::int64_t x = 0, y = 0;  // y counts rows in the order they are stored
  std::uint32_t* row = nullptr;
  const auto seekRow = [&]() {
    row = y < ht
              ? reinterpret_cast<std::uint32_t*>(img.scanLine(static_cast<int>(h.TopDown ? y : ht - 1 - y)))
              : nullptr;
  };
  seekRow();
  const auto put = [&](std::uint8_t index) {
    if (row != nullptr && x < w) row[x] = palette[index];
    ++x;
  };
  const auto cut = [&]() {
    if (in.LimitReached())
      return EInvalidGraphic("Invalid image: " + where + " has run-length data longer than the " +
                             std::to_string(in.Limit()) + " bytes a picture of its size can need");
    return EInvalidGraphic("Invalid image: " + where + " is cut short: its run-length data end at row " +
                           std::to_string(std::min(y, ht) + 1) + " of " + std::to_string(ht) +
                           ", before the end-of-bitmap marker");
  };
  for (;;) {
    std::uint8_t n = 0, c = 0;
    if (!in.Get(n)) {
      if (y >= ht && !in.LimitReached()) break;
      throw cut();
    }
    if (!in.Get(c)) throw cut();
    if (n > 0) {  // a run of n pixels
      for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? (c & 0x0F) : (c >> 4)) : c);
      continue;
    }
    if (c == 0) {  // end of line
      x = 0;
      ++y;
      seekRow();
    } else if (c == 1) {  // end of bitmap
      break;
    } else if (c == 2) {  // delta: move right and up (in stored order)
      std::uint8_t dx = 0, dy = 0;
      if (!in.Get(dx) || !in.Get(dy)) throw cut();
      x += dx;
      y += dy;
      if (dy != 0) seekRow();
    } else {  // c pixels stored as they are, padded to a 16-bit boundary
      const int bytes = four ? (c + 1) / 2 : c;
      for (int i = 0; i < bytes; ++i) {
        std::uint8_t b = 0;
        if (!in.Get(b)) throw cut();
        if (four) {
          put(b >> 4);
          if (2 * i + 1 < c) put(b & 0x0F);
        } else {
          put(b);
        }
      }
      std::uint8_t pad = 0;
      if ((bytes & 1) != 0 && !in.Get(pad)) throw cut();
    }
  }
  return img;
}

// The checks every BMP passes before its pixels are read: the reader's pixel limit and the
// largest bitmap edge, and a compression this reader knows.
void CheckBmpHeader(const TBmpHeader& h, const std::string& where, std::int64_t maxPixels) {
  if (h.Width * h.Height > maxPixels)
    throw EInvalidGraphic("Invalid image: " + where + " declares " + std::to_string(h.Width) + " x " +
                          std::to_string(h.Height) + " pixels, more than the reader's limit of " +
                          std::to_string(maxPixels));
  if (h.Width > MaxBitmapEdge || h.Height > MaxBitmapEdge)
    throw EInvalidGraphic("Invalid image: " + where + " declares " + std::to_string(h.Width) + " x " +
                          std::to_string(h.Height) + " pixels, beyond the largest edge of " +
                          std::to_string(MaxBitmapEdge));
  switch (h.Compression) {
    case 0:  // BI_RGB
    case 1:  // BI_RLE8
    case 2:  // BI_RLE4
    case 3:  // BI_BITFIELDS
    case 6:  // BI_ALPHABITFIELDS
      break;
    default:
      throw EInvalidGraphic("Invalid image: " + where + " uses compression " + std::to_string(h.Compression) +
                            ", which this reader does not decode");
  }
}

bool IsRle(const TBmpHeader& h) { return h.Compression == 1 || h.Compression == 2; }

// Bytes of pixel data an uncompressed BMP declares.
std::uint64_t UncompressedBytes(const TBmpHeader& h) {
  const std::uint64_t stride = ((static_cast<std::uint64_t>(h.Width) * h.Bits + 31) / 32) * 4;
  return stride * static_cast<std::uint64_t>(h.Height);
}

// Decodes a BMP whose bytes are data[0, size) (headers and, unless rle is given, the pixel data);
// run-length data come from rle when given.
QImage DecodeBmp(const std::uint8_t* data, std::size_t size, const TBmpHeader& h, const std::string& where,
                 TBmpPixelInput* rle) {
  if (IsRle(h)) {
    std::uint32_t palette[256];
    ReadPalette(data, size, h, palette);
    if (rle != nullptr) return DecodeBmpRle(h, palette, *rle, where);
    TBmpPixelInput in(h.PixelOffset < size ? data + h.PixelOffset : data + size,
                      h.PixelOffset < size ? size - h.PixelOffset : 0);
    return DecodeBmpRle(h, palette, in, where);
  }
  // Uncompressed pixel data has a known length: a file cut short is an error, not a picture
  // with a blank lower part.
  const std::uint64_t need = UncompressedBytes(h);
  if (h.PixelOffset > size || size - h.PixelOffset < need)
    throw EInvalidGraphic("Invalid image: " + where + " is cut short (" + std::to_string(need) +
                          " bytes of pixel data declared, " +
                          std::to_string(h.PixelOffset > size ? 0 : size - h.PixelOffset) + " present)");
  return h.Compression == 0 && h.Bits != 16 ? DecodeBmpRgb(data, size, h)
                                            : DecodeBmpMasked(data, size, h, where);
}

// Skips count bytes of f: a seek where the file allows it, else reading them.
void SkipBytes(std::FILE* f, const std::string& fileName, std::uint64_t count) {
  if (count == 0) return;
  if (::fseeko(f, static_cast<off_t>(count), SEEK_CUR) == 0) return;
  std::vector<std::uint8_t> buf(16384);
  while (count > 0) {
    const std::size_t n = ReadBlock(f, fileName, buf.data(),
                                    static_cast<std::size_t>(std::min<std::uint64_t>(count, buf.size())));
    if (n == 0) return;  // the end of the file: the pixel data will be missing
    count -= n;
  }
}

TPixelFormat BmpPixelFormat(std::uint16_t bits) {
  switch (bits) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return pf15bit;
    case 32:
      return pf32bit;
    default:
      return pf24bit;
  }
}

}  // namespace

TImageSize ReadBMPFileSize(const std::string& fileName) {
  const TFilePtr f = OpenFileForReading(fileName);
  std::uint8_t head[BmpHeaderBytes];
  const std::size_t n = ReadBlock(f.get(), fileName, head, sizeof head);
  const TBmpHeader h = ParseBmpHeader(head, n, "BMP file \"" + fileName + "\"");
  return {h.Width, h.Height};
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  const TFilePtr f = OpenFileForReading(fileName);
  const std::string where = "BMP file \"" + fileName + "\"";
  Progress(psStarting, 0);
  std::vector<std::uint8_t> bytes(BmpHeaderBytes);
  bytes.resize(ReadBlock(f.get(), fileName, bytes.data(), bytes.size()));
  TBmpHeader h = ParseBmpHeader(bytes.data(), bytes.size(), where);
  CheckBmpHeader(h, where, MaxDecodedPixels());
  // The headers, bit masks and colour table lie before the pixel data; whatever lies between
  // them and the pixel data is skipped, not read, and the copy in memory says where its pixel
  // data start.
  const std::uint64_t headEnd =
      std::min<std::uint64_t>(h.PixelOffset, std::uint64_t{h.PaletteOffset} + 256 * 4 + 16);
  const std::size_t have = bytes.size();
  if (headEnd > have) {
    bytes.resize(static_cast<std::size_t>(headEnd));
    bytes.resize(have + ReadBlock(f.get(), fileName, bytes.data() + have, bytes.size() - have));
  } else {
    // The file header and the smallest info header fill more than the headers of an old core
    // header file: the stream stands past the start of its pixel data.
    bytes.resize(static_cast<std::size_t>(headEnd));
    if (::fseeko(f.get(), static_cast<off_t>(headEnd), SEEK_SET) != 0)
      throw EInOutError::FromErrno(fileName, errno, "Cannot read file");
  }
  if (bytes.size() == headEnd && h.PixelOffset > headEnd) {
    SkipBytes(f.get(), fileName, h.PixelOffset - headEnd);
    h.PixelOffset = static_cast<std::uint32_t>(headEnd);
    for (int i = 0; i < 4; ++i)
      bytes[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(headEnd >> (8 * i));
  }
  QImage img;
  if (IsRle(h)) {
    // Run-length data are read as they are decoded, up to their end-of-bitmap marker.
    TBmpPixelInput rle(f.get(), fileName, MaxRleBytes(h.Width, h.Height));
    const bool headComplete = bytes.size() == h.PixelOffset;
    img = DecodeBmp(bytes.data(), bytes.size(), h, where, headComplete ? &rle : nullptr);
  } else {
    // Exactly the pixel bytes the headers declare (at most four bytes per pixel under the pixel
    // limit), fewer when the file is cut short.
    // Read in blocks, so that a cut file declaring a large picture costs the bytes it has, not
    // the bytes it declares.
    std::uint64_t left = bytes.size() == h.PixelOffset ? UncompressedBytes(h) : 0;
    while (left > 0) {
      const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 20));
      const std::size_t at = bytes.size();
      bytes.resize(at + block);
      const std::size_t n = ReadBlock(f.get(), fileName, bytes.data() + at, block);
      bytes.resize(at + n);
      if (n < block) break;
      left -= n;
    }
    img = DecodeBmp(bytes.data(), bytes.size(), h, where, nullptr);
  }
  TakeDecoded(std::move(img), h.Bits);
}

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  const std::string where = "BMP data";
  Progress(psStarting, 0);
  const TBmpHeader h = ParseBmpHeader(data, size, where);
  CheckBmpHeader(h, where, MaxDecodedPixels());
  TakeDecoded(DecodeBmp(data, size, h, where, nullptr), h.Bits);
}

void TBitmap::TakeDecoded(QImage&& img, std::uint16_t bits) {
  SetImage(std::move(img));
  FPixelFormat = BmpPixelFormat(bits);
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
