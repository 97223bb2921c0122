// TJPEGImage: JPEG files read and written through libjpeg-turbo, with progress reports.
#pragma once

#include <platform/gui/graphics.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orv {

/// Most scans a JPEG reader decodes. A progressive file needs a few dozen at the very most (the
/// usual scripts have about ten); one that repeats refinement scans by the hundred thousand would
/// keep the decoder busy for minutes, each scan being a pass over the whole picture. The value is
/// the one libjpeg-turbo's own tools apply when asked to limit scans.
inline constexpr int MaxJpegScans = 500;

/// A JPEG picture: decoded pixels that convert to and from a TBitmap. Reading reports progress
/// through OnProgress (psStarting 0, psRunning with the percentage of scanlines and scans decoded,
/// progressive files included, psEnding 100); writing reports the same for the scanlines written.
class TJPEGImage : public TGraphic {
 public:
  /// An empty picture.
  TJPEGImage();
  /// Releases the pixels.
  ~TJPEGImage() override;
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  /// Width in pixels.
  std::int32_t Width() const noexcept override;
  /// Height in pixels.
  std::int32_t Height() const noexcept override;

  /// Quality 1..100 used when writing (initially 90); other values are clamped.
  std::int32_t CompressionQuality() const noexcept { return FQuality; }
  /// Sets the quality used when writing.
  void SetCompressionQuality(std::int32_t value) noexcept;
  /// True when the picture was read from a greyscale file (written back as colour).
  bool Grayscale() const noexcept { return FGrayscale; }

  /// The size a JPEG file declares, read with libjpeg's header reader alone: only the bytes up
  /// to the frame header are read, no pixel is decoded. A file that cannot be opened raises
  /// EInOutError; one without a valid JPEG header raises EInvalidGraphic.
  static TImageSize ReadFileSize(const std::string& fileName);

  /// Reads a JPEG file (baseline or progressive; greyscale, colour or CMYK). A file that cannot be
  /// opened raises EInOutError; corrupt or truncated data raise EInvalidGraphic and leave the
  /// picture unchanged. Pictures whose edge exceeds MaxBitmapEdge, or with more than
  /// MaxDecodedPixels() pixels, are refused the same way, from the header, before the pixels are
  /// allocated. A file of more than MaxJpegScans scans raises EInvalidGraphic naming the file and
  /// the limit. The file is read block by block and only up to the end of the image: whatever
  /// follows it is never read.
  void LoadFromFile(const std::string& fileName);
  /// Reads JPEG data from memory, as LoadFromFile.
  void LoadFromMemory(const std::uint8_t* data, std::size_t size);
  /// Writes a baseline JPEG file with CompressionQuality. An empty picture raises EInvalidGraphic,
  /// a file that cannot be written EInOutError.
  void SaveToFile(const std::string& fileName) const;
  /// Encodes to JPEG bytes in memory.
  std::vector<std::uint8_t> SaveToMemory() const;

  /// Takes the pixels of bmp.
  void Assign(const TBitmap& bmp);
  /// Gives a copy of its pixels to bmp (depth pf24bit).
  void AssignTo(TBitmap& bmp) const;
  /// Hands its pixels over to bmp without copying them (depth pf24bit); the JPEG image is
  /// empty afterwards.
  void ReleaseTo(TBitmap& bmp) noexcept;

 private:
  static void ReportProgress(TJPEGImage* self, int percent);
  void Load(const std::uint8_t* data, std::size_t size, std::FILE* file, const std::string& fileName);
  TBitmap FBitmap;
  std::int32_t FQuality = 90;
  bool FGrayscale = false;
};

}  // namespace orv
