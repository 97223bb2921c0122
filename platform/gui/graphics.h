// TGraphic and TBitmap: images in memory with the pixel depths the components ask for, BMP files.
#pragma once

#include <base/errors.h>
#include <base/types.h>
#include <platform/gui/color.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace orv {

class TCanvas;
class TGraphic;

/// Raised when data that should be an image cannot be decoded (corrupt, truncated or of another
/// format) or an image cannot be encoded. The message names the file where there is one.
class EInvalidGraphic : public EORVError {
 public:
  /// The error with its message.
  using EORVError::EORVError;
};

/// Stage of a progress report: the operation starts, runs, ends.
enum TProgressStage : std::uint8_t {
  psStarting,  ///< the operation starts (0 %)
  psRunning,   ///< the operation runs
  psEnding     ///< the operation has ended (100 %)
};

/// Progress of reading or writing an image: Sender is the image, PercentDone 0..100; RedrawNow,
/// R (the part of the image that changed) and Msg complete the signature and are
/// false, empty and empty here.
using TProgressEvent = std::function<void(TGraphic* Sender, TProgressStage Stage, std::uint8_t PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

/// The readers' initial pixel limit (160 MB of pixels), see TGraphic::MaxDecodedPixels.
inline constexpr std::int64_t DefaultMaxDecodedPixels = 40000000;

/// Base of the image classes: size, the progress event and the readers' pixel limit.
class TGraphic {
 public:
  /// Images are destroyed through this base.
  virtual ~TGraphic() = default;
  /// Width in pixels (0 for an empty image).
  virtual std::int32_t Width() const noexcept = 0;
  /// Height in pixels (0 for an empty image).
  virtual std::int32_t Height() const noexcept = 0;
  /// True when the image has no pixels.
  bool Empty() const noexcept { return Width() <= 0 || Height() <= 0; }
  /// Called while the image is read or written (psStarting 0, psRunning, psEnding 100).
  TProgressEvent OnProgress;

  /// Largest number of pixels (width × height) this image's readers decode; a file that declares
  /// more is refused with EInvalidGraphic from its header, before any pixel is allocated.
  /// Initially DefaultMaxDecodedPixels.
  std::int64_t MaxDecodedPixels() const noexcept { return FMaxDecodedPixels; }
  /// Sets the limit the readers apply; values below 1 count as 1.
  void SetMaxDecodedPixels(std::int64_t value) noexcept { FMaxDecodedPixels = value < 1 ? 1 : value; }

 protected:
  /// Fires OnProgress when set.
  void Progress(TProgressStage stage, std::uint8_t percent);

 private:
  std::int64_t FMaxDecodedPixels = DefaultMaxDecodedPixels;
};

/// The depth a bitmap has for a user: the depth of the BMP files it writes. Drawing happens in
/// 32 bits whatever the depth.
enum TPixelFormat : std::uint8_t {
  pfDevice,  ///< the screen's depth; written as 24 bits
  pf1bit,    ///< black and white
  pf4bit,    ///< 16 colours (the standard VGA palette, nearest colour)
  pf8bit,    ///< 256 colours (a palette fitted to the image)
  pf15bit,   ///< 5 bits per channel; written as 24 bits (same colours, no banding)
  pf16bit,   ///< 5-6-5 bits; written as 24 bits
  pf24bit,   ///< true colour
  pf32bit,   ///< true colour with a pad byte; written as 24 bits
};

/// Largest width or height a bitmap accepts; larger sizes raise EORVError.
inline constexpr std::int32_t MaxBitmapEdge = 32767;

/// Width and height an image file declares, as read from its header. Kept in 64 bits so that a
/// declared size is reported as it stands even when no bitmap could hold it.
struct TImageSize {
  std::int64_t Width = 0;   ///< pixels per row
  std::int64_t Height = 0;  ///< rows
};

/// The size a BMP file declares, read from its headers alone (no pixel is decoded, the pixel
/// data is not even read), so that a caller can refuse a picture before paying for it. Rows
/// stored top-down (a negative height in the file) count positively. A file that cannot be
/// opened or read raises EInOutError; one whose headers are not those of a BMP, or that declares
/// a width or height of 0 or less, raises EInvalidGraphic.
TImageSize ReadBMPFileSize(const std::string& fileName);

/// An image in memory with a canvas for drawing. A new bitmap is empty (0 × 0, pfDevice).
/// Growing a bitmap keeps its pixels and fills the new area with white; shrinking crops.
class TBitmap : public TGraphic {
 public:
  /// An empty bitmap.
  TBitmap();
  /// A white bitmap of width × height pixels (see SetSize for the limits).
  TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format = pfDevice);
  /// Releases the pixels and the canvas.
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  /// Width in pixels.
  std::int32_t Width() const noexcept override;
  /// Height in pixels.
  std::int32_t Height() const noexcept override;
  /// Sets the width (negative values count as 0); see SetSize.
  void SetWidth(std::int32_t value);
  /// Sets the height (negative values count as 0); see SetSize.
  void SetHeight(std::int32_t value);
  /// Sets both sizes: pixels inside both sizes stay, new pixels are white. Negative sizes count
  /// as 0; an edge above MaxBitmapEdge or an allocation failure raises EORVError and leaves the
  /// bitmap as it was.
  void SetSize(std::int32_t width, std::int32_t height);

  /// The depth the bitmap has for files (see TPixelFormat).
  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  /// Sets the depth; the pixels in memory are not changed.
  void SetPixelFormat(TPixelFormat value) noexcept { FPixelFormat = value; }

  /// The canvas that draws on this bitmap; it stays valid for the bitmap's life.
  TCanvas& Canvas() noexcept { return *FCanvas; }

  /// Colour of pixel (x, y); clBlack outside the bitmap.
  TColor Pixel(std::int32_t x, std::int32_t y) const noexcept;
  /// Sets pixel (x, y); ignored outside the bitmap.
  void SetPixel(std::int32_t x, std::int32_t y, TColor color) noexcept;

  /// Copies size, pixels and depth of source (not its progress event).
  void Assign(const TBitmap& source);
  /// Exchanges size, pixels and depth with other (never fails; canvases stay with their bitmaps).
  void Swap(TBitmap& other) noexcept;

  /// Reads a BMP file (1, 4, 8, 16, 24 or 32 bits; uncompressed, bit fields, RLE8 or RLE4). A
  /// file that cannot be opened or read raises EInOutError; one that is not a valid BMP raises
  /// EInvalidGraphic: bad headers, an unknown compression, pixel data cut short (uncompressed
  /// files are checked against the size their header declares, run-length data must reach their
  /// end-of-bitmap marker or end every row), or more pixels than MaxDecodedPixels (checked from
  /// the header, before anything is allocated). The bitmap is unchanged then. The depth becomes
  /// the file's. Only what the picture needs is read: the headers and colour table, then the
  /// declared pixel bytes, or run-length data up to their end-of-bitmap marker (data going on
  /// past four bytes per pixel plus four per row are refused); bytes between the colour table
  /// and the pixel data are skipped and whatever follows the pixel data is never read. Pixels
  /// that run-length data never reach take colour 0 of the table; colour masks (16 and 32 bits)
  /// map each channel's full range onto 0..255, and alpha is dropped. Fires OnProgress with
  /// psStarting and psEnding.
  void LoadFromFile(const std::string& fileName);
  /// Reads a BMP image from memory, as LoadFromFile.
  void LoadFromMemory(const std::uint8_t* data, std::size_t size);
  /// Writes a BMP file with the bitmap's depth (see TPixelFormat), replaced whole or not at all
  /// (through a symbolic link its target; the old file's mode kept). Raises EInOutError when the
  /// file cannot be written (the old file stays) and EInvalidGraphic for an empty bitmap.
  void SaveToFile(const std::string& fileName) const;
  /// The bytes SaveToFile writes (a BMP file), for writing them later, or beside another file.
  /// Raises EInvalidGraphic for an empty bitmap.
  std::vector<std::uint8_t> SaveToMemory() const;
  /// Writes a PNG file (for pictures meant for people, such as test renderings).
  void SaveToPngFile(const std::string& fileName) const;

  /// The pixels (Qt RGB32). For the platform layer; components draw through Canvas(). Code that
  /// reallocates the image through this reference must call Canvas().SurfaceChanged() after.
  /// A copy of the image shares its pixels until either side draws: the canvas detaches the
  /// bitmap's image before drawing, so the copy keeps what it showed.
  QImage& Image() noexcept { return *FImage; }
  /// The pixels (Qt RGB32). For the platform layer.
  const QImage& Image() const noexcept { return *FImage; }
  /// Replaces the pixels by img converted to RGB32 (platform layer; keeps the depth tag).
  void SetImage(const QImage& img);
  /// Same, taking over img's pixels without a copy when it is RGB32 already.
  void SetImage(QImage&& img);

 private:
  void TakeDecoded(QImage&& img, std::uint16_t bits);
  std::vector<std::uint8_t> EncodeBmp(const std::string& where) const;
  std::unique_ptr<QImage> FImage;
  std::unique_ptr<TCanvas> FCanvas;
  TPixelFormat FPixelFormat = pfDevice;
  std::int32_t FWidth = 0;  // kept apart from the image: a 0 × h bitmap remembers h
  std::int32_t FHeight = 0;
};

}  // namespace orv
